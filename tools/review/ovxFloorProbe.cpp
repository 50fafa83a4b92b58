// What a player hears when he stops playing or plays very softly: every catalogue module alone at
// its defaults (or, with --programs, every factory program) in a fresh engine at 44.1, 48 and
// 96 kHz (output limiter off, blocks of 256), in both engines, its fades run out.
//   floor   a plucked 220 Hz string peaking at -20 dBFS for two seconds, then 30 s of exact zeros
//           with the chain held running (as it runs while a floor stays above the engine's quiet
//           threshold): over 1-3 s, 8-10 s and 28-30 s of the silence the level (dBFS RMS, both
//           channels), the DC, the peak, the bands below 150 Hz, 150 Hz - 4 kHz and above 4 kHz
//           (dBFS RMS), the loudest line of the averaged spectrum (Hann, 2^15 points) with its
//           frequency and how far it stands above the median bin, and the median block time of
//           the window against the note's;
//   pick    a 220 Hz sine of two seconds at -60, -40 and -10 dBFS (--levels) after half a second of
//           silence, a fresh engine each: the fundamental's gain from 0.5 s on (dB), everything
//           else (THD+N, dB below the fundamental) and its loudest line;
//   back    the chain as the engine plays it (it stops calling the modules after five quiet
//           seconds): a 440 Hz note at -40 dBFS, then 60 s of silence and the same note again,
//           against the same note again after 3 s (the chain still running): the peaks, the peak
//           of the difference over the first 20 ms and 20-500 ms, when each output first comes
//           within 20 dB of its own peak, and the last second's peak before the note.
//   ovxFloorProbe --data build/bin/data [--programs] [--rt|--md] [--rate R] [--levels L,...]
//                 [--only floor|pick|back] [--set ID=VALUE]... [--shard K/N] [module or program...]

#include "Snd3Catalogue.h"
#include "ovxFactoryPhrase.h"
#include "ovxFactoryPrograms.h"
#include "ovxProbeCommand.h"
#include "ovxReview.h"
#include "ovxTestSignals.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr int kBlock = 256;
constexpr std::size_t kFft = 32768;

using Target = ovxReview::ProbeTarget;

// Settings of one's own put into every module after it is put into the chain (--set ID=VALUE,
// on/off for a switch).
std::vector<std::pair<int, std::string>> g_sets;

struct Played
{
    bool ok = false;
    std::vector<double> left, right;
    std::vector<double> blockSeconds;   // per block
};

template <typename tFLOAT, int tQUALITYMODE>
bool setUp(ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE>& engine, const Target& t, double rate)
{
    engine.unprepareProcessing();
    engine.setExternalSampleRate(static_cast<float>(rate));
    engine.prepareProcessing();
    if (t.chunk != nullptr)
    {
        if (!engine.setPreset(t.chunk->data(), static_cast<int>(t.chunk->size()), true))
            return false;
    }
    else if (!engine.setChain({t.name}))
        return false;
    for (auto* m : engine.modules())
        for (const auto& [id, value] : g_sets)
        {
            if (value == "on" || value == "off")
                m->setBool(id, value == "on");
            else
                m->setFloat(id, static_cast<float>(std::atof(value.c_str())));
        }
    engine.finishRamps();
    for (auto* m : engine.modules())
        ovxFactoryPhrase::runOutFades(*m);
    return true;
}

// `in` on both channels, the chain held running in every block where `hold`.
template <typename tFLOAT, int tQUALITYMODE>
Played play(const Target& t, double rate, const std::vector<double>& in, bool hold)
{
    Played out;
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    if (!setUp(engine, t, rate))
        return out;
    std::vector<float> l(kBlock), r(kBlock);
    out.left.reserve(in.size());
    out.right.reserve(in.size());
    for (std::size_t at = 0; at < in.size(); at += kBlock)
    {
        const std::size_t n = std::min<std::size_t>(kBlock, in.size() - at);
        for (std::size_t i = 0; i < n; ++i)
            l[i] = r[i] = static_cast<float>(in[at + i]);
        float* io[2] = {l.data(), r.data()};
        if (hold)
            engine.runOnSilence();
        const auto start = std::chrono::steady_clock::now();
        engine.processReplacing(io, io, static_cast<int>(n));
        out.blockSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (std::size_t i = 0; i < n; ++i)
        {
            out.left.push_back(l[i]);
            out.right.push_back(r[i]);
        }
    }
    out.ok = true;
    for (double v : out.left)
        out.ok = out.ok && std::isfinite(v);
    return out;
}

double db(double x) { return x > 1e-30 ? 20.0 * std::log10(x) : -600.0; }
double dbPower(double p) { return p > 1e-60 ? 10.0 * std::log10(p) : -600.0; }

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

