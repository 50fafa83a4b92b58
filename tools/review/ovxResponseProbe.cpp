// What every module does to a small and a normal signal's spectrum, in both engines and at every
// host rate a player meets: every catalogue module (or those named) alone in a fresh engine (output
// limiter off, its fades run out, a second of silence played so that what its preparation set going
// has settled), at host rates of 44.1, 48 and 96 kHz (`--rate R` one of them), fed stepped sines at
// every third octave from 20 Hz to 20 kHz at -40 dBFS (where a model plays linear) and -18 dBFS (a
// normal pick; `--level DB` one level), in its default settings and with each of its tone controls
// (bass, middle, treble, presence, resonance, tone, an equaliser band's gain and frequency) at either
// end of its range, the others at their defaults. Each step holds a sine long enough to settle
// (5 periods, at least 50 ms) and is measured over whole periods after it (4 periods, at least
// 50 ms) by correlation with the sine, both channels' mean, over the same sines through an empty
// chain of the same engine and rate (so that the mix-down engine's own resampling is taken out).
//
// One line a module, engine, rate, setting and level:
//   MODULE ENGINE RATE SETTING LEVEL  g1 g2 ... g31
// the gains in dB at 1000 x 2^(k/3) Hz, k = -17 .. 13 (the frequencies on a line of their own at
// the top, `freq`), and an `idle` line after it where the module played more than -80 dBFS on the
// silence before the sines (as the peak of a sine of the same power). response_flags.py reads the lines and sets the engines against each other and
// each rate against the others below 10 kHz, flagging what lies more than 0.5 dB apart.
//   ovxResponseProbe --data build/bin/data [--rt|--md] [--rate R] [--level DB] [--defaults]
//                    [--same-rate] [--set ID=VALUE]... [--dump FILE] [--shard K/N] [module...]
// (`--same-rate`: also the real-time engine run at the rate at which the mix-down engine runs its
// modules for each host rate, four times it, on lines of engine RTMD under the host rate: set
// against the mix-down engine's lines, it tells a difference of the engines' own from one that
// comes of the rate alone; `--defaults`: the default settings only, no tone control moved; `--set`: a parameter set before
// every setting's own, to look at the module in a setting of one's choosing; `--dump`: the last
// run's output, both channels' mean, as raw 32-bit floats, for a closer look.)

#include "Snd3Catalogue.h"
#include "ovxBenchInstallation.h"
#include "ovxFactoryPhrase.h"
#include "ovxProbeCommand.h"
#include "ovxReview.h"
#include "ovxThirdOctaves.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// Parameters set before every setting's own (--set ID=VALUE, repeated): the module in a setting of
// its own, a stage's knob at a value the defaults leave, while a difference is looked for.
std::vector<std::pair<int, float>> g_common;
// Where the last run's output goes, both channels' mean as raw 32-bit floats (--dump FILE).
std::string g_dump;
constexpr double kPi = 3.141592653589793;
constexpr int kBlock = 256;
// A module that plays more than this on silence (dBFS, as a sine's peak) is named on a line of its own.
constexpr double kIdleDb = -80.0;

template <typename tFLOAT, int tQUALITYMODE>
using Engine = ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE>;

std::vector<double> frequencies() { return ovxReview::thirdOctaves(); }

// A parameter set before the run: a stock id and its value.
struct Set
{
    int id;
    float value;
};

// A setting of the module: its name in the lines and what it sets.
struct Setting
{
    std::string name;
    std::vector<Set> sets;
};

// A parameter's name says it shapes the spectrum: a tone stack's knob, a presence or resonance
// control, a tone knob, an equaliser band's gain or frequency, a wah's position. A word of the name
// is taken, alone or after "amp" (AmpBass), so that a threshold or compression is no resonance.
bool isToneControl(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name.find("level") != std::string::npos)
        return false;
    if (name.rfind("db (", 0) == 0 || name.rfind("frequency (", 0) == 0 || name.rfind("wah pos", 0) == 0)
        return true;
    std::string word;
    for (std::size_t i = 0; i <= name.size(); ++i)
    {
        if (i < name.size() && std::isalpha(static_cast<unsigned char>(name[i])))
        {
            word += name[i];
            continue;
        }
        if (word.rfind("amp", 0) == 0 && word.size() > 3)
            word = word.substr(3);
        for (const char* stem : {"bass", "mid", "treb", "trb", "pres", "res", "tone"})
            if (word.rfind(stem, 0) == 0 && (std::string(stem) != "res" || word == "res" || word.rfind("reson", 0) == 0))
                return true;
        word.clear();
    }
    return false;
}

