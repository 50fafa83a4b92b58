// What every knob of every panel shows against what its module does: the table of
// tools/review/display_table.py (each knob's module, parameter id, scale, range, default and value
// tip, one line each) on standard input, each module alone in a fresh engine at 48 kHz, both
// engines, its fades run out. By the unit its tip shows:
//   dB   the module's gain at 31.5 Hz to 16 kHz (octaves, a -40 dBFS sine settled 60 ms, then 40 ms
//        by a Hann-windowed DFT) with the knob at its ends and 6 dB either side of its reference
//        (0 dB, or its default where 0 lies outside), over the gain at the reference: a level
//        changes every octave by the difference shown (spread under 0.1 dB), a tone control its
//        most-changed octave by at most that; a change none of the octaves shows (an echo's level,
//        which comes after the sine) is listed as unseen;
//   ms   a delay, a pre-delay or an echo time: where the response to an impulse with the knob at a
//        quarter and at half of its range first parts from the response with the knob at its top
//        (there the nearer setting's delayed sound arrives), the two times' difference against the
//        difference shown; an attack, a release or a reverb's length is no delay and is listed only;
//   %    a share of a mix: how far the output goes from its one end to its other, with the knob at 25,
//        50 and 75 % of its range (a 220 Hz sine at -20 dBFS, by least squares against the line
//        between the ends' outputs), and what of it lies off that line;
//   the rest (Hz, plain numbers) listed, with the probe that measures it where there is one.
// A host's value of the knob's parameter, where it has an automation index, goes out and back
// through the normalised value (0 to 1 in tenths, and the value read back set again 100 times),
// and the panel's range against the host's: a host reaching other ends than the knob does is shown.
// FLAG where a level lies more than 0.2 dB off what the knob shows, a tone control's largest change
// more than 0.5 dB beyond it, a delay 1 % or half a millisecond off, a share 2 % off its way or off
// the line, or a host value drifts.
//   tools/review/display_table.py | ovxDisplayProbe --data build/bin/data [--rt|--md] [module...]

#include "ovxFactoryPhrase.h"
#include "ovxProbeCommand.h"
#include "ovxReview.h"

#include "ovxEditorAccess.h"
#include "ovxMidiMap.h"
#include "ovxStockParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using ovxReview::kPi;
constexpr double kRate = 48000.0;
constexpr double kOctaves[] = {31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

struct Knob
{
    std::string module, xrc, tip;
    int id = -1;
    double scale = 1, min = 0, max = 1, value = 0;
};
std::vector<Knob> gKnobs;

double db(double x) { return x > 1e-30 ? 20.0 * std::log10(x) : -600.0; }
const char* flag(bool bad) { return bad ? "  FLAG" : ""; }

// The knob's shown value as its tip prints it (the tip's one conversion), or the number alone.
std::string shown(const Knob& k, double v)
{
    char text[160];
    if (k.tip.find('%') != std::string::npos)
        std::snprintf(text, sizeof text, k.tip.c_str(), v);
    else
        std::snprintf(text, sizeof text, "%g", v);
    return text;
}

bool tipHas(const Knob& k, const char* unit) { return k.tip.find(unit) != std::string::npos; }

template <typename tFLOAT, int tQUALITYMODE>
struct Rig
{
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE> engine{&wrapper};
    ovxcModuleCore<tFLOAT, tQUALITYMODE>* module = nullptr;

    Rig(const std::string& name, const Knob& k, double shownValue)
    {
        engine.unprepareProcessing();
        engine.setExternalSampleRate(static_cast<float>(kRate));
        engine.prepareProcessing();
        if (!engine.appendModule(name))
            return;
        module = engine.modules().back();
        module->setFloat(k.id, static_cast<float>(shownValue * k.scale));
        engine.finishRamps();
        ovxReview::runOutFades(*module);
    }
    std::vector<double> play(const std::vector<double>& in)
    {
        engine.runOnSilence();
        return ovxReview::playBlocks(engine, in, module->moduleName(), false).left;
    }
};

// The module's gain at each octave with the knob at v, in dB; empty where the module is not there.
template <typename tFLOAT, int tQUALITYMODE>
std::vector<double> octaveGains(const Knob& k, double v)
{
    Rig<tFLOAT, tQUALITYMODE> rig(k.module, k, v);
    if (!rig.module)
        return {};
    const double a = std::pow(10.0, -40.0 / 20.0);
    const std::size_t settle = static_cast<std::size_t>(0.06 * kRate), take = static_cast<std::size_t>(0.04 * kRate);
    std::vector<double> x;
    for (double f : kOctaves)
        for (std::size_t i = 0; i < settle + take; ++i)
            x.push_back(a * std::sin(2.0 * kPi * f * double(i) / kRate));
    const std::vector<double> y = rig.play(x);
    std::vector<double> gains;
    for (std::size_t n = 0; n < std::size(kOctaves); ++n)
    {
        const double f = kOctaves[n];
        const std::size_t from = n * (settle + take) + settle;
        double re = 0, im = 0;
        for (std::size_t i = 0; i < take; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(take));
            re += w * y[from + i] * std::cos(2.0 * kPi * f * double(i) / kRate);
            im += w * y[from + i] * std::sin(2.0 * kPi * f * double(i) / kRate);
        }
        gains.push_back(db(4.0 * std::sqrt(re * re + im * im) / double(take) / a));
    }
    return gains;
}

