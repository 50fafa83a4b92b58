/*
 * Covers the editing of an engine's module chain: inserting, moving, replacing and deleting
 * modules, with their panels, preparation, catalogue records and level meters. Parameter map
 * entries refer to modules by position, so each edit of the chain has to renumber or drop entries
 * along with it. The tests follow this by tagging entries with the original position and looking
 * up where each tag stands afterwards. Entries at position -2 belong to the engine and keep that
 * position. Splitter A, splitter B and the merge module enter and leave the chain as one group.
 */
#include "ovxChainTestSupport.h"

#include <algorithm>
#include <memory>

namespace
{
using Engine = TestEngine<float, 0>;
using Module = Engine::Module;

// Panels come from a factory that captures this fixture, so TearDown has to remove it before the
// fixture dies. Members are destroyed in reverse order, which keeps host, editor and panels alive
// until the engine is gone.
class ChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The module log is shared between tests, so each starts by emptying it.
        moduleLog().clear();
        ovxSetModulePanelFactory(
            [this](Sn_miscCoreAccess*, wxWindow*, int, int) -> ovxModulePanelAccess*
            {
                // The vector may reallocate as it grows, but the panels themselves are held by
                // pointer, so addresses already handed to the engine stay valid.
                panels.push_back(std::make_unique<RecordingPanel>());
                return panels.back().get();
            });
    }
    void TearDown() override { ovxSetModulePanelFactory(nullptr); }

    // Tags each module's entry for id 24 with its original position in data1.
    void tagModules()
    {
        // Needs an unedited chain: the loop index is both the module's position and the tag that
        // will identify it later.
        for (int i = 0; i < engine.getModuleCount(); ++i)
            engine.setParamMapEntry(i, 24, 0xB0, i);
    }
    // Where the module first tagged t now stands (-99 when its entry is gone).
    int positionOfTag(int t, int parameterId = 24)
    {
        // Parameter id and tag must both match, since other entries can carry the same data1. The
        // first match wins.
        for (const PARAM_MAP_ENTRY& e : *engine.getParamMap())
            if (e.iParameterId == parameterId && e.iData1 == t)
                return e.iModuleIndex;
        // Distinct from -2, which is a valid answer for engine entries, and from every chain
        // position.
        return -99;
    }

    ovxTestInstallation folder;
    RecordingHost host;
    RecordingEditor editor;
    std::vector<std::unique_ptr<RecordingPanel>> panels; // outlive the engine, which destroys them
    Engine engine{&host};
};

// Appends without clearing, so the modules stand at 0 to 3 only if the chain was empty before.
std::vector<Module*> fourPlainModules(Engine& engine)
{
    std::vector<Module*> m;
    for (int i = 0; i < 4; ++i)
        m.push_back(engine.append("plain"));
    return m;
}
} // namespace

TEST_F(ChainTest, ModuleIndexOfNullMissingAndPresentModules)
{
    // Null and absent are told apart: -2 for no module at all, -1 for a module that is not in this
    // chain. The same -2 marks the engine's own entries in the parameter map.
    EXPECT_EQ(engine.getModuleIndex(nullptr), -2);
    Engine other(&host);
    Module* stranger = other.append("plain");
    EXPECT_EQ(engine.getModuleIndex(stranger), -1); // empty chain
    const auto m = fourPlainModules(engine);
    EXPECT_EQ(engine.getModuleIndex(m[2]), 2);
    EXPECT_EQ(engine.getModuleIndex(stranger), -1);
}

TEST_F(ChainTest, MoveRenumbersChainAndMap)
{
    // The two lists are inverse to each other: positions[order[i]] == i. For the move 0 to 2,
    // order starts with 1, so original module 1 now has position 0. The target is the final
    // position, counted after the module has been taken out.
    struct Case
    {
        int from, to;
        std::vector<int> order;     // original indices in their new order
        std::vector<int> positions; // new position of each original module
    };
    const Case cases[] = {
        {0, 2, {1, 2, 0, 3}, {2, 0, 1, 3}},
        {3, 1, {0, 3, 1, 2}, {0, 2, 3, 1}},
    };
    for (const Case& c : cases)
    {
        // Both cases run on one engine, so the previous chain and its tagged entries must go
        // first.
        engine.deleteCurrentModules(*engine.getParamMap(), engine.modules());
        const auto m = fourPlainModules(engine);
        tagModules();
        engine.setParamMapEntry(-2, 28, 0xB0, 99);
        engine.attachEditor(&editor);
        // Reset after attaching, so that the count of 1 below comes from the move alone.
        editor.rebuildsPosted = 0;

        EXPECT_TRUE(engine.moveModule(c.from, c.to));
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(engine.modules()[i], m[c.order[i]]) << "move " << c.from << "->" << c.to;
            EXPECT_EQ(positionOfTag(i), c.positions[i]) << "move " << c.from << "->" << c.to;
        }
        EXPECT_EQ(positionOfTag(99, 28), -2); // the engine's entry never moves
        EXPECT_EQ(editor.rebuildsPosted, 1);
        engine.attachEditor(nullptr);
    }
}

