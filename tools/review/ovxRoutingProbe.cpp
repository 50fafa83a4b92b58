// What a chain split into two branches sounds like to a player: the splitters and the merge with
// catalogue modules in them, both engines, host rates of 48 and 96 kHz (output limiter off, ramps
// and fades after the start run out), a 220 Hz sine at -20 dBFS on both channels as a guitar gives
// it. The merge mixes per side (1 - m) (2 - pA) A + m (2 - pB) B on the left and (1 - m) pA A +
// m pB B on the right, m the mix over 100, pA and pB the pans over 50, B negated by the invert
// switch: a linear crossfade and a linear balance of each branch, +6 dB on one side at a hard pan.
//   --modules   every catalogue module (or those named) X, against the chain of X alone and the
//               empty chain in fresh engines: X in both branches (level against X alone, what is
//               left of X alone, and inverted: what is left of the two), X in branch A against a
//               dry branch B (what is left of half X alone and half the dry input; X's latency in
//               host samples from an impulse, which no branch makes up for), and X in mono in A
//               against X in stereo in B (against half of each alone);
//   --law       an empty branch A against branch B at -12 dB (its splitter's output level, the
//               program's dB: a gain of e^(dB / 8.656), a quarter): the
//               level of each side at mixes 0 to 100 and pans 0 to 100 against the mix law, the
//               merge's own output level, the invert switch on two equal branches;
//   --edit      a change while a note sounds through an amp (amp_01; a reverb, reverb_2, as the
//               module moved): the merge inserted, the reverb moved into, between and out of the
//               branches, the merge and a splitter deleted, the blend set from 0 to 100 at once and
//               over 200 ms a block a set as a host's automation does, the merge and a splitter
//               switched off and on, the merge and splitter A replaced by a delay, the invert switch
//               on and off, pan A from hard left to hard right at once, the merge moved in front of
//               its splitters, and a plain module
//               inserted and deleted beside them as the engine's own fade over an edit; a line a
//               change: the loudest sample of the 50 ms after it over the louder of the two states'
//               references, the power above 10 kHz of the 20 ms after it over theirs, the longest
//               stretch of the 400 ms after it below -60 dBFS, and the level 1.5 s after the last
//               change against the last state built fresh;
//   --save      a chain with splits (amp, branch A a half-rate cabinet, branch B a reverb in mono
//               and a delay at -6 dB, mix 30, pans 20 and 80, invert on) through its chunk and
//               through a program file into a
//               fresh engine: the modules and merge settings read back and what is left of the
//               sound built directly;
//   --reach     which copy of a module (or those named) a host's automation and a MIDI mapping set
//               when it stands in branch A, in branch B and after the merge: every automatable float
//               parameter of it set by the host and by a controller mapped to the copy in branch B;
//   --odd       chunks a host or a damaged file can hand over: a merge without splitters,
//               splitters without merge, nested and reordered splitters, a branch whose only
//               record names no module or is cut short; what the chain then holds, whether the
//               sound is finite, its level while the note sounds and 1 s after it stops.
// A line ends in FLAG where a sound lies more than 0.1 dB off or leaves more than -60 dB of what
// it is held against, a change's peak lies 6 dB over, its high band 30 dB over, a gap is longer
// than the plain insert's, a sound is not finite or a chain does not build.
//   ovxRoutingProbe --data build/bin/data [--modules] [--law] [--edit] [--save] [--odd] [--reach] [--rate R]
//                   [--rt|--md] [--block N] [--shard K/N] [module...]

#include "Snd3Catalogue.h"
#include "ovxBankFile.h"
#include "ovxBenchInstallation.h"
#include "ovxFactoryPhrase.h"
#include "ovxPresetManager.h"
#include "ovxProbeCommand.h"
#include "ovxSplitter.h"
#include "ovxStockParameters.h"
#include "ovxTestSignals.h"
#include "ovxcGenfilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kFrequency = 220.0;
constexpr double kLevelDb = -20.0;
constexpr int kHalfRate = 117;   // the cabinet convolver's half-rate switch
int g_block = 256;

template <typename tFLOAT, int tQUALITYMODE>
using Engine = ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE>;

struct Stereo
{
    std::vector<double> l, r;
    double rate = 48000;
    double nonFiniteAt = -1;
    bool built = true;
    std::size_t at(double seconds) const
    {
        return std::min(l.size(), static_cast<std::size_t>(std::lround(seconds * rate)));
    }
};

double db(double x) { return x > 1e-30 ? 20.0 * std::log10(x) : -300.0; }

// The level of a side from `from` to `to` (s), as the peak of a sine of the same power.
double levelOf(const std::vector<double>& x, const Stereo& s, double from, double to)
{
    double sum = 0;
    const std::size_t a = s.at(from), b = s.at(to);
    for (std::size_t i = a; i < b; ++i)
        sum += x[i] * x[i];
    return db(std::sqrt(2.0 * sum / double(std::max<std::size_t>(b - a, 1))));
}
double levelOf(const Stereo& s, double from, double to)
{
    return std::max(levelOf(s.l, s, from, to), levelOf(s.r, s, from, to));
}
double peakOf(const Stereo& s, double from, double to)
{
    double p = 0;
    for (std::size_t i = s.at(from); i < s.at(to); ++i)
        p = std::max({p, std::fabs(s.l[i]), std::fabs(s.r[i])});
    return p;
}
// ga·a + gb·b, side by side.
Stereo mixOf(const Stereo& a, double gl, double gr, const Stereo& b, double hl, double hr)
{
    Stereo m = a;
    for (std::size_t i = 0; i < m.l.size(); ++i)
    {
        m.l[i] = gl * a.l[i] + hl * b.l[i];
        m.r[i] = gr * a.r[i] + hr * b.r[i];
    }
    return m;
}
// What is left of `reference` in `y` from `from` to `to`: the power of their difference over the
// reference's, in dB.
double leftOver(const Stereo& y, const Stereo& reference, double from, double to)
{
    double d = 0, p = 0;
    for (std::size_t i = y.at(from); i < y.at(to); ++i)
    {
        d += (y.l[i] - reference.l[i]) * (y.l[i] - reference.l[i]) + (y.r[i] - reference.r[i]) * (y.r[i] - reference.r[i]);
        p += reference.l[i] * reference.l[i] + reference.r[i] * reference.r[i];
    }
    return p > 0 ? 10.0 * std::log10(std::max(d, 1e-300) / p) : (d > 0 ? 300.0 : -300.0);
}
// Both sides high-passed at 10 kHz (a fourth-order Butterworth), where a sine of 220 Hz and its
// amp's harmonics hold little and a step holds much.
Stereo highBand(const Stereo& s)
{
    Stereo h = s;
    for (std::vector<double>* x : {&h.l, &h.r})
    {
        ovxcGenfilter<double, 1> f[2];
        f[0].initHighPass(static_cast<float>(s.rate), 10000.0f, 0.5412f);
        f[1].initHighPass(static_cast<float>(s.rate), 10000.0f, 1.3066f);
        for (double& v : *x)
            v = f[1].processBiquad(f[0].processBiquad(v, 0), 0);
    }
    return h;
}

