// What a knob turned while a note sounds does to the output: every catalogue module (or those named)
// alone in a fresh engine at 48 kHz (output limiter off, the module's fades run out), in both
// engines, host blocks of 64 and 256 frames, a 220 Hz sine at -20 dBFS from the start. Each ranged
// float parameter the module answers, and each coefficient its tweak pages offer, starts at one
// end of its range; at 0.5 s it goes to the other end and at 1.0 s back, either in one set or as a
// sweep of one set a block over 200 ms, between blocks as a host's automation or a panel sets it.
// The references are the same note with the knob held at either end (settled from 2 s on).
//
// One line a module, engine, parameter, block and way, with, for the move there and the move back:
//   peak   the loudest sample from the first set to 50 ms after the last, in dB over the louder of
//          the two steady peaks (a click, a pop, a burst shows far above what the knob means);
//   hf     the power above 10 kHz from the first set to 20 ms after the last, in dB over the louder
//          steady power there (floored at -90 dBFS, as the peak of a sine of that power);
//   dip    the quietest 5 ms in the peak's span, in dB under the quieter steady level (a hole);
// and `settle`, the level of 2.0 to 2.2 s (the run's last 0.2 s, `--run S` makes it S seconds long)
// against the held knob's over the same span, in dB.
// A line ends in FLAG with the reasons where a peak lies more than 12 dB over, an hf more than
// 30 dB, a dip more than 20 dB under, the output is not finite, or it has not settled within 1 dB; `engines` lines follow where
// the two engines' figures for the same move differ by more than 10 dB.
//   ovxKnobProbe --data build/bin/data [module...]     (none: the whole catalogue)

#include "Snd3Catalogue.h"
#include "ovxBenchInstallation.h"
#include "ovxFactoryPhrase.h"
#include "ovxProbeCommand.h"
#include "ovxReview.h"
#include "ovxTweakPages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
using ovxReview::kPi;
using ovxReview::kRate;
using ovxReview::highBand;
using ovxReview::levelOf;
using ovxReview::peakOf;
constexpr double kFrequency = 220.0;
constexpr double kLevel = -20.0;
constexpr double kMoveAt = 0.5, kBackAt = 1.0, kSweepSeconds = 0.2;
constexpr double kPeakWindow = 0.050, kHfWindow = 0.020, kDipWindow = 0.005;
constexpr double kReferenceSeconds = 2.5;
// The settled level is taken over the run's last 0.2 s (`--run` lengthens it from 2.2 s).
double g_runSeconds = 2.2;
constexpr double kHfFloorDb = -90.0;
constexpr int kBlocks[] = {64, 256};

std::size_t at(double seconds) { return static_cast<std::size_t>(std::lround(seconds * kRate)); }
double db(double x) { return x > 1e-30 ? 20.0 * std::log10(x) : -300.0; }

// One knob: a module parameter by id, or a tweak page's coefficient (written into the stored value
// and the running copy, as the page's editor writes it).
struct Knob
{
    std::string name;
    double low = 0, high = 0;
    int id = -1;        // a parameter; -1: a coefficient page
    int page = -1;      // the coefficient page's index among the module's pages
};

template <typename tFLOAT, int tQUALITYMODE>
using Engine = ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE>;

// A pages list without a window.
class Pages : public tweakModuleDialog
{
};

void setKnob(Sn_miscCoreAccess& module, const Knob& knob, double value)
{
    if (knob.id >= 0)
    {
        module.setFloat(knob.id, static_cast<float>(value));
        return;
    }
    Pages pages;
    module.buildTweakPages(&pages);
    const ovxTweakPage& page = pages.pages()[static_cast<std::size_t>(knob.page)];
    *page.coefficient = static_cast<float>(value);
    if (page.liveCoefficient != nullptr)
        *page.liveCoefficient = static_cast<float>(value);
}

