// What every factory program plays to a player, in both engines at 48 kHz: each program of the
// factory banks, loaded as a program change loads it (its ramps finished), gets in a fresh engine
//   - the factory phrase (tools/content/ovxFactoryPhrase.h) at a soft, a normal and a hard pick
//     (-30, -18 and -6 dBFS peak in): its RMS, peak and loudness (K-weighted, as the banks are
//     levelled) and its spectral balance (the energy below 100 Hz, 100 Hz - 2 kHz, 2 - 5 kHz and
//     above 5 kHz, and below 60 Hz, under the lowest string, in dB of everything from 20 Hz to
//     20 kHz), beside the same for the phrase at a
//     normal pick through the program's cabinet alone (every other module taken out), so that what
//     the amp adds to the cabinet's shape shows, and the phrase at a normal pick after two seconds
//     of the chain running on silence (a program that has been on for a while);
//   - single notes held at each pick: the open low E (82.4 Hz) and a high lead note (E5, 659.3 Hz),
//     sines from 0.5 s on: the fundamental, the THD, the 2nd and 3rd harmonics and the odd and even
//     harmonics' sums (in dB below the fundamental), through the whole chain and through the chain
//     without its time effects (reverb, echo, chorus: their paths colour a held sine's harmonics
//     as a room does, which is no distortion); and a G chord, plucked strings: its RMS and peak;
//   - the lead note plucked at a normal pick: how far it falls from 0.1 s to 1.5 s after the pick,
//     against the pluck's own fall (a lead program sustains: it falls less);
//   - the idle floor with the guitar's volume off, the chain running: input silence and white noise
//     at -90 dBFS RMS, 2 s each, the second second measured: its RMS in 20 Hz - 20 kHz, A-weighted,
//     and the loudest hum line (50, 60, 100, 120, 150, 180 Hz), in dBFS.
// One line of figures a measurement, the program as bank/slot/name and the engine (RT, MD) first;
// program_flags.py beside this reads them and lists what a player would notice: engines apart
// beyond the limits the engines test holds a module to, a clean program that distorts, a boom or
// fizz against the bank, a level that jumps at a hard pick, a lead that does not sustain, a floor
// above what the all-modules suite allows a module.
//
// With --chain, the named programs (or all) are played module by module instead: the program's chain
// cut after each of its modules, the low E and the lead note held at a normal pick, both engines,
// their fundamentals, THD, 2nd and 3rd harmonics and floor, and the phrase's level and balance: where the engines part, the module that parts them.
//
//   ovxProgramProbe --data build/bin/data [--rt|--md] [--shard K/N] [--chain] [program...]
// A program is named by a part of its name or by bank/slot (as 1/4).

#include "Snd3Catalogue.h"
#include "ovxBenchInstallation.h"
#include "ovxFactoryPrograms.h"
#include "ovxFactoryPhrase.h"
#include "ovxProbeCommand.h"
#include "ovxReview.h"
#include "ovxTestSignals.h"
#include "ovxcGenfilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
using ovxReview::dB;
constexpr double kRate = ovxFactoryPhrase::kRate;
constexpr double kPicks[] = {-30.0, -18.0, -6.0};
const char* const kPickNames[] = {"soft", "normal", "hard"};
constexpr double kLowE = 82.41, kLead = 659.26;
constexpr double kPhraseSeconds = 5.0;   // the phrase's four seconds and a tail
constexpr double kSettledSeconds = 2.0;  // silence before the settled phrase
constexpr int kNoteSettle = 24000;       // a held note is measured from 0.5 s on
constexpr int kAnalysed = 16384;

using ovxReview::FactoryProgram;
using ovxReview::factoryPrograms;

struct Stereo
{
    std::vector<double> left, right;
};