// The default setting and each tone control at either end of its range.
template <typename tFLOAT, int tQUALITYMODE>
std::vector<Setting> settingsOf(const std::string& module, bool defaultsOnly)
{
    std::vector<Setting> settings{{"default", {}}};
    if (defaultsOnly)
        return settings;
    ovxFormatWrapperLive wrapper;
    Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    if (!engine.setChain({module}))
        return settings;
    Sn_miscCoreAccess& m = *engine.modules().back();
    const ovxStockParameterTable& stock = engine.stockParameters();
    for (int id : ovxReview::rangedFloatParameters(m, stock))
    {
        if (stock[id].pszName == nullptr || !isToneControl(stock[id].pszName))
            continue;
        const std::string name = std::to_string(id) + ":" + ovxReview::lineName(stock[id].pszName);
        settings.push_back({name + "=" + std::to_string(stock[id].fMin), {{id, stock[id].fMin}}});
        settings.push_back({name + "=" + std::to_string(stock[id].fMax), {{id, stock[id].fMax}}});
    }
    return settings;
}

// The stepped sines at a rate (a second of silence first: the module's supply, bias and detectors
// settle from its preparation): the input and, for each frequency, the span that is measured.
using Steps = ovxReview::SineSteps;
Steps stepsAt(double rate, double amplitude) { return ovxReview::sineSteps(rate, amplitude); }

// The steps through the module (none: an empty chain) in a fresh engine at the rate; the gain in dB
// at each frequency, both channels' mean, over the sine's own amplitude. NaN where the output is not
// finite.
template <typename tFLOAT, int tQUALITYMODE>
std::vector<double> run(const std::string& module, const Setting& setting, double rate, const Steps& steps,
                        double amplitude, double* idleDb = nullptr)
{
    ovxFormatWrapperLive wrapper;
    Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    engine.unprepareProcessing();
    engine.setExternalSampleRate(static_cast<float>(rate));
    engine.prepareProcessing();
    std::vector<double> gains;
    if (!engine.setChain(module.empty() ? std::vector<std::string>{} : std::vector<std::string>{module}))
        return gains;
    for (Sn_miscCoreAccess* m : engine.modules())
    {
        for (const auto& [id, value] : g_common)
            m->setFloat(id, value);
        for (const Set& s : setting.sets)
            m->setFloat(s.id, s.value);
    }
    engine.finishRamps();
    for (auto* m : engine.modules())
        ovxFactoryPhrase::runOutFades(*m);
    std::vector<float> left = steps.input, right = steps.input;
    for (std::size_t at = 0; at < left.size(); at += kBlock)
    {
        const int n = static_cast<int>(std::min<std::size_t>(kBlock, left.size() - at));
        float* io[2] = {left.data() + at, right.data() + at};
        engine.runOnSilence();
        engine.processReplacing(io, io, n);
    }
    if (!g_dump.empty())
        if (std::FILE* file = std::fopen(g_dump.c_str(), "wb"))
        {
            for (std::size_t i = 0; i < left.size(); ++i)
            {
                const float y = 0.5f * (left[i] + right[i]);
                std::fwrite(&y, sizeof y, 1, file);
            }
            std::fclose(file);
        }
    // What the module plays of its own over the second half of the silence before the sines, as the
    // peak of a sine of the same power: a loop that oscillates makes every gain after it meaningless.
    if (idleDb != nullptr)
    {
        double power = 0.0;
        const std::size_t from = static_cast<std::size_t>(0.5 * rate), to = static_cast<std::size_t>(rate);
        for (std::size_t i = from; i < to; ++i)
            power += 0.5 * (static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i]);
        *idleDb = 10.0 * std::log10(std::max(2.0 * power / static_cast<double>(to - from), 1e-30));
    }
    const std::vector<double> f = frequencies();
    for (std::size_t k = 0; k < f.size(); ++k)
    {
        std::complex<double> sum = 0.0;
        bool finite = true;
        const auto [from, count] = steps.spans[k];
        for (std::size_t i = from; i < from + count; ++i)
        {
            const double y = 0.5 * (static_cast<double>(left[i]) + static_cast<double>(right[i]));
            finite = finite && std::isfinite(y);
            const double ph = 2.0 * kPi * f[k] * static_cast<double>(i - from) / rate;
            sum += y * std::complex<double>(std::cos(ph), -std::sin(ph));
        }
        // Over whole periods the magnitude does not depend on where the sine's phase starts.
        const double a = 2.0 * std::abs(sum) / static_cast<double>(count);
        gains.push_back(finite ? 20.0 * std::log10(std::max(a / amplitude, 1e-15)) : NAN);
    }
    return gains;
}

