// Chain edits against what is played, saved and shown: a chain of gains, each with an output level
// of its own so that the level of a sine through the chain tells which gains play and in which
// branch; after every step of sequences of inserts, deletes, replaces, moves and switches the
// chain's sound against the chain runner's routing, the program saved and loaded into a fresh
// engine (the same samples, the same program saved again) and the rack's panels in chain order
// with their switches as their modules'.

#include "ovxEditorTestSupport.h"
#include "ovxStockParameters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

namespace
{
constexpr int kRate = 44100;
constexpr int kBlock = 256;

struct Place
{
    int kind = 0;
    float db = 0.0f;
    bool on = true;
};

// The level a sine comes out at through the chain, as the chain runner routes it: a gain scales the
// current path, a splitter copies the main path into its branch and makes it current, the merge
// mixes half of each branch filled this block into the main path.
double expectedGain(const std::vector<Place>& chain)
{
    double main = 1.0, a = 0.0, b = 0.0;
    bool filledA = false, filledB = false;
    int current = 0;  // 0 main, 1 A, 2 B
    auto at = [&]() -> double& { return current == 0 ? main : current == 1 ? a : b; };
    for (const Place& p : chain)
    {
        if (!p.on)
            continue;
        if (p.kind == 1)
        {
            a = main;
            filledA = true;
            current = 1;
        }
        else if (p.kind == 2)
        {
            b = main;
            filledB = true;
            current = 2;
        }
        else if (p.kind == 3)
        {
            main = 0.5 * (filledA ? a : 0.0) + 0.5 * (filledB ? b : 0.0);
            current = 0;
            continue;
        }
        if (std::fabs(p.db) > 0.1f)
            at() *= std::exp(static_cast<double>(p.db) / 8.656);
    }
    return main;
}

std::string describe(const std::vector<Place>& chain)
{
    std::ostringstream s;
    for (const Place& p : chain)
        s << (p.kind == 1 ? "A" : p.kind == 2 ? "B" : p.kind == 3 ? "M" : "g") << (p.kind == 0 ? std::to_string(p.db) : "")
          << (p.on ? "" : "(off)") << " ";
    return s.str();
}

// Takes the place p out of the model as a delete does: a splitter or the merge takes all three.
// Answers where a replace puts the new module: where the group began, inside the shorter chain.
int removeFromModel(std::vector<Place>& model, int p)
{
    const int kind = model[static_cast<size_t>(p)].kind;
    model.erase(model.begin() + p);
    if (kind > 0)
        model.erase(std::remove_if(model.begin(), model.end(), [](const Place& x) { return x.kind > 0; }), model.end());
    return std::clamp(kind == 3 ? p - 2 : kind == 2 ? p - 1 : p, 0, static_cast<int>(model.size()));
}

// What an insert or replace brings: the merge with its two splitters in front, or a gain.
std::vector<Place> newPlaces(bool merge)
{
    return merge ? std::vector<Place>{{1, 0, true}, {2, 0, true}, {3, 0, true}} : std::vector<Place>{{0, 0, true}};
}

// One edit as the rack does it: op 0 appends, 1 inserts before the module at `at`, 2 after it, 3
// deletes it, 4 replaces it, 5 moves it (a plain module: routing modules are not dragged) to
// `to`, 6 switches it on or off by its panel's button, 7 switches it between mono and stereo by
// its panel's button; `merge` inserts or replaces with the merge (which brings its splitters),
// else with a gain. The model follows the rules of the chain edits.
struct Edit
{
    int op;
    int at = 0;
    bool merge = false;
    int to = 0;
};

// The edit on the model, as the rules of the chain edits place it.
void editModel(std::vector<Place>& model, const Edit& e)
{
    const std::vector<Place> fresh = newPlaces(e.merge);
    switch (e.op)
    {
    case 0: model.insert(model.end(), fresh.begin(), fresh.end()); break;
    case 1: model.insert(model.begin() + e.at, fresh.begin(), fresh.end()); break;
    case 2: model.insert(model.begin() + e.at + 1, fresh.begin(), fresh.end()); break;
    case 3: removeFromModel(model, e.at); break;
    case 4:
    {
        const int p = removeFromModel(model, e.at);
        model.insert(model.begin() + p, fresh.begin(), fresh.end());
        break;
    }
    case 5:
    {
        const Place moved = model[static_cast<size_t>(e.at)];
        model.erase(model.begin() + e.at);
        model.insert(model.begin() + e.to, moved);
        break;
    }
    case 6: model[static_cast<size_t>(e.at)].on = !model[static_cast<size_t>(e.at)].on; break;
    default: break;
    }
}

class ChainEditsTest : public ovxEditorTest
{
protected:
    void SetUp() override
    {
        ovxEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        engine()->setChannels(2);
        engine()->setExternalSampleRate(static_cast<float>(kRate));
        engine()->prepareProcessing();
    }

