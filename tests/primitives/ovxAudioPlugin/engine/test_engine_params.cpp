// The engine's own parameters, the stock table as hosts see it, the MIDI map check and the small
// lookups of the engine interface.

#include "ovxTestModules.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ovxPresetManager.h"

namespace
{
// GoogleTest builds a new fixture for each test, so levels, chain and map entries set in one test
// never reach the next.
struct ParamFixture : ::testing::Test, ovxTestEngineHarness<ovxTestEngine<float, 0>>
{
};
}  // namespace

// The return value tells whether the engine owns the id, not whether the value was usable. Ids 202
// (input level) and 28 (output level) are answered through all three value types, ids 113 and 114
// are refused.
TEST_F(ParamFixture, LevelsAreTheOnlyEngineParameters)
{
    EXPECT_TRUE(engine.setFloat(202, 6.0f));
    // The scale divides decibels by 8.656 before the exponential: 6 / 8.656 = 0.69316, which gives
    // 2.00003 rather than the 1.99526 of 10^(6/20).
    EXPECT_FLOAT_EQ(engine.getInputGain(), expf(6.0f / 8.656f));
    EXPECT_NEAR(engine.getInputGain(), 2.00003f, 1e-4f);
    EXPECT_TRUE(engine.setFloat(28, -FLT_MAX));
    EXPECT_EQ(engine.getOutputGain(), 0.0f);
    // NaN still counts as answered, and the gain must stay a finite 0 afterwards.
    EXPECT_TRUE(engine.setFloat(28, NAN));
    EXPECT_EQ(engine.getOutputGain(), 0.0f);
    EXPECT_FALSE(engine.setFloat(113, 3.0f));

    // A bool or an int is accepted but not read as decibels: both leave a gain of 1, the 0 dB
    // level. An int of 5 taken as decibels would have given about 1.78.
    EXPECT_TRUE(engine.setBool(28, true));
    EXPECT_EQ(engine.getOutputGain(), 1.0f);
    EXPECT_TRUE(engine.setInt(202, 5));
    EXPECT_EQ(engine.getInputGain(), 1.0f);
    EXPECT_FALSE(engine.setBool(114, true));

    // Start values the getters could not produce by chance. The bool and int getters return true
    // for a level without writing, so a caller has to initialise its variable.
    bool b = true;
    int i = 42;
    float f = 0.5f;
    EXPECT_TRUE(engine.getBool(202, &b));
    EXPECT_TRUE(b);  // not written
    EXPECT_TRUE(engine.getInt(28, &i));
    EXPECT_EQ(i, 42);
    engine.setFloat(202, -6.0f);
    EXPECT_TRUE(engine.getFloat(202, &f));
    EXPECT_EQ(f, -6.0f);
    // Set back from -6 so that an untouched variable can be told from one the refused call wrote.
    f = 0.5f;
    EXPECT_FALSE(engine.getFloat(113, &f));
    EXPECT_EQ(f, 0.5f);
}

TEST_F(ParamFixture, HostsSeeThirtySevenAutomatableParameters)
{
    EXPECT_EQ(engine.getAutomatableParameterCount(), 37);
    struct Case
    {
        int index;
        const char* shortName;
        const char* name;
        float min;
    };
    // The first, a middle and the last of the 37 indices; min is also the value each record is
    // expected to hold at the start.
    const Case cases[] = {{0, "Ped Gain", "Distpedal Gain", 0.0f},
                          {18, "Out Vol", "Output level", -32.0f},
                          {36, "AmpRes2", "Amp Presence 2", 0.0f}};
    for (const Case& c : cases)
    {
        const STOCK_PARAMETER* record = engine.getAutomatableParameter(c.index);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->pszShortName, c.shortName);
        EXPECT_EQ(record->iAutoParameterIndex, c.index);
        EXPECT_EQ(record->fCachedValue, c.min);
        EXPECT_EQ(engine.getAutomatableParameterName(c.index), wxString(c.name));
    }
    // One past the end and a negative index both give null, and the name lookup gives an empty
    // string instead.
    EXPECT_EQ(engine.getAutomatableParameter(37), nullptr);
    EXPECT_EQ(engine.getAutomatableParameter(-1), nullptr);
    EXPECT_EQ(engine.getAutomatableParameterName(37), wxString());
    // Index 275 lies far beyond the 37 automatable slots: this table is not addressed by the
    // automatable index used above.
    EXPECT_EQ(engine.stockParameters()[275].fCachedValue, -2000000.0f);
}

