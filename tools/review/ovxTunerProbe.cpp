// The tuners as a player uses them: plucked strings as a guitar gives them, read over time as the
// panels show them, both engines at host rates of 44.1, 48 and 96 kHz, the module alone in a fresh
// engine with a panel (the tuners analyse only while they have one).
//
// The string: harmonics 1 to 40 below 8 kHz, the fundamental half as strong as the octave and the
// third at 0.8 of it (a low E through a bright pickup), each harmonic h at h f sqrt((1 + B h^2) /
// (1 + B)) with B = 1e-4 (a steel string's slight inharmonicity: the fundamental lies at the pitch
// played, the upper partials a little sharp), random phases, the fundamental falling 60 dB in 4 s
// and the upper harmonics sooner, peaking at -6 dBFS, over white noise at -80 dBFS RMS from the
// start to the end (a pickup's and an interface's floor).
//
// `--strings` (the tuners' readings of single strings): the six open strings, drop D, a seven-string
// low B, a bass's low E and high frets up to 784 Hz, each in tune and 5, 10, 25 and 50 cents off
// either way, 7 s from the pluck. Every 100 ms (a panel tick) the chromatic tuner's note, cents and
// clarity are read and the panel's own tests applied (the name shown where two ticks in a row have a
// clarity above 1.5 and the reading moved less than 50 cents: the strobe's stable tone); the
// six-string tuner's cents and strength on the string tuned to that note (its read-out shown from a
// strength of 8.33). A line a case: when the reading first lies within 1 and 3 cents of the pitch
// and stays there to 3 s (settle), how far it strays from 1 to 3 s (range, worst), the notes it
// named other than the one played while showing a name (an octave or a fifth off counted apart),
// when it last shows, and what it reads at the end, FLAG where a wrong note is shown, the reading
// never settles within 3 cents or settles after 1.5 s, or strays more than 2 cents while the
// string rings.
// `--other`: silence, hum (50 and 60 Hz with their harmonics) alone and under a string, two strings
// at once, a new string after one has rung, a string that ends in digital silence.
// `--controls`: the reference pitch (the panel's 420 to 460 Hz and beyond, set before and while a
// string rings), the mute switch, the noise button and the six-string tuner's note steps.
//   ovxTunerProbe --data build/bin/data [--strings] [--other] [--controls] [--rt|--md] [--rate R]
//                 [--note LABEL] [--history]
//   (none of the three: all of them; --note: one note of --strings, by its label; --history: the
//   chromatic tuner's every tick as well)
//
// Not for the audio thread: everything here allocates.

#include "ovxBenchIdlePanel.h"
#include "ovxProbeCommand.h"
#include "ovxReview.h"
#include "utl_multi_tuner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
using ovxReview::kPi;
std::vector<double> gRates = {44100.0, 48000.0, 96000.0};
bool gHistory = false;      // --history: every tick's reading of each string as well
std::string gOnlyNote;      // --note LABEL: that note only
constexpr double kTick = 0.1;       // s, the panels' timer
constexpr double kNoiseRms = 1e-4;  // -80 dBFS

double semitonesToHz(double fromA4, double reference = 440.0) { return reference * std::pow(2.0, fromA4 / 12.0); }

// ---- the signals --------------------------------------------------------------------------------

// White noise of `rms` added to x (a Gaussian, fixed seed).
void addNoise(std::vector<double>& x, double rms, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0.0, rms);
    for (double& v : x)
        v += g(gen);
}