// `in` on both channels through the program in a fresh engine of the build (its ramps finished),
// host blocks of 256; `keep(engine)` may cut its chain first. runOnSilence: the chain runs from the
// start although what comes in is silent, as after the last note.
template <typename tFLOAT, int tQUALITYMODE, typename tKEEP>
Stereo play(const FactoryProgram& p, const std::vector<double>& in, bool runOnSilence, tKEEP&& keep)
{
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    Stereo out;
    if (!engine.setPreset(p.chunk.data(), static_cast<int>(p.chunk.size()), true))
        return out;
    keep(engine);
    engine.finishRamps();
    if (runOnSilence)
        engine.runOnSilence();
    out.left = engine.play(in, &out.right);
    return out;
}

template <typename tFLOAT, int tQUALITYMODE>
Stereo play(const FactoryProgram& p, const std::vector<double>& in, bool runOnSilence = false)
{
    return play<tFLOAT, tQUALITYMODE>(p, in, runOnSilence, [](auto&) {});
}

double rmsOf(const std::vector<double>& x, std::size_t from, std::size_t to)
{
    double sum = 0;
    to = std::min(to, x.size());
    for (std::size_t i = from; i < to; ++i)
        sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(to - from, 1)));
}

double peakOf(const Stereo& s)
{
    double peak = 0;
    for (const auto* c : {&s.left, &s.right})
        for (double v : *c)
            peak = std::isfinite(v) ? std::max(peak, std::fabs(v)) : 1e30;
    return peak;
}

bool finite(const Stereo& s)
{
    for (const auto* c : {&s.left, &s.right})
        for (double v : *c)
            if (!std::isfinite(v))
                return false;
    return true;
}

// The K-weighted loudness of both channels, as the banks are levelled.
double loudnessOf(const Stereo& s)
{
    ovxcGenfilter<double, 1> shelf[2], highPass[2];
    double sum = 0;
    for (int c = 0; c < 2; ++c)
    {
        shelf[c].initHighShelf(kRate, 1681.0, 4.0, 0.7071);
        highPass[c].initHighPass(kRate, 38.0, 0.5);
        for (double v : c == 0 ? s.left : s.right)
        {
            const double k = highPass[c].processBiquad(shelf[c].processBiquad(v, 0), 0);
            sum += k * k;
        }
    }
    return 10.0 * std::log10(std::max(sum / static_cast<double>(std::max<std::size_t>(2 * s.left.size(), 1)), 1e-30));
}

// The power spectrum of x[from, from + n) under a Hann window (n a power of two), one value a bin.
std::vector<double> powerSpectrum(const std::vector<double>& x, std::size_t from, std::size_t n)
{
    std::vector<double> windowed(n, 0.0), spectrum(n);
    for (std::size_t i = 0; i < n && from + i < x.size(); ++i)
        windowed[i] = x[from + i] * (0.5 - 0.5 * std::cos(2.0 * ovxReview::kPi * static_cast<double>(i) / static_cast<double>(n)));
    FFTReal<double> transform(static_cast<int>(n));
    transform.forwardTransform(spectrum.data(), windowed.data());
    std::vector<double> power(n / 2, 0.0);
    for (std::size_t k = 1; k < n / 2; ++k)
        power[k] = spectrum[k] * spectrum[k] + spectrum[n / 2 + k] * spectrum[n / 2 + k];
    return power;
}

// The energy below 100 Hz, 100 Hz - 2 kHz, 2 - 5 kHz and above 5 kHz, each in dB of the whole band
// 20 Hz - 20 kHz, of the left channel.
struct Balance
{
    double band[4] = {-300, -300, -300, -300};
    double sub = -300;   // below 60 Hz, under the lowest string's fundamental
};

