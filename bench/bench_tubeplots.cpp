// What the tube editor's Bode sweep costs on the GUI thread: the whole sweep of a record (stage
// configuration, 655,360 steps, two logger calls per step, the progress checks) beside the bare
// stage steps of the same count on the same stage kind, in the same run. The ratio is the price
// of the measurement around the stage.

#include "ovxBenchTimes.h"
#include "ovxTubePlots.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

ovxcTubeRecord recordOf(bool secondGeneration)
{
    ovxcTubeRecord r;
    if (secondGeneration)
        ovxcTube35<double, 1>::setDefaultRecord(16, r);
    else
        ovxcTube3<double, 1>::setDefaultRecord(16, r);
    r.circuit = OVX_TUBE_PLATE_FOLLOWER;
    return r;
}

// The sweep as the editor runs it, with a progress callback that never cancels.
void BM_BodeSweep(benchmark::State& state)
{
    const ovxcTubeRecord r = recordOf(state.range(0) != 0);
    for (auto _ : state)
    {
        ovxBodeFlogger<double, 1> logger;
        benchmark::DoNotOptimize(ovxRunTubeBode(r, false, logger, [](int, int) { return true; }));
    }
}
BENCHMARK(BM_BodeSweep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same stage kind configured and stepped as often on a swept sine of the same shape.
void BM_StageStepsOnly(benchmark::State& state)
{
    const bool second = state.range(0) != 0;
    for (auto _ : state)
    {
        ovxcTubeRecord copy = recordOf(second);
        // The logger's excitation: cycles of 8192 silent steps and a sweep of 32768 from 1 Hz.
        double sum = 0.0, phase = 0.0, increment = 0.0;
        const double ratio = std::pow(22050.0, 1.0 / 32768.0);
        int position = 0;
        auto input = [&] {
            if (position++ == 40960)
                position = 1;
            if (position <= 8192)
            {
                phase = 0.0;
                increment = 6.283 / 44100.0;
                return 0.0;
            }
            const double x = 0.01 * std::sin(phase);
            phase += increment;
            increment *= ratio;
            return x;
        };
        if (second)
        {
            auto stage = std::make_unique<ovxcTube35<double, 1>>();
            stage->configure(kTubeBodeRate, &copy);
            for (int i = 0; i < kTubeBodeSteps; ++i)
                sum += stage->process(input(), 1.0, 0);
        }
        else
        {
            auto stage = std::make_unique<ovxcTube3<double, 1>>();
            stage->configure(kTubeBodeRate, &copy);
            for (int i = 0; i < kTubeBodeSteps; ++i)
                sum += stage->processOversampledFlushed(input(), 1.0, 0);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_StageStepsOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void printRatios(const ovxBenchTimes& times)
{
    std::printf("\nBode sweep against its bare stage steps (655,360 steps each)\n");
    std::printf("%-28s %12s %12s %8s\n", "stage", "sweep ms", "steps ms", "ratio");
    for (const auto& [arg, name] : {std::pair{"0", "ovxcTube3 oversampled"}, std::pair{"1", "ovxcTube35"}})
    {
        const double sweep = times.time(std::string("BM_BodeSweep/") + arg);
        const double steps = times.time(std::string("BM_StageStepsOnly/") + arg);
        if (sweep > 0 && steps > 0)
            std::printf("%-28s %12.1f %12.1f %8.2f\n", name, sweep, steps, sweep / steps);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return ovxBenchMain(argc, argv, printRatios);
}
