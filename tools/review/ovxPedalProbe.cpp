// A player's expression pedal and footswitches as MIDI brings them, each controller message at a
// block's start as the plug-in's events and the standalone host's poll deliver them:
//   sweeps    a controller learnt to the wah (MIDI mode), the pedal wah, the delay's mix, time and
//             feedback and a drive's output volume, 0 to 127 and back in 100 ms, 500 ms and 3 s, at
//             44.1, 48 and 96 kHz in host blocks of 32, 256 and 2048: the largest step between two
//             samples against the same sweep set at every sample, in dB, the peaks, and any sample
//             that is not finite;
//   knobs     every ranged knob of the stomp boxes and effects on a pedal (500 ms, 48 kHz, blocks
//             of 256), the same figures;
//   feedback  both delays with the feedback pedal at the top and the time at 1, 10, 300 and
//             1000 ms: the peak of a burst's repeats over 20 s;
//   taps      tap tempo in real time from a footswitch learnt as a controller and from the tap key,
//             40 to 300 BPM and irregular, against the halfway rule;
//   switch    a footswitch on a module's switch: the dip of a note at each press;
//   costs     what one controller message costs the thread that delivers it, and a momentary
//             footswitch (127 pressed, 0 let go) on tap tempo.
// Both engines unless --rt or --md; every part unless some are named.
//
//   ovxPedalProbe --data build/bin/data [--rt | --md] [sweeps] [knobs] [feedback] [taps] [switch] [costs]

#include "ovxProbeCommand.h"
#include "ovxStockParameters.h"
#include "ovxcGenericNative.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kCC = 0xB0;
constexpr int kPedalCC = 20;

struct Host : ovxReview::ProbeHost
{
    float rate;
    Host(bool mixdown, float r) : ProbeHost(mixdown, r), rate(r) {}
    // Runs `frames` of input through in blocks; before each block `before(at)` may send messages.
    std::vector<float> run(const std::function<float(long)>& input, long frames, int block,
                           const std::function<void(long)>& before, long from = 0)
    {
        std::vector<float> out;
        out.reserve(frames);
        std::vector<float> l(block), r(block);
        for (long at = 0; at < frames; at += block)
        {
            const int n = static_cast<int>(std::min<long>(block, frames - at));
            before(from + at);
            for (int i = 0; i < n; ++i)
                l[i] = r[i] = input(from + at + i);
            float* ins[2] = {l.data(), r.data()};
            float* outs[2] = {l.data(), r.data()};
            wrapper.processReplacing(ins, outs, n);
            for (int i = 0; i < n; ++i)
                out.push_back(l[i]);
        }
        return out;
    }
};

struct Figures
{
    double maxJump = 0, peak = 0;
    long nonFinite = 0;
};

Figures figuresOf(const std::vector<float>& y, std::size_t from)
{
    Figures f;
    for (std::size_t i = from; i < y.size(); ++i)
    {
        if (!std::isfinite(y[i]))
        {
            ++f.nonFinite;
            continue;
        }
        f.peak = std::max(f.peak, double(std::fabs(y[i])));
        if (i > from && std::isfinite(y[i - 1]))
            f.maxJump = std::max(f.maxJump, double(std::fabs(y[i] - y[i - 1])));
    }
    return f;
}

double dB(double x) { return 20.0 * std::log10(std::max(x, 1e-12)); }

// The pedal's position 0 to 1 at sample n of a sweep: up in half the time, down in the other half,
// `sweeps` times; 0 before `start`.
double triangle(long n, long start, long period)
{
    if (n < start)
        return 0.0;
    const double phase = std::fmod(double(n - start) / double(period), 1.0);
    return phase < 0.5 ? 2.0 * phase : 2.0 * (1.0 - phase);
}

struct Case
{
    const char* module;
    int id;
    std::function<void(Sn_miscCoreAccess*)> setup;
    const char* what;
};

// A pedal swept over one parameter: every controller message at a block's start, or (smooth) the
// value set at every sample; the largest step between samples and the peak after the sweep's start.
Figures sweep(bool mixdown, float rate, const char* module, int id, const std::function<void(Sn_miscCoreAccess*)>& setup,
              double ms, int block, bool smooth)
{
    Host h(mixdown, rate);
    h.append(module);
    Sn_miscCoreAccess* m = h.modules().at(0);
    setup(m);
    h.e()->setParamMapEntry(0, id, kCC, kPedalCC);
    const STOCK_PARAMETER& rec = ovxReview::stockOf(h.e())[id];
    const long start = long(rate * 0.5);
    const long period = long(rate * ms / 1000.0);
    const long frames = start + 2 * period + long(rate * 0.1);
    int last = -1;
    auto sine = [&](long n) { return 0.1f * float(std::sin(2 * M_PI * 220.0 * n / rate)); };
    std::vector<float> y;
    if (!smooth)
        y = h.run(sine, frames, block, [&](long at) {
            const int cc = int(std::lround(127.0 * triangle(at, start, period)));
            if (cc != last)
                h.e()->processMidiMessage(kCC, kPedalCC, cc);
            last = cc;
        });
    else
        y = h.run(sine, frames, 1, [&](long at) {
            const double p = triangle(at, start, period);
            m->setFloat(id, float(rec.fMin + (rec.fMax - rec.fMin) * p));
        });
    return figuresOf(y, std::size_t(start - rate * 0.05));
}