Balance balanceOf(const std::vector<double>& x)
{
    const std::size_t n = 1 << 18;
    const std::vector<double> power = powerSpectrum(x, 0, n);
    const double edges[] = {20.0, 100.0, 2000.0, 5000.0, 20000.0};
    double sums[4] = {0, 0, 0, 0}, total = 0, sub = 0;
    for (std::size_t k = 1; k < power.size(); ++k)
    {
        const double f = static_cast<double>(k) * kRate / static_cast<double>(n);
        if (f >= edges[0] && f < 60.0)
            sub += power[k];
        for (int b = 0; b < 4; ++b)
            if (f >= edges[b] && f < edges[b + 1])
            {
                sums[b] += power[k];
                total += power[k];
            }
    }
    Balance out;
    for (int b = 0; b < 4; ++b)
        out.band[b] = 10.0 * std::log10(std::max(sums[b], 1e-300) / std::max(total, 1e-300));
    out.sub = 10.0 * std::log10(std::max(sub, 1e-300) / std::max(total, 1e-300));
    return out;
}

// The A-weighting's gain at f (unity at 1 kHz).
double aWeight(double f)
{
    const double f2 = f * f;
    const double ra = 12194.0 * 12194.0 * f2 * f2 /
                      ((f2 + 20.6 * 20.6) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) * (f2 + 12194.0 * 12194.0));
    return ra * 1.2589;   // +2.0 dB: 1 kHz at unity
}

struct Floor
{
    double rmsDb, aDb, humDb;
};

// The floor of x over 32768 samples from `from`: RMS in 20 Hz - 20 kHz, the same A-weighted, and the
// loudest hum line, all in dBFS (RMS).
Floor floorOf(const std::vector<double>& x, std::size_t from)
{
    const std::size_t n = 32768;
    const std::vector<double> power = powerSpectrum(x, from, n);
    // The Hann window's power is 3/8 of the rectangle's; a bin's |X|^2 of a mean square m over n
    // samples is m n^2 / 4 per side.
    const double scale = 2.0 / (0.375 * static_cast<double>(n) * static_cast<double>(n));
    double flat = 0, weighted = 0;
    for (std::size_t k = 1; k < power.size(); ++k)
    {
        const double f = static_cast<double>(k) * kRate / static_cast<double>(n);
        if (f < 20.0 || f > 20000.0)
            continue;
        flat += power[k] * scale;
        const double a = aWeight(f);
        weighted += power[k] * scale * a * a;
    }
    double hum = 0;
    for (double f : {50.0, 60.0, 100.0, 120.0, 150.0, 180.0})
        hum = std::max(hum, ovxReview::componentAmplitude(x, from, n, f) / std::sqrt(2.0));
    return {10.0 * std::log10(std::max(flat, 1e-30)), 10.0 * std::log10(std::max(weighted, 1e-30)), dB(hum)};
}

struct NoteFigures
{
    double fundamentalDb, thdDb, h2Db, h3Db, oddDb, evenDb, floorDb;
};

// A held note's harmonics (up to 12, or below 20 kHz) measured from kNoteSettle on.
NoteFigures noteFigures(const std::vector<double>& y, double frequency)
{
    std::vector<double> a;
    for (int k = 1; k <= 12 && k * frequency < 20000.0; ++k)
        a.push_back(ovxReview::componentAmplitude(y, kNoteSettle, kAnalysed, frequency * k));
    double odd = 0, even = 0;
    for (std::size_t k = 1; k < a.size(); ++k)
        ((k + 1) % 2 == 0 ? even : odd) += a[k] * a[k];
    const double f = std::max(a[0], 1e-12);
    return {dB(a[0]),
            dB(std::sqrt(odd + even) / f),
            dB(a.size() > 1 ? a[1] / f : 0),
            dB(a.size() > 2 ? a[2] / f : 0),
            dB(std::sqrt(odd) / f),
            dB(std::sqrt(even) / f),
            dB(ovxReview::floorAmplitude(y, kNoteSettle, kAnalysed, frequency))};
}

