// Window tests of skinned controls: a shown frame with a panel to put controls on, wxWidgets
// assertions turned into test failures, a held-keys fake, a recording edit callback, synthesised
// mouse events, and XRC loaded from a string.
#pragma once

#include "ovxControl.h"
#include "ovxGuiTestEnvironment.h"
#include "ovxPopupMenu.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <set>
#include <string>
#include <vector>

class RecordingCallback : public ovxControlCallback
{
public:
    void beginEdit() override { ++begins; }
    void endEdit() override { ++ends; }
    void whileEditing() override { ++whiles; }
    int begins = 0;
    int ends = 0;
    int whiles = 0;
};

// Keys the test holds down; replaces the platform's key query while it lives.
class HeldKeys
{
public:
    HeldKeys()
    {
        ovxControl::setKeyQuery([this](int key) { return m_held.count(key) > 0; });
    }
    ~HeldKeys() { ovxControl::setKeyQuery({}); }
    void press(int key) { m_held.insert(key); }
    void release(int key) { m_held.erase(key); }

private:
    std::set<int> m_held;
};

inline wxMouseEvent mouseEvent(wxEventType type, int x, int y, bool leftDown = false)
{
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, y));
    event.m_leftDown = leftDown;
    return event;
}

// Delivers an event to a window as the toolkit would: through its event handler chain.
inline bool deliver(wxWindow* window, wxEvent& event)
{
    event.SetEventObject(window);
    event.SetId(window->GetId());
    return window->GetEventHandler()->ProcessEvent(event);
}

inline void press(wxWindow* window, int x, int y)
{
    wxMouseEvent e = mouseEvent(wxEVT_LEFT_DOWN, x, y, true);
    deliver(window, e);
}
inline void drag(wxWindow* window, int x, int y)
{
    wxMouseEvent e = mouseEvent(wxEVT_MOTION, x, y, true);
    deliver(window, e);
}
inline void hover(wxWindow* window, int x, int y)
{
    wxMouseEvent e = mouseEvent(wxEVT_MOTION, x, y, false);
    deliver(window, e);
}
inline void release(wxWindow* window, int x, int y)
{
    wxMouseEvent e = mouseEvent(wxEVT_LEFT_UP, x, y, false);
    deliver(window, e);
}

// Lets the toolkit realise and paint what was shown.
inline void settle()
{
    // Without a display (a skipped test's tear-down) there is no toolkit loop.
    if (!ovxGuiTestEnvironment::ready())
        return;
    for (int i = 0; i < 5; ++i)
    {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

class ControlWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OVX_NEED_DISPLAY();
        ovxFailOnToolkitAsserts();
        frame = new wxFrame(nullptr, wxID_ANY, "controls", wxPoint(20, 20), wxSize(400, 300));
        panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
        frame->Show();
        settle();
    }
    void TearDown() override
    {
        ovxPopupMenu::setPresenter({});
        ovxControl::hideValueTip();
        if (frame)
            frame->Destroy();
        frame = nullptr;
        settle();
    }

    // Registers an XRC handler with the resource system, once per program for each handler class.
    template <typename tHANDLER>
    static void useHandler()
    {
        static bool registered = false;
        if (!registered)
            wxXmlResource::Get()->AddHandler(new tHANDLER);
        registered = true;
    }

    // Loads one XRC object of the given class and name from the text onto the panel.
    wxObject* loadXrc(const std::string& xml, const wxString& name, const wxString& className)
    {
        wxMemoryInputStream stream(xml.data(), xml.size());
        auto* document = new wxXmlDocument(stream);
        EXPECT_TRUE(document->IsOk());
        const wxString documentName = wxString::Format("test%d", ++m_documents);
        wxXmlResource::Get()->LoadDocument(document, documentName);
        wxObject* made = wxXmlResource::Get()->LoadObject(panel, name, className);
        wxXmlResource::Get()->Unload(documentName);
        return made;
    }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;

private:
    int m_documents = 0;
};