std::vector<double> sineInput(double rate, double seconds, double stopAt = 1e9)
{
    const double a = std::pow(10.0, kLevelDb / 20.0);
    const std::size_t n = static_cast<std::size_t>(seconds * rate), ramp = static_cast<std::size_t>(0.002 * rate);
    const std::size_t stop = static_cast<std::size_t>(std::min(seconds, stopAt) * rate);
    std::vector<double> x(n, 0.0);
    for (std::size_t k = 0; k < stop; ++k)
    {
        const double in = k < ramp ? 0.5 - 0.5 * std::cos(kPi * double(k) / double(ramp)) : 1.0;
        const double out = k + ramp > stop ? 0.5 - 0.5 * std::cos(kPi * double(stop - k) / double(ramp)) : 1.0;
        x[k] = in * out * a * std::sin(2.0 * kPi * kFrequency * double(k) / rate);
    }
    return x;
}

// A module of a chain as the probe names it: the catalogue name, then ":mono" (its channel mode 1)
// or ":half" (a cabinet's impulse at half the rate).
struct Token
{
    std::string name;
    bool mono = false, half = false;
};
Token tokenOf(const std::string& text)
{
    Token t;
    t.name = text.substr(0, text.find(':'));
    t.mono = text.find(":mono") != std::string::npos;
    t.half = text.find(":half") != std::string::npos;
    return t;
}

// A chain: modules before the split, in branch A, in branch B and after the merge; without a split
// the modules of `pre`, `a` and `post` in a row.
struct Layout
{
    std::vector<std::string> pre, a, b, post;
    bool split = true;
    float mix = 50, panA = 50, panB = 50;
    bool invert = false;
    float levelB = 0;   // branch B's splitter's output level, dB
};

template <typename tFLOAT, int tQUALITYMODE>
using Edit = std::function<bool(Engine<tFLOAT, tQUALITYMODE>&)>;

template <typename tFLOAT, int tQUALITYMODE>
struct Probe
{
    using E = Engine<tFLOAT, tQUALITYMODE>;
    using Module = typename E::Module;

