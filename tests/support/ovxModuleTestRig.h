// A product engine with one module, for the per-module tests: the module created or put into the
// chain by its catalogue name, its preset block read and written byte for byte, carried through a
// program chunk and a bank, a signal played through the engine's processReplacing or the module's
// processBlock, damaged blocks, and a module preset loaded while the module plays.
//
//   ovxModuleRig<float, 0> rig(48000.0f);
//   auto* wah = rig.insert<wah<float, 0>>("wah");
//   std::vector<float> out = rig.play(ovxTestSignals::pluck(110, 0.5, 48000, 48000), 256);
//
// The test executable links snd3_product and includes tests/primitives/ovxAudioPlugin/engine.
#pragma once

#include "Snd3Native_Nova.h"
#include "ovxAllocGuard.h"
#include "ovxTestModules.h"
#include "ovxTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using ovxBytes = std::vector<unsigned char>;

// The product engine with both ramps finished on demand.
template <typename tFLOAT, int tQUALITYMODE>
class ovxModuleTestEngine : public Snd3Native_Nova<tFLOAT, tQUALITYMODE>
{
public:
    using Snd3Native_Nova<tFLOAT, tQUALITYMODE>::Snd3Native_Nova;
    void finishRamps()
    {
        this->m_startRamp = 1;
        this->m_endRamp = 1;
    }
};

// The block of a module as its preset operations give it.
inline ovxBytes ovxPresetBlockOf(Sn_miscCoreAccess& module)
{
    std::unique_ptr<unsigned char[]> copy(module.OnGetPreset());
    return ovxBytes(copy.get(), copy.get() + module.presetDataSize());
}

// A module preset blob of the kind (10: module file, 11: chain).
inline ovxBytes ovxModuleBlobOf(Sn_miscCoreAccess& module, int kind)
{
    std::unique_ptr<unsigned char[]> blob(module.getModulePreset(kind));
    return ovxBytes(blob.get(), blob.get() + module.getModulePresetSize(kind));
}

// Little-endian field access in a byte image.
inline float ovxFloatAt(const ovxBytes& bytes, std::size_t offset)
{
    float v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}
inline std::int32_t ovxIntAt(const ovxBytes& bytes, std::size_t offset)
{
    std::int32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}
inline void ovxPutFloat(ovxBytes& bytes, std::size_t offset, float v) { std::memcpy(bytes.data() + offset, &v, 4); }
inline void ovxPutInt(ovxBytes& bytes, std::size_t offset, std::int32_t v) { std::memcpy(bytes.data() + offset, &v, 4); }

template <typename tFLOAT, int tQUALITYMODE>
struct ovxModuleRig
{
    using Engine = ovxModuleTestEngine<tFLOAT, tQUALITYMODE>;
    using Module = ovxcModuleCore<tFLOAT, tQUALITYMODE>;

    ovxTestInstallation installation;
    ovxRecordingResponder boxes;
    ovxFormatWrapperLive wrapper;
    Engine engine{&wrapper};

    // A prepared engine at the host rate with two channels.
    explicit ovxModuleRig(float hostRate = 48000.0f)
    {
        engine.postCtor(-1, -1);
        engine.setChannels(2);
        engine.setExternalSampleRate(hostRate);
        engine.prepareProcessing();
    }

    // A new module of the catalogue, not in the chain, owned by the caller.
    template <typename tMODULE = Module>
    std::unique_ptr<tMODULE> create(const std::string& name)
    {
        Module* module = engine.createNewModule(wxString(name));
        return std::unique_ptr<tMODULE>(dynamic_cast<tMODULE*>(module));
    }

    // Puts the module last into the chain (prepared by the chain); the engine owns it.
    template <typename tMODULE = Module>
    tMODULE* insert(const std::string& name)
    {
        engine.insertModuleLast(engine.getStockIndex(name.c_str()));
        engine.finishRamps();
        return dynamic_cast<tMODULE*>(engine.modules().back());
    }

    // Two signals on the host's channels through processReplacing in blocks; both outputs. With
    // `guard`, every block after the first (which sizes the engine's buffers) allocates nothing.
    std::vector<std::vector<float>> play(const std::vector<double>& left, const std::vector<double>& right, int block,
                                         bool guard = true)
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
        if (guard)
        {
            EXPECT_EQ(allocations, 0u) << "processReplacing allocated";
        }
        return out;
    }

    // The signal on both host channels; the left output.
    std::vector<float> play(const std::vector<double>& in, int block, bool guard = true)
    {
        return play(in, in, block, guard)[0];
    }

    // The chain as a program chunk.
    ovxBytes programChunk()
    {
        unsigned char* chunk = nullptr;
        int size = 0;
        EXPECT_TRUE(engine.getPreset(&chunk, &size));
        ovxBytes bytes(chunk, chunk + size);
        delete[] chunk;
        return bytes;
    }
};