TEST_F(ChainTest, MoveRefusesUnknownPositionsAndIgnoresEqualOnes)
{
    const auto m = fourPlainModules(engine);
    engine.attachEditor(&editor);
    // Position 4 is one past the last module and is refused too: a move cannot be used to say "at
    // the end" that way.
    const std::pair<int, int> refused[] = {{-1, 2}, {2, -1}, {0, 4}, {7, 1}};
    for (auto [from, to] : refused)
        EXPECT_FALSE(engine.moveModule(from, to)) << from << "->" << to;
    EXPECT_TRUE(engine.moveModule(2, 2));
    // Equal positions succeed even when they do not exist, so equality takes precedence over the
    // range check. No rebuild is posted, because nothing moved.
    EXPECT_TRUE(engine.moveModule(-1, -1));
    EXPECT_EQ(engine.modules(), (std::vector<Module*>{m[0], m[1], m[2], m[3]}));
    EXPECT_EQ(editor.rebuildsPosted, 0);
    engine.attachEditor(nullptr);
}

// One insertion adds three modules, and the chain comes out with both splitters ahead of the merge
// module.
TEST_F(ChainTest, AppendingAMergeModuleBringsBothSplittersPrepared)
{
    TraceCapture traces;
    Module* m0 = engine.append("plain");
    engine.setParamMapEntry(0, 24, 0xB0, 7);
    Module* m1 = engine.append("plain");
    engine.insertModuleLast(engine.stockIndex("utl_splitter_merge"));

    EXPECT_EQ(engine.names(),
              (std::vector<std::string>{"plain", "plain", "utl_splitter_a", "utl_splitter_b", "utl_splitter_merge"}));
    // The earlier modules are the same objects as before, not recreated ones, so their state and
    // any pointers to them survive.
    EXPECT_EQ(engine.modules()[0], m0);
    EXPECT_EQ(engine.modules()[1], m1);
    for (int i = 0; i < engine.getModuleCount(); ++i)
        EXPECT_TRUE(engine.modules()[i]->isPrepared()) << i;
    // Routing kinds: 0 for an ordinary module, 1 for splitter A, 2 for splitter B, 3 for the
    // merge.
    const int routing[] = {0, 0, 1, 2, 3};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(engine.getModuleRoutingKind(i), routing[i]);
    // (The session log escapes the '&' of the row.)
    EXPECT_EQ(traces.count("User inserts Splitter merge module. Inserting chain A &amp; B as well"), 1);
    // The tag was set before the group arrived; entries in front of the insertion point keep their
    // position.
    EXPECT_EQ(positionOfTag(7), 0);

    // The merge module's map entries moved up with it to position 4.
    const ovxParamMap& map = *engine.getParamMap();
    for (int id : {19, 141, 230, 231})
        EXPECT_TRUE(std::any_of(map.begin(), map.end(),
                                [id](const PARAM_MAP_ENTRY& e) { return e.iModuleIndex == 4 && e.iParameterId == id; }))
            << id;
}

