// The engine's fixed cost per block: processReplacing on an empty chain, stereo, in both builds.
// Counters: time_per_frame per host frame; realtime_factor how many times faster than real time
// at 48 kHz; load_pct_48k the percentage of one core taken at 48 kHz.

#include "Snd3Native_Nova.h"
#include "ovxBenchInstallation.h"
#include "ovxFormatWrapper.h"

#include <benchmark/benchmark.h>

#include <wx/filename.h>
#include <wx/init.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Measures what one processReplacing call costs when no module has been added to the engine. Each
// registered function picks an engine type and hands over to emptyChain, which builds the engine,
// warms it up and times stereo blocks of 64, 256 or 1024 frames. The installation is fetched
// before the engine is constructed, and the sample rate and channel count are set before
// prepareProcessing.
ovxBenchInstallation& installation()
{
    return ovxBenchInstallation::get();
}

template <typename tENGINE>
void emptyChain(benchmark::State& state)
{
    installation();
    const int frames = static_cast<int>(state.range(0));
    ovxFormatWrapperLive wrapper;
    // The engine is given the wrapper's address. The wrapper is declared first, so it is destroyed
    // after the engine.
    auto engine = std::make_unique<tENGINE>(&wrapper);
    engine->postCtor(-1, -1);
    engine->setChannels(2);
    engine->setExternalSampleRate(48000.0f);
    engine->prepareProcessing();
    engine->setOutputLimiter(true);

    std::vector<float> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
    {
        // The remainder runs from 0 to 100, so samples stay between 0 and about 0.2475; i = 1
        // gives 0.25 * 37 / 101, about 0.092. The right channel is the negated left.
        left[static_cast<std::size_t>(i)] = 0.25f * static_cast<float>((i * 37) % 101) / 101.0f;
        right[static_cast<std::size_t>(i)] = -left[static_cast<std::size_t>(i)];
    }
    float* channels[2] = {left.data(), right.data()};
    for (int warm = 0; warm < 2000; ++warm)  // past the start-up fade
        engine->processReplacing(channels, channels, frames);

    for (auto _ : state)
    {
        // Input and output are the same arrays, so each block starts from what the previous one
        // left there.
        engine->processReplacing(channels, channels, frames);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    const double processed = static_cast<double>(state.iterations()) * frames;
    // Rate plus invert yields elapsed time divided by frames, in seconds per frame.
    state.counters["time_per_frame"] =
        benchmark::Counter(processed, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter(processed / 48000.0, benchmark::Counter::kIsRate);
    // 4.8e6 is 48000 * 100, which turns the quotient into a percentage: 48000 frames processed in
    // 0.01 s give 0.01 / 0.01 = 1 percent.
    state.counters["load_pct_48k"] =
        benchmark::Counter(processed / 4.8e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void realtimeEngine(benchmark::State& state)
{
    emptyChain<Snd3Native_Nova<float, 0>>(state);
}
void mixdownEngine(benchmark::State& state)
{
    emptyChain<Snd3Native_Nova<double, 1>>(state);
}
}  // namespace

BENCHMARK(realtimeEngine)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(mixdownEngine)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK_MAIN();