// Runs a module directly on signals, one a channel (the channel count handed to processBlock is
// the signals' count), in blocks of `block` samples; the allocation checker is armed around every
// processBlock after the first. The outputs, one a channel.
template <typename tFLOAT, int tQUALITYMODE>
std::vector<std::vector<tFLOAT>> ovxRunModuleChannels(ovxcModuleCore<tFLOAT, tQUALITYMODE>& module,
                                                      const std::vector<std::vector<double>>& in, int block = 256)
{
    const int channels = static_cast<int>(in.size());
    ovxcSampleBuffer<tFLOAT> buffers[2];
    buffers[0].grow(block);
    buffers[1].grow(block);
    std::vector<std::vector<tFLOAT>> out(in.size(), std::vector<tFLOAT>(in[0].size()));
    std::size_t allocations = 0;
    for (std::size_t at = 0; at < in[0].size(); at += static_cast<std::size_t>(block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in[0].size() - at));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffers[c].data[i] = static_cast<tFLOAT>(in[static_cast<std::size_t>(c)][at + static_cast<std::size_t>(i)]);
        {
            ovxAllocGuard armed;
            module.processBlock(buffers, n, channels);
            if (at > 0)
                allocations += armed.allocations();
        }
        for (int c = 0; c < channels; ++c)
            std::copy(buffers[c].data, buffers[c].data + n,
                      out[static_cast<std::size_t>(c)].begin() + static_cast<std::ptrdiff_t>(at));
    }
    EXPECT_EQ(allocations, 0u) << "processBlock allocated";
    return out;
}

// The host may cut the stream into blocks of any size: two fresh modules from `make` played the
// same stereo noise (another noise on each channel, with a NaN and an infinity in it) in blocks
// of 256 and of each size in `blocks` give the same bits, and the samples that are not finite
// numbers come out as they came in. With `channels` 1, the first channel's noise alone.
template <typename tMAKE>
void ovxExpectBlockSizesKeepTheBits(tMAKE&& make, std::initializer_list<int> blocks, std::size_t channels = 2)
{
    constexpr int kFrames = 700;
    std::vector<std::vector<double>> in(2, std::vector<double>(kFrames));
    std::uint32_t state = 12345u;
    for (std::vector<double>& channel : in)
        for (double& v : channel)
        {
            state = state * 1664525u + 1013904223u;
            v = 0.5 * (static_cast<double>(state >> 8) / 8388608.0 - 1.0);
        }
    in[0][130] = std::numeric_limits<double>::quiet_NaN();
    in[1][333] = std::numeric_limits<double>::infinity();
    in[0][600] = -std::numeric_limits<double>::infinity();
    in.resize(channels);
    auto first = make();
    const auto expected = ovxRunModuleChannels(*first, in, 256);
    EXPECT_TRUE(std::isnan(expected[0][130]));
    EXPECT_TRUE(std::isinf(expected[0][600]));
    if (channels > 1)
    {
        EXPECT_TRUE(std::isinf(expected[1][333]));
    }
    for (int block : blocks)
    {
        auto module = make();
        const auto out = ovxRunModuleChannels(*module, in, block);
        for (std::size_t c = 0; c < channels; ++c)
        {
            std::size_t differing = 0;
            for (std::size_t i = 0; i < out[c].size(); ++i)
                differing += std::memcmp(&out[c][i], &expected[c][i], sizeof(out[c][i])) != 0;
            EXPECT_EQ(differing, 0u) << "blocks of " << block << ", channel " << c;
        }
    }
}

// Runs a module directly on a mono signal in blocks of `block` samples, the signal on each of
// `channels` channels; the first channel's output.
template <typename tFLOAT, int tQUALITYMODE>
std::vector<tFLOAT> ovxRunModule(ovxcModuleCore<tFLOAT, tQUALITYMODE>& module, const std::vector<double>& in,
                                 int block = 256, int channels = 1)
{
    return ovxRunModuleChannels(module, std::vector<std::vector<double>>(static_cast<std::size_t>(channels), in), block)[0];
}