    // The RMS gain of a 220 Hz sine at -20 dBFS through an engine over the last 93 ms of a second:
    // an edit's silence and fade are over by 0.46 s. With `last`, the samples of those 93 ms.
    static double measure(Sn_miscNativeAccess* e, std::vector<float>* last = nullptr)
    {
        const double amplitude = 0.1;
        std::vector<float> l(kBlock), r(kBlock);
        double in2 = 0.0, out2 = 0.0;
        const int blocks = kRate / kBlock;
        for (int k = 0; k < blocks; ++k)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const double t = static_cast<double>(k * kBlock + i) / kRate;
                l[i] = r[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * 220.0 * t));
            }
            std::vector<float> in = l;
            float* io[2] = {l.data(), r.data()};
            e->processReplacing(io, io, kBlock);
            if (k >= blocks - 16)
            {
                for (int i = 0; i < kBlock; ++i)
                {
                    in2 += double(in[i]) * in[i];
                    out2 += double(l[i]) * l[i];
                }
                if (last)
                    last->insert(last->end(), l.begin(), l.end());
            }
        }
        return std::sqrt(out2 / in2);
    }

    // The chain as the engine holds it.
    std::vector<Place> held()
    {
        std::vector<Place> chain;
        for (int i = 0; i < engine()->getModuleCount(); ++i)
        {
            ovxModulePanel* panel = panelOf(i);
            Sn_miscCoreAccess* core = panel ? panel->moduleCore() : nullptr;
            Place p;
            if (core)
            {
                p.kind = core->routingKind();
                core->getFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, &p.db);
                bool on = false;
                core->getBool(OVX_PARAM_MODULE_ENABLE, &on);
                p.on = on;
            }
            chain.push_back(p);
        }
        return chain;
    }

    // Whether the rack shows the chain: each module's panel in chain order, its switch and its
    // mono/stereo button as its module's.
    ::testing::AssertionResult showsChain()
    {
        std::vector<std::pair<int, wxWindow*>> placed;
        for (wxWindow* child : editor()->GetChildren())
            if (auto* panel = dynamic_cast<ovxModulePanel*>(child))
                if (child->IsShown() && panel->moduleCore())
                    placed.emplace_back(child->GetPosition().y, child);
        std::sort(placed.begin(), placed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        if (static_cast<int>(placed.size()) != engine()->getModuleCount())
            return ::testing::AssertionFailure() << placed.size() << " panels for " << engine()->getModuleCount();
        for (int i = 0; i < engine()->getModuleCount(); ++i)
        {
            auto* panel = dynamic_cast<ovxModulePanel*>(placed[static_cast<size_t>(i)].second);
            if (panel != panelOf(i))
                return ::testing::AssertionFailure() << "panel " << i << " out of order";
            if (ovxPushButton* button = panel->enableButton())
                if (button->isOn() != panel->moduleCore()->isActive())
                    return ::testing::AssertionFailure() << "switch of " << i << " shows " << button->isOn();
            if (ovxPushButton* button = panel->monoStereoButton())
                if (button->isOn() != (panel->moduleCore()->getChannelMode() == 2))
                    return ::testing::AssertionFailure() << "mono/stereo of " << i << " shows " << button->isOn();
        }
        return ::testing::AssertionSuccess();
    }

public:
    // Does the edit on the engine or the panel, and on the model.
    void apply(const Edit& e, std::vector<Place>& model);
    // Applies the edits one by one; after each, the chain the engine holds is the model, the rack
    // shows it, and it plays, and plays again loaded into a fresh engine, what the model routes.
    void check(const std::vector<Edit>& edits);

protected:
    // The current program into a fresh engine: its gain.
    double reloaded(std::vector<float>* last, std::vector<unsigned char>* saved = nullptr,
                    std::vector<unsigned char>* savedAgain = nullptr)
    {
        unsigned char* chunk = nullptr;
        int size = 0;
        engine()->getPreset(&chunk, &size);
        ovxFormatWrapperLive wrapper;
        createOurNativePlug(&wrapper);
        Sn_miscNativeAccess* fresh = wrapper.getCurrentEngine();
        ovxModuleCoreList* stock = fresh->getModuleCoreList();
        stock->push_back(MODULE_CORE_INFO("test_gain", OVX_CATEGORY_EFFECTS, THE_MODULE_ALLOCATORS(ovxEditorTestModule), true));
        fresh->setChannels(2);
        fresh->setExternalSampleRate(static_cast<float>(kRate));
        fresh->prepareProcessing();
        fresh->setPreset(chunk, size, false);
        if (saved)
            saved->assign(chunk, chunk + size);
        delete[] chunk;
        const double gain = measure(fresh, last);
        if (savedAgain)
        {
            fresh->getPreset(&chunk, &size);
            savedAgain->assign(chunk, chunk + size);
            delete[] chunk;
        }
        destroyOurNativePlug(&wrapper);
        return gain;
    }

    // The engine's program as a host's chunk.
    std::vector<unsigned char> savedProgram()
    {
        unsigned char* chunk = nullptr;
        int size = 0;
        EXPECT_TRUE(engine()->getPreset(&chunk, &size));
        const std::vector<unsigned char> program(chunk, chunk + size);
        delete[] chunk;
        return program;
    }

    // A program loaded as a host's chunk, on the GUI thread (as a controller's program change the
    // standalone host polls there) or on another (a host's program change or chunk), then the
    // editor's events run until the rack shows the chain.
    ::testing::AssertionResult loadAndShow(const std::vector<unsigned char>& program, bool onAnotherThread)
    {
        auto load = [&] { engine()->setPreset(program.data(), static_cast<int>(program.size()), false); };
        if (onAnotherThread)
            std::thread(load).join();
        else
            load();
        flush();
        if (!runUntil([&] { return static_cast<bool>(showsChain()); }))
            return ::testing::AssertionFailure() << "the rack does not show the chain";
        return ::testing::AssertionSuccess();
    }
};

}  // namespace

