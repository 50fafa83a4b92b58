// What the speaker module (`speaker_01`) and the tube tool (`utl_tube`) play to a player, by
// numbers, in both engines at host rates of 44.1, 48, 96 and 192 kHz (`--rate R` one of them), each
// run in a fresh engine (output limiter off, fades run out, the chain held running). Sections, all
// where none is named:
//   resp     third-octave stepped sines at -40 dBFS (where the model plays linear) over the same
//            through an empty chain, each side on a line of its own: the defaults, each speaker type,
//            two and four speakers, each microphone model and none, the microphone's distance from
//            1 cm to 2 m and its place from the cone to the edge, bass and treble at their ends. A
//            line gives the level (100 Hz - 5 kHz), the loudest third octave below 200 Hz (boom) and
//            overall (peak) over it, 5 - 10 kHz (fizz) and 10 - 20 kHz (top) over it, then the 31 gains;
//   harm     a 110 Hz sine from -40 to +6 dBFS: the fundamental's gain, the 2nd to 5th harmonics
//            under it and the THD (to the 9th), at the defaults and each stress at 0, 5 and 10;
//   tail     a second of a 110 Hz sine at 0 and +12 dBFS, then 20 s of exact zeros: the level (dBFS
//            RMS) of the note, of the first 100 ms after it and over 1-2, 9-10 and 19-20 s;
//   impulse  a click at -20 dBFS: the loudest millisecond, when the response has fallen 20, 40 and
//            60 dB under it, and the share of its energy after 50 ms;
//   knob     a 220 Hz sine at -20 dBFS, bass, treble and both stresses from one end of the range to
//            the other in one set at 0.75 s: the peak of the 50 ms after over the louder steady peak,
//            the quietest 5 ms of the 200 ms after under the quieter one, the last 250 ms against the
//            knob held there;
//   side     one side fed alone (what the other plays), both, and the engine in mono;
//   rate     the host rate changed while a sine plays: the longest silence after the change and from
//            when on it stays within 1 dB of its steady peak, the level before, after and in a fresh engine;
//   fold     the module before a mono module (the tone stack tool): what the fold of its two sides
//            takes from the response, over the two alone;
//   chain    the tube tool (mono) before the module: what each side gets, the left side fed or both;
//   tube     the tube tool at its defaults: its gain at 110 Hz and 1 kHz from -60 to 0 dBFS beside
//            the stage's nominal gain and the output level, and its 2nd and 3rd harmonics and THD.
//   ovxSpeakerProbe --data build/bin/data [--rt|--md] [--rate R] [section...]

#include "Snd3Catalogue.h"
#include "ovxBenchInstallation.h"
#include "ovxFactoryPhrase.h"
#include "ovxProbeCommand.h"
#include "ovxThirdOctaves.h"
#include "speaker_01.h"
#include "utl_tube.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr int kBlock = 256;

template <typename tFLOAT, int tQUALITYMODE>
using Speaker = speaker_01<tFLOAT, tQUALITYMODE>;
// What a setting writes into the speaker module's block (under the engine lock; the module is then
// prepared again, as its editors do).
template <typename tFLOAT, int tQUALITYMODE>
using Edit = std::function<void(Speaker<tFLOAT, tQUALITYMODE>&)>;
template <typename tFLOAT, int tQUALITYMODE>
using Settings = std::vector<std::pair<std::string, Edit<tFLOAT, tQUALITYMODE>>>;

// A fresh engine at the rate with a chain, the speaker module in it (if any) edited, fades run out.
template <typename tFLOAT, int tQUALITYMODE>
struct Rig
{
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE> engine{&wrapper};
    Speaker<tFLOAT, tQUALITYMODE>* speaker = nullptr;

