// What tracing costs a caller while logging is off (the audio thread's case), beside a plain
// out-of-line call as the baseline. Compare the medians as ratios.
#include "ovxTrace.h"

#include <benchmark/benchmark.h>

namespace
{
__attribute__((noinline)) void baselineCall(int value)
{
    benchmark::DoNotOptimize(value);
}

void Baseline_EmptyCall(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state)
        baselineCall(++i);
}

void Trace_Off(benchmark::State& state)
{
    setTraceActive(false);
    int i = 0;
    for (auto _ : state)
        trace(__FILE__, __LINE__, OVX_LOG_VERBOSE, "block %d", ++i);
}

void Scope_Off(benchmark::State& state)
{
    setTraceActive(false);
    for (auto _ : state)
    {
        OVX_SCOPE("bench::scope");
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(Baseline_EmptyCall);
BENCHMARK(Trace_Off);
BENCHMARK(Scope_Off);
BENCHMARK_MAIN();
