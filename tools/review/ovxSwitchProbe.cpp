// What a player hears when the chain changes while a note sounds: in both engines at 48 kHz
// (output limiter off, ramps and fades after the start run out), host blocks of 64 and 256 frames,
// a 220 Hz sine at -20 dBFS or a plucked 220 Hz note at -20 dBFS peak that decays, and between
// blocks, as a foot controller, a host or the editor makes them:
//   bypass   a module switched off (id 114) at 0.5 s and on again at 1.0 s, alone and after an amp;
//   program  a change from each factory program to the next of its bank and to itself at 0.5 s,
//            through loadProgram (a host's program change) and a MIDI program change;
//   edit     a module inserted after an amp at 0.5 s, moved in front of it at 1.0 s and deleted at
//            1.5 s, through the engine's own chain edits;
//   reassert a module's switch set through the module interface to the state it holds every 64
//            frames from 0.5 s to 1.0 s (one line: the level and what lies above 10 kHz of 0.6 to
//            1.0 s against the module left alone); no control of ours does this (the panel's button
//            and a MIDI map entry flip the switch, and it is not automatable), code that drives a
//            module by its parameters might.
// The references are the same input through each state of the chain built fresh, its ramps and
// fades run out. For each change a line gives
//   peak   the loudest sample of the 50 ms after the change over the louder reference's there;
//   hf     the power above 10 kHz of the 20 ms after it over the louder reference's (floored at
//          -90 dBFS, as the peak of a sine of that power), beside what the engine's own fade over
//          the change gives (the state before, then the state after silenced and ramped as the
//          engine's output ramp does it);
//   gap    the longest stretch in the 400 ms after it whose 1 ms peaks lie below -60 dBFS where the
//          state after's reference lies above -50 dBFS, in ms, beside that of the same fade;
// and `settle`, the level 2.0 to 2.2 s (`--settle S`) after the last change against the last
// state's reference; `lagged` compares it with the reference as long before as a switched-off
// module stood still or a program was loaded (a sweep stopped with it, a program still settling).
// A line ends in FLAG where a peak lies more than 12 dB over, an hf more than 30 dB (marked
// "(fade)" where the engine's own fade gives as much), a gap more than 5 ms beyond the fade's, the
// output is not finite, or the sine has not settled within 1 dB; `engines` lines follow where the
// two engines' figures for the same change lie more than 10 dB apart.
//   ovxSwitchProbe --data build/bin/data [--bypass] [--program] [--edit] [--reassert] [--amp NAME]
//                  [--rt|--md] [--sine] [--block N] [--settle S] [--shard K/N] [module...]
// Named modules pick the modules, or the program changes whose line holds one of the names.

#include "Snd3Catalogue.h"
#include "ovxBenchInstallation.h"
#include "ovxFactoryPhrase.h"
#include "ovxProbeCommand.h"
#include "ovxReview.h"
#include "ovxTestSignals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using ovxReview::kPi;
using ovxReview::kRate;
using ovxReview::highBand;
using ovxReview::levelOf;
using ovxReview::peakOf;
constexpr double kFrequency = 220.0;
constexpr double kLevel = -20.0;
constexpr double kPeakWindow = 0.050, kHfWindow = 0.020, kGapWindow = 0.400;
constexpr double kHfFloorDb = -90.0;
// Where the level after the last change is taken (`--settle S`).
double g_settleAfter = 2.0;
constexpr int kBlocks[] = {64, 256};

std::size_t at(double seconds) { return static_cast<std::size_t>(std::lround(seconds * kRate)); }
double db(double x) { return x > 1e-30 ? 20.0 * std::log10(x) : -300.0; }

template <typename tFLOAT, int tQUALITYMODE>
using Engine = ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE>;
using Slot = ovxFactoryPhrase::ProgramSlot;
using ovxFactoryPhrase::factoryPrograms;

template <typename tFLOAT, int tQUALITYMODE>
using Action = std::function<bool(Engine<tFLOAT, tQUALITYMODE>&)>;

// One change of the chain at a time, and the fade (seconds) the engine gives it in each engine.
template <typename tFLOAT, int tQUALITYMODE>
struct Change
{
    std::string what;
    double time;
    Action<tFLOAT, tQUALITYMODE> apply;
    double fade;          // seconds of silence the engine gives the change
    double rise = 0;      // seconds of the engine's rise after it
    double allowed = 0;   // a gap the change may leave beyond that (a new chain's fades)
};