TEST_F(ChainTest, InsertingBesideAModule)
{
    const auto m = fourPlainModules(engine);
    tagModules();
    engine.insertModuleBefore(m[0], engine.stockIndex("gain"));
    EXPECT_EQ(engine.names()[0], "gain");
    engine.insertModuleAfter(m[3], engine.stockIndex("mono"));
    EXPECT_EQ(engine.names().back(), "mono");
    EXPECT_EQ(engine.modules().back()->getChannelMode(), 1);
    // Module m[1] stands at 2 by now, since the gain went in ahead of it. The group therefore
    // takes 3, 4 and 5 and pushes m[2] from 3 to 6 and m[3] from 4 to 7, which the tags confirm
    // below.
    engine.insertModuleAfter(m[1], engine.stockIndex("utl_splitter_merge"));
    EXPECT_EQ(engine.names(), (std::vector<std::string>{"gain", "plain", "plain", "utl_splitter_a", "utl_splitter_b",
                                                        "utl_splitter_merge", "plain", "plain", "mono"}));
    EXPECT_EQ(positionOfTag(0), 1);
    EXPECT_EQ(positionOfTag(2), 6);
    EXPECT_EQ(positionOfTag(3), 7);

    // A module of no chain, or none at all, changes nothing.
    Engine other(&host);
    Module* stranger = other.append("plain");
    // Both elements are cast to the base pointer because a braced list in a range-for needs a
    // single element type.
    for (Sn_miscCoreAccess* target :
         {static_cast<Sn_miscCoreAccess*>(stranger), static_cast<Sn_miscCoreAccess*>(nullptr)})
    {
        engine.insertModuleAfter(target, 0);
        engine.insertModuleBefore(target, 0);
        engine.replaceModule(target, 0);
        engine.deleteModule(target);
    }
    EXPECT_EQ(engine.getModuleCount(), 9);
}

TEST_F(ChainTest, DeletingRenumbersTheMapAndKeepsEngineEntries)
{
    const auto m = fourPlainModules(engine);
    tagModules();
    engine.setParamMapEntry(-2, 202, 0xB0, 99);
    // Entries of the deleted module disappear and those behind it move down by one: tag 2 goes
    // from 2 to 1 and tag 3 from 3 to 2, while the engine's entry stays at -2.
    engine.deleteModule(m[1]);
    EXPECT_EQ(engine.getModuleCount(), 3);
    EXPECT_EQ(positionOfTag(0), 0);
    EXPECT_EQ(positionOfTag(1), -99);
    EXPECT_EQ(positionOfTag(2), 1);
    EXPECT_EQ(positionOfTag(3), 2);
    EXPECT_EQ(positionOfTag(99, 202), -2);

    // Deletes by pointer, because positions shift with every removal.
    for (Module* last : {m[0], m[2], m[3]})
        engine.deleteModule(last);
    // Asserted, not merely expected, since front() on an empty map would be undefined.
    ASSERT_EQ(engine.getParamMap()->size(), 1u);
    EXPECT_EQ(engine.getParamMap()->front().iModuleIndex, -2);
}

TEST_F(ChainTest, DeletingAnyRoutingModuleRemovesTheWholeGroup)
{
    // Removing splitter A, splitter B or the merge has the same result: all three go, while the
    // modules in the two branches stay and close up into one plain sequence.
    for (int victim = 0; victim < 3; ++victim)
    {
        engine.deleteCurrentModules(*engine.getParamMap(), engine.modules());
        engine.append("plain");
        engine.insertModuleLast(engine.stockIndex("utl_splitter_merge"));         // A at 1, B at 2, merge at 3
        engine.insertModuleAfter(engine.modules()[1], engine.stockIndex("gain")); // branch A
        // Splitter B has moved from 2 to 3 because the gain was inserted into branch A just
        // before.
        engine.insertModuleAfter(engine.modules()[3], engine.stockIndex("mono")); // branch B
        ASSERT_EQ(engine.names(), (std::vector<std::string>{"plain", "utl_splitter_a", "gain", "utl_splitter_b", "mono",
                                                            "utl_splitter_merge"}));
        const int at[] = {1, 3, 5};
        engine.deleteModule(engine.modules()[at[victim]]);
        EXPECT_EQ(engine.names(), (std::vector<std::string>{"plain", "gain", "mono"})) << victim;
        // Three modules remain, so an entry at 3 or above would point past the end of the chain.
        // Engine entries at -2 would pass as well.
        for (const PARAM_MAP_ENTRY& e : *engine.getParamMap())
            EXPECT_LT(e.iModuleIndex, 3);
    }
}