template <typename tFLOAT, int tQUALITYMODE>
std::vector<Knob> knobsOf(const std::string& name)
{
    std::vector<Knob> knobs;
    ovxFormatWrapperLive wrapper;
    Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    if (!engine.appendModule(name))
        return knobs;
    Sn_miscCoreAccess& module = *engine.modules().back();
    const ovxStockParameterTable& stock = engine.stockParameters();
    for (int id : ovxReview::rangedFloatParameters(module, stock))
    {
        Knob k;
        k.id = id;
        k.name = std::to_string(id) + (stock[id].pszName ? std::string(":") + stock[id].pszName : std::string());
        k.low = stock[id].fMin;
        k.high = stock[id].fMax;
        knobs.push_back(k);
    }
    Pages pages;
    if (module.buildTweakPages(&pages))
        for (std::size_t p = 0; p < pages.pages().size(); ++p)
        {
            const ovxTweakPage& page = pages.pages()[p];
            if (!ovxReview::isCoefficientKnob(page))
                continue;
            Knob k;
            k.page = static_cast<int>(p);
            k.name = ovxReview::coefficientKnobName(page);
            k.low = page.low;
            k.high = page.high;
            knobs.push_back(k);
        }
    return knobs;
}

struct Output
{
    std::vector<double> left, right;
    double nonFiniteAt = -1;   // seconds; -1: finite throughout
};

// The sine through the module, the knob set by `schedule` (a value for a block starting at a
// sample, NaN for no set) before each block.
template <typename tFLOAT, int tQUALITYMODE>
Output run(const std::string& name, const Knob& knob, double start, int block, double seconds,
           const std::function<double(std::size_t)>& schedule)
{
    Output out;
    ovxFormatWrapperLive wrapper;
    Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    if (!engine.appendModule(name))
        return out;
    Sn_miscCoreAccess& module = *engine.modules().back();
    setKnob(module, knob, start);
    engine.finishRamps();
    for (auto* each : engine.modules())
        ovxReview::runOutFades(*each);
    // Whole blocks to the end, so that no unplayed tail lies in a measured span.
    const std::size_t b = static_cast<std::size_t>(block);
    const std::size_t n = (at(seconds) + b - 1) / b * b, ramp = at(0.002);
    const double a = std::pow(10.0, kLevel / 20.0);
    out.left.assign(n, 0.0);
    out.right.assign(n, 0.0);
    std::vector<float> l(static_cast<std::size_t>(block)), r(static_cast<std::size_t>(block));
    for (std::size_t from = 0; from + static_cast<std::size_t>(block) <= n; from += static_cast<std::size_t>(block))
    {
        const double value = schedule(from);
        if (!std::isnan(value))
            setKnob(module, knob, value);
        for (int i = 0; i < block; ++i)
        {
            const std::size_t k = from + static_cast<std::size_t>(i);
            const double fade = k < ramp ? 0.5 - 0.5 * std::cos(kPi * double(k) / double(ramp)) : 1.0;
            l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] =
                static_cast<float>(fade * a * std::sin(2.0 * kPi * kFrequency * double(k) / kRate));
        }
        float* io[2] = {l.data(), r.data()};
        engine.processReplacing(io, io, block);
        for (int i = 0; i < block; ++i)
        {
            const std::size_t k = from + static_cast<std::size_t>(i);
            double vl = l[static_cast<std::size_t>(i)], vr = r[static_cast<std::size_t>(i)];
            if (!std::isfinite(vl) || !std::isfinite(vr))
            {
                if (out.nonFiniteAt < 0)
                    out.nonFiniteAt = double(k) / kRate;
                vl = vr = 0.0;
            }
            out.left[k] = vl;
            out.right[k] = vr;
        }
    }
    return out;
}

struct Figures
{
    std::vector<double> hfLeft, hfRight;
};

struct Reference
{
    double peakDb, levelDb, hfDb;
    Output y;
};

template <typename tFLOAT, int tQUALITYMODE>
Reference reference(const std::string& name, const Knob& knob, double value)
{
    Reference ref;
    const double seconds = std::max(kReferenceSeconds, g_runSeconds);
    ref.y = run<tFLOAT, tQUALITYMODE>(name, knob, value, 256, seconds, [](std::size_t) { return NAN; });
    ref.peakDb = db(peakOf(ref.y, 2.0, kReferenceSeconds));
    ref.levelDb = db(levelOf(ref.y.left, ref.y.right, 2.0, kReferenceSeconds));
    ref.hfDb = db(levelOf(highBand(ref.y.left), highBand(ref.y.right), 2.0, kReferenceSeconds));
    return ref;
}

