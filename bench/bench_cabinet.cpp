// The cabinet module's direct-form convolver beside the order-9 FFT convolver (256-sample
// partitions) on the same impulse, one channel, 256-sample blocks: the factory "Default 4x12.ewav"
// conditioned as the cabinet module conditions it, at 48 kHz (the real-time engine) and at
// 192 kHz (the mix-down engine at a 48 kHz host), trimmed at -32 dB and at -48 dB; then longer
// synthetic cabinet-like impulses (10 to 200 ms) to see where a partitioned path starts to pay.
// Both get exactly the same taps; the FFT convolver runs at full rate, wet only.
// Ends with direct / FFT per case (CPU time per block, medians when repeated). The factory 4x12
// at 48 kHz also runs in smaller host blocks.

#include "ovxBenchConvolvers.h"
#include "ovxBenchTimes.h"
#include "ovxcConvolver.h"
#include "ovxcFFTConvolver.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 256;

struct Case
{
    const char* label;
    float rate;
    float trimDb;
    int syntheticMs;   // 0: the factory 4x12
};
const Case kCases[] = {
    {"4x12 at 48 kHz, -32 dB", 48000.0f, -32.0f, 0},  {"4x12 at 48 kHz, -48 dB", 48000.0f, -48.0f, 0},
    {"4x12 at 192 kHz, -32 dB", 192000.0f, -32.0f, 0}, {"10 ms at 48 kHz", 48000.0f, -200.0f, 10},
    {"25 ms at 48 kHz", 48000.0f, -200.0f, 25},        {"50 ms at 48 kHz", 48000.0f, -200.0f, 50},
    {"100 ms at 48 kHz", 48000.0f, -200.0f, 100},      {"200 ms at 48 kHz", 48000.0f, -200.0f, 200},
};

// The taps of a case, conditioned by the cabinet convolver itself.
template <typename T>
std::unique_ptr<ovxcConvolver<T, sizeof(T) == 8>> cabinet(const Case& c)
{
    static wxInitializer toolkit;
    using Conv = ovxcConvolver<T, sizeof(T) == 8>;
    if (c.syntheticMs == 0)
        return std::make_unique<Conv>(wxString(OVX_BENCH_DATA_DIR "/impulses/Default 4x12.ewav"), c.rate, c.trimDb);
    // A decaying noise burst of the given length: a cabinet with a long ring.
    std::mt19937 generator(5);
    std::normal_distribution<float> gauss(0.0f, 0.3f);
    const int frames = c.syntheticMs * static_cast<int>(c.rate) / 1000;
    std::vector<T> h(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        h[static_cast<std::size_t>(i)] = T(gauss(generator) * std::exp(-4.0f * float(i) / float(frames)));
    auto conv = std::make_unique<Conv>();
    conv->setImpulse(h.data(), frames, 1, c.rate, c.rate, c.trimDb);
    return conv;
}

std::vector<float> input()
{
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> x(kBlock * 64);
    for (float& v : x)
        v = uniform(generator);
    return x;
}

// The direct form on a case's taps, 256 frames an iteration in host blocks of `frames` (each
// block a chunk of its own).
template <typename T>
void directInBlocks(benchmark::State& state, const Case& c, int frames)
{
    auto conv = cabinet<T>(c);
    if (!conv->isLoaded())
    {
        state.SkipWithError("the impulse did not load");
        return;
    }
    const std::vector<float> x = input();
    std::vector<T> block(kBlock);
    std::size_t position = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
            block[static_cast<std::size_t>(i)] = T(x[position + static_cast<std::size_t>(i)]);
        position = (position + kBlock) % x.size();
        for (int i = 0; i < kBlock; i += frames)
            conv->processBlock(block.data() + i, frames, 0);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.counters["taps"] = conv->m_iLength;
}

template <typename T>
void BM_Direct(benchmark::State& state)
{
    directInBlocks<T>(state, kCases[state.range(0)], kBlock);
}

// The factory 4x12 at 48 kHz (the first case) in host blocks of state.range(0) frames: live hosts
// run blocks of 32 to 128 frames (BM_Direct<float>/0 is the same in blocks of 256).
void BM_DirectByHostBlock(benchmark::State& state)
{
    directInBlocks<float>(state, kCases[0], static_cast<int>(state.range(0)));
}

template <typename T>
void BM_Partitioned(benchmark::State& state)
{
    const Case& c = kCases[state.range(0)];
    auto taps = cabinet<T>(c);
    if (!taps->isLoaded())
    {
        state.SkipWithError("the impulse did not load");
        return;
    }
    const std::unique_ptr<T[]> h = taps->impulseCopy(0);
    auto conv = ovxBenchLoadedFFTConvolver(h.get(), taps->m_iLength, c.rate, kBlock);
    const std::vector<float> x = input();
    std::vector<T> block(kBlock);
    std::size_t position = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
            block[static_cast<std::size_t>(i)] = T(x[position + static_cast<std::size_t>(i)]);
        position = (position + kBlock) % x.size();
        T* channels[1] = {block.data()};
        conv->processBuffers(channels, kBlock, 1);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.counters["partitions"] = conv->m_iPartitions;
}

void cases(benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i)
        b->Arg(i);
}

BENCHMARK_TEMPLATE(BM_Direct, float)->Apply(cases);
BENCHMARK_TEMPLATE(BM_Partitioned, float)->Apply(cases);
BENCHMARK(BM_DirectByHostBlock)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK_TEMPLATE(BM_Direct, double)->Apply(cases);
BENCHMARK_TEMPLATE(BM_Partitioned, double)->Apply(cases);

void printRatios(const ovxBenchTimes& times)
{
    std::printf("\nCabinet convolver (direct form) against the order-9 FFT convolver on the same taps, one channel,\n"
                "256-sample blocks (CPU time per block; ratio > 1: the partitioned path is faster)\n");
    std::printf("%-26s %12s %12s %8s %12s %12s %8s\n", "impulse", "direct f", "FFT f", "ratio", "direct d", "FFT d",
                "ratio");
    for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i)
    {
        const std::string arg = std::to_string(i);
        const double df = times.time("BM_Direct<float>/" + arg), pf = times.time("BM_Partitioned<float>/" + arg);
        const double dd = times.time("BM_Direct<double>/" + arg), pd = times.time("BM_Partitioned<double>/" + arg);
        if (df < 0 || pf < 0)
            continue;
        std::printf("%-26s %12.0f %12.0f %8.2f %12.0f %12.0f %8.2f\n", kCases[i].label, df, pf, df / pf, dd, pd,
                    pd > 0 ? dd / pd : 0.0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return ovxBenchMain(argc, argv, printRatios);
}