TEST_F(ParamFixture, MapCheckCompletesForEveryRangedParameterAModuleAnswers)
{
    ovxParamMap& map = *engine.getParamMap();
    map.clear();
    engine.appendModule(0);  // answers 0 (float), 4 (bool), 14 (int), 114 and 275 through its core
    {
        // The check runs with the engine lock held; the inner scope lets go of it before the map
        // is read.
        ovxCriticalSectionLocker lock(*engine.getEngineLock());
        engine.verifyParamMap(map, engine.modules());
    }
    std::vector<int> ids;
    for (const PARAM_MAP_ENTRY& e : map)
    {
        // Entries added by the check belong to module 0 and carry -1 for status and data, as no
        // MIDI message is assigned to them yet.
        EXPECT_EQ(e.iModuleIndex, 0);
        EXPECT_EQ(e.iStatus, -1);
        EXPECT_EQ(e.iData1, -1);
        ids.push_back(e.iParameterId);
    }
    // 275 answers too, but has no range: it is never mapped.
    EXPECT_EQ(ids, (std::vector<int>{0, 4, 14, 114}));

    {
        // A second check over a complete map must add nothing: the four ids are found and not
        // entered twice.
        ovxCriticalSectionLocker lock(*engine.getEngineLock());
        engine.verifyParamMap(map, engine.modules());
    }
    EXPECT_EQ(map.size(), 4u);
}

TEST_F(ParamFixture, MapCheckKeepsRefusedEntriesAndDropsThoseOutsideChainOrTable)
{
    ovxParamMap& map = *engine.getParamMap();
    map.clear();
    // The fields are module index (-1 for the engine itself), parameter id, status and first data
    // byte. Status 176 is 0xB0, a control change on the first MIDI channel.
    map.push_back({-1, 202, 176, 7});  // the engine's input level: answered
    map.push_back({-1, 113, 176, 8});  // not an engine parameter
    map.push_back({5, 0, 176, 9});     // a module that is not in the chain: never used as an index
    map.push_back({0, 600, -1, -1});   // outside the table
    {
        ovxCriticalSectionLocker lock(*engine.getEngineLock());
        engine.verifyParamMap(map, engine.modules());
    }
    // The chain is empty, so the entry for module 5 goes, and so does id 600. The two engine
    // entries keep their order, which is why index 1 is still id 113.
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[1].iParameterId, 113);  // refused, reported, kept with its assignment
    EXPECT_EQ(map[1].iData1, 8);

    EXPECT_EQ(engine.getParamMapParameterName(0), wxString("Input level"));
    EXPECT_EQ(engine.getParamMapParameterName(99), wxString());
    map.push_back({-1, 600, -1, -1});  // as a map may hold it between a restore and its check
    EXPECT_EQ(engine.getParamMapParameterName(2), wxString());
    int status = 0, data1 = 0;
    EXPECT_TRUE(engine.getParamMapAssignment(1, &status, &data1));
    EXPECT_EQ(status, 176);
    EXPECT_EQ(data1, 8);
    // The map holds three entries by now, so index 4 is past its end.
    EXPECT_FALSE(engine.getParamMapAssignment(4, &status, &data1));
}

TEST_F(ParamFixture, CatalogueCategoryLookupIsExact)
{
    // The match is case-sensitive, and -1 stands for a name that is not in the catalogue.
    EXPECT_EQ(engine.getStockModuleCategory("test_mono"), 5);
    EXPECT_EQ(engine.getStockModuleCategory("utl_splitter_merge"), 6);
    EXPECT_EQ(engine.getStockModuleCategory("TEST_MONO"), -1);
    EXPECT_EQ(engine.getStockModuleCategory(""), -1);
}

TEST_F(ParamFixture, AccessorsAndSwitches)
{
    EXPECT_STREQ(engine.getVendorName(), "Velkor Electronics");
    EXPECT_STREQ(engine.getProductName(), "Sample plug-in");
    EXPECT_EQ(engine.getNumChannels(), 2);
    EXPECT_FALSE(engine.supportsBankChunk());
    EXPECT_FALSE(engine.supportsModuleTweak());
    EXPECT_FALSE(engine.isModuleChainEngine());
    EXPECT_TRUE(engine.isBankEditingEnabled());
    EXPECT_TRUE(engine.getMidiLearnEnabled());
    EXPECT_FALSE(engine.getOutputLimiter());
    engine.setOutputLimiter(true);
    EXPECT_TRUE(engine.getOutputLimiter());
    EXPECT_EQ(engine.getEditor(), nullptr);
    EXPECT_EQ(engine.createGUI(nullptr), nullptr);  // no editor layer registered
    EXPECT_NE(engine.getControlCallback(), nullptr);
    EXPECT_EQ(engine.getModuleHeightUnits(), 0);
}

