// A product engine with one module, for the per-module tests: the module created or put into the
// chain by its catalogue name, its preset block read and written byte for byte, carried through a
// program chunk and a bank, and a signal played through the engine's processReplacing.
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

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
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

    // The signal on both host channels through processReplacing in blocks; the left output. With
    // `guard`, every block after the first (which sizes the engine's buffers) allocates nothing.
    std::vector<float> play(const std::vector<double>& in, int block, bool guard = true)
    {
        std::vector<float> out(in.size());
        std::vector<float> l(static_cast<std::size_t>(block)), r(static_cast<std::size_t>(block));
        std::size_t allocations = 0;
        for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block))
        {
            const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - at));
            for (int i = 0; i < n; ++i)
                l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] =
                    static_cast<float>(in[at + static_cast<std::size_t>(i)]);
            float* io[2] = {l.data(), r.data()};
            {
                ovxAllocGuard armed;
                engine.processReplacing(io, io, n);
                if (at > 0)
                    allocations += armed.allocations();
            }
            std::copy(l.begin(), l.begin() + n, out.begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (guard)
        {
            EXPECT_EQ(allocations, 0u) << "processReplacing allocated";
        }
        return out;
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

// Runs a module directly on a mono signal in blocks of `block` samples (channel mode 1); the
// allocation checker is armed around every processBlock after the first.
template <typename tFLOAT, int tQUALITYMODE>
std::vector<tFLOAT> ovxRunModule(ovxcModuleCore<tFLOAT, tQUALITYMODE>& module, const std::vector<double>& in,
                                 int block = 256, int channels = 1)
{
    ovxcSampleBuffer<tFLOAT> buffers[2];
    buffers[0].grow(block);
    buffers[1].grow(block);
    std::vector<tFLOAT> out(in.size());
    std::size_t allocations = 0;
    bool first = true;
    for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - at));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffers[c].data[i] = static_cast<tFLOAT>(in[at + static_cast<std::size_t>(i)]);
        {
            ovxAllocGuard armed;
            module.processBlock(buffers, n, channels);
            if (!first)
                allocations += armed.allocations();
        }
        first = false;
        std::copy(buffers[0].data, buffers[0].data + n, out.begin() + static_cast<std::ptrdiff_t>(at));
    }
    EXPECT_EQ(allocations, 0u) << "processBlock allocated";
    return out;
}
