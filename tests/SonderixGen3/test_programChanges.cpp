// Programs changed while the guitar plays, as a player and a host change them at once in the
// plug-in: the host's program change on a thread of its own while the audio thread plays, takes an
// expression pedal's controller and a foot controller's program changes from the host's events.
// A controller learned in a program is kept with that program, as the user guide tells.

#include "Snd3AmpModels.h"
#include "ovxGuideSource.h"
#include "ovxModuleTestRig.h"
#include "ovxTestSignals.h"
#include "ovxcTube3.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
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

// A controller learned in a program belongs to that program: saved with it, it comes back with it;
// a program loaded brings its own mappings, and a mapping learned and not saved is gone at the next
// change. The guide's chapter on MIDI says so.
TEST(ProgramChanges, ALearnedControllerBelongsToTheProgramItWasSavedWith)
{
    ovxModuleRig<float, 0> rig;
    auto& engine = rig.engine;
    constexpr int kPedal = 11;
    constexpr int kCompression = 110;   // the compressor pedal's COMPRESSION, 0 .. 10
    const auto compression = [&] {
        float value = 0.0f;
        EXPECT_TRUE(engine.modules().at(0)->getFloat(kCompression, &value));
        return value;
    };
    const auto pedal = [&](int position) { engine.processMidiMessage(0xB0, kPedal, position); };
    engine.loadEmptyPreset();
    rig.insert("compressor_simple");
    engine.setParamMapEntry(0, kCompression, 0xB0, kPedal);
    const int mapped = engine.saveProgramToBank("Pedals", engine.getCurrentBankID(), "With the pedal", -1);
    engine.loadEmptyPreset();
    rig.insert("compressor_simple");
    const int plain = engine.saveProgramToBank("Pedals", engine.getCurrentBankID(), "Without", -1);
    ASSERT_GE(mapped, 0);
    ASSERT_GE(plain, 0);

    ASSERT_TRUE(engine.loadProgram(mapped));
    pedal(0);
    const float heel = compression();
    pedal(127);
    const float toe = compression();
    EXPECT_GT(toe, heel) << "the saved program's pedal moves the compression";

    ASSERT_TRUE(engine.loadProgram(plain));
    const float before = compression();
    for (int position : {0, 127})
    {
        pedal(position);
        EXPECT_EQ(compression(), before) << "the other program brings no mapping";
    }
    // Learned here and not saved: gone once another program is loaded and this one comes back.
    engine.setParamMapEntry(0, kCompression, 0xB0, kPedal);
    ASSERT_TRUE(engine.loadProgram(mapped));
    ASSERT_TRUE(engine.loadProgram(plain));
    for (int position : {0, 127})
    {
        pedal(position);
        EXPECT_EQ(compression(), before) << "a mapping learned and not saved went with the program change";
    }

    ASSERT_TRUE(engine.loadProgram(mapped));
    pedal(0);
    EXPECT_EQ(compression(), heel) << "the saved mapping came back with its program";

    // The chapter's text with its line breaks as the page sets them: one space.
    const std::string chapter = std::regex_replace(ovxGuideSection("# MIDI learn and the MIDI map"), std::regex("\\s+"), " ");
    ASSERT_FALSE(chapter.empty());
    EXPECT_NE(chapter.find("A mapping belongs to the program"), std::string::npos)
        << "the guide's chapter on MIDI does not say where a mapping is kept";
    EXPECT_NE(chapter.find("a mapping learned and not saved is gone at the next program change"), std::string::npos);
}

namespace
{
// The plate curves tabulated while a foot controller's program change loads a program of the
// given modules (saved from a chain of them) into an engine that plays another chain.
template <typename tFLOAT, int tQUALITYMODE>
long tabulationsOfAProgramChange(const std::vector<std::string>& modules)
{
    ovxModuleRig<tFLOAT, tQUALITYMODE> rig;
    auto& engine = rig.engine;
    engine.loadEmptyPreset();
    for (const std::string& name : modules)
        rig.insert(name);
    const int bank = engine.getCurrentBankID();
    const int slot = engine.saveProgramToBank("Tabulations", bank, "Program", -1);
    EXPECT_GE(slot, 0);
    engine.loadEmptyPreset();
    rig.insert("compressor_simple");
    const long before = ovxcTube3<tFLOAT, tQUALITYMODE>::curveTabulations();
    engine.processMidiMessage(0xC0, slot, 0);
    const long tabulations = ovxcTube3<tFLOAT, tQUALITYMODE>::curveTabulations() - before;
    EXPECT_EQ(engine.modules().size(), modules.size());
    return tabulations;
}
}  // namespace