    static int positionOf(E& e, int kind)
    {
        for (std::size_t p = 0; p < e.modules().size(); ++p)
            if (e.modules()[p]->routingKind() == kind)
                return static_cast<int>(p);
        return -1;
    }
    static Module* routing(E& e, int kind)
    {
        const int p = positionOf(e, kind);
        return p < 0 ? nullptr : e.modules()[static_cast<std::size_t>(p)];
    }
    static bool tune(Module* m, const Token& t)
    {
        if (t.mono)
            m->setChannelMode(1);
        return !t.half || m->setBool(kHalfRate, true);
    }
    // Puts `text` in front of the module at `before` (none: last); false when it did not go in.
    static bool put(E& e, const std::string& text, Module* before)
    {
        const Token t = tokenOf(text);
        Module* m = e.insertModule(t.name, before);
        return m && tune(m, t);
    }
    static bool setMerge(E& e, const Layout& c)
    {
        Module* m = routing(e, 3);
        Module* b = routing(e, 2);
        return m && b && m->setFloat(OVX_PARAM_MERGE_MIX, c.mix) && m->setFloat(OVX_PARAM_MERGE_PAN_A, c.panA) &&
               m->setFloat(OVX_PARAM_MERGE_PAN_B, c.panB) && m->setBool(OVX_PARAM_MERGE_INVERT, c.invert) &&
               (c.levelB == 0 || b->setFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, c.levelB));
    }
    static bool build(E& e, const Layout& c)
    {
        if (!e.setChain({}))
            return false;
        for (const auto& n : c.pre)
            if (!put(e, n, nullptr))
                return false;
        if (c.split)
        {
            const std::size_t count = e.modules().size();
            e.insertModuleLast(e.getStockIndex("utl_splitter_merge"));
            if (e.modules().size() != count + 3)
                return false;
            for (const auto& n : c.a)
                if (!put(e, n, routing(e, 2)))
                    return false;
            for (const auto& n : c.b)
                if (!put(e, n, routing(e, 3)))
                    return false;
            if (!setMerge(e, c))
                return false;
        }
        else
        {
            for (const auto& n : c.a)
                if (!put(e, n, nullptr))
                    return false;
        }
        for (const auto& n : c.post)
            if (!put(e, n, nullptr))
                return false;
        return true;
    }

    // A fresh engine at a host rate.
    struct Fresh
    {
        ovxFormatWrapperLive wrapper;
        E engine{&wrapper};
        explicit Fresh(double rate)
        {
            engine.unprepareProcessing();
            engine.setExternalSampleRate(static_cast<float>(rate));
            engine.prepareProcessing();
        }
        // Ramps and fades run out, as for a pedal board that has been on for a while. The quick
        // fade-in that the program loaded at the engine's start asked for ends only with a ramp
        // that has run to its end, which cutting the ramps short skips: left set, it would make the
        // first edit of a scenario fade in within 20 samples as after a program change, where a
        // running engine stays silent for 10,000 after a module is prepared or unprepared. A
        // block of silence after an empty skip section runs it out.
        void settle()
        {
            engine.doSkipProcessing(false, false);
            engine.dontSkipProcessing();
            std::vector<float> l(static_cast<std::size_t>(g_block), 0.0f), r = l;
            float* io[2] = {l.data(), r.data()};
            engine.processReplacing(io, io, g_block);
            engine.finishRamps();
            for (auto* each : engine.modules())
                ovxFactoryPhrase::runOutFades(*each);
        }
    };

    // `in` on both channels through the engine in blocks, each change applied before the first
    // block at or after its time.
    static Stereo play(E& e, double rate, const std::vector<double>& in,
                       const std::vector<std::pair<double, Edit<tFLOAT, tQUALITYMODE>>>& changes = {})
    {
        Stereo out;
        out.rate = rate;
        const std::size_t b = static_cast<std::size_t>(g_block), n = in.size() / b * b;
        out.l.assign(n, 0.0);
        out.r.assign(n, 0.0);
        std::vector<float> l(b), r(b);
        std::size_t next = 0;
        for (std::size_t from = 0; from + b <= n; from += b)
        {
            while (next < changes.size() && double(from) >= changes[next].first * rate)
                if (!changes[next++].second(e))
                    out.built = false;
            for (std::size_t i = 0; i < b; ++i)
                l[i] = r[i] = static_cast<float>(in[from + i]);
            float* io[2] = {l.data(), r.data()};
            e.processReplacing(io, io, g_block);
            for (std::size_t i = 0; i < b; ++i)
            {
                double vl = l[i], vr = r[i];
                if (!std::isfinite(vl) || !std::isfinite(vr))
                {
                    if (out.nonFiniteAt < 0)
                        out.nonFiniteAt = double(from + i) / rate;
                    vl = vr = 0.0;
                }
                out.l[from + i] = vl;
                out.r[from + i] = vr;
            }
        }
        return out;
    }
    static Stereo render(const Layout& c, double rate, const std::vector<double>& in,
                         const std::vector<std::pair<double, Edit<tFLOAT, tQUALITYMODE>>>& changes = {})
    {
        Fresh f(rate);
        if (!build(f.engine, c))
        {
            Stereo s;
            s.built = false;
            return s;
        }
        f.settle();
        return play(f.engine, rate, in, changes);
    }

    // The samples from an impulse at 0.5 s to the loudest output sample.
    static long latencyOf(const Layout& c, double rate)
    {
        std::vector<double> in(static_cast<std::size_t>(1.5 * rate), 0.0);
        in[static_cast<std::size_t>(0.5 * rate)] = 0.5;
        const Stereo y = render(c, rate, in);
        if (!y.built)
            return -1;
        std::size_t best = 0;
        for (std::size_t i = 0; i < y.l.size(); ++i)
            if (std::fabs(y.l[i]) > std::fabs(y.l[best]))
                best = i;
        return static_cast<long>(best) - static_cast<long>(0.5 * rate);
    }

    // ---- --modules ------------------------------------------------------------------------------
    static void modules(const std::string& x, const char* engineName, double rate)
    {
        const std::vector<double> in = sineInput(rate, 1.5);
        const double from = 0.7, to = 1.4;
        Layout alone;
        alone.split = false;
        alone.a = {x};
        Layout empty = alone;
        empty.a = {};
        const Stereo yx = render(alone, rate, in), y0 = render(empty, rate, in);
        if (!yx.built)
        {
            std::printf("modules %-22s %s %6.0f not built FLAG\n", x.c_str(), engineName, rate);
            return;
        }
        std::string line, flags;
        char text[200];
        auto finite = [&](const Stereo& y, const char* what) {
            if (y.nonFiniteAt >= 0)
                flags += std::string(" not-finite-") + what;
            if (!y.built)
                flags += std::string(" not-built-") + what;
        };
        const double levelX = levelOf(yx, from, to);
        {
            Layout same;
            same.a = same.b = {x};
            const Stereo y = render(same, rate, in);
            finite(y, "same");
            const double dl = levelOf(y, from, to) - levelX, left = leftOver(y, yx, from, to);
            same.invert = true;
            const Stereo yi = render(same, rate, in);
            finite(yi, "inverted");
            const double inverted = levelOf(yi, from, to) - levelX;
            std::snprintf(text, sizeof text, " | same %+.3f dB left %.0f dB inverted %.0f dB", dl, left, inverted);
            line += text;
            if (std::fabs(dl) > 0.1 || left > -60.0)
                flags += " same";
            if (inverted > -60.0)
                flags += " inverted";
        }
        {
            Layout dry;
            dry.a = {x};
            const Stereo y = render(dry, rate, in);
            finite(y, "dry");
            const double left = leftOver(y, mixOf(yx, 0.5, 0.5, y0, 0.5, 0.5), from, to);
            const long latency = latencyOf(alone, rate);
            std::snprintf(text, sizeof text, " | against dry %+.2f dB (X %+.2f) left %.0f dB latency %ld",
                          levelOf(y, from, to) - levelOf(y0, from, to), levelX - levelOf(y0, from, to), left, latency);
            line += text;
            if (left > -60.0)
                flags += " dry";
        }
        Fresh probe(rate);
        const bool stereo = probe.engine.setChain({tokenOf(x).name}) && probe.engine.modules()[0]->maxChannels() == 2;
        if (stereo)
        {
            Layout mono = alone;
            mono.a = {x + ":mono"};
            const Stereo ym = render(mono, rate, in);
            Layout both;
            both.a = {x + ":mono"};
            both.b = {x};
            const Stereo y = render(both, rate, in);
            finite(y, "mono");
            const double left = leftOver(y, mixOf(ym, 0.5, 0.5, yx, 0.5, 0.5), from, to);
            std::snprintf(text, sizeof text, " | mono/stereo %+.2f dB (mono alone %+.2f) left %.0f dB",
                          levelOf(y, from, to) - levelX, levelOf(ym, from, to) - levelX, left);
            line += text;
            if (left > -60.0)
                flags += " mono";
        }
        std::printf("modules %-22s %s %6.0f%s%s%s\n", x.c_str(), engineName, rate, line.c_str(),
                    flags.empty() ? "" : " FLAG", flags.c_str());
        std::fflush(stdout);
    }

    // ---- --law ----------------------------------------------------------------------------------
    static void law(const char* engineName, double rate)
    {
        const std::vector<double> in = sineInput(rate, 1.0);
        const double from = 0.5, to = 0.9;
        Layout dryLayout;
        dryLayout.split = false;
        const Stereo dry = render(dryLayout, rate, in);
        const double ref = levelOf(dry, from, to);
        // The program's own dB: a gain of e^(dB / 8.656), -12 dB a quarter.
        const double gB = std::exp(-12.0 / 8.656);
        auto side = [&](const Stereo& y, bool right) { return levelOf(right ? y.r : y.l, y, from, to) - ref; };
        auto row = [&](const char* what, Layout c, double el, double er) {
            const Stereo y = render(c, rate, in);
            const double l = side(y, false), r = side(y, true);
            // Silence meets silence: both below -200 dB.
            auto apart = [](double got, double want) { return std::fabs(got - want) > 0.1 && std::max(got, want) > -200; };
            const bool off = !y.built || y.nonFiniteAt >= 0 || apart(l, db(el)) || apart(r, db(er));
            std::printf("law %s %6.0f %-22s left %+7.2f (%+7.2f) right %+7.2f (%+7.2f) dB%s\n", engineName, rate, what,
                        l, db(el), r, db(er), off ? " FLAG" : "");
        };
        char what[64];
        for (float m : {0.0f, 25.0f, 50.0f, 75.0f, 100.0f})
        {
            Layout c;
            c.mix = m;
            c.levelB = -12;
            const double e = (1 - m / 100.0) + m / 100.0 * gB;
            std::snprintf(what, sizeof what, "mix %.0f", m);
            row(what, c, e, e);
        }
        for (float p : {0.0f, 25.0f, 75.0f, 100.0f})
        {
            Layout c;
            c.mix = 0;
            c.panA = p;
            std::snprintf(what, sizeof what, "mix 0 pan A %.0f", p);
            row(what, c, 2.0 - p / 50.0, p / 50.0);
            c.mix = 100;
            c.panA = 50;
            c.panB = p;
            c.levelB = -12;
            std::snprintf(what, sizeof what, "mix 100 pan B %.0f", p);
            row(what, c, gB * (2.0 - p / 50.0), gB * p / 50.0);
            c.mix = 50;
            c.panA = 100.0f - p;
            c.levelB = 0;
            std::snprintf(what, sizeof what, "mix 50 pans %.0f/%.0f", 100.0 - p, p);
            row(what, c, 0.5 * (p / 50.0) + 0.5 * (2 - p / 50.0), 0.5 * (2 - p / 50.0) + 0.5 * (p / 50.0));
        }
        {
            Layout c;
            c.invert = true;
            row("invert mix 50", c, 0, 0);
            c.mix = 100;
            row("invert mix 100", c, 1, 1);
            // Inverted, branch B alone is the input negated: what is left of the dry sound negated.
            const Stereo y = render(c, rate, in);
            std::printf("law %s %6.0f invert mix 100 against the input negated: left %.0f dB%s\n", engineName, rate,
                        leftOver(y, mixOf(dry, -1, -1, dry, 0, 0), from, to),
                        leftOver(y, mixOf(dry, -1, -1, dry, 0, 0), from, to) > -60 ? " FLAG" : "");
        }
        {
            // The merge's own output level is not its to use.
            Fresh f(rate);
            Layout c;
            c.mix = 0;
            const bool ok = build(f.engine, c) &&
                            routing(f.engine, 3)->setFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, -12.0f);
            f.settle();
            const Stereo y = play(f.engine, rate, in);
            std::printf("law %s %6.0f merge output level -12 dB: %+.2f dB (+0.00)%s\n", engineName, rate,
                        levelOf(y, from, to) - ref, !ok || std::fabs(levelOf(y, from, to) - ref) > 0.1 ? " FLAG" : "");
        }
        std::fflush(stdout);
    }

    // ---- --edit ---------------------------------------------------------------------------------
    struct Scenario
    {
        std::string name;
        std::vector<Layout> states;   // the start, then the state after each change
        std::vector<std::pair<double, Edit<tFLOAT, tQUALITYMODE>>> changes;
        std::vector<std::string> what;
    };

    static int at(E& e, const std::string& name)
    {
        for (std::size_t p = 0; p < e.modules().size(); ++p)
            if (name == e.modules()[p]->moduleName())
                return static_cast<int>(p);
        return -1;
    }

    static void edit(const char* engineName, double rate)
    {
        const std::string amp = "amp_01", x = "reverb_2";
        Layout base;
        base.split = false;
        base.pre = {amp};
        Layout plainX = base;
        plainX.pre = {amp, x};
        Layout split;
        split.pre = {amp};
        Layout inA = split, inB = split, after = split;
        inA.a = {x};
        inB.b = {x};
        after.post = {x};
        Layout blend0 = inA, blend100 = inA;
        blend0.mix = 0;
        blend100.mix = 100;
        Layout mergeOff = base;   // the merge off: the main path as it stood at the first splitter
        // Splitter A off copies nothing and leaves the main path current: its module works on the
        // main path, splitter B copies that, and branch A, filled by no splitter, mixes silent; B's
        // half as B alone at -6 dB (e^(-6 / 8.656), a half).
        Layout aOff = split;
        aOff.pre = {amp, x};
        aOff.mix = 100;
        aOff.levelB = -6;
        // The merge in front of its splitters mixes two branches no splitter has filled yet over
        // the main path: silence, as an empty branch inverted against another.
        Layout silent = split;
        silent.pre = {};
        silent.invert = true;
        Layout merged = base;
        merged.pre = {amp, x};

        using V = std::vector<Scenario>;
        auto byName = [](const std::string& name) {
            return [name](E& e) {
                const int p = at(e, name);
                return p >= 0 && (e.deleteModule(e.modules()[static_cast<std::size_t>(p)]), true);
            };
        };
        auto move = [](const std::string& name, int kind, int offset) {
            return [name, kind, offset](E& e) {
                const int from = at(e, name), target = positionOf(e, kind);
                // A move down the chain lands in front of the module that was at `to` + 1.
                const int to = target + offset - (from < target ? 1 : 0);
                return from >= 0 && target >= 0 && e.moveModule(from, to);
            };
        };
        auto setMix = [](float m) {
            return [m](E& e) { return routing(e, 3) && routing(e, 3)->setFloat(OVX_PARAM_MERGE_MIX, m); };
        };
        auto enable = [](int kind, bool on) {
            return [kind, on](E& e) { return routing(e, kind) && routing(e, kind)->setBool(OVX_PARAM_MODULE_ENABLE, on); };
        };
        V all;
        all.push_back({"plain insert and delete of the reverb", {base, plainX, base},
                       {{0.5, [x](E& e) { e.insertModuleAfter(e.modules()[0], e.getStockIndex(x.c_str())); return e.modules().size() == 2; }},
                        {1.0, byName(x)}},
                       {"insert", "delete"}});
        all.push_back({"merge inserted after the amp and deleted", {base, split, base},
                       {{0.5, [](E& e) { e.insertModuleLast(e.getStockIndex("utl_splitter_merge")); return e.modules().size() == 4; }},
                        {1.0, [](E& e) { e.deleteModule(routing(e, 3)); return e.modules().size() == 1; }}},
                       {"insert", "delete"}});
        all.push_back({"reverb inserted into branch A", {split, inA},
                       {{0.5, [x](E& e) { e.insertModuleAfter(routing(e, 1), e.getStockIndex(x.c_str())); return e.modules().size() == 5; }}},
                       {"insert"}});
        all.push_back({"reverb moved from after the merge into A, to B and out", {after, inA, inB, after},
                       {{0.5, move(x, 1, 1)}, {1.0, move(x, 3, 0)}, {1.5, move(x, 3, 1)}},
                       {"into-A", "A-to-B", "out"}});
        all.push_back({"merge deleted under the reverb in A", {inA, merged}, {{0.5, byName("utl_splitter_merge")}}, {"delete"}});
        all.push_back({"splitter B deleted under the reverb in A", {inA, merged}, {{0.5, byName("utl_splitter_b")}}, {"delete"}});
        {
            Scenario s{"blend 0 to 100 at once and back", {blend0, blend100, blend0},
                       {{0.5, setMix(100)}, {1.0, setMix(0)}}, {"to-100", "to-0"}};
            all.push_back(s);
            Scenario r{"blend 0 to 100 over 200 ms", {blend0, blend100}, {}, {"ramp"}};
            const double sets = 0.2 * rate / g_block;
            for (int k = 0; k <= int(std::ceil(sets)); ++k)
                r.changes.push_back({0.5 + k * g_block / rate, setMix(float(std::min(100.0, 100.0 * k / sets)))});
            all.push_back(r);
        }
        all.push_back({"merge switched off and on", {inA, mergeOff, inA}, {{0.5, enable(3, false)}, {1.0, enable(3, true)}}, {"off", "on"}});
        all.push_back({"splitter A switched off and on", {inA, aOff, inA}, {{0.5, enable(1, false)}, {1.0, enable(1, true)}}, {"off", "on"}});
        all.push_back({"splitter A switched off", {inA, aOff}, {{0.5, enable(1, false)}}, {"off"}});
        {
            // A program with the split loaded over one without, and back, as a host's program
            // change or a snapshot sets the chunk.
            Fresh withSplit(rate), without(rate);
            std::vector<unsigned char> split = build(withSplit.engine, inA) ? chunkOf(withSplit.engine) : std::vector<unsigned char>{},
                                       plain = build(without.engine, base) ? chunkOf(without.engine) : std::vector<unsigned char>{};
            auto load = [](std::vector<unsigned char> chunk) {
                return [chunk](E& e) { return e.setPreset(chunk.data(), static_cast<int>(chunk.size()), false); };
            };
            all.push_back({"program with the split loaded and one without", {base, inA, base},
                           {{0.5, load(split)}, {1.5, load(plain)}}, {"split", "plain"}});
        }
        {
            // A splitter or the merge replaced: the group goes, the branches' modules stay in the
            // main path in their order, the new module where the replaced one stood.
            Layout mergeReplaced = base, aReplaced = base;
            mergeReplaced.pre = {amp, x, "delay"};
            aReplaced.pre = {amp, "delay", x};
            auto replace = [](int kind) {
                return [kind](E& e) {
                    Module* m = routing(e, kind);
                    if (!m)
                        return false;
                    e.replaceModule(m, e.getStockIndex("delay"));
                    return e.modules().size() == 3;
                };
            };
            all.push_back({"merge replaced by a delay under the reverb in A", {inA, mergeReplaced},
                           {{0.5, replace(3)}}, {"replace"}});
            all.push_back({"splitter A replaced by a delay under the reverb in A", {inA, aReplaced},
                           {{0.5, replace(1)}}, {"replace"}});
        }
        {
            Layout inverted = inA, panLeft = inA, panRight = inA;
            inverted.invert = true;
            panLeft.panA = 0;
            panRight.panA = 100;
            auto invert = [](bool on) {
                return [on](E& e) { return routing(e, 3) && routing(e, 3)->setBool(OVX_PARAM_MERGE_INVERT, on); };
            };
            auto panA = [](float v) {
                return [v](E& e) { return routing(e, 3) && routing(e, 3)->setFloat(OVX_PARAM_MERGE_PAN_A, v); };
            };
            all.push_back({"invert B switched on and off", {inA, inverted, inA},
                           {{0.5, invert(true)}, {1.0, invert(false)}}, {"on", "off"}});
            all.push_back({"pan A from 0 to 100 at once", {panLeft, panRight},
                           {{0.0, panA(0)}, {0.5, panA(100)}}, {"start", "flip"}});
        }
        all.push_back({"merge moved in front of its splitters", {inA, silent},
                       {{0.5, [](E& e) { return e.moveModule(positionOf(e, 3), 0); }}}, {"move"}});

        const double seconds = 3.0;
        const std::vector<double> in = sineInput(rate, seconds + 1.0, seconds);
        double plainGap = 0, plainHf = -300;
        for (Scenario& s : all)
        {
            std::vector<Stereo> refs;
            for (const Layout& c : s.states)
                refs.push_back(render(c, rate, in));
            std::vector<std::pair<double, Edit<tFLOAT, tQUALITYMODE>>> changes = s.changes;
            const Stereo y = render(s.states.front(), rate, in, changes);
            const Stereo hy = highBand(y);
            std::string line, flags;
            if (!y.built)
                flags += " not-built";
            const std::size_t nWhat = s.what.size();
            // The changes a name stands for: one each, or a ramp's many as one.
            for (std::size_t c = 0; c < nWhat; ++c)
            {
                const double t = std::ceil(s.changes[c].first * rate / g_block) * g_block / rate;
                const Stereo& before = refs[std::min(c, refs.size() - 1)];
                const Stereo& afterRef = refs[std::min(c + 1, refs.size() - 1)];
                const double end = nWhat == 1 && s.changes.size() > 1 ? s.changes.back().first : t;
                const double steady = std::max(peakOf(before, t, end + 0.05), peakOf(afterRef, t, end + 0.05));
                const double peak = db(peakOf(y, t, end + 0.05)) - db(steady);
                const double hfSteady = std::max({levelOf(highBand(before), t, end + 0.02),
                                                  levelOf(highBand(afterRef), t, end + 0.02), -90.0});
                const double hf = levelOf(hy, t, end + 0.02) - hfSteady;
                double gap = 0, run = 0;
                for (double u = t; u + 0.001 <= t + 0.4; u += 0.001)
                {
                    run = db(peakOf(y, u, u + 0.001)) < -60 && db(peakOf(afterRef, u, u + 0.001)) > -50 ? run + 0.001 : 0;
                    gap = std::max(gap, run);
                }
                char text[200];
                std::snprintf(text, sizeof text, " | %s peak %+.1f hf %+.1f gap %.0f ms", s.what[c].c_str(), peak, hf,
                              gap * 1000);
                line += text;
                if (peak > 6.0)
                    flags += " peak-" + s.what[c];
                // The plain insert and delete set what the engine's own fades over an edit give.
                if (&s == &all.front())
                {
                    plainGap = std::max(plainGap, gap);
                    plainHf = std::max(plainHf, hf);
                }
                else
                {
                    if (hf > std::max(30.0, plainHf + 6.0))
                        flags += " hf-" + s.what[c];
                    if (gap > plainGap + 0.005)
                        flags += " gap-" + s.what[c];
                }
            }
            const double last = s.changes.back().first + 1.5;
            const double settle = levelOf(y, last, last + 0.2) - levelOf(refs.back(), last, last + 0.2);
            const double left = leftOver(y, refs.back(), last, last + 0.2);
            // After the note the state built fresh has fallen silent but for a reverb's tail.
            const double quiet = levelOf(y, seconds + 0.5, seconds + 0.7);
            const double quietRef = levelOf(refs.back(), seconds + 0.5, seconds + 0.7);
            // What is left of the state built fresh is shown, not flagged: a reverb inserted later
            // than the fresh one runs its own modulation later too.
            // Below -120 dBFS both are silence, whatever their figures.
            if (std::fabs(settle) > 1.0 && std::max(levelOf(y, last, last + 0.2), levelOf(refs.back(), last, last + 0.2)) > -120.0)
                flags += " unsettled";
            if (quiet > std::max(quietRef + 10.0, -120.0))
                flags += " sounds-on";
            if (y.nonFiniteAt >= 0)
                flags += " not-finite";
            std::printf("edit %s %6.0f block %d %s%s | settle %+.2f dB left %.0f dB | after the note %.0f dBFS (fresh "
                        "%.0f)%s%s\n",
                        engineName, rate, g_block, s.name.c_str(), line.c_str(), settle, left, quiet, quietRef,
                        flags.empty() ? "" : " FLAG", flags.c_str());
            std::fflush(stdout);
        }
    }

    // ---- --save ---------------------------------------------------------------------------------
    static std::string describe(E& e)
    {
        std::string out;
        for (auto* m : e.modules())
        {
            out += std::string(out.empty() ? "" : " ") + m->moduleName();
            if (m->getChannelMode() == 1)
                out += ":mono";
            float level = 0;
            if (m->getFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, &level) && level != 0)
                out += ":" + std::to_string(static_cast<int>(level)) + "dB";
            bool half = false;
            if (m->getBool(kHalfRate, &half) && half)
                out += ":half";
            if (m->routingKind() == 3)
            {
                float mix = 0, a = 0, b = 0;
                bool inv = false;
                m->getFloat(OVX_PARAM_MERGE_MIX, &mix);
                m->getFloat(OVX_PARAM_MERGE_PAN_A, &a);
                m->getFloat(OVX_PARAM_MERGE_PAN_B, &b);
                m->getBool(OVX_PARAM_MERGE_INVERT, &inv);
                char text[80];
                std::snprintf(text, sizeof text, "(%g,%g,%g,%s)", mix, a, b, inv ? "inv" : "-");
                out += text;
            }
        }
        return out;
    }
    static std::vector<unsigned char> chunkOf(E& e)
    {
        unsigned char* bytes = nullptr;
        int size = 0;
        e.getPreset(&bytes, &size);
        std::vector<unsigned char> out(bytes, bytes + std::max(size, 0));
        delete[] bytes;
        return out;
    }
    static void save(const char* engineName, double rate)
    {
        Layout c;
        c.pre = {"amp_01"};
        c.a = {"convolver:half"};
        c.b = {"reverb_2:mono", "delay"};
        c.levelB = -6;
        c.mix = 30;
        c.panA = 20;
        c.panB = 80;
        c.invert = true;
        const std::vector<double> in = sineInput(rate, 1.5);
        Fresh built(rate);
        if (!build(built.engine, c))
        {
            std::printf("save %s %6.0f not built FLAG\n", engineName, rate);
            return;
        }
        const std::string want = describe(built.engine);
        const std::vector<unsigned char> chunk = chunkOf(built.engine);
        built.settle();
        const Stereo reference = play(built.engine, rate, in);
        auto check = [&](const char* how, const std::vector<unsigned char>& bytes) {
            Fresh f(rate);
            const bool loaded = f.engine.setPreset(bytes.data(), static_cast<int>(bytes.size()), false);
            const std::string got = describe(f.engine);
            f.settle();
            const Stereo y = play(f.engine, rate, in);
            const double left = leftOver(y, reference, 0.5, 1.4);
            std::printf("save %s %6.0f %s: %s | %s | left %.0f dB%s\n", engineName, rate, how, loaded ? "loaded" : "refused",
                        got.c_str(), left, !loaded || got != want || left > -60 || y.nonFiniteAt >= 0 ? " FLAG" : "");
        };
        std::printf("save %s %6.0f built: %s\n", engineName, rate, want.c_str());
        check("chunk", chunk);
        // Through a user bank and its program file, as an export and an import carry it.
        ovxPresetManager* pm = built.engine.getPresetManager();
        const int bank = pm->newBank();
        const int id = bank < 0 ? -1 : pm->savePresetToBank("", bank, "split", -1, chunk.data(), static_cast<int32_t>(chunk.size()));
        const std::string path = ovxBenchInstallation::get().folder + "/split.program";
        std::vector<unsigned char> fromFile;
        if (id >= 0 && pm->exportPreset(bank, id, path))
        {
            std::ifstream file(path, std::ios::binary);
            std::vector<unsigned char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            PRESET_HEADER header{};
            if (image.size() >= sizeof header)
            {
                std::memcpy(&header, image.data(), sizeof header);
                if (header.iDataLength > 0 && sizeof header + std::size_t(header.iDataLength) <= image.size())
                    fromFile.assign(image.begin() + sizeof header, image.begin() + sizeof header + header.iDataLength);
            }
        }
        if (fromFile.empty())
            std::printf("save %s %6.0f program file: not written or not read (bank %d id %d) FLAG\n", engineName, rate, bank, id);
        else
            check("program file", fromFile);
        if (bank >= 0)
            pm->deleteBank(bank);
        std::fflush(stdout);
    }

    // ---- --reach --------------------------------------------------------------------------------
    // Which module of a split chain a host's automation and a MIDI mapping set: the same module in
    // branch A, in branch B and after the merge, each of its automatable parameters set by the host
    // (normalised 0.3) and by a controller mapped to the module in branch B (value 100 of 127).
    static void reach(const std::string& x, const char* engineName, double rate)
    {
        Fresh f(rate);
        E& e = f.engine;
        Layout c;
        c.a = c.b = c.post = {x};
        if (!build(e, c))
        {
            std::printf("reach %-22s %s %6.0f not built FLAG\n", x.c_str(), engineName, rate);
            return;
        }
        std::vector<int> places;
        for (std::size_t p = 0; p < e.modules().size(); ++p)
            if (x == e.modules()[p]->moduleName())
                places.push_back(static_cast<int>(p));
        const char* where[] = {"A", "B", "after"};
        auto values = [&](int id) {
            std::vector<float> v;
            for (int p : places)
            {
                float value = 0;
                e.modules()[static_cast<std::size_t>(p)]->getFloat(id, &value);
                v.push_back(value);
            }
            return v;
        };
        auto changed = [&](const std::vector<float>& before, const std::vector<float>& now) {
            std::string out;
            for (std::size_t k = 0; k < before.size() && k < 3; ++k)
                if (before[k] != now[k])
                    out += std::string(out.empty() ? "" : "+") + where[k];
            return out.empty() ? std::string("none") : out;
        };
        int tried = 0;
        for (int index = 0; index < e.getAutomatableParameterCount(); ++index)
        {
            const STOCK_PARAMETER* record = e.getAutomatableParameter(index);
            const int id = g_ovxAutomatableParameterIds[index];
            float probe = 0;
            Module* first = e.modules()[static_cast<std::size_t>(places[0])];
            if (!record || record->iType != OVX_PARAM_FLOAT || !first->getFloat(id, &probe))
                continue;
            ++tried;
            // Each from the bottom of its range: ids that share a setting (an amp's two output
            // levels) start apart from what the host and the controller set.
            for (int p : places)
                e.modules()[static_cast<std::size_t>(p)]->setFloat(id, record->fMin);
            const std::vector<float> start = values(id);
            e.setHostAutomationFloat_0_1(index, 0.3f);
            const std::vector<float> host = values(id);
            e.setParamMapEntry(places[1], id, 0xB0, 20);
            e.processMidiMessage(0xB0, 20, 100);
            const std::vector<float> midi = values(id);
            e.setParamMapEntry(places[1], id, -1, -1);
            const std::string hostSet = changed(start, host), midiSet = changed(host, midi);
            std::printf("reach %-22s %s %6.0f id %3d %-24s host sets %-6s MIDI mapped to B sets %-6s%s\n", x.c_str(),
                        engineName, rate, id, record->pszName ? record->pszName : "", hostSet.c_str(), midiSet.c_str(),
                        midiSet != "B" ? " FLAG" : "");
        }
        if (tried == 0)
            std::printf("reach %-22s %s %6.0f no automatable float parameter\n", x.c_str(), engineName, rate);
        std::fflush(stdout);
    }

    // ---- --odd ----------------------------------------------------------------------------------
    struct Record
    {
        std::string name;
        std::vector<unsigned char> bytes;   // the whole record
    };
    static std::vector<Record> recordsOf(const std::vector<unsigned char>& chunk, std::vector<unsigned char>& head)
    {
        int32_t entries = 0;
        std::memcpy(&entries, chunk.data() + 72, 4);
        std::size_t p = 76 + 16 * std::size_t(std::max(entries, 0));
        head.assign(chunk.begin(), chunk.begin() + static_cast<long>(p));
        std::vector<Record> out;
        while (p + 40 <= chunk.size())
        {
            int32_t length = 0;
            std::memcpy(&length, chunk.data() + p + 36, 4);
            const std::size_t end = p + 40 + std::size_t(length);
            out.push_back({reinterpret_cast<const char*>(chunk.data() + p),
                           std::vector<unsigned char>(chunk.begin() + static_cast<long>(p), chunk.begin() + static_cast<long>(end))});
            p = end;
        }
        return out;
    }
    static void odd(const char* engineName, double rate)
    {
        // The records of a whole chain with a split and a reverb in each branch, no map entries.
        Fresh source(rate);
        Layout whole;
        whole.pre = {"amp_01"};
        whole.a = {"reverb_2"};
        whole.b = {"delay"};
        if (!build(source.engine, whole))
        {
            std::printf("odd %s %6.0f not built FLAG\n", engineName, rate);
            return;
        }
        std::vector<unsigned char> head;
        const std::vector<Record> rec = recordsOf(chunkOf(source.engine), head);
        // No map entries: they would name the whole chain's positions.
        head.resize(76);
        std::memset(head.data() + 72, 0, 4);
        auto find = [&](const char* name) {
            for (const Record& r : rec)
                if (r.name == name)
                    return r;
            return Record{};
        };
        const Record amp = find("amp_01"), A = find("utl_splitter_a"), B = find("utl_splitter_b"),
                     M = find("utl_splitter_merge"), rv = find("reverb_2"), dl = find("delay");
        Record unknown = rv, cut = rv;
        std::memset(unknown.bytes.data(), 0, 32);
        std::strcpy(reinterpret_cast<char*>(unknown.bytes.data()), "no_such_module");
        cut.bytes.resize(40 + 8);   // the blob's head only, its lengths still the whole blob's
        struct Case
        {
            const char* name;
            std::vector<Record> records;
        };
        const std::vector<Case> cases = {
            {"merge without splitters", {amp, M}},
            {"merge without splitters before the amp", {M, amp}},
            {"splitters without merge", {amp, A, rv, B, dl}},
            {"splitter A without B", {amp, A, rv, M}},
            {"splitter B without A", {amp, B, dl, M}},
            {"merge before its splitters", {amp, M, A, rv, B, dl}},
            {"B before A", {amp, B, dl, A, rv, M}},
            {"nested splitters", {amp, A, rv, A, B, dl, B, M, M}},
            {"two groups in a row", {amp, A, rv, B, M, A, B, dl, M}},
            {"branch A only an unknown module", {amp, A, unknown, B, dl, M}},
            {"branch A only a cut record", {amp, A, cut, B, dl, M}},
            {"cut record last", {amp, A, B, dl, M, cut}},
        };
        const double seconds = 2.0;
        const std::vector<double> in = sineInput(rate, seconds + 1.5, seconds);
        Layout dryLayout;
        dryLayout.split = false;
        const double dry = levelOf(render(dryLayout, rate, in), 0.5, 1.5);
        for (const Case& c : cases)
        {
            std::vector<unsigned char> chunk = head;
            for (const Record& r : c.records)
                chunk.insert(chunk.end(), r.bytes.begin(), r.bytes.end());
            Fresh f(rate);
            const bool loaded = f.engine.setPreset(chunk.data(), static_cast<int>(chunk.size()), false);
            const std::string held = describe(f.engine);
            f.settle();
            const Stereo y = play(f.engine, rate, in);
            const double level = levelOf(y, 0.5, 1.5) - dry, after = levelOf(y, seconds + 1.0, seconds + 1.4);
            std::printf("odd %s %6.0f %-40s %s: %s | level %+.1f dB re dry, 1 s after the note %.0f dBFS%s\n", engineName,
                        rate, c.name, loaded ? "loaded" : "refused", held.c_str(), level, after,
                        y.nonFiniteAt >= 0 ? " FLAG not-finite" : "");
            std::fflush(stdout);
        }
    }
};
} // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    bool modules = false, law = false, edit = false, save = false, odd = false, reach = false;
    std::vector<double> rates = {48000.0, 96000.0};
    const auto own = [&](const std::string& arg, int& i) {
        if (arg == "--modules")
            modules = true;
        else if (arg == "--law")
            law = true;
        else if (arg == "--edit")
            edit = true;
        else if (arg == "--save")
            save = true;
        else if (arg == "--odd")
            odd = true;
        else if (arg == "--reach")
            reach = true;
        else if (arg == "--rate" && i + 1 < argc)
            rates = {std::stod(argv[++i])};
        else if (arg == "--block" && i + 1 < argc)
            g_block = std::stoi(argv[++i]);
        else
            return false;
        return true;
    };
    if (!command.start(argc, argv,
                       "ovxRoutingProbe --data <data folder> [--modules] [--law] [--edit] [--save] [--odd] [--reach] "
                       "[--rate R] "
                       "[--rt|--md] [--block N] [--shard K/N] [module...]",
                       own))
        return 2;
    if (!modules && !law && !edit && !save && !odd && !reach)
        modules = law = edit = save = odd = reach = true;
    command.copyFactoryBanks();
    for (double rate : rates)
    {
        auto each = [&](auto probe) {
            if (command.realtime)
                probe(Probe<float, 0>{}, "RT");
            if (command.mixdown)
                probe(Probe<double, 1>{}, "MD");
        };
        if (law)
            each([&](auto p, const char* e) { p.law(e, rate); });
        if (save)
            each([&](auto p, const char* e) { p.save(e, rate); });
        if (odd)
            each([&](auto p, const char* e) { p.odd(e, rate); });
        if (edit)
            each([&](auto p, const char* e) { p.edit(e, rate); });
        if (modules)
            for (const std::string& m : command.modulesToProbe())
                if (m != "vsthost" && m.rfind("utl_splitter", 0) != 0)
                    each([&](auto p, const char* e) { p.modules(m, e, rate); });
        if (reach)
            for (const std::string& m : command.modulesToProbe())
                if (m != "vsthost" && m.rfind("utl_splitter", 0) != 0)
                    each([&](auto p, const char* e) { p.reach(m, e, rate); });
    }
    return 0;
}
