// What the compressors, the limiter, the gates, the swell and the leveling amplifier do to a
// player's level, by numbers: each module alone in a fresh engine's chain at 44.1, 48 and 96 kHz
// (output limiter off, host blocks of 256, fades run out), in both engines:
//   curves  a 1 kHz sine climbing from -80 to 0 dBFS and back in steps of 5 dB, 0.6 s each: the
//           output level of each step's last 50 ms (RMS, in dB of a sine's peak), so a threshold,
//           a ratio, an output level and a gate's two ways read off one line;
//   steps   the same sine stepping from -30 to -10 dBFS and back, 1.5 s each: the gain each step
//           settles at and the time until the gain stays within 2 dB of it (attack, then release);
//   gate    half a second of a noise floor (white noise at -70 and at -88 dB RMS), then a plucked
//           110 Hz string from -10 dBFS dying into it over 16 s: the output level every 500 ms
//           against the input's, how often the gain shut (fell below -20 dB) after the pluck and
//           how often it opened again (rose above -6 dB) after shutting: a gate that chatters on
//           one decay opens again. The engine as shipped, which stops calling the chain once its
//           input and output have stayed below -80 dBFS for five seconds.
// The eight dynamics modules unless some are named; every part unless some are named; both engines
// unless --rt or --md; --rate R for one rate; --set ID=VALUE (repeatable) sets a parameter of the
// module before it plays.
//
//   ovxDynamicsProbe --data build/bin/data [--rt | --md] [--rate R] [--set ID=VALUE]... [curves]
//                    [steps] [gate] [module...]

#include "ovxFactoryPhrase.h"
#include "ovxProbeCommand.h"
#include "ovxTestSignals.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;

std::vector<std::pair<int, float>> g_sets;

// Level in dB of a sine's peak with the RMS of y[from, to).
double levelDb(const std::vector<double>& y, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += y[i] * y[i];
    const double meanSquare = to > from ? sum / static_cast<double>(to - from) : 0.0;
    return meanSquare > 1e-60 ? 10.0 * std::log10(2.0 * meanSquare) : -600.0;
}

// `in` through the module alone in a fresh engine of the build at `rate`; the left output.
template <typename tFLOAT, int tQUALITYMODE>
bool play(const std::string& name, float rate, const std::vector<double>& in, std::vector<double>& out)
{
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    engine.unprepareProcessing();
    engine.setExternalSampleRate(rate);
    engine.prepareProcessing();
    if (!engine.setChain({name}))
        return false;
    for (auto* m : engine.modules())
        for (const auto& [id, value] : g_sets)
            m->setFloat(id, value);
    engine.finishRamps();
    for (auto* m : engine.modules())
        ovxFactoryPhrase::runOutFades(*m);
    out = engine.play(in);
    return true;
}

// A sine of `hz` whose level in dB changes to levels[k] at each `step` samples, its phase running on.
std::vector<double> staircase(double hz, float rate, const std::vector<double>& levels, std::size_t step)
{
    std::vector<double> in(levels.size() * step);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = std::pow(10.0, levels[i / step] / 20.0) * std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate);
    return in;
}

template <typename tFLOAT, int tQUALITYMODE>
void curves(const std::string& name, const char* engineName, float rate)
{
    std::vector<double> levels;
    for (int l = -80; l <= 0; l += 5)
        levels.push_back(l);
    for (int l = -5; l >= -80; l -= 5)
        levels.push_back(l);
    const std::size_t step = static_cast<std::size_t>(0.6 * rate), tail = static_cast<std::size_t>(0.05 * rate);
    std::vector<double> out;
    if (!play<tFLOAT, tQUALITYMODE>(name, rate, staircase(1000.0, rate, levels, step), out))
        return;
    std::printf("%s %s %.0f curves in:out", name.c_str(), engineName, rate);
    for (std::size_t k = 0; k < levels.size(); ++k)
        std::printf(" %g:%.2f", levels[k], levelDb(out, (k + 1) * step - tail, (k + 1) * step));
    std::printf("\n");
}

template <typename tFLOAT, int tQUALITYMODE>
void steps(const std::string& name, const char* engineName, float rate)
{
    const std::size_t seg = static_cast<std::size_t>(1.5 * rate);
    const std::vector<double> in = staircase(1000.0, rate, {-30.0, -10.0, -30.0}, seg);
    std::vector<double> out;
    if (!play<tFLOAT, tQUALITYMODE>(name, rate, in, out))
        return;
    const std::size_t window = static_cast<std::size_t>(0.002 * rate), hop = static_cast<std::size_t>(rate / 4000);
    auto gainAt = [&](std::size_t i) { return levelDb(out, i, i + window) - levelDb(in, i, i + window); };
    std::printf("%s %s %.0f steps", name.c_str(), engineName, rate);
    for (int which = 0; which < 2; ++which)
    {
        const std::size_t start = seg * static_cast<std::size_t>(which + 1), end = start + seg;
        const double settled = gainAt(end - window - static_cast<std::size_t>(0.01 * rate));
        double within = 0;
        for (std::size_t i = start; i + window < end - static_cast<std::size_t>(0.02 * rate); i += hop)
            if (std::fabs(gainAt(i) - settled) > 2.0)
                within = static_cast<double>(i + window - start) / rate;
        std::printf(" | %s: settles at %.2f dB, within 2 dB after %.1f ms", which == 0 ? "attack" : "release", settled,
                    1000.0 * within);
    }
    std::printf("\n");
}