std::vector<double> heldNote(double frequency, double levelDb)
{
    std::vector<double> x = ovxTestSignals::sine(frequency, std::pow(10.0, levelDb / 20.0), kRate, kNoteSettle + kAnalysed + 256);
    const std::size_t fade = static_cast<std::size_t>(0.005 * kRate);
    for (std::size_t i = 0; i < fade; ++i)
        x[i] *= static_cast<double>(i) / static_cast<double>(fade);
    return x;
}

std::vector<double> scaled(std::vector<double> x, double gainDb)
{
    const double g = std::pow(10.0, gainDb / 20.0);
    for (double& v : x)
        v *= g;
    return x;
}

std::vector<double> padded(std::vector<double> x, double seconds)
{
    x.resize(static_cast<std::size_t>(seconds * kRate), 0.0);
    return x;
}

// A G chord strummed downwards (G2 B2 D3 G3 B3 G4), its peak at levelDb.
std::vector<double> gChord(double levelDb)
{
    const std::size_t frames = static_cast<std::size_t>(2.0 * kRate);
    std::vector<double> out(frames, 0.0);
    const double strings[] = {98.0, 123.47, 146.83, 196.0, 246.94, 392.0};
    for (int s = 0; s < 6; ++s)
    {
        const std::vector<double> n = ovxTestSignals::pluckedString(strings[s], 1.0, kRate, frames, 41u + static_cast<unsigned>(s),
                                                                    0.18, 2.5, static_cast<std::size_t>(0.012 * s * kRate));
        for (std::size_t i = 0; i < frames; ++i)
            out[i] += n[i];
    }
    double peak = 0;
    for (double v : out)
        peak = std::max(peak, std::fabs(v));
    return scaled(out, levelDb - dB(peak));
}

std::string label(const FactoryProgram& p, const char* engine)
{
    char text[160];
    std::snprintf(text, sizeof text, "%d/%d %s %s", p.bank, p.slot, ovxReview::lineName(p.name).c_str(), engine);
    return text;
}

// Every module of the chain but its cabinets taken out.
template <typename tENGINE>
void cabinetOnly(tENGINE& engine)
{
    std::vector<Sn_miscCoreAccess*> others;
    for (Sn_miscCoreAccess* m : engine.modules())
        if (std::string(m->moduleName()) != "convolver")
            others.push_back(m);
    for (Sn_miscCoreAccess* m : others)
        engine.deleteModule(m);
}

