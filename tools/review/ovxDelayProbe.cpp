// What the delay pedals (delay, delay2) and the stereo delay play to a player, by numbers, in both
// engines at host rates of 44.1 to 192 kHz and host blocks of 32 to 2048:
//   times     each tap's echo of an impulse (tap filters flat, no modulation, wet only, the direct
//             tap at 0, the last tap at full feedback) after the same impulse through an empty
//             chain, in host samples (its energy's centre), against the whole samples of the
//             knob's milliseconds at the engine's rate (1 to 1000 ms and beyond);
//   levels    each repeat's gain at 200 Hz, 1, 4 and 10 kHz of a 50 ms burst of those sines over
//             the burst through an empty chain (no modulation, wet only), feedback 0 to 10;
//   mix       mix 0 against an empty chain bit for bit, and mix 100 with every tap knob at 0;
//   stereo    each side of the stereo delay: its time, its energy against its dB knob and the
//             ambience law, a side alone in, and the chain in one channel;
//   ambience  the stereo delay's ambience in tone: sines over an empty chain against its law;
//   stereo-pedal  the pedals switched to stereo: each side's repeats of a note on one side;
//   turn      the time knob set at once and turned over 200 ms while a sine sounds: the largest
//             step between samples against the steady one;
//   tail      a second of a loud note, then 60 s of silence: the peak every 10 s, the blocks
//             that met subnormals or underflow, samples not finite;
//   bypass    switched off after a note and on again ten seconds later: what of the note comes back;
//   rate      the host's rate changed while the echoes sound: the next echo's time in ms.
//   ovxDelayProbe --data build/bin/data [--rt|--md] [times|levels|mix|stereo|ambience|stereo-pedal|turn|tail|bypass|rate]...

#include "delay.h"
#include "stereo_delay.h"
#include "ovxFactoryPhrase.h"
#include "ovxProbeCommand.h"
#include "ovxProbeRig.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kRates[] = {44100.0, 48000.0, 96000.0, 192000.0};
constexpr int kBlocks[] = {32, 256, 2048};

double db(double x) { return x > 1e-30 ? 20.0 * std::log10(x) : -600.0; }

template <typename tFLOAT, int tQUALITYMODE>
struct Rig : ovxReview::ProbeRig<tFLOAT, tQUALITYMODE>
{
    using Base = ovxReview::ProbeRig<tFLOAT, tQUALITYMODE>;
    using Base::Base;
    // The host's rate changed while the module is in the chain (prepared again).
    void setRate(double rate)
    {
        this->fs = rate;
        this->engine.setExternalSampleRate(static_cast<float>(rate));
        this->engine.finishRamps();
        if (this->module)
            ovxFactoryPhrase::runOutFades(*this->module);
    }
    // Both channels through the engine in host blocks, both outputs; each(frame) before each block.
    template <typename tEACH>
    void play(const std::vector<double>& left, const std::vector<double>& right, std::vector<double>& outL,
              std::vector<double>& outR, tEACH&& each)
    {
        Base::play(left, right, each, [](double) {}, &outL, &outR);
    }
    std::vector<double> play(const std::vector<double>& in)
    {
        std::vector<double> a, b;
        play(in, in, a, b, [](std::size_t) {});
        return a;
    }
};

// The centre (energy-weighted) of y over [from, to), in samples.
double centreOf(const std::vector<double>& y, std::size_t from, std::size_t to)
{
    double e = 0, m = 0;
    for (std::size_t i = from; i < to && i < y.size(); ++i)
    {
        e += y[i] * y[i];
        m += double(i) * y[i] * y[i];
    }
    return e > 0 ? m / e : -1.0;
}
double energyOf(const std::vector<double>& y, std::size_t from, std::size_t to)
{
    double e = 0;
    for (std::size_t i = from; i < to && i < y.size(); ++i)
        e += y[i] * y[i];
    return e;
}
std::size_t peakAt(const std::vector<double>& y, std::size_t from, std::size_t to)
{
    std::size_t best = from;
    for (std::size_t i = from; i < to && i < y.size(); ++i)
        if (std::fabs(y[i]) > std::fabs(y[best]))
            best = i;
    return best;
}