// A chain command the user chose on a panel (delete, replace, insert after or before) is posted to
// the editor and done when the editor comes to it. A program loaded meanwhile (a controller's
// program change on the GUI thread, a host's on its own) took the panel's module out, and the new
// program's module of the same kind may be made where the old one stood in memory: the command
// must leave the new program as it was loaded.
TEST_F(ChainEditsTest, APanelsCommandPostedBeforeAProgramLoadLeavesTheLoadedProgramAsItIs)
{
    const struct
    {
        const char* command;
        std::function<void(ovxModulePanel*)> choose;
    } commands[] = {
        {"delete", [](ovxModulePanel* panel) { wxCommandEvent none; panel->OnDeleteModule(none); }},
        {"replace",
         [this](ovxModulePanel* panel) {
             auto driver = chooseInNextChooser(stockIndex("test_amp"));
             wxCommandEvent none;
             panel->OnReplaceModule(none);
         }},
        {"insert after",
         [this](ovxModulePanel* panel) {
             auto driver = chooseInNextChooser(stockIndex("test_amp"));
             wxCommandEvent none;
             panel->OnInsertModuleAfter(none);
         }},
        {"insert before",
         [this](ovxModulePanel* panel) {
             auto driver = chooseInNextChooser(stockIndex("test_amp"));
             wxCommandEvent none;
             panel->OnInsertModuleBefore(none);
         }},
    };
    for (const auto& c : commands)
        for (bool onAnotherThread : {false, true})
        {
            SCOPED_TRACE(std::string(c.command) + (onAnotherThread ? ", program loaded on another thread"
                                                                  : ", program loaded on the GUI thread"));
            ASSERT_TRUE(engine()->loadEmptyPreset());
            engine()->insertModuleLast(stockIndex("test_gain"));
            ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 1 && showsChain(); }));
            panelOf(0)->moduleCore()->setFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, -3.0f);
            const std::vector<unsigned char> program = savedProgram();

            c.choose(panelOf(0));   // posted to the editor, not done yet
            ASSERT_EQ(engine()->getModuleCount(), 1);
            ASSERT_TRUE(loadAndShow(program, onAnotherThread));
            const std::vector<Place> chain = held();
            if (chain.size() != 1u)
            {
                ADD_FAILURE() << "the loaded program holds " << describe(chain);
                continue;
            }
            EXPECT_STREQ(panelOf(0)->moduleCore()->moduleName(), "test_gain");
            EXPECT_EQ(chain[0].db, -3.0f);
            EXPECT_NEAR(20 * std::log10(measure(engine())), -3.0 * 20 / 8.656 / std::log(10.0), 0.02);
        }
}

