// What each module plays when it is switched on again after a loud note, nothing played since: in
// both engines at 44.1 and 96 kHz, host blocks of 256. A note (220 Hz, -6 dBFS peak, decaying over
// 0.4 s) is played, the module switched off 50 ms after it and on again after 2 s or 60 s of
// silence; then for each case a line gives
//   stale  the peak and RMS (dBFS) of the 3 s of silence after the switch-on, beside the same for
//          the module fresh (never fed the note), switched off and on the same way: what of the
//          note comes back against the module's own floor;
//   jump   a note at -20 dBFS played right after the switch-on: the largest difference in dB of
//          its 5 ms RMS over the first 300 ms against the fresh module's (a detector's gain left
//          from the loud note), and at the 2 s wait against the module left on throughout;
//   switch-on  how long the switch-on itself took (what a module forgets then, under the lock).
// A line ends in FLAG where the stale peak lies above -60 dBFS and 10 dB over the fresh one's, or
// a jump exceeds 1 dB.
//   ovxSwitchOnProbe --data build/bin/data [--rt|--md] [--shard K/N] [--quick] [module]...

#include "ovxFactoryPhrase.h"
#include "ovxProbeCommand.h"
#include "ovxProbeRig.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;
bool g_quick = false;

double db(double x) { return x > 1e-30 ? 20.0 * std::log10(x) : -600.0; }

struct Heard
{
    double stalePeak = 0, staleRms = 0;
    double switchOnUs = 0;  // the switch-on's own time (under the engine lock)
    std::vector<double> note;  // the -20 dBFS note after the switch-on
};

// The module alone at fs: the loud note (or silence where fresh), switched off 50 ms after it,
// `wait` seconds of silence, switched on; 3 s of silence, or the soft note.
template <typename tFLOAT, int tQUALITYMODE>
Heard run(const std::string& name, double fs, double wait, bool loud, bool soft, bool stayOn = false)
{
    ovxReview::ProbeRig<tFLOAT, tQUALITYMODE> rig(name.c_str(), fs, 256);
    Heard h;
    if (!rig.module)
        return h;
    const auto n = [&](double s) { return static_cast<std::size_t>(s * fs); };
    std::vector<double> x(n(0.45), 0.0), yl, yr;
    if (loud)
        for (std::size_t i = 0; i < n(0.4); ++i)
            x[i] = 0.5 * std::sin(2 * kPi * 220 * double(i) / fs) * std::exp(-double(i) / fs * 4);
    rig.play(x, x, [](std::size_t) {}, [](double) {});
    if (!stayOn)
        rig.module->setBool(OVX_PARAM_MODULE_ENABLE, false);
    std::vector<double> silence(n(wait), 0.0);
    rig.play(silence, silence, [&](std::size_t) { rig.engine.runOnSilence(); }, [](double) {});
    if (!stayOn)
    {
        const auto start = std::chrono::steady_clock::now();
        rig.module->setBool(OVX_PARAM_MODULE_ENABLE, true);
        h.switchOnUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        ovxFactoryPhrase::runOutFades(*rig.module);
        rig.engine.finishRamps();
    }
    if (soft)
    {
        std::vector<double> s(n(0.3));
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = 0.1 * std::sin(2 * kPi * 220 * double(i) / fs);
        rig.play(s, s, [&](std::size_t) { rig.engine.runOnSilence(); }, [](double) {}, &yl, &yr);
        h.note = yl;
        return h;
    }
    std::vector<double> after(n(3.0), 0.0);
    rig.play(after, after, [&](std::size_t) { rig.engine.runOnSilence(); }, [](double) {}, &yl, &yr);
    double sum = 0;
    for (std::size_t i = 0; i < yl.size(); ++i)
    {
        h.stalePeak = std::max({h.stalePeak, std::fabs(yl[i]), std::fabs(yr[i])});
        sum += yl[i] * yl[i] + yr[i] * yr[i];
    }
    h.staleRms = std::sqrt(sum / double(2 * yl.size()));
    return h;
}

template <typename tFLOAT, int tQUALITYMODE>
void probeModule(const std::string& name, const char* engineName)
{
    for (double fs : {44100.0, 96000.0})
        for (double wait : {2.0, 60.0})
        {
            if (g_quick && wait > 2.0)
                continue;
            const Heard old = run<tFLOAT, tQUALITYMODE>(name, fs, wait, true, false);
            const Heard fresh = run<tFLOAT, tQUALITYMODE>(name, fs, wait, false, false);
            const Heard oldNote = run<tFLOAT, tQUALITYMODE>(name, fs, wait, true, true);
            const Heard freshNote = run<tFLOAT, tQUALITYMODE>(name, fs, wait, false, true);
            const std::size_t w = static_cast<std::size_t>(0.005 * fs);
            auto jumpOf = [&](const std::vector<double>& x, const std::vector<double>& ref) {
                double jump = 0;
                for (std::size_t at = 0; at + w <= x.size() && at + w <= ref.size(); at += w)
                {
                    double a = 0, b = 0;
                    for (std::size_t i = at; i < at + w; ++i)
                    {
                        a += x[i] * x[i];
                        b += ref[i] * ref[i];
                    }
                    if (b > 1e-12 || a > 1e-12)
                        jump = std::max(jump, std::fabs(db(std::sqrt(a / double(w))) - db(std::sqrt(b / double(w)))));
                }
                return jump;
            };
            const double jump = jumpOf(oldNote.note, freshNote.note);
            // The same against the module left on throughout (at the short wait only).
            const double jumpOn =
                wait > 2.0 ? -1.0 : jumpOf(oldNote.note, run<tFLOAT, tQUALITYMODE>(name, fs, wait, true, true, true).note);
            const bool flag = (db(old.stalePeak) > -60 && db(old.stalePeak) > db(fresh.stalePeak) + 10) || jump > 1.0;
            std::printf("switchon %s %-28s %6.0f wait %3.0f s | stale peak %+7.1f rms %+7.1f dBFS, fresh peak %+7.1f rms %+7.1f | jump %5.2f dB (on throughout %5.2f) | switch-on %.0f us%s\n",
                        engineName, name.c_str(), fs, wait, db(old.stalePeak), db(old.staleRms), db(fresh.stalePeak),
                        db(fresh.staleRms), std::min(jump, 99.0), std::min(jumpOn, 99.0), old.switchOnUs, flag ? " FLAG" : "");
            std::fflush(stdout);
        }
}
}  // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    if (!command.start(argc, argv, "ovxSwitchOnProbe --data FOLDER [--rt|--md] [--shard K/N] [--quick] [module]...",
                       [&](const std::string& arg, int&) {
                           if (arg != "--quick")
                               return false;
                           g_quick = true;
                           return true;
                       }))
        return 2;
    for (const std::string& name : command.shardOf(command.namedOrPlayable()))
    {
        if (command.realtime)
            probeModule<float, 0>(name, "RT");
        if (command.mixdown)
            probeModule<double, 1>(name, "MD");
    }
    return 0;
}
