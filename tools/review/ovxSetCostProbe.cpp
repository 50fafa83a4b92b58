// What a parameter set costs the thread that makes it: every catalogue module (or those named)
// alone in a fresh engine's chain at 48 kHz, both engines, blocks of 256 frames, a 220 Hz sine at
// -20 dBFS. Every parameter the module answers and every coefficient its tweak pages offer is set,
// between blocks, three rounds over its points: a ranged float at its range's low end, its high
// end, its middle and one controller step above the middle; a whole number likewise (one step up),
// or at each of its values where it has at most 16; a switch off, on, off, on; a value whose record
// gives no range (only a panel or an editor sets it) to the value it holds, one a little off it and
// back, a switch of that kind flipped and back; a text it answers (a file's name) to the one it
// holds. By each way the program sets it:
//   host   the host's automation, normalised, as the plug-in's setParameter hands it to the engine
//          (the automatable parameters);
//   midi   a controller mapped to the parameter in the engine's MIDI map, its value scaled from
//          0..127 as a controller sends it (ranged floats; a switch flips at every message; whole
//          numbers have no MIDI scaling);
//   panel  the module's own set under the engine lock, as an editor's knob makes it (all);
//   page   a tweak page's coefficient written where its editor writes it (the set is a store; what
//          it costs shows in the next block).
// For each set: the time of the set call itself, the allocations and frees made inside it (the
// tests' allocation checker, on this thread), and the time of the next block as a ratio of the
// steady block's median (the second of two seconds of the sine before any set), and whether that
// block allocated. A line a module, engine, way and parameter gives, for each point, the median over
// the rounds of the set (us), the largest count of allocations/frees and the median next block's
// ratio, and ends in FLAG where a set allocates or frees, its next block allocates, or its set
// plus next block takes more than a quarter of a block's time (1.33 ms) or more than five times a
// steady block. Run it pinned to one core:
//   taskset -c 9 build/bin/ovxSetCostProbe --data build/bin/data [--rt|--md] [--way W] [--shard K/N] [module...]
// (no module: the whole catalogue; --way host, midi, panel or page: that way only).

#include "Snd3Catalogue.h"
#include "ovxAllocGuard.h"
#include "ovxFactoryPhrase.h"
#include "ovxFormatWrapper.h"
#include "ovxProbeCommand.h"
#include "ovxTweakPages.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int kRate = ovxFactoryPhrase::kRate;
constexpr int kBlock = 256;
constexpr double kPi = 3.14159265358979323846;
constexpr double kFrequency = 220.0;
constexpr double kAmplitude = 0.1;           // -20 dBFS
constexpr int kSteadyBlocks = 375;           // two seconds
constexpr int kBlocksBetween = 3;            // blocks played between two sets
constexpr int kRounds = 3;
constexpr double kBudgetUs = 1e6 * kBlock / kRate / 4.0;   // a quarter of a block: 1333 us
constexpr double kSteadyTimes = 5.0;
constexpr int kController = 20;              // the controller number the MIDI map entries learn
constexpr double kEveryValueUpTo = 16;       // a selector with this many steps or fewer: every value