// A scenario: how the chain is built at the start, the changes, and how each state after a change
// is built fresh (states[0] is the start).
template <typename tFLOAT, int tQUALITYMODE>
struct Scenario
{
    std::string name;
    std::vector<Action<tFLOAT, tQUALITYMODE>> states;
    std::vector<Change<tFLOAT, tQUALITYMODE>> changes;
    double lag = 0;   // how long a module stood still (switched off), whose time then lags by that
};

struct Output
{
    std::vector<double> left, right;
    double nonFiniteAt = -1;
    bool built = true;
};

std::vector<double> input(bool pluck, std::size_t frames)
{
    const double a = std::pow(10.0, kLevel / 20.0);
    if (pluck)
        return ovxTestSignals::pluck(kFrequency, a, kRate, frames, 5u);
    std::vector<double> x(frames);
    const std::size_t ramp = at(0.002);
    for (std::size_t k = 0; k < frames; ++k)
    {
        const double fade = k < ramp ? 0.5 - 0.5 * std::cos(kPi * double(k) / double(ramp)) : 1.0;
        x[k] = fade * a * std::sin(2.0 * kPi * kFrequency * double(k) / kRate);
    }
    return x;
}

// The input through a chain built by `build`, the changes applied before the first block that
// starts at or after each one's time.
template <typename tFLOAT, int tQUALITYMODE>
Output run(const Action<tFLOAT, tQUALITYMODE>& build, const std::vector<Change<tFLOAT, tQUALITYMODE>>& changes,
           int block, bool pluck, double seconds)
{
    Output out;
    ovxFormatWrapperLive wrapper;
    Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    if (!build(engine))
    {
        out.built = false;
        return out;
    }
    engine.finishRamps();
    for (auto* each : engine.modules())
        ovxReview::runOutFades(*each);
    const std::size_t b = static_cast<std::size_t>(block);
    const std::size_t n = (at(seconds) + b - 1) / b * b;
    const std::vector<double> x = input(pluck, n);
    out.left.assign(n, 0.0);
    out.right.assign(n, 0.0);
    std::vector<float> l(b), r(b);
    std::size_t next = 0;
    for (std::size_t from = 0; from + b <= n; from += b)
    {
        while (next < changes.size() && from >= at(changes[next].time))
            changes[next++].apply(engine);
        for (std::size_t i = 0; i < b; ++i)
            l[i] = r[i] = static_cast<float>(x[from + i]);
        float* io[2] = {l.data(), r.data()};
        engine.processReplacing(io, io, block);
        for (std::size_t i = 0; i < b; ++i)
        {
            double vl = l[i], vr = r[i];
            if (!std::isfinite(vl) || !std::isfinite(vr))
            {
                if (out.nonFiniteAt < 0)
                    out.nonFiniteAt = double(from + i) / kRate;
                vl = vr = 0.0;
            }
            out.left[from + i] = vl;
            out.right[from + i] = vr;
        }
    }
    return out;
}

// The longest stretch (seconds) from `from` over `span` whose 1 ms peaks lie below -60 dBFS while
// the reference of the state after the change lies above -50 dBFS there.
double gapOf(const Output& y, const Output& after, double from, double span)
{
    const double ms = 0.001;
    double longest = 0, current = 0;
    for (double t = from; t + ms <= from + span; t += ms)
    {
        if (db(peakOf(y, t, t + ms)) < -60.0 && db(peakOf(after, t, t + ms)) > -50.0)
            current += ms;
        else
            current = 0;
        longest = std::max(longest, current);
    }
    return longest;
}

// What the change itself means: the state before it up to the change, the state after it from
// there, silent for `fade` and rising linearly over `rise`, as the engine's output ramp gives it.
Output faded(const Output& before, const Output& after, double t, double fade, double rise)
{
    Output y = before;
    const std::size_t from = at(t);
    for (std::size_t k = from; k < y.left.size(); ++k)
    {
        const double s = double(k - from) / kRate;
        const double g = s < fade ? 0.0 : rise > 0 && s < fade + rise ? (s - fade) / rise : 1.0;
        y.left[k] = g * after.left[k];
        y.right[k] = g * after.right[k];
    }
    return y;
}

struct Figures
{
    double peak = 0, hf = 0, gap = 0, fadeHf = 0, fadeGap = 0;
};