// A plucked string at `f` (its fundamental), as above, `seconds` long from `onset` s, peaking at
// `peak`; no noise.
std::vector<double> guitarString(double f, double fs, double seconds, unsigned seed, double peak = 0.5,
                                 double onset = 0.0, double fallSeconds = 4.0, double B = 1e-4)
{
    const std::size_t n = static_cast<std::size_t>(seconds * fs);
    const std::size_t start = static_cast<std::size_t>(onset * fs);
    std::vector<double> out(n, 0.0);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * kPi);
    for (int h = 1; h <= 40; ++h)
    {
        const double fh = h * f * std::sqrt((1.0 + B * h * h) / (1.0 + B));
        if (fh > std::min(8000.0, 0.45 * fs))
            break;
        const double a = h == 1 ? 0.5 : h == 2 ? 1.0 : h == 3 ? 0.8 : 1.6 / std::pow(double(h), 1.3);
        // 60 dB in fallSeconds for the fundamental, sooner the higher the harmonic.
        const double t60 = fallSeconds / (1.0 + 0.35 * (h - 1));
        const double decay = std::exp(-6.907755 / (t60 * fs));
        ovxTestSignals::addDecayingPartial(out, a, phase(gen), 2.0 * kPi * fh / fs, decay, start);
    }
    ovxTestSignals::scaleToPeak(out, peak);
    return out;
}

// Mains hum: the line at `f` and its harmonics 2 to 6 falling 4 dB each, the whole peaking at `peak`.
std::vector<double> hum(double f, double fs, double seconds, double peak)
{
    const std::size_t n = static_cast<std::size_t>(seconds * fs);
    std::vector<double> out(n, 0.0);
    for (int h = 1; h <= 6; ++h)
    {
        const double a = std::pow(10.0, -4.0 * (h - 1) / 20.0);
        for (std::size_t i = 0; i < n; ++i)
            out[i] += a * std::sin(2.0 * kPi * h * f * double(i) / fs + 0.7 * h);
    }
    ovxTestSignals::scaleToPeak(out, peak);
    return out;
}