enum class Way
{
    host,
    midi,
    panel,
    page
};
const char* wayName(Way w)
{
    switch (w)
    {
    case Way::host: return "host";
    case Way::midi: return "midi";
    case Way::panel: return "panel";
    default: return "page";
    }
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// A pages list without a window.
class Pages : public tweakModuleDialog
{
};

template <typename tFLOAT, int tQUALITYMODE>
using Engine = ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE>;

// One parameter or coefficient of the module and the four points it is set to.
struct Knob
{
    std::string name;
    int id = -1;      // a stock parameter; -1: a coefficient page
    int type = OVX_PARAM_FLOAT;
    int autoIndex = -1;
    double low = 0, high = 0;
    float* coefficient = nullptr;   // a page's stored value and its running copy
    float* liveCoefficient = nullptr;
    float original = 0;             // what it held before the probe, put back after it
    int originalInt = 0;
    bool originalBool = false;
    bool unranged = false;          // no range in its record: set by a panel or an editor only
    bool isText = false;            // a text (a file's name): set to the one it holds
    wxString text;
};

struct Point
{
    double value;
    std::string label;
};

std::vector<Point> pointsOf(const Knob& k)
{
    if (k.isText)
        return {{0, "held"}};
    // Without a range: the value it holds, one a little off it, and back.
    if (k.unranged)
    {
        if (k.type == OVX_PARAM_BOOL)
            return {{k.originalBool ? 0.0 : 1.0, "flip"}, {k.originalBool ? 1.0 : 0.0, "back"}};
        const double held = k.type == OVX_PARAM_INT ? k.originalInt : k.original;
        const double off = k.type == OVX_PARAM_INT ? held + 1 : held + std::max(0.01 * std::fabs(held), 0.01);
        return {{held, "held"}, {off, "off"}, {held, "back"}};
    }
    if (k.type == OVX_PARAM_BOOL)
        return {{0, "off"}, {1, "on"}, {0, "off"}, {1, "on"}};
    // A selector of a few values (a type, a voicing) is set to each of them: what one builds
    // another may not.
    if (k.type == OVX_PARAM_INT && k.high - k.low <= kEveryValueUpTo)
    {
        std::vector<Point> points;
        for (double v = k.low; v <= k.high; ++v)
            points.push_back({v, "=" + std::to_string(static_cast<int>(v))});
        return points;
    }
    const double mid = k.type == OVX_PARAM_INT ? std::floor(0.5 * (k.low + k.high)) : 0.5 * (k.low + k.high);
    const double step = k.type == OVX_PARAM_INT ? 1.0 : (k.high - k.low) / 127.0;   // a controller's step
    return {{k.low, "low"}, {k.high, "high"}, {mid, "mid"}, {std::min(mid + step, k.high), "step"}};
}

// The sine, block by block, from where the last block left it.
struct Sine
{
    double phase = 0;
    std::vector<float> l = std::vector<float>(kBlock), r = std::vector<float>(kBlock);
    void next()
    {
        for (int i = 0; i < kBlock; ++i)
        {
            l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] =
                static_cast<float>(kAmplitude * std::sin(phase));
            phase += 2.0 * kPi * kFrequency / kRate;
            if (phase > 2.0 * kPi)
                phase -= 2.0 * kPi;
        }
    }
};

template <typename tFLOAT, int tQUALITYMODE>
double playBlock(Engine<tFLOAT, tQUALITYMODE>& engine, Sine& sine)
{
    sine.next();
    float* io[2] = {sine.l.data(), sine.r.data()};
    const auto start = std::chrono::steady_clock::now();
    engine.processReplacing(io, io, kBlock);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(end - start).count();
}

template <typename tFLOAT, int tQUALITYMODE>
std::vector<Knob> knobsOf(Engine<tFLOAT, tQUALITYMODE>& engine, Sn_miscCoreAccess& module, Pages& pages)
{
    std::vector<Knob> knobs;
    const ovxStockParameterTable& stock = engine.stockParameters();
    for (int id = 0; id < OVX_STOCK_PARAMETER_COUNT; ++id)
    {
        if (id == OVX_PARAM_MODULE_OUTPUT_LEVEL)
            continue;
        Knob k;
        k.id = id;
        k.type = stock[id].iType;
        k.autoIndex = stock[id].iAutoParameterIndex;
        k.low = stock[id].fMin;
        k.high = stock[id].fMax;
        bool answers = false;
        if (!ovxHasMappableRange(stock[id]))
        {
            // A record without a range: a value only a panel or an editor sets, of a type the
            // record does not tell; what the module writes back tells it (a float, else a whole
            // number, else a switch).
            float f = NAN;
            int n = INT_MIN;
            if (!module.getFloat(id, &f))
                continue;
            module.getInt(id, &n);
            module.getBool(id, &k.originalBool);
            k.unranged = true;
            k.type = !std::isnan(f) ? OVX_PARAM_FLOAT : n != INT_MIN ? OVX_PARAM_INT : OVX_PARAM_BOOL;
            k.original = std::isnan(f) ? 0.0f : f;
            k.originalInt = n == INT_MIN ? 0 : n;
            k.autoIndex = -1;
            answers = true;
        }
        else if (k.type == OVX_PARAM_FLOAT)
            answers = module.getFloat(id, &k.original);
        else if (k.type == OVX_PARAM_INT)
            answers = module.getInt(id, &k.originalInt) && k.high > k.low;
        else if (k.type == OVX_PARAM_BOOL)
            answers = module.getBool(id, &k.originalBool);
        if (!answers)
            continue;
        k.name = ovxReview::lineName(std::to_string(id) +
                                     (stock[id].pszName ? std::string(":") + stock[id].pszName : std::string()));
        knobs.push_back(k);
    }
    for (int id = 0; id < OVX_STOCK_PARAMETER_COUNT; ++id)
    {
        Knob k;
        if (!module.getString(id, &k.text) || k.text.empty())
            continue;
        k.id = id;
        k.isText = true;
        k.unranged = true;
        k.name = "text:" + std::to_string(id);
        knobs.push_back(k);
    }
    if (module.buildTweakPages(&pages))
        for (const ovxTweakPage& page : pages.pages())
        {
            if (!ovxReview::isCoefficientKnob(page))
                continue;
            Knob k;
            k.name = ovxReview::coefficientKnobName(page);
            k.low = page.low;
            k.high = page.high;
            k.coefficient = page.coefficient;
            k.liveCoefficient = page.liveCoefficient;
            k.original = *page.coefficient;
            knobs.push_back(k);
        }
    return knobs;
}