struct Floor
{
    double rms = 0, dc = 0, peak = 0, low = 0, mid = 0, high = 0, lineHz = 0, lineDb = -600, lineOver = 0;
};

// Both channels over [from, to).
Floor floorOf(const Played& y, double rate, std::size_t from, std::size_t to)
{
    Floor f;
    to = std::min(to, y.left.size());
    double sum = 0, power = 0, peak = 0;
    for (std::size_t i = from; i < to; ++i)
        for (double v : {y.left[i], y.right[i]})
        {
            sum += v;
            power += v * v;
            peak = std::max(peak, std::fabs(v));
        }
    const double n = 2.0 * static_cast<double>(to - from);
    f.rms = dbPower(power / n);
    f.dc = db(std::fabs(sum / n));
    f.peak = db(peak);
    // The averaged power spectrum of both channels' mean, Hann windows of kFft half overlapped.
    std::vector<double> bins(kFft / 2 + 1, 0.0), frame(kFft), values(kFft);
    FFTReal<double> transform(static_cast<int>(kFft));
    double windowPower = 0, windowSum = 0;
    for (std::size_t i = 0; i < kFft; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(kFft));
        windowPower += w * w;
        windowSum += w;
    }
    int frames = 0;
    for (std::size_t at = from; at + kFft <= to; at += kFft / 2, ++frames)
    {
        for (std::size_t i = 0; i < kFft; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(kFft));
            frame[i] = w * 0.5 * (y.left[at + i] + y.right[at + i]);
        }
        transform.forwardTransform(values.data(), frame.data());
        for (std::size_t k = 0; k <= kFft / 2; ++k)
        {
            const double re = values[k], im = k == 0 || k == kFft / 2 ? 0.0 : values[kFft / 2 + k];
            bins[k] += re * re + im * im;
        }
    }
    if (frames == 0)
        return f;
    const double binHz = rate / double(kFft);
    double low = 0, mid = 0, high = 0;
    std::vector<double> audible;
    for (std::size_t k = 1; k <= kFft / 2; ++k)
    {
        // As a mean square of the signal: Parseval over the window's power.
        const double p = 2.0 * bins[k] / frames / (double(kFft) * windowPower);
        const double hz = double(k) * binHz;
        (hz < 150 ? low : hz < 4000 ? mid : high) += p;
        if (hz >= 20 && hz <= 20000)
        {
            audible.push_back(p);
            // A sine's amplitude from its bin: |X| = A * windowSum / 2.
            const double a = 2.0 * std::sqrt(bins[k] / frames) / windowSum;
            if (db(a) > f.lineDb)
            {
                f.lineDb = db(a);
                f.lineHz = hz;
                f.lineOver = dbPower(p);
            }
        }
    }
    f.low = dbPower(low);
    f.mid = dbPower(mid);
    f.high = dbPower(high);
    f.lineOver -= dbPower(median(audible));
    return f;
}

template <typename tFLOAT, int tQUALITYMODE>
void floorRun(const Target& t, const char* engineName, double rate)
{
    const std::size_t lead = std::size_t(0.5 * rate), noteFrames = std::size_t(2.0 * rate),
                      silence = std::size_t(30.0 * rate);
    std::vector<double> in(lead + noteFrames + silence, 0.0);
    const std::vector<double> note = ovxTestSignals::pluck(220.0, 0.1, rate, noteFrames, 7u);
    double peak = 0;
    for (double v : note)
        peak = std::max(peak, std::fabs(v));
    for (std::size_t i = 0; i < note.size(); ++i)
        in[lead + i] = note[i] * 0.1 / peak;
    const Played y = play<tFLOAT, tQUALITYMODE>(t, rate, in, true);
    if (y.blockSeconds.empty())
    {
        std::printf("%s %s %.0f floor missing\n", t.name.c_str(), engineName, rate);
        return;
    }
    if (!y.ok)
    {
        std::printf("%s %s %.0f floor NOT-FINITE\n", t.name.c_str(), engineName, rate);
        return;
    }
    const std::size_t end = lead + noteFrames;
    auto blocksOf = [&](std::size_t from, std::size_t to) {
        return median(std::vector<double>(y.blockSeconds.begin() + static_cast<std::ptrdiff_t>(from / kBlock),
                                          y.blockSeconds.begin() + static_cast<std::ptrdiff_t>(to / kBlock)));
    };
    const double noteBlock = blocksOf(lead, end);
    std::printf("%s %s %.0f floor", t.name.c_str(), engineName, rate);
    for (auto [a, b] : {std::pair<double, double>{1, 3}, {8, 10}, {28, 30}})
    {
        const std::size_t from = end + std::size_t(a * rate), to = end + std::size_t(b * rate);
        const Floor f = floorOf(y, rate, from, to);
        std::printf(" | %.0f-%.0fs rms %.1f dc %.1f peak %.1f bands %.1f/%.1f/%.1f line %.1f Hz %.1f (+%.1f) time %.2f",
                    a, b, f.rms, f.dc, f.peak, f.low, f.mid, f.high, f.lineHz, f.lineDb, f.lineOver,
                    noteBlock > 0 ? blocksOf(from, to) / noteBlock : 0.0);
    }
    std::printf(" | note block %.1f us\n", 1e6 * noteBlock);
    std::fflush(stdout);
}