    Rig(double rate, const std::vector<std::string>& chain, const Edit<tFLOAT, tQUALITYMODE>& edit = {})
    {
        engine.unprepareProcessing();
        engine.setExternalSampleRate(static_cast<float>(rate));
        engine.prepareProcessing();
        engine.setChain(chain);
        for (Sn_miscCoreAccess* m : engine.modules())
            if (auto* s = dynamic_cast<Speaker<tFLOAT, tQUALITYMODE>*>(m))
                speaker = s;
        if (speaker != nullptr && edit)
        {
            speaker->lockEngine();
            edit(*speaker);
            speaker->unlockEngine();
            speaker->unprepare();
            speaker->prepare();
        }
        engine.finishRamps();
        for (auto* m : engine.modules())
            ovxFactoryPhrase::runOutFades(*m);
    }
    // Plays [from, to) of both sides in place, in host blocks, the chain held running.
    void play(std::vector<float>& left, std::vector<float>& right, std::size_t from = 0, std::size_t to = SIZE_MAX)
    {
        to = std::min(to, left.size());
        for (std::size_t at = from; at < to; at += kBlock)
        {
            const int n = static_cast<int>(std::min<std::size_t>(kBlock, to - at));
            float* io[2] = {left.data() + at, right.data() + at};
            engine.runOnSilence();
            engine.processReplacing(io, io, n);
        }
    }
};

std::vector<std::string> speakerAlone() { return {"speaker_01"}; }

std::vector<float> sine(double frequency, double amplitude, double rate, std::size_t n)
{
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(amplitude * std::sin(2 * kPi * frequency * static_cast<double>(i) / rate));
    return v;
}

double db(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-20)); }

// The level of y[from, to) in dBFS RMS; `finite` cleared where a sample is not.
double rmsDb(const std::vector<float>& y, std::size_t from, std::size_t to, bool& finite)
{
    double p = 0;
    for (std::size_t i = from; i < to && i < y.size(); ++i)
    {
        finite = finite && std::isfinite(y[i]);
        p += double(y[i]) * y[i];
    }
    return 10.0 * std::log10(std::max(p / double(std::max<std::size_t>(to - from, 1)), 1e-40));
}

double peakOf(const std::vector<float>& y, std::size_t from, std::size_t to)
{
    float peak = 0;
    for (std::size_t i = from; i < to && i < y.size(); ++i)
        peak = std::max(peak, std::fabs(y[i]));
    return peak;
}

// The gains in dB at each third octave of a chain's two sides, over the sines' amplitude.
template <typename tFLOAT, int tQUALITYMODE>
std::pair<std::vector<double>, std::vector<double>> response(double rate, const std::vector<std::string>& chain,
                                                             const Edit<tFLOAT, tQUALITYMODE>& edit = {})
{
    constexpr double amplitude = 0.01;
    const ovxReview::SineSteps steps = ovxReview::sineSteps(rate, amplitude);
    Rig<tFLOAT, tQUALITYMODE> rig(rate, chain, edit);
    std::vector<float> left = steps.input, right = steps.input;
    rig.play(left, right);
    std::pair<std::vector<double>, std::vector<double>> g;
    const std::vector<double> f = ovxReview::thirdOctaves();
    for (std::size_t k = 0; k < f.size(); ++k)
    {
        const auto [from, count] = steps.spans[k];
        g.first.push_back(db(ovxReview::sineAmplitude(left, from, count, f[k], rate) / amplitude));
        g.second.push_back(db(ovxReview::sineAmplitude(right, from, count, f[k], rate) / amplitude));
    }
    return g;
}

// The loudest of the gains from lo to hi Hz and its frequency.
std::pair<double, double> loudest(const std::vector<double>& g, double lo, double hi)
{
    const std::vector<double> f = ovxReview::thirdOctaves();
    double best = -300, at = 0;
    for (std::size_t k = 0; k < f.size(); ++k)
        if (f[k] >= lo && f[k] <= hi && g[k] > best)
        {
            best = g[k];
            at = f[k];
        }
    return {best, at};
}