TEST_F(ChainTest, ReplacingPutsTheNewModuleWhereTheOldOneOrItsGroupStood)
{
    // Replacing splitter A, B or the merge puts the new module where splitter A stood.
    for (int victim = 2; victim <= 4; ++victim)
    {
        engine.deleteCurrentModules(*engine.getParamMap(), engine.modules());
        engine.append("plain");
        engine.append("plain");
        engine.insertModuleLast(engine.stockIndex("utl_splitter_merge"));
        engine.replaceModule(engine.modules()[victim], engine.stockIndex("gain"));
        EXPECT_EQ(engine.names(), (std::vector<std::string>{"plain", "plain", "gain"})) << victim;
    }

    // A plain module is replaced in place, with its own defaults and no old assignment.
    engine.deleteCurrentModules(*engine.getParamMap(), engine.modules());
    const auto m = fourPlainModules(engine);
    tagModules();
    // The removal and the insertion cancel out for the modules behind, so tag 3 keeps position 3,
    // while tag 2 vanishes with the module that owned it.
    engine.replaceModule(m[2], engine.stockIndex("gain"));
    EXPECT_EQ(engine.names(), (std::vector<std::string>{"plain", "plain", "gain", "plain"}));
    EXPECT_EQ(positionOfTag(2), -99);
    EXPECT_EQ(positionOfTag(3), 3);
    EXPECT_TRUE(engine.modules()[2]->isPrepared());

    // A moved-apart group (merge first) still leaves a valid chain.
    engine.deleteCurrentModules(*engine.getParamMap(), engine.modules());
    engine.insertModuleLast(engine.stockIndex("utl_splitter_merge"));
    engine.moveModule(2, 0); // merge, A, B
    // Here splitter A stands at 1, but removing the group empties the chain, so the new module has
    // to end up at 0.
    engine.replaceModule(engine.modules()[0], engine.stockIndex("gain"));
    EXPECT_EQ(engine.names(), (std::vector<std::string>{"gain"}));
}

TEST_F(ChainTest, DeleteCurrentModulesEmptiesChainMapAndPanels)
{
    engine.deleteCurrentModules(*engine.getParamMap(), engine.modules());
    // An engine entry, which deleteModule keeps. Clearing the whole chain removes these entries
    // too.
    engine.setParamMapEntry(-2, 28, 0xB0, 1);
    engine.deleteCurrentModules(*engine.getParamMap(), engine.modules());
    EXPECT_TRUE(engine.getParamMap()->empty()); // also on an empty chain

    fourPlainModules(engine);
    // Creates a panel for the second module only; that one panel is what the count below refers
    // to.
    ovxModulePanelAccess* panel = engine.getGUI(1, nullptr);
    ASSERT_NE(panel, nullptr);
    // Cleared here so that the log holds only what the deletion causes: one unprepare for each of
    // the four modules.
    moduleLog().clear();
    engine.deleteCurrentModules(*engine.getParamMap(), engine.modules());
    EXPECT_EQ(engine.getModuleCount(), 0);
    EXPECT_TRUE(engine.getParamMap()->empty());
    // The module lets go of its panel exactly once, by either route; a sum of 2 would mean that it
    // was released twice.
    EXPECT_EQ(panels[0]->destroyed + panels[0]->forgotten, 1);
    EXPECT_EQ(std::count(moduleLog().begin(), moduleLog().end(), "unprepare plain"), 4);
}

TEST_F(ChainTest, PanelsAreMadeOnceAndAgainAfterDestroy)
{
    Module* m = engine.append("plain");
    ovxModulePanelAccess* first = engine.getGUI(0, nullptr);
    // The second request returns the panel already made, and the factory does not run again.
    EXPECT_EQ(engine.getGUI(0, nullptr), first);
    EXPECT_EQ(panels.size(), 1u);
    // After this the module no longer refers to its panel, so the next getGUI goes back to the
    // factory. The old object can still be inspected because the fixture owns it.
    m->destroyGUI();
    EXPECT_EQ(panels[0]->destroyed, 1);
    EXPECT_NE(engine.getGUI(0, nullptr), nullptr);
    EXPECT_EQ(panels.size(), 2u);
    EXPECT_EQ(engine.getGUI(5, nullptr), nullptr); // no such position

    // The header belongs to the attached editor, so without one there is none to return.
    EXPECT_EQ(engine.getChainHeader(), nullptr);
    engine.attachEditor(&editor);
    EXPECT_EQ(engine.getChainHeader(), &editor.header);
    engine.attachEditor(nullptr);
}