std::vector<double> g_pickLevels = {-60.0, -40.0, -10.0};

template <typename tFLOAT, int tQUALITYMODE>
void pickRun(const Target& t, const char* engineName, double rate)
{
    std::printf("%s %s %.0f pick", t.name.c_str(), engineName, rate);
    for (double level : g_pickLevels)
    {
        const std::size_t lead = std::size_t(0.5 * rate), frames = std::size_t(2.0 * rate), ramp = std::size_t(0.002 * rate);
        const double a = std::pow(10.0, level / 20.0);
        std::vector<double> in(lead + frames, 0.0);
        for (std::size_t i = 0; i < frames; ++i)
        {
            const double fade = i < ramp ? 0.5 - 0.5 * std::cos(kPi * double(i) / double(ramp)) : 1.0;
            in[lead + i] = fade * a * std::sin(2.0 * kPi * 220.0 * double(i) / rate);
        }
        const Played y = play<tFLOAT, tQUALITYMODE>(t, rate, in, true);
        if (y.blockSeconds.empty())
        {
            std::printf(" missing");
            break;
        }
        if (!y.ok)
        {
            std::printf(" | %.0f NOT-FINITE", level);
            continue;
        }
        // Over whole periods of 220 Hz from 0.5 s into the sine to its end.
        const std::size_t from = lead + std::size_t(0.5 * rate);
        const std::size_t count = std::size_t(std::floor(double(in.size() - from - 1) * 220.0 / rate) * rate / 220.0);
        std::complex<double> sum = 0;
        double power = 0;
        for (std::size_t i = from; i < from + count; ++i)
        {
            const double v = 0.5 * (y.left[i] + y.right[i]);
            const double ph = 2.0 * kPi * 220.0 * double(i - from) / rate;
            sum += v * std::complex<double>(std::cos(ph), -std::sin(ph));
            power += v * v;
        }
        const std::complex<double> c = 2.0 * sum / double(count);
        const double amp = std::abs(c);
        // What is left once the fundamental is taken out, and its loudest line.
        Played rest;
        for (std::size_t i = from; i < from + count; ++i)
        {
            const double ph = 2.0 * kPi * 220.0 * double(i - from) / rate;
            const double v = 0.5 * (y.left[i] + y.right[i]) - (c * std::complex<double>(std::cos(ph), std::sin(ph))).real();
            rest.left.push_back(v);
            rest.right.push_back(v);
        }
        const Floor f = floorOf(rest, rate, 0, rest.left.size());
        std::printf(" | %.0f gain %.2f thdn %.1f line %.0f Hz %.1f", level, db(amp / a),
                    f.rms - dbPower(amp * amp / 2.0), f.lineHz, f.lineDb - db(amp));
    }
    std::printf("\n");
    std::fflush(stdout);
}

