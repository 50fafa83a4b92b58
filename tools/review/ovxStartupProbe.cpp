// What a module freshly prepared plays of its own at the first note: every catalogue module alone in
// a fresh engine at 48 kHz (output limiter off, blocks of 256), in both engines, a 440 Hz note at
// -75 and -40 dBFS after half a second of silence, three ways:
//   fresh   as a player meets it: the engine has not run the chain yet, so the module's first
//           samples and its fades in come with the note;
//   faded   the same with the module's fades run out first, as the review sheets play it;
//   warm    the chain has run three seconds on silence first (fades and all), so every state the
//           module settles into by itself has settled; the reference.
// One line a module, engine, level and way: the peak and the level (dBFS, as the peak of a sine of
// the same power) of the first 20, 100 and 500 ms after the note's start and of its steady part
// (2 to 2.5 s), and the peak of what the module adds of its own (the way's output less the warm
// one's) over 0-20, 20-100, 100-500, 500-1000 and 1000-2000 ms, with when its loudest comes.
//   ovxStartupProbe --data build/bin/data [module...]     (none: the whole catalogue)

#include "Snd3Catalogue.h"
#include "ovxBenchInstallation.h"
#include "ovxFactoryPhrase.h"
#include "ovxReview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using ovxReview::kBlock;
using ovxReview::kLeadSeconds;
using ovxReview::kPi;
using ovxReview::kRampMs;
using ovxReview::kRate;
constexpr double kFrequency = 440.0;
constexpr double kWarmSeconds = 3.0;   // below the engine's five seconds of quiet before it stops the chain
constexpr double kNoteSeconds = 3.0;

enum class Way
{
    fresh,
    faded,
    warm
};
constexpr const char* kWayNames[] = {"fresh", "faded", "warm"};

std::size_t samples(double ms) { return static_cast<std::size_t>(std::lround(ms * 0.001 * kRate)); }

// The note alone (no lead), at `level` dBFS peak.
std::vector<double> note(double level)
{
    const std::size_t n = samples(1000.0 * kNoteSeconds), ramp = samples(kRampMs);
    const double a = std::pow(10.0, level / 20.0);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double fade = i < ramp ? 0.5 - 0.5 * std::cos(kPi * double(i) / double(ramp)) : 1.0;
        x[i] = fade * a * std::sin(2.0 * kPi * kFrequency * double(i) / kRate);
    }
    return x;
}

struct Output
{
    bool ok = false;
    std::vector<double> left, right;   // from the note's start
};

template <typename tFLOAT, int tQUALITYMODE>
Output run(const std::string& name, Way way, const std::vector<double>& tone)
{
    Output out;
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    if (!engine.appendModule(name))
        return out;
    engine.finishRamps();
    if (way == Way::faded)
        for (auto* each : engine.modules())
            ovxReview::runOutFades(*each);
    if (way == Way::warm)
        engine.runOnSilence();
    const std::size_t lead = samples(1000.0 * (way == Way::warm ? kWarmSeconds : kLeadSeconds));
    std::vector<double> in(lead + tone.size(), 0.0);
    std::copy(tone.begin(), tone.end(), in.begin() + static_cast<std::ptrdiff_t>(lead));
    ovxReview::Stereo played;
    try
    {
        played = ovxReview::playBlocks(engine, in, name, true);
    }
    catch (const std::exception&)
    {
        return out;  // not finite: no line for it
    }
    out.left.assign(played.left.begin() + static_cast<std::ptrdiff_t>(lead), played.left.end());
    out.right.assign(played.right.begin() + static_cast<std::ptrdiff_t>(lead), played.right.end());
    out.ok = true;
    return out;
}

double db(double x) { return x > 1e-15 ? 20.0 * std::log10(x) : -300.0; }

struct Span
{
    double peak = 0, power = 0, peakMs = 0;
};

// Both channels over [fromMs, toMs).
Span span(const Output& y, double fromMs, double toMs)
{
    Span s;
    const std::size_t a = samples(fromMs), b = std::min(samples(toMs), y.left.size());
    for (std::size_t i = a; i < b; ++i)
        for (double v : {y.left[i], y.right[i]})
        {
            if (std::fabs(v) > s.peak)
            {
                s.peak = std::fabs(v);
                s.peakMs = 1000.0 * double(i) / kRate;
            }
            s.power += v * v;
        }
    s.power /= 2.0 * double(std::max<std::size_t>(1, b - a));
    return s;
}

// As the peak of a sine of the same power.
double levelDb(const Span& s) { return db(std::sqrt(2.0 * s.power)); }

Output difference(const Output& a, const Output& b)
{
    Output d;
    d.ok = true;
    d.left.resize(a.left.size());
    d.right.resize(a.right.size());
    for (std::size_t i = 0; i < a.left.size(); ++i)
    {
        d.left[i] = a.left[i] - b.left[i];
        d.right[i] = a.right[i] - b.right[i];
    }
    return d;
}

template <typename tFLOAT, int tQUALITYMODE>
void probe(const std::string& name, const char* engineName)
{
    for (double level : {-75.0, -40.0})
    {
        const std::vector<double> tone = note(level);
        Output y[3];
        for (int w = 0; w < 3; ++w)
            y[w] = run<tFLOAT, tQUALITYMODE>(name, static_cast<Way>(w), tone);
        if (!y[0].ok)
        {
            std::printf("%s %s missing\n", name.c_str(), engineName);
            return;
        }
        for (int w = 0; w < 3; ++w)
        {
            const Span s20 = span(y[w], 0, 20), s100 = span(y[w], 0, 100), s500 = span(y[w], 0, 500),
                       steady = span(y[w], 2000, 2500);
            std::printf("%s %s in %.0f %s | peak/level 0-20 %.1f/%.1f 0-100 %.1f/%.1f 0-500 %.1f/%.1f steady "
                        "%.1f/%.1f | peak at %.1f ms",
                        name.c_str(), engineName, level, kWayNames[w], db(s20.peak), levelDb(s20), db(s100.peak),
                        levelDb(s100), db(s500.peak), levelDb(s500), db(steady.peak), levelDb(steady), s500.peakMs);
            if (w != 2)
            {
                const Output d = difference(y[w], y[2]);
                const double edges[] = {0, 20, 100, 500, 1000, 2000};
                std::printf(" | own");
                double loudest = 0, loudestMs = 0;
                for (int k = 0; k + 1 < 6; ++k)
                {
                    const Span s = span(d, edges[k], edges[k + 1]);
                    std::printf(" %.0f-%.0f %.1f", edges[k], edges[k + 1], db(s.peak));
                    if (s.peak > loudest)
                    {
                        loudest = s.peak;
                        loudestMs = s.peakMs;
                    }
                }
                const Span late = span(d, 2000, 2500);
                std::printf(" 2000-2500 %.1f | own peak %.1f at %.1f ms", db(late.peak), db(loudest), loudestMs);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
}
} // namespace

int main(int argc, char** argv)
{
    std::string data;
    std::vector<std::string> modules;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--data" && i + 1 < argc)
            data = argv[++i];
        else
            modules.push_back(arg);
    }
    if (data.empty())
    {
        std::fprintf(stderr, "usage: ovxStartupProbe --data <data folder> [module...]\n");
        return 2;
    }
    ovxBenchInstallation::get().linkFactoryContent(std::filesystem::absolute(data).string());
    if (modules.empty())
        modules = snd3ModuleNames();
    for (const std::string& m : modules)
    {
        probe<float, 0>(m, "RT");
        probe<double, 1>(m, "MD");
    }
    return 0;
}