TEST_F(ChainTest, PreparingRunsInChainOrderAndTwiceIsHarmless)
{
    engine.append("plain");
    engine.append("gain");
    engine.append("mono");
    moduleLog().clear();
    // Appended modules are already prepared, so the first call has work to do. The repeated calls
    // add no rows, which leaves six entries and not twelve.
    EXPECT_TRUE(engine.unprepareProcessing());
    EXPECT_TRUE(engine.unprepareProcessing());
    EXPECT_TRUE(engine.prepareProcessing());
    EXPECT_TRUE(engine.prepareProcessing());
    EXPECT_EQ(moduleLog(), (std::vector<std::string>{"unprepare plain", "unprepare gain", "unprepare mono",
                                                     "prepare plain", "prepare gain", "prepare mono"}));
    moduleLog().clear();
    engine.setExternalSampleRate(engine.getExternalSampleRate()); // same rate: nothing
    EXPECT_TRUE(moduleLog().empty());
    // A new rate unprepares the whole chain before the first module is prepared again, both passes
    // running in chain order.
    engine.setExternalSampleRate(48000.0f);
    EXPECT_EQ(moduleLog(), (std::vector<std::string>{"unprepare plain", "unprepare gain", "unprepare mono",
                                                     "prepare plain", "prepare gain", "prepare mono"}));
}

TEST_F(ChainTest, CreatingByNameAndByIndex)
{
    TraceCapture traces;
    // The caller owns what createNewModule returns and gets it unprepared, unlike modules added
    // through the insert calls, which are ready for processing.
    std::unique_ptr<Module> made(engine.createNewModule(wxString("plain")));
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->moduleName(), "plain"); // the first of two records with that name
    EXPECT_FALSE(made->isPrepared());
    // Names are matched with case, so "Plain" finds nothing; the failure gives null and a trace
    // row with the requested name.
    EXPECT_EQ(engine.createNewModule(wxString("Plain")), nullptr);
    EXPECT_EQ(engine.createNewModule(wxString("")), nullptr);
    EXPECT_EQ(traces.count("createNewModule: Failed to create module = Plain"), 1);

    std::unique_ptr<Module> mono(engine.createNewModule(engine.stockIndex("mono"), false));
    EXPECT_EQ(mono->getChannelMode(), 1);
    EXPECT_EQ(engine.createNewModule(-1, false), nullptr);
    EXPECT_EQ(engine.createNewModule(999, false), nullptr);
}

TEST_F(ChainTest, AmpModulesAskForTheirCabinetOnlyThroughUserEdits)
{
    const int amp = engine.stockIndex("amp");
    engine.insertModuleLast(amp); // no editor: nothing queued, no failure
    engine.attachEditor(&editor);

    // The request goes to the attached editor and pairs the newly inserted module with the name of
    // its cabinet file.
    engine.insertModuleLast(amp);
    ASSERT_EQ(editor.cabinetRequests.size(), 1u);
    EXPECT_EQ(editor.cabinetRequests[0].first, engine.modules().back());
    EXPECT_EQ(editor.cabinetRequests[0].second, "Default 4x12.ewav");

    engine.insertModuleLast(engine.stockIndex("plain")); // names no cabinet
    // Creating a module directly asks for no cabinet, even with the editor attached; the request
    // belongs to the insertion.
    std::unique_ptr<Module> byName(engine.createNewModule(wxString("amp")));
    EXPECT_EQ(editor.cabinetRequests.size(), 1u);

    // Takes effect at once, without loadSettings being called.
    engine.setBoolOption("auto select cabs", false);
    engine.insertModuleLast(amp);
    EXPECT_EQ(editor.cabinetRequests.size(), 1u);
    engine.attachEditor(nullptr);
}

TEST_F(ChainTest, CatalogueQueries)
{
    engine.append("gain");
    EXPECT_EQ(engine.findModuleByName("gain"), engine.modules()[0]);
    EXPECT_EQ(engine.findModuleByName("Gain"), nullptr);
    EXPECT_EQ(engine.findModuleByName(nullptr), nullptr);

    ovxModuleCoreList& list = *engine.getModuleCoreList();
    const size_t records = list.size();
    EXPECT_EQ(engine.getStockIndex("mono"), 2);
    EXPECT_EQ(engine.getStockIndex(""), -1);
    // Splitter A is in the catalogue but not offered: it enters the chain together with the merge
    // module, which is the one on offer.
    EXPECT_EQ(list[static_cast<size_t>(engine.getStockIndex("utl_splitter_a"))].offered, false);
    EXPECT_EQ(list[static_cast<size_t>(engine.getStockIndex("utl_splitter_merge"))].offered, true);

    engine.removeModuleFromStock("nothing");
    // The record is marked as removed, not erased. Erasing it would move gain from 3 to 2 and
    // invalidate stock indices held elsewhere. The marked record can no longer be found by name or
    // created, not even through its old index 2.
    engine.removeModuleFromStock("mono");
    EXPECT_EQ(engine.getStockIndex("mono"), -1);
    EXPECT_EQ(list.size(), records);
    EXPECT_EQ(list[2].category, OVX_CATEGORY_REMOVED);
    EXPECT_FALSE(list[2].offered);
    EXPECT_EQ(engine.getStockIndex("gain"), 3); // other indices stay valid
    EXPECT_EQ(engine.createNewModule(wxString("mono")), nullptr);
    EXPECT_EQ(engine.createNewModule(2, false), nullptr);
    EXPECT_EQ(engine.findModuleByName("gain"), engine.modules()[0]); // chain modules keep working
}

