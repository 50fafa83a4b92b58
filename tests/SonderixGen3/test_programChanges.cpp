// Programs changed while the guitar plays, as a player and a host change them at once in the
// plug-in: the host's program change on a thread of its own while the audio thread plays, takes an
// expression pedal's controller and a foot controller's program changes from the host's events.

#include "ovxModuleTestRig.h"
#include "ovxTestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The chain's module names, in order.
std::string chainNames(ovxModuleTestEngine<float, 0>& engine)
{
    std::string names;
    for (auto* module : engine.modules())
        names += std::string(module->moduleName()) + ",";
    return names;
}

// A bank of programs of different chains, a controller learnt in each, saved by the engine.
struct ProgramChangeRig
{
    ovxModuleRig<float, 0> rig;
    std::vector<std::string> chains;
    static constexpr int kPedal = 11;   // the expression pedal's controller

    ProgramChangeRig()
    {
        const std::vector<std::vector<std::string>> programs = {
            {"wah", "delay", "chorus", "reverb_2"}, {"compressor_simple"}, {"fx_noisegate", "eq8", "delay"}, {}};
        for (const auto& modules : programs)
        {
            rig.engine.loadEmptyPreset();
            for (const std::string& name : modules)
                rig.insert(name);
            if (!modules.empty())
                rig.engine.setParamMapEntry(0, OVX_PARAM_MODULE_OUTPUT_LEVEL, 0xB0, kPedal);
            const int bank = rig.engine.getCurrentBankID();
            rig.engine.saveProgramToBank("Changes", bank, "Program", -1);
            chains.push_back(chainNames(rig.engine));
        }
    }
};
}  // namespace

// A host that changes programs on its own thread (a DAW's program automation) while the player's
// pedal and foot controller reach the engine from the audio thread: every change completes, the
// engine keeps playing, and afterwards the chain is that of the program the engine reports.
TEST(ProgramChanges, HostAndFootControllerChangesAtOnceLeaveTheReportedProgramPlaying)
{
    ProgramChangeRig bank;
    auto& engine = bank.rig.engine;
    const int count = static_cast<int>(bank.chains.size());
    ASSERT_EQ(engine.getNumPrograms(), count);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, notFinite{0};
    const std::vector<double> guitar = ovxTestSignals::pluckedString(110.0, 0.25, 48000, 48000);
    std::thread audio([&] {
        constexpr int kBlock = 64;
        std::vector<float> l(kBlock), r(kBlock);
        std::size_t at = 0;
        // At a sound card's pace: a block of 64 frames every 1.33 ms.
        auto due = std::chrono::steady_clock::now();
        for (int k = 0; !stop; ++k)
        {
            due += std::chrono::microseconds(1333);
            std::this_thread::sleep_until(due);
            engine.processMidiMessage(0xB0, ProgramChangeRig::kPedal, k % 128);
            if (k % 2 == 0)
                engine.processMidiMessage(0xC0, (k / 2) % count, 0);
            for (int i = 0; i < kBlock; ++i, at = (at + 1) % guitar.size())
                l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] = static_cast<float>(guitar[at]);
            float* io[2] = {l.data(), r.data()};
            engine.processReplacing(io, io, kBlock);
            for (float v : l)
                if (!std::isfinite(v))
                    ++notFinite;
            ++blocks;
        }
    });
    for (int k = 0; k < 800; ++k)
        engine.loadProgram((k * 3 + 1) % count);
    stop = true;
    audio.join();

    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(notFinite.load(), 0);
    EXPECT_EQ(engine.getSkipCounter(), 0);
    const int program = engine.getCurrentProgramIndex();
    ASSERT_GE(program, 0);
    ASSERT_LT(program, count);
    EXPECT_EQ(chainNames(engine), bank.chains[static_cast<std::size_t>(program)]);
}