// Every ranged knob of the stomp boxes on a pedal: 500 ms sweeps at 48 kHz in blocks of 256.
void knobs(bool mixdown)
{
    const char* engine = mixdown ? "MD" : "RT";
    for (const char* name : {"ped_dravel", "ped_tolbek", "ped_qtm01", "ped_qtm03", "ped_qtm04", "treblebooster",
                             "compressor_simple", "compressor2", "fx_tremolo", "chorus", "flanger", "vibrato", "fx_03",
                             "utl_levels", "fx_octapus", "fx_auto_swell", "wah", "ped_kelwah", "delay", "delay2",
                             "stereo_delay", "reverb_2", "reverb_3", "eq8", "limiter", "noisegate2", "fx_noisegate"})
    {
        std::vector<int> ids;
        {
            Host h(mixdown, 48000.0f);
            h.append(name);
            ids = ovxReview::rangedFloatParameters(*h.modules().at(0), ovxReview::stockOf(h.e()));
        }
        for (int id : ids)
        {
            const Figures stepped = sweep(mixdown, 48000.0f, name, id, [](Sn_miscCoreAccess*) {}, 500, 256, false);
            const Figures smooth = sweep(mixdown, 48000.0f, name, id, [](Sn_miscCoreAccess*) {}, 500, 256, true);
            std::printf("%s %-18s id %3d: jump %+6.1f dB over smooth (%.4f vs %.4f) peak %.3f/%.3f nonfinite %ld/%ld\n",
                        engine, name, id, dB(stepped.maxJump) - dB(smooth.maxJump), stepped.maxJump, smooth.maxJump,
                        stepped.peak, smooth.peak, stepped.nonFinite, smooth.nonFinite);
            std::fflush(stdout);
        }
    }
}

void sweeps(bool mixdown)
{
    const char* engine = mixdown ? "MD" : "RT";
    std::vector<Case> cases = {
        {"wah", 242, [](Sn_miscCoreAccess* m) { m->setInt(185, 1); }, "wah MIDI mode position"},
        {"wah", 242, [](Sn_miscCoreAccess* m) { m->setInt(185, 1); m->setInt(14, 1); }, "wah MIDI mode band pass"},
        {"ped_kelwah", 242, [](Sn_miscCoreAccess*) {}, "ped_kelwah position"},
        {"ped_kelwah", 242, [](Sn_miscCoreAccess* m) { m->setFloat(208, 10.0f); }, "ped_kelwah position sat 10"},
        {"delay", 141, [](Sn_miscCoreAccess*) {}, "delay mix"},
        {"delay", 190, [](Sn_miscCoreAccess*) {}, "delay time"},
        {"delay", 142, [](Sn_miscCoreAccess*) {}, "delay feedback"},
            {"ped_dravel", 236, [](Sn_miscCoreAccess*) {}, "ped_dravel output volume"},
    };
    const double sweepsMs[] = {100, 500, 3000};
    const int blocks[] = {32, 256, 2048};
    const float rates[] = {44100.0f, 48000.0f, 96000.0f};
    for (const Case& c : cases)
        for (float rate : rates)
            for (double ms : sweepsMs)
                for (int block : blocks)
                {
                    const char* module = c.module;
                    int id = c.id;
                    if (id < 0)
                    {
                        Host h(mixdown, rate);
                        h.append(module);
                        std::vector<int> ids = ovxReview::rangedFloatParameters(*h.modules().at(0), ovxReview::stockOf(h.e()));
                        id = ids.empty() ? 0 : ids[0];
                    }
                    auto play = [&](bool smooth) { return sweep(mixdown, rate, module, id, c.setup, ms, block, smooth); };
                    const Figures stepped = play(false);
                    const Figures smooth = play(true);
                    std::printf("%s %-28s id %3d %6.0f Hz sweep %5.0f ms block %4d: jump %+6.1f dB over smooth "
                                "(%.4f vs %.4f) peak %.3f/%.3f nonfinite %ld/%ld\n",
                                engine, c.what, id, rate, ms, block, dB(stepped.maxJump) - dB(smooth.maxJump),
                                stepped.maxJump, smooth.maxJump, stepped.peak, smooth.peak, stepped.nonFinite,
                                smooth.nonFinite);
                    std::fflush(stdout);
                }
}

