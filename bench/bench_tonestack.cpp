// Per-sample cost of the tone stack, every circuit type in one run (30 stacks, each on the same
// block), beside the cheapest filter a tone control could be: one direct-form biquad. Both
// engine precisions. Ends with a table of ns per sample and the ratio to the biquad.

#include "ovxBenchTimes.h"
#include "ovxcTonestack.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// At 4096 frames the block holds four whole bursts of the 1024-sample envelope below.
constexpr int kFrames = 4096;

// Noise under a decay that restarts every 1024 samples: the envelope is 1 at i = 0, about 0.03 at
// i = 1023 and 1 again at i = 1024. The fixed seed gives both precisions the same signal, apart
// from rounding to T.
template <typename T>
std::vector<T> guitarLikeBlock()
{
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<T> v(kFrames);
    for (int i = 0; i < kFrames; ++i)
        v[i] = static_cast<T>(uniform(generator) * std::exp(-double(i % 1024) / 300.0));
    return v;
}

template <typename T, int n>
void BM_TonestackAllTypes(benchmark::State& state)
{
    const std::vector<T> in = guitarLikeBlock<T>();
    std::vector<T> out(kFrames);
    std::vector<std::unique_ptr<ovxcTonestack<T, n>>> stacks;
    for (int i = 0; i < kToneStackCount; ++i)
    {
        ovxcTonestackRecord r;
        // The record takes the id stored in the name table, so the table's order need not match
        // the type numbers.
        r.typeId = toneStackNames[i].id;
        r.bass = 4;
        r.middle = 6;
        r.treble = 7;
        stacks.push_back(std::make_unique<ovxcTonestack<T, n>>());
        stacks.back()->configure(44100, r);
    }
    for (auto _ : state)
    {
        for (auto& stack : stacks)
        {
            for (int i = 0; i < kFrames; ++i)
                out[i] = stack->process(in[i], 0);
            // Every stack overwrites the same output, so the buffer has to count as read after
            // each one. Otherwise the compiler could drop the work of all but the last.
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kToneStackCount);
}

// Baseline: one biquad in direct form I per sample, the same number of blocks.
template <typename T, int n>
void BM_DirectBiquad(benchmark::State& state)
{
    const std::vector<T> in = guitarLikeBlock<T>();
    std::vector<T> out(kFrames);
    // A stable filter with unity gain at DC: (0.2 + 0.4 + 0.2) / (1 - 0.5 + 0.3) = 1, so its
    // output neither grows nor dies away.
    const T b0 = T(0.2), b1 = T(0.4), b2 = T(0.2), a1 = T(-0.5), a2 = T(0.3);
    for (auto _ : state)
    {
        for (int s = 0; s < kToneStackCount; ++s)
        {
            // The history restarts at zero on each pass, so every pass does identical work.
            T x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (int i = 0; i < kFrames; ++i)
            {
                const T y = b0 * in[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                // The older value moves first; overwriting x1 or y1 before this would lose a
                // sample of history.
                x2 = x1;
                x1 = in[i];
                y2 = y1;
                y1 = y;
                out[i] = y;
            }
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kToneStackCount);
}

// The arguments' spelling becomes part of the benchmark's name, and printRatios looks it up as
// "<float, 0>/". The biquad ignores n and takes it only to have a matching name.
BENCHMARK_TEMPLATE(BM_TonestackAllTypes, float, 0);
BENCHMARK_TEMPLATE(BM_DirectBiquad, float, 0);
BENCHMARK_TEMPLATE(BM_TonestackAllTypes, double, 1);
BENCHMARK_TEMPLATE(BM_DirectBiquad, double, 1);

void printRatios(const ovxBenchTimes& times)
{
    const double samples = double(kFrames) * kToneStackCount;
    std::printf("\nTone stack, all %d circuit types, against one direct-form biquad (CPU time)\n", kToneStackCount);
    std::printf("%-10s %18s %14s %8s\n", "instance", "tone stack ns/smp", "biquad ns/smp", "ratio");
    for (const char* instance : {"float, 0", "double, 1"})
    {
        const std::string suffix = std::string("<") + instance + ">/";
        const double ours = times.time("BM_TonestackAllTypes" + suffix);
        const double baseline = times.time("BM_DirectBiquad" + suffix);
        // A negative time means the benchmark did not run, for instance when a filter left it out,
        // so the row has no ratio to show.
        if (ours < 0 || baseline < 0)
            continue;
        std::printf("%-10s %18.2f %14.2f %8.2f\n", instance, ours / samples, baseline / samples, ours / baseline);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return ovxBenchMain(argc, argv, printRatios);
}
