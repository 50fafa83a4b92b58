// Per-sample cost of the reverb channel, the chorus voice and the phaser, each beside a naive
// reference doing the same work in the plainest way, in both engine precisions:
//  - reverb: six combs and three allpass sections on std::vector rings indexed modulo their size;
//  - chorus: a fractional delay whose LFO is a std::sin per sample;
//  - phaser: six allpass stages whose coefficient is computed from std::sin per sample.
// Ends with a table of ns per sample frame and the ratio ours / reference.

#include "ovxBenchTimes.h"
#include "ovxcChorus.h"
#include "ovxcPhaser.h"
#include "ovxcReverbchannel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Feeds the same decaying noise to three modulation effects and to a plain reference for each, one
// sample at a time, in both precisions. Each benchmark sets up its processor outside the timed
// loop and passes a lambda to runBlocks, which pushes 4096 samples through it per iteration. Delay
// lines, phases and feedback live outside the loop, so they run on across iterations. At the end
// printRatios finds the times by benchmark name and sets each effect beside its reference.
constexpr int kFrames = 4096;
constexpr double kRate = 44100;

template <typename T>
std::vector<T> guitarLikeBlock()
{
    std::mt19937 generator(9);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<T> v(kFrames);
    // The envelope restarts at sample 2048, so a block holds two bursts. Each falls from 1 to
    // exp(-2047 / 400), about 0.006, before the next begins.
    for (int i = 0; i < kFrames; ++i)
        v[i] = static_cast<T>(uniform(generator) * std::exp(-double(i % 2048) / 400.0));
    return v;
}

