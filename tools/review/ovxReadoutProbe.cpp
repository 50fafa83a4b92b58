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
//   flanger       its first voice's delay and speed, as the chorus's, and its second voice's (0.39 of
//                 the delay, 2.71 times the rate);
//   fx_noisegate  its cuts and its fourth band's frequency against the gate fully closed, and a
//                 threshold knob against the level at which its stage opens;
//   compressor_tube  its static curve as the studio compressor's, its attack and release against the
//                 gain reduction's time after a step, and its output level against its gain;
//   fx_03         also the ends its From and To tips show against the ends of its notches' sweep;
//   noisegate2    its learn buttons' one and five seconds against how long it reports learning;
//   fx_auto_swell its trigger delay against the audio's lag and the dip's, and its filter colouring
//                 against the gain of its filter's fade-in;
//   wah           its low and high frequencies against its band pass's peak at each end of the pedal.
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
#include <memory>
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

// The highest (or the lowest) of gains `dbs` at the frequencies `hz`, a 1/24 octave apart, placed by a
// parabola through it and its neighbours in log frequency; `edge` when it lies at either end.
struct Extreme
{
    double hz = 0, db = 0;
    bool edge = true;
};

Extreme extremeOf(const std::vector<double>& hz, const std::vector<double>& dbs, bool highest)
{
    Extreme e;
    if (dbs.empty())
        return e;
    std::size_t b = 0;
    for (std::size_t i = 0; i < dbs.size(); ++i)
        if ((highest && dbs[i] > dbs[b]) || (!highest && dbs[i] < dbs[b]))
            b = i;
    e.hz = hz[b];
    e.db = dbs[b];
    e.edge = b == 0 || b + 1 == dbs.size();
    if (!e.edge)
    {
        const double y0 = dbs[b - 1], y1 = dbs[b], y2 = dbs[b + 1];
        const double den = y0 - 2 * y1 + y2;
        if (std::fabs(den) > 1e-12)
        {
            const double d = 0.5 * (y0 - y2) / den;
            e.hz = hz[b] * std::pow(2.0, d / 24.0);
            e.db = y1 - 0.25 * (y0 - y2) * d;
        }
    }
    return e;
}

// A sine's gain in dB through `rig` (the second half of it, long enough for 20 periods and 80 ms).
template <typename tRIG>
double sineGainDb(tRIG& rig, double f, double amplitude)
{
    const std::size_t len = frames(std::max(0.08, 20.0 / f), rig.fs);
    const std::vector<double> x = ovxTestSignals::sine(f, amplitude, rig.fs, len);
    return db(amplitudeAt(rig.play(x).left, len / 2, len, f, rig.fs) / amplitude);
}

