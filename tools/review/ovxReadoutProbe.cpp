// What a panel tells a player against what the module plays: for the modules that show or take a
// value with a unit, the module alone in a fresh engine at 44.1, 48 and 96 kHz, both engines, its
// behaviour measured and set beside the value's text:
//   utl_tuner     sines from E2 to E6 in tune and 10 and 40 cents off either way, and plucked notes:
//                 the note's name, the cents and the strobe's direction it reads;
//   utl_levels    the meter's reading of sines and of noise at known peaks, and the gain of its
//                 level knob;
//   delay         the time of the first tap from an impulse, against the delay time's milliseconds;
//   stereo_delay  both sides' times from an impulse and their levels, against milliseconds and dB;
//   fx_tremolo    the rate of the level's swing from its period, against the speed's hertz;
//   eq8           a peaking band's peak frequency and gain from stepped sines, against its
//                 frequency and gain;
//   limiter       its static curve from sines at stepped levels, against the threshold's dB, and the
//                 simple compressor's the same;
//   vibrato       the rate of the pitch's swing from its period, against the speed's hertz;
//   compressor2   its static curve's ratio and threshold against the ratio and the threshold's dB;
//   utl_multi_tuner  each of its six strings' name and cents on sines and plucked strings of known
//                 pitch, one string at a time and all six plucked together;
//   utl_stereo_levels  each side's meter against its own output peak, and each level knob's gain on
//                 its own side with the other left alone;
//   chorus        the wet copy of an impulse against the delay's milliseconds, and the rate of a
//                 sine's pitch swing against the speed's setting;
//   fx_03         the phaser's rate from the period of a sine's level, against its hertz;
//   flanger       its first voice's delay and speed, as the chorus's.
// One line a case: what the panel shows, what the module did, and FLAG where they lie further apart
// than 1 cent, 0.2 dB or 1 % of a time or rate (a tuner's name, a note, a strobe's direction: any
// difference).
//   ovxReadoutProbe --data build/bin/data [--rt|--md] [--over-time] [module...]   (none: all of the above)
// --over-time adds the tuner's note index and cents every 0.1 s of each note.

#include "ovxFactoryPhrase.h"
#include "ovxProbeCommand.h"
#include "ovxReview.h"
#include "ovxBenchIdlePanel.h"
#include "ovxTestSignals.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
using ovxReview::kPi;
constexpr double kRates[] = {44100.0, 48000.0, 96000.0};
bool gOverTime = false;  // --over-time: the tuner's reading every 0.1 s as well

double db(double x) { return x > 1e-30 ? 20.0 * std::log10(x) : -600.0; }

// The module alone in a fresh engine at a host rate, its fades run out.
template <typename tFLOAT, int tQUALITYMODE>
struct Rig
{
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE> engine{&wrapper};
    ovxcModuleCore<tFLOAT, tQUALITYMODE>* module = nullptr;
    ovxBenchIdlePanel panel;  // the tuners analyse only while they have a panel
    double fs;

    Rig(const std::string& name, double rate) : fs(rate)
    {
        engine.unprepareProcessing();
        engine.setExternalSampleRate(static_cast<float>(rate));
        engine.prepareProcessing();
        if (!engine.appendModule(name))
            return;
        module = engine.modules().back();
        engine.finishRamps();
        ovxReview::runOutFades(*module);
    }
    void withPanel()
    {
        module->setPanel(&panel);
    }
    ovxReview::Stereo play(const std::vector<double>& in)
    {
        engine.runOnSilence();
        return ovxReview::playBlocks(engine, in, module->moduleName(), true);
    }
    float readFloat(int id)
    {
        float f = -12345.0f;
        module->getFloat(id, &f);
        return f;
    }
};

std::size_t frames(double seconds, double fs) { return static_cast<std::size_t>(seconds * fs); }

// The amplitude of frequency f in x[from, to) by a direct DFT over whole periods.
double amplitudeAt(const std::vector<double>& x, std::size_t from, std::size_t to, double f, double fs)
{
    const std::size_t period = static_cast<std::size_t>(fs / f);
    if (period > 0 && to - from > period)
        to = from + (to - from) / period * period;
    double re = 0, im = 0;
    const std::size_t n = to - from;
    for (std::size_t i = from; i < to; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i - from) / double(n));
        re += w * x[i] * std::cos(2.0 * kPi * f * double(i) / fs);
        im += w * x[i] * std::sin(2.0 * kPi * f * double(i) / fs);
    }
    return 4.0 * std::sqrt(re * re + im * im) / double(n);
}

const char* flag(bool bad) { return bad ? "  FLAG" : ""; }

// ---- the tuner ---------------------------------------------------------------------------------

// The name a player reads for a pitch: scientific pitch notation, the octave advancing at C.
std::string scientificName(int semitonesFromA4)
{
    static const char* steps[] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
    const int fromA0 = semitonesFromA4 + 48;
    const int octave = (fromA0 + 9) / 12;
    return std::string(steps[fromA0 % 12]) + " " + std::to_string(octave);
}

