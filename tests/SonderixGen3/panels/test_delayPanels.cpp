// The delay panels beyond their tables: the delay time's tip in milliseconds and beats per minute,
// the two-tap pedal's panel without taps 2 and 3, and tap tempo on a clock of the test's: the new
// time is shown by a refresh the GUI thread runs later, never inside the press (nor on the thread
// that tapped), and the refresh switches the tap key off.

#include "ovxPanelTestSupport.h"

#include "delay.h"
#include "delay_gui.h"
#include "ovxControl.h"
#include "ovxModuleCoreInfo.h"
#include "ovxPushButton.h"
#include "stereo_delay_gui.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
// The tap tempo's clock in the test's hand.
std::atomic<std::int64_t> g_tapClockMs{0};

template <typename tFLOAT, int tQUALITYMODE>
class ClockedDelay : public delay<tFLOAT, tQUALITYMODE>
{
public:
    using delay<tFLOAT, tQUALITYMODE>::delay;
    OVX_MODULE_CREATE_FUNCTION(ClockedDelay)

protected:
    std::int64_t tapClockMs() const override { return g_tapClockMs.load(); }
};

class DelayPanelTest : public ovxPanelTest
{
protected:
    void TearDown() override
    {
        ovxControl::setKeyQuery({});
        ovxEditorTest::TearDown();
    }
    // The catalogue's "delay" on the test's clock.
    delay_gui* insertClockedDelay()
    {
        engine()->removeModuleFromStock("delay");
        engine()->getModuleCoreList()->push_back(
            MODULE_CORE_INFO("delay", OVX_CATEGORY_STOMPBOXES, THE_MODULE_ALLOCATORS(ClockedDelay), true));
        return insert<delay_gui>("delay");
    }
    static float param(ovxModuleGui* panel, int id)
    {
        float f = std::numeric_limits<float>::quiet_NaN();
        EXPECT_TRUE(panel->moduleCore()->getFloat(id, &f)) << id;
        return f;
    }
};