template <typename tFLOAT, int tQUALITYMODE>
void measureDb(const Knob& k, const char* engineName)
{
    const double reference = (k.min <= 0 && k.max >= 0) ? 0.0 : k.value;
    const std::vector<double> base = octaveGains<tFLOAT, tQUALITYMODE>(k, reference);
    if (base.empty())
        return;
    std::vector<double> values{k.min, reference - 6, reference + 6, k.max};
    for (double v : values)
    {
        if (v < k.min || v > k.max || v == reference)
            continue;
        const std::vector<double> g = octaveGains<tFLOAT, tQUALITYMODE>(k, v);
        double lo = 1e9, hi = -1e9, most = 0, at = 0;
        for (std::size_t n = 0; n < g.size(); ++n)
        {
            const double d = g[n] - base[n];
            lo = std::min(lo, d);
            hi = std::max(hi, d);
            if (std::fabs(d) > std::fabs(most))
                most = d, at = kOctaves[n];
        }
        const double meant = v - reference;
        const bool level = hi - lo < 0.1;
        const double measured = level ? 0.5 * (hi + lo) : most;
        // A part that comes later than the 100 ms of a sine (an echo) leaves the steady sines as
        // they were: listed as unseen, not flagged.
        const bool unseen = std::fabs(hi) < 0.01 && std::fabs(lo) < 0.01;
        const bool bad = !unseen && (level ? std::fabs(measured - meant) > 0.2
                                           : (std::fabs(measured) > std::fabs(meant) + 0.5 || measured * meant < 0));
        std::printf("%s %s %s %d dB | shows %s over %s | %s %+.2f dB (octaves %+.2f .. %+.2f, most at %.0f Hz)%s\n",
                    k.module.c_str(), engineName, k.xrc.c_str(), k.id, shown(k, v).c_str(), shown(k, reference).c_str(),
                    unseen ? "unseen, change" : level ? "level" : "tone, most", measured, lo, hi, at, flag(bad));
    }
}

// The first sample from 0.3 ms on where y and its reference part by more than 1e-4 of their
// peak, in ms: where the part of the sound that the knob moves arrives, the rest being the same.
double partingMs(const std::vector<double>& y, const std::vector<double>& reference)
{
    double peak = 0;
    for (std::size_t i = 0; i < y.size(); ++i)
        peak = std::max({peak, std::fabs(y[i]), std::fabs(reference[i])});
    for (std::size_t i = static_cast<std::size_t>(0.0003 * kRate); i < y.size(); ++i)
        if (std::fabs(y[i] - reference[i]) > 1e-4 * peak)
            return 1000.0 * double(i) / kRate;
    return -1;
}

template <typename tFLOAT, int tQUALITYMODE>
void measureMs(const Knob& k, const char* engineName)
{
    // Each setting against the knob at its far end: their responses part where the nearer
    // setting's moved sound arrives.
    const double v1 = k.min + 0.25 * (k.max - k.min), v2 = k.min + 0.5 * (k.max - k.min);
    const double meant = v2 - v1;
    std::vector<double> x(static_cast<std::size_t>((std::max(std::fabs(k.max), std::fabs(k.min)) / 1000.0 + 0.2) * kRate),
                          0.0);
    x[0] = 0.5;
    Rig<tFLOAT, tQUALITYMODE> a(k.module, k, v1), b(k.module, k, v2), far(k.module, k, k.max);
    if (!a.module || !b.module || !far.module)
        return;
    const std::vector<double> ya = a.play(x), yb = b.play(x), yFar = far.play(x);
    const double at1 = partingMs(ya, yFar), at2 = partingMs(yb, yFar);
    const double moved = at2 - at1;
    std::printf("%s %s %s %d ms | shows %s then %s, %.1f ms apart | the moved sound arrives at %.2f and %.2f ms, "
                "%+.2f ms apart%s\n",
                k.module.c_str(), engineName, k.xrc.c_str(), k.id, shown(k, v1).c_str(), shown(k, v2).c_str(), meant,
                at1, at2, moved, flag(at1 < 0 || at2 < 0 || std::fabs(moved - meant) > std::max(0.01 * std::fabs(meant), 0.5)));
}

