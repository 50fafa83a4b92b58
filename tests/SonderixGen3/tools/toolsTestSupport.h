// What the tests of the tool modules share: a product engine at a host rate that creates the
// modules, a stand-in for a module's panel (the tuners analyse only while they have one), and the
// two builds as types for the typed tests.
#pragma once

#include "ovxModuleTestRig.h"
#include "ovxAllocGuard.h"
#include "ovxEditorAccess.h"
#include "ovxTestModules.h"
#include "ovxTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using Bytes = ovxBytes;

// A panel that is there and does nothing: what a module sees while the editor shows it.
class StubPanel : public ovxModulePanelAccess
{
public:
    void reflectGUI(bool) override { ++reflections; }
    wxWindow* getWindow() override { return nullptr; }
    void destroyPanel() override {}
    void doEnableDisableAllControls(bool) override {}
    void forgetModule() override {}
    int reflections = 0;
};

template <typename tFLOAT, int tQUALITYMODE>
struct BuildOf
{
    using Sample = tFLOAT;
    static constexpr int QualityMode = tQUALITYMODE;
    using Module = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    // The module runs at the host rate in the real-time build, at four times it in the mix-down build.
    static constexpr double kOversampling = tQUALITYMODE == 1 ? 4.0 : 1.0;
};
using RealtimeBuild = BuildOf<float, 0>;
using MixdownBuild = BuildOf<double, 1>;
using BothBuilds = ::testing::Types<RealtimeBuild, MixdownBuild>;

// The shared module rig (a product engine at one host rate, prepared, two channels), creating the
// catalogue's modules as their own classes.
template <typename B>
struct ToolRig : ovxModuleRig<typename B::Sample, B::QualityMode>
{
    explicit ToolRig(float hostRate = 44100.0f) : ovxModuleRig<typename B::Sample, B::QualityMode>(hostRate) {}

    // The rate the engine's modules run at.
    double moduleRate() { return static_cast<double>(this->engine.getSampleRate()); }

    // A new, unprepared module of the catalogue owned by the caller, as its own class.
    template <template <typename, int> class tMODULE>
    std::unique_ptr<tMODULE<typename B::Sample, B::QualityMode>> create(const char* name)
    {
        return ovxModuleRig<typename B::Sample, B::QualityMode>::template create<
            tMODULE<typename B::Sample, B::QualityMode>>(name);
    }
};

// Runs a module directly on one or two channels of a signal in blocks; the allocation checker is
// armed around every processBlock (the first included: the modules size everything beforehand).
template <typename tFLOAT, int tQUALITYMODE>
std::vector<std::vector<tFLOAT>> runModule(ovxcModuleCore<tFLOAT, tQUALITYMODE>& module,
                                           const std::vector<std::vector<double>>& in, int block = 256)
{
    const int channels = static_cast<int>(std::min<std::size_t>(in.size(), 2));
    ovxcSampleBuffer<tFLOAT> buffers[2];
    buffers[0].grow(block);
    buffers[1].grow(block);
    const std::size_t total = in.empty() ? 0 : in[0].size();
    std::vector<std::vector<tFLOAT>> out(static_cast<std::size_t>(channels), std::vector<tFLOAT>(total));
    std::size_t allocations = 0;
    for (std::size_t at = 0; at < total; at += static_cast<std::size_t>(block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), total - at));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffers[c].data[i] = static_cast<tFLOAT>(in[static_cast<std::size_t>(c)][at + static_cast<std::size_t>(i)]);
        {
            ovxAllocGuard armed;
            module.processBlock(buffers, n, channels);
            allocations += armed.allocations();
        }
        for (int c = 0; c < channels; ++c)
            std::copy(buffers[c].data, buffers[c].data + n,
                      out[static_cast<std::size_t>(c)].begin() + static_cast<std::ptrdiff_t>(at));
    }
    EXPECT_EQ(allocations, 0u) << "processBlock allocated";
    return out;
}

// The module's preset block as its preset operations give it.
inline Bytes presetBlockOf(Sn_miscCoreAccess& module)
{
    return ovxPresetBlockOf(module);
}