// The delay with its feedback pedal at the top and its time at either end: a burst, then 20 s.
void feedback(bool mixdown)
{
    const char* engine = mixdown ? "MD" : "RT";
    const float rates[] = {44100.0f, 96000.0f};
    for (float rate : rates)
        for (float ms : {1.0f, 10.0f, 300.0f, 1000.0f})
            for (float depth : {0.0f, 1.5f, 10.0f})
                for (const char* name : {"delay", "delay2"})
                {
                    Host h(mixdown, rate);
                    h.append(name);
                    Sn_miscCoreAccess* m = h.modules().at(0);
                    h.e()->setParamMapEntry(0, 142, kCC, kPedalCC);
                    h.e()->setParamMapEntry(0, 190, kCC, 21);
                    m->setFloat(144, depth);
                    m->setFloat(141, 100.0f);
                    m->setFloat(190, ms);
                    h.e()->processMidiMessage(kCC, kPedalCC, 127);
                    // The burst after the engine's fade-in from its start.
                    const long from = long(rate * 0.6), burst = from + long(rate * 0.05);
                    auto input = [&](long n) {
                        return n >= from && n < burst ? 0.5f * float(std::sin(2 * M_PI * 440.0 * n / rate)) : 0.0f;
                    };
                    std::vector<float> y = h.run(input, long(rate * 20), 256, [](long) {});
                    std::printf("%s %-6s %6.0f Hz time %6.1f ms depth %4.1f feedback 10:", engine, name, rate, ms, depth);
                    for (int s = 0; s < 20; s += 4)
                    {
                        std::vector<float> part(y.begin() + long(s * rate), y.begin() + long((s + 1) * rate));
                        const Figures f = figuresOf(part, 0);
                        std::printf(" %ds %.1f dB%s", s, dB(f.peak), f.nonFinite ? " NONFINITE" : "");
                    }
                    std::printf("\n");
                    std::fflush(stdout);
                }
}