template <typename tFLOAT, int tQUALITYMODE>
void probeProgram(const FactoryProgram& p, const char* engineName)
{
    const std::string who = label(p, engineName);
    const std::vector<double> phrase = ovxFactoryPhrase::phrase();   // -12 dBFS peak
    for (int k = 0; k < 3; ++k)
    {
        const Stereo s = play<tFLOAT, tQUALITYMODE>(p, padded(scaled(phrase, kPicks[k] + 12.0), kPhraseSeconds));
        const Balance b = balanceOf(s.left);
        std::printf("%s phrase %s rms %.1f peak %.1f loudness %.1f low %.1f mid %.1f presence %.1f top %.1f sub %.1f finite %d\n",
                    who.c_str(), kPickNames[k], dB(rmsOf(s.left, 0, s.left.size()) * std::sqrt(2.0)), dB(peakOf(s)), loudnessOf(s),
                    b.band[0], b.band[1], b.band[2], b.band[3], b.sub, finite(s) ? 1 : 0);
    }
    {
        // The same at a normal pick after two seconds of the chain running on silence: what a
        // program that has been on for a while plays, beside what it plays at once after loading.
        std::vector<double> in(static_cast<std::size_t>(kSettledSeconds * kRate), 0.0);
        const std::vector<double> played = padded(scaled(phrase, kPicks[1] + 12.0), kPhraseSeconds);
        in.insert(in.end(), played.begin(), played.end());
        Stereo s = play<tFLOAT, tQUALITYMODE>(p, in, true);
        for (auto* c : {&s.left, &s.right})
            c->erase(c->begin(), c->begin() + static_cast<std::ptrdiff_t>(kSettledSeconds * kRate));
        std::printf("%s settled normal rms %.1f peak %.1f loudness %.1f\n", who.c_str(),
                    dB(rmsOf(s.left, 0, s.left.size()) * std::sqrt(2.0)), dB(peakOf(s)), loudnessOf(s));
    }
    {
        const Stereo s = play<tFLOAT, tQUALITYMODE>(p, padded(phrase, kPhraseSeconds), false,
                                                    [](auto& engine) { cabinetOnly(engine); });
        const Balance b = balanceOf(s.left);
        std::printf("%s cabinet normal low %.1f mid %.1f presence %.1f top %.1f sub %.1f\n", who.c_str(), b.band[0], b.band[1],
                    b.band[2], b.band[3], b.sub);
    }
    for (const auto& [noteName, frequency] : {std::pair<const char*, double>{"lowE", kLowE}, {"lead", kLead}})
        for (int k = 0; k < 3; ++k)
        {
            for (const bool dry : {false, true})
            {
                const Stereo s = dry ? play<tFLOAT, tQUALITYMODE>(p, heldNote(frequency, kPicks[k]), false,
                                                                  [](auto& engine) { engine.removeTimeEffects(); })
                                     : play<tFLOAT, tQUALITYMODE>(p, heldNote(frequency, kPicks[k]));
                const NoteFigures n = noteFigures(s.left, frequency);
                std::printf("%s %s %s %s rms %.1f peak %.1f fundamental %.1f thd %.1f h2 %.1f h3 %.1f odd %.1f even %.1f floor %.1f\n",
                            who.c_str(), dry ? "drynote" : "note", noteName, kPickNames[k],
                            dB(rmsOf(s.left, kNoteSettle, s.left.size()) * std::sqrt(2.0)), dB(peakOf(s)), n.fundamentalDb,
                            n.thdDb, n.h2Db, n.h3Db, n.oddDb, n.evenDb, n.floorDb);
            }
        }
    for (int k = 0; k < 3; ++k)
    {
        const Stereo s = play<tFLOAT, tQUALITYMODE>(p, gChord(kPicks[k]));
        std::printf("%s chord %s rms %.1f peak %.1f\n", who.c_str(), kPickNames[k], dB(rmsOf(s.left, 0, s.left.size()) * std::sqrt(2.0)),
                    dB(peakOf(s)));
    }
    {
        const std::size_t frames = static_cast<std::size_t>(2.0 * kRate);
        const std::vector<double> in = ovxTestSignals::pluckedString(kLead, std::pow(10.0, kPicks[1] / 20.0), kRate, frames, 51u);
        const Stereo s = play<tFLOAT, tQUALITYMODE>(p, in);
        const auto at = [](double t) { return static_cast<std::size_t>(t * kRate); };
        const double fallIn = dB(rmsOf(in, at(0.1), at(0.2))) - dB(rmsOf(in, at(1.5), at(1.6)));
        const double fallOut = dB(rmsOf(s.left, at(0.1), at(0.2))) - dB(rmsOf(s.left, at(1.5), at(1.6)));
        std::printf("%s sustain normal fall_in %.1f fall_out %.1f\n", who.c_str(), fallIn, fallOut);
    }
    for (const auto& [idleName, noiseDb] : {std::pair<const char*, double>{"silence", -400.0}, {"noise90", -90.0}})
    {
        const std::size_t frames = static_cast<std::size_t>(2.0 * kRate);
        std::vector<double> in(frames, 0.0);
        if (noiseDb > -300.0)
        {
            ovxTestSignals::Noise noise(77u);
            double sum = 0;
            for (double& v : in)
            {
                v = noise.next() + noise.next();
                sum += v * v;
            }
            in = scaled(in, noiseDb - dB(std::sqrt(sum / static_cast<double>(frames))));
        }
        const Stereo s = play<tFLOAT, tQUALITYMODE>(p, in, true);
        const Floor f = floorOf(s.left, frames - 32768);
        std::printf("%s idle %s rms %.1f aweighted %.1f hum %.1f\n", who.c_str(), idleName, f.rmsDb, f.aDb, f.humDb);
    }
    std::fflush(stdout);
}

