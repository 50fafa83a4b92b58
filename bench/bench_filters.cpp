// Per-sample cost of the generic filter's biquad and first-order steps beside a plain direct-form
// reference on the same coefficients (no flush). Each iteration runs both on the same block, so
// the counter "ratio" (ours / reference) compares like with like; use --benchmark_repetitions to
// read medians.

#include "ovxcGenfilter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

namespace {

// Compares the generic filter with hand-written difference equations that take their coefficients
// from the very filter under test. BM_Biquad and BM_FirstOrder design a filter, copy its
// coefficients into a reference struct and pass both as per-sample steps to runRatio. That
// function times the two one after the other within each iteration, so slow drifts in machine
// speed touch both sides alike.
constexpr int kBlock = 4096;

template <typename T>
std::vector<T> noise()
{
    std::mt19937 generator(23);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<T> v(kBlock);
    for (T& x : v)
        x = static_cast<T>(uniform(generator));
    return v;
}

// Aggregate initialisation fills the members in declared order, so the coefficients must stay
// ahead of the history and in the order b0, b1, b2, a1, a2. The history starts at zero.
template <typename T>
struct ReferenceBiquad
{
    T b0, b1, b2, a1, a2;
    T x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    T step(T x)
    {
        const T y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older sample is moved first; the other way round x2 would receive the new x and the
        // delay would be lost. The outputs follow the same rule.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The pole term is added here, whereas the biquad subtracts its feedback terms, so the sign of p
// is the opposite of a1's.
template <typename T>
struct ReferenceFirstOrder
{
    T g0, g1, p;
    T x1 = 0, y1 = 0;
    T step(T x)
    {
        const T y = g0 * x + g1 * x1 + p * y1;
        x1 = x;
        y1 = y;
        return y;
    }
};

// Times ours and the reference on the same block each iteration and reports both and their ratio.
template <typename T, typename Ours, typename Reference>
void runRatio(benchmark::State& state, Ours ours, Reference reference)
{
    using Clock = std::chrono::steady_clock;
    const std::vector<T> input = noise<T>();
    std::vector<T> output(kBlock);
    Clock::duration oursTime{}, referenceTime{};
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBlock; ++i)
            output[i] = ours(input[i]);
        // Both barriers come before the clock is read, so the stores of this pass count towards
        // this pass.
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
        // One reading ends the first interval and starts the second, leaving no untimed gap
        // between them.
        const auto t1 = Clock::now();
        for (int i = 0; i < kBlock; ++i)
            output[i] = reference(input[i]);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        oursTime += t1 - t0;
        referenceTime += t2 - t1;
    }
    // Ten iterations make 40960 samples, so 81920 ns in total would report 2 ns per sample.
    const double samples = double(state.iterations()) * kBlock;
    const double oursNs = std::chrono::duration<double, std::nano>(oursTime).count();
    const double referenceNs = std::chrono::duration<double, std::nano>(referenceTime).count();
    state.counters["ours_ns_per_sample"] = oursNs / samples;
    state.counters["reference_ns_per_sample"] = referenceNs / samples;
    // A zero reference time reports a ratio of 0 instead of dividing by it.
    state.counters["ratio"] = referenceNs > 0 ? oursNs / referenceNs : 0.0;
    state.SetItemsProcessed(int64_t(samples));
}

template <typename T, int M>
void BM_Biquad(benchmark::State& state)
{
    ovxcGenfilter<T, M> filter;
    // The design call has to come before the reference is built, since the coefficients are read
    // from the filter's members.
    filter.initLowPass(44100, 1000, T(0.7f));
    ReferenceBiquad<T> reference{filter.nb0, filter.nb1, filter.nb2, filter.na1, filter.na2};
    // runRatio takes the steps by value, but the lambdas capture by reference, so the filter
    // histories live here and carry on from block to block.
    runRatio<T>(state, [&](T x) { return filter.processBiquad(x, 0); }, [&](T x) { return reference.step(x); });
}

template <typename T, int M>
void BM_FirstOrder(benchmark::State& state)
{
    ovxcGenfilter<T, M> filter;
    filter.initHighPass(44100, 120, T(0.7f));
    // A high-pass design supplies the first-order coefficients: two gains and one pole, copied in
    // the order g0, g1, p.
    ReferenceFirstOrder<T> reference{filter.gain0, filter.gain1, filter.pole};
    runRatio<T>(state, [&](T x) { return filter.processFirstOrder(x, 0); }, [&](T x) { return reference.step(x); });
}

BENCHMARK_TEMPLATE(BM_Biquad, float, 0);
BENCHMARK_TEMPLATE(BM_Biquad, double, 1);
BENCHMARK_TEMPLATE(BM_FirstOrder, float, 0);
BENCHMARK_TEMPLATE(BM_FirstOrder, double, 1);

} // namespace

BENCHMARK_MAIN();