// The frequencies a 1/24 octave apart over half an octave either side of `hz`, below 0.45 of the rate.
std::vector<double> stepsAround(double hz, double fs)
{
    std::vector<double> out;
    for (int k = -12; k <= 12; ++k)
        if (hz * std::pow(2.0, k / 24.0) <= 0.45 * fs)
            out.push_back(hz * std::pow(2.0, k / 24.0));
    return out;
}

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
                const std::vector<double> steps = stepsAround(hz, fs);
                std::vector<double> dbs;
                double engineDb = 0;
                for (double f : steps)
                {
                    const double through = sineGainDb(neutral, f, 0.05);
                    dbs.push_back(sineGainDb(rig, f, 0.05) - through);
                    if (f == hz)
                        engineDb = through;
                }
                const Extreme e = extremeOf(steps, dbs, gain > 0);
                std::printf("eq8 %s %.0f band 1 peaking | shows %.0f Hz %+.1f dB | extreme at %.1f Hz %+.2f dB over the "
                            "band off (the engine itself %+.2f dB there)%s%s\n",
                            engineName, fs, hz, gain, e.hz, e.db, engineDb, e.edge ? " (at the edge of the sweep)" : "",
                            flag(e.edge || std::fabs(e.hz / hz - 1.0) > 0.01 || std::fabs(e.db - gain) > 0.2));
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
void probeStaticCurve(const char* module, const char* engineName, double detectedBelow, double ratio,
                      void (*setUp)(Sn_miscCoreAccess&) = nullptr)
{
    for (double fs : kRates)
        for (double threshold : {-36.0, -24.0, -16.0})
        {
            double onset = 1e9, previous = 0, gainAt12 = 0, gainAt0 = 0;
            std::string curve;
            for (double level = -48.0; level <= 0.01; level += 1.0)
            {
                Rig<tFLOAT, tQUALITYMODE> rig(module, fs);
                if (setUp)
                    setUp(*rig.module);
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
// series after it, is left dry by its own mix at 0); its second voice runs at `delayPerMs` (0.39) of
// the delay knob and 2.71 times the first voice's rate, with the first voice left dry. `wetId` is the
// voice's mix, set to its top; `silentId` the chorus's colouring or the other voice's mix, set to 0.
template <typename tFLOAT, int tQUALITYMODE>
void probeSweptDelay(const char* module, const char* voice, const char* engineName, int wetId, int silentId,
                     double delayPerMs, double ratePerStep)
{
    for (double fs : kRates)
    {
        const double lag = engineLagMs<tFLOAT, tQUALITYMODE>(fs);
        for (double ms : {1.0, 5.0, 20.0, 50.0, 100.0})
        {
            // A wet copy within a millisecond of the dry one is not told from it.
            if (delayPerMs * ms < 1.0)
                continue;
            Rig<tFLOAT, tQUALITYMODE> rig(module, fs);
            rig.module->setFloat(144, 0.0f);
            rig.module->setFloat(142, 0.0f);
            rig.module->setFloat(wetId, 100.0f);
            rig.module->setFloat(silentId, 0.0f);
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
            const double voiceMs = delayPerMs * ms;
            const double want = voiceMs + 1000.0 * least / fs;
            // Found to the host's sample, through the engine's resampling where it has one: a host
            // sample either way is within what this can tell.
            std::printf("%s%s %s %.0f delay | shows %.1f ms (the voice %.3f ms) | wet copy at %.3f ms (the voice's "
                        "delay and %.0f host sample(s): %.3f ms; after the dry copy at %.3f ms)%s\n",
                        module, voice, engineName, fs, ms, voiceMs, at, least, want, dryMs,
                        flag(std::fabs(at - want) > std::max(0.01 * voiceMs, 1000.0 / fs + 0.001)));
        }
        for (double speed : {0.5, 2.0, 5.0, 10.0})
        {
            Rig<tFLOAT, tQUALITYMODE> rig(module, fs);
            rig.module->setFloat(142, 0.0f);
            rig.module->setFloat(wetId, 100.0f);
            rig.module->setFloat(silentId, 0.0f);
            rig.module->setFloat(140, static_cast<float>(20.0 / delayPerMs));
            rig.module->setFloat(144, 5.0f);
            rig.module->setFloat(143, static_cast<float>(speed));
            const double hz = ratePerStep * speed * 0.0045f * 44100.0 / 256.0;
            const std::size_t len = frames(std::max(4.0, 8.0 / hz) + 0.5, fs);
            const double rate = pitchSwingRate(rig.play(ovxTestSignals::sine(200.0, 0.1, fs, len)).left, fs);
            std::printf("%s%s %s %.0f speed | shows %.1f (%.4f Hz) | pitch swings at %.4f Hz%s\n", module, voice,
                        engineName, fs, speed, hz, rate, flag(std::fabs(rate - hz) > 0.01 * hz));
            std::fflush(stdout);
        }
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void probeChorus(const char* engineName)
{
    probeSweptDelay<tFLOAT, tQUALITYMODE>("chorus", "", engineName, 141, 146, 1.0, 1.0);
}

template <typename tFLOAT, int tQUALITYMODE>
void probeFlanger(const char* engineName)
{
    probeSweptDelay<tFLOAT, tQUALITYMODE>("flanger", "", engineName, 141, 203, 1.0, 0.2);
    probeSweptDelay<tFLOAT, tQUALITYMODE>("flanger", " voice 2", engineName, 203, 141, 0.39, 0.2 * 2.71);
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

// ---- the four-stage noise gate ------------------------------------------------------------------------

// Its cuts (dB) and its fourth band's frequency (Hz) against the gate fully closed: a sine at
// -80 dBFS, far below every threshold at the knob's top (0.1 and 0.3 of full scale), so that every
// stage sits at its closed end; Range 0 keeps the first stage's low pass open, and the cut is heard
// over the same closed gate with that cut at 0 dB. The second stage is a peak at 750 Hz, the third a
// low shelf at 200 Hz (taken at 20 Hz, a decade below), the fourth a peak at the band's frequency
// (stepped sines a 1/24 octave apart). A threshold knob (no unit on the panel) against the peak of a
// 100 Hz sine at which the fourth stage's gain would reach 1: below it the gain is its detector's
// envelope (the mean of the rectified sine, as little of 100 Hz lies in its 3500 Hz band) over the
// threshold, which the meter reads (the mean of 0.2 s of readings at half the sine's opening peak).
template <typename tFLOAT, int tQUALITYMODE>
void probeNoiseGate(const char* engineName)
{
    constexpr double kQuiet = 1e-4;
    const int cutIds[3] = {16, 65, 78};
    for (double fs : kRates)
    {
        auto closed = [&](int stage, float cut, float bandHz) {
            auto rig = std::make_unique<Rig<tFLOAT, tQUALITYMODE>>("fx_noisegate", fs);
            rig->module->setFloat(45, 0.0f);
            for (int id = 168; id <= 171; ++id)
                rig->module->setFloat(id, 10.0f);
            for (int s = 0; s < 3; ++s)
                rig->module->setFloat(cutIds[s], s + 2 == stage ? cut : 0.0f);
            if (bandHz != 3500.0f)
            {
                // A new band frequency plays its band alone for two seconds first.
                rig->module->setFloat(172, bandHz);
                rig->play(std::vector<double>(frames(2.1, fs), 0.0));
            }
            return rig;
        };
        for (double cut : {-16.0, -24.0, 12.0})
            for (int stage : {2, 3})
            {
                // The shelf's plateau is taken five octaves and more below its corner, where it lies
                // within 0.02 dB; a decade below, beside it, it is still on its way.
                const double f = stage == 2 ? 750.0 : 5.0, beside = stage == 2 ? 0.0 : 20.0;
                auto cutRig = closed(stage, static_cast<float>(cut), 3500.0f);
                auto flatRig = closed(stage, 0.0f, 3500.0f);
                const double g = sineGainDb(*cutRig, f, kQuiet) - sineGainDb(*flatRig, f, kQuiet);
                char also[64] = "";
                if (beside > 0)
                    std::snprintf(also, sizeof also, ", %+.2f dB at %.0f Hz",
                                  sineGainDb(*cutRig, beside, kQuiet) - sineGainDb(*flatRig, beside, kQuiet), beside);
                // Closed, a stage takes the last but one of its thousand steps: 0.999 of its cut.
                std::printf("fx_noisegate %s %.0f cut %d | shows %+.1f dB | closed, %+.2f dB at %.0f Hz%s over the cut at "
                            "0 (its closed step %+.3f dB)%s\n",
                            engineName, fs, stage, cut, g, f, also, 0.999 * cut, flag(std::fabs(g - 0.999 * cut) > 0.2));
                std::fflush(stdout);
            }
        for (double hz : {200.0, 1000.0, 3500.0, 10000.0, 16000.0})
        {
            auto cutRig = closed(4, -16.0f, static_cast<float>(hz));
            auto flatRig = closed(4, 0.0f, static_cast<float>(hz));
            const std::vector<double> steps = stepsAround(hz, fs);
            std::vector<double> dbs;
            for (double f : steps)
                dbs.push_back(sineGainDb(*cutRig, f, kQuiet) - sineGainDb(*flatRig, f, kQuiet));
            const Extreme e = extremeOf(steps, dbs, false);
            std::printf("fx_noisegate %s %.0f band 4 | shows %.0f Hz, cut 4 -16.0 dB | closed, deepest at %.1f Hz "
                        "%+.2f dB%s%s\n",
                        engineName, fs, hz, e.hz, e.db, e.edge ? " (at the edge of the sweep)" : "",
                        flag(e.edge || std::fabs(e.hz / hz - 1.0) > 0.02 || std::fabs(e.db + 0.999 * 16.0) > 0.2));
            std::fflush(stdout);
        }
        for (double knob : {0.0, 2.0, 5.0, 10.0})
        {
            // The fourth stage's detector follows what the first three left: those are kept flat
            // (Range 0, no cuts), open or closed.
            Rig<tFLOAT, tQUALITYMODE> rig("fx_noisegate", fs);
            rig.module->setFloat(45, 0.0f);
            rig.module->setFloat(16, 0.0f);
            rig.module->setFloat(65, 0.0f);
            rig.module->setFloat(171, static_cast<float>(knob));
            // A sine 6 dB below where the knob's 60 dB from 0 to 10 (0.0003 x 1000^(knob / 10) of the
            // rectified mean) put its opening.
            const double threshold = 0.0003 * std::pow(1000.0, knob / 10.0);
            const double opensAt = threshold * kPi / 2.0;
            const double a = opensAt * 0.5;
            const std::vector<double> x = ovxTestSignals::sine(100.0, a, fs, frames(1.0, fs));
            rig.play(x);
            // The meter read over 0.2 s, a block at a time.
            double gain = 0;
            int reads = 0;
            const std::vector<double> more = ovxTestSignals::sine(100.0, a, fs, frames(1.2, fs));
            for (std::size_t at = frames(1.0, fs); at + ovxReview::kBlock <= more.size(); at += ovxReview::kBlock)
            {
                rig.play(std::vector<double>(more.begin() + static_cast<std::ptrdiff_t>(at),
                                             more.begin() + static_cast<std::ptrdiff_t>(at + ovxReview::kBlock)));
                gain += rig.readFloat(254);
                ++reads;
            }
            gain /= std::max(reads, 1);
            const double measured = gain > 0 ? a / gain : 0.0;
            std::printf("fx_noisegate %s %.0f threshold 4 | shows %.1f | stage 4 opens for a 100 Hz sine's peak of "
                        "%+.2f dBFS (its meter reads %.4f at %+.2f dBFS; the knob's 60 dB put it at %+.2f)%s\n",
                        engineName, fs, knob, db(measured), gain, db(a), db(opensAt),
                        flag(std::fabs(db(measured) - db(opensAt)) > 0.2));
            std::fflush(stdout);
        }
    }
}

// ---- the tube compressor ------------------------------------------------------------------------------

// Its bass cut off (the side chain's high pass at 10 Hz), so that a 1000 Hz sine reaches the detector whole.
void tubeCompressorBassCutOff(Sn_miscCoreAccess& module) { module.setBool(19, false); }

// A sine's short-time amplitude: the RMS over `period` samples about each sample, times sqrt 2.
std::vector<double> shortAmplitude(const std::vector<double>& y, std::size_t period)
{
    std::vector<double> out(y.size(), 0.0);
    double sum = 0;
    for (std::size_t i = 0; i < y.size(); ++i)
    {
        sum += y[i] * y[i];
        if (i >= period)
            sum -= y[i - period] * y[i - period];
        if (i + 1 >= period)
            out[i - period / 2] = std::sqrt(2.0 * std::max(sum, 0.0) / double(period));
    }
    return out;
}

// The first time from `from` on (seconds) at which `trace` (a point a sample) crosses `level`, between
// samples; -1 when it does not.
double crossing(const std::vector<double>& trace, std::size_t from, double level, double fs)
{
    for (std::size_t i = std::max<std::size_t>(from, 1); i < trace.size(); ++i)
        if ((trace[i - 1] - level) * (trace[i] - level) <= 0 && trace[i - 1] != trace[i])
            return (double(i - 1) + (level - trace[i - 1]) / (trace[i] - trace[i - 1])) / fs;
    return -1;
}

// Its static curve (the threshold's dB, the compression knob as the ratio) as the studio
// compressor's; its attack and release against the gain reduction's time to go 63 % of the way after
// a sine steps from 20 dB below a -40 dB threshold to 20 dB above it and back (ratio 10): the
// detector's 5 ms power average comes before the attack and release, so beside the knob is what
// that average and a one-pole of the knob's time make of the same steps; its output level against the
// gain of a sine below the threshold.
template <typename tFLOAT, int tQUALITYMODE>
void probeTubeCompressor(const char* engineName)
{
    for (double ratio : {2.0, 4.0, 8.0})
        probeStaticCurve<tFLOAT, tQUALITYMODE>("compressor_tube", engineName, 0.0, ratio, &tubeCompressorBassCutOff);
    for (double fs : kRates)
    {
        const double lag = engineLagMs<tFLOAT, tQUALITYMODE>(fs) / 1000.0;
        const std::size_t period = 40;
        const double f = fs / double(period);
        for (int which = 0; which < 2; ++which)
            for (double ms : which == 0 ? std::vector<double>{1.0, 10.0, 100.0} : std::vector<double>{10.0, 100.0, 1000.0})
            {
                Rig<tFLOAT, tQUALITYMODE> rig("compressor_tube", fs);
                rig.module->setBool(19, false);
                rig.module->setFloat(111, -40.0f);
                rig.module->setFloat(110, 10.0f);
                rig.module->setFloat(which == 0 ? 206 : 207, static_cast<float>(ms));
                const double low = std::pow(10.0, -60.0 / 20.0), high = std::pow(10.0, -20.0 / 20.0);
                const double up = 0.5, hold = std::max(1.0, 10.0 * ms / 1000.0);
                const double down = up + (which == 0 ? hold : std::max(1.0, 10.0 * 100.0 / 1000.0));
                const double end = down + (which == 0 ? 0.2 : hold);
                const std::size_t len = frames(end, fs);
                std::vector<double> x = ovxTestSignals::sine(f, 1.0, fs, len), a(len);
                for (std::size_t i = 0; i < len; ++i)
                {
                    const double t = double(i) / fs;
                    a[i] = t >= up && t < down ? high : low;
                    x[i] *= a[i];
                }
                const std::vector<double> y = rig.play(x).left;
                const std::vector<double> amp = shortAmplitude(y, period);
                // The reduction in dB over the gain of the quiet sine before the step, on the output's time.
                double g0 = 0;
                for (std::size_t i = frames(0.3, fs); i < frames(0.45, fs); ++i)
                    g0 += amp[i] / low;
                g0 /= double(frames(0.45, fs) - frames(0.3, fs));
                const std::size_t shift = static_cast<std::size_t>(std::lround(lag * fs));
                std::vector<double> reduction(len, 0.0);
                for (std::size_t i = shift; i < len; ++i)
                    reduction[i] = db(amp[i] / (a[i - shift] * g0));
                // The same steps through the detector alone: a 5 ms average of the sine's power, its dB
                // above the threshold, a one-pole of the knob's time up and of the other down.
                std::vector<double> model(len, 0.0);
                {
                    const double aRms = std::exp(-1000.0 / (5.0 * fs));
                    const double kAttack = std::exp(-1000.0 / ((which == 0 ? ms : 10.0) * fs));
                    const double kRelease = std::exp(-1000.0 / ((which == 1 ? ms : 100.0) * fs));
                    double ms2 = 1e-25, e = 1e-25;
                    for (std::size_t i = 0; i < len; ++i)
                    {
                        ms2 = a[i] * a[i] + (ms2 - a[i] * a[i]) * aRms;
                        const double o = std::max(8.685889638065037 * std::log(std::sqrt(ms2)) + 40.0, 0.0);
                        e = o + (e - o) * (e < o ? kAttack : kRelease);
                        model[i] = e * (1.0 / 10.0 - 1.0);
                    }
                }
                const std::size_t stepAt = frames(which == 0 ? up : down, fs);
                auto settled = [&](const std::vector<double>& r, std::size_t before) {
                    double sum = 0;
                    const std::size_t from = before - frames(0.05, fs);
                    for (std::size_t i = from; i < before; ++i)
                        sum += r[i];
                    return sum / double(before - from);
                };
                const double full = settled(reduction, frames(down, fs) + shift - frames(0.002, fs));
                const double fullModel = settled(model, frames(down, fs) - frames(0.002, fs));
                const double toward = which == 0 ? 1.0 - std::exp(-1.0) : std::exp(-1.0);
                const double t = crossing(reduction, stepAt + shift + period, toward * full, fs) - double(stepAt + shift) / fs;
                const double tm = crossing(model, stepAt, toward * fullModel, fs) - double(stepAt) / fs;
                std::printf("compressor_tube %s %.0f %s | shows %.*f ms | the reduction (%.1f dB) goes 63 %% of the way "
                            "in %.3f ms (the 5 ms power average and a one-pole of %.0f ms: %.3f ms)%s\n",
                            engineName, fs, which == 0 ? "attack" : "release", which == 0 ? 1 : 0, ms, full, 1000.0 * t,
                            ms, 1000.0 * tm, flag(std::fabs(1000.0 * t - ms) > 0.01 * ms));
                std::fflush(stdout);
            }
        for (double level : {-12.0, 0.0, 12.0})
        {
            Rig<tFLOAT, tQUALITYMODE> rig("compressor_tube", fs);
            rig.module->setFloat(111, 0.0f);
            rig.module->setFloat(113, static_cast<float>(level));
            const double g = sineGainDb(rig, 1000.0, 0.01);
            std::printf("compressor_tube %s %.0f output | shows %+.1f dB | a -40 dBFS sine below the threshold gains "
                        "%+.2f dB%s\n",
                        engineName, fs, level, g, flag(std::fabs(g - level) > 0.2));
            std::fflush(stdout);
        }
    }
}

// ---- the phaser's sweep --------------------------------------------------------------------------------

// The ends its From and To tips show (where the stages turn 90 degrees, some 0.64 of the settings)
// against the notches' sweep: noise that repeats every 16384 samples
// (each frame of that length holds every bin's sine whole, so the output's spectrum over the input's
// is the phaser's gain at that moment), half dry and half wet (depth 5), no feedback, the sine sweep
// at 0.05 Hz, whose ends (a quarter and three quarters of a turn in) stand nearly still over a frame,
// a frame every 50 ms over 16 s. Six equal first-order all-pass stages with an equal dry share
// cancel where the six turn the phase by 180, 540 and 900 degrees, that is where each stage turns
// 30, 90 and 150 degrees: the middle notch lies at the stages' own corner, which is what a sweep's
// frequency names. A notch is the deepest gain within 15 % either way, below 0.2, placed by straight
// lines either side (the gain falls to nothing in a straight line there, half a bin at most); a
// frame counts when it shows the three, and each end of a notch's track is its third frame from it.
template <typename tFLOAT, int tQUALITYMODE>
void probePhaserSweep(const char* engineName)
{
    constexpr std::size_t kN = 16384;
    const std::vector<double> inputMagnitudes = ovxReview::frameMagnitudes(ovxReview::periodicNoise(-12.0, kN, 5u, kN), 0, kN);
    const double pairs[][2] = {{150.0, 1500.0}, {100.0, 2000.0}, {400.0, 800.0}};
    for (double fs : kRates)
        for (const auto& pair : pairs)
        {
            Rig<tFLOAT, tQUALITYMODE> rig("fx_03", fs);
            rig.module->setBool(185, true);
            rig.module->setFloat(142, 0.0f);
            rig.module->setFloat(144, 5.0f);
            rig.module->setFloat(29, static_cast<float>(pair[0]));
            rig.module->setFloat(30, static_cast<float>(pair[1]));
            rig.module->setFloat(31, 0.05f);
            const std::size_t len = frames(16.5, fs);
            const std::vector<double> y = rig.play(ovxReview::periodicNoise(-12.0, len, 5u, kN)).left;
            const double binHz = fs / double(kN);
            std::vector<double> track[3];
            int counted = 0, frameCount = 0;
            for (std::size_t from = frames(0.3, fs); from + kN <= len; from += frames(0.05, fs))
            {
                ++frameCount;
                const std::vector<double> m = ovxReview::frameMagnitudes(y, from, kN);
                std::vector<double> g(m.size(), 1.0);
                for (std::size_t k = 1; k < kN / 2; ++k)
                    g[k] = m[k] / std::max(inputMagnitudes[k], 1e-30);
                std::vector<double> notches;
                const std::size_t top = std::min(kN / 2 - 2, static_cast<std::size_t>(0.45 * fs / binHz));
                for (std::size_t k = 2; k < top; ++k)
                {
                    // The deepest point within 15 % either way (a notch that moves within the frame
                    // leaves ripples beside it).
                    bool deepest = g[k] < 0.2;
                    const std::size_t reach = std::max<std::size_t>(1, static_cast<std::size_t>(0.15 * double(k)));
                    for (std::size_t j = k > reach ? k - reach : 1; j <= std::min(top, k + reach) && deepest; ++j)
                        deepest = j == k || g[j] > g[k];
                    if (deepest)
                    {
                        // The zero lies on the side of the lower neighbour; the slope from the other.
                        double at;
                        if (g[k - 1] > g[k + 1])
                            at = double(k) + std::min(0.5, g[k] / std::max(g[k - 1] - g[k], 1e-30));
                        else
                            at = double(k) - std::min(0.5, g[k] / std::max(g[k + 1] - g[k], 1e-30));
                        notches.push_back(at * binHz);
                    }
                }
                if (notches.size() != 3)
                    continue;
                ++counted;
                for (int n = 0; n < 3; ++n)
                    track[n].push_back(notches[n]);
            }
            // Each end as the third frame from it: the sweep stands nearly still there for many
            // frames, and a frame the moving notch smears does not set it.
            double lowest[3] = {0, 0, 0}, highest[3] = {0, 0, 0};
            for (int n = 0; n < 3; ++n)
                if (track[n].size() >= 3)
                {
                    std::sort(track[n].begin(), track[n].end());
                    lowest[n] = track[n][2];
                    highest[n] = track[n][track[n].size() - 3];
                }
            // Where each stage turns 90 degrees for a coefficient from F over half the rate the
            // module runs at (the mix-down engine's four times the host's): what the panel's tips of
            // the two ends show, in whole hertz.
            const double runs = tQUALITYMODE == 1 ? 4.0 * fs : fs;
            auto corner = [&](double hz) { return runs / kPi * std::atan(2.0 * hz / runs); };
            const double from = std::round(corner(pair[0])), to = std::round(corner(pair[1]));
            std::printf("fx_03 %s %.0f sweep | shows from %.0f Hz to %.0f Hz (settings %.0f and %.0f) | the middle notch "
                        "(each stage at 90 degrees) sweeps %.1f to %.1f Hz, the lower %.1f to %.1f, the upper %.1f to "
                        "%.1f (%d of %d frames show three)%s\n",
                        engineName, fs, from, to, pair[0], pair[1], lowest[1], highest[1], lowest[0], highest[0],
                        lowest[2], highest[2], counted, frameCount,
                        flag(counted < 3 || std::fabs(lowest[1] / from - 1.0) > 0.02 ||
                             std::fabs(highest[1] / to - 1.0) > 0.02));
            std::fflush(stdout);
        }
}

// ---- the multiband noise gate ----------------------------------------------------------------------

// Its two learn buttons, whose tips give their time (one second, five seconds), against how long the
// module reports each running while a quiet noise plays, a block at a time.
template <typename tFLOAT, int tQUALITYMODE>
void probeNoiseGate2(const char* engineName)
{
    for (double fs : kRates)
        for (int id : {48, 132})
        {
            Rig<tFLOAT, tQUALITYMODE> rig("noisegate2", fs);
            const double shown = id == 48 ? 1.0 : 5.0;
            std::mt19937 random(3u);
            std::uniform_real_distribution<double> noise(-0.01, 0.01);
            std::vector<double> block(ovxReview::kBlock);
            rig.module->setBool(id, true);
            std::size_t played = 0;
            bool on = true;
            while (on && played < frames(2.0 * shown, fs))
            {
                for (double& v : block)
                    v = noise(random);
                rig.play(block);
                played += block.size();
                rig.module->getBool(id, &on);
            }
            const double seconds = double(played) / fs;
            // A block's worth either way is within what the reports can tell.
            std::printf("noisegate2 %s %.0f %s | shows %.0f s | reports learning for %.4f s (to the block)%s\n",
                        engineName, fs, id == 48 ? "learn thresholds" : "learn levels", shown, seconds,
                        flag(std::fabs(seconds - shown) > std::max(0.01 * shown, double(ovxReview::kBlock) / fs)));
            std::fflush(stdout);
        }
}

// ---- the auto swell -----------------------------------------------------------------------------------

// The first sample from `from` on after which `y` stays below `level` for the next `span` samples.
std::size_t quietFrom(const std::vector<double>& y, std::size_t from, double level, std::size_t span)
{
    for (std::size_t i = from; i + span < y.size(); ++i)
    {
        bool quiet = true;
        for (std::size_t j = i; j < i + span && quiet; ++j)
            quiet = std::fabs(y[j]) < level;
        if (quiet)
            return i;
    }
    return y.size();
}

// Its trigger delay: below 0 the audio waits that long behind the detector (the time of an impulse
// too small to trigger, the engine's own lag taken off), above 0 the detector waits behind the audio
// (when a 1000 Hz note at -10 dBFS, reaching the output whole, falls 20 dB, against the same at 0 ms).
// Its filter colouring against the gain its filter (a peak at 650 Hz) adds to a 650 Hz note at the
// top of the filter's fade-in after the note's attack, over the same note with the colouring at 0.
template <typename tFLOAT, int tQUALITYMODE>
void probeAutoSwell(const char* engineName)
{
    for (double fs : kRates)
    {
        const double lag = engineLagMs<tFLOAT, tQUALITYMODE>(fs);
        auto dipAfter = [&](double t) {
            Rig<tFLOAT, tQUALITYMODE> rig("fx_auto_swell", fs);
            rig.module->setFloat(159, static_cast<float>(t));
            std::vector<double> x(frames(0.2, fs), 0.0);
            const std::vector<double> note = ovxTestSignals::sine(1000.0, 0.316, fs, frames(0.2, fs));
            x.insert(x.end(), note.begin(), note.end());
            const std::vector<double> y = rig.play(x).left;
            const std::size_t onset = frames(0.2, fs) + static_cast<std::size_t>(std::lround(lag * fs / 1000.0));
            return 1000.0 * double(quietFrom(y, onset, 0.0316, frames(0.001, fs)) - onset) / fs;
        };
        const double atZero = dipAfter(0.0);
        for (double t : {-20.0, -7.0, -1.0, 0.0, 1.0, 7.0, 20.0})
        {
            Rig<tFLOAT, tQUALITYMODE> rig("fx_auto_swell", fs);
            rig.module->setFloat(160, 0.0f);
            rig.module->setFloat(159, static_cast<float>(t));
            std::vector<double> x(frames(0.1, fs), 0.0);
            x[0] = 0.01;
            const double audio = firstArrivalMs(rig.play(x).left, 0, fs) - lag;
            char detector[96] = "";
            bool bad = std::fabs(audio - std::max(0.0, -t)) > std::max(0.01 * std::fabs(t), 1000.0 / fs + 0.001);
            if (t > 0)
            {
                const double later = dipAfter(t) - atZero;
                std::snprintf(detector, sizeof detector, "; a note falls 20 dB %.3f ms later than at 0 ms", later);
                bad = bad || std::fabs(later - t) > std::max(0.01 * t, 1000.0 / fs + 0.001);
            }
            std::printf("fx_auto_swell %s %.0f trigger delay | shows %+.1f ms | the audio comes %.3f ms late%s (at "
                        "0 ms a note falls 20 dB %.3f ms after it reaches the output)%s\n",
                        engineName, fs, t, audio, detector, atZero, flag(bad));
            std::fflush(stdout);
        }
        auto colourRun = [&](double colour) {
            Rig<tFLOAT, tQUALITYMODE> rig("fx_auto_swell", fs);
            rig.module->setFloat(159, 0.0f);
            rig.module->setFloat(161, static_cast<float>(colour));
            std::vector<double> x(frames(0.2, fs), 0.0);
            const std::vector<double> note = ovxTestSignals::sine(650.0, 0.316, fs, frames(0.3, fs));
            x.insert(x.end(), note.begin(), note.end());
            return shortAmplitude(rig.play(x).left, frames(2.0 / 650.0, fs));
        };
        const std::vector<double> plain = colourRun(0.0);
        for (double colour : {-12.0, 6.0, 12.0, 24.0})
        {
            const std::vector<double> coloured = colourRun(colour);
            double most = colour > 0 ? -1e9 : 1e9;
            for (std::size_t i = frames(0.2, fs); i < frames(0.3, fs); ++i)
            {
                const double r = db(coloured[i] / std::max(plain[i], 1e-30));
                most = colour > 0 ? std::max(most, r) : std::min(most, r);
            }
            // The filter's share stands at its top for a sample only: two periods about it leave a few
            // hundredths of the plain note in (a cut reads a few tenths of a dB short), so 0.5 dB.
            std::printf("fx_auto_swell %s %.0f colouring | shows %+.1f dB | a 650 Hz note gains %+.2f dB at most over the "
                        "colouring at 0 (the filter's fade-in, taken over two periods)%s\n",
                        engineName, fs, colour, most, flag(std::fabs(most - colour) > 0.5));
            std::fflush(stdout);
        }
    }
}

// ---- the wah -------------------------------------------------------------------------------------------

// Its low and high frequencies against the peak of its band pass with the pedal (set from outside) at
// each end, from stepped sines a 1/24 octave apart; the top end's step lies a thousandth of the span
// short of the high frequency.
template <typename tFLOAT, int tQUALITYMODE>
void probeWah(const char* engineName)
{
    const double pairs[][2] = {{100.0, 500.0}, {200.0, 1500.0}, {1000.0, 5000.0}};
    for (double fs : kRates)
        for (const auto& pair : pairs)
            for (int end = 0; end < 2; ++end)
            {
                Rig<tFLOAT, tQUALITYMODE> rig("wah", fs);
                rig.module->setFloat(243, 100.0f);
                rig.module->setFloat(178, 0.0f);
                rig.module->setInt(14, 1);
                rig.module->setFloat(11, static_cast<float>(pair[0]));
                rig.module->setFloat(15, static_cast<float>(pair[1]));
                rig.module->setInt(185, 1);
                rig.module->setFloat(242, end == 0 ? 0.0f : 10.0f);
                rig.module->setInt(185, 1);
                const double hz = end == 0 ? pair[0] : pair[1];
                const double want = end == 0 ? pair[0] : pair[1] - (pair[1] - pair[0]) / 1000.0;
                // Over the same sines through the wah all dry (the mix-down engine's resampling falls
                // off towards the host's Nyquist frequency, which tilts so broad a peak).
                Rig<tFLOAT, tQUALITYMODE> dry("wah", fs);
                dry.module->setFloat(243, 0.0f);
                const std::vector<double> steps = stepsAround(hz, fs);
                std::vector<double> dbs;
                for (double f : steps)
                    dbs.push_back(sineGainDb(rig, f, 0.05) - sineGainDb(dry, f, 0.05));
                const Extreme e = extremeOf(steps, dbs, true);
                std::printf("wah %s %.0f %s frequency | shows %.0f Hz | pedal at its %s end (table step %.1f Hz): band "
                            "pass peaks at %.1f Hz %+.2f dB over it dry%s%s\n",
                            engineName, fs, end == 0 ? "low" : "high", hz, end == 0 ? "low" : "high", want, e.hz, e.db,
                            e.edge ? " (at the edge of the sweep)" : "", flag(e.edge || std::fabs(e.hz / hz - 1.0) > 0.02));
                std::fflush(stdout);
            }
}

// The modules measured, with the measure of each, in the order they run when none is named.
constexpr const char* kMeasured[] = {"utl_tuner", "utl_levels", "delay", "stereo_delay", "fx_tremolo",
                                     "eq8",       "limiter",    "compressor_simple", "vibrato", "compressor2",
                                     "utl_multi_tuner", "utl_stereo_levels", "chorus", "fx_03", "flanger",
                                     "fx_noisegate", "compressor_tube", "fx_03", "noisegate2", "fx_auto_swell", "wah"};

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
                                    &probeFlanger<tFLOAT, tQUALITYMODE>,    &probeNoiseGate<tFLOAT, tQUALITYMODE>,
                                    &probeTubeCompressor<tFLOAT, tQUALITYMODE>, &probePhaserSweep<tFLOAT, tQUALITYMODE>,
                                    &probeNoiseGate2<tFLOAT, tQUALITYMODE>, &probeAutoSwell<tFLOAT, tQUALITYMODE>,
                                    &probeWah<tFLOAT, tQUALITYMODE>};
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
    // A module with two measures (the phaser's rate and its sweep) is named once and runs both.
    if (command.modules.empty())
        for (const char* name : kMeasured)
            if (std::find(command.modules.begin(), command.modules.end(), name) == command.modules.end())
                command.modules.push_back(name);
    command.probeEach(Probe{});
    return 0;
}
