// What the effect-module tests of this folder share: a product engine with the module (created
// from the catalogue or put into the chain), the module run directly on a signal, its preset block
// read and written byte for byte and carried through a program chunk and a bank, the golden signal
// through the chain in both engines, and the values a damaged preset may hold.
//
// The executables link snd3_product and include tests/primitives/ovxAudioPlugin/engine.
#pragma once

#include "Snd3Native_Nova.h"
#include "ovxAllocGuard.h"
#include "ovxDspInstances.h"
#include "ovxGolden.h"
#include "ovxTestModules.h"
#include "ovxTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace effects_test
{
using Bytes = std::vector<unsigned char>;

template <typename T>
using Module = ovxcModuleCore<T, ovxQualityMode<T>>;

template <typename T>
const char* buildName()
{
    return ovxQualityMode<T> == 1 ? "double" : "float";
}

// The product engine with both ramps finished on demand.
template <typename T>
class Engine : public Snd3Native_Nova<T, ovxQualityMode<T>>
{
public:
    using Snd3Native_Nova<T, ovxQualityMode<T>>::Snd3Native_Nova;
    void finishRamps()
    {
        this->m_startRamp = 1;
        this->m_endRamp = 1;
    }
};

// A prepared product engine of build T at a host rate, two channels, in a scratch installation.
template <typename T>
struct Rig
{
    ovxTestInstallation installation;
    ovxRecordingResponder boxes;
    ovxFormatWrapperLive wrapper;
    Engine<T> engine{&wrapper};

    explicit Rig(float hostRate = 48000.0f)
    {
        engine.postCtor(-1, -1);
        engine.setChannels(2);
        engine.setExternalSampleRate(hostRate);
        engine.prepareProcessing();
    }

    // A new module of the catalogue, not in the chain, owned by the caller (cast to its class).
    template <typename tMODULE = Module<T>>
    std::unique_ptr<tMODULE> create(const std::string& name)
    {
        return std::unique_ptr<tMODULE>(dynamic_cast<tMODULE*>(engine.createNewModule(wxString(name))));
    }

    // The module put last into the chain (prepared by the chain); the engine owns it.
    template <typename tMODULE = Module<T>>
    tMODULE* insert(const std::string& name)
    {
        engine.insertModuleLast(engine.getStockIndex(name.c_str()));
        engine.finishRamps();
        return dynamic_cast<tMODULE*>(engine.modules().back());
    }

    // The signal on both host channels through processReplacing in blocks; both outputs. Every
    // block after the first (which sizes the engine's buffers) must allocate nothing.
    std::vector<std::vector<float>> play(const std::vector<double>& left, const std::vector<double>& right, int block)
    {
        std::vector<std::vector<float>> out(2, std::vector<float>(left.size()));
        std::vector<float> l(static_cast<std::size_t>(block)), r(static_cast<std::size_t>(block));
        std::size_t allocations = 0;
        for (std::size_t at = 0; at < left.size(); at += static_cast<std::size_t>(block))
        {
            const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), left.size() - at));
            for (int i = 0; i < n; ++i)
            {
                l[static_cast<std::size_t>(i)] = static_cast<float>(left[at + static_cast<std::size_t>(i)]);
                r[static_cast<std::size_t>(i)] = static_cast<float>(right[at + static_cast<std::size_t>(i)]);
            }
            float* io[2] = {l.data(), r.data()};
            {
                ovxAllocGuard armed;
                engine.processReplacing(io, io, n);
                if (at > 0)
                    allocations += armed.allocations();
            }
            std::copy(l.begin(), l.begin() + n, out[0].begin() + static_cast<std::ptrdiff_t>(at));
            std::copy(r.begin(), r.begin() + n, out[1].begin() + static_cast<std::ptrdiff_t>(at));
        }
        EXPECT_EQ(allocations, 0u) << "processReplacing allocated";
        return out;
    }

    // The chain as a program chunk.
    Bytes programChunk()
    {
        unsigned char* chunk = nullptr;
        int size = 0;
        EXPECT_TRUE(engine.getPreset(&chunk, &size));
        Bytes bytes(chunk, chunk + size);
        delete[] chunk;
        return bytes;
    }
};

// The block of a module as its preset operation gives it.
inline Bytes blockOf(Sn_miscCoreAccess& module)
{
    std::unique_ptr<unsigned char[]> copy(module.OnGetPreset());
    return Bytes(copy.get(), copy.get() + module.presetDataSize());
}

// A module preset blob of a kind (10: module file, 11: chain).
inline Bytes blobOf(Sn_miscCoreAccess& module, int kind)
{
    std::unique_ptr<unsigned char[]> blob(module.getModulePreset(kind));
    return Bytes(blob.get(), blob.get() + module.getModulePresetSize(kind));
}

// Little-endian fields of a byte image.
inline float floatAt(const Bytes& bytes, std::size_t offset)
{
    float v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}
inline std::int32_t intAt(const Bytes& bytes, std::size_t offset)
{
    std::int32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}