// A block goes into a module in the chain, through a program chunk into an empty chain and back
// out, then into a bank (saved under `bankName` as bank `bankNumber`) and back; both times the
// module's block reads back byte for byte.
template <typename tFLOAT, int tQUALITYMODE>
void ovxExpectBlockSurvivesChunkAndBank(const std::string& name, const ovxBytes& block, const char* bankName,
                                        int bankNumber)
{
    ovxModuleRig<tFLOAT, tQUALITYMODE> rig(48000.0f);
    ovxcModuleCore<tFLOAT, tQUALITYMODE>* module = rig.insert(name);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(static_cast<int>(block.size()), module->presetDataSize());
    module->unprepare();
    ASSERT_TRUE(module->setPresetBlock(block.data(), static_cast<int>(block.size())));
    module->prepare();
    ASSERT_EQ(ovxPresetBlockOf(*module), block) << "the block is not stable through a prepare";

    const ovxBytes chunk = rig.programChunk();
    ASSERT_TRUE(rig.engine.loadEmptyPreset());
    ASSERT_EQ(rig.engine.getModuleCount(), 0);
    ASSERT_TRUE(rig.engine.setPreset(chunk.data(), static_cast<int>(chunk.size()), false));
    ASSERT_EQ(rig.engine.getModuleCount(), 1);
    EXPECT_EQ(ovxPresetBlockOf(*rig.engine.modules().back()), block) << "through the program chunk";
    EXPECT_EQ(rig.programChunk(), chunk);

    const int program = rig.engine.saveProgramToBank(bankName, bankNumber, "Block", -1);
    ASSERT_GE(program, 0);
    ASSERT_TRUE(rig.engine.loadEmptyPreset());
    ASSERT_TRUE(rig.engine.selectBank(bankNumber));
    ASSERT_TRUE(rig.engine.loadProgram(program));
    ASSERT_EQ(rig.engine.getModuleCount(), 1);
    EXPECT_EQ(ovxPresetBlockOf(*rig.engine.modules().back()), block) << "through the bank";
}

// The values a damaged or hand-made preset may hold in a 32-bit field.
inline const std::vector<std::uint32_t>& ovxHostileWords()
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
            0xffffffffu, 2006u,
        };
    }();
    return words;
}

// How a module meets damaged blocks: the signal it plays on each of its channels, the channel
// count, whether the all-fields rotations cover every 4-byte field of the block or only the
// offsets under test, the words tried and the host rate.
struct ovxHostileBlockRun
{
    std::vector<double> input;
    int channels = 1;
    bool rotateEveryField = false;
    std::vector<std::uint32_t> words = ovxHostileWords();
    float hostRate = 48000.0f;
};