// A float parameter as the panel reads it; the read must be answered.
inline float readFloat(Sn_miscCoreAccess& module, int id)
{
    float f = 12345.0f;
    EXPECT_TRUE(module.getFloat(id, &f)) << id;
    return f;
}

template <typename T>
T valueAt(const Bytes& bytes, std::size_t offset)
{
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

template <typename T>
void putValue(Bytes& bytes, std::size_t offset, T v)
{
    std::memcpy(bytes.data() + offset, &v, sizeof v);
}

// The block goes into the module of that name in the rig's chain, which is then written as a
// program chunk (its record grown by `extra` bytes beyond the block, as a later version may write
// it), read into an empty chain, saved into a bank and loaded from it: each time the module's block
// reads back byte for byte, and no message box comes up.
template <typename B>
void expectBlockSurvivesChunkAndBank(ToolRig<B>& rig, const char* name, const Bytes& block, int extra = 0)
{
    auto& engine = rig.engine;
    ASSERT_TRUE(engine.loadEmptyPreset());
    engine.insertModuleLast(engine.getStockIndex(name));
    ASSERT_EQ(engine.getModuleCount(), 1);
    auto* module = engine.modules().back();
    ASSERT_EQ(static_cast<int>(block.size()), module->presetDataSize());
    module->unprepare();
    ASSERT_TRUE(module->setPresetBlock(block.data(), static_cast<int>(block.size())));
    module->prepare();
    ASSERT_EQ(presetBlockOf(*module), block) << "the block is not stable through a prepare";

    unsigned char* chunk = nullptr;
    int size = 0;
    ASSERT_TRUE(engine.getPreset(&chunk, &size));
    Bytes program(chunk, chunk + size);
    delete[] chunk;
    // The chunk ends with the module's record: a 40-byte head and the chain blob (44-byte header).
    const std::size_t record = program.size() - 40 - 44 - block.size();
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(&program[record])), name);
    if (extra > 0)
    {
        program.insert(program.end(), static_cast<std::size_t>(extra), 0x5a);
        putValue<std::int32_t>(program, record + 32, static_cast<std::int32_t>(44 + block.size() + extra));
        putValue<std::int32_t>(program, record + 36, static_cast<std::int32_t>(44 + block.size() + extra));
    }
    ASSERT_TRUE(engine.loadEmptyPreset());
    ASSERT_TRUE(engine.setPreset(program.data(), static_cast<int>(program.size()), false));
    ASSERT_EQ(engine.getModuleCount(), 1);
    EXPECT_EQ(presetBlockOf(*engine.modules().back()), block) << "through the program chunk";

    const int slot = engine.saveProgramToBank("Tools", 64, name, -1);
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(engine.loadEmptyPreset());
    ASSERT_TRUE(engine.selectBank(64));
    ASSERT_TRUE(engine.loadProgram(slot));
    ASSERT_EQ(engine.getModuleCount(), 1);
    EXPECT_EQ(presetBlockOf(*engine.modules().back()), block) << "through the bank";
    EXPECT_TRUE(rig.boxes.boxes().empty());
}

// ---- the tuners' plucked strings ---------------------------------------------------------------------

// The open strings of a guitar in standard tuning: name, note index and frequency at A = 440 Hz.
struct GuitarString
{
    const char* name;
    int note;
    double frequency;
};
inline constexpr GuitarString kStandardTuning[6] = {
    {"E 2", 19, 82.4069}, {"A 2", 24, 110.0}, {"D 3", 29, 146.8324},
    {"G 3", 34, 195.9977}, {"B 3", 38, 246.9417}, {"E 4", 43, 329.6276},
};

// One string plucked some cents off, clean or with white noise 30 dB below the string's RMS.
struct PluckCase
{
    int string;  // 0..5 in kStandardTuning
    double offset;
    bool noisy;