// The step is called once per sample in order, since each result depends on the state left by the
// one before. Storing the results and exposing the buffer keeps the compiler from removing the
// calls.
template <typename T, typename Step>
void runBlocks(benchmark::State& state, Step step)
{
    const std::vector<T> in = guitarLikeBlock<T>();
    std::vector<T> out(kFrames);
    for (auto _ : state)
    {
        for (int i = 0; i < kFrames; ++i)
            out[i] = step(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

template <typename T, int n>
void BM_Reverbchannel(benchmark::State& state)
{
    ovxcReverbchannel<T, n> reverb;
    reverb.setup(T(kRate), T(2), T(1));
    ovxcModDelayRecord r;
    r.rate = 1.2f;
    r.depth = 2;
    reverb.m_voice.setup(T(kRate), r);
    runBlocks<T>(state, [&](T x) { return reverb.process(x); });
}

// The body doesn't use n. The parameter keeps the instance spelling, such as <float, 0>, equal to
// that of the measured effect, which the table lookup relies on.
template <typename T, int n>
void BM_ReverbReference(benchmark::State& state)
{
    // Keeps the last d inputs and the last d outputs of one section, both starting at zero and
    // sharing one position.
    struct Ring
    {
        std::vector<T> in, out;
        std::size_t pos = 0;
        explicit Ring(int d) : in(d, 0), out(d, 0) {}
    };
    std::vector<Ring> combs, diffusers;
    for (int d : {1116, 1188, 1277, 1356, 1422, 1491})
        combs.emplace_back(d);
    for (int d : {556, 441, 341})
        diffusers.emplace_back(d);
    const T g = T(0.6), g2 = g * g;
    runBlocks<T>(state, [&](T x) {
        T s = 0;
        for (Ring& c : combs)
        {
            // The position only counts up and is wrapped on use. With d = 1116, position 1116 maps
            // back to slot 0, which holds the samples written 1116 steps earlier, so the slot must
            // be read before it is overwritten.
            const std::size_t k = c.pos % c.in.size();
            const T y = c.in[k] + g * c.out[k];
            c.in[k] = x;
            c.out[k] = y;
            ++c.pos;
            // The combs all read the same x and their outputs are summed, while the sections below
            // run in series, each one taking the previous output through s.
            s += y;
        }
        for (Ring& a : diffusers)
        {
            const std::size_t k = a.pos % a.in.size();
            const T y = -g * s + (T(1) - g2) * (a.in[k] + g * a.out[k]);
            a.in[k] = s;
            a.out[k] = y;
            ++a.pos;
            s = y;
        }
        return s;
    });
}

template <typename T, int n>
void BM_Chorus(benchmark::State& state)
{
    ovxcChorus<T, n> voice;
    ovxcChorusRecord r;
    r.speed = 3;
    r.depth = 4;
    r.feedback = 4;
    r.delayMs = 10;
    r.bufferLength = 200;
    r.mixPercent = 80;
    r.coloring = 5;
    // The filter entries have to be filled before setup, which receives the finished record.
    for (auto& f : r.coloringFilter)
    {
        f.type = 2;
        f.frequency = 800;
        f.gainDb = 3;
        f.q = 0.5f;
    }
    voice.setup(float(kRate), r, 0);
    runBlocks<T>(state, [&](T x) { return voice.processChorus(x); });
}

template <typename T, int n>
void BM_ChorusReference(benchmark::State& state)
{
    // 8820 samples are 0.2 s at 44100 Hz, far more than the longest delay used below.
    std::vector<T> line(8820, 0);
    std::size_t w = 0;
    double phase = 0;
    // The two sample rates cancel, leaving 3 * 0.0045 / 256 of a turn per sample, or about 2.3
    // turns a second.
    const double step = 2 * M_PI * 3 * 0.0045 * 44100 / 256 / kRate;
    runBlocks<T>(state, [&](T x) {
        phase += step;
        // The sine moves the delay between 442 and 482 samples, roughly 10.0 to 10.9 ms.
        const double delay = 441 + 1 + 20 * (1 + std::sin(phase));
        // Adding the line length keeps the read position positive when w is small: w = 0 with a
        // delay of 442 reads at 8378.
        const double r = double(w) + double(line.size()) - delay;
        const std::size_t i = std::size_t(r) % line.size();
        const double f = r - std::floor(r);
        // Linear interpolation between neighbours: position 8378.25 takes 0.75 of slot 8378 and
        // 0.25 of slot 8379. The second index wraps on its own, because i may be the last slot.
        const T d = T(line[i] * (1 - f) + line[(i + 1) % line.size()] * f);
        // The write follows the read and feeds back the delayed sample with its sign inverted.
        line[w] = x - T(0.38) * d;
        w = (w + 1) % line.size();
        return x * T(0.6) + d * T(0.4);
    });
}

template <typename T, int n>
void BM_Phaser(benchmark::State& state)
{
    ovxcPhaser<T, n> phaser;
    ovxcPhaserRecord r;
    r.lowFrequency = 150;
    r.highFrequency = 1500;
    r.feedback = 5;
    r.mix = 7;
    phaser.setup(T(kRate), r);
    // Called once ahead of the timed loop, so its cost isn't part of the figure per sample.
    phaser.beginBlock(1);
    runBlocks<T>(state, [&](T x) { return phaser.process(x, 0); });
}

template <typename T, int n>
void BM_PhaserReference(benchmark::State& state)
{
    T stages[6] = {};
    T feedback = 0;
    double phase = 0;
    // Both limits are fractions of half the sample rate: 150 Hz gives about 0.0068 and 1500 Hz
    // about 0.068.
    const double lo = 150 / (kRate / 2), hi = 1500 / (kRate / 2);
    runBlocks<T>(state, [&](T x) {
        // One full turn per 44100 samples, a sweep of 1 Hz.
        phase += 2 * M_PI / kRate;
        const double c = lo + (hi - lo) * (std::sin(phase) + 1) / 2;
        // The coefficient falls as the frequency rises, from about 0.986 at the low limit to 0.873
        // at the high one.
        const T a = T((1 - c) / (1 + c));
        // The feedback is the last stage's output from the previous sample. That one-sample delay
        // lets the loop be computed without solving for u.
        T u = x - feedback * T(0.5);
        for (T& s : stages)
        {
            // One state value per stage is enough: y must be formed from the old s, and then s is
            // renewed from both the input and y.
            const T y = s - a * u;
            s = u + a * y;
            u = y;
        }
        feedback = u;
        return x * T(0.3) + u * T(0.7);
    });
}

BENCHMARK_TEMPLATE(BM_Reverbchannel, float, 0);
BENCHMARK_TEMPLATE(BM_ReverbReference, float, 0);
BENCHMARK_TEMPLATE(BM_Chorus, float, 0);
BENCHMARK_TEMPLATE(BM_ChorusReference, float, 0);
BENCHMARK_TEMPLATE(BM_Phaser, float, 0);
BENCHMARK_TEMPLATE(BM_PhaserReference, float, 0);
BENCHMARK_TEMPLATE(BM_Reverbchannel, double, 1);
BENCHMARK_TEMPLATE(BM_ReverbReference, double, 1);
BENCHMARK_TEMPLATE(BM_Chorus, double, 1);
BENCHMARK_TEMPLATE(BM_ChorusReference, double, 1);
BENCHMARK_TEMPLATE(BM_Phaser, double, 1);
BENCHMARK_TEMPLATE(BM_PhaserReference, double, 1);

// Goes through three effects in two instances and leaves out a row when either time is negative.
void printRatios(const ovxBenchTimes& times)
{
    std::printf("\nModulation primitives against naive references, %d frames per run (CPU time)\n", kFrames);
    std::printf("%-10s %-10s %12s %14s %8s\n", "primitive", "instance", "ours ns/smp", "naive ns/smp", "ratio");
    for (const char* name : {"Reverbchannel", "Chorus", "Phaser"})
        for (const char* instance : {"float, 0", "double, 1"})
        {
            // The text between the brackets must match the arguments as typed at registration,
            // including the space after the comma.
            const std::string suffix = std::string("<") + instance + ">/";
            // The reverb's reference isn't named after its effect, so it needs its own case; the
            // others just append Reference.
            const std::string reference = std::string(name) == "Reverbchannel" ? "ReverbReference"
                                                                                : std::string(name) + "Reference";
            const double ours = times.time("BM_" + std::string(name) + suffix);
            const double naive = times.time("BM_" + reference + suffix);
            if (ours < 0 || naive < 0)
                continue;
            // Times are per run of 4096 samples, so 40960 ns prints as 10.00. The ratio needs no
            // division because the factor cancels.
            std::printf("%-10s %-10s %12.2f %14.2f %8.2f\n", name, instance, ours / kFrames, naive / kFrames,
                        ours / naive);
        }
}

} // namespace

int main(int argc, char** argv)
{
    return ovxBenchMain(argc, argv, printRatios);
}