template <typename tFLOAT, int tQUALITYMODE>
void probeTuner(const char* engineName)
{
    struct Note
    {
        const char* label;
        int fromA4;
    };
    const Note notes[] = {{"E2", -29}, {"A2", -24}, {"D3", -19}, {"G3", -14}, {"B3", -10}, {"E4", -5},
                          {"A4", 0},   {"E5", 7},   {"B5", 14},  {"E6", 19}};
    for (double fs : kRates)
        for (const Note& n : notes)
            for (double off : {0.0, 10.0, -10.0, 40.0, -40.0})
                for (int pluck = 0; pluck < 2; ++pluck)
                {
                    Rig<tFLOAT, tQUALITYMODE> rig("utl_tuner", fs);
                    rig.withPanel();
                    const double f = 440.0 * std::pow(2.0, (n.fromA4 * 100.0 + off) / 1200.0);
                    const std::size_t len = frames(pluck ? 2.5 : 3.0, fs);
                    const std::vector<double> x =
                        pluck ? ovxTestSignals::pluckedString(f, 0.5, fs, len, 7u) : ovxTestSignals::sine(f, 0.25, fs, len);
                    std::string history;
                    const std::size_t step = gOverTime ? frames(0.1, fs) : len;
                    for (std::size_t at = 0; at < len; at += step)
                    {
                        rig.play(std::vector<double>(x.begin() + static_cast<std::ptrdiff_t>(at),
                                                     x.begin() + static_cast<std::ptrdiff_t>(std::min(len, at + step))));
                        int i = -1;
                        float c = 0;
                        rig.module->getInt(176, &i);
                        rig.module->getFloat(175, &c);
                        char part[32];
                        std::snprintf(part, sizeof part, " %d%+.1f", i, double(c));
                        history += part;
                    }
                    int index = -1;
                    float cents = 0;
                    rig.module->getInt(176, &index);
                    rig.module->getFloat(175, &cents);
                    rig.module->setInt(251, index);
                    wxString name;
                    rig.module->getString(252, &name);
                    const std::string shown = std::string(name.utf8_str());
                    const std::string expected = scientificName(n.fromA4);
                    const int expectedIndex = n.fromA4 + 48;
                    // The strobe's bars run right for a sharp note, left for a flat one.
                    const char* strobe = cents > 0.5f ? "right" : cents < -0.5f ? "left" : "still";
                    const char* wanted = off > 0 ? "right" : off < 0 ? "left" : "still";
                    const bool bad = index != expectedIndex || shown != expected || std::fabs(cents - off) > 1.0 ||
                                     std::string(strobe) != wanted;
                    std::printf("utl_tuner %s %.0f %s%+.0f_cents %s | shows %s %+.2f cents strobe %s (note %d) | "
                                "played %.3f Hz, is %s %+.0f cents strobe %s%s\n",
                                engineName, fs, n.label, off, pluck ? "pluck" : "sine", shown.c_str(), double(cents),
                                strobe, index, f, expected.c_str(), off, wanted, flag(bad));
                    if (gOverTime)
                        std::printf("  every 0.1 s:%s\n", history.c_str());
                    std::fflush(stdout);
                }
}

// ---- the six-string tuner ------------------------------------------------------------------------

// Its six strings at their default notes (E2 to E4, standard tuning at A 440) and the search window's
// reach about each: 2 % either way, 34.3 cents, beyond which a partial is not the string's.
constexpr int kStringNotes[6] = {19, 24, 29, 34, 38, 43};
constexpr int kStringFromA4[6] = {-29, -24, -19, -14, -10, -5};
const double kWindowCents = 1200.0 * std::log2(1.02);

// One string's reading after `x` has played through a fresh six-string tuner with a panel.
struct StringReading
{
    int note = -1;
    float cents = 0, strength = 0;
    std::string name;
};

template <typename tFLOAT, int tQUALITYMODE>
std::vector<StringReading> playMultiTuner(double fs, const std::vector<double>& x)
{
    Rig<tFLOAT, tQUALITYMODE> rig("utl_multi_tuner", fs);
    rig.withPanel();
    rig.play(x);
    std::vector<StringReading> out(6);
    for (int s = 0; s < 6; ++s)
    {
        rig.module->getInt(212 + 2 * s, &out[s].note);
        rig.module->getFloat(211 + 2 * s, &out[s].cents);
        rig.module->getFloat(223 + s, &out[s].strength);
        wxString name;
        rig.module->getString(212 + 2 * s, &name);
        out[s].name = std::string(name.utf8_str());
    }
    return out;
}

// A line a string: what the panel shows (its note's name, the cents, and the strobe's direction: its
// bars move right for a sharp reading, left for a flat one) against the pitch that was played. Only
// readings of partials inside the string's window are held to 1 cent; outside it the line says so.
void reportString(const char* engineName, double fs, int s, double off, const char* kind, const StringReading& r,
                  double played)
{
    const std::string expected = scientificName(kStringFromA4[s]);
    const bool inside = std::fabs(off) < kWindowCents - 1.0;
    const char* strobe = r.cents > 0.5f ? "right" : r.cents < -0.5f ? "left" : "still";
    const char* wanted = off > 0 ? "right" : off < 0 ? "left" : "still";
    const bool bad = r.note != kStringNotes[s] || (inside && (std::fabs(r.cents - off) > 1.0 ||
                                                              std::string(strobe) != wanted));
    std::printf("utl_multi_tuner %s %.0f string %d %+.0f_cents %s | shows %s %+.2f cents (%d) strength %.1f "
                "strobe %s | played %.3f Hz, is %s %+.0f cents strobe %s%s%s%s\n",
                engineName, fs, s + 1, off, kind, r.name.c_str(), double(r.cents), int(r.cents), double(r.strength),
                strobe, played, expected.c_str(), off, wanted, inside ? "" : " (outside its 2 % window)",
                r.name != expected ? " (name differs)" : "", flag(bad));
}

