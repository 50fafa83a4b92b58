// The dynamics panels beyond their tables: the compression bars of the compressors and the limiter
// (the module's reading over the panel's divisor, nothing while the module does not run), the
// leveling amplifier's needles (a damped spring toward the module's reading) and its lever switches
// (on at position 0, reflected to the middle of a position), and which parameter each control writes.
//
// The bars and needles are driven by a stand-in module that takes the real module's catalogue name
// (so the editor gives it the real panel) and reports the readings a test sets.

#include "ovxEditorTestSupport.h"

#include "fx_vcl2_gui.h"
#include "ovxControl.h"
#include "ovxModuleGui.h"
#include "ovxTraceCapture.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <map>

namespace
{
// Answers every parameter the panels write; the readings of the meters are written but not
// answered, as the real modules do (they are no parameters to map or automate).
template <typename tFLOAT, int tQUALITYMODE>
class DynamicsStandIn : public ovxEditorTestModule<tFLOAT, tQUALITYMODE>
{
public:
    using ovxEditorTestModule<tFLOAT, tQUALITYMODE>::ovxEditorTestModule;
    OVX_MODULE_CREATE_FUNCTION(DynamicsStandIn)

    const char* moduleName() override { return s_name; }
    bool setParameter(int id, float f, int, bool b) override
    {
        m_floats[id] = f;
        m_bools[id] = b;
        return true;
    }
    bool getParameter(int id, float* f, int*, bool* b) override
    {
        const auto reading = s_readings.find(id);
        if (reading != s_readings.end())
        {
            if (f)
                *f = reading->second;
            return false;
        }
        if (f)
            *f = m_floats[id];
        if (b)
            *b = m_bools[id];
        return true;
    }

    static inline const char* s_name = "compressor2";
    static inline std::map<int, float> s_readings;

private:
    std::map<int, float> m_floats;
    std::map<int, bool> m_bools;
};

class DynamicsPanelTest : public ovxEditorTest
{
protected:
    // The whole suite runs beside us: wait generously (the conditions end the wait at once).
    static bool runUntil(const std::function<bool()>& condition, int milliseconds = 10000)
    {
        return ovxEditorTest::runUntil(condition, milliseconds);
    }
    void TearDown() override
    {
        ovxEditorTest::TearDown();
        DynamicsStandIn<float, 0>::s_readings.clear();
        DynamicsStandIn<double, 1>::s_readings.clear();
    }
    // The module (the real one, or the stand-in under its name) inserted, its panel made and on.
    ovxModuleGui* insert(const char* name, bool standIn)
    {
        if (standIn)
        {
            DynamicsStandIn<float, 0>::s_name = name;
            DynamicsStandIn<double, 1>::s_name = name;
            engine()->removeModuleFromStock(name);
            engine()->getModuleCoreList()->push_back(
                MODULE_CORE_INFO(name, OVX_CATEGORY_EFFECTS, THE_MODULE_ALLOCATORS(DynamicsStandIn), true));
        }
        const int index = stockIndex(name);
        EXPECT_GE(index, 0) << name;
        const int at = engine()->getModuleCount();
        engine()->insertModuleLast(index);
        EXPECT_TRUE(runUntil([&] { return panelOf(at) && panelOf(at)->isSetUp(); })) << name;
        flush();
        auto* panel = dynamic_cast<ovxModuleGui*>(panelOf(at));
        EXPECT_NE(panel, nullptr) << name;
        if (panel && !panel->moduleCore()->isActive() && panel->enableButton())
            click(panel->enableButton());
        EXPECT_TRUE(panel && runUntil([&] { return panel->moduleCore()->isActive(); })) << name;
        return panel;
    }
    static void setReading(int id, float value)
    {
        DynamicsStandIn<float, 0>::s_readings[id] = value;
        DynamicsStandIn<double, 1>::s_readings[id] = value;
    }
};

// Ticks of a needle pulled toward a steady reading, from a given rest position.
TEST(NeedleBallistics, SettleWithOvershootAndBounceAtTheEnds)
{
    struct Case
    {
        float start, reading;
        std::vector<float> positions;
        int bounceTick;         // the tick whose stored velocity turned, or -1
        float bounceVelocity;
    };
    const Case cases[] = {
        {0.0f, 1.0f, {0.5f, 0.875f, 1.03125f, 0.99609375f, 0.9892578125f, 0.992919921875f}, 2, -0.01953125f},
        {0.0f, 0.5f, {0.25f, 0.4375f, 0.515625f, 0.52734375f, 0.5166015625f}, -1, 0.0f},
        {1.0f, 0.0f, {0.5f, 0.125f, -0.03125f, 0.00390625f}, 2, 0.01953125f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "from " << c.start << " toward " << c.reading);
        fx_vcl2_gui::Needle needle;
        needle.position = c.start;
        for (std::size_t tick = 0; tick < c.positions.size(); ++tick)
        {
            fx_vcl2_gui::moveNeedle(needle, c.reading);
            EXPECT_EQ(needle.position, c.positions[tick]) << "tick " << tick;
            if (static_cast<int>(tick) == c.bounceTick)
            {
                EXPECT_EQ(needle.velocity, c.bounceVelocity);
            }
        }
    }
    // A reading that is no number, or one so far out that the spring overflows, leaves the needle at
    // rest at the bottom; a good reading then moves it again.
    for (float wild : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), FLT_MAX})
    {
        SCOPED_TRACE(wild);
        fx_vcl2_gui::Needle needle;
        for (int tick = 0; tick < 20; ++tick)
        {
            fx_vcl2_gui::moveNeedle(needle, wild);
            EXPECT_TRUE(std::isfinite(needle.position) && std::isfinite(needle.velocity));
        }
        needle = {};
        fx_vcl2_gui::moveNeedle(needle, wild);
        fx_vcl2_gui::moveNeedle(needle, 1.0f);
        EXPECT_TRUE(std::isfinite(needle.position));
        fx_vcl2_gui::moveNeedle(needle, 1.0f);
        EXPECT_GT(needle.position, 0.0f);
    }
}

