// What each module of the catalogue costs: its processBlock on fixed noise at a 48 kHz host rate,
// 256-frame host blocks, in both engines (the mix-down engine runs four times the frames), with
// the module's own channel count (a mono module gets the mono fold, as in the chain; with
// OVX_BENCH_STEREO=1 in the environment every module runs in stereo mode, as a user may set a mono
// one) and its default settings over the factory content. Every registered module is measured; a
// module joins by registering. Ends with one row a module: nanoseconds per host stereo sample in
// each engine and the real-time engine's share of one core at 48 kHz.

#include "Snd3Catalogue.h"
#include "Snd3Native_Nova.h"
#include "ovxBenchIdlePanel.h"
#include "ovxBenchInstallation.h"
#include "ovxBenchSignals.h"
#include "ovxBenchTimes.h"
#include "ovxEditorAccess.h"
#include "ovxFormatWrapper.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kHostFrames = 256;
constexpr float kHostRate = 48000.0f;

// One scratch installation for the run, holding links to the build's factory content.
ovxBenchInstallation& installation()
{
    return ovxBenchInstallation::withFactoryContent(OVX_BENCH_DATA_DIR);
}

std::vector<std::string>& moduleNames()
{
    static std::vector<std::string> names;
    return names;
}

// Modules that analyse their input only while their panel shows it (the tuners): measured as they
// run in a chain nobody looks at, and again with a panel open.
const char* const kAnalyseWhilePanelOpen[] = {"utl_tuner", "utl_multi_tuner"};
const char* const kPanelOpen = " (panel open)";

using BenchPanel = ovxBenchIdlePanel;

template <typename tFLOAT, int tQUALITYMODE>
void moduleCost(benchmark::State& state, const std::string& name, bool panelOpen = false)
{
    installation();
    ovxFormatWrapperLive wrapper;
    auto engine = std::make_unique<Snd3Native_Nova<tFLOAT, tQUALITYMODE>>(&wrapper);
    engine->postCtor(-1, -1);
    engine->setChannels(2);
    engine->setExternalSampleRate(kHostRate);
    engine->prepareProcessing();
    std::unique_ptr<ovxcModuleCore<tFLOAT, tQUALITYMODE>> module(engine->createNewModule(wxString(name)));
    if (!module)
    {
        state.SkipWithError("the catalogue could not create it");
        return;
    }
    BenchPanel panel;
    if (panelOpen)
        module->setPanel(&panel);
    // OVX_BENCH_STEREO=1: every module in stereo mode (as a user may set a mono module).
    if (const char* stereo = std::getenv("OVX_BENCH_STEREO"); stereo && std::string(stereo) == "1")
        module->setChannelMode(2);
    module->prepare();
    const int frames = tQUALITYMODE == 1 ? 4 * kHostFrames : kHostFrames;
    const int channels = module->getChannelMode() == 1 ? 1 : 2;
    const std::vector<float> noise = ovxBenchNoise(static_cast<std::size_t>(frames) * 16);
    const std::vector<tFLOAT> input(noise.begin(), noise.end());
    ovxcSampleBuffer<tFLOAT> buffers[2];
    buffers[0].grow(frames);
    buffers[1].grow(frames);
    std::size_t at = 0;
    auto block = [&] {
        for (int c = 0; c < 2; ++c)
            std::copy(input.begin() + static_cast<std::ptrdiff_t>(at),
                      input.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(frames)), buffers[c].data);
        at = (at + static_cast<std::size_t>(frames)) % (input.size() - static_cast<std::size_t>(frames));
        module->processBlock(buffers, frames, channels);
    };
    for (int warm = 0; warm < 50; ++warm)
        block();
    for (auto _ : state)
    {
        block();
        benchmark::DoNotOptimize(buffers[0].data);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_host_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kHostFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void printTable(const ovxBenchTimes& times)
{
    std::printf("\nModules at a 48 kHz host rate, 256-frame host blocks (CPU time per host stereo sample)\n");
    std::printf("%-26s %14s %16s %14s\n", "module", "real-time ns", "share of a core", "mix-down ns");
    for (const std::string& name : moduleNames())
    {
        const double realtime = times.time("module/realtime/" + name + "/");
        const double mixdown = times.time("module/mixdown/" + name + "/");
        if (realtime < 0)
            continue;
        const double perSample = realtime / kHostFrames;
        std::printf("%-26s %14.1f %15.2f%% %14.1f\n", name.c_str(), perSample, perSample * kHostRate * 1e-9 * 100.0,
                    mixdown / kHostFrames);
    }
}

} // namespace

int main(int argc, char** argv)
{
    ovxModuleCoreList list;
    snd3RegisterModules(list);
    for (const MODULE_CORE_INFO& info : list)
    {
        if (info.name.empty())
            continue;
        const std::string name = info.name.ToStdString();
        moduleNames().push_back(name);
        benchmark::RegisterBenchmark(("module/realtime/" + name).c_str(),
                                     [name](benchmark::State& s) { moduleCost<float, 0>(s, name); });
        benchmark::RegisterBenchmark(("module/mixdown/" + name).c_str(),
                                     [name](benchmark::State& s) { moduleCost<double, 1>(s, name); });
        for (const char* analysing : kAnalyseWhilePanelOpen)
        {
            if (name != analysing)
                continue;
            const std::string open = name + kPanelOpen;
            moduleNames().push_back(open);
            benchmark::RegisterBenchmark(("module/realtime/" + open).c_str(),
                                         [name](benchmark::State& s) { moduleCost<float, 0>(s, name, true); });
            benchmark::RegisterBenchmark(("module/mixdown/" + open).c_str(),
                                         [name](benchmark::State& s) { moduleCost<double, 1>(s, name, true); });
        }
    }
    return ovxBenchMain(argc, argv, printTable);
}
