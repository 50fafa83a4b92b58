// The owner-drawn popup menu under the display's own pointer (played through its test extension,
// so this binary runs alone): a real click elsewhere in the program, which closes the menu and still
// reaches what it clicked.

#include "popupTestSupport.h"

#include <wx/panel.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

// A click anywhere else closes the menu from inside the toolkit's own dispatch of that click: the
// program goes on (it crashed there once), the menu is gone and the click reaches the window that
// was clicked.
TEST_F(PopupTest, ARealClickElsewhereClosesTheMenuAndReachesWhatItClicked)
{
    auto* elsewhere = new wxPanel(m_frame, wxID_ANY, wxPoint(250, 150), wxSize(100, 100));
    int pressesElsewhere = 0;
    elsewhere->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& event) {
        ++pressesElsewhere;
        event.Skip();
    });
    m_frame->Raise();
    settle();
    const wxPoint target = elsewhere->ClientToScreen(wxPoint(50, 50));
    for (const int button : {wxMOUSE_BTN_LEFT, wxMOUSE_BTN_RIGHT})
    {
        SCOPED_TRACE(button == wxMOUSE_BTN_LEFT ? "left click" : "right click");
        // The menu opens at the test's pointer (100, 100), where its timer also looks for it.
        ovxPopupMenu* popup = open(threeAndASeparator());
        ASSERT_NE(popup, nullptr);
        ASSERT_FALSE(wxRect(popup->GetScreenPosition(), popup->GetSize()).Contains(target));
        const int before = pressesElsewhere;
        wxUIActionSimulator pointer;
        pointer.MouseMove(target);
        pointer.MouseClick(button);
        wxStopWatch watch;
        while (watch.Time() < 400 && (ovxPopupMenu::openMenu() || pressesElsewhere == before))
        {
            wxTheApp->Yield(true);
            settle();
            wxMilliSleep(5);
        }
        EXPECT_EQ(ovxPopupMenu::openMenu(), nullptr);
        if (button == wxMOUSE_BTN_LEFT)
        {
            EXPECT_EQ(pressesElsewhere, before + 1);
        }
        settle();
    }
}