// The bar shows the reading over the panel's divisor while the module runs, 0 while it is off.
struct BarCase
{
    const char* module;
    float reading;
    float shown;
};

class CompressionBarTest : public DynamicsPanelTest, public ::testing::WithParamInterface<BarCase>
{
};

TEST_P(CompressionBarTest, ShowsTheReadingOverItsDivisorWhileTheModuleRuns)
{
    const BarCase& c = GetParam();
    setReading(120, c.reading);
    ovxModuleGui* panel = insert(c.module, true);
    ASSERT_NE(panel, nullptr);
    ovxControl* bar = panel->control("IDS_PROGRESS_COMPRESSION");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(runUntil([&] { return bar->getValue() == c.shown; })) << "shows " << bar->getValue();
    // Switched off, whatever the reading.
    click(panel->enableButton());
    ASSERT_FALSE(panel->moduleCore()->isActive());
    EXPECT_TRUE(runUntil([&] { return bar->getValue() == 0.0f; })) << "shows " << bar->getValue();
}

INSTANTIATE_TEST_SUITE_P(Dynamics, CompressionBarTest,
                         ::testing::Values(BarCase{"compressor2", 12.0f, 0.5f}, BarCase{"compressor_tube", 12.0f, 0.25f},
                                           BarCase{"compressor_simple", -6.0f, 0.25f},
                                           BarCase{"compressor_simple", -FLT_MAX, 1.0f},
                                           BarCase{"limiter", -6.0f, 0.25f},
                                           // No gain at all: the most negative float, held at full scale.
                                           BarCase{"limiter", -FLT_MAX, 1.0f}),
                         [](const ::testing::TestParamInfo<BarCase>& info) {
                             return std::string(info.param.module) + "_" + std::to_string(info.index);
                         });

// Each needle follows its own reading tick by tick, whether or not the module runs; the display
// shows the needle's position within its scale.
TEST_F(DynamicsPanelTest, LevelingAmpNeedlesFollowTheirReadingsTickByTick)
{
    setReading(251, 1.0f);
    setReading(252, 0.5f);
    auto* panel = dynamic_cast<fx_vcl2_gui*>(insert("fx_vcl2", true));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(runUntil([&] { return panel->pollCount() >= 4; }));
    const int ticks = panel->pollCount();
    const float readings[2] = {1.0f, 0.5f};
    const char* const needles[2] = {"IDS_NEEDLE_1", "IDS_NEEDLE_2"};
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(needles[k]);
        fx_vcl2_gui::Needle expected;
        for (int t = 0; t < ticks; ++t)
            fx_vcl2_gui::moveNeedle(expected, readings[k]);
        EXPECT_EQ(panel->needle(k).position, expected.position);
        EXPECT_EQ(panel->needle(k).velocity, expected.velocity);
        ovxControl* display = panel->control(needles[k]);
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->getValue(), std::min(std::max(expected.position, 0.0f), 1.0f));
    }
    // Switched off, the needles still follow the module.
    click(panel->enableButton());
    setReading(251, 0.0f);
    EXPECT_TRUE(runUntil([&] { return panel->needle(0).position < 0.01f && panel->needle(0).position > -0.01f &&
                                      std::fabs(panel->needle(0).velocity) < 1e-4f; }));
}