template <typename tFLOAT, int tQUALITYMODE>
void gate(const std::string& name, const char* engineName, float rate)
{
    for (double noiseDb : {-70.0, -88.0})
    {
        std::vector<double> in = ovxTestSignals::pluckedString(110.0, std::pow(10.0, -10.0 / 20.0), rate,
                                                                static_cast<std::size_t>(16.0 * rate), 7u, 0.18, 0.6);
        in.insert(in.begin(), static_cast<std::size_t>(0.5 * rate), 0.0);
        // White noise of that RMS: a uniform value in [-1, 1) has the RMS 1/sqrt(3).
        std::uint32_t state = 5u;
        const double scale = std::pow(10.0, noiseDb / 20.0) * std::sqrt(3.0);
        for (double& v : in)
        {
            state = state * 1664525u + 1013904223u;
            v += scale * (static_cast<double>(state >> 8) / 8388608.0 - 1.0);
        }
        std::vector<double> out;
        if (!play<tFLOAT, tQUALITYMODE>(name, rate, in, out))
            return;
        // From 50 ms after the pluck, every 10 ms: the gain open (above -6 dB) or shut (below
        // -20 dB), as it last was in between; a gate that chatters on one decay opens again after
        // it shut.
        const std::size_t window = static_cast<std::size_t>(0.01 * rate), from = static_cast<std::size_t>(0.55 * rate);
        int closings = 0, reopenings = 0, open = -1;
        for (std::size_t i = from; i + window < out.size(); i += window)
        {
            const double g = levelDb(out, i, i + window) - levelDb(in, i, i + window);
            const int now = g > -6.0 ? 1 : g < -20.0 ? 0 : open;
            if (open >= 0 && now != open)
                (now == 0 ? closings : reopenings) += 1;
            open = now;
        }
        std::printf("%s %s %.0f gate noise %g dB: shut %d, opened again %d; in/out every 500 ms", name.c_str(), engineName,
                    rate, noiseDb, closings, reopenings);
        for (std::size_t i = 0; i + window < out.size(); i += static_cast<std::size_t>(0.5 * rate))
            std::printf(" %.0f/%.0f", levelDb(in, i, i + window), levelDb(out, i, i + window));
        std::printf("\n");
    }
}
}  // namespace

int main(int argc, char** argv)
{
    std::vector<float> rates = {44100.0f, 48000.0f, 96000.0f};
    std::vector<std::string> parts;
    ovxReview::ProbeCommand command;
    auto own = [&](const std::string& arg, int& i) {
        if (arg == "--rate" && i + 1 < argc)
        {
            rates = {static_cast<float>(std::atof(argv[++i]))};
            return true;
        }
        if (arg == "--set" && i + 1 < argc)
        {
            const std::string kv = argv[++i];
            const std::size_t eq = kv.find('=');
            if (eq != std::string::npos)
                g_sets.emplace_back(std::atoi(kv.substr(0, eq).c_str()), std::strtof(kv.c_str() + eq + 1, nullptr));
            return true;
        }
        if (arg == "curves" || arg == "steps" || arg == "gate")
        {
            parts.push_back(arg);
            return true;
        }
        return false;
    };
    if (!command.start(argc, argv,
                       "ovxDynamicsProbe --data DIR [--rt|--md] [--rate R] [--set ID=VALUE]... [curves] [steps] [gate] "
                       "[module...]",
                       own))
        return 2;
    if (command.modules.empty())
        command.modules = {"compressor2", "compressor_simple", "compressor_tube", "limiter",
                           "noisegate2",  "fx_noisegate",      "fx_auto_swell",   "fx_vcl2"};
    auto wanted = [&](const char* part) {
        if (parts.empty())
            return true;
        for (const std::string& p : parts)
            if (p == part)
                return true;
        return false;
    };
    for (float rate : rates)
        command.probeEach([&]<typename tFLOAT, int tQUALITYMODE>(const std::string& name, const char* engineName) {
            if (wanted("curves"))
                curves<tFLOAT, tQUALITYMODE>(name, engineName, rate);
            if (wanted("steps"))
                steps<tFLOAT, tQUALITYMODE>(name, engineName, rate);
            if (wanted("gate"))
                gate<tFLOAT, tQUALITYMODE>(name, engineName, rate);
        });
    return 0;
}
