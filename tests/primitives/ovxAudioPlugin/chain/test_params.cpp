#include "ovxChainTestSupport.h"

#include <cstring>

namespace
{
using Engine = TestEngine<float, 0>;

class ParamMapTest : public ::testing::Test
{
protected:
    void SetUp() override { moduleLog().clear(); }
    std::vector<PARAM_MAP_ENTRY>& map() { return *engine.getParamMap(); }
    std::vector<std::pair<int, int>> pairs()
    {
        std::vector<std::pair<int, int>> out;
        for (const PARAM_MAP_ENTRY& e : map())
            out.push_back({e.iModuleIndex, e.iParameterId});
        return out;
    }

    ovxTestInstallation folder;
    RecordingHost host;
    Engine engine{&host};
};
} // namespace

// ---- the stock table ------------------------------------------------------------------------------

TEST(StockParameters, AutomationListAndRecords)
{
    ovxStockParameterTable table;
    std::vector<int> automatable;
    initStockParameters(table, automatable);

    ASSERT_EQ(automatable.size(), 37u);
    int filled = 0;
    for (int id = 0; id < OVX_STOCK_PARAMETER_COUNT; ++id)
    {
        const STOCK_PARAMETER& r = table[id];
        if (r.pszName)
            ++filled;
        else
        {
            EXPECT_EQ(r.fMin, -1.0f);
            EXPECT_EQ(r.fMax, -1.0f);
            EXPECT_EQ(r.iType, OVX_PARAM_FLOAT);
            EXPECT_EQ(r.iAutoParameterIndex, -1);
            EXPECT_EQ(r.fCachedValue, -2000000.0f);
        }
        if (r.pszShortName)
        {
            EXPECT_LE(std::strlen(r.pszShortName), 8u) << id;
        }
        // The two views agree: listed ids carry their index, every other record -1.
        const auto it = std::find(automatable.begin(), automatable.end(), id);
        EXPECT_EQ(r.iAutoParameterIndex, it == automatable.end() ? -1 : int(it - automatable.begin())) << id;
        if (it != automatable.end())
        {
            EXPECT_EQ(r.fCachedValue, r.fMin) << id;
        }
    }
    EXPECT_EQ(filled, 161);

    struct Case
    {
        int index, id;
        const char *name, *shortName;
        float min, max;
        int type;
    };
    const Case cases[] = {
        {0, 234, "Distpedal Gain", "Ped Gain", 0, 10, OVX_PARAM_FLOAT},
        {16, 4, "Clean", "CleanDrt", 0, 1, OVX_PARAM_BOOL},
        {18, 28, "Output level", "Out Vol", -32, 32, OVX_PARAM_FLOAT},
        {27, 24, "Reverb length", "RevrbLen", 0, 3000, OVX_PARAM_FLOAT},
        {36, 266, "Amp Presence 2", "AmpRes2", 0, 10, OVX_PARAM_FLOAT},
    };
    for (const Case& c : cases)
    {
        const STOCK_PARAMETER& r = table[automatable[static_cast<size_t>(c.index)]];
        EXPECT_EQ(automatable[static_cast<size_t>(c.index)], c.id);
        EXPECT_STREQ(r.pszName, c.name);
        EXPECT_STREQ(r.pszShortName, c.shortName);
        EXPECT_EQ(r.fMin, c.min);
        EXPECT_EQ(r.fMax, c.max);
        EXPECT_EQ(r.iType, c.type);
    }
    // Spot checks of the other groups.
    EXPECT_EQ(table[14].iType, OVX_PARAM_INT);
    EXPECT_STREQ(table[105].pszName, "Second order filter (8th)");
    EXPECT_EQ(table[172].fMax, 22000.0f);
    EXPECT_EQ(table[262].fMax, 500.0f);
    EXPECT_STREQ(table[262].pszShortName, "Attack");
    EXPECT_EQ(table[275].pszName, nullptr); // the module output level has no record
}

TEST_F(ParamMapTest, EngineAnswersAutomatableQueries)
{
    EXPECT_EQ(engine.getAutomatableParameterCount(), 37);
    ASSERT_NE(engine.getAutomatableParameter(0), nullptr);
    EXPECT_STREQ(engine.getAutomatableParameter(0)->pszShortName, "Ped Gain");
    EXPECT_STREQ(engine.getAutomatableParameter(36)->pszName, "Amp Presence 2");
    EXPECT_EQ(engine.getAutomatableParameter(37), nullptr);
    EXPECT_EQ(engine.getAutomatableParameter(-1), nullptr);
}

TEST(AutomationValues, IntegerRule)
{
    const std::pair<float, int> cases[] = {{2.995f, 3}, {2.985f, 2},      {-0.5f, -1},      {0.0f, 0},
                                           {7.0f, 7},   {1e20f, INT_MAX}, {-1e20f, INT_MIN}};
    for (auto [value, expected] : cases)
        EXPECT_EQ(ovxAutomationToInt(value), expected) << value;
}

// ---- the map ---------------------------------------------------------------------------------------