// Position 0 of a lever switches its parameter on, position 1 off; the module's state puts the
// integer-locked lever in the middle of its position.
TEST_F(DynamicsPanelTest, LevelingAmpLeversAreOnAtPositionZero)
{
    ovxModuleGui* panel = insert("fx_vcl2", false);
    ASSERT_NE(panel, nullptr);
    Sn_miscCoreAccess* core = panel->moduleCore();
    const std::pair<const char*, int> levers[] = {
        {"IDS_VU_SWITCH_1", 253}, {"IDS_VU_SWITCH_2", 254}, {"IDS_MODE_1", 255}, {"IDS_MODE_2", 256}};
    for (const auto& [name, id] : levers)
    {
        SCOPED_TRACE(name);
        ovxControl* lever = panel->control(name);
        ASSERT_NE(lever, nullptr);
        ASSERT_TRUE(lever->integerLocked);
        bool on = false;
        for (const auto& [value, wanted] : {std::pair{0.5f, true}, std::pair{1.5f, false}, std::pair{0.2f, true}})
        {
            lever->setValue(value);
            lever->sendChangeEvent();
            ASSERT_TRUE(core->getBool(id, &on));
            EXPECT_EQ(on, wanted) << "at " << value;
        }
        for (const auto& [state, shown] : {std::pair{true, 0.5f}, std::pair{false, 1.5f}})
        {
            ASSERT_TRUE(core->setBool(id, state));
            panel->reflectGUI(true);
            EXPECT_EQ(lever->getValue(), shown) << (state ? "on" : "off");
        }
    }
}

// The leveling amplifier's edits stay between the panel and the module: none is sent to the engine's
// automation report (a compressor's are, which the engine traces for a parameter the host does not
// automate).
TEST_F(DynamicsPanelTest, LevelingAmpEditsAreNeverReportedAsAutomation)
{
    const char* const reported[] = {"Sending automation", "not automatable"};
    ovxModuleGui* compressor = insert("compressor2", false);
    ASSERT_NE(compressor, nullptr);
    ovxControl* ratio = compressor->control("IDS_COMPRESSION");
    ASSERT_NE(ratio, nullptr);
    {
        ovxTraceCapture log;
        ratio->setValue(6.0f);
        ratio->sendChangeEvent();
        ASSERT_TRUE(log.contains(reported[0]) || log.contains(reported[1])) << "the compressor's edit was not reported";
    }

    ovxModuleGui* panel = insert("fx_vcl2", false);
    ASSERT_NE(panel, nullptr);
    ovxTraceCapture log;
    for (const ovxGuiControl& row : panel->rows())
    {
        if (row.kind == ovxGuiKind::Meter)
            continue;
        SCOPED_TRACE(row.xrcName);
        ovxControl* control = panel->control(row.xrcName);
        ASSERT_NE(control, nullptr);
        for (float value : {0.5f, 1.5f, 7.0f})
        {
            control->setValue(value);
            control->sendChangeEvent();
            EXPECT_EQ(panel->lastTouchedParameter(), row.id);
        }
    }
    for (const char* text : reported)
        EXPECT_FALSE(log.contains(text)) << text;
}

// Which parameter each control writes, per module (the limiter's volume is its own 229).
TEST_F(DynamicsPanelTest, EachControlWritesItsOwnParameter)
{
    struct Case
    {
        const char* module;
        const char* control;
        int id;
    };
    const Case cases[] = {
        {"compressor2", "IDS_COMPRESSION", 110},     {"compressor2", "IDS_THRESHOLD", 111},
        {"compressor2", "IDS_ATTACK", 206},          {"compressor2", "IDS_RELEASE", 207},
        {"compressor2", "IDS_VOLUME", 113},          {"compressor_tube", "IDS_VOLUME", 113},
        {"compressor_tube", "IDS_SATURATION", 208},  {"compressor_tube", "IDS_ATTACK", 206},
        {"limiter", "IDS_THRESHOLD", 111},           {"limiter", "IDS_ATTACK_MS", 262},
        {"limiter", "IDS_VOLUME", 229},              {"fx_vcl2", "IDS_THRESHOLD_1", 276},
        {"fx_vcl2", "IDS_THRESHOLD_2", 277},         {"fx_vcl2", "IDS_GAIN_1", 278},
        {"fx_vcl2", "IDS_GAIN_2", 279},
    };
    std::map<std::string, ovxModuleGui*> panels;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.module << " " << c.control);
        ovxModuleGui*& panel = panels[c.module];
        if (!panel)
            panel = insert(c.module, false);
        ASSERT_NE(panel, nullptr);
        ovxControl* control = panel->control(c.control);
        ASSERT_NE(control, nullptr);
        // A value a third into the control's range, away from the module's defaults.
        const float value = control->minValue + (control->maxValue - control->minValue) / 3.0f;
        control->setValue(value);
        control->sendChangeEvent();
        float stored = 0.0f;
        ASSERT_TRUE(panel->moduleCore()->getFloat(c.id, &stored));
        EXPECT_NEAR(stored, ovxModulePanel::controlValue(control), 1e-5f);
        EXPECT_EQ(panel->lastTouchedParameter(), c.id);
    }
    // The tube compressor's bass cut is a button of its own.
    ovxModuleGui* tube = panels["compressor_tube"];
    ovxPushButton* bassCut = tube->button("IDS_BASSCUT");
    ASSERT_NE(bassCut, nullptr);
    for (int i = 0; i < 2; ++i)
    {
        click(bassCut);
        bool on = !bassCut->isOn();
        ASSERT_TRUE(tube->moduleCore()->getBool(19, &on));
        EXPECT_EQ(on, bassCut->isOn());
    }
}
}   // namespace
