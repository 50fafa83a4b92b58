// Per-sample cost of the RMS compressor core (detector power, computeGain, gain on two channels)
// beside the cheapest envelope follower a compressor could have (a one-pole peak smoother), in
// both engine precisions. Ends with a table of ns per sample frame and the ratio.

#include "ovxBenchTimes.h"
#include "ovxCompressorRMS.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 4096;

template <typename T>
struct StereoBlock
{
    std::vector<T> left, right;
    StereoBlock() : left(kFrames), right(kFrames)
    {
        // A guitar-like level: decaying bursts of noise, so the envelope both attacks and releases.
        std::mt19937 generator(3);
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        for (int i = 0; i < kFrames; ++i)
        {
            const double envelope = std::exp(-double(i % 1024) / 200.0);
            left[i] = static_cast<T>(envelope * uniform(generator));
            right[i] = static_cast<T>(envelope * uniform(generator));
        }
    }
};

template <typename T, int n>
void BM_CompressorRMS(benchmark::State& state)
{
    StereoBlock<T> in;
    std::vector<T> outLeft(kFrames), outRight(kFrames);
    ovxCompressorRMS<T, n> compressor;
    compressor.setSampleRate(T(44100));
    compressor.setAttack(T(5));
    compressor.setRelease(T(120));
    compressor.setRatio(T(0.25));
    compressor.setThresholdDb(T(-24));
    compressor.resetState();
    for (auto _ : state)
    {
        for (int i = 0; i < kFrames; ++i)
        {
            const T l = in.left[i], r = in.right[i];
            const T gain = compressor.computeGain(l * l + r * r);
            outLeft[i] = l * gain;
            outRight[i] = r * gain;
        }
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// Baseline: |x| smoothed by one pole, applied as a gain; no logarithm, no exponential.
template <typename T, int n>
void BM_OnePoleFollower(benchmark::State& state)
{
    StereoBlock<T> in;
    std::vector<T> outLeft(kFrames), outRight(kFrames);
    const T coefficient = T(std::exp(-1000.0 / (5.0 * 44100.0)));
    T envelope = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kFrames; ++i)
        {
            const T l = in.left[i], r = in.right[i];
            const T peak = std::fabs(l) > std::fabs(r) ? std::fabs(l) : std::fabs(r);
            envelope = peak + (envelope - peak) * coefficient;
            const T gain = T(1) / (T(1) + envelope);
            outLeft[i] = l * gain;
            outRight[i] = r * gain;
        }
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK_TEMPLATE(BM_CompressorRMS, float, 0);
BENCHMARK_TEMPLATE(BM_OnePoleFollower, float, 0);
BENCHMARK_TEMPLATE(BM_CompressorRMS, double, 1);
BENCHMARK_TEMPLATE(BM_OnePoleFollower, double, 1);

void printRatios(const ovxBenchTimes& times)
{
    std::printf("\nRMS compressor against a one-pole follower, %d stereo frames per run (CPU time)\n", kFrames);
    std::printf("%-8s %16s %16s %8s\n", "type", "compressor ns", "one-pole ns", "ratio");
    for (const char* instance : {"float, 0", "double, 1"})
    {
        const std::string suffix = std::string("<") + instance + ">/";
        const double ours = times.time("BM_CompressorRMS" + suffix);
        const double baseline = times.time("BM_OnePoleFollower" + suffix);
        if (ours < 0 || baseline < 0)
            continue;
        std::printf("%-8s %16.2f %16.2f %8.2f\n", instance, ours / kFrames, baseline / kFrames, ours / baseline);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return ovxBenchMain(argc, argv, printRatios);
}