// How far a percentage goes from its one end to its other: a 220 Hz sine at -20 dBFS for 0.25 s and
// 0.25 s after it, played with the knob at 0, 25, 50, 75 and 100 % of its range; the output at each
// setting set against the line between the outputs at the ends (the share of the way it goes, by
// least squares, and what of it lies off that line).
template <typename tFLOAT, int tQUALITYMODE>
void measurePercent(const Knob& k, const char* engineName)
{
    std::vector<double> x(static_cast<std::size_t>(0.5 * kRate), 0.0);
    for (std::size_t i = 0; i < x.size() / 2; ++i)
        x[i] = 0.1 * std::sin(2.0 * kPi * 220.0 * double(i) / kRate);
    auto play = [&](double v) {
        Rig<tFLOAT, tQUALITYMODE> rig(k.module, k, v);
        return rig.module ? rig.play(x) : std::vector<double>();
    };
    const std::vector<double> y0 = play(k.min), y1 = play(k.max);
    if (y0.empty() || y1.empty())
        return;
    double span = 0;
    for (std::size_t i = 0; i < y0.size(); ++i)
        span += (y1[i] - y0[i]) * (y1[i] - y0[i]);
    for (double share : {0.25, 0.5, 0.75})
    {
        const double v = k.min + share * (k.max - k.min);
        const std::vector<double> y = play(v);
        double along = 0;
        for (std::size_t i = 0; i < y.size(); ++i)
            along += (y[i] - y0[i]) * (y1[i] - y0[i]);
        const double t = span > 0 ? along / span : 0.0;
        double off = 0;
        for (std::size_t i = 0; i < y.size(); ++i)
        {
            const double e = y[i] - y0[i] - t * (y1[i] - y0[i]);
            off += e * e;
        }
        const double offShare = span > 0 ? std::sqrt(off / span) : 0.0;
        std::printf("%s %s %s %d %% | shows %s, %.0f %% of the way | goes %.1f %% of the way, %.1f %% of it off the "
                    "line between the ends%s\n",
                    k.module.c_str(), engineName, k.xrc.c_str(), k.id, shown(k, v).c_str(), 100.0 * share, 100.0 * t,
                    100.0 * offShare, flag(span <= 0 || std::fabs(t - share) > 0.02 || offShare > 0.02));
    }
}

// A host's value out and back: the normalised value set, read back and set from what was read.
template <typename tFLOAT, int tQUALITYMODE>
void measureHost(const Knob& k, const char* engineName)
{
    const STOCK_PARAMETER& record = ovxBuiltInStockParameter(k.id);
    if (record.iType != OVX_PARAM_FLOAT || record.fMin == record.fMax)
        return;
    const double panelLo = k.min * k.scale, panelHi = k.max * k.scale;
    const bool sameEnds = std::fabs(panelLo - record.fMin) < 1e-6 && std::fabs(panelHi - record.fMax) < 1e-6;
    int index = -1;
    for (int i = 0; i < OVX_AUTOMATABLE_PARAMETER_COUNT; ++i)
        if (g_ovxAutomatableParameterIds[i] == k.id)
            index = i;
    if (index < 0)
    {
        std::printf("%s %s %s %d host | not automated; a controller reaches %g .. %g, the knob %g .. %g%s\n",
                    k.module.c_str(), engineName, k.xrc.c_str(), k.id, double(record.fMin), double(record.fMax), panelLo,
                    panelHi, sameEnds ? "" : "  (other ends)");
        return;
    }
    Rig<tFLOAT, tQUALITYMODE> rig(k.module, k, k.value);
    if (!rig.module)
        return;
    double worst = 0, drift = 0;
    for (int t = 0; t <= 10; ++t)
    {
        const float x = static_cast<float>(t) / 10.0f;
        rig.engine.setHostAutomationFloat_0_1(index, x);
        const float y = rig.engine.getHostAutomationFloat_0_1_Now(index);
        worst = std::max(worst, std::fabs(double(y) - double(x)));
        float z = y;
        for (int n = 0; n < 100; ++n)
        {
            rig.engine.setHostAutomationFloat_0_1(index, z);
            z = rig.engine.getHostAutomationFloat_0_1_Now(index);
        }
        drift = std::max(drift, std::fabs(double(z) - double(y)));
    }
    std::printf("%s %s %s %d host | index %d, host %g .. %g, knob %g .. %g | back %.2g off, %.2g drift over 100 "
                "round trips%s%s\n",
                k.module.c_str(), engineName, k.xrc.c_str(), k.id, index, double(record.fMin), double(record.fMax),
                panelLo, panelHi, worst, drift, sameEnds ? "" : "  (other ends)", flag(worst > 1e-4 || drift > 1e-6));
}