template <typename tFLOAT, int tQUALITYMODE>
void respLine(const char* engineName, double rate, const std::string& name, const Edit<tFLOAT, tQUALITYMODE>& edit)
{
    static std::map<double, std::vector<double>> empty;
    std::vector<double>& reference = empty[rate];
    if (reference.empty())
        reference = response<tFLOAT, tQUALITYMODE>(rate, {}).first;
    auto [left, right] = response<tFLOAT, tQUALITYMODE>(rate, speakerAlone(), edit);
    for (int s = 0; s < 2; ++s)
    {
        std::vector<double>& g = s == 0 ? left : right;
        for (std::size_t k = 0; k < g.size(); ++k)
            g[k] -= reference[k];
        const double level = ovxReview::thirdOctaveMeanDb(g, 100, 5000);
        const auto [boom, boomAt] = loudest(g, 0, 200);
        const auto [peak, peakAt] = loudest(g, 0, 1e9);
        std::printf("resp %s %.0f %s %c level %.2f boom %.1f@%.0f peak %.1f@%.0f fizz %.1f top %.1f |", engineName, rate,
                    name.c_str(), s == 0 ? 'L' : 'R', level, boom - level, boomAt, peak - level, peakAt,
                    ovxReview::thirdOctaveMeanDb(g, 5000, 10000) - level,
                    ovxReview::thirdOctaveMeanDb(g, 10000, 20000) - level);
        for (double v : g)
            std::printf(" %.2f", v);
        std::printf("\n");
    }
    std::fflush(stdout);
}