// The pedal's block: every tap's filters flat, levels as given, no modulation or feedback, wet only.
template <typename tFLOAT, int tQUALITYMODE>
void flatTaps(ovxcModuleCore<tFLOAT, tQUALITYMODE>& module, const float (&levels)[5], float ms)
{
    auto* pedal = dynamic_cast<delay<tFLOAT, tQUALITYMODE>*>(&module);
    DELAY_BLOCK b = pedal->presetBlock();
    for (int i = 0; i < 5; ++i)
    {
        b.tapLevel[i] = levels[i];
        // A peaking band at 0 dB: flat.
        for (ovxcFilterRecord* r : {&b.firstFilter[i], &b.secondFilter[i]})
        {
            r->type = 1;
            r->frequency = 1000.0f;
            r->gainDb = 0.0f;
            r->q = 0.7f;
            r->levelDb = 0.0f;
        }
    }
    b.feedback = 0;
    b.depth = 0;
    b.mixPercent = 100;
    b.delayMs = ms;
    module.setPresetBlock(reinterpret_cast<unsigned char*>(&b), sizeof b);
    module.unprepare();
    module.prepare();
    ovxFactoryPhrase::runOutFades(module);
}

template <typename tFLOAT, int tQUALITYMODE>
void probeTimes(const char* engineName)
{
    const double over = tQUALITYMODE == 1 ? 4.0 : 1.0;
    for (const char* name : {"delay", "delay2"})
        for (double fs : kRates)
            for (int block : kBlocks)
            {
                const std::size_t at = static_cast<std::size_t>(0.1 * fs) + 17;
                const std::size_t w = static_cast<std::size_t>(0.0015 * fs) + 8;
                // Where an impulse comes out of an empty chain (the mix-down engine's resampling).
                Rig<tFLOAT, tQUALITYMODE> empty(nullptr, fs, block);
                std::vector<double> x0(at + 2 * w, 0.0);
                x0[at] = 0.5;
                const std::vector<double> y0 = empty.play(x0);
                const double reference = centreOf(y0, at - 40, at + w);
                const double referenceEnergy = energyOf(y0, at - 40, at + w);
                for (float ms : {1.0f, 10.0f, 100.0f, 300.0f, 333.3f, 500.0f, 999.0f, 999.99f, 1000.0f, 1500.0f})
                {
                    Rig<tFLOAT, tQUALITYMODE> rig(name, fs, block);
                    const float levels[5] = {0, 1, 1, 1, 1};
                    flatTaps(*rig.module, levels, ms);
                    rig.module->setFloat(142, 10.0f);  // the last tap heard in full
                    rig.engine.finishRamps();
                    const int taps = std::string(name) == "delay" ? 4 : 2;
                    const double longest = std::min(double(ms), 1000.0) / 1000.0;
                    std::vector<double> x(static_cast<std::size_t>((0.2 + taps * longest + 0.05) * fs), 0.0);
                    x[at] = 0.5;
                    const std::vector<double> y = rig.play(x);
                    const double engineRate = fs * over;
                    double d = std::floor(double(float(float(ms) * float(engineRate)) / 1000.0f));
                    d = std::clamp(d, 1.0, engineRate);
                    const double want = d / over;  // host samples
                    std::printf("times %s %s %6.0f blk %4d %8.2f ms | line %7.0f (%10.3f host samples, %8.3f ms) |", engineName,
                                name, fs, block, ms, d, want, want / fs * 1000);
                    for (int k = 1; k <= taps; ++k)
                    {
                        const double expect = reference + k * want;
                        const std::size_t from = static_cast<std::size_t>(expect - 0.0008 * fs);
                        const std::size_t to = static_cast<std::size_t>(expect + w);
                        const double c = centreOf(y, from, to) - reference;
                        const double e = energyOf(y, from, to) / referenceEnergy;
                        const double off = c - k * want;
                        std::printf(" tap%d %+11.3f (%+.3f, %+.1f dB)%s", k, c, off, 10 * std::log10(std::max(e, 1e-30)),
                                    std::fabs(off - 1.19 / over) > 0.5 ? " FLAG" : "");
                    }
                    std::printf("\n");
                }
                std::fflush(stdout);
            }
}