template <typename tFLOAT, int tQUALITYMODE>
void probeMultiTuner(const char* engineName)
{
    for (double fs : kRates)
    {
        const std::size_t len = frames(3.0, fs);
        for (int s = 0; s < 6; ++s)
            for (double off : {0.0, 5.0, -5.0, 10.0, -10.0, 25.0, -25.0, 40.0, -40.0})
                for (int pluck = 0; pluck < 2; ++pluck)
                {
                    const double f = 440.0 * std::pow(2.0, (kStringFromA4[s] * 100.0 + off) / 1200.0);
                    const std::vector<double> x = pluck ? ovxTestSignals::pluckedString(f, 0.5, fs, len, 7u)
                                                        : ovxTestSignals::sine(f, 0.25, fs, len);
                    reportString(engineName, fs, s, off, pluck ? "pluck" : "sine",
                                 playMultiTuner<tFLOAT, tQUALITYMODE>(fs, x)[s], f);
                    std::fflush(stdout);
                }
        // All six strings plucked together, each off by its own amount: each reads its own.
        const double offs[6] = {0.0, 7.0, -7.0, 15.0, -15.0, 3.0};
        std::vector<double> chord(len, 0.0);
        for (int s = 0; s < 6; ++s)
        {
            const double f = 440.0 * std::pow(2.0, (kStringFromA4[s] * 100.0 + offs[s]) / 1200.0);
            const std::vector<double> one = ovxTestSignals::pluckedString(f, 0.15, fs, len, 11u + s);
            for (std::size_t i = 0; i < len; ++i)
                chord[i] += one[i];
        }
        const std::vector<StringReading> r = playMultiTuner<tFLOAT, tQUALITYMODE>(fs, chord);
        for (int s = 0; s < 6; ++s)
            reportString(engineName, fs, s, offs[s], "chord",  r[s],
                         440.0 * std::pow(2.0, (kStringFromA4[s] * 100.0 + offs[s]) / 1200.0));
        std::fflush(stdout);
    }
}

// ---- the stereo level meter ----------------------------------------------------------------------

// Each side's own input at its own level: the meters (129, 130) against each side's output peak, and
// the two level knobs (28, 229) each against its own side's gain, the other side left at 0 dB.
template <typename tFLOAT, int tQUALITYMODE>
ovxReview::Stereo playStereo(Rig<tFLOAT, tQUALITYMODE>& rig, const std::vector<double>& l, const std::vector<double>& r)
{
    rig.engine.runOnSilence();
    ovxReview::Stereo out{std::vector<double>(l.size()), std::vector<double>(l.size())};
    std::vector<float> a(ovxReview::kBlock), b(ovxReview::kBlock);
    for (std::size_t at = 0; at < l.size(); at += ovxReview::kBlock)
    {
        const std::size_t n = std::min<std::size_t>(ovxReview::kBlock, l.size() - at);
        for (std::size_t i = 0; i < n; ++i)
        {
            a[i] = static_cast<float>(l[at + i]);
            b[i] = static_cast<float>(r[at + i]);
        }
        float* io[2] = {a.data(), b.data()};
        rig.engine.processReplacing(io, io, static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i)
        {
            out.left[at + i] = a[i];
            out.right[at + i] = b[i];
        }
    }
    return out;
}

template <typename tFLOAT, int tQUALITYMODE>
void probeStereoLevels(const char* engineName)
{
    for (double fs : kRates)
    {
        const std::size_t len = frames(1.0, fs);
        for (double level : {0.0, -6.0, -20.0, -40.0, -60.0, -80.0})
        {
            // The left at the level, the right 12 dB below it, each a sine of its own frequency.
            Rig<tFLOAT, tQUALITYMODE> rig("utl_stereo_levels", fs);
            const double a = std::pow(10.0, level / 20.0), b = a / std::pow(10.0, 12.0 / 20.0);
            const ovxReview::Stereo y =
                playStereo(rig, ovxTestSignals::sine(1000.0, a, fs, len), ovxTestSignals::sine(700.0, b, fs, len));
            for (int side = 0; side < 2; ++side)
            {
                const std::vector<double>& ch = side == 0 ? y.left : y.right;
                double peak = 0;
                for (std::size_t i = len - 256; i < len; ++i)
                    peak = std::max(peak, std::fabs(ch[i]));
                const double shown = rig.readFloat(129 + side);
                std::printf("utl_stereo_levels %s %.0f meter %s sine %+.0f dBFS | shows %+.2f dB | peak out %+.2f dB%s\n",
                            engineName, fs, side == 0 ? "left" : "right", side == 0 ? level : level - 12.0, shown,
                            db(peak), flag(std::fabs(shown - db(peak)) > 0.2));
            }
        }
        for (double gain : {-24.0, -12.0, -6.0, 6.0, 12.0, 24.0})
            for (int side = 0; side < 2; ++side)
            {
                Rig<tFLOAT, tQUALITYMODE> rig("utl_stereo_levels", fs);
                rig.module->setFloat(side == 0 ? 28 : 229, static_cast<float>(gain));
                const std::size_t half = frames(0.5, fs);
                const std::vector<double> x = ovxTestSignals::sine(1000.0, 0.01, fs, half);
                const ovxReview::Stereo y = playStereo(rig, x, x);
                const double mine = db(amplitudeAt(side == 0 ? y.left : y.right, half / 2, half, 1000.0, fs) / 0.01);
                const double other = db(amplitudeAt(side == 0 ? y.right : y.left, half / 2, half, 1000.0, fs) / 0.01);
                std::printf("utl_stereo_levels %s %.0f gain %s | shows %+.1f dB (the other side 0) | plays %+.3f dB, "
                            "the other side %+.3f dB%s\n",
                            engineName, fs, side == 0 ? "left (28)" : "right (229)", gain, mine, other,
                            flag(std::fabs(mine - gain) > 0.2 || std::fabs(other) > 0.2));
            }
    }
}