inline void putFloat(Bytes& bytes, std::size_t offset, float v) { std::memcpy(bytes.data() + offset, &v, 4); }
inline void putInt(Bytes& bytes, std::size_t offset, std::int32_t v) { std::memcpy(bytes.data() + offset, &v, 4); }

// Runs a module directly on signals (one a channel; channel mode as the signals' count) in blocks
// of `block`; the allocation checker is armed around every processBlock after the first.
template <typename T>
std::vector<std::vector<T>> runModule(Module<T>& module, const std::vector<std::vector<double>>& in, int block = 256)
{
    const int channels = static_cast<int>(in.size());
    ovxcSampleBuffer<T> buffers[2];
    buffers[0].grow(block);
    buffers[1].grow(block);
    std::vector<std::vector<T>> out(in.size(), std::vector<T>(in[0].size()));
    std::size_t allocations = 0;
    for (std::size_t at = 0; at < in[0].size(); at += static_cast<std::size_t>(block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in[0].size() - at));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffers[c].data[i] = static_cast<T>(in[static_cast<std::size_t>(c)][at + static_cast<std::size_t>(i)]);
        {
            ovxAllocGuard armed;
            module.processBlock(buffers, n, channels);
            if (at > 0)
                allocations += armed.allocations();
        }
        for (int c = 0; c < channels; ++c)
            std::copy(buffers[c].data, buffers[c].data + n, out[static_cast<std::size_t>(c)].begin() + static_cast<std::ptrdiff_t>(at));
    }
    EXPECT_EQ(allocations, 0u) << "processBlock allocated";
    return out;
}

// One channel.
template <typename T>
std::vector<T> runMono(Module<T>& module, const std::vector<double>& in, int block = 256)
{
    return runModule<T>(module, {in}, block)[0];
}

// The golden signal at 48 kHz, 16000 samples: a plucked low E string (5000), a log sweep from 40 Hz
// to 12 kHz (5000), silence (2000), then a noise burst (4000).
inline std::vector<double> goldenSignal()
{
    constexpr double rate = 48000.0;
    std::vector<double> s = ovxTestSignals::pluck(82.41, 0.5, rate, 5000);
    const std::vector<double> sweep = ovxTestSignals::sweep(40.0, 12000.0, 0.3, rate, 5000);
    s.insert(s.end(), sweep.begin(), sweep.end());
    const std::vector<double> burst = ovxTestSignals::silenceThenBurst(0.4, 2000, 6000);
    s.insert(s.end(), burst.begin(), burst.end());
    return s;
}

// The module alone in the chain of an engine of build T at 48 kHz (the mix-down engine runs it at
// 192 kHz), set up by `setup`, playing the golden signal on the left and the same signal delayed by
// 37 samples and at half level on the right, in host blocks of 256. Both outputs, left then right,
// against tests/golden/effects/<name>[_<variant>]_<build>.f32.
template <typename T>
::testing::AssertionResult matchesGolden(const std::string& name, const std::string& variant,
                                         const std::function<void(Module<T>&)>& setup, double tolerance)
{
    Rig<T> rig(48000.0f);
    Module<T>* module = rig.template insert<Module<T>>(name);
    if (module == nullptr)
        return ::testing::AssertionFailure() << name << " is not in the catalogue";
    if (setup)
        setup(*module);
    const std::vector<double> left = goldenSignal();
    std::vector<double> right(left.size(), 0.0);
    for (std::size_t i = 37; i < left.size(); ++i)
        right[i] = 0.5 * left[i - 37];
    const auto out = rig.play(left, right, 256);
    std::vector<float> both = out[0];
    both.insert(both.end(), out[1].begin(), out[1].end());
    const std::string file = name + (variant.empty() ? "" : "_" + variant) + "_" + buildName<T>();
    return ovxMatchesGolden("effects/" + file, both, tolerance);
}

// A block goes into a module in the chain, through a program chunk into an empty chain and back
// out, then into a bank and back; both times the module's block reads back byte for byte.
template <typename T>
void expectBlockSurvivesChunkAndBank(const std::string& name, const Bytes& block)
{
    Rig<T> rig(48000.0f);
    Module<T>* module = rig.template insert<Module<T>>(name);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(static_cast<int>(block.size()), module->presetDataSize());
    module->unprepare();
    ASSERT_TRUE(module->setPresetBlock(block.data(), static_cast<int>(block.size())));
    module->prepare();
    ASSERT_EQ(blockOf(*module), block) << "the block is not stable through a prepare";

    const Bytes chunk = rig.programChunk();
    ASSERT_TRUE(rig.engine.loadEmptyPreset());
    ASSERT_EQ(rig.engine.getModuleCount(), 0);
    ASSERT_TRUE(rig.engine.setPreset(chunk.data(), static_cast<int>(chunk.size()), false));
    ASSERT_EQ(rig.engine.getModuleCount(), 1);
    EXPECT_EQ(blockOf(*rig.engine.modules().back()), block) << "through the program chunk";
    EXPECT_EQ(rig.programChunk(), chunk);

    const int program = rig.engine.saveProgramToBank("Effects", 65, "Block", -1);
    ASSERT_GE(program, 0);
    ASSERT_TRUE(rig.engine.loadEmptyPreset());
    ASSERT_TRUE(rig.engine.selectBank(65));
    ASSERT_TRUE(rig.engine.loadProgram(program));
    ASSERT_EQ(rig.engine.getModuleCount(), 1);
    EXPECT_EQ(blockOf(*rig.engine.modules().back()), block) << "through the bank";
}