struct Result
{
    std::vector<Figures> changes;
    double settle = 0;
    double nonFiniteAt = -1;
};
std::map<std::string, Result> g_realTime;   // "scenario signal block" -> the real-time engine's figures

template <typename tFLOAT, int tQUALITYMODE>
void probe(const Scenario<tFLOAT, tQUALITYMODE>& s, const char* engineName, const std::vector<int>& blocks,
           const std::vector<bool>& signals)
{
    const double seconds = s.changes.back().time + g_settleAfter + 0.2;
    for (bool pluck : signals)
    {
        std::vector<Output> refs;
        std::vector<std::vector<double>> hfLeft, hfRight;
        bool built = true;
        for (const auto& state : s.states)
        {
            refs.push_back(run<tFLOAT, tQUALITYMODE>(state, {}, 256, pluck, seconds));
            built = built && refs.back().built;
            hfLeft.push_back(highBand(refs.back().left));
            hfRight.push_back(highBand(refs.back().right));
        }
        if (!built)
        {
            std::printf("%s %s not built\n", s.name.c_str(), engineName);
            return;
        }
        for (int block : blocks)
        {
            const Output y = run<tFLOAT, tQUALITYMODE>(s.states.front(), s.changes, block, pluck, seconds);
            const std::vector<double> hl = highBand(y.left), hr = highBand(y.right);
            Result res;
            res.nonFiniteAt = y.nonFiniteAt;
            std::string line, flags;
            for (std::size_t c = 0; c < s.changes.size(); ++c)
            {
                const auto& ch = s.changes[c];
                const std::size_t bb = static_cast<std::size_t>(block);
                const double t = double((at(ch.time) + bb - 1) / bb * bb) / kRate;
                // A scenario whose changes keep the state names fewer states than changes.
                const std::size_t b0 = std::min(c, refs.size() - 1), b1 = std::min(c + 1, refs.size() - 1);
                const Output &before = refs[b0], &after = refs[b1];
                Figures f;
                const double steadyPeak =
                    std::max(peakOf(before, t, t + kPeakWindow), peakOf(after, t, t + kPeakWindow));
                f.peak = db(peakOf(y, t, t + kPeakWindow)) - db(steadyPeak);
                const double steadyHf = std::max({db(levelOf(hfLeft[b0], hfRight[b0], t, t + kHfWindow)),
                                                  db(levelOf(hfLeft[b1], hfRight[b1], t, t + kHfWindow)),
                                                  kHfFloorDb});
                f.hf = db(levelOf(hl, hr, t, t + kHfWindow)) - steadyHf;
                f.gap = gapOf(y, after, t, kGapWindow);
                {
                    const Output m = faded(before, after, t, ch.fade, ch.rise);
                    f.fadeHf = db(levelOf(highBand(m.left), highBand(m.right), t, t + kHfWindow)) - steadyHf;
                    f.fadeGap = gapOf(m, after, t, kGapWindow);
                }
                res.changes.push_back(f);
                char text[240];
                std::snprintf(text, sizeof text, " | %s peak %+.1f hf %+.1f (fade's %+.1f) gap %.0f (fade's %.0f) ms",
                              ch.what.c_str(), f.peak, f.hf, f.fadeHf, f.gap * 1000.0, f.fadeGap * 1000.0);
                line += text;
                if (f.peak > 12.0)
                    flags += " peak-" + ch.what;
                // Marked where the engine's own fade over the change gives as much (within 6 dB).
                if (f.hf > 30.0)
                    flags += " hf-" + ch.what + (f.hf > f.fadeHf + 6.0 ? "" : "(fade)");
                if (f.gap > std::max(f.fadeGap, ch.allowed) + 0.005)
                    flags += " gap-" + ch.what;
            }
            if (s.changes.size() > 8)
            {
                // Many sets: only the held span's level and what lies above 10 kHz there.
                const double a = 0.6, b = s.changes.back().time;
                std::printf("%s %s %s block %d | hold level %+.2f hf %+.1f dB against the module left alone\n",
                            s.name.c_str(), engineName, pluck ? "pluck" : "sine", block,
                            db(levelOf(y.left, y.right, a, b)) - db(levelOf(refs[0].left, refs[0].right, a, b)),
                            std::max(db(levelOf(hl, hr, a, b)), kHfFloorDb) -
                                std::max(db(levelOf(hfLeft[0], hfRight[0], a, b)), kHfFloorDb));
                continue;
            }
            const double from = s.changes.back().time + g_settleAfter;
            const double refLevel = db(levelOf(refs.back().left, refs.back().right, from, from + 0.2));
            res.settle = db(levelOf(y.left, y.right, from, from + 0.2)) - refLevel;
            // Against the reference as far back as the module stood still: a sweep that stood still
            // with it (an LFO) matches there.
            char lagged[64] = "";
            if (s.lag > 0)
                std::snprintf(lagged, sizeof lagged, " lagged %+.2f",
                              db(levelOf(y.left, y.right, from, from + 0.2)) -
                                  db(levelOf(refs.back().left, refs.back().right, from - s.lag, from - s.lag + 0.2)));
            if (y.nonFiniteAt >= 0)
                flags += " not-finite@" + std::to_string(y.nonFiniteAt);
            else if (!pluck && refLevel > -70.0 && std::fabs(res.settle) > 1.0)
                flags += " unsettled";
            const char* signal = pluck ? "pluck" : "sine";
            std::printf("%s %s %s block %d%s | settle %+.2f%s (ref %.1f dBFS)%s%s\n", s.name.c_str(), engineName,
                        signal, block, line.c_str(), res.settle, lagged, refLevel, flags.empty() ? "" : " FLAG",
                        flags.c_str());
            const std::string key = s.name + " " + signal + " " + std::to_string(block);
            if (tQUALITYMODE == 0)
                g_realTime[key] = res;
            else if (g_realTime.count(key))
            {
                const Result& rt = g_realTime[key];
                std::string apart;
                for (std::size_t c = 0; c < res.changes.size() && c < rt.changes.size(); ++c)
                {
                    // Only a peak above the steady ones counts: below them the engines differ in how
                    // long their fades and the mix-down engine's resampler keep the state before.
                    if (std::fabs(rt.changes[c].peak - res.changes[c].peak) > 10.0 &&
                        std::max(rt.changes[c].peak, res.changes[c].peak) > 0.0)
                        apart += " peak-" + s.changes[c].what;
                    // Over what each engine's own fade gives: the real-time engine's output ramp is
                    // four times as long in host time.
                    const double a = rt.changes[c].hf - rt.changes[c].fadeHf, b = res.changes[c].hf - res.changes[c].fadeHf;
                    if (std::fabs(a - b) > 10.0 && std::max(a, b) > 10.0)
                        apart += " hf-" + s.changes[c].what;
                }
                if (std::fabs(rt.settle - res.settle) > 10.0)
                    apart += " settle";
                if ((rt.nonFiniteAt >= 0) != (res.nonFiniteAt >= 0))
                    apart += " finite";
                if (!apart.empty())
                    std::printf("%s engines %s block %d FLAG apart:%s\n", s.name.c_str(), signal, block, apart.c_str());
            }
            std::fflush(stdout);
        }
    }
}

