/*
 * Exercises parameter automation in both directions on a single-precision test engine: panel
 * reports going out to a recording host, and host values coming in to the modules or, when no
 * module takes them, to a cache. Two numberings meet here. Reports carry a stock parameter id
 * while host calls carry an automation index, so id 0 reaches the host as 8, id 4 as 16 and id 24
 * as 27. The fixture switches automation on before each test, and the gesture tests compare the
 * whole list of recorded host calls, order included.
 */
#include "ovxChainTestSupport.h"

#include "ovxAllocGuard.h"

#include <cmath>
#include <limits>

namespace
{
using Engine = TestEngine<float, 0>;
using Plain = TestModule<float, 0, kPlain>;

// Members are destroyed in reverse order of declaration, so the engine goes while the host it was
// given still exists. The pointers in added are borrowed from the engine's chain and serve only to
// detach the panel at the end.
class AutomationTest : public ::testing::Test
{
protected:
    void SetUp() override { engine.setAutomationEnabled(true); }
    Plain* addPlain()
    {
        // The cast is unchecked: it relies on the stock name "plain" creating exactly this module
        // type.
        auto* m = static_cast<Plain*>(engine.append("plain"));
        m->setPanel(&panel);
        added.push_back(m);
        return m;
    }
    void TearDown() override
    {
        // One fixture-owned panel is shared by all added modules, so they let go of it before the
        // engine and its chain are destroyed.
        for (Plain* m : added)
            m->setPanel(nullptr);
        // This switch is process-wide; left off by one test, it would silence automation in the
        // tests that follow.
        setAutomationAvailable(true);
    }

    ovxTestInstallation folder;
    RecordingHost host;
    RecordingPanel panel;
    Engine engine{&host};
    std::vector<Plain*> added;
};
} // namespace

TEST_F(AutomationTest, OneDragIsOneHostEditGesture)
{
    // beginEdit names no parameter, so the begin for index 8 can only go out with the first float
    // report; the second report joins the same gesture. In a float record the numbers are index,
    // value, minimum and maximum.
    engine.getControlCallback()->beginEdit();
    EXPECT_TRUE(engine.sendAutomationFloat(0, 5.0f));
    EXPECT_TRUE(engine.sendAutomationFloat(0, 6.0f));
    engine.getControlCallback()->whileEditing();
    engine.getControlCallback()->endEdit();
    engine.getControlCallback()->endEdit(); // nothing open any more
    EXPECT_EQ(host.calls,
              (std::vector<HostCall>{{"begin", 8}, {"float", 8, 5, 0, 10}, {"float", 8, 6, 0, 10}, {"end", 8}}));
}

// A knob gliding on after its release, or any value a panel reports outside a press, reaches the
// host without an edit gesture, as switches and whole numbers do: no release would end one.
TEST_F(AutomationTest, AFloatReportOutsideAPressOpensNoEdit)
{
    // Each press that carries a float report yields its own begin and end pair, while the reports
    // of 6 and 7 between the two presses go out bare.
    engine.beginControlEdit();
    engine.sendAutomationFloat(0, 5.0f);
    engine.endControlEdit();
    engine.sendAutomationFloat(0, 6.0f);
    engine.sendAutomationFloat(0, 7.0f);
    engine.beginControlEdit();
    engine.sendAutomationFloat(0, 8.0f);
    engine.endControlEdit();
    EXPECT_EQ(host.calls, (std::vector<HostCall>{{"begin", 8},
                                                 {"float", 8, 5, 0, 10},
                                                 {"end", 8},
                                                 {"float", 8, 6, 0, 10},
                                                 {"float", 8, 7, 0, 10},
                                                 {"begin", 8},
                                                 {"float", 8, 8, 0, 10},
                                                 {"end", 8}}));
}

TEST_F(AutomationTest, ASecondPressDropsTheOpenEdit)
{
    TraceCapture traces;
    engine.beginControlEdit();
    engine.sendAutomationFloat(0, 1.0f);
    // The second press forgets the parameter that was open, so the release after it has nothing to
    // close and the host receives no end. The trace row appears once because the first press found
    // nothing open.
    engine.beginControlEdit();
    engine.endControlEdit();
    EXPECT_EQ(host.calls, (std::vector<HostCall>{{"begin", 8}, {"float", 8, 1, 0, 10}}));
    EXPECT_EQ(traces.count("m_iCurrentAutomatableParameter != -1, Forcing... Probably double click."), 1);
}