// The values a damaged or hand-made preset may hold in a 32-bit field.
inline const std::vector<std::uint32_t>& hostileWords()
{
    static const std::vector<std::uint32_t> words = [] {
        auto bits = [](float f) {
            std::uint32_t u;
            std::memcpy(&u, &f, 4);
            return u;
        };
        return std::vector<std::uint32_t>{
            bits(std::numeric_limits<float>::quiet_NaN()), bits(std::numeric_limits<float>::infinity()),
            bits(-std::numeric_limits<float>::infinity()), bits(1e-40f), bits(1e30f), bits(-1e30f),
            bits(-FLT_MAX), bits(FLT_MAX), bits(-1.0f), bits(-1000.0f), bits(1000.0f), 0x7fffffffu, 0x80000001u,
            0xffffffffu, 2006u, 0u,
        };
    }();
    return words;
}

// The test input of the damaged-block checks: a pluck and a noise burst, peaks 0.8.
inline std::vector<double> hostileInput()
{
    std::vector<double> in = ovxTestSignals::pluck(82.4, 0.8, 48000.0, 3000);
    const std::vector<double> burst = ovxTestSignals::silenceThenBurst(0.8, 500, 3000);
    in.insert(in.end(), burst.begin(), burst.end());
    return in;
}

// The offsets of every 4-byte field of a block of `size` bytes from `from` on, but those in [skipFrom, skipTo).
inline std::vector<std::size_t> fieldOffsets(std::size_t size, std::size_t skipFrom = 0, std::size_t skipTo = 0)
{
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at + 4 <= size; at += 4)
        if (at < skipFrom || at >= skipTo)
            offsets.push_back(at);
    return offsets;
}

// Every hostile word in every field at `offsets` of the default block, one field at a time, then
// every 4-byte field at once in rotations; also truncated and over-long blocks. Each block goes into a module
// through the core's preset operation, the module is prepared at the host rate and plays the
// hostile input on both channels: the output stays finite and within `bound`, every parameter
// read stays finite.
template <typename T>
void expectHostileBlocksStayFinite(const std::string& name, const std::vector<std::size_t>& offsets, double bound,
                                   float hostRate = 48000.0f)
{
    Rig<T> rig(hostRate);
    const Bytes intact = blobOf(*rig.template create<Module<T>>(name), OVX_PRESET_KIND_MODULE);
    const std::vector<double> in = hostileInput();
    auto run = [&](const Bytes& blob, const std::string& label) {
        SCOPED_TRACE(label);
        auto module = rig.template create<Module<T>>(name);
        ASSERT_NE(module, nullptr);
        module->setModulePreset(blob.data(), static_cast<int>(blob.size()), OVX_PRESET_KIND_MODULE);
        module->setChannelMode(2);
        module->prepare();
        const auto out = runModule<T>(*module, {in, in});
        for (const auto& channel : out)
            for (std::size_t i = 0; i < channel.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(static_cast<double>(channel[i]))) << "sample " << i;
                ASSERT_LE(std::fabs(static_cast<double>(channel[i])), bound) << "sample " << i;
            }
        for (int id = 0; id < 512; ++id)
        {
            float f = 0.0f;
            if (module->getFloat(id, &f))
            {
                ASSERT_TRUE(std::isfinite(f)) << "parameter " << id;
            }
        }
        module->unprepare();
    };

    const std::vector<std::uint32_t>& words = hostileWords();
    const std::size_t fields = (intact.size() - OVX_PRESET_HEADER_MODULE) / 4;
    for (std::size_t offset : offsets)
        for (std::size_t k = 0; k < words.size(); ++k)
        {
            Bytes blob = intact;
            std::memcpy(blob.data() + OVX_PRESET_HEADER_MODULE + offset, &words[k], 4);
            run(blob, "field at " + std::to_string(offset) + ", word " + std::to_string(k));
            if (::testing::Test::HasFatalFailure())
                return;
        }
    for (std::size_t k = 0; k < words.size(); ++k)
    {
        Bytes blob = intact;
        for (std::size_t field = 0; field < fields; ++field)
            std::memcpy(blob.data() + OVX_PRESET_HEADER_MODULE + 4 * field, &words[(k + field) % words.size()], 4);
        run(blob, "all fields hostile, rotation " + std::to_string(k));
    }
    run(Bytes(intact.begin(), intact.end() - 4), "four bytes short");
    Bytes longer = intact;
    longer.insert(longer.end(), 256, 0xff);
    run(longer, "256 bytes too long");
}
}  // namespace effects_test