// ---- the level meter -----------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void probeLevels(const char* engineName)
{
    for (double fs : kRates)
    {
        for (double level : {0.0, -6.0, -20.0, -40.0, -60.0, -80.0})
            for (int noise = 0; noise < 2; ++noise)
            {
                Rig<tFLOAT, tQUALITYMODE> rig("utl_levels", fs);
                const double a = std::pow(10.0, level / 20.0);
                const std::size_t len = frames(1.0, fs);
                std::vector<double> x;
                if (noise)
                {
                    // Noise whose every block of 256 reaches its peak: one sample of each block at +-a.
                    std::mt19937 gen(5u);
                    std::uniform_real_distribution<double> u(-0.5 * a, 0.5 * a);
                    x.resize(len);
                    for (std::size_t i = 0; i < len; ++i)
                        x[i] = i % 64 == 17 ? (i % 128 == 17 ? a : -a) : u(gen);
                }
                else
                    x = ovxTestSignals::sine(1000.0, a, fs, len);
                const ovxReview::Stereo y = rig.play(x);
                double peak = 0;
                for (std::size_t i = len - 256; i < len; ++i)
                    peak = std::max(peak, std::fabs(y.left[i]));
                const double shown = rig.readFloat(129);
                std::printf("utl_levels %s %.0f meter %s %+.0f dBFS | shows %+.2f dB | peak out %+.2f dB%s\n",
                            engineName, fs, noise ? "noise" : "sine", level, shown, db(peak),
                            flag(std::fabs(shown - db(peak)) > 0.2));
            }
        for (double gain : {-24.0, -12.0, -6.0, 6.0, 12.0, 24.0})
        {
            Rig<tFLOAT, tQUALITYMODE> rig("utl_levels", fs);
            rig.module->setFloat(28, static_cast<float>(gain));
            const std::size_t len = frames(0.5, fs);
            const ovxReview::Stereo y = rig.play(ovxTestSignals::sine(1000.0, 0.01, fs, len));
            const double out = amplitudeAt(y.left, len / 2, len, 1000.0, fs);
            std::printf("utl_levels %s %.0f gain | shows %+.1f dB | plays %+.3f dB%s\n", engineName, fs, gain,
                        db(out / 0.01), flag(std::fabs(db(out / 0.01) - gain) > 0.2));
        }
    }
}

// ---- delays ---------------------------------------------------------------------------------------

// The first sample from `from` on whose magnitude reaches half the largest after it, in ms.
double firstArrivalMs(const std::vector<double>& y, std::size_t from, double fs)
{
    double most = 0;
    for (std::size_t i = from; i < y.size(); ++i)
        most = std::max(most, std::fabs(y[i]));
    for (std::size_t i = from; i < y.size(); ++i)
        if (std::fabs(y[i]) >= 0.5 * most && most > 0)
        {
            // The peak of that arrival.
            std::size_t best = i;
            for (std::size_t j = i; j < std::min(y.size(), i + 64); ++j)
                if (std::fabs(y[j]) > std::fabs(y[best]))
                    best = j;
            return 1000.0 * double(best) / fs;
        }
    return -1;
}

// Where a full-scale impulse at sample 0 comes out of the engine with a module that passes it (the
// engine's own lag, the mix-down engine's resampling among it), in ms.
template <typename tFLOAT, int tQUALITYMODE>
double engineLagMs(double fs)
{
    Rig<tFLOAT, tQUALITYMODE> rig("utl_levels", fs);
    std::vector<double> x(frames(0.2, fs), 0.0);
    x[0] = 0.5;
    return firstArrivalMs(rig.play(x).left, 0, fs);
}