template <typename tFLOAT, int tQUALITYMODE>
void backRun(const Target& t, const char* engineName, double rate)
{
    const std::size_t frames = std::size_t(1.0 * rate), ramp = std::size_t(0.002 * rate);
    auto withLead = [&](double seconds) {
        const std::size_t lead = std::size_t(seconds * rate);
        std::vector<double> in(lead + frames, 0.0);
        const double a = std::pow(10.0, -40.0 / 20.0);
        for (std::size_t i = 0; i < frames; ++i)
        {
            const double fade = i < ramp ? 0.5 - 0.5 * std::cos(kPi * double(i) / double(ramp)) : 1.0;
            in[lead + i] = fade * a * std::sin(2.0 * kPi * 440.0 * double(i) / rate);
        }
        return in;
    };
    // The first note wakes the chain; then 3 s of silence (the chain still runs: the reference) or
    // 60 s (the engine has stopped it) before the same note again.
    const std::vector<double> first = withLead(0.5);
    std::vector<double> shortIn = first, longIn = first;
    const std::vector<double> soon = withLead(3.0), late = withLead(60.0);
    shortIn.insert(shortIn.end(), soon.begin(), soon.end());
    longIn.insert(longIn.end(), late.begin(), late.end());
    const Played a = play<tFLOAT, tQUALITYMODE>(t, rate, shortIn, false);
    const Played b = play<tFLOAT, tQUALITYMODE>(t, rate, longIn, false);
    if (a.blockSeconds.empty())
    {
        std::printf("%s %s %.0f back missing\n", t.name.c_str(), engineName, rate);
        return;
    }
    if (!a.ok || !b.ok)
    {
        std::printf("%s %s %.0f back NOT-FINITE\n", t.name.c_str(), engineName, rate);
        return;
    }
    const std::size_t aStart = first.size() + std::size_t(3.0 * rate), bStart = first.size() + std::size_t(60.0 * rate);
    double d20 = 0, d500 = 0, pa = 0, pb = 0;
    for (std::size_t i = 0; i < std::size_t(0.5 * rate); ++i)
    {
        const double va = a.left[aStart + i], vb = b.left[bStart + i];
        (i < std::size_t(0.02 * rate) ? d20 : d500) = std::max(i < std::size_t(0.02 * rate) ? d20 : d500, std::fabs(va - vb));
        pa = std::max(pa, std::fabs(va));
        pb = std::max(pb, std::fabs(vb));
    }
    auto within = [&](const std::vector<double>& y, std::size_t start, double peak) {
        for (std::size_t i = 0; i < std::size_t(0.5 * rate); ++i)
            if (std::fabs(y[start + i]) >= 0.1 * peak)
                return 1000.0 * double(i) / rate;
        return -1.0;
    };
    // What the long silence left before the note: the last second's peak.
    double before = 0;
    for (std::size_t i = bStart - std::size_t(rate); i < bStart; ++i)
        before = std::max(before, std::fabs(b.left[i]));
    std::printf("%s %s %.0f back peak %.1f/%.1f diff 0-20 %.1f 20-500 %.1f | -20dB at %.2f/%.2f ms | before %.1f\n",
                t.name.c_str(), engineName, rate, db(pa), db(pb), db(d20), db(d500), within(a.left, aStart, pa),
                within(b.left, bStart, pb), db(before));
    std::fflush(stdout);
}

template <typename tFLOAT, int tQUALITYMODE>
void probe(const Target& t, const char* engineName, const std::vector<double>& rates, const std::string& only)
{
    for (double rate : rates)
    {
        if (only.empty() || only == "floor")
            floorRun<tFLOAT, tQUALITYMODE>(t, engineName, rate);
        if (only.empty() || only == "pick")
            pickRun<tFLOAT, tQUALITYMODE>(t, engineName, rate);
        if (only.empty() || only == "back")
            backRun<tFLOAT, tQUALITYMODE>(t, engineName, rate);
    }
}
} // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    bool programs = false;
    std::vector<double> rates;
    std::string only;
    if (!command.start(argc, argv,
                       "ovxFloorProbe --data <data folder> [--programs] [--rt|--md] [--rate R] [--only floor|pick|back] "
                       "[--shard K/N] [module or program...]",
                       [&](const std::string& arg, int& i) {
                           if (arg == "--programs")
                               programs = true;
                           else if (arg == "--rate" && i + 1 < argc)
                               rates.push_back(std::atof(argv[++i]));
                           else if (arg == "--levels" && i + 1 < argc)
                           {
                               g_pickLevels.clear();
                               for (std::string rest = argv[++i]; !rest.empty();)
                               {
                                   const std::size_t comma = rest.find(',');
                                   g_pickLevels.push_back(std::atof(rest.substr(0, comma).c_str()));
                                   rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
                               }
                           }
                           else if (arg == "--set" && i + 1 < argc)
                           {
                               const std::string set = argv[++i];
                               const std::size_t equals = set.find('=');
                               if (equals == std::string::npos)
                                   return false;
                               g_sets.emplace_back(std::atoi(set.substr(0, equals).c_str()), set.substr(equals + 1));
                           }
                           else if (arg == "--only" && i + 1 < argc)
                               only = argv[++i];
                           else
                               return false;
                           return true;
                       }))
        return 2;
    if (rates.empty())
        rates = {44100.0, 48000.0, 96000.0};
    std::vector<ovxReview::FactoryProgram> all;
    if (programs)
    {
        command.copyFactoryBanks();
        all = ovxReview::factoryPrograms(command.data);
    }
    std::vector<Target> targets = ovxReview::probeTargets(programs, all, command.modules);
    for (std::size_t k = 0; k < targets.size(); ++k)
    {
        if (!command.mine(k))
            continue;
        if (command.realtime)
            probe<float, 0>(targets[k], "RT", rates, only);
        if (command.mixdown)
            probe<double, 1>(targets[k], "MD", rates, only);
    }
    return 0;
}