template <typename tFLOAT, int tQUALITYMODE>
void setBy(Way way, Engine<tFLOAT, tQUALITYMODE>& engine, Sn_miscCoreAccess& module, const Knob& k, double value)
{
    switch (way)
    {
    case Way::host:
        engine.setHostAutomationFloat_0_1(k.autoIndex,
                                          k.type == OVX_PARAM_BOOL ? static_cast<float>(value)
                                                                   : static_cast<float>((value - k.low) / (k.high - k.low)));
        break;
    case Way::midi:
        if (k.type == OVX_PARAM_BOOL)
        {
            // A switch flips at every message: send one only where it does not hold the value.
            bool on = false;
            module.getBool(k.id, &on);
            if (on != (value > 0.5))
                engine.processMidiMessage(0xB0, kController, 127);
        }
        else
        {
            const int travel = static_cast<int>(std::lround(127.0 * (value - k.low) / (k.high - k.low)));
            engine.processMidiMessage(0xB0, kController, std::clamp(travel, 0, 127));
        }
        break;
    case Way::panel:
    {
        ovxCriticalSectionLocker lock(*engine.getEngineLock());
        if (k.isText)
            module.setString(k.id, k.text);
        else if (k.type == OVX_PARAM_FLOAT)
            module.setFloat(k.id, static_cast<float>(value));
        else if (k.type == OVX_PARAM_INT)
            module.setInt(k.id, static_cast<int>(value));
        else
            module.setBool(k.id, value > 0.5);
        break;
    }
    case Way::page:
    {
        ovxCriticalSectionLocker lock(*engine.getEngineLock());
        *k.coefficient = static_cast<float>(value);
        if (k.liveCoefficient != nullptr)
            *k.liveCoefficient = static_cast<float>(value);
        break;
    }
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void restore(Engine<tFLOAT, tQUALITYMODE>& engine, Sn_miscCoreAccess& module, const Knob& k)
{
    ovxCriticalSectionLocker lock(*engine.getEngineLock());
    if (k.isText)
        return;   // set to the text it held
    if (k.coefficient != nullptr)
    {
        *k.coefficient = k.original;
        if (k.liveCoefficient != nullptr)
            *k.liveCoefficient = k.original;
    }
    else if (k.type == OVX_PARAM_FLOAT)
        module.setFloat(k.id, k.original);
    else if (k.type == OVX_PARAM_INT)
        module.setInt(k.id, k.originalInt);
    else
        module.setBool(k.id, k.originalBool);
}

struct Figures
{
    std::vector<double> setUs, nextRatio, totalUs;
    std::size_t allocations = 0, frees = 0;
    std::size_t nextAllocations = 0;   // in the block after the set
};

bool g_ways[4] = {true, true, true, true};
int g_flagged = 0;

template <typename tFLOAT, int tQUALITYMODE>
void probe(const std::string& name, const char* engineName)
{
    ovxFormatWrapperLive wrapper;
    Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    if (!engine.appendModule(name))
    {
        std::printf("%s %s missing\n", name.c_str(), engineName);
        return;
    }
    Sn_miscCoreAccess& module = *engine.modules().back();
    engine.finishRamps();
    for (auto* each : engine.modules())
        ovxFactoryPhrase::runOutFades(*each);
    Pages pages;
    const std::vector<Knob> knobs = knobsOf(engine, module, pages);
    Sine sine;
    std::vector<double> steady;
    for (int b = 0; b < kSteadyBlocks; ++b)
    {
        const double us = playBlock(engine, sine);
        if (b >= kSteadyBlocks / 2)
            steady.push_back(us);
    }
    const double steadyUs = median(steady);
    std::printf("%s %s steady %.1f us, %zu knobs\n", name.c_str(), engineName, steadyUs, knobs.size());
    for (const Knob& k : knobs)
        for (Way way : {Way::host, Way::midi, Way::panel, Way::page})
        {
            if (!g_ways[static_cast<int>(way)])
                continue;
            if ((way == Way::page) != (k.coefficient != nullptr))
                continue;
            if (way == Way::host && k.autoIndex < 0)
                continue;
            if (way == Way::midi && (k.type == OVX_PARAM_INT || k.unranged))
                continue;
            if (way == Way::midi)
                engine.setParamMapEntry(0, k.id, 0xB0, kController);
            const std::vector<Point> points = pointsOf(k);
            std::vector<Figures> figures(points.size());
            for (int round = 0; round < kRounds; ++round)
                for (std::size_t p = 0; p < points.size(); ++p)
                {
                    for (int b = 0; b < kBlocksBetween; ++b)
                        playBlock(engine, sine);
                    std::size_t allocations = 0, frees = 0, nextAllocations = 0;
                    double setUs = 0, nextUs = 0;
                    {
                        ovxAllocGuard guard;
                        const auto start = std::chrono::steady_clock::now();
                        setBy(way, engine, module, k, points[p].value);
                        const auto end = std::chrono::steady_clock::now();
                        allocations = guard.allocations();
                        frees = guard.frees();
                        setUs = std::chrono::duration<double, std::micro>(end - start).count();
                    }
                    {
                        ovxAllocGuard guard;
                        nextUs = playBlock(engine, sine);
                        nextAllocations = guard.allocations();
                    }
                    figures[p].nextAllocations = std::max(figures[p].nextAllocations, nextAllocations);
                    Figures& f = figures[p];
                    f.setUs.push_back(setUs);
                    f.nextRatio.push_back(steadyUs > 0 ? nextUs / steadyUs : 0);
                    f.totalUs.push_back(setUs + nextUs);
                    f.allocations = std::max(f.allocations, allocations);
                    f.frees = std::max(f.frees, frees);
                }
            if (way == Way::midi)
                engine.setParamMapEntry(0, k.id, -1, -1);
            restore(engine, module, k);
            std::string flags;
            std::printf("%s %s %s %s |", name.c_str(), engineName, wayName(way), k.name.c_str());
            for (std::size_t p = 0; p < points.size(); ++p)
            {
                const Figures& f = figures[p];
                const double total = median(f.totalUs);
                std::printf(" %s %.1f us %zu/%zu x%.2f", points[p].label.c_str(), median(f.setUs), f.allocations, f.frees,
                            median(f.nextRatio));
                if (f.allocations > 0 || f.frees > 0)
                    flags += std::string(" alloc-") + points[p].label;
                if (f.nextAllocations > 0)
                    flags += std::string(" block-alloc-") + points[p].label;
                if (total > kBudgetUs)
                    flags += std::string(" budget-") + points[p].label;
                else if (total > kSteadyTimes * steadyUs)
                    flags += std::string(" 5x-") + points[p].label;
            }
            if (!flags.empty())
                ++g_flagged;
            std::printf(" |%s%s\n", flags.empty() ? " ok" : " FLAG", flags.c_str());
            std::fflush(stdout);
        }
}
} // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    const auto own = [&](const std::string& arg, int& i) {
        if (arg != "--way" || i + 1 >= argc)
            return false;
        const std::string w = argv[++i];
        for (int n = 0; n < 4; ++n)
            g_ways[n] = w == wayName(static_cast<Way>(n));
        return true;
    };
    if (!command.start(argc, argv, "ovxSetCostProbe --data <data folder> [--rt|--md] [--way W] [--shard K/N] [module...]", own))
        return 2;
    command.probeEach([]<typename tFLOAT, int tQUALITYMODE>(const std::string& name, const char* engineName) {
        probe<tFLOAT, tQUALITYMODE>(name, engineName);
    });
    std::printf("flagged %d\n", g_flagged);
    return 0;
}
