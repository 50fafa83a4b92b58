// Per-sample cost of the nonlinear stages (tube stages, transformer, supply, oversampler pair,
// diode clipper, diode gate) in both engine instances, beside a plain tanh waveshaper in the same
// run: what a user would pick instead of a tube model. Also the configuration (table build) time of
// each stage. Ends with a table of ns per sample, the ratio to tanh, and the build times.

#include "ovxBenchTimes.h"
#include "ovxcDiode.h"
#include "ovxcDiodeGate.h"
#include "ovxcOversampler.h"
#include "ovxcPowerSupply35.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"
#include "speaker_dist.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Measures each nonlinear stage twice over: the cost per sample while it runs, and the time of one
// configure call. The running benchmarks fill a default record, configure the stage, build a test
// input at a level chosen for that stage and pass a lambda to runBlock; the loudspeaker distortion
// works on whole blocks and has its own loop. The configure benchmarks put only the configure call
// in the timed loop. Finally printRatios looks everything up by name and divides the running times
// by the tanh benchmark of the same type.
constexpr int kFrames = 4096;
constexpr double kRate = 44100.0;

// A guitar-like input: decaying plucks of a few harmonics at a level that drives a preamp tube.
template <typename T>
std::vector<T> pluckedInput(double level)
{
    std::vector<T> v(kFrames);
    for (int i = 0; i < kFrames; ++i)
    {
        // Time restarts at sample 2048, so a block holds two plucks, each starting from a zero
        // crossing. A pluck lasts about 46 ms, in which the envelope falls only to about 0.69.
        const double t = double(i % 2048) / kRate;
        const double tone = std::sin(2 * M_PI * 110 * t) + 0.5 * std::sin(2 * M_PI * 220 * t) + 0.25 * std::sin(2 * M_PI * 330 * t);
        // The three partials can add up to at most 1.75, so a level of 30 stays within 52.5 in
        // either direction.
        v[i] = static_cast<T>(level * std::exp(-t * 8.0) * tone);
    }
    return v;
}

// A supply that moves every sample, as a sagging supply node does.
template <typename T>
std::vector<T> movingSupply()
{
    std::vector<T> v(kFrames);
    // Swings between 0.88 and 0.98 with a period of about 2094 samples, so nearly two cycles fit
    // in a block and neighbouring values differ slightly.
    for (int i = 0; i < kFrames; ++i)
        v[i] = static_cast<T>(0.93 + 0.05 * std::cos(double(i) * 0.003));
    return v;
}

