// What a module or a factory program plays at the host rates outside the usual ones (8, 11.025,
// 22.05, 176.4, 352.8 and 384 kHz, beside 48 kHz, against which the others are read): every
// catalogue module alone at its defaults (or, with --programs, every factory program, by a part
// of its name) in a fresh engine of either build that starts at 44.1 kHz, plays a pluck there and
// three seconds of silence, and is then given the host rate, as a host gives a plug-in its project's rate, reserved for host
// blocks of 256 and started (output limiter off, fades run out, the chain held running). Then:
//   idle   0.5 s of exact zeros: its peak (dBFS);
//   pluck  a plucked 220 Hz string peaking at -20 dBFS, for 1.5 s: the output's peak;
//   floor  3 s of exact zeros after it: the RMS of the last second (dBFS, both channels);
//   sines  100, 400, 1000 and 3000 Hz at -20 dBFS, 0.5 s each: each one's gain (dB) over its last
//          0.25 s, by correlation (those at or above 0.45 of the rate left out);
// and over the whole run: the peak (dBFS), whether every sample is finite, the allocations on the
// playing thread in the first block after the rate and in the blocks after it (the tests'
// checker), the growth of the resident memory the rate's preparation took (MB) and the run's time
// against the audio's length. A line a target, engine and rate; `rates_flags.py` reads the lines
// and lists where a rate lies far from 48 kHz.
// --as-played leaves the fades after the rate's preparation to run (a prepared amp's supply charging
// from empty plays a thump under them: one factory program peaks at +6.9 dBFS run out, -56 dBFS
// as played).
//   ovxRatesProbe --data build/bin/data [--programs] [--rt|--md] [--rate R]... [--as-played] [--shard K/N]
//                 [name...]

#include "Snd3Catalogue.h"
#include "ovxAllocGuard.h"
#include "ovxFactoryPhrase.h"
#include "ovxFactoryPrograms.h"
#include "ovxProbeCommand.h"
#include "ovxTestSignals.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr int kBlock = 256;
constexpr double kSines[] = {100.0, 400.0, 1000.0, 3000.0};
// --as-played: the fades the engine and the modules give after the rate's preparation are left to
// run, as a player hears them, instead of run out.
bool g_asPlayed = false;

using Target = ovxReview::ProbeTarget;

double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096.0 / 1048576.0;
}

double db(double x) { return x > 1e-30 ? 20.0 * std::log10(x) : -600.0; }