const char* measuredElsewhere(const Knob& k)
{
    static const std::map<std::string, const char*> readout = {
        {"chorus", "ovxReadoutProbe"},      {"flanger", "ovxReadoutProbe"},   {"fx_03", "ovxReadoutProbe"},
        {"fx_tremolo", "ovxReadoutProbe"},  {"vibrato", "ovxReadoutProbe"},   {"wah", "ovxReadoutProbe"},
        {"fx_noisegate", "ovxReadoutProbe"}, {"utl_tuner", "ovxTunerProbe"},  {"utl_multi_tuner", "ovxTunerProbe"},
        {"compressor_tube", "ovxReadoutProbe"}, {"fx_auto_swell", "ovxReadoutProbe"},
        {"compressor2", "ovxReadoutProbe (threshold, ratio), ovxDynamicsProbe (attack, release)"},
        {"limiter", "ovxReadoutProbe (threshold), ovxDynamicsProbe (attack)"},
        {"compressor_simple", "ovxReadoutProbe (threshold), ovxDynamicsProbe (attack)"},
        {"eq8", "ovxReadoutProbe"},         {"stereo_delay", "ovxReadoutProbe"}, {"delay", "ovxReadoutProbe"}};
    const auto found = readout.find(k.module);
    return found == readout.end() ? "not measured" : found->second;
}

struct Probe
{
    template <typename tFLOAT, int tQUALITYMODE>
    void operator()(const std::string& name, const char* engineName)
    {
        for (const Knob& k : gKnobs)
        {
            if (k.module != name)
                continue;
            if (k.id < 0)
            {
                std::printf("%s %s %s -1 none | %s: set by the panel's own code\n", name.c_str(), engineName,
                            k.xrc.c_str(), k.tip.c_str());
                continue;
            }
            const bool delay = tipHas(k, " ms") && (tipHas(k, "elay") || tipHas(k, "Echo time"));
            if (tipHas(k, " dB"))
                measureDb<tFLOAT, tQUALITYMODE>(k, engineName);
            else if (delay)
                measureMs<tFLOAT, tQUALITYMODE>(k, engineName);
            else if (tipHas(k, "%%"))
                measurePercent<tFLOAT, tQUALITYMODE>(k, engineName);
            else
                std::printf("%s %s %s %d listed | %s | %s\n", name.c_str(), engineName, k.xrc.c_str(), k.id,
                            k.tip.empty() ? "(no tip)" : k.tip.c_str(), measuredElsewhere(k));
            measureHost<tFLOAT, tQUALITYMODE>(k, engineName);
            std::fflush(stdout);
        }
    }
};
} // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    if (!command.start(argc, argv, "display_table.py | ovxDisplayProbe --data <data folder> [--rt|--md] [module...]",
                       [](const std::string&, int&) { return false; }))
        return 2;
    setAutomationAvailable(true);
    std::string line;
    while (std::getline(std::cin, line))
    {
        const std::size_t bar = line.find(" | ");
        std::istringstream fields(line.substr(0, bar));
        Knob k;
        double log = 0;
        if (!(fields >> k.module >> k.xrc >> k.id >> k.scale >> k.min >> k.max >> k.value >> log))
            continue;
        k.tip = bar == std::string::npos ? "" : line.substr(bar + 3);
        gKnobs.push_back(k);
    }
    // The catalogue's modules that have a panel (the hosted plug-in hosts nothing in a probe).
    if (command.modules.empty())
        for (const std::string& m : command.namedOrPlayable())
            if (std::any_of(gKnobs.begin(), gKnobs.end(), [&](const Knob& k) { return k.module == m; }))
                command.modules.push_back(m);
    command.probeEach(Probe{});
    return 0;
}