// Internal samples of the chain in each engine.
template <int tQUALITYMODE>
double internalSeconds(double samples)
{
    return samples / (kRate * (tQUALITYMODE ? 4.0 : 1.0));
}

// The fades the engine gives: a quick skip section (a switch, a program load) leaves 20 internal
// samples silent before its 20 of rise; a module's preparation or unpreparation opens a plain one,
// about 10000 silent internal samples; a program's modules each fade in over 100 ms after their
// preparation.
template <int tQUALITYMODE>
double quickFade() { return internalSeconds<tQUALITYMODE>(20); }
template <int tQUALITYMODE>
double plainFade() { return internalSeconds<tQUALITYMODE>(10000); }

template <typename tFLOAT, int tQUALITYMODE>
Action<tFLOAT, tQUALITYMODE> chainOf(const std::vector<std::string>& names, int off = -1)
{
    return [names, off](Engine<tFLOAT, tQUALITYMODE>& e) {
        if (!e.setChain(names))
            return false;
        if (off >= 0)
            e.modules()[static_cast<std::size_t>(off)]->setBool(OVX_PARAM_MODULE_ENABLE, false);
        return true;
    };
}

template <typename tFLOAT, int tQUALITYMODE>
std::vector<Scenario<tFLOAT, tQUALITYMODE>> bypassScenarios(const std::string& module, const std::string& amp)
{
    std::vector<Scenario<tFLOAT, tQUALITYMODE>> out;
    for (int afterAmp = 0; afterAmp < 2; ++afterAmp)
    {
        if (afterAmp && module == amp)
            continue;
        std::vector<std::string> names;
        if (afterAmp)
            names.push_back(amp);
        names.push_back(module);
        const int pos = static_cast<int>(names.size()) - 1;
        Scenario<tFLOAT, tQUALITYMODE> s;
        s.name = "bypass " + module + (afterAmp ? " after " + amp : std::string(" alone"));
        s.states = {chainOf<tFLOAT, tQUALITYMODE>(names), chainOf<tFLOAT, tQUALITYMODE>(names, pos),
                    chainOf<tFLOAT, tQUALITYMODE>(names)};
        auto setOn = [pos](bool on) {
            return [pos, on](Engine<tFLOAT, tQUALITYMODE>& e) {
                return e.modules()[static_cast<std::size_t>(pos)]->setBool(OVX_PARAM_MODULE_ENABLE, on);
            };
        };
        s.lag = 0.5;
        s.changes = {{"off", 0.5, setOn(false), quickFade<tQUALITYMODE>(), quickFade<tQUALITYMODE>()},
                     {"on", 1.0, setOn(true), quickFade<tQUALITYMODE>(), quickFade<tQUALITYMODE>()}};
        out.push_back(s);
    }
    return out;
}