// The gain of y over x at frequency f over [from, from + n), by correlation.
double gainAt(const std::vector<double>& x, std::size_t xFrom, const std::vector<double>& y, std::size_t yFrom,
              std::size_t n, double f, double fs)
{
    auto amp = [&](const std::vector<double>& s, std::size_t from) {
        double re = 0, im = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n));
            re += w * s[from + i] * std::cos(2 * kPi * f * double(i) / fs);
            im += w * s[from + i] * std::sin(2 * kPi * f * double(i) / fs);
        }
        return std::sqrt(re * re + im * im);
    };
    return amp(y, yFrom) / amp(x, xFrom);
}

template <typename tFLOAT, int tQUALITYMODE>
void probeLevels(const char* engineName)
{
    for (const char* name : {"delay", "delay2"})
        for (double fs : {44100.0, 48000.0, 96000.0, 192000.0})
        {
            // A tone burst of several sines, 50 ms, then the repeats at the defaults (300 ms,
            // feedback 3, mix 25) with no modulation, wet only and no direct tap: each repeat's
            // gain at each frequency.
            for (float feedback : {0.0f, 3.0f, 6.0f, 10.0f})
            {
                Rig<tFLOAT, tQUALITYMODE> rig(name, fs, 256);
                rig.module->setFloat(144, 0.0f);
                rig.module->setFloat(141, 100.0f);
                rig.module->setFloat(142, feedback);
                const double freqs[] = {200.0, 1000.0, 4000.0, 10000.0};
                const std::size_t at = static_cast<std::size_t>(0.1 * fs);
                const std::size_t n = static_cast<std::size_t>(0.05 * fs);
                std::vector<double> x(static_cast<std::size_t>(4.5 * fs), 0.0);
                for (std::size_t i = 0; i < n; ++i)
                    for (double f : freqs)
                        x[at + i] += 0.05 * std::sin(2 * kPi * f * double(i) / fs);
                const std::vector<double> y = rig.play(x);
                Rig<tFLOAT, tQUALITYMODE> empty(nullptr, fs, 256);
                const std::vector<double> ref = empty.play(x);
                const int taps = std::string(name) == "delay" ? 4 : 2;
                std::printf("levels %s %s %6.0f fb %4.1f |", engineName, name, fs, feedback);
                const std::size_t d = static_cast<std::size_t>(0.3 * fs);
                for (int k = 0; k <= 2 * taps + 1 && at + k * d + n < y.size(); ++k)
                {
                    std::printf(" r%d", k);
                    for (double f : freqs)
                        std::printf(" %+6.1f", db(gainAt(ref, at, y, at + k * d, n, f, fs)));
                }
                std::printf("\n");
            }
            std::fflush(stdout);
        }
}