TEST_F(AutomationTest, IntAndBoolReportsOpenNoEdit)
{
    // The press leaves no mark in the host's log: without a float report no begin is sent, and so
    // the release sends no end either.
    engine.beginControlEdit();
    EXPECT_TRUE(engine.sendAutomationBool(4, true));
    EXPECT_TRUE(engine.sendAutomationInt(24, 7)); // range 0 .. 3000 reaches the host as ints
    engine.endControlEdit();
    EXPECT_EQ(host.calls, (std::vector<HostCall>{{"bool", 16, 1}, {"int", 27, 7, 0, 3000}}));

    // Ranges reach the host truncated toward zero.
    engine.stock(24).fMin = -0.5f;
    engine.stock(24).fMax = 9.9f;
    engine.sendAutomationInt(24, 3);
    // The limits -0.5 and 9.9 arrive as 0 and 9; rounding down instead would have turned the
    // minimum into -1.
    EXPECT_EQ(host.calls.back(), (HostCall{"int", 27, 3, 0, 9}));
}

TEST_F(AutomationTest, ReportsOfParametersWithoutAutomationIndexAreRefused)
{
    TraceCapture traces;
    engine.beginControlEdit();
    for (int id : {114, -1, 512, 100000})
    {
        EXPECT_FALSE(engine.sendAutomationFloat(id, 1.0f)) << id;
        EXPECT_FALSE(engine.sendAutomationInt(id, 1)) << id;
        EXPECT_FALSE(engine.sendAutomationBool(id, true)) << id;
    }
    EXPECT_TRUE(host.calls.empty());
    // Three rows for id 114, one from each kind of report.
    EXPECT_EQ(traces.count("iStockParameterIndex 114 not automatable. Please find cause of misunderstanding."), 3);

    // Id 0 is automatable, so the refusal here comes from the missing host alone. Automation has
    // to be enabled first, because a switched-off engine answers true to every report.
    Engine hostless(nullptr);
    hostless.setAutomationEnabled(true);
    EXPECT_FALSE(hostless.sendAutomationFloat(0, 1.0f));
}

// A host value stops at the first module in chain order that has the parameter. The engine scales
// it for the module, 0.5 * 3000 = 1500, but caches the normalised 0.5. Both modules share one
// panel, so a count of 1 shows that a single refresh was posted.
TEST_F(AutomationTest, HostValuesReachTheFirstModuleThatKnowsThem)
{
    Plain* first = addPlain();
    Plain* second = addPlain();
    EXPECT_TRUE(engine.setHostAutomationFloat_0_1(27, 0.5f)); // id 24, 0 .. 3000
    EXPECT_EQ(first->floats[24], 1500.0f);
    EXPECT_EQ(second->floats[24], 0.0f);
    EXPECT_EQ(engine.stock(24).fCachedValue, 0.5f);
    EXPECT_EQ(panel.reflectsPosted, 1);
    EXPECT_FLOAT_EQ(engine.getHostAutomationFloat_0_1_Now(27), 0.5f);
    EXPECT_FLOAT_EQ(engine.getHostAutomationFloat_Now(27), 1500.0f);
    {
        ovxAllocGuard guard; // hosts may automate from their audio thread
        engine.setHostAutomationFloat_0_1(27, 0.25f);
        engine.getHostAutomationFloat_0_1_Now(27);
        EXPECT_EQ(guard.allocations(), 0u);
    }

    // Switches: above one half is on.
    EXPECT_TRUE(engine.setHostAutomationFloat_0_1(16, 0.5f));
    // Exactly 0.5 still counts as off.
    EXPECT_FALSE(first->bools[4]);
    EXPECT_TRUE(engine.setHostAutomationFloat_0_1(16, 0.51f));
    EXPECT_TRUE(first->bools[4]);
    EXPECT_EQ(engine.getHostAutomationFloat_0_1_Now(16), 1.0f);

    // A reported value played back arrives unchanged.
    EXPECT_TRUE(engine.setHostAutomationFloat_0_1(27, (2250.0f - 0.0f) / 3000.0f));
    EXPECT_FLOAT_EQ(first->floats[24], 2250.0f);

    // A denormal arrives as 0; module values outside the range still answer within 0..1.
    EXPECT_TRUE(engine.setHostAutomationFloat_0_1(27, std::numeric_limits<float>::denorm_min()));
    // The comparison is exact: scaled without the flush, the smallest denormal would come out near
    // 4.2e-42 instead of 0.
    EXPECT_EQ(first->floats[24], 0.0f);
    // Written straight into the module to get past the setter. 6000 / 3000 = 2 is clamped to 1,
    // and a NaN reads as 0.5 from both getters, the plain one included, where 0.5 is not scaled to
    // 1500.
    first->floats[24] = 6000.0f;
    EXPECT_EQ(engine.getHostAutomationFloat_0_1_Now(27), 1.0f);
    first->floats[24] = std::nanf("");
    EXPECT_EQ(engine.getHostAutomationFloat_0_1_Now(27), 0.5f);
    EXPECT_EQ(engine.getHostAutomationFloat_Now(27), 0.5f);
}