// The switch held on set to on again every block (64 frames here) from 0.5 s to 1.0 s; the level of
// 0.6 to 1.0 s against the module left alone is the `hold` figure.
template <typename tFLOAT, int tQUALITYMODE>
std::vector<Scenario<tFLOAT, tQUALITYMODE>> reassertScenarios(const std::string& module)
{
    Scenario<tFLOAT, tQUALITYMODE> s;
    s.name = "reassert " + module;
    s.states = {chainOf<tFLOAT, tQUALITYMODE>({module})};
    auto setOn = [](Engine<tFLOAT, tQUALITYMODE>& e) { return e.modules()[0]->setBool(OVX_PARAM_MODULE_ENABLE, true); };
    for (int k = 0; k < 375; ++k)
    {
        s.changes.push_back({"on", 0.5 + k * 64.0 / kRate, setOn, quickFade<tQUALITYMODE>(), quickFade<tQUALITYMODE>()});
    }
    return {s};
}

template <typename tFLOAT, int tQUALITYMODE>
std::vector<Scenario<tFLOAT, tQUALITYMODE>> editScenarios(const std::string& module, const std::string& amp)
{
    std::vector<Scenario<tFLOAT, tQUALITYMODE>> out;
    if (module == amp)
        return out;
    Scenario<tFLOAT, tQUALITYMODE> s;
    s.name = "edit " + module + " with " + amp;
    s.states = {chainOf<tFLOAT, tQUALITYMODE>({amp}), chainOf<tFLOAT, tQUALITYMODE>({amp, module}),
                chainOf<tFLOAT, tQUALITYMODE>({module, amp}), chainOf<tFLOAT, tQUALITYMODE>({amp})};
    const std::string name = module;
    s.changes = {{"insert", 0.5,
                  [name](Engine<tFLOAT, tQUALITYMODE>& e) {
                      e.insertModuleAfter(e.modules()[0], e.getStockIndex(name.c_str()));
                      return e.modules().size() == 2;
                  },
                  plainFade<tQUALITYMODE>(), plainFade<tQUALITYMODE>()},
                 {"move", 1.0, [](Engine<tFLOAT, tQUALITYMODE>& e) { return e.moveModule(1, 0); }, 0.0},
                 {"delete", 1.5,
                  [](Engine<tFLOAT, tQUALITYMODE>& e) {
                      e.deleteModule(e.modules()[0]);
                      return e.modules().size() == 1;
                  },
                  plainFade<tQUALITYMODE>(), plainFade<tQUALITYMODE>()}};
    out.push_back(s);
    return out;
}

template <typename tFLOAT, int tQUALITYMODE>
Action<tFLOAT, tQUALITYMODE> programOf(int bank, int program)
{
    return [bank, program](Engine<tFLOAT, tQUALITYMODE>& e) { return e.selectBank(bank) && e.loadProgram(program); };
}