void mix(std::vector<double>& into, const std::vector<double>& x)
{
    into.resize(std::max(into.size(), x.size()), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        into[i] += x[i];
}

// ---- the rig ------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
struct Rig
{
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE> engine{&wrapper};
    ovxcModuleCore<tFLOAT, tQUALITYMODE>* module = nullptr;
    ovxBenchIdlePanel panel;
    double fs;

    Rig(const std::string& name, double rate) : fs(rate)
    {
        engine.unprepareProcessing();
        engine.setExternalSampleRate(static_cast<float>(rate));
        engine.prepareProcessing();
        if (!engine.setChain({name}))
            return;
        module = engine.modules().back();
        engine.finishRamps();
        ovxReview::runOutFades(*module);
        module->setPanel(&panel);
        engine.runOnSilence();
    }
    // `x` from `from` for `frames`; the left output.
    std::vector<double> play(const std::vector<double>& x, std::size_t from, std::size_t frames)
    {
        const std::size_t to = std::min(x.size(), from + frames);
        return engine.play(std::vector<double>(x.begin() + static_cast<std::ptrdiff_t>(from),
                                               x.begin() + static_cast<std::ptrdiff_t>(to)));
    }
};

// One panel tick's reading of the chromatic tuner and what its panel makes of it.
struct Tick
{
    double t;
    int note;
    float cents, clarity;
    bool named;  // the strobe's stable tone: its name in large letters
    bool dialNamed;
    float needle;  // the needle's smoothed cents
    float needleOpacity;
};

// The chromatic tuner's panel state over ticks, as its timer computes it.
struct TunerPanel
{
    int lastNote = -1;
    float lastCents = 0, lastClarity = 0, needle = 0;
    Tick tick(double t, int note, float cents, float clarity)
    {
        const float jump = std::fabs(note * 100.0f + cents - lastNote * 100.0f - lastCents);
        needle = cents * 0.25f + needle * 0.75f;
        Tick k{t, note, cents, clarity, clarity > 1.5f && lastClarity > 1.5f && jump < 50.0f,
               clarity > 1.5f && lastClarity > 1.5f && jump < 90.0f, needle, std::max(0.0f, 0.5f - 0.03f * jump)};
        lastNote = note;
        lastCents = cents;
        lastClarity = clarity;
        return k;
    }
};

template <typename tFLOAT, int tQUALITYMODE>
std::vector<Tick> readTuner(double fs, const std::vector<double>& x, float reference = 440.0f,
                            double changeAt = -1.0, float changeTo = 0.0f)
{
    Rig<tFLOAT, tQUALITYMODE> rig("utl_tuner", fs);
    rig.module->setFloat(OVX_PARAM_TUNER_REFERENCE, reference);
    TunerPanel panel;
    std::vector<Tick> ticks;
    const std::size_t step = static_cast<std::size_t>(kTick * fs);
    for (std::size_t at = 0; at < x.size(); at += step)
    {
        if (changeAt >= 0 && std::fabs(double(at) / fs - changeAt) < 1e-9)
            rig.module->setFloat(OVX_PARAM_TUNER_REFERENCE, changeTo);
        rig.play(x, at, step);
        int note = -1;
        float cents = 0, clarity = 0;
        rig.module->getInt(OVX_PARAM_TUNER_NOTE, &note);
        rig.module->getFloat(OVX_PARAM_TUNER_CENTS, &cents);
        rig.module->getFloat(OVX_PARAM_TUNER_CLARITY, &clarity);
        ticks.push_back(panel.tick(double(at + step) / fs, note, cents, clarity));
    }
    return ticks;
}

// One tick of the six-string tuner on one string.
struct StringTick
{
    double t;
    float cents, strength;
    bool shown() const { return strength * 0.03f >= 0.25f; }
};

template <typename tFLOAT, int tQUALITYMODE>
std::vector<std::vector<StringTick>> readMultiTuner(double fs, const std::vector<double>& x, const int notes[6],
                                                    float reference = 440.0f)
{
    Rig<tFLOAT, tQUALITYMODE> rig("utl_multi_tuner", fs);
    rig.module->setFloat(OVX_PARAM_TUNER_REFERENCE, reference);
    for (int s = 0; s < 6; ++s)
        rig.module->setInt(ovxStringNoteId(s), notes[s]);
    std::vector<std::vector<StringTick>> ticks(6);
    const std::size_t step = static_cast<std::size_t>(kTick * fs);
    for (std::size_t at = 0; at < x.size(); at += step)
    {
        rig.play(x, at, step);
        for (int s = 0; s < 6; ++s)
        {
            float c = 0, r = 0;
            rig.module->getFloat(ovxStringCentsId(s), &c);
            rig.module->getFloat(ovxStringRatioId(s), &r);
            ticks[s].push_back({double(at + step) / fs, c, r});
        }
    }
    return ticks;
}

// The name the chromatic tuner gives note index i (as it names it).
std::string noteName(int i)
{
    static const char* steps[] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
    if (i < 0 || i > 95)
        return "?";
    return std::string(steps[i % 12]) + std::to_string((i + 9) / 12);
}

// ---- what a reading does over time ----------------------------------------------------------------

std::string history(const std::vector<Tick>& ticks, int every = 5);

constexpr double kSettleUntil = 3.0;   // s: a ringing string's reading holds to here
constexpr double kSteadyFrom = 1.0;    // s: the span whose straying is measured

// When the readings first lie within `within` of `want` and stay so up to kSettleUntil; -1: never.
template <typename tOK>
double settleTime(const std::vector<double>& t, tOK&& ok)
{
    double since = -1.0;
    for (std::size_t i = 0; i < t.size() && t[i] <= kSettleUntil + 1e-9; ++i)
    {
        if (ok(i))
        {
            if (since < 0)
                since = t[i];
        }
        else
            since = -1.0;
    }
    return since;
}

const char* flag(bool bad) { return bad ? "  FLAG" : ""; }

struct NoteCase
{
    const char* label;
    int index;  // in the tuners' table at A 440
    int string; // the six-string tuner's string that is set to it (0..5)
};
const NoteCase kNotes[] = {{"E2", 19, 0},  {"A2", 24, 1},  {"D3", 29, 2},  {"G3", 34, 3},  {"B3", 38, 4},
                           {"E4", 43, 5},  {"D2_drop", 17, 0}, {"B1_7string", 14, 0}, {"E1_bass", 7, 0},
                           {"A4_5fret", 48, 5}, {"C5_8fret", 51, 5}, {"E5_12fret", 55, 5}, {"G5_15fret", 58, 5}};
const double kOffsets[] = {0.0, 5.0, -5.0, 10.0, -10.0, 25.0, -25.0, 50.0, -50.0};

template <typename tFLOAT, int tQUALITYMODE>
void probeStrings(const char* engineName)
{
    for (double fs : gRates)
        for (const NoteCase& n : kNotes)
            for (double off : kOffsets)
            {
                if (!gOnlyNote.empty() && gOnlyNote != n.label)
                    continue;
                const double f = semitonesToHz(n.index - 48 + off / 100.0);
                std::vector<double> x = guitarString(f, fs, 7.0, 100u + unsigned(n.index));
                addNoise(x, kNoiseRms, 7u);
                const bool border = std::fabs(off) == 50.0;
                // At 50 cents either neighbour is right: the other one reads the same pitch from the
                // other side.
                const int other = off > 0 ? n.index + 1 : n.index - 1;
                const double otherOff = off > 0 ? off - 100.0 : off + 100.0;

                // The chromatic tuner.
                {
                    const std::vector<Tick> ticks = readTuner<tFLOAT, tQUALITYMODE>(fs, x);
                    std::vector<double> t;
                    for (const Tick& k : ticks)
                        t.push_back(k.t);
                    auto right = [&](const Tick& k) { return k.note == n.index || (border && k.note == other); };
                    auto wanted = [&](const Tick& k) { return k.note == n.index ? off : otherOff; };
                    auto within = [&](double c) {
                        return [&, c](std::size_t i) {
                            return ticks[i].named && right(ticks[i]) && std::fabs(ticks[i].cents - wanted(ticks[i])) <= c;
                        };
                    };
                    const double s1 = settleTime(t, within(1.0));
                    const double s3 = settleTime(t, within(3.0));
                    double lo = 1e9, hi = -1e9, worst = 0;
                    int wrong = 0, octave = 0, fifth = 0, wrongDial = 0;
                    std::string wrongNames;
                    double lastNamed = -1;
                    for (const Tick& k : ticks)
                    {
                        if (k.t >= kSteadyFrom && k.t <= kSettleUntil)
                        {
                            lo = std::min(lo, double(k.cents));
                            hi = std::max(hi, double(k.cents));
                            worst = std::max(worst, std::fabs(k.cents - wanted(k)));
                        }
                        if (k.named)
                            lastNamed = k.t;
                        if (k.dialNamed && !right(k))
                            ++wrongDial;
                        if (k.named && !right(k))
                        {
                            ++wrong;
                            const int d = std::abs(k.note - n.index);
                            octave += d == 12 || d == 24;
                            fifth += d == 7 || d == 19;
                            if (wrongNames.find(noteName(k.note)) == std::string::npos)
                                wrongNames += " " + noteName(k.note);
                        }
                    }
                    const Tick& end = ticks.back();
                    const bool bad = wrong > 0 || s3 < 0 || s3 > 1.5 || hi - lo > 2.0;
                    std::printf("utl_tuner %s %.0f %s %+.0f_cents (%.3f Hz) | settle1 %.1f s settle3 %.1f s | 1-3s "
                                "range %.2f worst %.2f cents | wrong-named %d (octave %d fifth %d, dial %d)%s | last "
                                "named %.1f s | at 7 s %s %+.1f clarity %.2f%s\n",
                                engineName, fs, n.label, off, f, s1, s3, hi - lo, worst, wrong, octave, fifth,
                                wrongDial, wrongNames.c_str(), lastNamed, noteName(end.note).c_str(), double(end.cents),
                                double(end.clarity), flag(bad));
                    if (gHistory)
                        std::printf("  every 0.1 s:%s\n", history(ticks, 1).c_str());
                }

                // The six-string tuner, the string set to the note played.
                {
                    int notes[6] = {19, 24, 29, 34, 38, 43};
                    notes[n.string] = n.index;
                    const auto all = readMultiTuner<tFLOAT, tQUALITYMODE>(fs, x, notes);
                    const std::vector<StringTick>& ticks = all[static_cast<std::size_t>(n.string)];
                    std::vector<double> t;
                    for (const StringTick& k : ticks)
                        t.push_back(k.t);
                    auto within = [&](double c) {
                        return [&, c](std::size_t i) { return ticks[i].shown() && std::fabs(ticks[i].cents - off) <= c; };
                    };
                    const double s1 = settleTime(t, within(1.0));
                    const double s3 = settleTime(t, within(3.0));
                    double lo = 1e9, hi = -1e9, worst = 0, firstShown = -1, lastShown = -1;
                    float strengthAt2 = 0;
                    for (const StringTick& k : ticks)
                    {
                        if (k.t >= 2.0 && k.t <= 4.0)
                        {
                            lo = std::min(lo, double(k.cents));
                            hi = std::max(hi, double(k.cents));
                            worst = std::max(worst, std::fabs(k.cents - off));
                        }
                        if (std::fabs(k.t - 2.0) < 1e-6)
                            strengthAt2 = k.strength;
                        if (k.shown())
                        {
                            if (firstShown < 0)
                                firstShown = k.t;
                            lastShown = k.t;
                        }
                    }
                    // Which of the other strings show a read-out while it rings (at 2 s).
                    std::string others;
                    for (int s = 0; s < 6; ++s)
                        if (s != n.string && all[static_cast<std::size_t>(s)][19].shown())
                        {
                            char part[48];
                            std::snprintf(part, sizeof part, " %d:%s%+.0f", s + 1, noteName(notes[s]).c_str(),
                                          double(all[static_cast<std::size_t>(s)][19].cents));
                            others += part;
                        }
                    const StringTick& end = ticks.back();
                    const bool inWindow = std::fabs(off) < 1200.0 * std::log2(1.02) - 8.0;
                    const bool bad = inWindow && (s3 < 0 || s3 > 2.5 || hi - lo > 2.0);
                    std::printf("utl_multi_tuner %s %.0f %s %+.0f_cents string %d | settle1 %.1f s settle3 %.1f s | "
                                "2-4s range %.2f worst %.2f cents | strength at 2 s %.1f | shown %.1f..%.1f s | at 7 s "
                                "%+.1f strength %.1f | others showing%s%s%s\n",
                                engineName, fs, n.label, off, n.string + 1, s1, s3, hi - lo, worst, double(strengthAt2),
                                firstShown, lastShown, double(end.cents), double(end.strength),
                                others.empty() ? " none" : others.c_str(), inWindow ? "" : " (outside its window)",
                                flag(bad));
                }
                std::fflush(stdout);
            }
}

// ---- silence, hum, two strings, a change of string ------------------------------------------------

// The chromatic tuner's ticks as a short history: every `every`-th tick's name (shown or not), cents
// and clarity, a * where the strobe names it.
std::string history(const std::vector<Tick>& ticks, int every)
{
    std::string h;
    for (std::size_t i = static_cast<std::size_t>(every - 1); i < ticks.size(); i += static_cast<std::size_t>(every))
    {
        char part[64];
        std::snprintf(part, sizeof part, " %.1f:%s%s%+.0f/%.1f", ticks[i].t, ticks[i].named ? "*" : "",
                      noteName(ticks[i].note).c_str(), double(ticks[i].cents), double(ticks[i].clarity));
        h += part;
    }
    return h;
}

std::string multiHistory(const std::vector<std::vector<StringTick>>& all, std::size_t at)
{
    std::string h;
    for (int s = 0; s < 6; ++s)
    {
        const StringTick& k = all[static_cast<std::size_t>(s)][std::min(at, all[0].size() - 1)];
        char part[48];
        std::snprintf(part, sizeof part, " %d:%s%+.1f/%.1f", s + 1, k.shown() ? "*" : "", double(k.cents),
                      double(k.strength));
        h += part;
    }
    return h;
}

template <typename tFLOAT, int tQUALITYMODE>
void probeOther(const char* engineName)
{
    const int standard[6] = {19, 24, 29, 34, 38, 43};
    for (double fs : gRates)
    {
        struct Case
        {
            std::string label;
            std::vector<double> x;
        };
        std::vector<Case> cases;
        const std::size_t n6 = static_cast<std::size_t>(6.0 * fs);
        cases.push_back({"digital_silence", std::vector<double>(n6, 0.0)});
        {
            std::vector<double> x(n6, 0.0);
            addNoise(x, kNoiseRms, 3u);
            cases.push_back({"noise_-80dBFS", x});
        }
        for (double mains : {50.0, 60.0})
            for (double level : {-50.0, -30.0})
            {
                std::vector<double> x = hum(mains, fs, 6.0, std::pow(10.0, level / 20.0));
                addNoise(x, kNoiseRms, 3u);
                char label[48];
                std::snprintf(label, sizeof label, "hum_%.0fHz_%.0fdBFS", mains, level);
                cases.push_back({label, x});
            }
        for (double mains : {50.0, 60.0})
            for (const NoteCase& n : {kNotes[0], kNotes[1], kNotes[8]})
            {
                std::vector<double> x = guitarString(semitonesToHz(n.index - 48), fs, 6.0, 5u);
                mix(x, hum(mains, fs, 6.0, std::pow(10.0, -40.0 / 20.0)));
                addNoise(x, kNoiseRms, 3u);
                cases.push_back({std::string(n.label) + "+hum_" + std::to_string(int(mains)) + "Hz_-40dBFS", x});
            }
        // Two strings at once: the open low E and A, the power chord A2 + E3, E2 with the A string's
        // fifth fret (E3), the open B and high E.
        const struct
        {
            const char* label;
            int a, b;
        } pairs[] = {{"E2+A2", 19, 24}, {"A2+E3", 24, 31}, {"E2+E3", 19, 31}, {"B3+E4", 38, 43}, {"E2+E2+10c", 19, 19}};
        for (const auto& p : pairs)
        {
            std::vector<double> x = guitarString(semitonesToHz(p.a - 48), fs, 6.0, 11u, 0.35);
            const double fb = semitonesToHz(p.b - 48 + (p.a == p.b ? 0.1 : 0.0));
            mix(x, guitarString(fb, fs, 6.0, 12u, 0.35));
            addNoise(x, kNoiseRms, 3u);
            cases.push_back({std::string("two_strings_") + p.label, x});
        }
        // A new string after one has rung: the low E for 3 s, then the A.
        {
            std::vector<double> x = guitarString(semitonesToHz(19 - 48), fs, 3.0, 21u);
            std::vector<double> a = guitarString(semitonesToHz(24 - 48 - 0.1), fs, 4.0, 22u);
            x.insert(x.end(), a.begin(), a.end());
            addNoise(x, kNoiseRms, 3u);
            cases.push_back({"E2_then_A2-10c_at_3s", x});
            std::vector<double> y = guitarString(semitonesToHz(43 - 48), fs, 3.0, 21u);
            std::vector<double> e = guitarString(semitonesToHz(19 - 48 + 0.1), fs, 4.0, 22u);
            y.insert(y.end(), e.begin(), e.end());
            addNoise(y, kNoiseRms, 3u);
            cases.push_back({"E4_then_E2+10c_at_3s", y});
        }
        // A string that ends in digital silence (a noise gate closing after it) at 2 s.
        {
            std::vector<double> x = guitarString(semitonesToHz(24 - 48 + 0.1), fs, 2.0, 23u);
            x.resize(static_cast<std::size_t>(8.0 * fs), 0.0);
            cases.push_back({"A2+10c_gated_at_2s", x});
        }
        for (const Case& c : cases)
        {
            const std::vector<Tick> ticks = readTuner<tFLOAT, tQUALITYMODE>(fs, c.x);
            int named = 0;
            for (const Tick& k : ticks)
                named += k.named;
            const Tick& end = ticks.back();
            std::printf("utl_tuner %s %.0f %s | named on %d of %d ticks | at end %s %+.1f clarity %.2f needle %+.1f "
                        "opacity %.2f | every 0.5 s:%s\n",
                        engineName, fs, c.label.c_str(), named, int(ticks.size()), noteName(end.note).c_str(),
                        double(end.cents), double(end.clarity), double(end.needle), double(end.needleOpacity),
                        history(ticks).c_str());
            const auto all = readMultiTuner<tFLOAT, tQUALITYMODE>(fs, c.x, standard);
            std::printf("utl_multi_tuner %s %.0f %s | at 1 s%s | at 2.5 s%s | at 4 s%s | at end%s\n", engineName, fs,
                        c.label.c_str(), multiHistory(all, 9).c_str(), multiHistory(all, 24).c_str(),
                        multiHistory(all, 39).c_str(), multiHistory(all, all[0].size() - 1).c_str());
            std::fflush(stdout);
        }
    }
}

// ---- the controls ---------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void probeControls(const char* engineName)
{
    for (double fs : gRates)
    {
        // The reference pitch: A 4 and the low E played on it read in tune, at the panel's ends and
        // beyond what the module takes.
        for (float reference : {440.0f, 442.0f, 432.0f, 420.0f, 460.0f, 415.0f, 466.0f, 441.5f})
            for (int index : {19, 48})
            {
                const double f = semitonesToHz(index - 48, reference);
                std::vector<double> x = guitarString(f, fs, 3.0, 31u);
                addNoise(x, kNoiseRms, 3u);
                const std::vector<Tick> ticks = readTuner<tFLOAT, tQUALITYMODE>(fs, x, reference);
                int notes[6] = {19, 24, 29, 34, 38, 43};
                notes[index == 48 ? 5 : 0] = index;
                const auto all = readMultiTuner<tFLOAT, tQUALITYMODE>(fs, x, notes, reference);
                const StringTick& m = all[index == 48 ? 5u : 0u][24];
                const Tick& k = ticks[19];
                const bool held = reference >= 220.0f && reference <= 880.0f;
                const bool bad = held && (k.note != index || std::fabs(k.cents) > 1.0f || std::fabs(m.cents) > 1.0f);
                std::printf("reference %s %.0f A=%.1f played %s %.3f Hz | utl_tuner at 2 s %s %+.2f | "
                            "utl_multi_tuner at 2.5 s %+.2f strength %.1f%s\n",
                            engineName, fs, double(reference), noteName(index).c_str(), f, noteName(k.note).c_str(),
                            double(k.cents), double(m.cents), double(m.strength), flag(bad));
            }
        // The reference turned while the string rings (at 2 s, 440 to 444 Hz: the same A 4 then
        // reads 15.6 cents flat).
        {
            std::vector<double> x = guitarString(440.0, fs, 4.0, 31u);
            addNoise(x, kNoiseRms, 3u);
            const std::vector<Tick> ticks = readTuner<tFLOAT, tQUALITYMODE>(fs, x, 440.0f, 2.0, 444.0f);
            std::printf("reference %s %.0f turned 440->444 at 2 s on A4 | utl_tuner%s\n", engineName, fs,
                        history(ticks, 2).c_str());
        }
        // The mute switch, the noise button.
        for (const char* name : {"utl_tuner", "utl_multi_tuner"})
        {
            std::vector<double> x = guitarString(110.0, fs, 2.0, 31u);
            Rig<tFLOAT, tQUALITYMODE> rig(name, fs);
            const std::vector<double> open = rig.play(x, 0, x.size() / 2);
            rig.module->setBool(OVX_PARAM_TUNER_SILENCE, true);
            const std::vector<double> muted = rig.play(x, x.size() / 2, x.size() / 2);
            bool noise = true;
            const bool answered = rig.module->setBool(OVX_PARAM_TUNER_FEATURE2, true);
            rig.module->getBool(OVX_PARAM_TUNER_FEATURE2, &noise);
            double peakOpen = 0, peakMuted = 0;
            for (double v : open)
                peakOpen = std::max(peakOpen, std::fabs(v));
            for (std::size_t i = muted.size() / 10; i < muted.size(); ++i)
                peakMuted = std::max(peakMuted, std::fabs(muted[i]));
            std::printf("mute %s %.0f %s | open peak %.1f dBFS, muted peak (after 10 %%) %.1f dBFS | noise button "
                        "answered %d reads %d%s\n",
                        engineName, fs, name, 20 * std::log10(std::max(peakOpen, 1e-30)),
                        20 * std::log10(std::max(peakMuted, 1e-30)), int(answered), int(noise),
                        flag(peakMuted > 0.0));
        }
        // The six-string tuner's note steps: down from the bottom, up past "-".
        {
            Rig<tFLOAT, tQUALITYMODE> rig("utl_multi_tuner", fs);
            std::string steps;
            for (int target : {-1, 0, 95, 96, 97, 200})
            {
                rig.module->setInt(ovxStringNoteId(0), target);
                int v = -2;
                rig.module->getInt(ovxStringNoteId(0), &v);
                wxString name;
                rig.module->getString(ovxStringNoteId(0), &name);
                steps += " " + std::to_string(target) + "->" + std::to_string(v) + "(" + std::string(name.utf8_str()) + ")";
            }
            std::printf("steps %s %.0f utl_multi_tuner string 1 set%s\n", engineName, fs, steps.c_str());
        }
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    bool strings = false, other = false, controls = false;
    double onlyRate = 0;
    ovxReview::ProbeCommand command;
    if (!command.start(argc, argv,
                       "ovxTunerProbe --data FOLDER [--strings] [--other] [--controls] [--rt|--md] [--rate R] [--note LABEL] [--history]",
                       [&](const std::string& arg, int& i) {
                           if (arg == "--strings")
                               return strings = true;
                           if (arg == "--other")
                               return other = true;
                           if (arg == "--controls")
                               return controls = true;
                           if (arg == "--history")
                               return gHistory = true;
                           if (arg == "--note" && i + 1 < argc)
                           {
                               gOnlyNote = argv[++i];
                               return true;
                           }
                           if (arg == "--rate" && i + 1 < argc)
                           {
                               onlyRate = std::atof(argv[++i]);
                               return true;
                           }
                           return false;
                       }))
        return 2;
    if (onlyRate > 0)
        gRates = {onlyRate};
    if (!strings && !other && !controls)
        strings = other = controls = true;
    if (strings)
    {
        if (command.realtime)
            probeStrings<float, 0>("RT");
        if (command.mixdown)
            probeStrings<double, 1>("MD");
    }
    if (other)
    {
        if (command.realtime)
            probeOther<float, 0>("RT");
        if (command.mixdown)
            probeOther<double, 1>("MD");
    }
    if (controls)
    {
        if (command.realtime)
            probeControls<float, 0>("RT");
        if (command.mixdown)
            probeControls<double, 1>("MD");
    }
    return 0;
}
