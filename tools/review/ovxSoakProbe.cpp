// What a long session does to a module: every catalogue module (or those named) alone in a fresh
// engine's chain at 48 kHz, both engines, blocks of 256 frames, the chain held running throughout
// (as when a noisy input keeps it from stopping). First the factory phrase (a strummed chord and
// four notes at -12 dBFS, four seconds) after ten seconds of silence: the reference. Then M minutes
// (--minutes, 10 unless told) of what an evening brings, a minute at a time: twenty seconds of the
// phrase over and over, twenty of mains hum (50 and 150 Hz at -60 dBFS) and twenty of exact
// zeros. Then the same ten seconds of silence and the phrase again, against the reference.
// Each block's time is taken on the steady clock and the processor's sticky flags are cleared
// before it and read after it (only read and cleared, never the modes): a block that took a
// subnormal operand or rounded a result into the subnormal range is counted.
// One line a module and engine: the median block time of the first and the last minute (us) and
// their ratio, the blocks that met subnormals in the first and the last minute's hum and zeros,
// the largest and smallest output peak of the phrase's repeats over the minutes (dB of the
// first), and how far the last phrase lies from the reference (the largest difference sample by
// sample, dB of the reference's peak; a module whose sound moves in time by itself, an LFO, a
// tuner's needle, plays the phrase differently anyway). The flag "FLAG" marks a last minute whose
// median is half as much again as the first's, subnormals in the last minute that the first did not
// have, a repeat's peak that wanders more than 1 dB, or anything not finite.
// Run it pinned to one core: taskset -c 9 build/bin/ovxSoakProbe --data build/bin/data
// [--minutes M] [--each] [--shard K/N] [--rt|--md] [module...] (--each: a line every minute as well).

#include "Snd3Catalogue.h"
#include "ovxFactoryPhrase.h"
#include "ovxFormatWrapper.h"
#include "ovxProbeCommand.h"

#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int kRate = ovxFactoryPhrase::kRate;
constexpr int kBlock = 256;
constexpr unsigned kSubnormalFlags = 0x02 | 0x10;
constexpr unsigned kFlagBits = 0x3f;
int minutes = 10;   // --minutes
bool eachMinute = false;   // --each

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double dB(double ratio)
{
    return ratio > 0 ? 20.0 * std::log10(ratio) : -999.0;
}

template <typename tFLOAT, int tQUALITYMODE>
struct Session
{
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE> engine{&wrapper};
    std::vector<float> l = std::vector<float>(kBlock), r = std::vector<float>(kBlock);
    bool finite = true;

    // `frames` of the input source(i) through the chain, held running; each block's time and
    // whether it met subnormals into `times` and `subnormal` where given, the output into `out`.
    template <typename tSOURCE>
    void play(std::size_t frames, tSOURCE&& source, std::vector<double>* times, int* subnormal,
              std::vector<double>* out)
    {
        for (std::size_t at = 0; at < frames; at += kBlock)
        {
            const std::size_t n = std::min<std::size_t>(kBlock, frames - at);
            for (std::size_t i = 0; i < n; ++i)
                l[i] = r[i] = static_cast<float>(source(at + i));
            engine.runOnSilence();
            float* io[2] = {l.data(), r.data()};
            _mm_setcsr(_mm_getcsr() & ~kFlagBits);
            const auto start = std::chrono::steady_clock::now();
            engine.processReplacing(io, io, static_cast<int>(n));
            const auto end = std::chrono::steady_clock::now();
            const unsigned flags = _mm_getcsr() & kFlagBits;
            if (times)
                times->push_back(std::chrono::duration<double, std::micro>(end - start).count());
            if (subnormal && (flags & kSubnormalFlags))
                ++*subnormal;
            for (std::size_t i = 0; i < n; ++i)
            {
                if (!std::isfinite(l[i]) || !std::isfinite(r[i]))
                    finite = false;
                if (out)
                    out->push_back(l[i]);
            }
        }
    }
};