// Tap tempo from a footswitch learnt as a controller, and from the module's switch as the panel's button
// writes it, at tempos from 40 to 300 BPM and irregularly, in real time.
void taps(bool mixdown)
{
    const char* engine = mixdown ? "MD" : "RT";
    struct Pattern
    {
        const char* what;
        std::vector<int> gapsMs;
        float startMs;
    };
    const std::vector<Pattern> patterns = {
        {"worked example", {500, 400, 1500}, 300},
        {"40 BPM", {1500, 1500, 1500}, 300},
        {"60 BPM", {1000, 1000, 1000}, 300},
        {"61 BPM", {984, 984, 984, 984}, 300},
        {"120 BPM", {500, 500, 500, 500, 500}, 300},
        {"200 BPM", {300, 300, 300, 300}, 300},
        {"300 BPM", {200, 200, 200, 200, 200, 200}, 300},
        {"irregular", {450, 620, 380, 900, 120, 700}, 300},
    };
    for (const Pattern& p : patterns)
        for (int from = 0; from < 2; ++from)
        {
            Host h(mixdown, 48000.0f);
            h.append("delay");
            Sn_miscCoreAccess* m = h.modules().at(0);
            m->setFloat(190, p.startMs);
            h.e()->setParamMapEntry(0, 197, kCC, 64);
            auto press = [&]() {
                if (from == 0)
                    h.e()->processMidiMessage(kCC, 64, 127);
                else
                    m->setBool(197, true);
            };
            std::printf("%s %-15s %s: start %.0f ms", engine, p.what, from == 0 ? "CC 64  " : "button ", p.startMs);
            auto t0 = std::chrono::steady_clock::now();
            press();
            float expected = p.startMs;
            for (int gap : p.gapsMs)
            {
                std::this_thread::sleep_until(t0 + std::chrono::milliseconds(gap));
                t0 = std::chrono::steady_clock::now();
                press();
                if (gap < 1000)
                    expected = 0.5f * expected + 0.5f * float(gap);
                float now = 0;
                m->getFloat(190, &now);
                std::printf(" | +%d: %.1f (%.1f)", gap, now, expected);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
}

// A footswitch on a module's switch: what the module's toggling does to a note.
void switches(bool mixdown)
{
    const char* engine = mixdown ? "MD" : "RT";
    for (const char* name : {"ped_dravel", "delay", "wah", "fx_volume"})
        for (int block : {32, 256, 2048})
        {
            Host h(mixdown, 48000.0f);
            h.append(name);
            h.e()->setParamMapEntry(0, 114, kCC, 80);
            const long rate = 48000;
            std::vector<long> presses = {rate, rate + rate / 2, 2 * rate};
            auto sine = [&](long n) { return 0.1f * float(std::sin(2 * M_PI * 220.0 * n / rate)); };
            std::size_t next = 0;
            std::vector<float> y = h.run(sine, 3 * rate, block, [&](long at) {
                if (next < presses.size() && at >= presses[next])
                {
                    h.e()->processMidiMessage(kCC, 80, 127);
                    ++next;
                }
            });
            std::printf("%s %-10s block %4d:", engine, name, block);
            for (long p : presses)
            {
                // The quietest 1 ms within 30 ms after the press against the level before it.
                auto rms = [&](long a, long b) {
                    double s = 0;
                    for (long i = a; i < b; ++i)
                        s += double(y[i]) * y[i];
                    return std::sqrt(s / double(b - a));
                };
                const long at = p + block - (p % block == 0 ? block : p % block);
                const double before = rms(at - 4800, at);
                double low = 1e9;
                for (long i = at; i < at + 1440; i += 12)
                    low = std::min(low, rms(i, i + 48));
                std::printf(" press at %.2f s: dip %.1f dB", double(at) / rate, dB(low) - dB(before));
            }
            std::printf("\n");
        }
}
// What one controller message costs the thread that delivers it (the audio thread in the plug-in),
// for parameters a player may put on a pedal; and a momentary footswitch on tap tempo, which sends
// 127 when pressed and 0 when let go.
void costs(bool mixdown)
{
    const char* engine = mixdown ? "MD" : "RT";
    struct Target
    {
        const char* module;
        int id;
    };
    for (Target t : {Target{"wah", 242}, Target{"wah", 11}, Target{"wah", 15}, Target{"wah", 13}, Target{"ped_kelwah", 242},
                     Target{"delay", 190}, Target{"delay", 197}, Target{"delay", 141}, Target{"ped_dravel", 114}})
        for (float rate : {44100.0f, 96000.0f})
        {
            Host h(mixdown, rate);
            h.append(t.module);
            h.e()->setParamMapEntry(0, t.id, kCC, kPedalCC);
            double worst = 0, sum = 0;
            for (int v = 0; v < 128; ++v)
            {
                const auto a = std::chrono::steady_clock::now();
                h.e()->processMidiMessage(kCC, kPedalCC, v);
                const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count();
                worst = std::max(worst, us);
                sum += us;
            }
            std::printf("%s %-10s id %3d %6.0f Hz: a message %.1f us on average, %.1f us at worst\n", engine, t.module,
                        t.id, rate, sum / 128, worst);
        }
    for (int pressMs : {80, 150})
    {
        Host h(mixdown, 48000.0f);
        h.append("delay");
        Sn_miscCoreAccess* m = h.modules().at(0);
        h.e()->setParamMapEntry(0, 197, kCC, 64);
        std::printf("%s momentary footswitch at 120 BPM held %d ms:", engine, pressMs);
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 6; ++i)
        {
            std::this_thread::sleep_until(t0 + std::chrono::milliseconds(500 * i));
            h.e()->processMidiMessage(kCC, 64, 127);
            std::this_thread::sleep_until(t0 + std::chrono::milliseconds(500 * i + pressMs));
            h.e()->processMidiMessage(kCC, 64, 0);
            float now = 0;
            m->getFloat(190, &now);
            std::printf(" %.0f", now);
        }
        std::printf(" ms\n");
    }
}
} // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    if (!command.start(argc, argv, "ovxPedalProbe --data DIR [--rt|--md] [sweeps] [knobs] [feedback] [taps] [switch] [costs]",
                       [](const std::string&, int&) { return false; }))
        return 2;
    auto wanted = [&](const char* part) {
        if (command.modules.empty())
            return true;
        for (const std::string& m : command.modules)
            if (m == part)
                return true;
        return false;
    };
    for (bool mixdown : {false, true})
    {
        if ((mixdown && !command.mixdown) || (!mixdown && !command.realtime))
            continue;
        if (wanted("knobs"))
            knobs(mixdown);
        if (wanted("costs"))
            costs(mixdown);
        if (wanted("taps"))
            taps(mixdown);
        if (wanted("switch"))
            switches(mixdown);
        if (wanted("feedback"))
            feedback(mixdown);
        if (wanted("sweeps"))
            sweeps(mixdown);
    }
    return 0;
}
