// Panel controls under the display's own pointer and keyboard (played through its test extension,
// as a user's hand would, so this binary runs alone): what the module is given and what the control
// shows after clicks with and without Ctrl held.

#include "ovxPanelTestSupport.h"

#include "delay_gui.h"
#include "ovxControl.h"

#include <wx/uiaction.h>

namespace
{
class RealPointerPanelTest : public ovxPanelTest
{
protected:
    void TearDown() override
    {
        // No key or button stays down for the tests after this one.
        m_input.MouseUp();
        m_input.KeyUp(WXK_CONTROL);
        pump(30);
        ovxPanelTest::TearDown();
    }
    // Runs the event loop for a while: the knob's 10 ms ticks, the display's events.
    static void pump(int milliseconds)
    {
        runUntil([] { return false; }, milliseconds);
        flush();
    }
    static wxPoint centreOf(wxWindow* w)
    {
        return w->ClientToScreen(wxPoint(w->GetSize().GetWidth() / 2, w->GetSize().GetHeight() / 2));
    }
    static float param(ovxModuleGui* panel, int id)
    {
        float f = -1.0f;
        EXPECT_TRUE(panel->moduleCore()->getFloat(id, &f)) << id;
        return f;
    }
    wxUIActionSimulator m_input;
};
}   // namespace

// The delay time at 375.6: a click on its knob with Ctrl held snaps the knob to the whole number
// 375, and the module, the knob and its tip then agree on 375 ms (160 BPM), also once Ctrl is let
// go; a click without Ctrl changes nothing (376 ms shown, 375.6 played).
TEST_F(RealPointerPanelTest, ACtrlClickOnTheDelayTimeGivesTheModuleTheWholeNumberTheKnobShows)
{
    auto* panel = insert<delay_gui>("delay");
    ASSERT_NE(panel, nullptr);
    switchOn(panel);
    ovxControl* time = panel->control("IDS_DELAY");
    ASSERT_NE(time, nullptr);
    const struct
    {
        bool ctrl;
        float value;
        const char* tip;
    } cases[] = {{false, 375.6f, "Delay: 376 ms (160 BPM)\n"}, {true, 375.0f, "Delay: 375 ms (160 BPM)\n"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ctrl ? "Ctrl held" : "no key");
        ASSERT_TRUE(panel->moduleCore()->setFloat(190, 375.6f));
        panel->reflectGUI(true);
        m_input.MouseMove(centreOf(time));
        pump(40);
        if (c.ctrl)
            m_input.KeyDown(WXK_CONTROL);
        pump(20);
        m_input.MouseDown();
        pump(40);
        m_input.MouseUp();
        pump(60);
        if (c.ctrl)
            m_input.KeyUp(WXK_CONTROL);
        pump(60);
        EXPECT_FALSE(time->dragging);
        EXPECT_NEAR(time->getValue(), c.value, 1e-3f);
        EXPECT_NEAR(param(panel, 190), c.value, 1e-3f);
        EXPECT_TRUE(time->toolTipFormat.StartsWith(c.tip)) << time->toolTipFormat;
        // Past the double-click time before the next click.
        pump(500);
    }
}