template <typename tFLOAT, int tQUALITYMODE>
void probe(const std::string& name, const char* engineName)
{
    Session<tFLOAT, tQUALITYMODE> s;
    if (!s.engine.appendModule(name))
    {
        std::printf("%s %s missing\n", name.c_str(), engineName);
        return;
    }
    s.engine.finishRamps();
    for (auto* module : s.engine.modules())
        ovxFactoryPhrase::runOutFades(*module);

    const std::vector<double> phrase = ovxFactoryPhrase::phrase();
    const auto zeros = [](std::size_t) { return 0.0; };
    const auto phraseAt = [&](std::size_t i) { return phrase[i % phrase.size()]; };
    double humPhase = 0;
    const auto hum = [&](std::size_t) {
        humPhase += 50.0 / kRate;
        if (humPhase >= 1.0)
            humPhase -= 1.0;
        const double a = 0.001;   // -60 dBFS
        return a * (0.7 * std::sin(6.283185307179586 * humPhase) + 0.3 * std::sin(3 * 6.283185307179586 * humPhase));
    };
    const std::size_t third = 20 * kRate;

    std::vector<double> reference, last;
    s.play(10 * kRate, zeros, nullptr, nullptr, nullptr);
    s.play(phrase.size(), phraseAt, nullptr, nullptr, &reference);

    double firstMedian = 0, lastMedian = 0;
    int firstSubnormal = 0, lastSubnormal = 0;
    double firstPeak = 0, highest = 0, lowest = 1e300;
    for (int m = 0; m < minutes; ++m)
    {
        std::vector<double> times, played;
        int subnormal = 0;
        s.play(third, phraseAt, &times, nullptr, &played);
        s.play(third, hum, &times, &subnormal, nullptr);
        s.play(third, zeros, &times, &subnormal, nullptr);
        // The phrase's last whole repeat of this minute's twenty seconds.
        const std::size_t repeats = third / phrase.size();
        double peak = 0;
        for (std::size_t i = (repeats - 1) * phrase.size(); i < repeats * phrase.size(); ++i)
            peak = std::max(peak, std::fabs(played[i]));
        if (m == 0)
            firstPeak = peak;
        if (eachMinute)
            std::printf("%s %s minute %d: repeat peak %+.2f dB, block %.1f us, subnormal blocks %d\n", name.c_str(),
                        engineName, m + 1, dB(peak / firstPeak), median(times), subnormal);
        highest = std::max(highest, peak);
        lowest = std::min(lowest, peak);
        const double med = median(times);
        if (m == 0)
        {
            firstMedian = med;
            firstSubnormal = subnormal;
        }
        lastMedian = med;
        lastSubnormal = subnormal;
    }
    s.play(10 * kRate, zeros, nullptr, nullptr, nullptr);
    s.play(phrase.size(), phraseAt, nullptr, nullptr, &last);

    double refPeak = 0, diff = 0;
    for (std::size_t i = 0; i < reference.size() && i < last.size(); ++i)
    {
        refPeak = std::max(refPeak, std::fabs(reference[i]));
        diff = std::max(diff, std::fabs(reference[i] - last[i]));
    }
    const double ratio = firstMedian > 0 ? lastMedian / firstMedian : 0;
    const bool slower = ratio > 1.5;
    const bool newSubnormals = lastSubnormal > firstSubnormal;
    const bool wanders = firstPeak > 0 && (dB(highest / firstPeak) > 1.0 || dB(lowest / firstPeak) < -1.0);
    const bool flag = slower || newSubnormals || wanders || !s.finite;
    std::printf("%s %s | %d min | block %.1f -> %.1f us (x%.2f) | subnormal blocks %d -> %d | repeats %+.2f .. %+.2f dB"
                " | last phrase off the first by %.1f dB of its peak | %s%s%s%s%s\n",
                name.c_str(), engineName, minutes, firstMedian, lastMedian, ratio, firstSubnormal, lastSubnormal,
                dB(lowest / firstPeak), dB(highest / firstPeak), refPeak > 0 ? dB(diff / refPeak) : -999.0,
                slower ? "SLOWER " : "", newSubnormals ? "SUBNORMAL " : "", wanders ? "WANDERS " : "",
                s.finite ? "" : "NOT-FINITE ", flag ? "FLAG" : "ok");
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    const auto own = [&](const std::string& arg, int& i) {
        if (arg == "--minutes" && i + 1 < argc)
            minutes = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--each")
            eachMinute = true;
        else
            return false;
        return true;
    };
    if (!command.start(argc, argv, "ovxSoakProbe --data <data folder> [--minutes M] [--each] [--shard K/N] [--rt|--md] [module...]",
                       own))
        return 2;
    command.probeEach([]<typename tFLOAT, int tQUALITYMODE>(const std::string& name, const char* engineName) {
        probe<tFLOAT, tQUALITYMODE>(name, engineName);
    });
    return 0;
}
