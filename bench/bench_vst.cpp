// The plug-in wrapper's cost: a stereo block of 256 frames through SonderixVst.so's
// processReplacing (the host's call into the loaded library, through the wrapper, to its engine)
// beside an engine of the same build and its own processReplacing, alternating in one loop, empty
// chain, 48 kHz, in both builds. Ends with the ratio plug-in / engine over all blocks (totals of
// every run, repetitions included); the wrapper's overhead is that ratio less one.

#include "Snd3Native_Nova.h"
#include "ovxBenchTimes.h"
#include "ovxBenchInstallation.h"
#include "ovxFormatWrapper.h"
#include "ovxVstInterface.h"

#include <benchmark/benchmark.h>

#include <wx/filename.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kFrames = 256;

ovxBenchInstallation& installation()
{
    static bool once = [] {
        unsetenv("DISPLAY");  // the plug-in needs no windows here
        return true;
    }();
    (void)once;
    return ovxBenchInstallation::get();
}

struct StereoBlock
{
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
    float* channels[2] = {left.data(), right.data()};
    StereoBlock()
    {
        for (int i = 0; i < kFrames; ++i)
        {
            left[static_cast<std::size_t>(i)] = 0.25f * static_cast<float>((i * 37) % 101) / 101.0f;
            right[static_cast<std::size_t>(i)] = -left[static_cast<std::size_t>(i)];
        }
    }
};

VstIntPtr benchHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Totals of the side-by-side runs, per build: engine and plug-in nanoseconds.
struct Totals
{
    double engine = 0.0;
    double plugin = 0.0;
};
Totals g_totals[2];

using Clock = std::chrono::steady_clock;

double nanoseconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::nano>(to - from).count();
}

// Each iteration runs one block through the engine and one through the plug-in, alternating which
// goes first, so that both see the same machine at the same moment.
template <typename tENGINE, bool tMIXDOWN>
void BM_SideBySide(benchmark::State& state)
{
    installation().qualityMode(tMIXDOWN);
    ovxFormatWrapperLive wrapper;
    auto engine = std::make_unique<tENGINE>(&wrapper);
    engine->postCtor(-1, -1);
    engine->setChannels(2);
    engine->setExternalSampleRate(48000.0f);
    engine->prepareProcessing();

    void* library = dlopen(OVX_VST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    auto entry = library ? reinterpret_cast<VstPluginMainProc>(dlsym(library, "VSTPluginMain")) : nullptr;
    AEffect* effect = entry ? entry(benchHost) : nullptr;
    if (!effect)
    {
        state.SkipWithError("SonderixVst.so did not load");
        return;
    }
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher(effect, effSetBlockSize, 0, kFrames, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);

    StereoBlock engineBlock, pluginBlock;
    for (int warm = 0; warm < 2000; ++warm)  // past the start-up fades
    {
        engine->processReplacing(engineBlock.channels, engineBlock.channels, kFrames);
        effect->processReplacing(effect, pluginBlock.channels, pluginBlock.channels, kFrames);
    }
    Totals& totals = g_totals[tMIXDOWN ? 1 : 0];
    bool engineFirst = true;
    for (auto _ : state)
    {
        for (int turn = 0; turn < 2; ++turn)
        {
            const Clock::time_point start = Clock::now();
            if (engineFirst == (turn == 0))
            {
                engine->processReplacing(engineBlock.channels, engineBlock.channels, kFrames);
                totals.engine += nanoseconds(start, Clock::now());
            }
            else
            {
                effect->processReplacing(effect, pluginBlock.channels, pluginBlock.channels, kFrames);
                totals.plugin += nanoseconds(start, Clock::now());
            }
        }
        engineFirst = !engineFirst;
        benchmark::DoNotOptimize(engineBlock.left.data());
        benchmark::DoNotOptimize(pluginBlock.left.data());
        benchmark::ClobberMemory();
    }
    state.counters["plugin/engine"] = totals.engine > 0 ? totals.plugin / totals.engine : 0.0;

    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    dlclose(library);
}

void printRatios(const ovxBenchTimes&)
{
    std::printf("\nprocessReplacing of %d frames, empty chain, side by side in one loop: plug-in (host -> "
                "wrapper -> engine) against the engine alone\n", kFrames);
    std::printf("%-10s %14s %14s %8s\n", "build", "plug-in ns", "engine ns", "ratio");
    const char* const builds[2] = {"real-time", "mix-down"};
    for (int b = 0; b < 2; ++b)
        if (g_totals[b].engine > 0)
            std::printf("%-10s %14.0f %14.0f %8.3f\n", builds[b], g_totals[b].plugin, g_totals[b].engine,
                        g_totals[b].plugin / g_totals[b].engine);
}
}  // namespace

BENCHMARK_TEMPLATE(BM_SideBySide, Snd3Native_Nova<float, 0>, false);
BENCHMARK_TEMPLATE(BM_SideBySide, Snd3Native_Nova<double, 1>, true);

int main(int argc, char** argv)
{
    return ovxBenchMain(argc, argv, printRatios);
}