template <typename tFLOAT, int tQUALITYMODE>
void probeDelay(const char* engineName)
{
    for (double fs : kRates)
    {
        const double lag = engineLagMs<tFLOAT, tQUALITYMODE>(fs);
        for (double ms : {1.0, 2.0, 10.0, 100.0, 300.0, 450.0, 999.0})
        {
            Rig<tFLOAT, tQUALITYMODE> rig("delay", fs);
            rig.module->setFloat(144, 0.0f);    // no modulation
            rig.module->setFloat(142, 0.0f);    // no feedback
            rig.module->setFloat(141, 100.0f);  // wet only
            rig.module->setFloat(191, 0.0f);    // no direct tap
            rig.module->setFloat(190, static_cast<float>(ms));
            std::vector<double> x(frames(ms / 1000.0 + 0.3, fs), 0.0);
            x[0] = 0.5;
            const double at = firstArrivalMs(rig.play(x).left, frames(0.0005, fs), fs) - lag;
            // The panel shows whole milliseconds: half of one is within its rounding.
            std::printf("delay %s %.0f time | shows %.0f ms | first tap at %.3f ms (engine lag %.3f ms taken off)%s\n",
                        engineName, fs, ms, at, lag, flag(std::fabs(at - ms) > std::max(0.01 * ms, 0.5)));
        }
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void probeStereoDelay(const char* engineName)
{
    for (double fs : kRates)
    {
        const double lag = engineLagMs<tFLOAT, tQUALITYMODE>(fs);
        for (double ms : {5.0, 20.0, 50.0, 100.0})
            for (double level : {0.0, -6.0, -12.0})
            {
                Rig<tFLOAT, tQUALITYMODE> rig("stereo_delay", fs);
                rig.module->setBool(19, false);
                rig.module->setFloat(140, static_cast<float>(ms));
                rig.module->setFloat(232, static_cast<float>(ms * 0.5));
                rig.module->setFloat(129, static_cast<float>(level));
                rig.module->setFloat(130, static_cast<float>(level));
                std::vector<double> x(frames(0.4, fs), 0.0);
                x[0] = 0.5;
                const ovxReview::Stereo y = rig.play(x);
                const std::size_t skip = frames(0.002, fs);
                for (int side = 0; side < 2; ++side)
                {
                    const std::vector<double>& ch = side == 0 ? y.left : y.right;
                    const double want = side == 0 ? ms : ms * 0.5;
                    const double at = firstArrivalMs(ch, want > 3 ? skip : 1, fs) - lag;
                    // The echo's level: its peak over the impulse's through the engine. The panel shows
                    // tenths of a millisecond: half of one is within its rounding.
                    const std::size_t i = static_cast<std::size_t>(std::lround((at + lag) * fs / 1000.0));
                    const double echo = i < ch.size() ? std::fabs(ch[i]) : 0.0;
                    std::printf("stereo_delay %s %.0f %s | shows %.1f ms %+.1f dB | echo at %.3f ms, peak %+.2f dB "
                                "of the impulse%s\n",
                                engineName, fs, side == 0 ? "left" : "right", want, level, at, db(echo / 0.5),
                                flag(std::fabs(at - want) > std::max(0.01 * want, 0.05)));
                }
            }
    }
}

// ---- modulation rates ------------------------------------------------------------------------------

// The rate of a periodic swing of `trace` (its values at the times `at`, in seconds): its upward
// passes through the middle of its range, each counted only after the trace went below a quarter of
// the range (a shape flat for most of its cycle, as the tube voicings' are, leaves the
// single-precision trace's noise near its middle), over the time between the first and the last.
double swingRate(const std::vector<double>& trace, const std::vector<double>& at)
{
    double low = 1e30, high = -1e30;
    for (double v : trace)
    {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    const double middle = 0.5 * (low + high), armAt = low + 0.25 * (high - low);
    std::vector<double> ups;
    bool armed = false;
    for (std::size_t i = 1; i < trace.size(); ++i)
    {
        if (trace[i] < armAt)
            armed = true;
        if (armed && trace[i - 1] < middle && trace[i] >= middle)
        {
            // Placed between the two points.
            const double f = (middle - trace[i - 1]) / (trace[i] - trace[i - 1]);
            ups.push_back(at[i - 1] + f * (at[i] - at[i - 1]));
            armed = false;
        }
    }
    return ups.size() >= 3 ? double(ups.size() - 1) / (ups.back() - ups.front()) : 0.0;
}

// ---- the tremolo -----------------------------------------------------------------------------------

// The RMS level of y over `window` seconds, a point a millisecond from 0.5 s on; `at` (when given)
// takes each point's time.
std::vector<double> levelTrace(const std::vector<double>& y, double fs, double window, std::vector<double>* at)
{
    const std::size_t step = frames(0.001, fs), win = frames(window, fs);
    std::vector<double> env;
    for (std::size_t from = frames(0.5, fs); from + win < y.size(); from += step)
    {
        double p = 0;
        for (std::size_t i = from; i < from + win; ++i)
            p += y[i] * y[i];
        env.push_back(std::sqrt(p / double(win)));
        if (at)
            at->push_back(double(from) / fs);
    }
    return env;
}

template <typename tFLOAT, int tQUALITYMODE>
void probeTremolo(const char* engineName)
{
    for (double fs : kRates)
        for (double hz : {0.5, 2.0, 5.0, 9.5})
            for (bool tube : {false, true})
            {
                Rig<tFLOAT, tQUALITYMODE> rig("fx_tremolo", fs);
                rig.module->setBool(185, tube);
                rig.module->setFloat(166, 10.0f);
                rig.module->setFloat(167, static_cast<float>(hz));
                const double seconds = std::max(4.0, 8.0 / hz);
                const std::size_t len = frames(seconds, fs);
                const ovxReview::Stereo y = rig.play(ovxTestSignals::sine(1000.0, 0.1, fs, len));
                // The level over 2 ms (two periods of the sine).
                std::vector<double> times;
                const std::vector<double> env = levelTrace(y.left, fs, 0.002, &times);
                const double rate = swingRate(env, times);
                std::printf("fx_tremolo %s %.0f speed %s | shows %.1f Hz | swings at %.4f Hz%s\n", engineName, fs,
                            tube ? "tube" : "plain", hz, rate, flag(std::fabs(rate - hz) > 0.01 * hz));
            }
}

// ---- the equaliser ---------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void probeEq8(const char* engineName)
{
    for (double fs : kRates)
        for (double hz : {50.0, 200.0, 1000.0, 5000.0, 12000.0, 18000.0})
            for (double gain : {12.0, -12.0, 3.0})
            {
                Rig<tFLOAT, tQUALITYMODE> rig("eq8", fs);
                rig.module->setBool(61, true);
                rig.module->setInt(14, 1);
                rig.module->setBool(73, true);
                rig.module->setFloat(13, 2.0f);
                rig.module->setFloat(12, static_cast<float>(gain));
                rig.module->setFloat(11, static_cast<float>(hz));
                // The same module with its band off: what the engine itself does there (the
                // mix-down engine's resampling falls off towards the host's Nyquist frequency),
                // which the band's gain is taken against.
                Rig<tFLOAT, tQUALITYMODE> neutral("eq8", fs);
                // Stepped sines a 1/24 octave apart over half an octave either side.
                double bestF = 0, bestDb = gain > 0 ? -1e9 : 1e9, engineDb = 0;
                std::vector<double> fs_, dbs;
                for (int k = -12; k <= 12; ++k)
                {
                    const double f = hz * std::pow(2.0, k / 24.0);
                    if (f > 0.45 * fs)
                        continue;
                    const std::size_t len = frames(std::max(0.08, 20.0 / f), fs);
                    const std::vector<double> x = ovxTestSignals::sine(f, 0.05, fs, len);
                    const double through = db(amplitudeAt(neutral.play(x).left, len / 2, len, f, fs) / 0.05);
                    const double g = db(amplitudeAt(rig.play(x).left, len / 2, len, f, fs) / 0.05) - through;
                    if (k == 0)
                        engineDb = through;
                    fs_.push_back(f);
                    dbs.push_back(g);
                }
                std::size_t b = 0;
                for (std::size_t i = 0; i < dbs.size(); ++i)
                    if ((gain > 0 && dbs[i] > dbs[b]) || (gain < 0 && dbs[i] < dbs[b]))
                        b = i;
                bestF = fs_.empty() ? 0 : fs_[b];
                bestDb = dbs.empty() ? 0 : dbs[b];
                // A parabola through the extreme and its neighbours in log frequency.
                if (b > 0 && b + 1 < dbs.size())
                {
                    const double y0 = dbs[b - 1], y1 = dbs[b], y2 = dbs[b + 1];
                    const double den = y0 - 2 * y1 + y2;
                    if (std::fabs(den) > 1e-12)
                    {
                        const double d = 0.5 * (y0 - y2) / den;
                        bestF = fs_[b] * std::pow(2.0, d / 24.0);
                        bestDb = y1 - 0.25 * (y0 - y2) * d;
                    }
                }
                const bool edge = b == 0 || b + 1 == dbs.size();
                std::printf("eq8 %s %.0f band 1 peaking | shows %.0f Hz %+.1f dB | extreme at %.1f Hz %+.2f dB over the "
                            "band off (the engine itself %+.2f dB there)%s%s\n",
                            engineName, fs, hz, gain, bestF, bestDb, engineDb, edge ? " (at the edge of the sweep)" : "",
                            flag(edge || std::fabs(bestF / hz - 1.0) > 0.01 || std::fabs(bestDb - gain) > 0.2));
                std::fflush(stdout);
            }
}

// ---- the limiter ---------------------------------------------------------------------------------

// A static curve from sines at stepped levels: where the output first falls 1 dB below the input,
// against the threshold's dB, with the sine's peak `detectedBelow` dB above the level its detector
// takes (the limiter's and the simple compressor's follow the rectified signal, whose mean over a
// sine lies 3.92 dB below its peak). With a ratio (`ratio` > 0, set as id 110), the slope of the
// curve over its top 12 dB gives the ratio and the line through it meets the uncompressed one at
// the threshold, each flagged beyond 1 % and 0.2 dB.
template <typename tFLOAT, int tQUALITYMODE>
void probeStaticCurve(const char* module, const char* engineName, double detectedBelow, double ratio)
{
    for (double fs : kRates)
        for (double threshold : {-36.0, -24.0, -16.0})
        {
            double onset = 1e9, previous = 0, gainAt12 = 0, gainAt0 = 0;
            std::string curve;
            for (double level = -48.0; level <= 0.01; level += 1.0)
            {
                Rig<tFLOAT, tQUALITYMODE> rig(module, fs);
                rig.module->setFloat(111, static_cast<float>(threshold));
                if (ratio > 0)
                    rig.module->setFloat(110, static_cast<float>(ratio));
                const double a = std::pow(10.0, level / 20.0);
                const std::size_t len = frames(0.6, fs);
                const ovxReview::Stereo y = rig.play(ovxTestSignals::sine(1000.0, a, fs, len));
                const double gain = db(amplitudeAt(y.left, len / 2, len, 1000.0, fs) / a);
                if (gain < previous - 1.0 && onset > 1e8)
                    onset = level;
                if (std::fmod(level, 6.0) == 0.0)
                {
                    char part[48];
                    std::snprintf(part, sizeof part, " %+.0f:%+.1f", level, gain);
                    curve += part;
                }
                if (level == -48.0)
                    previous = gain;
                if (level == -12.0)
                    gainAt12 = gain;
                gainAt0 = gain;
            }
            const double lowGain = previous;
            const double expectedOnset = threshold + detectedBelow;
            std::string fitted;
            bool bad = false;
            if (ratio > 0)
            {
                // out = in + gain - low-level gain, between -12 and 0 dBFS.
                const double out12 = -12.0 + gainAt12 - lowGain, out0 = gainAt0 - lowGain;
                const double slope = (out0 - out12) / 12.0;
                const double knee = slope < 1.0 ? (out0 - slope * 0.0) / (1.0 - slope) : 0.0;
                const double measuredRatio = slope > 0 ? 1.0 / slope : 0.0;
                char part[160];
                std::snprintf(part, sizeof part, "; shows ratio %.1f | plays ratio %.3f, its line meets the "
                              "uncompressed one at %+.2f dBFS (sine peak, threshold %+.2f)",
                              ratio, measuredRatio, knee, knee - detectedBelow);
                fitted = part;
                bad = std::fabs(measuredRatio / ratio - 1.0) > 0.01 || std::fabs(knee - detectedBelow - threshold) > 0.2;
            }
            std::printf("%s %s %.0f threshold | shows %.1f dB | 1 dB of reduction from a sine peak of %+.0f dBFS "
                        "(the detector at the threshold: %+.1f)%s; gain at peaks%s%s\n",
                        module, engineName, fs, threshold, onset, expectedOnset, fitted.c_str(), curve.c_str(), flag(bad));
            std::fflush(stdout);
        }
}

template <typename tFLOAT, int tQUALITYMODE>
void probeLimiter(const char* engineName)
{
    probeStaticCurve<tFLOAT, tQUALITYMODE>("limiter", engineName, 3.92, 0.0);
}

template <typename tFLOAT, int tQUALITYMODE>
void probeCompressor(const char* engineName)
{
    probeStaticCurve<tFLOAT, tQUALITYMODE>("compressor_simple", engineName, 3.92, 0.0);
}

// The studio compressor's detector sums both channels' power, so a sine on both is taken at its peak.
template <typename tFLOAT, int tQUALITYMODE>
void probeRmsCompressor(const char* engineName)
{
    for (double ratio : {2.0, 4.0, 8.0})
        probeStaticCurve<tFLOAT, tQUALITYMODE>("compressor2", engineName, 0.0, ratio);
}

// ---- the vibrato -------------------------------------------------------------------------------------

// The rate of a sine's pitch swing through a module: its period between upward zero crossings of
// the output from 0.5 s on, a point a period, and the swing of that trace.
double pitchSwingRate(const std::vector<double>& y, double fs)
{
    std::vector<double> at, period;
    double last = -1;
    for (std::size_t i = frames(0.5, fs); i < y.size(); ++i)
        if (y[i - 1] < 0 && y[i] >= 0)
        {
            const double t = double(i - 1) + (-y[i - 1]) / (y[i] - y[i - 1]);
            if (last >= 0)
            {
                at.push_back(t / fs);
                period.push_back(t - last);
            }
            last = t;
        }
    return swingRate(period, at);
}

template <typename tFLOAT, int tQUALITYMODE>
void probeVibrato(const char* engineName)
{
    for (double fs : kRates)
        for (double hz : {0.5, 2.0, 5.0, 9.5})
            for (bool tube : {false, true})
            {
                Rig<tFLOAT, tQUALITYMODE> rig("vibrato", fs);
                rig.module->setBool(185, tube);
                rig.module->setFloat(189, 0.0f);
                rig.module->setFloat(144, 5.0f);
                rig.module->setFloat(143, static_cast<float>(hz));
                const std::size_t len = frames(std::max(4.0, 8.0 / hz), fs);
                const double rate = pitchSwingRate(rig.play(ovxTestSignals::sine(1000.0, 0.1, fs, len)).left, fs);
                std::printf("vibrato %s %.0f speed %s | shows %.1f Hz | pitch swings at %.4f Hz%s\n", engineName, fs,
                            tube ? "tube" : "digital", hz, rate, flag(std::fabs(rate - hz) > 0.01 * hz));
                std::fflush(stdout);
            }
}

// ---- the chorus and the flanger ---------------------------------------------------------------------

// Its delay knob's milliseconds against the wet copy of an impulse after its dry copy (no sweep, no feedback, no
// colouring, the mix at its top: half dry, half wet), which the voice's shortest way round its
// line puts about 1/44100 s further on; its speed knob (a setting of 0 to 10, the sweep turning
// 0.0045 x 44100 of its 256 table steps a second for each) against the rate of a 200 Hz sine's
// pitch swing at a 20 ms delay (a whole number of the sine's periods, so dry and wet never cancel).
// The flanger's first voice is the same voice at a fifth of the speed's rate (its second voice, in
// series after it, is left dry by its own mix at 0); `colourId` is the chorus's colouring or the
// flanger's second mix, set to 0.
template <typename tFLOAT, int tQUALITYMODE>
void probeSweptDelay(const char* module, const char* engineName, int colourId, double ratePerStep)
{
    for (double fs : kRates)
    {
        const double lag = engineLagMs<tFLOAT, tQUALITYMODE>(fs);
        for (double ms : {1.0, 5.0, 20.0, 50.0, 100.0})
        {
            Rig<tFLOAT, tQUALITYMODE> rig(module, fs);
            rig.module->setFloat(144, 0.0f);
            rig.module->setFloat(142, 0.0f);
            rig.module->setFloat(colourId, 0.0f);
            rig.module->setFloat(141, 100.0f);
            rig.module->setFloat(140, static_cast<float>(ms));
            std::vector<double> x(frames(ms / 1000.0 + 0.2, fs), 0.0);
            x[0] = 0.5;
            // Against the dry copy's peak in the same output, which the flanger's output low pass
            // delays as much as the wet one.
            const std::vector<double> y = rig.play(x).left;
            std::size_t dry = 0;
            for (std::size_t i = 0; i < frames((lag + 0.4) / 1000.0, fs); ++i)
                if (std::fabs(y[i]) > std::fabs(y[dry]))
                    dry = i;
            const double dryMs = 1000.0 * double(dry) / fs;
            const double at = firstArrivalMs(y, frames((lag + 0.5) / 1000.0, fs), fs) - dryMs;
            // The line is read at least the whole host samples nearest to 1/44100 s behind the write,
            // so its feedback combs lie where they do at 44.1 and 48 kHz at any host rate.
            const double least = std::max(1.0, std::round(fs / 44100.0));
            const double want = ms + 1000.0 * least / fs;
            // Found to the host's sample, through the engine's resampling where it has one: a host
            // sample either way is within what this can tell.
            std::printf("%s %s %.0f delay | shows %.1f ms | wet copy at %.3f ms (the knob and %.0f host "
                        "sample(s): %.3f ms; after the dry copy at %.3f ms)%s\n",
                        module, engineName, fs, ms, at, least, want, dryMs,
                        flag(std::fabs(at - want) > std::max(0.01 * ms, 1000.0 / fs + 0.001)));
        }
        for (double speed : {0.5, 2.0, 5.0, 10.0})
        {
            Rig<tFLOAT, tQUALITYMODE> rig(module, fs);
            rig.module->setFloat(142, 0.0f);
            rig.module->setFloat(colourId, 0.0f);
            rig.module->setFloat(141, 100.0f);
            rig.module->setFloat(140, 20.0f);
            rig.module->setFloat(144, 5.0f);
            rig.module->setFloat(143, static_cast<float>(speed));
            const double hz = ratePerStep * speed * 0.0045f * 44100.0 / 256.0;
            const std::size_t len = frames(std::max(4.0, 8.0 / hz) + 0.5, fs);
            const double rate = pitchSwingRate(rig.play(ovxTestSignals::sine(200.0, 0.1, fs, len)).left, fs);
            std::printf("%s %s %.0f speed | shows %.1f (%.4f Hz) | pitch swings at %.4f Hz%s\n", module, engineName, fs,
                        speed, hz, rate, flag(std::fabs(rate - hz) > 0.01 * hz));
            std::fflush(stdout);
        }
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void probeChorus(const char* engineName)
{
    probeSweptDelay<tFLOAT, tQUALITYMODE>("chorus", engineName, 146, 1.0);
}

template <typename tFLOAT, int tQUALITYMODE>
void probeFlanger(const char* engineName)
{
    probeSweptDelay<tFLOAT, tQUALITYMODE>("flanger", engineName, 203, 0.2);
}

// ---- the phaser --------------------------------------------------------------------------------------

// The period of a trace sampled every `step` seconds, as a rate: the shortest lag whose
// autocorrelation (of the trace less its mean) comes within 10 % of the highest, over lags from
// 50 ms to half the trace (a notch that passes a sine twice a turn makes two dips a turn, unequally
// spaced, so the half turn correlates less than the whole).
double periodicRate(const std::vector<double>& trace, double step)
{
    double mean = 0;
    for (double v : trace)
        mean += v;
    mean /= double(trace.size());
    const std::size_t first = static_cast<std::size_t>(0.05 / step), last = trace.size() / 2;
    std::vector<double> r(last + 1, 0.0);
    double best = 0;
    for (std::size_t lag = first; lag <= last; ++lag)
    {
        double c = 0, e0 = 0, e1 = 0;
        for (std::size_t i = 0; i + lag < trace.size(); ++i)
        {
            c += (trace[i] - mean) * (trace[i + lag] - mean);
            e0 += (trace[i] - mean) * (trace[i] - mean);
            e1 += (trace[i + lag] - mean) * (trace[i + lag] - mean);
        }
        r[lag] = e0 > 0 && e1 > 0 ? c / std::sqrt(e0 * e1) : 0.0;
        best = std::max(best, r[lag]);
    }
    for (std::size_t lag = first + 1; lag < last; ++lag)
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
        {
            // A parabola through the peak and its neighbours.
            const double den = r[lag - 1] - 2 * r[lag] + r[lag + 1];
            const double d = std::fabs(den) > 1e-15 ? 0.5 * (r[lag - 1] - r[lag + 1]) / den : 0.0;
            return 1.0 / ((double(lag) + d) * step);
        }
    return 0.0;
}

// Its rate's hertz against the period of a 400 Hz sine's level through it (the level over one
// period of the sine, a point a millisecond from 0.5 s on, at least four turns). The ramp sweep
// runs two voices half a turn apart, each faded in and out over its turn, so what it plays repeats
// twice a turn: its level is held to twice the rate.
template <typename tFLOAT, int tQUALITYMODE>
void probePhaser(const char* engineName)
{
    for (double fs : kRates)
        for (double hz : {0.2, 1.0, 3.0, 8.0})
            for (bool sine : {true, false})
            {
                Rig<tFLOAT, tQUALITYMODE> rig("fx_03", fs);
                rig.module->setBool(185, sine);
                rig.module->setFloat(142, 0.0f);
                rig.module->setFloat(144, 5.0f);
                rig.module->setFloat(31, static_cast<float>(hz));
                const std::size_t len = frames(std::max(2.0, 5.0 / hz) * 2.0 + 0.5, fs);
                const ovxReview::Stereo y = rig.play(ovxTestSignals::sine(400.0, 0.1, fs, len));
                const std::vector<double> env = levelTrace(y.left, fs, 0.0025, nullptr);
                const double low = *std::min_element(env.begin(), env.end());
                const double high = *std::max_element(env.begin(), env.end());
                const double rate = periodicRate(env, double(frames(0.001, fs)) / fs);
                const double want = sine ? hz : 2.0 * hz;
                std::printf("fx_03 %s %.0f rate %s | shows %.1f Hz | a 400 Hz sine's level repeats at %.4f Hz (swing "
                            "%.2f dB; %s %.4f Hz)%s\n",
                            engineName, fs, sine ? "sine" : "ramp", hz, rate, db(high / low),
                            sine ? "a turn of the sweep" : "two voices half a turn apart", want,
                            flag(std::fabs(rate - want) > 0.01 * want));
                std::fflush(stdout);
            }
}

// The modules measured, with the measure of each, in the order they run when none is named.
constexpr const char* kMeasured[] = {"utl_tuner", "utl_levels", "delay", "stereo_delay", "fx_tremolo",
                                     "eq8",       "limiter",    "compressor_simple", "vibrato", "compressor2",
                                     "utl_multi_tuner", "utl_stereo_levels", "chorus", "fx_03", "flanger"};

struct Probe
{
    template <typename tFLOAT, int tQUALITYMODE>
    void operator()(const std::string& name, const char* engineName)
    {
        using Measure = void (*)(const char*);
        const Measure measures[] = {&probeTuner<tFLOAT, tQUALITYMODE>,      &probeLevels<tFLOAT, tQUALITYMODE>,
                                    &probeDelay<tFLOAT, tQUALITYMODE>,      &probeStereoDelay<tFLOAT, tQUALITYMODE>,
                                    &probeTremolo<tFLOAT, tQUALITYMODE>,    &probeEq8<tFLOAT, tQUALITYMODE>,
                                    &probeLimiter<tFLOAT, tQUALITYMODE>,    &probeCompressor<tFLOAT, tQUALITYMODE>,
                                    &probeVibrato<tFLOAT, tQUALITYMODE>,    &probeRmsCompressor<tFLOAT, tQUALITYMODE>,
                                    &probeMultiTuner<tFLOAT, tQUALITYMODE>, &probeStereoLevels<tFLOAT, tQUALITYMODE>,
                                    &probeChorus<tFLOAT, tQUALITYMODE>,     &probePhaser<tFLOAT, tQUALITYMODE>,
                                    &probeFlanger<tFLOAT, tQUALITYMODE>};
        static_assert(std::size(measures) == std::size(kMeasured));
        bool measured = false;
        for (std::size_t m = 0; m < std::size(kMeasured); ++m)
            if (name == kMeasured[m])
            {
                measures[m](engineName);
                measured = true;
            }
        if (!measured)
            std::printf("%s %s: no readout measured\n", name.c_str(), engineName);
        std::fflush(stdout);
    }
};
} // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    if (!command.start(argc, argv, "ovxReadoutProbe --data <data folder> [--rt|--md] [--over-time] [module...]",
                       [](const std::string& arg, int&) { return arg == "--over-time" && (gOverTime = true); }))
        return 2;
    if (command.modules.empty())
        command.modules.assign(std::begin(kMeasured), std::end(kMeasured));
    command.probeEach(Probe{});
    return 0;
}