// Runs `step` over the block each iteration and counts samples.
template <typename T, typename Step>
void runBlock(benchmark::State& state, const std::vector<T>& in, Step step)
{
    std::vector<T> out(kFrames);
    for (auto _ : state)
    {
        // The step also receives the index, which lets a stage read its supply value for the same
        // sample. Steps with no use for it leave the parameter unnamed.
        for (int i = 0; i < kFrames; ++i)
            out[i] = step(in[i], i);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// Works for both tube classes, since they share the record type and the static call that fills it.
// The type number picks the defaults, and the record has to be filled before configure reads it.
template <typename Stage>
void configureTube(Stage& stage, int type)
{
    ovxcTubeRecord r;
    Stage::setDefaultRecord(type, r);
    stage.configure(float(kRate), r);
}

// The reference: y = tanh(drive x), nothing else.
template <typename T, int M>
void BM_Tanh(benchmark::State& state)
{
    const std::vector<T> in = pluckedInput<T>(1.0);
    // The factor is cast to T so that the float instance calls the float tanh; a double constant
    // would promote the whole expression.
    runBlock<T>(state, in, [](T x, int) { return std::tanh(T(8) * x); });
}

// Holds the supply at 1 for every sample. BM_Tube35Sagging runs the same stage and input with a
// moving supply, so the gap between the two rows is the price of that movement.
template <typename T, int M>
void BM_Tube35(benchmark::State& state)
{
    ovxcTube35<T, M> stage;
    configureTube(stage, 16);
    const std::vector<T> in = pluckedInput<T>(1.0);
    runBlock<T>(state, in, [&](T x, int) { return stage.process(x, T(1), 0); });
}

template <typename T, int M>
void BM_Tube35Sagging(benchmark::State& state)
{
    ovxcTube35<T, M> stage;
    configureTube(stage, 16);
    const std::vector<T> in = pluckedInput<T>(1.0);
    const std::vector<T> supply = movingSupply<T>();
    runBlock<T>(state, in, [&](T x, int i) { return stage.process(x, supply[i], 0); });
}

template <typename T, int M>
void BM_Tube35InputStage(benchmark::State& state)
{
    // The stage is the double instance whatever T is. The float row therefore times double
    // processing plus a conversion on the way in and out, and isn't a float version of the stage.
    ovxcTube35<double, 1> stage;
    configureTube(stage, 1);
    const std::vector<T> in = pluckedInput<T>(1.0);
    runBlock<T>(state, in, [&](T x, int) { return T(stage.processInputStage(double(x), 0)); });
}

// Uses the moving supply, so the row to compare it with is BM_Tube35Sagging and not BM_Tube35.
template <typename T, int M>
void BM_Tube3(benchmark::State& state)
{
    ovxcTube3<T, M> stage;
    configureTube(stage, 16);
    const std::vector<T> in = pluckedInput<T>(1.0);
    const std::vector<T> supply = movingSupply<T>();
    runBlock<T>(state, in, [&](T x, int i) { return stage.process(x, supply[i], 0); });
}

template <typename T, int M>
void BM_Tube3Oversampled(benchmark::State& state)
{
    ovxcTube3<T, M> stage;
    configureTube(stage, 16);
    const std::vector<T> in = pluckedInput<T>(1.0);
    // The supply is constant here, unlike in BM_Tube3, so the two rows differ in the supply as
    // well as in the call.
    runBlock<T>(state, in, [&](T x, int) { return stage.processOversampled(x, T(1), 0); });
}

template <typename T, int M>
void BM_Tube3PushPull(benchmark::State& state)
{
    ovxcTube3<T, M> stage;
    configureTube(stage, 15);
    const std::vector<T> in = pluckedInput<T>(30.0);
    const std::vector<T> supply = movingSupply<T>();
    // The two inputs are the same signal with opposite signs, and one call handles both, so the
    // figure covers the pair.
    runBlock<T>(state, in, [&](T x, int i) { return stage.processPushPull(x, -x, supply[i], 0); });
}

template <typename T, int M>
void BM_Transformer(benchmark::State& state)
{
    ovxcTransformer<T, M> stage;
    ovxcTransformerRecord r;
    ovxcTransformer<T, M>::setDefaultRecord(3, r);
    stage.configure(T(kRate), r, false, 1.0f);
    // The input is far larger than for the tube stages: level 2000 allows peaks of up to 3500.
    const std::vector<T> in = pluckedInput<T>(2000.0);
    const std::vector<T> supply = movingSupply<T>();
    // Declared outside the lambda and passed by address, so each call gets the same variable with
    // whatever value the last one left in it.
    T e = 0;
    runBlock<T>(state, in, [&](T x, int i) { return stage.process(x, 0, supply[i], &e); });
}

template <typename T, int M>
void BM_PowerSupply35(benchmark::State& state)
{
    ovxcPowerSupply35<T, M> supply;
    ovxcPowerSupply35Record r;
    ovxcPowerSupply35<T, M>::setDefaultRecord(1, r, 4);
    supply.configure(T(kRate), r);
    const std::vector<T> in = pluckedInput<T>(10.0);
    runBlock<T>(state, in, [&](T x, int) {
        // process returns nothing that is used here, so a node level is read afterwards and
        // becomes the output sample. The figure includes both calls.
        supply.process(x, 0);
        return supply.nodeLevel(3, 0);
    });
}

template <typename T, int M>
void BM_OversamplerPair(benchmark::State& state)
{
    ovxcOversampler<T, M> os;
    const std::vector<T> in = pluckedInput<T>(1.0);
    runBlock<T>(state, in, [&](T x, int) {
        // Nothing nonlinear sits between push and store, so only the resampling work is timed. The
        // loop runs until pull reports false: the first pass stores the sample returned by push,
        // and each later pass the one fetched by secondSample. y starts at zero and is filled
        // through its address.
        T s = os.push(x, 0);
        T y = 0;
        while (os.pull(&y, 0))
        {
            os.store(s, 0);
            s = os.secondSample(0);
        }
        return y;
    });
}

template <typename T, int M>
void BM_Diode(benchmark::State& state)
{
    ovxcDiode<T, M> diode;
    ovxcDiodeRecord r;
    // The nesting fixes the order: the record is cleared first, and what clearRecord returns is
    // then filled with the defaults.
    ovxcDiode<T, M>::setDefaultRecord(8, ovxcDiode<T, M>::clearRecord(&r));
    diode.configure(T(kRate), &r, true);
    const std::vector<T> in = pluckedInput<T>(3.0);
    runBlock<T>(state, in, [&](T x, int) { return diode.process(x); });
}

template <typename T, int M>
void BM_DiodeGate(benchmark::State& state)
{
    ovxcDiodeGate<T, M> gate;
    ovxcDiodeGateRecord r;
    ovxcDiodeGate<T, M>::setDefaultRecord(&r, -1);
    // Set after the defaults, which could otherwise replace it, and before configure reads the
    // record.
    r.gateLevel = 5.0f;
    gate.configure(float(kRate), &r);
    const std::vector<T> in = pluckedInput<T>(0.3);
    // The same sample goes in as both of the first two arguments.
    runBlock<T>(state, in, [&](T x, int) { return gate.process(x, x, 0); });
}

// The loudspeaker distortion at its stock stresses, `block` frames at a time.
template <typename T, int M>
void speakerDistInBlocks(benchmark::State& state, int block)
{
    speaker_dist<T, M> dist;
    // The empty braces zero every field, so the stresses set below are the only ones that differ
    // from zero.
    speakerDistRecord r{};
    r.stressA = 0.6f;
    r.stressB = 2.4f;
    dist.prepareStage1(T(kRate), &r);
    dist.prepareStage2(T(kRate), &r);
    const std::vector<T> in = pluckedInput<T>(1.0);
    // Processing is in place, so the output starts as a copy of the input and the input itself
    // stays untouched for refilling.
    std::vector<T> out = in;
    for (auto _ : state)
    {
        // The last block is cut to what remains. Sizes of 32, 64, 128 and 256 divide 4096 evenly,
        // so with them each block is full; 256 makes 16 calls.
        for (int i = 0; i < kFrames; i += block)
            dist.processBlock(out.data() + i, std::min(block, kFrames - i), 0);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        // Without the refill the next iteration would distort a signal that has already been
        // distorted. The clock is stopped so that the copy isn't counted.
        state.PauseTiming();
        out = in;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// A 256-frame block at a time, as the cabinet module and the speaker model run it in the
// benchmarks' engines.
template <typename T, int M>
void BM_SpeakerDist(benchmark::State& state)
{
    speakerDistInBlocks<T, M>(state, 256);
}

// Host blocks of state.range(0) frames, as a live host may give them.
void BM_SpeakerDistByHostBlock(benchmark::State& state)
{
    // Fixed to the float instance, with the block size taken from the registered argument.
    speakerDistInBlocks<float, 0>(state, static_cast<int>(state.range(0)));
}

// Configuration: the table builds and filter designs a preset load or a parameter change costs.
template <typename T, int M>
void BM_ConfigureTube35(benchmark::State& state)
{
    // Stage and record are made once and configure then runs repeatedly with equal settings, so
    // the time is that of configuring an existing stage, without construction or the filling of
    // defaults.
    ovxcTube35<T, M> stage;
    ovxcTubeRecord r;
    ovxcTube35<T, M>::setDefaultRecord(16, r);
    for (auto _ : state)
        stage.configure(float(kRate), r);
}

template <typename T, int M>
void BM_ConfigureTube3(benchmark::State& state)
{
    ovxcTube3<T, M> stage;
    ovxcTubeRecord r;
    ovxcTube3<T, M>::setDefaultRecord(16, r);
    for (auto _ : state)
        stage.configure(float(kRate), r);
}

template <typename T, int M>
void BM_ConfigureTransformer(benchmark::State& state)
{
    // Uses the same record type number and configure arguments as BM_Transformer, so both tables
    // describe the same setup.
    ovxcTransformer<T, M> stage;
    ovxcTransformerRecord r;
    ovxcTransformer<T, M>::setDefaultRecord(3, r);
    for (auto _ : state)
        stage.configure(T(kRate), r, false, 1.0f);
}

template <typename T, int M>
void BM_ConfigurePowerSupply35(benchmark::State& state)
{
    ovxcPowerSupply35<T, M> supply;
    ovxcPowerSupply35Record r;
    ovxcPowerSupply35<T, M>::setDefaultRecord(1, r, 4);
    for (auto _ : state)
        supply.configure(T(kRate), r);
}

template <typename T, int M>
void BM_ConfigureDiode(benchmark::State& state)
{
    ovxcDiode<T, M> diode;
    ovxcDiodeRecord r;
    ovxcDiode<T, M>::setDefaultRecord(8, ovxcDiode<T, M>::clearRecord(&r));
    for (auto _ : state)
        diode.configure(T(kRate), &r, true);
}

template <typename T, int M>
void BM_ConfigureDiodeGate(benchmark::State& state)
{
    ovxcDiodeGate<T, M> gate;
    ovxcDiodeGateRecord r;
    // Keeps the default gate level, whereas BM_DiodeGate raises or lowers it to 5 before
    // configuring.
    ovxcDiodeGate<T, M>::setDefaultRecord(&r, -1);
    for (auto _ : state)
        gate.configure(float(kRate), &r);
}

// Registers a benchmark in the two instances that the table prints. The macro ends in a semicolon,
// which is why its uses below carry none.
#define OVX_BOTH(name)                      \
    BENCHMARK_TEMPLATE(name, float, 0);     \
    BENCHMARK_TEMPLATE(name, double, 1);
OVX_BOTH(BM_Tanh)
OVX_BOTH(BM_Tube35)
OVX_BOTH(BM_Tube35Sagging)
OVX_BOTH(BM_Tube35InputStage)
OVX_BOTH(BM_Tube3)
OVX_BOTH(BM_Tube3Oversampled)
OVX_BOTH(BM_Tube3PushPull)
OVX_BOTH(BM_Transformer)
OVX_BOTH(BM_PowerSupply35)
OVX_BOTH(BM_OversamplerPair)
OVX_BOTH(BM_Diode)
OVX_BOTH(BM_DiodeGate)
OVX_BOTH(BM_SpeakerDist)
OVX_BOTH(BM_ConfigureTube35)
OVX_BOTH(BM_ConfigureTube3)
OVX_BOTH(BM_ConfigureTransformer)
OVX_BOTH(BM_ConfigurePowerSupply35)
OVX_BOTH(BM_ConfigureDiode)
OVX_BOTH(BM_ConfigureDiodeGate)
BENCHMARK_TEMPLATE(BM_Tube35, double, 0);
// The <double, 0> instances have no column in the table, so they appear only among the individual
// benchmark results.
BENCHMARK_TEMPLATE(BM_ConfigureTube35, double, 0);
// These three also stay out of the table, since no entry in its stage list carries this name.
BENCHMARK(BM_SpeakerDistByHostBlock)->Arg(32)->Arg(64)->Arg(128);
#undef OVX_BOTH

// Prints two tables, one row per stage and one column group per instance. A missing result prints
// dashes and not a skipped row, so the columns stay aligned in a filtered run.
void printRatios(const ovxBenchTimes& times)
{
    const char* instances[] = {"float, 0", "double, 1"};
    std::printf("\nPer-sample cost, %d samples per run (CPU time; ratio against tanh(8x) of the same type)\n", kFrames);
    std::printf("%-22s %12s %8s %12s %8s\n", "stage", "float ns", "x tanh", "double ns", "x tanh");
    const char* stages[] = {"BM_Tanh",          "BM_Tube35",          "BM_Tube35Sagging", "BM_Tube35InputStage",
                            "BM_Tube3",         "BM_Tube3Oversampled", "BM_Tube3PushPull", "BM_Transformer",
                            "BM_PowerSupply35", "BM_OversamplerPair",  "BM_Diode",         "BM_DiodeGate",
                            "BM_SpeakerDist"};
    for (const char* stage : stages)
    {
        // Skips the three characters of BM_.
        std::printf("%-22s", stage + 3);
        for (const char* instance : instances)
        {
            const std::string suffix = std::string("<") + instance + ">/";
            const double ours = times.time(stage + suffix);
            const double tanh = times.time("BM_Tanh" + suffix);
            // A tanh time of zero is refused as well, because it is the divisor. The tanh row
            // divides by itself and shows 1.00.
            if (ours < 0 || tanh <= 0)
                std::printf(" %12s %8s", "-", "-");
            else
                std::printf(" %12.2f %8.2f", ours / kFrames, ours / tanh);
        }
        std::printf("\n");
    }
    std::printf("\nConfiguration (table build and filter design), microseconds per configure\n");
    std::printf("%-22s %12s %12s\n", "stage", "float", "double");
    const char* builds[] = {"BM_ConfigureTube35", "BM_ConfigureTube3", "BM_ConfigureTransformer",
                            "BM_ConfigurePowerSupply35", "BM_ConfigureDiode", "BM_ConfigureDiodeGate"};
    for (const char* build : builds)
    {
        // Skips the twelve characters of BM_Configure, which leaves the bare stage name; a name in
        // the list above without that prefix would be cut in the wrong place.
        std::printf("%-22s", build + 12);
        for (const char* instance : instances)
        {
            // One operand must be a std::string, as two character pointers can't be added.
            const double t = times.time(build + std::string("<") + instance + ">/");
            if (t < 0)
                std::printf(" %12s", "-");
            else
                std::printf(" %12.1f", t / 1000.0);
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    return ovxBenchMain(argc, argv, printRatios);
}