// ---- meters ---------------------------------------------------------------------------------------

namespace
{
// Opens the engine's meters to the tests: values go in without any audio being processed, and the
// raw contents can be read back to see what a getter wrote. The this-> is required because the
// base class depends on the template parameter.
template <typename tENGINE>
class MeterEngine : public tENGINE
{
public:
    using Sample = typename tENGINE::Sample;
    using tENGINE::tENGINE;
    void store(float in, float out, float activity)
    {
        // Both input meters receive the same value, so one test case covers both getters.
        this->m_inputMeter = Sample(in);
        this->m_inputGainMeter = Sample(in);
        this->m_outputMeter = Sample(out);
        this->m_limiterActivity = Sample(activity);
    }
    Sample storedOutput() const { return this->m_outputMeter.load(); }
    Sample storedActivity() const { return this->m_limiterActivity.load(); }
};

// Runs each meter test on a float engine and a double engine, neither with a host.
template <typename tENGINE>
class EngineMeters : public ::testing::Test
{
protected:
    ovxTestInstallation folder;
    MeterEngine<tENGINE> engine{nullptr};
};
using BothEngines = ::testing::Types<TestEngine<float, 0>, TestEngine<double, 1>>;
// Has to precede the TYPED_TEST definitions that use the fixture.
TYPED_TEST_SUITE(EngineMeters, BothEngines);
} // namespace

TYPED_TEST(EngineMeters, LevelsInDecibelsOnTheProgramsScale)
{
    auto& engine = this->engine;
    struct Case
    {
        float stored, db;
    };
    // The figures fit 8.656 * ln(x), slightly less than 20 * log10(x): for 2 that is 5.99988 and
    // not 6.0206, for 1000 it is 59.7935 and not 60. The tolerance of 1e-4 is tight enough to tell
    // the two scales apart.
    const Case cases[] = {{1.0f, 0.0f}, {0.5f, -5.99988f}, {1000.0f, 59.7935f}, {2.0f, 5.99988f}};
    for (const Case& c : cases)
    {
        engine.store(c.stored, c.stored, 0);
        EXPECT_NEAR(engine.getInputLevel(), c.db, 1e-4) << c.stored;
        EXPECT_NEAR(engine.getInputGainLevel(), c.db, 1e-4) << c.stored;
        EXPECT_NEAR(engine.getOutputLevel(), c.db, 1e-4) << c.stored;
    }
    // Zero, negative and NaN levels read as the lowest finite float, not as minus infinity. The
    // negative value itself stays in the meter.
    engine.store(0.0f, -5.0f, 0);
    EXPECT_EQ(engine.getInputLevel(), -3.4028235e38f);
    EXPECT_EQ(engine.getOutputLevel(), -3.4028235e38f);
    EXPECT_EQ(engine.storedOutput(), -5.0);
    engine.store(std::nanf(""), 5000.0f, 0);
    EXPECT_EQ(engine.getInputLevel(), -3.4028235e38f);
    EXPECT_NEAR(engine.getOutputLevel(), 59.7935f, 1e-4); // clamped at 1000 and stored so
    // Read after getOutputLevel on purpose: it is that call which writes the clamped 1000 back
    // over the stored 5000.
    EXPECT_EQ(engine.storedOutput(), 1000.0);
}

TYPED_TEST(EngineMeters, LimiterActivityDecaysToExactZero)
{
    auto& engine = this->engine;
    // 1e-21 is still a normal number in float and double alike, so the cut to zero happens well
    // above the denormal range. The getter also stores the zero.
    engine.store(0, 0, 1e-21f);
    EXPECT_EQ(engine.getLimiterActivity(), 0.0f);
    EXPECT_EQ(engine.storedActivity(), 0.0);
    // A value of ordinary size is returned and kept unchanged, so reading the activity does not
    // itself lower it.
    engine.store(0, 0, 0.5f);
    EXPECT_EQ(engine.getLimiterActivity(), 0.5f);
    EXPECT_EQ(engine.storedActivity(), 0.5);
}