struct Move
{
    double peak[2], hf[2], dip[2], settle;
    double nonFiniteAt;
};

std::map<std::string, Move> g_moves;   // "module knob block way" -> the real-time engine's figures

template <typename tFLOAT, int tQUALITYMODE>
void probeKnob(const std::string& name, const char* engineName, const Knob& knob)
{
    const Reference low = reference<tFLOAT, tQUALITYMODE>(name, knob, knob.low);
    const Reference high = reference<tFLOAT, tQUALITYMODE>(name, knob, knob.high);
    std::printf("%s %s %s steady low %.1f/%.1f/%.1f high %.1f/%.1f/%.1f (peak/level/hf dBFS)%s\n", name.c_str(),
                engineName, knob.name.c_str(), low.peakDb, low.levelDb, low.hfDb, high.peakDb, high.levelDb, high.hfDb,
                low.y.nonFiniteAt >= 0 || high.y.nonFiniteAt >= 0 ? " FLAG not-finite-held" : "");
    const double steadyPeak = std::max(low.peakDb, high.peakDb);
    for (int block : kBlocks)
        for (int sweep = 0; sweep < 2; ++sweep)
        {
            const std::size_t moveAt = at(kMoveAt), backAt = at(kBackAt), span = at(kSweepSeconds);
            const std::size_t b = static_cast<std::size_t>(block);
            // The first block starting at or after each move, and the last set of each.
            const std::size_t first[2] = {(moveAt + b - 1) / b * b, (backAt + b - 1) / b * b};
            std::size_t last[2] = {first[0], first[1]};
            if (sweep)
                for (int m = 0; m < 2; ++m)
                    last[m] = (first[m] + span) / b * b;
            auto schedule = [&](std::size_t from) -> double {
                for (int m = 0; m < 2; ++m)
                    if (from >= first[m] && from <= last[m])
                    {
                        const double t = last[m] == first[m] ? 1.0 : double(from - first[m]) / double(last[m] - first[m]);
                        const double fromValue = m == 0 ? knob.low : knob.high, toValue = m == 0 ? knob.high : knob.low;
                        return fromValue + (toValue - fromValue) * t;
                    }
                return NAN;
            };
            const Output y = run<tFLOAT, tQUALITYMODE>(name, knob, knob.low, block, g_runSeconds, schedule);
            const std::vector<double> hl = highBand(y.left), hr = highBand(y.right);
            // OVX_KNOB_DUMP=folder: the left output of each move as raw doubles, for a closer look.
            if (const char* dump = std::getenv("OVX_KNOB_DUMP"))
            {
                const std::string path = std::string(dump) + "/" + name + "_" + engineName + "_" +
                                         knob.name.substr(0, knob.name.find(':')) + "_" + std::to_string(block) +
                                         (sweep ? "_sweep" : "_step") + ".f64";
                if (std::FILE* f = std::fopen(path.c_str(), "wb"))
                {
                    std::fwrite(y.left.data(), sizeof(double), y.left.size(), f);
                    std::fclose(f);
                }
            }
            Move mv{};
            mv.nonFiniteAt = y.nonFiniteAt;
            for (int m = 0; m < 2; ++m)
            {
                const double s = double(first[m]) / kRate, e = double(last[m]) / kRate;
                mv.peak[m] = db(peakOf(y, s, e + kPeakWindow)) - steadyPeak;
                const double steadyHf = std::max({low.hfDb, high.hfDb, kHfFloorDb});
                mv.hf[m] = db(levelOf(hl, hr, s, e + kHfWindow)) - steadyHf;
                // The quietest 5 ms (a 5 ms step) in the same span as the peak, under the quieter
                // steady level: a line or a stage cleared by the set leaves a hole.
                double quietest = 1e300;
                for (double t = s; t + kDipWindow <= e + kPeakWindow; t += kDipWindow)
                    quietest = std::min(quietest, levelOf(y.left, y.right, t, t + kDipWindow));
                mv.dip[m] = db(quietest) - std::min(low.levelDb, high.levelDb);
            }
            const double settleFrom = g_runSeconds - 0.2;
            mv.settle = db(levelOf(y.left, y.right, settleFrom, g_runSeconds)) -
                        db(levelOf(low.y.left, low.y.right, settleFrom, g_runSeconds));
            std::string flags;
            for (int m = 0; m < 2; ++m)
            {
                const char* which = m == 0 ? "there" : "back";
                if (mv.peak[m] > 12.0)
                    flags += std::string(" peak-") + which;
                if (mv.hf[m] > 30.0)
                    flags += std::string(" hf-") + which;
                if (mv.dip[m] < -20.0)
                    flags += std::string(" dip-") + which;
            }
            if (y.nonFiniteAt >= 0)
                flags += " not-finite@" + std::to_string(y.nonFiniteAt);
            else if (std::fabs(mv.settle) > 1.0)
                flags += " unsettled";
            std::printf("%s %s %s block %d %s | peak %+.1f %+.1f | hf %+.1f %+.1f | settle %+.2f | dip %+.1f %+.1f%s%s\n",
                        name.c_str(), engineName, knob.name.c_str(), block, sweep ? "sweep" : "step", mv.peak[0],
                        mv.peak[1], mv.hf[0], mv.hf[1], mv.settle, mv.dip[0], mv.dip[1], flags.empty() ? "" : " FLAG",
                        flags.c_str());
            const std::string key = name + " " + knob.name + " " + std::to_string(block) + (sweep ? " sweep" : " step");
            if (tQUALITYMODE == 0)
                g_moves[key] = mv;
            else if (g_moves.count(key))
            {
                const Move& rt = g_moves[key];
                std::string apart;
                for (int m = 0; m < 2; ++m)
                {
                    if (std::fabs(rt.peak[m] - mv.peak[m]) > 10.0)
                        apart += " peak";
                    if (std::fabs(rt.hf[m] - mv.hf[m]) > 10.0 && std::max(rt.hf[m], mv.hf[m]) > 10.0)
                        apart += " hf";
                }
                if (std::fabs(rt.settle - mv.settle) > 10.0)
                    apart += " settle";
                if ((rt.nonFiniteAt >= 0) != (mv.nonFiniteAt >= 0))
                    apart += " finite";
                if (!apart.empty())
                    std::printf("%s engines %s block %d %s FLAG apart:%s\n", name.c_str(), knob.name.c_str(), block,
                                sweep ? "sweep" : "step", apart.c_str());
            }
            std::fflush(stdout);
        }
}

