// What the tests of the tool modules share: a product engine at a host rate that creates the
// modules, a stand-in for a module's panel (the tuners analyse only while they have one), and the
// two builds as types for the typed tests.
#pragma once

#include "Snd3Native_Nova.h"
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

using Bytes = std::vector<unsigned char>;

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

// A product engine at one host rate, prepared, two channels; it creates modules of the catalogue.
template <typename B>
struct ToolRig
{
    using Engine = Snd3Native_Nova<typename B::Sample, B::QualityMode>;
    ovxTestInstallation installation;
    ovxRecordingResponder boxes;
    ovxFormatWrapperLive wrapper;
    Engine engine{&wrapper};

    explicit ToolRig(float hostRate = 44100.0f)
    {
        engine.postCtor(-1, -1);
        engine.setChannels(2);
        engine.setExternalSampleRate(hostRate);
        engine.prepareProcessing();
    }
    // The rate the engine's modules run at.
    double moduleRate() { return static_cast<double>(engine.getSampleRate()); }

    // A new, unprepared module of the catalogue owned by the caller, as its own class.
    template <template <typename, int> class tMODULE>
    std::unique_ptr<tMODULE<typename B::Sample, B::QualityMode>> create(const char* name)
    {
        typename B::Module* module = engine.createNewModule(wxString(name));
        return std::unique_ptr<tMODULE<typename B::Sample, B::QualityMode>>(
            dynamic_cast<tMODULE<typename B::Sample, B::QualityMode>*>(module));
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
    std::unique_ptr<unsigned char[]> copy(module.OnGetPreset());
    return Bytes(copy.get(), copy.get() + module.presetDataSize());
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