TEST_F(AutomationTest, WithoutAModuleTheValueIsCachedAndReadBackNormalised)
{
    TraceCapture traces;
    // False means that no module took the value, not that it was lost. The cache keeps the number
    // as the host gave it, and without a module the plain getter hands it back unscaled, hence 0.5
    // and not 1500.
    EXPECT_FALSE(engine.setHostAutomationFloat_0_1(27, 0.5f));
    EXPECT_EQ(traces.count("Parameter currently not automatable. Caching instead... (24, 0.500000)"), 1);
    EXPECT_EQ(engine.getHostAutomationFloat_0_1_Now(27), 0.5f);
    EXPECT_EQ(engine.getHostAutomationFloat_Now(27), 0.5f);

    // A plain value below the range is cached as it came; the 0..1 reading stays in 0..1.
    EXPECT_FALSE(engine.setHostAutomationFloat(2, -40.0f));
    EXPECT_EQ(engine.stock(236).fCachedValue, -40.0f);
    EXPECT_EQ(engine.getHostAutomationFloat_0_1_Now(2), 0.0f);
    EXPECT_EQ(engine.getHostAutomationFloat_Now(2), -40.0f);
    EXPECT_FALSE(engine.setHostAutomationFloat(2, 16.0f));
    EXPECT_EQ(engine.getHostAutomationFloat_0_1_Now(2), 0.75f);

    // Before any host value: the minimum, normalised 0.
    EXPECT_EQ(engine.getHostAutomationFloat_0_1_Now(18), 0.0f);
    EXPECT_EQ(engine.getHostAutomationFloat_Now(18), -32.0f);
}

TEST_F(AutomationTest, IntegerParametersTakeTheValuePlusAHundredthRoundedDown)
{
    // No automatable parameter is an integer today; a module and a record made so show the rule.
    Plain* m = addPlain();
    // The module must hold id 24 as an integer and no longer as a float, and the stock record must
    // agree, for the value to take the integer route.
    m->floats.erase(24);
    m->ints[24] = 0;
    engine.stock(24).iType = OVX_PARAM_INT;
    // Worked through: 2.995 + 0.01 = 3.005 gives 3, 2.985 + 0.01 = 2.995 gives 2, and -0.5 + 0.01
    // = -0.49 gives -1, where truncation would give 0.
    const std::pair<float, int> plain[] = {{2.995f, 3}, {2.985f, 2}, {-0.5f, -1}, {1500.0f, 1500}};
    for (auto [value, expected] : plain)
    {
        EXPECT_TRUE(engine.setHostAutomationFloat(27, value)) << value;
        EXPECT_EQ(m->ints[24], expected) << value;
    }
    EXPECT_TRUE(engine.setHostAutomationFloat_0_1(27, 0.5f)); // 0 .. 3000
    EXPECT_EQ(m->ints[24], 1500);
    EXPECT_FLOAT_EQ(engine.getHostAutomationFloat_0_1_Now(27), 0.5f);
    EXPECT_EQ(engine.getHostAutomationFloat_Now(27), 1500.0f);
}

