// Chain edits against what is played, saved and shown: a chain of gains, each with an output level
// of its own so that the level of a sine through the chain tells which gains play; the rack's
// panels in chain order with their switches as their modules'.

#include "ovxEditorTestSupport.h"
#include "ovxStockParameters.h"

#include <algorithm>
#include <cmath>
#include <functional>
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

std::string describe(const std::vector<Place>& chain)
{
    std::ostringstream s;
    for (const Place& p : chain)
        s << (p.kind == 1 ? "A" : p.kind == 2 ? "B" : p.kind == 3 ? "M" : "g") << (p.kind == 0 ? std::to_string(p.db) : "")
          << (p.on ? "" : "(off)") << " ";
    return s.str();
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

    // The RMS gain of a 220 Hz sine at -20 dBFS through an engine, its fades run out.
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

    // Whether the rack shows the chain: the header, then each module's panel in chain order, each
    // switch as its module's.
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
        }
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
            unsigned char* chunk = nullptr;
            int size = 0;
            ASSERT_TRUE(engine()->getPreset(&chunk, &size));
            const std::vector<unsigned char> program(chunk, chunk + size);
            delete[] chunk;

            c.choose(panelOf(0));   // posted to the editor, not done yet
            ASSERT_EQ(engine()->getModuleCount(), 1);
            auto load = [&] { engine()->setPreset(program.data(), static_cast<int>(program.size()), false); };
            if (onAnotherThread)
                std::thread(load).join();
            else
                load();
            flush();
            ASSERT_TRUE(runUntil([&] { return static_cast<bool>(showsChain()); }));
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