template <typename tFLOAT, int tQUALITYMODE>
void resp(const char* engineName, double rate)
{
    using S = Speaker<tFLOAT, tQUALITYMODE>;
    Settings<tFLOAT, tQUALITYMODE> settings = {{"default", {}}};
    for (int type = 0; type <= 8; ++type)
        settings.push_back({"type=" + std::to_string(type), [type](S& s) { s.editableBlock().speaker.type = type; }});
    for (int count : {2, 4})
        settings.push_back(
            {"speakers=" + std::to_string(count), [count](S& s) { s.editableBlock().cabinet.speakerCount = count; }});
    for (int mic = 0; mic < 20; ++mic)
        settings.push_back({"mic=" + std::to_string(mic), [mic](S& s) { s.editableBlock().microphone.model = mic; }});
    settings.push_back({"mic=off", [](S& s) { s.editableBlock().microphone.on = 0; }});
    for (float d : {0.01f, 0.05f, 0.15f, 0.3f, 0.6f, 1.0f, 2.0f})
        settings.push_back({"distance=" + ovxReview::lineName(std::to_string(d)),
                            [d](S& s) { s.editableBlock().microphone.distance = d; }});
    for (float p : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
        settings.push_back({"position=" + std::to_string(p), [p](S& s) { s.editableBlock().microphone.position = p; }});
    for (float v : {-16.0f, 16.0f})
    {
        settings.push_back({"bass=" + std::to_string(v), [v](S& s) { s.editableBlock().bassDb = v; }});
        settings.push_back({"treble=" + std::to_string(v), [v](S& s) { s.editableBlock().trebleDb = v; }});
    }
    for (const auto& [name, edit] : settings)
        respLine<tFLOAT, tQUALITYMODE>(engineName, rate, name, edit);
}

template <typename tFLOAT, int tQUALITYMODE>
void harm(const char* engineName, double rate)
{
    using S = Speaker<tFLOAT, tQUALITYMODE>;
    constexpr double f0 = 110.0;
    Settings<tFLOAT, tQUALITYMODE> settings = {{"default", {}}};
    for (float a : {0.0f, 5.0f, 10.0f})
        settings.push_back({"stressA=" + std::to_string(a), [a](S& s) { s.editableBlock().dist.stressA = a; }});
    for (float b : {0.0f, 5.0f, 10.0f})
        settings.push_back({"stressB=" + std::to_string(b), [b](S& s) { s.editableBlock().dist.stressB = b; }});
    const std::size_t n = static_cast<std::size_t>(rate * 1.5);
    const std::size_t count = static_cast<std::size_t>(std::lround(55.0 * rate / f0));   // 55 periods
    for (const auto& [name, edit] : settings)
        for (double level : {-40.0, -20.0, -12.0, -6.0, 0.0, 6.0})
        {
            std::vector<float> left = sine(f0, std::pow(10.0, level / 20.0), rate, n), right = left;
            Rig<tFLOAT, tQUALITYMODE>(rate, speakerAlone(), edit).play(left, right);
            const double fund = ovxReview::sineAmplitude(left, n - count, count, f0, rate);
            std::printf("harm %s %.0f %s in %.0f fund %.2f", engineName, rate, name.c_str(), level, db(fund) - level);
            double thd = 0;
            for (int h = 2; h <= 9; ++h)
            {
                const double a = ovxReview::sineAmplitude(left, n - count, count, h * f0, rate) / fund;
                thd += a * a;
                if (h <= 5)
                    std::printf(" h%d %.1f", h, db(a));
            }
            std::printf(" thd %.2f%%\n", 100.0 * std::sqrt(thd));
            std::fflush(stdout);
        }
}

// The settings whose sound in time the tail and the impulse take: the defaults, both stresses at
// either end, bass and treble at the top, no microphone, the microphone with the lowest bass cut
// (a high pass at 10 Hz, Q 0.1) and no speaker bands.
template <typename tFLOAT, int tQUALITYMODE>
Settings<tFLOAT, tQUALITYMODE> timeSettings()
{
    using S = Speaker<tFLOAT, tQUALITYMODE>;
    return {{"default", {}},
            {"stress=0", [](S& s) { s.editableBlock().dist.stressA = s.editableBlock().dist.stressB = 0; }},
            {"stress=10", [](S& s) { s.editableBlock().dist.stressA = s.editableBlock().dist.stressB = 10; }},
            {"bass,treble=16", [](S& s) { s.editableBlock().bassDb = s.editableBlock().trebleDb = 16; }},
            {"mic=off", [](S& s) { s.editableBlock().microphone.on = 0; }},
            {"mic=13", [](S& s) { s.editableBlock().microphone.model = 13; }},
            {"type=0", [](S& s) { s.editableBlock().speaker.type = 0; }}};
}

template <typename tFLOAT, int tQUALITYMODE>
void tail(const char* engineName, double rate)
{
    for (const auto& [name, edit] : timeSettings<tFLOAT, tQUALITYMODE>())
        for (double level : {0.0, 12.0})
        {
            std::vector<float> left(static_cast<std::size_t>(rate * 21), 0.0f);
            const std::vector<float> note = sine(110, std::pow(10.0, level / 20.0), rate, static_cast<std::size_t>(rate));
            std::copy(note.begin(), note.end(), left.begin());
            std::vector<float> right = left;
            Rig<tFLOAT, tQUALITYMODE>(rate, speakerAlone(), edit).play(left, right);
            bool finite = true;
            const auto over = [&](double a, double b) {
                return rmsDb(left, static_cast<std::size_t>(a * rate), static_cast<std::size_t>(b * rate), finite);
            };
            std::printf("tail %s %.0f %s in %.0f note %.1f after 0-0.1 %.1f 1-2 %.1f 9-10 %.1f 19-20 %.1f%s\n", engineName,
                        rate, name.c_str(), level, over(0.5, 1.0), over(1.0, 1.1), over(2, 3), over(10, 11), over(20, 21),
                        finite ? "" : " NOT-FINITE");
            std::fflush(stdout);
        }
}

template <typename tFLOAT, int tQUALITYMODE>
void impulse(const char* engineName, double rate)
{
    const std::size_t lead = static_cast<std::size_t>(rate), n = lead + static_cast<std::size_t>(2 * rate);
    const std::size_t ms = static_cast<std::size_t>(0.001 * rate);
    for (const auto& [name, edit] : timeSettings<tFLOAT, tQUALITYMODE>())
    {
        std::vector<float> left(n, 0.0f);
        left[lead] = 0.1f;
        std::vector<float> right = left;
        Rig<tFLOAT, tQUALITYMODE>(rate, speakerAlone(), edit).play(left, right);
        bool finite = true;
        std::vector<double> envelope;
        for (std::size_t at = lead; at + ms <= n; at += ms)
            envelope.push_back(rmsDb(left, at, at + ms, finite));
        const double top = *std::max_element(envelope.begin(), envelope.end());
        // The last millisecond above each depth.
        const auto fallen = [&](double depth) {
            for (std::size_t k = envelope.size(); k-- > 0;)
                if (envelope[k] > top - depth)
                    return double(k + 1);
            return 0.0;
        };
        double early = 0, late = 0;
        for (std::size_t i = lead; i < n; ++i)
            (i < lead + 50 * ms ? early : late) += double(left[i]) * left[i];
        std::printf("impulse %s %.0f %s top %.1f dB; -20 dB at %.0f ms, -40 at %.0f ms, -60 at %.0f ms; after 50 ms "
                    "%.1f dB of the whole%s\n",
                    engineName, rate, name.c_str(), top, fallen(20), fallen(40), fallen(60),
                    10 * std::log10(std::max(late, 1e-40) / (early + late)), finite ? "" : " NOT-FINITE");
        std::fflush(stdout);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void knob(const char* engineName, double rate)
{
    struct Knob
    {
        int id;
        float low, high;
    };
    const std::size_t n = static_cast<std::size_t>(rate * 1.5);
    const std::size_t at = static_cast<std::size_t>(0.75 * rate) / kBlock * kBlock;
    const std::size_t ms = static_cast<std::size_t>(0.001 * rate);
    // The steady peak of the second half with the knob held at `value`.
    auto held = [&](int id, float value) {
        Rig<tFLOAT, tQUALITYMODE> rig(rate, speakerAlone());
        rig.speaker->setFloat(id, value);
        std::vector<float> left = sine(220, 0.1, rate, n), right = left;
        rig.play(left, right);
        return peakOf(left, n / 2, n);
    };
    for (const Knob& k : {Knob{150, -16, 16}, Knob{152, -16, 16}, Knob{173, 0, 10}, Knob{174, 0, 10}})
        for (bool up : {true, false})
        {
            const float from = up ? k.low : k.high, to = up ? k.high : k.low;
            const double before = held(k.id, from), after = held(k.id, to);
            Rig<tFLOAT, tQUALITYMODE> rig(rate, speakerAlone());
            rig.speaker->setFloat(k.id, from);
            std::vector<float> left = sine(220, 0.1, rate, n), right = left;
            rig.play(left, right, 0, at);
            rig.speaker->setFloat(k.id, to);
            rig.play(left, right, at, n);
            double quietest = 1e9;
            for (std::size_t w = at; w + 5 * ms < at + 200 * ms; w += ms)
                quietest = std::min(quietest, peakOf(left, w, w + 5 * ms));
            std::printf("knob %s %.0f %d %.0f->%.0f steady %.1f %.1f dB; after %+.1f dB over louder, dip %+.1f under "
                        "quieter, end %+.2f dB against held\n",
                        engineName, rate, k.id, from, to, db(before), db(after),
                        db(peakOf(left, at, at + 50 * ms) / std::max(before, after)),
                        db(quietest / std::min(before, after)), db(peakOf(left, n - 250 * ms, n) / after));
            std::fflush(stdout);
        }
}

template <typename tFLOAT, int tQUALITYMODE>
void side(const char* engineName, double rate)
{
    const std::size_t n = static_cast<std::size_t>(rate);
    const std::vector<float> note = sine(220, 0.1, rate, n), silence(n, 0.0f);
    struct Feed
    {
        const char* name;
        bool left, right, mono;
    };
    for (const Feed& feed : {Feed{"left-only", true, false, false}, Feed{"right-only", false, true, false},
                             Feed{"both", true, true, false}, Feed{"engine-mono", true, true, true}})
    {
        Rig<tFLOAT, tQUALITYMODE> rig(rate, speakerAlone());
        if (feed.mono)
            rig.engine.setChannels(1);
        std::vector<float> left = feed.left ? note : silence, right = feed.right ? note : silence;
        rig.play(left, right);
        bool finite = true;
        std::printf("side %s %.0f %s: left %.1f right %.1f dB RMS%s\n", engineName, rate, feed.name,
                    rmsDb(left, n / 2, n, finite), rmsDb(right, n / 2, n, finite), finite ? "" : " NOT-FINITE");
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void rateChange(const char* engineName, double rate)
{
    for (double next : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        if (next == rate)
            continue;
        // A second of a 440 Hz sine at -20 dBFS: its level over the second half and whether it is finite.
        auto second = [](Rig<tFLOAT, tQUALITYMODE>& rig, double fs) {
            const std::size_t n = static_cast<std::size_t>(fs);
            std::vector<float> left = sine(440, 0.1, fs, n), right = left;
            rig.play(left, right);
            bool finite = true;
            const double level = rmsDb(left, n / 2, n, finite);
            return std::pair<double, bool>(level, finite);
        };
        Rig<tFLOAT, tQUALITYMODE> rig(rate, speakerAlone());
        const auto [before, finiteBefore] = second(rig, rate);
        rig.engine.unprepareProcessing();
        rig.engine.setExternalSampleRate(static_cast<float>(next));
        rig.engine.prepareProcessing();
        // The first second at the new rate: its longest stretch of exact zeros (the engine's skip
        // after a preparation), and from when on every 5 ms lies within 1 dB of the steady peak.
        const std::size_t m = static_cast<std::size_t>(next), window = static_cast<std::size_t>(0.005 * next);
        std::vector<float> left = sine(440, 0.1, next, m), right = left;
        rig.play(left, right);
        std::size_t silence = 0;
        for (std::size_t i = 0, run = 0; i < m; ++i)
            silence = std::max(silence, run = left[i] == 0.0f ? run + 1 : 0);
        const double steadyPeak = peakOf(left, m / 2, m);
        std::size_t settled = 0;
        for (std::size_t w = 0; w + window <= m; w += window)
            if (peakOf(left, w, w + window) < steadyPeak * 0.891)
                settled = w + window;
        const auto [after, finiteAfter] = second(rig, next);
        Rig<tFLOAT, tQUALITYMODE> fresh(next, speakerAlone());
        const double level = second(fresh, next).first;
        std::printf("rate %s %.0f->%.0f silent for %.1f ms, within 1 dB from %.1f ms; level before %.2f, after %.2f, "
                    "fresh %.2f dB RMS%s\n",
                    engineName, rate, next, 1000.0 * double(silence) / next, 1000.0 * double(settled) / next, before,
                    after, level, finiteBefore && finiteAfter ? "" : " NOT-FINITE");
        std::fflush(stdout);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void fold(const char* engineName, double rate)
{
    const std::vector<double> both = response<tFLOAT, tQUALITYMODE>(rate, {"speaker_01", "utl_tonestack"}).first;
    const std::vector<double> stack = response<tFLOAT, tQUALITYMODE>(rate, {"utl_tonestack"}).first;
    const std::vector<double> alone = response<tFLOAT, tQUALITYMODE>(rate, speakerAlone()).first;
    std::printf("fold %s %.0f speaker then tone stack, over both alone:", engineName, rate);
    for (std::size_t k = 0; k < both.size(); ++k)
        std::printf(" %.1f", both[k] - stack[k] - alone[k]);
    std::printf("\n");
}

template <typename tFLOAT, int tQUALITYMODE>
void chain(const char* engineName, double rate)
{
    const std::size_t n = static_cast<std::size_t>(rate);
    for (const std::vector<std::string>& modules :
         {std::vector<std::string>{"utl_tube", "speaker_01"}, speakerAlone(), std::vector<std::string>{"utl_tube"}})
        for (bool both : {false, true})
        {
            Rig<tFLOAT, tQUALITYMODE> rig(rate, modules);
            std::vector<float> left = sine(220, 0.01, rate, n), right = both ? left : std::vector<float>(n, 0.0f);
            rig.play(left, right);
            bool finite = true;
            std::printf("chain %s %.0f", engineName, rate);
            for (const std::string& m : modules)
                std::printf(" %s", m.c_str());
            std::printf(" fed %s: left %.1f right %.1f dB RMS%s\n", both ? "both" : "left", rmsDb(left, n / 2, n, finite),
                        rmsDb(right, n / 2, n, finite), finite ? "" : " NOT-FINITE");
        }
}

template <typename tFLOAT, int tQUALITYMODE>
void tube(const char* engineName, double rate)
{
    const std::size_t n = static_cast<std::size_t>(rate * 1.5);
    for (double f0 : {110.0, 1000.0})
        for (double level : {-60.0, -40.0, -20.0, -12.0, -6.0, 0.0})
        {
            Rig<tFLOAT, tQUALITYMODE> rig(rate, {"utl_tube"});
            auto* t = dynamic_cast<utl_tube<tFLOAT, tQUALITYMODE>*>(rig.engine.modules().back());
            std::vector<float> left = sine(f0, std::pow(10.0, level / 20.0), rate, n), right = left;
            rig.play(left, right);
            const std::size_t count = static_cast<std::size_t>(std::lround(std::round(0.5 * f0) * rate / f0));
            const auto amplitude = [&](double f) { return ovxReview::sineAmplitude(left, n - count, count, f, rate); };
            const double fund = amplitude(f0);
            double thd = 0;
            for (int h = 2; h <= 9 && h * f0 < 0.45 * rate; ++h)
                thd += std::pow(amplitude(h * f0) / fund, 2);
            const double stage = db(double(t->stage().getGain())), out = db(double(t->outputGain()));
            std::printf("tube %s %.0f f %.0f in %.0f gain %.2f dB; nominal stage %.2f dB, output %.2f dB, together %.2f dB; "
                        "h2 %.1f h3 %.1f thd %.2f%%\n",
                        engineName, rate, f0, level, db(fund) - level, stage, out, stage + out, db(amplitude(2 * f0) / fund),
                        db(amplitude(3 * f0) / fund), 100 * std::sqrt(thd));
            std::fflush(stdout);
        }
}

template <typename tFLOAT, int tQUALITYMODE>
void probe(const char* engineName, const std::vector<double>& rates, const std::vector<std::string>& sections)
{
    using Section = void (*)(const char*, double);
    const std::vector<std::pair<std::string, Section>> all = {
        {"resp", resp<tFLOAT, tQUALITYMODE>},   {"harm", harm<tFLOAT, tQUALITYMODE>},
        {"tail", tail<tFLOAT, tQUALITYMODE>},   {"impulse", impulse<tFLOAT, tQUALITYMODE>},
        {"knob", knob<tFLOAT, tQUALITYMODE>},   {"side", side<tFLOAT, tQUALITYMODE>},
        {"rate", rateChange<tFLOAT, tQUALITYMODE>}, {"fold", fold<tFLOAT, tQUALITYMODE>},
        {"chain", chain<tFLOAT, tQUALITYMODE>}, {"tube", tube<tFLOAT, tQUALITYMODE>}};
    for (double rate : rates)
        for (const auto& [name, section] : all)
            if (sections.empty() || std::find(sections.begin(), sections.end(), name) != sections.end())
                section(engineName, rate);
}
}  // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    std::vector<double> rates = {44100.0, 48000.0, 96000.0, 192000.0};
    const auto own = [&](const std::string& arg, int& i) {
        if (arg == "--rate" && i + 1 < argc)
            rates = {std::stod(argv[++i])};
        else
            return false;
        return true;
    };
    if (!command.start(argc, argv, "ovxSpeakerProbe --data <data folder> [--rt|--md] [--rate R] [section...]", own))
        return 2;
    if (command.realtime)
        probe<float, 0>("RT", rates, command.modules);
    if (command.mixdown)
        probe<double, 1>("MD", rates, command.modules);
    return 0;
}