namespace
{
class ChainEditsCabinetTest : public ChainEditsTest
{
protected:
    std::string options() const override { return "unit_height = 8\r\nauto select cabs = true\r\n"; }
};
}  // namespace

// A new amp in a chain without a cabinet asks the editor for its default cabinet, done when the
// editor comes to it. A program of that amp alone loaded meanwhile (a controller's program change
// on the GUI thread, a host's program change or chunk on its own) took the new amp out, and the
// program's amp may be made where it stood in memory: the request must leave the loaded program as
// it was loaded, and saved as it was.
TEST_F(ChainEditsCabinetTest, ADefaultCabinetAskedBeforeAProgramLoadLeavesTheLoadedProgramAsItIs)
{
    addCabinetToStock();
    // The program: the amp alone at -3 dB (its own cabinet taken out again).
    ASSERT_TRUE(engine()->loadEmptyPreset());
    engine()->insertModuleLast(stockIndex("test_amp"));
    ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 2 && showsChain(); }));
    engine()->deleteModule(panelOf(1)->moduleCore());
    ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 1 && showsChain(); }));
    panelOf(0)->moduleCore()->setFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, -3.0f);
    const std::vector<unsigned char> program = savedProgram();

    for (bool onAnotherThread : {false, true})
    {
        SCOPED_TRACE(onAnotherThread ? "program loaded on another thread" : "program loaded on the GUI thread");
        ASSERT_TRUE(engine()->loadEmptyPreset());
        ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 0 && showsChain(); }));
        engine()->insertModuleLast(stockIndex("test_amp"));   // its cabinet asked for, not made yet
        ASSERT_EQ(engine()->getModuleCount(), 1);
        ASSERT_TRUE(loadAndShow(program, onAnotherThread));
        flush();
        const std::vector<Place> chain = held();
        EXPECT_TRUE(savedProgram() == program) << "the program saved again differs from the one loaded";
        if (chain.size() != 1u)
        {
            ADD_FAILURE() << "the loaded program holds " << describe(chain);
            continue;
        }
        EXPECT_STREQ(panelOf(0)->moduleCore()->moduleName(), "test_amp");
        EXPECT_EQ(chain[0].db, -3.0f);
    }

    // With nothing between, an amp that replaces a module or is inserted still brings its cabinet.
    for (const char* edit : {"replace", "insert after"})
    {
        SCOPED_TRACE(edit);
        ASSERT_TRUE(engine()->loadEmptyPreset());
        engine()->insertModuleLast(stockIndex("test_gain"));
        ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 1 && showsChain(); }));
        if (std::string(edit) == "replace")
            engine()->replaceModule(panelOf(0)->moduleCore(), stockIndex("test_amp"));
        else
            engine()->insertModuleAfter(panelOf(0)->moduleCore(), stockIndex("test_amp"));
        const int expected = std::string(edit) == "replace" ? 2 : 3;
        ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == expected && showsChain(); }));
        EXPECT_STREQ(panelOf(expected - 1)->moduleCore()->moduleName(), "convolver");
    }
}