// The rate at which the mix-down engine runs its modules for a host rate (its chain's rate, as the
// module asks for it).
double mixdownChainRate(const std::string& module, double hostRate)
{
    ovxFormatWrapperLive wrapper;
    Engine<double, 1> engine(&wrapper);
    engine.unprepareProcessing();
    engine.setExternalSampleRate(static_cast<float>(hostRate));
    engine.prepareProcessing();
    if (!engine.setChain({module}))
        return hostRate;
    return engine.modules().back()->getHostSampleRate();
}

// `labels`: the rate written on each line (none: the rate run), so that the real-time engine run at
// the mix-down engine's chain rate stands on the line of the host rate it stands for.
template <typename tFLOAT, int tQUALITYMODE>
void probe(const std::string& module, const char* engineName, const std::vector<double>& rates,
           const std::vector<double>& levels, bool defaultsOnly, const std::vector<double>& labels = {})
{
    // The empty chain's gains of each rate and level, which the module's are taken over.
    static std::map<std::pair<double, double>, std::vector<double>> empty;
    const std::vector<Setting> settings = settingsOf<tFLOAT, tQUALITYMODE>(module, defaultsOnly);
    for (std::size_t r = 0; r < rates.size(); ++r)
        for (double level : levels)
        {
            const double rate = rates[r];
            const double label = r < labels.size() ? labels[r] : rate;
            const double amplitude = std::pow(10.0, level / 20.0);
            const Steps steps = stepsAt(rate, amplitude);
            std::vector<double>& reference = empty[{rate, level}];
            if (reference.empty())
                reference = run<tFLOAT, tQUALITYMODE>("", Setting{"default", {}}, rate, steps, amplitude);
            for (const Setting& setting : settings)
            {
                double idleDb = 0.0;
                const std::vector<double> g =
                    run<tFLOAT, tQUALITYMODE>(module, setting, rate, steps, amplitude, &idleDb);
                if (g.empty())
                {
                    std::printf("%s %s %.0f %s %.0f not put into a chain\n", module.c_str(), engineName, label,
                                setting.name.c_str(), level);
                    return;
                }
                std::printf("%s %s %.0f %s %.0f", module.c_str(), engineName, label, setting.name.c_str(), level);
                for (std::size_t k = 0; k < g.size(); ++k)
                    std::printf(" %.3f", g[k] - reference[k]);
                std::printf("\n");
                if (idleDb > kIdleDb)
                    std::printf("idle %s %s %.0f %s %.0f %.1f dBFS on silence\n", module.c_str(), engineName, label,
                                setting.name.c_str(), level, idleDb);
                std::fflush(stdout);
            }
        }
}
}  // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    std::vector<double> rates = {44100.0, 48000.0, 96000.0};
    std::vector<double> levels = {-40.0, -18.0};
    bool defaultsOnly = false;
    bool sameRate = false;
    const auto own = [&](const std::string& arg, int& i) {
        if (arg == "--rate" && i + 1 < argc)
            rates = {std::stod(argv[++i])};
        else if (arg == "--level" && i + 1 < argc)
            levels = {std::stod(argv[++i])};
        else if (arg == "--defaults")
            defaultsOnly = true;
        else if (arg == "--same-rate")
            sameRate = true;
        else if (arg == "--dump" && i + 1 < argc)
            g_dump = argv[++i];
        else if (arg == "--set" && i + 1 < argc)
        {
            int id = -1;
            float value = 0.0f;
            if (std::sscanf(argv[++i], "%d=%f", &id, &value) != 2)
                return false;
            g_common.emplace_back(id, value);
        }
        else
            return false;
        return true;
    };
    if (!command.start(argc, argv,
                       "ovxResponseProbe --data <data folder> [--rt|--md] [--rate R] [--level DB] [--defaults] "
                       "[--same-rate] [--set ID=VALUE]... [--dump FILE] [--shard K/N] [module...]",
                       own))
        return 2;
    std::printf("freq");
    for (double f : frequencies())
        std::printf(" %.1f", f);
    std::printf("\n");
    for (const std::string& m : command.shardOf(command.namedOrPlayable()))
    {
        if (command.realtime)
            probe<float, 0>(m, "RT", rates, levels, defaultsOnly);
        if (command.mixdown)
            probe<double, 1>(m, "MD", rates, levels, defaultsOnly);
        if (sameRate)
        {
            std::vector<double> chainRates;
            for (double rate : rates)
                chainRates.push_back(mixdownChainRate(m, rate));
            probe<float, 0>(m, "RTMD", chainRates, levels, defaultsOnly, rates);
        }
    }
    return 0;
}