template <typename tFLOAT, int tQUALITYMODE>
void run(const Target& t, const char* engineName, double rate)
{
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    engine.unprepareProcessing();
    engine.setExternalSampleRate(44100.0f);
    engine.prepareProcessing();
    bool ok = t.chunk ? engine.setPreset(t.chunk->data(), static_cast<int>(t.chunk->size()), true)
                      : engine.setChain({t.name});
    if (!ok)
    {
        std::printf("%s %s %.0f missing\n", t.name.c_str(), engineName, rate);
        return;
    }
    engine.finishRamps();
    for (auto* m : engine.modules())
        ovxFactoryPhrase::runOutFades(*m);

    std::vector<float> l(kBlock), r(kBlock);
    auto block = [&](const double* in, std::size_t n, double* outL, double* outR) {
        for (std::size_t i = 0; i < n; ++i)
            l[i] = r[i] = static_cast<float>(in[i]);
        float* io[2] = {l.data(), r.data()};
        engine.runOnSilence();
        engine.processReplacing(io, io, static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i)
        {
            outL[i] = l[i];
            outR[i] = r[i];
        }
    };
    // At 44.1 kHz first, a note played.
    {
        std::vector<double> note = ovxTestSignals::pluck(220.0, 0.1, 44100.0, 8820, 3u);
        note.resize(note.size() + 3 * 44100, 0.0);
        std::vector<double> a(kBlock), b(kBlock);
        for (std::size_t at = 0; at < note.size(); at += kBlock)
            block(note.data() + at, std::min<std::size_t>(kBlock, note.size() - at), a.data(), b.data());
    }
    // The host's rate, as a plug-in is given it.
    const double before = residentMb();
    engine.OnStopStream();
    engine.setExternalSampleRate(static_cast<float>(rate));
    engine.reserveHostFrames(kBlock);
    engine.OnStartStream();
    if (!g_asPlayed)
    {
        engine.finishRamps();
        for (auto* m : engine.modules())
            ovxFactoryPhrase::runOutFades(*m);
    }
    const double grown = residentMb() - before;

    const auto frames = [&](double seconds) { return static_cast<std::size_t>(seconds * rate); };
    std::vector<double> in;
    const std::size_t idleEnd = frames(0.5);
    in.assign(idleEnd, 0.0);
    const std::size_t pluckStart = in.size();
    {
        const std::vector<double> note = ovxTestSignals::pluck(220.0, 0.1, rate, frames(1.5), 7u);
        in.insert(in.end(), note.begin(), note.end());
    }
    const std::size_t pluckEnd = in.size();
    in.resize(in.size() + frames(3.0), 0.0);
    const std::size_t floorEnd = in.size();
    std::vector<std::size_t> sineStarts;
    const double amplitude = 0.1;
    for (double f : kSines)
    {
        sineStarts.push_back(in.size());
        const std::vector<double> tone = ovxTestSignals::sine(f, amplitude, rate, frames(0.5));
        in.insert(in.end(), tone.begin(), tone.end());
    }
    std::vector<double> outL(in.size()), outR(in.size());
    std::size_t allocFirst = 0, allocRest = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < in.size(); at += kBlock)
    {
        const std::size_t n = std::min<std::size_t>(kBlock, in.size() - at);
        ovxAllocGuard guard;
        block(in.data() + at, n, outL.data() + at, outR.data() + at);
        (at == 0 ? allocFirst : allocRest) += guard.allocations();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    bool finite = true;
    double peak = 0;
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        finite = finite && std::isfinite(outL[i]) && std::isfinite(outR[i]);
        if (std::isfinite(outL[i]) && std::isfinite(outR[i]))
            peak = std::max({peak, std::fabs(outL[i]), std::fabs(outR[i])});
    }
    auto peakOf = [&](std::size_t a, std::size_t b) {
        double p = 0;
        for (std::size_t i = a; i < b; ++i)
            p = std::max({p, std::fabs(outL[i]), std::fabs(outR[i])});
        return p;
    };
    double sum = 0;
    const std::size_t floorFrom = floorEnd - frames(1.0);
    for (std::size_t i = floorFrom; i < floorEnd; ++i)
        sum += outL[i] * outL[i] + outR[i] * outR[i];
    const double floorRms = std::sqrt(sum / (2.0 * static_cast<double>(floorEnd - floorFrom)));

    std::printf("%s %s %.0f idle %.1f pluck %.1f floor %.1f sines", t.name.c_str(), engineName, rate,
                db(peakOf(0, idleEnd)), db(peakOf(pluckStart, pluckEnd)), db(floorRms));
    for (std::size_t k = 0; k < sineStarts.size(); ++k)
    {
        const double f = kSines[k];
        if (f >= 0.45 * rate)
        {
            std::printf(" -");
            continue;
        }
        const std::size_t from = sineStarts[k] + frames(0.25), n = frames(0.25);
        std::complex<double> c = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            const double ph = 2.0 * kPi * f * static_cast<double>(i + from - sineStarts[k]) / rate;
            c += 0.5 * (outL[from + i] + outR[from + i]) * std::polar(1.0, -ph);
        }
        std::printf(" %.2f", db(2.0 * std::abs(c) / static_cast<double>(n) / amplitude));
    }
    std::printf(" peak %.1f%s alloc %zu %zu mem %.1f time %.2f\n", db(peak), finite ? "" : " NOT-FINITE", allocFirst,
                allocRest, grown, seconds / (static_cast<double>(in.size()) / rate));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    bool programs = false;
    std::vector<double> rates;
    if (!command.start(argc, argv,
                       "ovxRatesProbe --data <data folder> [--programs] [--rt|--md] [--rate R]... [--as-played] [--shard K/N] "
                       "[module or program...]",
                       [&](const std::string& arg, int& i) {
                           if (arg == "--programs")
                               programs = true;
                           else if (arg == "--rate" && i + 1 < argc)
                               rates.push_back(std::atof(argv[++i]));
                           else if (arg == "--as-played")
                               g_asPlayed = true;
                           else
                               return false;
                           return true;
                       }))
        return 2;
    if (rates.empty())
        rates = {48000.0, 8000.0, 11025.0, 22050.0, 176400.0, 352800.0, 384000.0};
    std::vector<ovxReview::FactoryProgram> all;
    if (programs)
    {
        command.copyFactoryBanks();
        all = ovxReview::factoryPrograms(command.data);
    }
    // A program's name as the lines give it (one word) names it too.
    if (programs)
        for (std::string& name : command.modules)
            std::replace(name.begin(), name.end(), '_', ' ');
    std::vector<Target> targets = ovxReview::probeTargets(programs, all, command.modules);
    // One word a name, for the lines' readers.
    for (Target& t : targets)
        std::replace(t.name.begin(), t.name.end(), ' ', '_');
    for (std::size_t k = 0; k < targets.size(); ++k)
    {
        if (!command.mine(k))
            continue;
        for (double rate : rates)
        {
            if (command.realtime)
                run<float, 0>(targets[k], "RT", rate);
            if (command.mixdown)
                run<double, 1>(targets[k], "MD", rate);
        }
    }
    return 0;
}
