// What the multiband gate's panel does beyond its table (a learn starts from the middle threshold,
// the poll timer shows the module only while a learn runs, the denoise knob is shown but dead), and
// the plain panels of the ambience, swell and octave effects: a gesture sends its own parameter and
// touches nothing else, and reflection sets every control.

#include "ovxPanelTestSupport.h"

#include "noisegate2_gui.h"
#include "ovxControl.h"
#include "ovxModuleGui.h"
#include "ovxPushButton.h"

#include <cmath>
#include <map>

namespace
{
// In both engine builds (the parameter: the quality build).
class GateAndAmbiencePanelTest : public ovxPanelTest, public ::testing::WithParamInterface<bool>
{
protected:
    std::string options() const override
    {
        return std::string("unit_height = 8\r\nqualitymode = ") + (GetParam() ? "true" : "false") + "\r\n";
    }
    // The gate's panel, its module switched on.
    noisegate2_gui* gate()
    {
        auto* panel = insert<noisegate2_gui>("noisegate2");
        if (panel)
            switchOn(panel);
        return panel;
    }
    static float moduleFloat(ovxModuleGui* panel, int id)
    {
        float f = 0.0f;
        EXPECT_TRUE(panel->moduleCore()->getFloat(id, &f)) << id;
        return f;
    }
    static bool moduleBool(ovxModuleGui* panel, int id)
    {
        bool b = false;
        EXPECT_TRUE(panel->moduleCore()->getBool(id, &b)) << id;
        return b;
    }
    // Waits for n ticks of the panel's poll timer.
    static bool ticks(ovxModuleGui* panel, int n)
    {
        const int from = panel->pollCount();
        return runUntil([&] { return panel->pollCount() >= from + n; });
    }
};

// Switching a learn on sends it without automation, then the threshold from the middle of its range
// (or the nearer end of the knob's range when the middle lies outside it) as the threshold knob
// sends it; switching it off sends only the learn and leaves the threshold alone. Either way the
// learn button is the control last touched (what MIDI learn maps).
TEST_P(GateAndAmbiencePanelTest, GateLearnStartsFromTheMiddleThreshold)
{
    noisegate2_gui* panel = gate();
    ASSERT_NE(panel, nullptr);
    ovxControl* threshold = panel->control("IDS_THRESHOLD");
    ASSERT_NE(threshold, nullptr);
    struct Case
    {
        const char* button;
        int id;
        float min, max;   // the threshold knob's range
        float started;    // the threshold the learn starts from
    };
    const Case cases[] = {
        {"IDS_LEARN", 48, 0, 10, 5},   {"IDS_LEARN2", 132, 0, 10, 5}, {"IDS_LEARN", 48, 6, 10, 6},
        {"IDS_LEARN2", 132, 6, 10, 6}, {"IDS_LEARN", 48, 0, 4, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.button << ", threshold knob " << c.min << ".." << c.max);
        threshold->setMin(c.min);
        threshold->setMax(c.max);
        ASSERT_TRUE(panel->moduleCore()->setFloat(168, c.max));
        panel->reflectGUI(true);
        ovxPushButton* learn = panel->button(c.button);
        ASSERT_NE(learn, nullptr);
        ASSERT_FALSE(learn->isOn());
        click(learn);
        EXPECT_TRUE(learn->isOn());
        EXPECT_TRUE(moduleBool(panel, c.id));
        EXPECT_FLOAT_EQ(moduleFloat(panel, 168), c.started);
        EXPECT_FLOAT_EQ(threshold->getValue(), c.started);
        EXPECT_EQ(panel->lastTouchedParameter(), c.id);
        // Off by hand: the learn ends, the threshold stays where the module has it.
        ASSERT_TRUE(panel->moduleCore()->setFloat(168, c.min));
        click(learn);
        EXPECT_FALSE(learn->isOn());
        EXPECT_FALSE(moduleBool(panel, c.id));
        EXPECT_FLOAT_EQ(moduleFloat(panel, 168), c.min);
        EXPECT_EQ(panel->lastTouchedParameter(), c.id);
    }
}

// While a learn runs, every tick shows what the module holds now and the button follows the
// module's report; with both learns off, ticks leave the controls alone.
TEST_P(GateAndAmbiencePanelTest, GateTicksShowTheModuleOnlyWhileALearnRuns)
{
    noisegate2_gui* panel = gate();
    ASSERT_NE(panel, nullptr);
    ovxControl* speed = panel->control("IDS_SPEED");
    ASSERT_NE(speed, nullptr);
    for (const char* name : {"IDS_LEARN", "IDS_LEARN2"})
    {
        SCOPED_TRACE(name);
        ovxPushButton* learn = panel->button(name);
        const int id = wxStrcmp(name, "IDS_LEARN") == 0 ? 48 : 132;
        click(learn);
        ASSERT_TRUE(learn->isOn());
        // What the module changes by itself shows within a tick.
        ASSERT_TRUE(panel->moduleCore()->setFloat(143, 2.0f));
        EXPECT_TRUE(runUntil([&] { return speed->getValue() == 2.0f; }));
        EXPECT_TRUE(learn->isOn());
        // The module ends the learn: the button goes off.
        ASSERT_TRUE(panel->moduleCore()->setBool(id, false));
        EXPECT_TRUE(runUntil([&] { return !learn->isOn(); }));
        // No learn runs: ticks read nothing, the control keeps what it shows.
        ASSERT_TRUE(panel->moduleCore()->setFloat(143, 7.0f));
        ASSERT_TRUE(ticks(panel, 3));
        EXPECT_FLOAT_EQ(speed->getValue(), 2.0f);
    }
}

// The gate has no denoiser: its knob is shown but never live, whether the module is on or off; it
// never shows another parameter's value, and turning it sends nothing.
TEST_P(GateAndAmbiencePanelTest, GateDenoiseKnobIsShownButNotLive)
{
    auto* panel = insert<noisegate2_gui>("noisegate2");
    ASSERT_NE(panel, nullptr);
    ovxControl* denoise = panel->control("IDS_DENOISE");
    ASSERT_NE(denoise, nullptr);
    EXPECT_FALSE(panel->isLive("IDS_DENOISE"));
    for (int i = 0; i < 2; ++i)
    {
        click(panel->enableButton());
        flush();
        SCOPED_TRACE(panel->moduleCore()->isActive() ? "on" : "off");
        EXPECT_FALSE(denoise->IsEnabled());
    }
    switchOn(panel);
    const float shown = denoise->getValue();
    ASSERT_TRUE(panel->moduleCore()->setFloat(58, 7.0f));
    panel->reflectGUI(true);
    EXPECT_FLOAT_EQ(panel->control("IDS_BRILLIANCE")->getValue(), 7.0f);
    EXPECT_FLOAT_EQ(denoise->getValue(), shown);
    click(panel->button("IDS_LEARN2"));
    click(panel->button("IDS_LEARN2"));
    denoise->setValue(6.0f);
    denoise->sendChangeEvent();
    EXPECT_EQ(panel->lastTouchedParameter(), 132);
}

// The plain panels: each control a float parameter sent with its own gesture, nothing else touched.
struct PlainControl
{
    const char* name;
    int id;
    float fresh;   // what a new module holds, so what its panel shows first
};
struct PlainPanel
{
    const char* module;
    std::vector<PlainControl> controls;
};

const PlainPanel kPlainPanels[] = {
    {"fx_volume",
     {{"IDS_DEPTH1", 144, 0.0f},
      {"IDS_COLORING_AMOUNT1", 163, 6.0f},
      {"IDS_DEPTH2", 165, 1.5f},
      {"IDS_COLORING_AMOUNT2", 164, 6.0f},
      {"IDS_ENHANCER_FREQ", 127, 2270.0f},
      {"IDS_ENHANCER_DELAY", 128, 3.0f},
      {"IDS_MIX", 141, 100.0f},
      {"IDS_REVERB_LENGTH", 24, 1200.0f},
      {"IDS_REVERB_AMOUNT", 162, 7.0f}}},
    {"fx_auto_swell",
     {{"IDS_SENS", 160, 6.0f}, {"IDS_ATTACK", 112, 3.5f}, {"IDS_DELAY", 159, -7.0f}, {"IDS_MODULATION", 161, 0.0f}}},
    {"fx_octapus",
     {{"IDS_DB1", 38, -3.0f}, {"IDS_DB_ORIGINAL", 40, -3.0f}, {"IDS_FREQ", 11, 150.0f}, {"IDS_Q", 13, 0.7f}}},
};

// Every control drives its own parameter (the ambience's second voice: depth 165, colouring 164)
// and no other: moving it changes exactly that parameter in the module and no other control.
TEST_P(GateAndAmbiencePanelTest, PlainPanelsSendEachControlToItsOwnParameterOnly)
{
    for (const PlainPanel& p : kPlainPanels)
    {
        SCOPED_TRACE(p.module);
        auto* panel = insert<ovxModuleGui>(p.module);
        ASSERT_NE(panel, nullptr);
        switchOn(panel);
        ASSERT_EQ(panel->rows().size(), p.controls.size());
        for (const auto& [name, id, fresh] : p.controls)
        {
            SCOPED_TRACE(name);
            ovxControl* moved = panel->control(name);
            ASSERT_NE(moved, nullptr);
            std::map<int, float> held;
            std::map<const char*, float> shown;
            for (const auto& [other, otherId, otherFresh] : p.controls)
            {
                held[otherId] = moduleFloat(panel, otherId);
                shown[other] = panel->control(other)->getValue();
            }
            // A third of the way into the range, or two thirds when it is there already.
            const float lo = moved->minValue, hi = moved->maxValue;
            const float third = lo + (hi - lo) / 3.0f;
            moved->setValue(std::fabs(moved->getValue() - third) < 1e-3f * (hi - lo) ? lo + 2.0f * (hi - lo) / 3.0f
                                                                                     : third);
            moved->sendChangeEvent();
            flush();
            EXPECT_EQ(panel->lastTouchedParameter(), id);
            EXPECT_FLOAT_EQ(moduleFloat(panel, id), ovxModulePanel::controlValue(moved));
            for (const auto& [other, otherId, otherFresh] : p.controls)
                if (otherId != id)
                {
                    EXPECT_EQ(moduleFloat(panel, otherId), held[otherId]) << "parameter " << otherId;
                    EXPECT_EQ(panel->control(other)->getValue(), shown[other]) << other;
                }
        }
    }
}

// A new panel shows the new module's values; reflection sets every control from the module, also
// the ones whose value the module did not change (a control moved by hand without reaching the
// module is set back).
TEST_P(GateAndAmbiencePanelTest, PlainPanelsReflectEveryControl)
{
    for (const PlainPanel& p : kPlainPanels)
    {
        SCOPED_TRACE(p.module);
        auto* panel = insert<ovxModuleGui>(p.module);
        ASSERT_NE(panel, nullptr);
        for (const auto& [name, id, fresh] : p.controls)
        {
            SCOPED_TRACE(name);
            ovxControl* c = panel->control(name);
            ASSERT_NE(c, nullptr);
            EXPECT_FLOAT_EQ(moduleFloat(panel, id), fresh);
            EXPECT_FLOAT_EQ(c->getValue(), fresh);
            // Away from what the module holds, without telling it.
            c->setValue(std::fabs(fresh - c->minValue) > std::fabs(fresh - c->maxValue) ? c->minValue : c->maxValue);
            ASSERT_NE(c->getValue(), fresh);
        }
        panel->reflectGUI(true);
        for (const auto& [name, id, fresh] : p.controls)
            EXPECT_FLOAT_EQ(panel->control(name)->getValue(), fresh) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, GateAndAmbiencePanelTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "quality" : "realtime"; });
}   // namespace