template <typename tFLOAT, int tQUALITYMODE>
std::vector<Scenario<tFLOAT, tQUALITYMODE>> programScenarios(const std::vector<Slot>& slots)
{
    std::vector<Scenario<tFLOAT, tQUALITYMODE>> out;
    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        const Slot& a = slots[i];
        std::vector<const Slot*> targets = {&a};
        if (i + 1 < slots.size() && slots[i + 1].bank == a.bank)
            targets.push_back(&slots[i + 1]);
        for (const Slot* b : targets)
            for (int midi = 0; midi < 2; ++midi)
            {
                Scenario<tFLOAT, tQUALITYMODE> s;
                s.name = "program " + std::to_string(a.bank) + ":" + std::to_string(a.program) + ">" +
                         std::to_string(b->program) + (midi ? " midi" : " host") + " (" + a.name + " > " + b->name + ")";
                for (char& c : s.name)
                    if (c == '|')
                        c = '/';
                s.states = {programOf<tFLOAT, tQUALITYMODE>(a.bank, a.program),
                            programOf<tFLOAT, tQUALITYMODE>(b->bank, b->program)};
                const int to = b->program;
                Action<tFLOAT, tQUALITYMODE> apply;
                if (midi)
                    apply = [to](Engine<tFLOAT, tQUALITYMODE>& e) { return e.processMidiMessage(0xC0, to, 0); };
                else
                    apply = [to](Engine<tFLOAT, tQUALITYMODE>& e) { return e.loadProgram(to); };
                // The new chain's modules each fade their input and output in over 100 ms after their
                // preparation, which a chain of several keeps well below its level for most of that.
                s.lag = 0.5;   // the reference at as long after its load
                s.changes = {{"change", 0.5, apply, quickFade<tQUALITYMODE>(), 0.100, 0.100}};
                out.push_back(s);
            }
    }
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    std::string amp = "amp_01";
    bool bypass = false, program = false, edit = false, reassert = false;
    std::vector<int> blocks(std::begin(kBlocks), std::end(kBlocks));
    std::vector<bool> signals = {false, true};
    const auto own = [&](const std::string& arg, int& i) {
        if (arg == "--amp" && i + 1 < argc)
            amp = argv[++i];
        else if (arg == "--bypass")
            bypass = true;
        else if (arg == "--program")
            program = true;
        else if (arg == "--edit")
            edit = true;
        else if (arg == "--reassert")
            reassert = true;
        else if (arg == "--settle" && i + 1 < argc)
            g_settleAfter = std::stod(argv[++i]);
        else if (arg == "--sine")
            signals = {false};
        else if (arg == "--block" && i + 1 < argc)
            blocks = {std::stoi(argv[++i])};
        else
            return false;
        return true;
    };
    if (!command.start(argc, argv,
                       "ovxSwitchProbe --data <data folder> [--bypass] [--program] [--edit] [--reassert] [--amp NAME] "
                       "[--rt|--md] [--settle S] [--sine] [--block N] [--shard K/N] [module...]",
                       own))
        return 2;
    if (!bypass && !program && !edit && !reassert)
        bypass = program = edit = reassert = true;
    command.copyFactoryBanks();
    const bool realtime = command.realtime, mixdown = command.mixdown;
    std::size_t item = 0;
    auto mine = [&]() { return command.mine(item++); };
    auto both = [&](auto&& rt, auto&& md) {
        if (realtime)
            for (const auto& s : rt)
                probe<float, 0>(s, "RT", blocks, signals);
        if (mixdown)
            for (const auto& s : md)
                probe<double, 1>(s, "MD", blocks, signals);
    };
    for (const std::string& m : command.namedOrPlayable())
    {
        if (!mine())
            continue;
        if (bypass)
            both(bypassScenarios<float, 0>(m, amp), bypassScenarios<double, 1>(m, amp));
        if (edit)
            both(editScenarios<float, 0>(m, amp), editScenarios<double, 1>(m, amp));
        if (reassert)
            both(reassertScenarios<float, 0>(m), reassertScenarios<double, 1>(m));
    }
    if (program)
    {
        const std::vector<Slot> slots = factoryPrograms();
        const auto rt = programScenarios<float, 0>(slots);
        const auto md = programScenarios<double, 1>(slots);
        // Named modules pick the program changes whose line holds one of the names.
        for (std::size_t i = 0; i < rt.size(); ++i)
            if (command.picks(rt[i].name) && mine())
                both(std::vector<Scenario<float, 0>>{rt[i]}, std::vector<Scenario<double, 1>>{md[i]});
    }
    return 0;
}