TEST_F(ParamMapTest, SetAppendsThenUpdatesInPlace)
{
    TraceCapture traces;
    engine.append("plain");
    const size_t before = map().size();
    engine.setParamMapEntry(-2, 28, 176, 7);
    ASSERT_EQ(map().size(), before + 1);
    EXPECT_EQ(traces.count("Making parameter mappable. Module -2, Param 28."), 1);
    engine.setParamMapEntry(-2, 28, 144, 60);
    ASSERT_EQ(map().size(), before + 1);
    EXPECT_EQ(traces.count("Updating mappable parameter. Module -2, Param 28."), 1);
    EXPECT_EQ(map().back().iStatus, 144);
    EXPECT_EQ(map().back().iData1, 60);

    engine.setParamMapEntry(-2, 28, -1, -1); // cleared, still listed
    EXPECT_EQ(map().size(), before + 1);
    EXPECT_EQ(map().back().iStatus, -1);

    // Learned channel bits are dropped; a mapping outside the chain or table is refused.
    engine.setParamMapEntry(0, 24, 0xB3, 7);
    for (const PARAM_MAP_ENTRY& e : map())
        if (e.iModuleIndex == 0 && e.iParameterId == 24)
        {
            EXPECT_EQ(e.iStatus, 0xB0);
        }
    engine.setParamMapEntry(1, 24, 0xB0, 7);
    engine.setParamMapEntry(0, 512, 0xB0, 7);
    engine.setParamMapEntry(0, -1, 0xB0, 7);
    EXPECT_EQ(map().size(), before + 1);
}

// A program holds the chain header's output level as -2 with controller 7; the header's control
// learns controller 11 and then clears, each as -1. The one entry of the level follows both: after
// the learn only controller 11 turns the level (-32 to +32 dB), after the clear neither does.
TEST_F(ParamMapTest, TheEngineLevelIsOneEntryWhateverNegativeIndexNamesIt)
{
    engine.append("plain");
    map().push_back({-2, 28, 0xB0, 7}); // as a program restores it
    const size_t before = map().size();
    const auto level = [&](int controller, int value) {
        engine.setFloat(28, 0.0f);
        engine.processMidiMessage(0xB0, controller, value);
        float db = 0.0f;
        engine.getFloat(28, &db);
        return db;
    };
    const struct
    {
        const char* what;
        int status, data1;
        float by7, by11;
    } steps[] = {{"learnt as controller 11", 0xB0, 11, 0.0f, -32.0f}, {"cleared", -1, -1, 0.0f, 0.0f}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        engine.setParamMapEntry(-1, 28, step.status, step.data1);
        EXPECT_EQ(map().size(), before);
        int entries = 0;
        for (const PARAM_MAP_ENTRY& e : map())
            entries += e.iModuleIndex < 0 && e.iParameterId == 28;
        EXPECT_EQ(entries, 1);
        EXPECT_FLOAT_EQ(level(7, 0), step.by7);
        EXPECT_FLOAT_EQ(level(11, 0), step.by11);
    }
}

TEST_F(ParamMapTest, CompletionListsEveryMappableParameterOnce)
{
    engine.append("plain");
    // Ids 0, 4, 14, 24 of the module and the core's on/off switch; not the output level, whose
    // record has no range.
    EXPECT_EQ(pairs(), (std::vector<std::pair<int, int>>{{0, 0}, {0, 4}, {0, 14}, {0, 24}, {0, 114}}));
    for (const PARAM_MAP_ENTRY& e : map())
    {
        EXPECT_EQ(e.iStatus, -1);
        EXPECT_EQ(e.iData1, -1);
    }
    engine.verifyParamMap(map(), engine.modules());
    EXPECT_EQ(map().size(), 5u);
}

TEST_F(ParamMapTest, InsertingMovesLaterEntriesAndAppendsTheNewModule)
{
    engine.append("plain");
    engine.append("plain");
    engine.append("plain");
    engine.setParamMapEntry(-2, 28, 0xB0, 1);
    map().erase(std::remove_if(map().begin(), map().end(),
                               [](const PARAM_MAP_ENTRY& e) { return e.iParameterId != 24 && e.iModuleIndex >= 0; }),
                map().end());
    ASSERT_EQ(pairs(), (std::vector<std::pair<int, int>>{{0, 24}, {1, 24}, {2, 24}, {-2, 28}}));

    engine.insertModuleBefore(engine.modules()[1], engine.getStockIndex("gain"));
    // Old entries renamed in place; the new module's entries (its ids 0, 4, 14, 24, 114) at the
    // end, then the completion brings back what the erase above took from the other modules.
    const auto p = pairs();
    ASSERT_GE(p.size(), 9u);
    EXPECT_EQ((std::vector<std::pair<int, int>>(p.begin(), p.begin() + 9)),
              (std::vector<std::pair<int, int>>{
                  {0, 24}, {2, 24}, {3, 24}, {-2, 28}, {1, 0}, {1, 4}, {1, 14}, {1, 24}, {1, 114}}));
}

TEST_F(ParamMapTest, VerifyReportsStaleEntriesAndDropsForeignOnes)
{
    engine.append("plain");
    engine.append("plain");
    TraceCapture traces;
    map().push_back({1, 40, 0xB0, 3});  // the module does not answer id 40
    map().push_back({-2, 28, 0xB0, 4}); // the engine answers its output level
    map().push_back({-2, 1, 0xB0, 5});  // but nothing of id 1
    map().push_back({5, 24, 0xB0, 6});  // no module 5 in a chain of two
    map().push_back({0, 700, 0xB0, 7}); // no such parameter
    map().push_back({0, -3, 0xB0, 8});
    engine.verifyParamMap(map(), engine.modules());
    engine.verifyParamMap(map(), engine.modules());

    EXPECT_EQ(traces.count("Mapping 40 in module 1 is no longer mappable. Old preset?"), 2);
    EXPECT_EQ(traces.count("Mapping 1 in module -2 is no longer mappable. Old preset?"), 2);
    EXPECT_EQ(traces.count("Mapping 28 in module -2"), 0);
    const auto p = pairs();
    for (auto gone : {std::pair{5, 24}, std::pair{0, 700}, std::pair{0, -3}})
        EXPECT_EQ(std::count(p.begin(), p.end(), gone), 0);
    for (auto kept : {std::pair{1, 40}, std::pair{-2, 28}, std::pair{-2, 1}})
        EXPECT_EQ(std::count(p.begin(), p.end(), kept), 1);
}