// Every hostile word in every field at `offsets` of the default block, one field at a time, then
// the fields at once in rotations; also a shorter block (refused: the module keeps its defaults and
// says so) and an over-long one. Each block goes into a module through the core's preset
// operation, the module is prepared and plays the run's input: the output stays finite and within
// `bound` (a damaged value is held where it acts, so the bound is what the loudest settings give),
// every parameter read stays finite.
template <typename tFLOAT, int tQUALITYMODE>
void ovxExpectHostileBlocksStayFinite(const std::string& name, const std::vector<std::size_t>& offsets, double bound,
                                      const ovxHostileBlockRun& how)
{
    using Module = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    ovxModuleRig<tFLOAT, tQUALITYMODE> rig(how.hostRate);
    const ovxBytes intact = ovxModuleBlobOf(*rig.create(name), OVX_PRESET_KIND_MODULE);

    auto run = [&](const ovxBytes& blob, const std::string& label) {
        SCOPED_TRACE(label);
        std::unique_ptr<Module> module = rig.create(name);
        ASSERT_NE(module, nullptr);
        module->setModulePreset(blob.data(), static_cast<int>(blob.size()), OVX_PRESET_KIND_MODULE);
        if (how.channels > 1)
            module->setChannelMode(how.channels);
        module->prepare();
        const auto out =
            ovxRunModuleChannels(*module, std::vector<std::vector<double>>(static_cast<std::size_t>(how.channels), how.input));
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

    const std::vector<std::uint32_t>& words = how.words;
    for (std::size_t offset : offsets)
        for (std::size_t k = 0; k < words.size(); ++k)
        {
            ovxBytes blob = intact;
            std::memcpy(blob.data() + OVX_PRESET_HEADER_MODULE + offset, &words[k], 4);
            run(blob, "field at " + std::to_string(offset) + ", word " + std::to_string(k));
            if (::testing::Test::HasFatalFailure())
                return;
        }
    std::vector<std::size_t> rotated = offsets;
    if (how.rotateEveryField)
    {
        rotated.clear();
        for (std::size_t at = 0; at + 4 <= intact.size() - OVX_PRESET_HEADER_MODULE; at += 4)
            rotated.push_back(at);
    }
    for (std::size_t k = 0; k < words.size(); ++k)
    {
        ovxBytes blob = intact;
        for (std::size_t offset : rotated)
            std::memcpy(blob.data() + OVX_PRESET_HEADER_MODULE + offset, &words[(k + offset / 4) % words.size()], 4);
        run(blob, "all fields hostile, rotation " + std::to_string(k));
    }
    run(ovxBytes(intact.begin(), intact.end() - 4), "four bytes short");

    // A shorter stored block is refused and says so: the module is left at its defaults (the bytes
    // without a default keep what they held), never at a mix of old and new settings.
    {
        SCOPED_TRACE("a shorter block is refused");
        const ovxBytes filled(intact.size() - OVX_PRESET_HEADER_MODULE, 0x11);
        std::unique_ptr<Module> module = rig.create(name);
        std::unique_ptr<Module> reference = rig.create(name);
        module->setPresetBlock(filled.data(), static_cast<int>(filled.size()));
        reference->setPresetBlock(filled.data(), static_cast<int>(filled.size()));
        reference->setPresetBlock(nullptr, 0);
        ovxBytes shorter = intact;
        shorter.resize(shorter.size() - 4);
        EXPECT_FALSE(module->setModulePreset(shorter.data(), static_cast<int>(shorter.size()), OVX_PRESET_KIND_MODULE));
        EXPECT_EQ(ovxPresetBlockOf(*module), ovxPresetBlockOf(*reference));
    }

    ovxBytes longer = intact;
    longer.insert(longer.end(), 256, 0xff);
    run(longer, "256 bytes too long");
}

// What a player hears as a module preset is loaded over a playing module the way its panel loads
// one (unprepared, the preset set, prepared again), the engine's fades in and out around every
// block: noise at 0.3 on both channels in blocks of 10 ms, 0.5 s through the module make(from)
// gives, then 1 s after loading the preset of the one make(to) gives. overHeldDb is the peak after
// the load over the louder of the two settings held (each settled for 0.5 s, then 1 s), in dB;
// overHeldOrStartedDb the same over the loudest of the two held or started from rest.
// make returns a module not yet prepared; a setting is any number the caller's make reads.
template <typename tFLOAT, int tQUALITYMODE>
class ovxPresetLoadWhilePlaying
{
public:
    using Module = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Make = std::function<std::unique_ptr<Module>(int setting)>;
    ovxPresetLoadWhilePlaying(float hostRate, Make make)
        : m_frames(static_cast<int>(hostRate * 0.01f)), m_make(std::move(make))
    {
        m_buffers[0].grow(m_frames);
        m_buffers[1].grow(m_frames);
    }
    double overHeldDb(int from, int to)
    {
        const double after = loadedPeak(from, to);
        return 20.0 * std::log10(after / std::max(held(from), held(to)));
    }
    // The same load's peak over the loudest of the two settings held or started from rest (the
    // peak of the first 1.5 s from a preparation): for a module whose dynamics take their time to
    // settle on a new level after a load as they do at the start.
    double overHeldOrStartedDb(int from, int to)
    {
        const double after = loadedPeak(from, to);
        return 20.0 * std::log10(after / std::max({held(from), held(to), started(from), started(to)}));
    }

private:
    double loadedPeak(int from, int to)
    {
        std::unique_ptr<Module> module = m_make(from);
        module->prepare();
        const ovxBytes blob = ovxModuleBlobOf(*m_make(to), OVX_PRESET_KIND_MODULE);
        ovxTestSignals::Noise noise(9);
        play(*module, noise, 0.5);
        module->unprepare();
        if (!module->setModulePreset(blob.data(), static_cast<int>(blob.size()), OVX_PRESET_KIND_MODULE))
            ADD_FAILURE() << "the preset was refused";
        module->prepare();
        return play(*module, noise, 1.0);
    }
    double play(Module& module, ovxTestSignals::Noise& noise, double seconds)
    {
        double peak = 0;
        for (int k = 0; k * 0.01 < seconds; ++k)
        {
            for (int i = 0; i < m_frames; ++i)
                m_buffers[0].data[i] = m_buffers[1].data[i] = tFLOAT(0.3 * noise.next());
            module.applyFades(m_buffers, m_frames, 2, true);
            module.processBlock(m_buffers, m_frames, 2);
            module.applyFades(m_buffers, m_frames, 2, false);
            for (int i = 0; i < m_frames; ++i)
                peak = std::max(peak, std::fabs(double(m_buffers[0].data[i])));
        }
        return peak;
    }
    double held(int setting) { return settingPeak(m_held, setting, 0.5, 1.0); }
    double started(int setting) { return settingPeak(m_started, setting, 0.0, 1.5); }
    // The setting's peak over `seconds` after `settle` seconds from its preparation, kept in peaks.
    double settingPeak(std::map<int, double>& peaks, int setting, double settle, double seconds)
    {
        auto [at, fresh] = peaks.try_emplace(setting, 0.0);
        if (fresh)
        {
            std::unique_ptr<Module> module = m_make(setting);
            module->prepare();
            ovxTestSignals::Noise noise(9);
            play(*module, noise, settle);
            at->second = play(*module, noise, seconds);
        }
        return at->second;
    }

    int m_frames;
    Make m_make;
    ovxcSampleBuffer<tFLOAT> m_buffers[2];
    std::map<int, double> m_held;
    std::map<int, double> m_started;
};