namespace
{
class ChainEditsMixdownTest : public ChainEditsTest
{
protected:
    std::string options() const override
    {
        return "unit_height = 8\r\nqualitymode = true\r\nauto select cabs = false\r\n";
    }
};

void ChainEditsTest::apply(const Edit& e, std::vector<Place>& model)
{
    const int what = stockIndex(e.merge ? "utl_splitter_merge" : "test_gain");
    ovxModulePanel* panel = e.op == 0 ? nullptr : panelOf(e.at);
    ASSERT_TRUE(e.op == 0 || panel) << "no module at " << e.at;
    Sn_miscCoreAccess* core = panel ? panel->moduleCore() : nullptr;
    switch (e.op)
    {
    case 0: engine()->insertModuleLast(what); break;
    case 1: engine()->insertModuleBefore(core, what); break;
    case 2: engine()->insertModuleAfter(core, what); break;
    case 3: engine()->deleteModule(core); break;
    case 4: engine()->replaceModule(core, what); break;
    case 5: engine()->moveModule(e.at, e.to); break;
    case 6:
        ASSERT_NE(panel->enableButton(), nullptr);
        click(panel->enableButton());
        break;
    case 7:
        ASSERT_NE(panel->monoStereoButton(), nullptr);
        click(panel->monoStereoButton());
        break;
    }
    editModel(model, e);
}

void ChainEditsTest::check(const std::vector<Edit>& edits)
{
    ASSERT_TRUE(engine()->loadEmptyPreset());
    ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 0; }));
    std::vector<Place> model;
    std::ostringstream log;
    float nextDb = -0.5f;
    for (const Edit& e : edits)
    {
        log << "op " << e.op << " at " << e.at << (e.merge ? " merge" : "") << " to " << e.to << "; ";
        apply(e, model);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(runUntil([&] { return static_cast<bool>(showsChain()); })) << log.str() << showsChain().message();
        // Each new gain gets a level of its own: -0.5, -0.87, -1.24 ... dB.
        for (int i = 0; i < engine()->getModuleCount(); ++i)
        {
            Sn_miscCoreAccess* c = panelOf(i)->moduleCore();
            float db = 0;
            c->getFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, &db);
            if (c->routingKind() == 0 && db == 0.0f)
            {
                c->setFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, nextDb);
                model[static_cast<size_t>(i)].db = nextDb;
                nextDb = nextDb < -5.5f ? -0.5f : nextDb - 0.37f;
            }
        }
        flush();
        ASSERT_EQ(describe(held()), describe(model)) << log.str();
        ASSERT_TRUE(showsChain()) << log.str();
        const double expected = 20 * std::log10(expectedGain(model) + 1e-12);
        std::vector<float> played, reloadedPlayed;
        EXPECT_NEAR(20 * std::log10(measure(engine(), &played) + 1e-12), expected, 0.02)
            << describe(model) << "\n" << log.str();
        std::vector<unsigned char> saved, savedAgain;
        EXPECT_NEAR(20 * std::log10(reloaded(&reloadedPlayed, &saved, &savedAgain) + 1e-12), expected, 0.02)
            << describe(model) << "\n" << log.str();
        EXPECT_EQ(saved, savedAgain) << describe(model) << "\n" << log.str();
        EXPECT_EQ(played, reloadedPlayed) << describe(model) << "\n" << log.str();
    }
}