TEST(EngineLifetime, ModulesAreDeletedOnceInChainOrderAndThePresetManagerIsShared)
{
    ovxTestInstallation installation;
    ovxRecordingResponder boxes;
    ovxFormatWrapperLive wrapper;
    // Held by pointer so that the first engine can be destroyed while the second lives on. Both
    // are declared after the wrapper and therefore go before it.
    auto first = std::make_unique<ovxTestEngine<float, 0>>(&wrapper);
    auto second = std::make_unique<ovxTestEngine<double, 1>>(&wrapper);
    first->postCtor(-1, -1);
    ASSERT_NE(first->getPresetManager(), nullptr);
    EXPECT_EQ(first->getPresetManager(), second->getPresetManager());

    std::vector<int> deleted;
    for (int i = 0; i < 3; ++i)
    {
        auto* module = static_cast<ovxTestGainModule<float, 0>*>(first->appendModule(0));
        // The index is captured by value and the list by reference; the list outlives the
        // callbacks because the engine is reset explicitly below.
        module->onDestroy = [&deleted, i](ovxTestGainModule<float, 0>*) { deleted.push_back(i); };
    }
    first.reset();
    EXPECT_EQ(deleted, (std::vector<int>{0, 1, 2}));
    ASSERT_NE(second->getPresetManager(), nullptr);
    second->getPresetManager()->getFirstAvailableBankID();  // still alive
}

TEST(EngineConstruction, BankWritePermissionTakesTheOptionsLeadingDigits)
{
    struct Case
    {
        const char* value;  // null: no key
        int bankId;
    };
    // A missing key gives 64. Reading stops at the first character that is no digit, so "100x"
    // gives 100, while "abc" and "-5" have no leading digits and give 0.
    const Case cases[] = {{nullptr, 64}, {"100", 100}, {"100x", 100}, {"abc", 0}, {"-5", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        // Installation, wrapper and engines are made anew for each case, so no manager carries its
        // value over to the next one.
        ovxTestInstallation installation;
        ovxRecordingResponder boxes;
        if (c.value)
            installation.write("options.ini", std::string("[options]\r\nbank write permission from id = ") + c.value + "\r\n");
        ovxFormatWrapperLive wrapper;
        // The first engine makes the shared manager with its value; a second one only joins it.
        ovxTestEngine<float, 0> first(&wrapper);
        // Rewritten between the two constructions: if the second engine applied the option again,
        // the check below would find 7 instead of the case's value.
        installation.write("options.ini", "[options]\r\nbank write permission from id = 7\r\n");
        ovxTestEngine<double, 1> second(&wrapper);
        ASSERT_NE(first.getPresetManager(), nullptr);
        EXPECT_EQ(first.getPresetManager()->getWritePermissionBankID(), c.bankId);
        EXPECT_EQ(second.getPresetManager(), first.getPresetManager());
    }
}

TEST(EngineConstruction, LevelSetterGivesTheGainOnTheProgramsScale)
{
    ovxTestEngineHarness<ovxTestEngine<double, 1>> h;
    struct Case
    {
        double db;
        double gain;
    };
    const Case cases[] = {{6.0, 2.00003}, {-FLT_MAX, 0.0}, {0.0, 1.0}};
    for (const Case& c : cases)
    {
        // The second argument picks the level: true sets the input, false the output.
        h.engine.setEngineLevelDb(c.db, true, true);
        EXPECT_NEAR(h.engine.getInputGain(), c.gain, 1e-5) << c.db;
        h.engine.setEngineLevelDb(c.db, false, false);
        EXPECT_NEAR(h.engine.getOutputGain(), c.gain, 1e-5) << c.db;
    }
}

TEST(EngineConstruction, LevelsBeyondTheLevelRangeAreHeldToIt)
{
    // The level knobs stop at +-32 dB; a host or a program that asks for 1e30 dB gets +32 dB, never
    // an infinite gain.
    ovxTestEngineHarness<ovxTestEngine<double, 1>> h;
    struct Case
    {
        double db;
        double held;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The values lie on both sides of the float range. 1e30 fits a float and 1e300 does not, yet
    // both are held to 32. Downwards -1e30 stops at -120, while anything below -FLT_MAX becomes
    // -FLT_MAX, the level whose gain is 0.
    const Case cases[] = {{1e30, 32.0}, {1e300, 32.0}, {inf, 32.0}, {-1e30, -120.0}, {-1e300, -FLT_MAX}, {-inf, -FLT_MAX}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.db);
        h.engine.setEngineLevelDb(c.db, true, false);
        EXPECT_EQ(h.engine.getInputLevelDb(), c.held);
        // At the upper stop the gain is exp(32 / 8.656), about 40.3.
        EXPECT_TRUE(std::isfinite(h.engine.getInputGain()));
    }
    // The host's way in: the output level parameter.
    const float hostValues[][2] = {{1e30f, 32.0f}, {-1e30f, -120.0f}, {-20.0f, -20.0f}};
    // This path takes floats, so the cases stay within their range; -20 lies inside the limits and
    // must come back unchanged.
    for (const auto& v : hostValues)
    {
        // A level that had to be held still counts as answered, and the getter reports the held
        // level, not the one asked for.
        EXPECT_TRUE(h.engine.setFloat(28, v[0]));
        EXPECT_EQ(h.engine.getOutputLevelDb(), v[1]);
        EXPECT_TRUE(std::isfinite(h.engine.getOutputGain()));
    }
}