    double frequency() const { return kStandardTuning[string].frequency * std::pow(2.0, offset / 1200.0); }
    // The pluck at 0.5, `frames` long at `rate`.
    std::vector<double> signal(double rate, std::size_t frames) const
    {
        std::vector<double> in = ovxTestSignals::pluckedString(frequency(), 0.5, rate, frames);
        if (noisy)
            ovxTestSignals::addNoiseBelow(in, 30.0);
        return in;
    }
    std::string label() const
    {
        return std::string(kStandardTuning[string].name) + (offset >= 0 ? " +" : " ") + std::to_string(offset) +
               " cents" + (noisy ? ", noise at -30 dB" : ", clean");
    }
};

// Every string in tune and 5 and 20 cents off either way, clean and with noise.
inline std::vector<PluckCase> everyPluckCase()
{
    std::vector<PluckCase> cases;
    for (bool noisy : {false, true})
        for (int s = 0; s < 6; ++s)
            for (double offset : {0.0, -5.0, 5.0, -20.0, 20.0})
                cases.push_back({s, offset, noisy});
    return cases;
}

// The catalogue's module `name` put last into the rig's chain with `panel` as its panel, as its own
// class; null when the chain holds none of that class.
template <typename tMODULE, typename B>
tMODULE* appendWithPanel(ToolRig<B>& rig, const char* name, ovxModulePanelAccess& panel)
{
    rig.engine.insertModuleLast(rig.engine.getStockIndex(name));
    auto* module = dynamic_cast<tMODULE*>(rig.engine.modules().back());
    if (module != nullptr)
        module->setPanel(&panel);
    return module;
}

// A string plucked at 0.5 (seed `seed`) ringing for `ringing` seconds, then muted as a noise gate
// closes over 20 ms (a raised-cosine fade) into digital silence, `total` seconds in all.
inline std::vector<double> stringThenSilence(double frequency, double rate, double ringing, double total,
                                             std::uint32_t seed)
{
    std::vector<double> in =
        ovxTestSignals::pluckedString(frequency, 0.5, rate, static_cast<std::size_t>(ringing * rate), seed);
    const std::size_t fade = static_cast<std::size_t>(0.02 * rate);
    for (std::size_t i = 0; i < fade; ++i)
        in[in.size() - fade + i] *= 0.5 + 0.5 * std::cos(M_PI * static_cast<double>(i + 1) / static_cast<double>(fade));
    in.resize(static_cast<std::size_t>(total * rate), 0.0);
    return in;
}

// Plays `in` on both channels through the rig's engine in host blocks of `block` frames, as a host
// does (the engine adds its anti-denormal noise and runs the chain on for a while after the input
// falls silent), and calls read(seconds) after every `step` frames from `firstRead` on.
template <typename tENGINE, typename tREAD>
void playThroughEngine(tENGINE& engine, const std::vector<double>& in, std::size_t block, std::size_t step,
                       std::size_t firstRead, double rate, tREAD read)
{
    std::vector<float> l(block), r(block);
    std::size_t nextRead = step;
    for (std::size_t at = 0; at < in.size(); at += block)
    {
        const std::size_t n = std::min(block, in.size() - at);
        for (std::size_t i = 0; i < n; ++i)
            l[i] = r[i] = static_cast<float>(in[at + i]);
        float* io[2] = {l.data(), r.data()};
        engine.processReplacing(io, io, static_cast<int>(n));
        if (at + n >= nextRead)
        {
            nextRead += step;
            if (at + n >= firstRead)
                read(static_cast<double>(at + n) / rate);
        }
    }
}

// Plays the signal through the module (prepared anew first) in steps of `step` samples and calls
// read(seconds since the start) after every step that ends at `firstRead` samples or later.
template <typename tFLOAT, int tQUALITYMODE, typename tREAD>
void playInSteps(ovxcModuleCore<tFLOAT, tQUALITYMODE>& module, const std::vector<double>& in, std::size_t step,
                 std::size_t firstRead, double rate, tREAD read)
{
    module.unprepare();
    module.prepare();
    for (std::size_t at = 0; at < in.size(); at += step)
    {
        const std::size_t end = std::min(in.size(), at + step);
        runModule(module, {std::vector<double>(in.begin() + static_cast<std::ptrdiff_t>(at),
                                               in.begin() + static_cast<std::ptrdiff_t>(end))});
        if (end >= firstRead)
            read(static_cast<double>(end) / rate);
    }
}