TEST_F(AutomationTest, BooleanReadBackPrefersAMatchingCachedValue)
{
    Plain* m = addPlain();
    m->bools[4] = true;
    // The cached 0.7 lies above one half and so agrees with the switch being on; it is returned as
    // it is. A cached 0.3 would mean off, so the module's state wins and reads as 1.
    engine.stock(4).fCachedValue = 0.7f;
    EXPECT_FLOAT_EQ(engine.getHostAutomationFloat_Now(16), 0.7f);
    engine.stock(4).fCachedValue = 0.3f;
    EXPECT_EQ(engine.getHostAutomationFloat_Now(16), 1.0f);
}

TEST_F(AutomationTest, BadNumbersAndIndicesAreRefused)
{
    Plain* m = addPlain();
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
    {
        // Refused before anything is written: neither the cache nor the module changes.
        EXPECT_FALSE(engine.setHostAutomationFloat_0_1(27, bad));
        EXPECT_FALSE(engine.setHostAutomationFloat(27, bad));
    }
    EXPECT_EQ(engine.stock(24).fCachedValue, 0.0f); // still its minimum
    EXPECT_EQ(m->floats[24], 0.0f);
    // For an index with no parameter behind it the setters answer false and both getters answer 0.
    for (int index : {-1, 37, 1000})
    {
        EXPECT_FALSE(engine.setHostAutomationFloat_0_1(index, 0.5f));
        EXPECT_FALSE(engine.setHostAutomationFloat(index, 0.5f));
        EXPECT_EQ(engine.getHostAutomationFloat_0_1_Now(index), 0.0f);
        EXPECT_EQ(engine.getHostAutomationFloat_Now(index), 0.0f);
    }
}

TEST_F(AutomationTest, EverythingIsInertWhileAutomationIsOff)
{
    Plain* m = addPlain();
    // Each of the two switches is enough to stop automation. While off, reports and setters answer
    // true even for id 114 and for NaN, which are refused when automation is on, so true does not
    // prove delivery.
    for (int round = 0; round < 2; ++round)
    {
        if (round == 0)
            engine.setAutomationEnabled(false); // "enable automation" not 1
        else
        {
            // Switched back on so that the second round depends on the process-wide switch alone.
            engine.setAutomationEnabled(true);
            setAutomationAvailable(false); // the process-wide switch
        }
        TraceCapture traces;
        engine.beginControlEdit();
        EXPECT_TRUE(engine.sendAutomationFloat(0, 5.0f));
        EXPECT_TRUE(engine.sendAutomationFloat(114, 5.0f));
        EXPECT_TRUE(engine.sendAutomationInt(24, 5));
        EXPECT_TRUE(engine.sendAutomationBool(4, true));
        engine.endControlEdit();
        EXPECT_TRUE(engine.setHostAutomationFloat_0_1(27, 0.5f));
        EXPECT_TRUE(engine.setHostAutomationFloat(27, std::nanf("")));
        EXPECT_EQ(engine.getHostAutomationFloat_0_1_Now(27), 0.0f);
        EXPECT_EQ(engine.getHostAutomationFloat_Now(27), 0.0f);
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(m->floats[24], 0.0f);
        EXPECT_EQ(traces.count(""), 0); // not one row
    }
}

TEST_F(AutomationTest, LoadSettingsFollowsTheOptionAndTheProcessSwitch)
{
    engine.loadSettings();
    EXPECT_TRUE(engine.sendAutomationFloat(0, 1.0f));
    EXPECT_EQ(host.calls.size(), 1u); // the value (no press, no edit): on by default

    engine.setBoolOption("unused", true);
    ovxTextFile* file = engine.openOptionsFile(true);
    engine.writeIntOption(file, "enable automation", 0);
    engine.closeOptionsFile(file);
    // The written option takes effect with this reload, which replaces the state that SetUp had
    // switched on.
    engine.loadSettings();
    host.calls.clear();
    engine.sendAutomationFloat(0, 1.0f);
    EXPECT_TRUE(host.calls.empty());
}