TEST_F(DelayPanelTest, TipShowsTheDelayInMillisecondsAndBeatsPerMinute)
{
    const struct
    {
        float ms;
        const char* first;
    } cases[] = {
        {400.0f, "Delay: 400 ms (150 BPM)"},  {375.0f, "Delay: 375 ms (160 BPM)"},
        {375.6f, "Delay: 376 ms (160 BPM)"},  {1000.0f, "Delay: 1000 ms (60 BPM)"},
        {1.0f, "Delay: 1 ms (60000 BPM)"},    {0.0f, "Delay: 0 ms (no tempo)"},
        {-3.0f, "Delay: -3 ms (no tempo)"},   {std::numeric_limits<float>::quiet_NaN(), "Delay: 0 ms (no tempo)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(delay_gui::delayTip(c.ms), wxString(c.first) + "\n(Press and hold SHIFT for greater precision.)");
    }
}

// Turning the time: 190 takes the control's value (whole while Ctrl is held) and the tip follows it
// at once; a reflection stores the tip of the time the module holds.
TEST_F(DelayPanelTest, TimeControlSetsTheDelayAndItsTip)
{
    auto* panel = insert<delay_gui>("delay");
    ASSERT_NE(panel, nullptr);
    if (!panel->moduleCore()->isActive())
        click(panel->enableButton());
    ASSERT_TRUE(runUntil([&] { return panel->moduleCore()->isActive(); }));
    ovxControl* time = panel->control("IDS_DELAY");
    ASSERT_NE(time, nullptr);
    const struct
    {
        bool ctrl;
        float sent;
        const char* tip;
    } cases[] = {{true, 375.0f, "Delay: 375 ms (160 BPM)"}, {false, 375.6f, "Delay: 376 ms (160 BPM)"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ctrl ? "with Ctrl" : "without Ctrl");
        const bool ctrl = c.ctrl;
        ovxControl::setKeyQuery([ctrl](int key) { return key == WXK_CONTROL && ctrl; });
        time->setValue(375.6f);
        time->sendChangeEvent();
        EXPECT_FLOAT_EQ(param(panel, 190), c.sent);
        EXPECT_TRUE(time->toolTipFormat.StartsWith(wxString(c.tip) + "\n")) << time->toolTipFormat;
    }
    ovxControl::setKeyQuery({});
    ASSERT_TRUE(panel->moduleCore()->setFloat(190, 400.0f));
    panel->reflectGUI(true);
    EXPECT_FLOAT_EQ(time->getValue(), 400.0f);
    EXPECT_TRUE(time->toolTipFormat.StartsWith("Delay: 400 ms (150 BPM)\n")) << time->toolTipFormat;
}

// One panel for both pedals: "delay" keeps its four tap levels, "delay2" loses taps 2 and 3 at
// creation (it answers neither), and its reflection shows the rest, turns the tap key off and sets
// the tip.
TEST_F(DelayPanelTest, TwoTapPedalHasNoControlsForTapsTwoAndThree)
{
    const struct
    {
        const char* module;
        bool twoTaps;
        const char* background;
    } cases[] = {{"delay", false, "delay_background.jpg"}, {"delay2", true, "delay2_background.jpg"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.module);
        auto* panel = insert<delay_gui>(c.module);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(dynamic_cast<delay2_gui*>(panel) != nullptr, c.twoTaps);
        EXPECT_EQ(panel->getBackgroundName(), c.background);
        EXPECT_EQ(panel->xrcPanelName(), "IDS_DELAY_GUI");
        for (const char* name : {"IDS_TAP2", "IDS_TAP3", "ID_OVXSTATICTEXT3", "ID_OVXSTATICTEXT4"})
            if (c.twoTaps)
            {
                EXPECT_EQ(panel->FindWindow(wxXmlResource::GetXRCID(name)), nullptr) << name;
            }
        for (const char* name : {"IDS_TAP2", "IDS_TAP3"})
            EXPECT_EQ(panel->control(name) != nullptr, !c.twoTaps) << name;

        const struct
        {
            const char* control;
            int id;
            float value;
        } rows[] = {{"IDS_DELAY", 190, 420.0f}, {"IDS_TAP_DIRECT", 191, 7.0f}, {"IDS_TAP1", 192, 6.0f},
                    {"IDS_TAP2", 193, 5.0f},    {"IDS_TAP3", 194, 4.0f},       {"IDS_FEEDBACK", 142, 2.0f},
                    {"IDS_MIX", 141, 60.0f},     {"IDS_DEPTH", 144, 3.5f}};
        Sn_miscCoreAccess* core = panel->moduleCore();
        for (const auto& row : rows)
            EXPECT_EQ(core->setFloat(row.id, row.value), !(c.twoTaps && row.id >= 193)) << row.id;
        panel->button("IDS_TAP")->setValue(true, false);
        panel->reflectGUI(true);
        for (const auto& row : rows)
            if (ovxControl* control = panel->control(row.control))
            {
                EXPECT_FLOAT_EQ(control->getValue(), row.value) << row.control;
            }
        EXPECT_FALSE(panel->button("IDS_TAP")->isOn());
        EXPECT_TRUE(panel->control("IDS_DELAY")->toolTipFormat.StartsWith("Delay: 420 ms (143 BPM)\n"));
    }
}

// The worked numbers: at 500 ms, two taps 400 ms apart give 450 ms, one more 400 ms later 425 ms;
// taps 999 ms apart still count, 1000 ms apart only start a new measurement. The press's handler
// only writes the tap; the panel shows the new time when the GUI thread runs its posted refresh.
TEST_F(DelayPanelTest, TapTempoSetsTheTimeAndItsRefreshIsPosted)
{
    auto* panel = insertClockedDelay();
    ASSERT_NE(panel, nullptr);
    if (!panel->moduleCore()->isActive())
        click(panel->enableButton());
    ASSERT_TRUE(runUntil([&] { return panel->moduleCore()->isActive(); }));
    ovxPushButton* tap = panel->button("IDS_TAP");
    ovxControl* time = panel->control("IDS_DELAY");
    ASSERT_TRUE(tap && time);
    ASSERT_TRUE(panel->moduleCore()->setFloat(190, 500.0f));
    panel->reflectGUI(true);

    const struct
    {
        std::int64_t at;
        float delay;
    } presses[] = {{100000, 500.0f}, {100400, 450.0f}, {100800, 425.0f}, {101799, 712.0f},
                   {102799, 712.0f}, {105000, 712.0f}, {105999, 855.5f}};
    for (const auto& press : presses)
    {
        SCOPED_TRACE(press.at);
        const float shown = time->getValue();
        g_tapClockMs = press.at;
        tap->sendChangeEvent();   // the press's handler, run here
        EXPECT_EQ(panel->lastTouchedParameter(), 197);
        EXPECT_FLOAT_EQ(param(panel, 190), press.delay);
        // Nothing was reflected inside the handler.
        EXPECT_FLOAT_EQ(time->getValue(), shown);
        EXPECT_TRUE(runUntil([&] { return time->getValue() == press.delay; }));
        EXPECT_TRUE(time->toolTipFormat.StartsWith(wxString::Format("Delay: %.0f ms (", press.delay)));
    }

    // The key held down: a counted tap's refresh switches it off; after a pause it stays down.
    const wxPoint centre(tap->GetSize().GetWidth() / 2, tap->GetSize().GetHeight() / 2);
    const struct
    {
        std::int64_t at;
        bool heldOn;
    } holds[] = {{106500, false}, {107500, true}};
    for (const auto& hold : holds)
    {
        SCOPED_TRACE(hold.at);
        g_tapClockMs = hold.at;
        // A mark on the time knob that only a refresh would wipe (the key itself may also be let go
        // by another window taking the focus: tests share one display).
        time->setValue(time->getValue() + 1.0f);
        const float mark = time->getValue();
        mouse(tap, wxEVT_LEFT_DOWN, centre.x, centre.y, true);
        EXPECT_TRUE(tap->isOn());
        if (hold.heldOn)
        {
            flush();
            EXPECT_EQ(time->getValue(), mark) << "a refresh was posted";
        }
        else
            EXPECT_TRUE(runUntil([&] { return !tap->isOn(); }));
        mouse(tap, wxEVT_LEFT_UP, centre.x, centre.y);
        flush();
        EXPECT_FALSE(tap->isOn());
    }
    // 105999 -> 106500: 0.5 x 855.5 + 0.5 x 501; the pause of 1000 ms changed nothing.
    EXPECT_FLOAT_EQ(param(panel, 190), 678.25f);
}

// A tap from another thread (automation, a MIDI controller) is shown by the GUI thread.
TEST_F(DelayPanelTest, TapFromAnotherThreadIsShownByTheGuiThread)
{
    auto* panel = insertClockedDelay();
    ASSERT_NE(panel, nullptr);
    Sn_miscCoreAccess* core = panel->moduleCore();
    ASSERT_TRUE(core->setFloat(190, 300.0f));
    panel->reflectGUI(true);
    std::thread tapper([core] {
        g_tapClockMs = 200000;
        core->setBool(197, true);
        g_tapClockMs = 200500;
        core->setBool(197, true);
    });
    tapper.join();
    EXPECT_FLOAT_EQ(param(panel, 190), 400.0f);
    EXPECT_TRUE(runUntil([&] { return panel->control("IDS_DELAY")->getValue() == 400.0f; }));
}

// The ambience switch: a press sets 19, a reflection shows the module's state without pressing.
TEST_F(DelayPanelTest, AmbienceSwitchFollowsTheModule)
{
    auto* panel = insert<stereo_delay_gui>("stereo_delay");
    ASSERT_NE(panel, nullptr);
    ovxPushButton* ambience = panel->button("IDS_AMBIANCE");
    ASSERT_NE(ambience, nullptr);
    EXPECT_TRUE(ambience->isOn());   // the module's default
    for (bool on : {false, true, false})
    {
        ASSERT_TRUE(panel->moduleCore()->setBool(19, on));
        panel->reflectGUI(true);
        EXPECT_EQ(ambience->isOn(), on);
        EXPECT_NE(panel->lastTouchedParameter(), 19);
    }
}
}   // namespace
