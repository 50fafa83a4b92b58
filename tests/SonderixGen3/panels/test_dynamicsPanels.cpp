// The dynamics panels beyond their tables: the compression bars of the compressors and the limiter
// (the module's reading over the panel's divisor, nothing while the module does not run), and which
// parameter each control writes.
//
// The bars are driven by a stand-in module that takes the real module's catalogue name
// (so the editor gives it the real panel) and reports the readings a test sets.

#include "ovxEditorTestSupport.h"

#include "ovxControl.h"
#include "ovxModuleGui.h"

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
        {"limiter", "IDS_VOLUME", 229},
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
