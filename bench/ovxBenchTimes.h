#pragma once
// A console reporter that also remembers each benchmark's CPU time per iteration (the median when
// the run is repeated), so a bench can end with a table of ratios against its baseline.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class ovxBenchTimes : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            if (median || times.find(name) == times.end())
                times[name] = run.GetAdjustedCPUTime();
        }
    }

    // The time of "function/args", or a negative value when it did not run.
    double time(const std::string& name) const
    {
        const auto found = times.find(name);
        return found == times.end() ? -1.0 : found->second;
    }

private:
    std::map<std::string, double> times;
};

// The whole main of a ratio bench: runs the selected benchmarks, then prints the bench's table.
inline int ovxBenchMain(int argc, char** argv, void (*printTable)(const ovxBenchTimes&))
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ovxBenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    printTable(times);
    benchmark::Shutdown();
    return 0;
}
