// The popup menu tests' fixture: a shown frame that records the menu commands it gets, the pointer
// in the test's hand (at 100, 100 unless a test moves it), and a menu of three items and a separator.
#pragma once

#include "ovxGuiTestEnvironment.h"
#include "ovxPopupMenu.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <vector>

namespace
{
::testing::Environment* const g_gui = ::testing::AddGlobalTestEnvironment(new ovxGuiTestEnvironment);

enum
{
    ID_ONE = 7001,
    ID_TWO,
    ID_THREE,
    ID_OFF,
    ID_SUB_A,
    ID_SUB_B,
    ID_INNER,
};

class PopupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OVX_NEED_DISPLAY();
        m_frame = new wxFrame(nullptr, wxID_ANY, "popup test", wxPoint(0, 0), wxSize(400, 300));
        m_frame->Show();
        m_frame->Bind(wxEVT_MENU, [this](wxCommandEvent& event) { m_chosen.push_back(event.GetId()); });
        m_pointer = wxPoint(100, 100);
        ovxPopupMenu::setPointerQuery([this] { return m_pointer; });
        settle();
    }
    void TearDown() override
    {
        // A skipped test made nothing, and without a display there is no toolkit to call.
        if (!ovxGuiTestEnvironment::ready())
            return;
        if (ovxPopupMenu* open = ovxPopupMenu::openMenu())
            open->closeChain();
        settle();
        ovxPopupMenu::setPointerQuery({});
        if (m_frame)
            m_frame->Destroy();
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
        {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }
    // Shows the menu and answers its popup.
    ovxPopupMenu* open(wxMenu* menu)
    {
        ovxPopupMenu::show(m_frame, menu);
        return ovxPopupMenu::openMenu();
    }
    static void mouse(ovxPopupMenu* popup, wxEventType type, const wxPoint& at)
    {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetEventObject(popup);
        popup->GetEventHandler()->ProcessEvent(event);
    }
    static wxPoint centreOf(ovxPopupMenu* popup, int item)
    {
        const wxRect& r = popup->itemRects()[static_cast<size_t>(item)];
        return wxPoint(r.GetLeft() + 10, r.GetTop() + r.GetHeight() / 2);
    }
    // A press on one item and the release on another, with the given buttons.
    void pressRelease(ovxPopupMenu* popup, int pressOn, int releaseOn, bool right = false)
    {
        mouse(popup, wxEVT_MOTION, centreOf(popup, pressOn));
        mouse(popup, right ? wxEVT_RIGHT_DOWN : wxEVT_LEFT_DOWN, centreOf(popup, pressOn));
        mouse(popup, wxEVT_MOTION, centreOf(popup, releaseOn));
        mouse(popup, right ? wxEVT_RIGHT_UP : wxEVT_LEFT_UP, centreOf(popup, releaseOn));
        settle();
    }
    static wxMenu* threeAndASeparator()
    {
        auto* menu = new wxMenu;
        menu->Append(ID_ONE, "&One");
        menu->Append(ID_TWO, "Two\tCtrl+T");
        menu->AppendSeparator();
        menu->Append(ID_THREE, "Three");
        return menu;
    }

    wxFrame* m_frame = nullptr;
    wxPoint m_pointer;
    std::vector<int> m_chosen;
};
}  // namespace