// The stereo delay's ambience in tone: sines through the module over the same through an empty
// chain, against the law (the gain e^(-0.03 ms) and a one-pole low pass at 15 kHz times it).
template <typename tFLOAT, int tQUALITYMODE>
void probeAmbience(const char* engineName)
{
    for (double fs : kRates)
        for (float ms : {0.0f, 5.0f, 20.0f, 50.0f, 100.0f})
        {
            std::printf("ambience %s %6.0f %5.1f ms |", engineName, fs, ms);
            for (double f : {100.0, 1000.0, 5000.0, 10000.0, 15000.0})
            {
                std::vector<double> x(static_cast<std::size_t>(0.4 * fs));
                for (std::size_t i = 0; i < x.size(); ++i)
                    x[i] = 0.1 * std::sin(2 * kPi * f * double(i) / fs);
                Rig<tFLOAT, tQUALITYMODE> empty(nullptr, fs, 256);
                const std::vector<double> ref = empty.play(x);
                Rig<tFLOAT, tQUALITYMODE> rig("stereo_delay", fs, 256);
                rig.module->setFloat(140, ms);
                const std::vector<double> y = rig.play(x);
                const std::size_t from = static_cast<std::size_t>(0.2 * fs), n = static_cast<std::size_t>(0.15 * fs);
                const double measured = db(gainAt(ref, from, y, from, n, f, fs));
                const double g = std::exp(-0.03 * double(ms));
                const double corner = std::min(g * 15000.0, 0.49 * fs * (tQUALITYMODE == 1 ? 4 : 1));
                const double law = db(g / std::sqrt(1 + (f / corner) * (f / corner)));
                std::printf(" %5.0f Hz %+7.2f (law %+7.2f)", f, measured, law);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
}

template <typename tFLOAT, int tQUALITYMODE>
void probeMix(const char* engineName)
{
    for (const char* name : {"delay", "delay2"})
        for (double fs : kRates)
            for (int block : kBlocks)
            {
                // A note through mix 0 against the same through an empty chain; and mix 100 with
                // every tap level at 0 (silence expected).
                std::vector<double> x(static_cast<std::size_t>(1.5 * fs), 0.0);
                for (std::size_t i = 0; i < x.size() / 2; ++i)
                    x[i] = 0.5 * std::exp(-double(i) / fs * 3) * std::sin(2 * kPi * 220 * double(i) / fs);
                Rig<tFLOAT, tQUALITYMODE> empty(nullptr, fs, block);
                const std::vector<double> ref = empty.play(x);
                Rig<tFLOAT, tQUALITYMODE> dry(name, fs, block);
                dry.module->setFloat(141, 0.0f);
                const std::vector<double> y = dry.play(x);
                std::size_t differ = 0;
                double worst = 0;
                for (std::size_t i = 0; i < x.size(); ++i)
                {
                    differ += y[i] != ref[i];
                    worst = std::max(worst, std::fabs(y[i] - ref[i]));
                }
                Rig<tFLOAT, tQUALITYMODE> wet(name, fs, block);
                wet.module->setFloat(141, 100.0f);
                for (int id = 191; id <= 194; ++id)
                    wet.module->setFloat(id, 0.0f);
                const std::vector<double> z = wet.play(x);
                double peak = 0;
                for (double v : z)
                    peak = std::max(peak, std::fabs(v));
                std::printf("mix %s %s %6.0f blk %4d | mix 0: %zu samples differ from an empty chain (worst %.3g) | mix 100 taps 0: peak %.1f dB%s\n",
                            engineName, name, fs, block, differ, worst, db(peak), differ ? " FLAG" : "");
            }
}

template <typename tFLOAT, int tQUALITYMODE>
void probeStereo(const char* engineName)
{
    const double over = tQUALITYMODE == 1 ? 4.0 : 1.0;
    for (double fs : kRates)
        for (int block : kBlocks)
        {
            // The direct path's lag: the module at 0 ms delays by one of the engine's samples.
            for (int ambiance = 0; ambiance < 2; ++ambiance)
                for (float ms : {0.0f, 0.1f, 5.0f, 20.0f, 50.0f, 100.0f, 149.9f, 150.0f, 200.0f})
                {
                    Rig<tFLOAT, tQUALITYMODE> ref(nullptr, fs, block);
                    Rig<tFLOAT, tQUALITYMODE> rig("stereo_delay", fs, block);
                    rig.module->setBool(19, ambiance != 0);
                    rig.module->setFloat(140, ms);
                    rig.module->setFloat(232, ms * 0.5f);
                    rig.module->setFloat(129, -6.0f);
                    rig.module->setFloat(130, 0.0f);
                    const std::size_t at = static_cast<std::size_t>(0.05 * fs) + 5;
                    std::vector<double> x(static_cast<std::size_t>(0.4 * fs), 0.0), zero(x.size(), 0.0);
                    x[at] = 0.5;
                    std::vector<double> rl, rr, yl, yr, ml, mr;
                    ref.play(x, x, rl, rr, [](std::size_t) {});
                    rig.play(x, x, yl, yr, [](std::size_t) {});
                    const double direct = centreOf(rl, at - 8, at + 64);
                    const std::size_t span = static_cast<std::size_t>(0.2 * fs);
                    const double eRef = energyOf(rl, at - 8, at + 64);
                    std::printf("stereo %s %6.0f blk %4d amb %d %6.1f ms |", engineName, fs, block, ambiance, ms);
                    for (int side = 0; side < 2; ++side)
                    {
                        const std::vector<double>& y = side ? yr : yl;
                        const float sideMs = side ? ms * 0.5f : ms;
                        const float held = std::clamp(sideMs, 0.0f, 150.0f);
                        double d = std::floor(double(held * 0.001f * float(fs * over)));
                        d = std::clamp(d, 1.0, std::floor(double(float(fs * over) * 0.15f)));
                        const double p = double(peakAt(y, at - 8, at + span));
                        const double c = centreOf(y, std::size_t(std::max(0.0, p - 0.002 * fs)), std::size_t(p + 0.004 * fs)) - direct;
                        const double e = energyOf(y, 0, y.size()) / eRef;
                        const double gainDb = (side ? 0.0 : -6.0) + (ambiance ? 20 * std::log10(std::exp(-0.03 * held)) : 0.0);
                        std::printf(" %s %9.3f (want %9.3f) %+6.2f dB (knob %+6.2f)%s", side ? "R" : "L", c, d / over,
                                    10 * std::log10(std::max(e, 1e-30)), gainDb,
                                    std::fabs(c - d / over) > (ambiance ? 1.5 : 0.3) ? " FLAG" : "");
                    }
                    // A guitar on the left only: the right comes out silent, the left delayed.
                    Rig<tFLOAT, tQUALITYMODE> mono("stereo_delay", fs, block);
                    mono.module->setFloat(140, ms);
                    mono.module->setFloat(232, ms * 0.5f);
                    mono.play(x, zero, ml, mr, [](std::size_t) {});
                    std::printf(" | left only in: L %+6.2f dB R %+6.2f dB\n", 10 * std::log10(std::max(1e-30, energyOf(ml, 0, ml.size()) / eRef)),
                                10 * std::log10(std::max(1e-30, energyOf(mr, 0, mr.size()) / eRef)));
                }
            std::fflush(stdout);
        }
    // The chain in one channel (a mono host).
    for (double fs : {48000.0})
    {
        Rig<tFLOAT, tQUALITYMODE> rig("stereo_delay", fs, 256);
        rig.engine.unprepareProcessing();
        rig.engine.setChannels(1);
        rig.engine.prepareProcessing();
        rig.engine.finishRamps();
        rig.module->setFloat(140, 20.0f);
        rig.module->setFloat(232, 40.0f);
        std::vector<double> x(static_cast<std::size_t>(0.2 * fs), 0.0);
        x[100] = 0.5;
        std::vector<double> yl, yr;
        rig.play(x, x, yl, yr, [](std::size_t) {});
        std::printf("stereo-mono %s %6.0f | L peak at %zu (%.3f ms)\n", engineName, fs, peakAt(yl, 0, yl.size()),
                    (double(peakAt(yl, 0, yl.size())) - 100) / fs * 1000);
    }
}

// The pedal switched to stereo on its panel: a note on the left alone and one on the right alone,
// each side's repeats (energy, time of the first) and the other side's, and a switch from mono to
// stereo and back while the repeats sound.
template <typename tFLOAT, int tQUALITYMODE>
void probeStereoPedal(const char* engineName)
{
    for (const char* name : {"delay", "delay2"})
        for (double fs : {44100.0, 96000.0})
        {
            Rig<tFLOAT, tQUALITYMODE> rig(name, fs, 256);
            rig.module->setChannelMode(2);
            rig.module->setFloat(144, 0.0f);
            rig.module->setFloat(141, 100.0f);
            rig.module->setFloat(191, 0.0f);
            rig.module->setFloat(190, 100.0f);
            const std::size_t at = static_cast<std::size_t>(0.05 * fs);
            std::vector<double> l(static_cast<std::size_t>(0.6 * fs), 0.0), r(l.size(), 0.0), yl, yr;
            l[at] = 0.5;
            r[at + static_cast<std::size_t>(0.02 * fs)] = 0.5;
            rig.play(l, r, yl, yr, [](std::size_t) {});
            const std::size_t d = static_cast<std::size_t>(0.1 * fs);
            std::printf("stereo-pedal %s %s %6.0f | L first at %+.3f ms, R first at %+.3f ms |", engineName, name, fs,
                        (double(peakAt(yl, at + 8, at + d + 400)) - double(at)) / fs * 1000.0,
                        (double(peakAt(yr, at + 8, at + d + static_cast<std::size_t>(0.02 * fs) + 400)) - double(at)) / fs * 1000.0);
            for (int k = 1; k <= 3; ++k)
            {
                const std::size_t from = at + k * d - 40, to = at + k * d + 200;
                const std::size_t rf = from + static_cast<std::size_t>(0.02 * fs), rt = to + static_cast<std::size_t>(0.02 * fs);
                std::printf(" r%d L %+6.1f (in R %+6.1f) R %+6.1f (in L %+6.1f)", k, 10 * std::log10(energyOf(yl, from, to) / 0.25 + 1e-30),
                            10 * std::log10(energyOf(yr, from, to) / 0.25 + 1e-30), 10 * std::log10(energyOf(yr, rf, rt) / 0.25 + 1e-30),
                            10 * std::log10(energyOf(yl, rf, rt) / 0.25 + 1e-30));
            }
            std::printf("\n");
        }
}

// The pedal switched off right after a note and on again ten seconds later, nothing played
// meanwhile: what it plays in the seconds after, against the note (the repeats of a note played
// before it was switched off).
template <typename tFLOAT, int tQUALITYMODE>
void probeBypass(const char* engineName)
{
    for (const char* name : {"delay", "delay2", "stereo_delay"})
        for (double fs : {48000.0})
        {
            Rig<tFLOAT, tQUALITYMODE> rig(name, fs, 256);
            if (std::string(name) == "stereo_delay")
                rig.module->setFloat(140, 100.0f);
            std::vector<double> x(static_cast<std::size_t>(14 * fs), 0.0), yl, yr;
            for (std::size_t i = 0; i < static_cast<std::size_t>(0.3 * fs); ++i)
                x[i] = 0.5 * std::sin(2 * kPi * 220 * double(i) / fs) * std::exp(-double(i) / fs * 5);
            const std::size_t off = static_cast<std::size_t>(0.35 * fs), on = static_cast<std::size_t>(10.35 * fs);
            rig.play(x, x, yl, yr, [&](std::size_t at) {
                if (at >= off && at < off + 256)
                    rig.module->setBool(114, false);
                if (at >= on && at < on + 256)
                    rig.module->setBool(114, true);
                if (at >= on)
                    rig.engine.runOnSilence();
            });
            double note = 0, after = 0, offPeak = 0;
            for (std::size_t i = 0; i < off; ++i)
                note = std::max(note, std::fabs(yl[i]));
            for (std::size_t i = off + 4800; i < on; ++i)
                offPeak = std::max(offPeak, std::fabs(yl[i]));
            std::size_t loudest = on;
            for (std::size_t i = on; i < yl.size(); ++i)
                if (std::fabs(yl[i]) > after)
                {
                    after = std::fabs(yl[i]);
                    loudest = i;
                }
            std::printf("bypass %s %s %6.0f | note %+.1f dBFS, while off %+.1f dB, after switching on %+.1f dB of the note at %.3f s after%s\n",
                        engineName, name, fs, db(note), db(offPeak / note), db(after / note), double(loudest - on) / fs,
                        after > note * 0.001 ? " FLAG" : "");
        }
}

// The time knob turned while a sine sounds: the loudest step between samples against the sine's
// own, and the pitch of what plays back (zero crossings) in the second after.
template <typename tFLOAT, int tQUALITYMODE>
void probeTurn(const char* engineName)
{
    for (const char* name : {"delay", "stereo_delay"})
        for (double fs : {44100.0, 96000.0})
        {
            Rig<tFLOAT, tQUALITYMODE> rig(name, fs, 256);
            const bool pedal = std::string(name) == "delay";
            const int id = pedal ? 190 : 140;
            if (pedal)
            {
                rig.module->setFloat(144, 0.0f);
                rig.module->setFloat(141, 100.0f);
                rig.module->setFloat(191, 0.0f);
            }
            std::vector<double> x(static_cast<std::size_t>(3.0 * fs));
            for (std::size_t i = 0; i < x.size(); ++i)
                x[i] = 0.3 * std::sin(2 * kPi * 220 * double(i) / fs);
            const float from = pedal ? 300.0f : 20.0f, to = pedal ? 500.0f : 80.0f;
            rig.module->setFloat(id, from);
            // One set at 1.5 s, and a turn over 200 ms a block a set at 2.2 s.
            std::vector<double> yl, yr;
            const std::size_t jump = static_cast<std::size_t>(1.5 * fs), turn = static_cast<std::size_t>(2.2 * fs);
            rig.play(x, x, yl, yr, [&](std::size_t at) {
                if (at >= jump && at < jump + 256)
                    rig.module->setFloat(id, to);
                const std::size_t turnLength = static_cast<std::size_t>(0.2 * fs);
                if (at >= turn && at < turn + turnLength)
                    rig.module->setFloat(id, to + (from - to) * float(double(at - turn) / double(turnLength)));
            });
            double steady = 0, atJump = 0, atTurn = 0;
            for (std::size_t i = static_cast<std::size_t>(1.3 * fs); i < jump; ++i)
                steady = std::max(steady, std::fabs(yl[i] - yl[i - 1]));
            for (std::size_t i = jump; i < jump + 512; ++i)
                atJump = std::max(atJump, std::fabs(yl[i] - yl[i - 1]));
            for (std::size_t i = turn; i < turn + static_cast<std::size_t>(0.25 * fs); ++i)
                atTurn = std::max(atTurn, std::fabs(yl[i] - yl[i - 1]));
            std::printf("turn %s %s %6.0f | steady step %.4f, at a jump %.4f (%+.1f dB), over a 200 ms turn %.4f (%+.1f dB)\n",
                        engineName, name, fs, steady, atJump, db(atJump / steady), atTurn, db(atTurn / steady));
        }
}

// A second of a loud note, then a minute of zeros: the level and the subnormals met.
template <typename tFLOAT, int tQUALITYMODE>
void probeTail(const char* engineName)
{
    for (const char* name : {"delay", "delay2", "stereo_delay"})
        for (float feedback : {3.0f, 9.0f, 9.9f})
        {
            if (std::string(name) == "stereo_delay" && feedback != 3.0f)
                continue;
            const double fs = 48000;
            Rig<tFLOAT, tQUALITYMODE> rig(name, fs, 256);
            if (std::string(name) != "stereo_delay")
            {
                rig.module->setFloat(142, feedback);
                rig.module->setFloat(190, 1000.0f);
            }
            std::vector<double> x(static_cast<std::size_t>(61 * fs), 0.0);
            for (std::size_t i = 0; i < static_cast<std::size_t>(fs); ++i)
                x[i] = 0.9 * std::sin(2 * kPi * 110 * double(i) / fs) * std::exp(-double(i) / fs * 2);
            std::vector<double> yl, yr;
            int subnormalBlocks = 0;
            rig.play(x, x, yl, yr, [&](std::size_t at) {
                (void)at;
#if defined(__x86_64__) || defined(__i386__)
                if (_mm_getcsr() & 0x12)  // denormal operand or underflow
                    ++subnormalBlocks;
                _mm_setcsr(_mm_getcsr() & ~0x3Fu);
#endif
            });
            std::printf("tail %s %s fb %.1f |", engineName, name, feedback);
            std::size_t bad = 0;
            for (double v : yl)
                bad += !std::isfinite(v);
            for (int s = 1; s <= 60; s += 10)
            {
                double p = 0;
                for (std::size_t i = static_cast<std::size_t>(s * fs); i < static_cast<std::size_t>((s + 1) * fs); ++i)
                    p = std::max(p, std::fabs(yl[i]));
                std::printf(" %ds %+7.1f", s, db(p));
            }
            std::printf(" | blocks meeting subnormals or underflow %d, not finite %zu\n", subnormalBlocks, bad);
            std::fflush(stdout);
        }
}

// The host's rate changed between two echoes: where the next note's echo comes, in ms.
template <typename tFLOAT, int tQUALITYMODE>
void probeRate(const char* engineName)
{
    for (const char* name : {"delay", "stereo_delay"})
        for (double from : {44100.0, 96000.0})
            for (double to : {48000.0, 192000.0, 44100.0})
            {
                if (to == from)
                    continue;
                Rig<tFLOAT, tQUALITYMODE> rig(name, from, 256);
                const bool pedal = std::string(name) == "delay";
                if (pedal)
                {
                    const float levels[5] = {1, 1, 0, 0, 0};
                    flatTaps(*rig.module, levels, 250.0f);
                    rig.engine.finishRamps();
                }
                else
                {
                    rig.module->setBool(19, false);
                    rig.module->setFloat(140, 40.0f);
                }
                std::vector<double> x(static_cast<std::size_t>(0.5 * from), 0.0);
                x[1000] = 0.5;
                rig.play(x);
                rig.setRate(to);
                std::vector<double> z(static_cast<std::size_t>(0.5 * to), 0.0);
                z[1000] = 0.5;
                const std::vector<double> y = rig.play(z);
                const std::size_t first = peakAt(y, 0, 1000 + static_cast<std::size_t>(0.002 * to));
                const std::size_t echo = peakAt(y, first + static_cast<std::size_t>(0.002 * to), y.size());
                std::printf("rate %s %s %6.0f -> %6.0f | echo %.3f ms after the direct%s\n", engineName, name, from, to,
                            (double(echo) - (pedal ? double(first) : 1000.0)) / to * 1000.0, "");
            }
}

template <typename tFLOAT, int tQUALITYMODE>
void probe(const std::string& what, const char* engineName)
{
    if (what == "times")
        probeTimes<tFLOAT, tQUALITYMODE>(engineName);
    else if (what == "levels")
        probeLevels<tFLOAT, tQUALITYMODE>(engineName);
    else if (what == "ambience")
        probeAmbience<tFLOAT, tQUALITYMODE>(engineName);
    else if (what == "stereo-pedal")
        probeStereoPedal<tFLOAT, tQUALITYMODE>(engineName);
    else if (what == "bypass")
        probeBypass<tFLOAT, tQUALITYMODE>(engineName);
    else if (what == "mix")
        probeMix<tFLOAT, tQUALITYMODE>(engineName);
    else if (what == "stereo")
        probeStereo<tFLOAT, tQUALITYMODE>(engineName);
    else if (what == "turn")
        probeTurn<tFLOAT, tQUALITYMODE>(engineName);
    else if (what == "tail")
        probeTail<tFLOAT, tQUALITYMODE>(engineName);
    else if (what == "rate")
        probeRate<tFLOAT, tQUALITYMODE>(engineName);
}
}  // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    if (!command.start(argc, argv, "ovxDelayProbe --data FOLDER [--rt|--md] [times|levels|mix|stereo|ambience|stereo-pedal|turn|tail|bypass|rate]...",
                       [&](const std::string&, int&) { return false; }))
        return 2;
    command.probeSections({"times", "levels", "mix", "stereo", "ambience", "stereo-pedal", "turn", "tail", "bypass", "rate"},
                          []<typename tFLOAT, int tQUALITYMODE>(const std::string& section, const char* engine) {
                              probe<tFLOAT, tQUALITYMODE>(section, engine);
                          });
    return 0;
}
