// The fixture of the skinned-control tests: a shown frame with a panel (under Xvfb), the test skin
// as the installation folder, controls created from XRC text, mouse events played straight into a
// control, the events its parent receives recorded, and back buffers compared with golden images.
//
//   class KnobTest : public ovxSkinControlTest {};
//   TEST_F(KnobTest, Turns)
//   {
//       auto* knob = load<ovxKnob>("<object class=\"ovxKnob\" name=\"IDS_K\">...</object>", "IDS_K");
//       press(knob, 10, 10);
//       ...
//       EXPECT_TRUE(matchesGoldenImage("gui/knob_half", *knob->backBuffer));
//   }
#pragma once

#include "ovxControl.h"
#include "ovxGuiTestEnvironment.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/xrc/xmlres.h>

#include <string>
#include <vector>

// One event that reached the panel.
struct ovxRecordedEvent
{
    wxEventType type;
    int id;
    int position;   // scroll position, or the command integer
};

class ovxSkinControlTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Registers an XRC handler once per test binary (the XRC resource object keeps it).
    static void addHandler(wxXmlResourceHandler* handler);

    // Loads one XRC object (its whole <object> element) as a child of the panel and returns it;
    // null when it does not load.
    wxObject* loadObject(const wxString& objectXml, const wxString& name, const wxString& xrcClass);
    template <typename T> T* load(const wxString& objectXml, const wxString& name)
    {
        return dynamic_cast<T*>(loadObject(objectXml, name, wxString()));
    }

    // Creates the control once for every damaged value of every listed property (each alone, after
    // the given base properties) and composes it: nothing may crash, assert or draw outside.
    void expectSurvivesDamagedProperties(const wxString& xrcClass, const wxString& baseProperties,
                                         const std::vector<wxString>& properties);

    // Gives the control the panel's background bitmap, as the module panel does.
    void attachBackground(ovxControl* control);
    // Moves a window and delivers its move event at once.
    static void place(wxWindow* window, int x, int y);
    // Composes the control's back buffer as a paint would.
    static void compose(ovxControl* control);

    // Mouse events delivered straight to the control's handlers (positions in control pixels).
    static void mouse(wxWindow* window, wxEventType type, int x, int y, bool leftDown);
    static void press(wxWindow* window, int x, int y) { mouse(window, wxEVT_LEFT_DOWN, x, y, true); }
    static void drag(wxWindow* window, int x, int y) { mouse(window, wxEVT_MOTION, x, y, true); }
    static void hover(wxWindow* window, int x, int y) { mouse(window, wxEVT_MOTION, x, y, false); }
    static void release(wxWindow* window, int x, int y) { mouse(window, wxEVT_LEFT_UP, x, y, false); }
    static void doubleClick(wxWindow* window, int x, int y) { mouse(window, wxEVT_LEFT_DCLICK, x, y, true); }
    static void leave(wxWindow* window, int x, int y) { mouse(window, wxEVT_LEAVE_WINDOW, x, y, false); }

    // Holds Ctrl and/or Shift for the controls' key queries until the next call.
    static void holdKeys(bool ctrl, bool shift);

    // Handles the events queued so far (posted events, pending deletions).
    static void flush();
    // The events the panel received since the last call, oldest first.
    std::vector<ovxRecordedEvent> takeEvents();

    // The back buffer against tests/golden/<name>.png (ovxGoldenImage.h): every channel within
    // tolerance, except at most a share of the pixels (text drawn by the toolkit may differ by a pixel
    // between machines). OVX_REGENERATE_GOLDEN=1 writes the file instead.
    static ::testing::AssertionResult matchesGoldenImage(const std::string& name, const ovxBitmap& image,
                                                         int tolerance = 2, double outlierShare = 0.0);

    wxFrame* m_frame = nullptr;
    wxPanel* m_panel = nullptr;
    ovxBitmapPtr m_background;   // a panel background with a gradient, so compositing shows
    std::vector<ovxRecordedEvent> m_events;
};