// The places a user edits a split chain at, one sequence each: g A g B g M g to start from.
const std::vector<std::pair<const char*, std::vector<Edit>>>& scriptedSequences()
{
    using E = Edit;
    static const std::vector<E> split = {{0}, {0, 0, true}, {2, 1}, {2, 3}, {0}};  // g A g B g M g
    auto with = [](std::vector<E> more) {
        std::vector<E> all = split;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    static const std::vector<std::pair<const char*, std::vector<E>>> sequences = {
        {"inserted at the start, before A, after A, after B, before M, after M and at the end",
         with({{1, 0}, {1, 2}, {2, 3}, {2, 6}, {1, 9}, {2, 10}, {0}})},
        {"the last module of branch A, then of branch B deleted", with({{3, 2}, {3, 3}})},
        {"splitter A deleted", with({{3, 1}})},
        {"splitter B deleted", with({{3, 3}})},
        {"the merge deleted", with({{3, 5}})},
        {"splitter A, splitter B and the merge each replaced by a gain", with({{4, 1}, {0, 0, true}, {4, 6}, {0, 0, true}, {4, 8}})},
        {"a plain module replaced by the merge", {{0}, {0}, {4, 1, true}}},
        {"the last module of each branch replaced", with({{4, 2}, {4, 4}})},
        {"a gain moved from the main path into branch B and back, and into branch A", with({{5, 0, false, 3}, {5, 3, false, 0}, {5, 6, false, 2}})},
        {"gains switched off and on in each branch and after the merge", with({{6, 2}, {6, 4}, {6, 6}, {6, 2}, {6, 4}})},
        {"branch modules to mono and back", with({{7, 2}, {7, 4}, {7, 2}})},
        {"the only module deleted, the empty chain appended to", {{0}, {3, 0}, {0, 0, true}, {3, 2}, {0}}},
    };
    return sequences;
}

// Sequences of random edits: positions, modules, switches and channel modes drawn from a seed.
std::vector<Edit> randomSequence(unsigned seed, int steps)
{
    std::mt19937 random(seed);
    std::vector<Edit> edits;
    std::vector<Place> model;  // the routing kinds, as the edits leave them
    for (int step = 0; step < steps; ++step)
    {
        const int count = static_cast<int>(model.size());
        const bool group = std::any_of(model.begin(), model.end(), [](const Place& p) { return p.kind > 0; });
        Edit e{count == 0 ? 0 : static_cast<int>(random() % 8)};
        e.at = count ? static_cast<int>(random() % static_cast<unsigned>(count)) : 0;
        e.merge = !group && random() % 4 == 0;
        e.to = count ? static_cast<int>(random() % static_cast<unsigned>(count)) : 0;
        // Routing modules have no switch, no channel button and are not dragged.
        if (e.op >= 5 && model[static_cast<size_t>(e.at)].kind > 0)
            e.op = 0;
        editModel(model, e);
        edits.push_back(e);
    }
    return edits;
}

template <typename tTEST>
void checkAllSequences(tTEST& test, std::initializer_list<unsigned> seeds)
{
    for (const auto& sequence : scriptedSequences())
    {
        SCOPED_TRACE(sequence.first);
        test.check(sequence.second);
        if (test.HasFatalFailure())
            return;
    }
    for (unsigned seed : seeds)
    {
        SCOPED_TRACE("random edits of seed " + std::to_string(seed));
        test.check(randomSequence(seed, 60));
        if (test.HasFatalFailure())
            return;
    }
}
}  // namespace

TEST_F(ChainEditsTest, EditSequencesPlaySaveAndShowOneChain)
{
    checkAllSequences(*this, {7u, 11u, 13u, 17u});
}

TEST_F(ChainEditsMixdownTest, EditSequencesPlaySaveAndShowOneChain)
{
    checkAllSequences(*this, {7u, 11u});
}