template <typename tFLOAT, int tQUALITYMODE>
void probe(const std::string& name, const char* engineName, const std::vector<std::string>& only)
{
    for (const Knob& knob : knobsOf<tFLOAT, tQUALITYMODE>(name))
        if (only.empty() || std::find(only.begin(), only.end(), knob.name.substr(0, knob.name.find(':'))) != only.end())
            probeKnob<tFLOAT, tQUALITYMODE>(name, engineName, knob);
}
} // namespace

int main(int argc, char** argv)
{
    std::string data;
    std::vector<std::string> modules, only;
    bool realtime = true, mixdown = true;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--data" && i + 1 < argc)
            data = argv[++i];
        else if (arg == "--knob" && i + 1 < argc)
            only.push_back(argv[++i]);   // a parameter id, or "page"
        else if (arg == "--list")
        {
            for (const std::string& m : snd3ModuleNames())
                std::printf("%s\n", m.c_str());
            return 0;
        }
        else if (arg == "--run" && i + 1 < argc)
            g_runSeconds = std::max(2.2, std::stod(argv[++i]));
        else if (arg == "--rt")
            mixdown = false;
        else if (arg == "--md")
            realtime = false;
        else
            modules.push_back(arg);
    }
    if (data.empty())
    {
        std::fprintf(stderr, "usage: ovxKnobProbe --data <data folder> [--knob ID]... [--rt|--md] [--run S] [--list] "
                             "[module...]\n");
        return 2;
    }
    ovxBenchInstallation::get().linkFactoryContent(std::filesystem::absolute(data).string());
    if (modules.empty())
        modules = snd3ModuleNames();
    for (const std::string& m : modules)
    {
        if (realtime)
            probe<float, 0>(m, "RT", only);
        if (mixdown)
            probe<double, 1>(m, "MD", only);
    }
    return 0;
}
