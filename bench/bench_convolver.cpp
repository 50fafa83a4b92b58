// The FFT convolver at order 9 (blocks and partitions of 256, FFT 512) with a 0.5 s and a 2 s
// impulse at 48 kHz, beside zita-convolver set up with the same partition size (one uniform
// level: quantum, smallest and largest partition 256) and the same impulse, one channel, blocks
// of 256 samples. Ends with ours / theirs per impulse, and splits our block time into the
// transforms with their overhead (a one-partition impulse) and the spectral multiply-adds.

#include "ovxBenchConvolvers.h"
#include "ovxBenchTimes.h"
#include "ovxcFFTConvolver.h"

#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;
constexpr int kOrder = 9;

// A decaying noise tail: a room-like impulse of the given length.
std::vector<float> impulse(int frames)
{
    std::mt19937 generator(29);
    std::normal_distribution<float> gauss(0.0f, 0.3f);
    std::vector<float> h(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        h[static_cast<std::size_t>(i)] = gauss(generator) * std::exp(-6.9f * float(i) / float(frames));
    return h;
}

std::vector<float> input(int frames)
{
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (float& v : x)
        v = uniform(generator);
    return x;
}

// Our convolver with the impulse handed over as it stands (no trimming, resampling or
// normalising), full rate, wet only.
template <typename T>
std::unique_ptr<ovxBenchFFTConvolver<T>> ours(const std::vector<float>& h)
{
    std::vector<T> samples(h.begin(), h.end());
    return ovxBenchLoadedFFTConvolver(samples.data(), static_cast<int>(samples.size()), float(kRate), kBlock);
}

template <typename T>
void BM_Ours(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0)) * kRate / 1000;
    auto conv = ours<T>(impulse(frames));
    const std::vector<float> x = input(kBlock * 64);
    std::vector<T> block(kBlock);
    std::size_t position = 0;
    for (auto _ : state)
    {
        std::copy(x.begin() + static_cast<std::ptrdiff_t>(position),
                  x.begin() + static_cast<std::ptrdiff_t>(position + kBlock), block.begin());
        position = (position + kBlock) % x.size();
        T* channels[1] = {block.data()};
        conv->processBuffers(channels, kBlock, 1);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.counters["partitions"] = conv->m_iPartitions;
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_Zita(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0)) * kRate / 1000;
    std::vector<float> h = impulse(frames);
    Convproc zita;
    zita.set_options(Convproc::OPT_FFTW_MEASURE | Convproc::OPT_VECTOR_MODE);
    if (zita.configure(1, 1, static_cast<uint32_t>(frames), kBlock, kBlock, kBlock, 0.0f) != 0
        || zita.impdata_create(0, 0, 1, h.data(), 0, frames) != 0 || zita.start_process(0, 0) != 0)
    {
        state.SkipWithError("zita-convolver refused the set-up");
        return;
    }
    const std::vector<float> x = input(kBlock * 64);
    std::size_t position = 0;
    for (auto _ : state)
    {
        std::copy(x.begin() + static_cast<std::ptrdiff_t>(position),
                  x.begin() + static_cast<std::ptrdiff_t>(position + kBlock), zita.inpdata(0));
        position = (position + kBlock) % x.size();
        zita.process(true);
        benchmark::DoNotOptimize(zita.outdata(0));
        benchmark::ClobberMemory();
    }
    zita.stop_process();
    zita.cleanup();
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// 5 ms stands for "shorter than one partition": the transforms and the per-block overhead.
void impulses(benchmark::internal::Benchmark* b)
{
    for (int ms : {5, 500, 2000})
        b->Arg(ms);
}

BENCHMARK_TEMPLATE(BM_Ours, float)->Apply(impulses);
BENCHMARK(BM_Zita)->Apply(impulses);
BENCHMARK_TEMPLATE(BM_Ours, double)->Apply(impulses);

void printRatios(const ovxBenchTimes& times)
{
    std::printf("\nOrder-9 FFT convolver (float) against zita-convolver, 256-sample blocks at 48 kHz, "
                "one channel (CPU time per block, median when repeated)\n");
    std::printf("%-10s %12s %12s %8s %14s\n", "impulse", "ours ns", "zita ns", "ratio", "ours double ns");
    const double base = times.time("BM_Ours<float>/5");
    const double zitaBase = times.time("BM_Zita/5");
    for (const int ms : {500, 2000})
    {
        const std::string arg = std::to_string(ms);
        const double ours = times.time("BM_Ours<float>/" + arg);
        const double theirs = times.time("BM_Zita/" + arg);
        const double dbl = times.time("BM_Ours<double>/" + arg);
        if (ours < 0 || theirs < 0)
            continue;
        std::printf("%-10s %12.0f %12.0f %8.2f %14.0f\n", (arg + " ms").c_str(), ours, theirs, ours / theirs, dbl);
        if (base > 0)
        {
            const int partitions = ms * kRate / 1000 / kBlock + 1;
            std::printf("           ours: transforms and overhead %.0f ns (%.0f %%), multiply-adds %.1f ns a "
                        "partition x %d\n",
                        base, 100.0 * base / ours, (ours - base) / (partitions - 1), partitions);
            if (zitaBase > 0)
                std::printf("           zita: transforms and overhead %.0f ns, multiply-adds %.1f ns a partition\n",
                            zitaBase, (theirs - zitaBase) / (partitions - 1));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    return ovxBenchMain(argc, argv, printRatios);
}