// A delay's voices (four taps) and the plate reverb's two each colour with the same 12AX7 at the
// engine's rate: a program change that brings them tabulates that stage once a module, not once a
// voice (each tabulation costs the audio thread a few hundred microseconds of the change's block).
TEST(ProgramChanges, AModulesVoicesTabulateTheirSharedColouringStageOnce)
{
    const struct
    {
        std::vector<std::string> modules;
        long tabulations;
    } cases[] = {
        {{"delay"}, 1},
        {{"reverb_2"}, 1},
        {{"delay", "reverb_2"}, 2},
        {{"delay", "delay"}, 2},
    };
    for (const auto& c : cases)
    {
        std::string names;
        for (const std::string& name : c.modules)
            names += name + " ";
        EXPECT_EQ((tabulationsOfAProgramChange<float, 0>(c.modules)), c.tabulations) << "real-time engine: " << names;
        EXPECT_EQ((tabulationsOfAProgramChange<double, 1>(c.modules)), c.tabulations) << "mix-down engine: " << names;
    }
}

namespace
{
// The plate curves a numbered amp's power section tabulates when it is prepared, its pair's halves
// from records that differ by `negativeBiasAdjust` in the negative half's bias adjustment.
template <typename tFLOAT, int tQUALITYMODE>
long powerSectionTabulations(float negativeBiasAdjust)
{
    ovxModuleRig<tFLOAT, tQUALITYMODE> rig;
    const auto module = rig.create("amp_09");
    EXPECT_TRUE(module);
    ovxcTube3<tFLOAT, tQUALITYMODE> positive, negative, output;
    ovxcTubeRecord positiveRecord, negativeRecord, outputRecord;
    ovxcTube3<tFLOAT, tQUALITYMODE>::setDefaultRecord(1, positiveRecord);   // 12AX7
    negativeRecord = positiveRecord;
    negativeRecord.biasAdjust = float(negativeRecord.biasAdjust) + negativeBiasAdjust;
    ovxcTube3<tFLOAT, tQUALITYMODE>::setDefaultRecord(8, outputRecord);     // a pentode
    outputRecord.circuit = OVX_TUBE_PUSH_PULL;
    ovxcTransformer<tFLOAT, tQUALITYMODE> transformer;
    ovxcTransformerRecord transformerRecord;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> supply;
    ovxcPowerSupplyRecord supplyRecord;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE>::setDefaultRecord(0, &supplyRecord);
    supply.configure(tFLOAT(module->getHostSampleRate()), &supplyRecord);
    snd3AmpPowerSection<tFLOAT, tQUALITYMODE> section{positive, positiveRecord, negative, negativeRecord,
                                                      output, outputRecord, transformer, transformerRecord};
    const long before = ovxcTube3<tFLOAT, tQUALITYMODE>::curveTabulations();
    section.prepare(*module, supply);
    return ovxcTube3<tFLOAT, tQUALITYMODE>::curveTabulations() - before;
}
}  // namespace

// The long-tailed pair's two halves of a numbered amp (amp_03, amp_05 to amp_10) from one record
// (amp_09's are): the second half takes the first one's tables, and the section tabulates the pair
// once and its output stage once. Halves that differ (amp_06's) tabulate each.
TEST(ProgramChanges, APowerSectionTabulatesAPairOfOneRecordOnce)
{
    const struct
    {
        float negativeBiasAdjust;
        long tabulations;
    } cases[] = {{0.0f, 2}, {0.25f, 3}};
    for (const auto& c : cases)
    {
        EXPECT_EQ((powerSectionTabulations<float, 0>(c.negativeBiasAdjust)), c.tabulations) << c.negativeBiasAdjust;
        EXPECT_EQ((powerSectionTabulations<double, 1>(c.negativeBiasAdjust)), c.tabulations) << c.negativeBiasAdjust;
    }
}