// The program's chain cut after each of its modules: the low E and the lead note held at a normal pick.
template <typename tFLOAT, int tQUALITYMODE>
void probeChain(const FactoryProgram& p, const char* engineName)
{
    const std::string who = label(p, engineName);
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE> probe(&wrapper);
    probe.setPreset(p.chunk.data(), static_cast<int>(p.chunk.size()), true);
    const std::size_t length = probe.modules().size();
    const std::vector<double> phrase = padded(scaled(ovxFactoryPhrase::phrase(), kPicks[1] + 12.0), kPhraseSeconds);
    for (std::size_t keep = 1; keep <= length; ++keep)
    {
        const auto cut = [keep](auto& engine) {
            while (engine.modules().size() > keep)
                engine.deleteModule(engine.modules().back());
        };
        const Stereo s = play<tFLOAT, tQUALITYMODE>(p, phrase, false, cut);
        const Balance b = balanceOf(s.left);
        std::printf("%s chain %zu %s phrase rms %.1f low %.1f mid %.1f presence %.1f top %.1f sub %.1f\n", who.c_str(), keep,
                    probe.modules()[keep - 1]->moduleName(), dB(rmsOf(s.left, 0, s.left.size()) * std::sqrt(2.0)), b.band[0],
                    b.band[1], b.band[2], b.band[3], b.sub);
    }
    for (std::size_t keep = 1; keep <= length; ++keep)
        for (const auto& [noteName, frequency] : {std::pair<const char*, double>{"lowE", kLowE}, {"lead", kLead}})
        {
            const std::string name = probe.modules()[keep - 1]->moduleName();
            const Stereo s = play<tFLOAT, tQUALITYMODE>(p, heldNote(frequency, kPicks[1]), false, [keep](auto& engine) {
                while (engine.modules().size() > keep)
                    engine.deleteModule(engine.modules().back());
            });
            const NoteFigures n = noteFigures(s.left, frequency);
            std::printf("%s chain %zu %s %s fundamental %.1f thd %.1f h2 %.1f h3 %.1f floor %.1f\n", who.c_str(), keep, name.c_str(),
                        noteName, n.fundamentalDb, n.thdDb, n.h2Db, n.h3Db, n.floorDb);
        }
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    bool chain = false;
    if (!command.start(argc, argv, "ovxProgramProbe --data FOLDER [--rt|--md] [--shard K/N] [--chain] [program...]",
                       [&](const std::string& arg, int&) {
                           if (arg != "--chain")
                               return false;
                           chain = true;
                           return true;
                       }))
        return 2;
    const std::vector<FactoryProgram> all = factoryPrograms(command.data);
    std::vector<FactoryProgram> picked;
    for (const FactoryProgram& p : all)
    {
        const std::string where = std::to_string(p.bank) + "/" + std::to_string(p.slot);
        bool named = command.modules.empty();
        for (const std::string& n : command.modules)
            named = named || n == where || p.name.find(n) != std::string::npos;
        if (named)
            picked.push_back(p);
    }
    for (std::size_t i = 0; i < picked.size(); ++i)
    {
        if (!command.mine(i))
            continue;
        const FactoryProgram& p = picked[i];
        if (command.realtime)
            chain ? probeChain<float, 0>(p, "RT") : probeProgram<float, 0>(p, "RT");
        if (command.mixdown)
            chain ? probeChain<double, 1>(p, "MD") : probeProgram<double, 1>(p, "MD");
    }
    return all.empty() ? 1 : 0;
}
