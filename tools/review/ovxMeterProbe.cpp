// What the meters show a player, by numbers, in both engines:
//   levels    the level tool's meters (129, 130) and the chain header's three (raw input, input
//             after its gain, output) on sines at -60, -20, -6, 0 and +6 dBFS and a square wave,
//             against the peak on the program's scale (8.656 ln); the time to fall 20 dB on
//             silence and to rise within 1 dB of a full-scale sine; what they show of one
//             full-scale sample at once, 50 and 100 ms on (the panels read every 100 ms, at a phase
//             of their own); host rates of 44.1 to 192 kHz, host blocks of 32, 256 and 2048;
//   stereo    the mono and the stereo tool with a sine on one side and nothing on the other, and
//             the other way round: both meters and learned peaks;
//   analyser  the analyser's capture of sines from 82 Hz to 15 kHz as its panel analyses it (Hann,
//             4096 points): the peak bin, the frequency it is drawn at and its level against
//             8.656 ln(1024 a);
//   frozen    what the meters show a second after the level tool is switched off, after blocks
//             that hold a sample that is no number, and after blocks at +42 dBFS;
//   volume    the ambience module's mix knob against the dry level.
//   ovxMeterProbe --data build/bin/data [--rt|--md] [levels|stereo|analyser|frozen|volume]...

#include "AnalysisWindow.h"
#include "FFTReal.h"
#include "ovxFactoryPhrase.h"
#include "ovxProbeCommand.h"
#include "ovxProbeRig.h"
#include "ovxReview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kRates[] = {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
constexpr int kBlocks[] = {32, 256, 2048};

// The program's dB: 8.656 ln.
double sysDb(double x) { return x > 0 ? 8.656 * std::log(x) : -999.0; }
double shown(float db) { return db < -900.0f ? -999.0 : static_cast<double>(db); }

template <typename tFLOAT, int tQUALITYMODE>
struct Rig : ovxReview::ProbeRig<tFLOAT, tQUALITYMODE>
{
    using Base = ovxReview::ProbeRig<tFLOAT, tQUALITYMODE>;
    using Base::Base;
    // Plays in host blocks; after each block calls each(the seconds played of this call so far).
    template <typename tEACH>
    void play(const std::vector<double>& left, const std::vector<double>& right, tEACH&& each)
    {
        Base::play(left, right, [](std::size_t) {}, each);
    }
    void play(const std::vector<double>& both)
    {
        play(both, both, [](double) {});
    }
    float meter(int id)
    {
        float f = -1e30f;
        if (this->module)
            this->module->getFloat(id, &f);
        return f;
    }
};

std::vector<double> sine(double f, double a, double fs, double seconds)
{
    std::vector<double> x(static_cast<std::size_t>(seconds * fs));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = a * std::sin(2.0 * kPi * f * static_cast<double>(i) / fs);
    return x;
}

std::vector<double> square(double f, double a, double fs, double seconds)
{
    std::vector<double> x(static_cast<std::size_t>(seconds * fs));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::fmod(f * static_cast<double>(i) / fs, 1.0) < 0.5 ? a : -a;
    return x;
}

std::vector<double> silence(double fs, double seconds) { return std::vector<double>(static_cast<std::size_t>(seconds * fs), 0.0); }

template <typename tFLOAT, int tQUALITYMODE>
void probeLevels(const char* engineName)
{
    for (double fs : kRates)
        for (int block : kBlocks)
        {
            // Steady signals: what the meters settle on.
            for (double level : {-60.0, -20.0, -6.0, 0.0, 6.0})
                for (int sq = 0; sq < 2; ++sq)
                {
                    if (sq && level != -6.0)
                        continue;
                    Rig<tFLOAT, tQUALITYMODE> rig("utl_levels", fs, block);
                    const double a = std::pow(10.0, level / 20.0);
                    rig.play(sq ? square(441.0, a, fs, 1.0) : sine(997.0, a, fs, 1.0));
                    std::printf("levels %s %6.0f blk %4d %s %+4.0f dBFS (sys %+7.2f) | meter %+7.2f %+7.2f | header in %+7.2f gain %+7.2f out %+7.2f\n",
                                engineName, fs, block, sq ? "square" : "sine  ", level, sysDb(a), shown(rig.meter(129)),
                                shown(rig.meter(130)), shown(rig.engine.getInputLevel()),
                                shown(rig.engine.getInputGainLevel()), shown(rig.engine.getOutputLevel()));
                }
            // Fall: 0 dBFS, then silence: when the module's meter and the header's output first read
            // 20 dB down, and what they read after 1 and 3 s of silence.
            {
                Rig<tFLOAT, tQUALITYMODE> rig("utl_levels", fs, block);
                rig.play(sine(997.0, 1.0, fs, 0.5));
                double tm = -1, th = -1;
                float after1m = 0, after1h = 0;
                rig.play(silence(fs, 3.0), silence(fs, 3.0), [&](double t) {
                    if (tm < 0 && rig.meter(129) <= -20.0f)
                        tm = t;
                    if (th < 0 && rig.engine.getOutputLevel() <= -20.0f)
                        th = t;
                    if (t <= 1.0)
                    {
                        after1m = rig.meter(129);
                        after1h = rig.engine.getOutputLevel();
                    }
                });
                std::printf("fall   %s %6.0f blk %4d | -20 dB after: meter %7.1f ms header out %7.1f ms | after 1 s meter %+8.2f header %+8.2f | after 3 s meter %+8.2f header out %+8.2f in %+8.2f\n",
                            engineName, fs, block, tm * 1000, th * 1000, shown(after1m), shown(after1h), shown(rig.meter(129)),
                            shown(rig.engine.getOutputLevel()), shown(rig.engine.getInputLevel()));
            }
            // Rise: silence, then 0 dBFS: when the header's output first reads within 1 dB of 0.
            {
                Rig<tFLOAT, tQUALITYMODE> rig("utl_levels", fs, block);
                rig.play(silence(fs, 0.2));
                double th = -1, tm = -1;
                rig.play(sine(997.0, 1.0, fs, 2.0), sine(997.0, 1.0, fs, 2.0), [&](double t) {
                    if (th < 0 && rig.engine.getOutputLevel() >= -1.0f)
                        th = t;
                    if (tm < 0 && rig.meter(129) >= -1.0f)
                        tm = t;
                });
                std::printf("rise   %s %6.0f blk %4d | within 1 dB of 0 after: meter %7.1f ms header out %7.1f ms\n",
                            engineName, fs, block, tm * 1000, th * 1000);
            }
            // A click: one full-scale sample in silence. The panels poll every 100 ms at a phase of
            // their own: what they show at the first poll after it, at best, at 50 ms and at worst.
            {
                Rig<tFLOAT, tQUALITYMODE> rig("utl_levels", fs, block);
                rig.play(silence(fs, 0.3));
                std::vector<double> x = silence(fs, 0.2);
                x[static_cast<std::size_t>(0.01 * fs) + 3] = 1.0;
                std::vector<std::pair<double, float>> m, h;
                rig.play(x, x, [&](double t) {
                    m.emplace_back(t, rig.meter(129));
                    h.emplace_back(t, rig.engine.getOutputLevel());
                });
                const double click = (static_cast<double>(static_cast<std::size_t>(0.01 * fs) + 3) + 1) / fs;
                auto at = [&](const std::vector<std::pair<double, float>>& v, double t) {
                    for (const auto& p : v)
                        if (p.first >= t)
                            return p.second;
                    return v.back().second;
                };
                std::printf("click  %s %6.0f blk %4d | meter at once %+8.2f at 50 ms %+8.2f at 100 ms %+8.2f | header out at once %+8.2f 50 ms %+8.2f 100 ms %+8.2f\n",
                            engineName, fs, block, shown(at(m, click)), shown(at(m, click + 0.05)), shown(at(m, click + 0.1)),
                            shown(at(h, click)), shown(at(h, click + 0.05)), shown(at(h, click + 0.1)));
            }
        }
}

template <typename tFLOAT, int tQUALITYMODE>
void probeStereo(const char* engineName)
{
    for (double fs : {44100.0, 96000.0})
        for (int block : {32, 2048})
            for (const char* name : {"utl_levels", "utl_stereo_levels"})
            {
                Rig<tFLOAT, tQUALITYMODE> rig(name, fs, block);
                rig.play(sine(997.0, 0.5, fs, 0.5), silence(fs, 0.5), [](double) {});
                const float l1 = rig.meter(129), r1 = rig.meter(130), p1 = rig.meter(133), q1 = rig.meter(134);
                rig.play(silence(fs, 0.5), sine(997.0, 0.1, fs, 0.5), [](double) {});
                std::printf("stereo %s %6.0f blk %4d %-17s | L -6 R off: meters %+7.2f %+7.2f learned %+7.2f %+7.2f | L off R -20: meters %+7.2f %+7.2f learned %+7.2f %+7.2f\n",
                            engineName, fs, block, name, shown(l1), shown(r1), shown(p1), shown(q1), shown(rig.meter(129)),
                            shown(rig.meter(130)), shown(rig.meter(133)), shown(rig.meter(134)));
            }
}

template <typename tFLOAT, int tQUALITYMODE>
void probeAnalyser(const char* engineName)
{
    FFTReal<float> fft(4096);
    AnalysisWindow<float> window(4096);
    for (double fs : kRates)
        for (int block : {32, 2048})
            for (double f : {82.41, 440.0, 1000.0, 5000.0, 15000.0})
            {
                Rig<tFLOAT, tQUALITYMODE> rig("utl_fanalyzer", fs, block);
                rig.play(sine(f, 0.25, fs, 0.5));
                std::vector<float> ring(4096), transform(4096);
                rig.module->getArray(135, ring.data(), 4096);
                window.apply(ring.data(), ring.data(), 1, 0);
                fft.forwardTransform(transform.data(), ring.data());
                transform[2048] = 0;
                int best = 0;
                double bestLevel = -1e9;
                for (int j = 0; j < 2048; ++j)
                {
                    const double m = std::hypot(transform[j], transform[2048 + j]);
                    const double lv = m > 0 ? 8.656 * std::log(m) : -192;
                    if (lv > bestLevel)
                        bestLevel = lv, best = j;
                }
                const double rate = rig.module->getHostSampleRate();
                const double drawn = 1.0 + best * (rate * 0.5 - 1.0) / 2048.0;
                std::printf("analyser %s %6.0f blk %4d sine %8.2f Hz a 0.25 | module rate %7.0f | peak bin %4d drawn at %8.2f Hz (bin width %6.2f) level %+6.2f (closed form %+6.2f)\n",
                            engineName, fs, block, f, rate, best, drawn, rate / 4096.0, bestLevel, 8.656 * std::log(1024.0 * 0.25));
            }
}

// What stays shown once nothing reaches the meters any more: the level tool switched off while a
// -6 dBFS sine plays on, blocks that hold a sample that is no number (a broken plug-in before us),
// and blocks far above full scale (+42 dBFS), each for a second after the sine.
template <typename tFLOAT, int tQUALITYMODE>
void probeFrozen(const char* engineName)
{
    for (int block : {256, 2048})
        for (int kind = 0; kind < 3; ++kind)
        {
            Rig<tFLOAT, tQUALITYMODE> rig("utl_levels", 48000.0, block);
            rig.play(sine(997.0, 0.5, 48000.0, 0.5));
            std::vector<double> x = sine(997.0, 0.5, 48000.0, 1.0);
            if (kind == 0)
                rig.module->setBool(114, false);
            if (kind == 1)
                for (std::size_t i = 0; i < x.size(); i += static_cast<std::size_t>(block))
                    x[i] = std::nan("");
            if (kind == 2)
                for (double& v : x)
                    v *= 250.0;
            double outPeak = 0;
            rig.play(x, x, [&](double) {
                for (float v : rig.l)
                    outPeak = std::max(outPeak, static_cast<double>(std::fabs(v)));
            });
            static const char* kinds[] = {"module off", "NaN a block", "+42 dBFS"};
            std::printf("frozen %s blk %4d %-11s | 1 s on: meter %+7.2f | header in %+7.2f gain %+7.2f out %+7.2f | output peak %+7.2f dBFS\n",
                        engineName, block, kinds[kind], shown(rig.meter(129)), shown(rig.engine.getInputLevel()),
                        shown(rig.engine.getInputGainLevel()), shown(rig.engine.getOutputLevel()),
                        outPeak > 0 ? 20 * std::log10(outPeak) : -999.0);
        }
}

// The ambience module's mix knob (141) against the dry level: the peak of a -12 dBFS sine over its
// second half through fx_volume at its defaults and through the empty chain, at mix 0, 50 and 100.
template <typename tFLOAT, int tQUALITYMODE>
void probeVolume(const char* engineName)
{
    for (double fs : {44100.0, 96000.0})
        for (float mix : {0.0f, 50.0f, 100.0f})
        {
            const std::vector<double> x = sine(997.0, 0.25, fs, 1.0);
            auto peakThrough = [&](const char* name) {
                Rig<tFLOAT, tQUALITYMODE> rig(name, fs, 256);
                if (rig.module)
                    rig.module->setFloat(141, mix);
                double peak = 0;
                rig.play(x, x, [&](double t) {
                    if (t > 0.5)
                        for (float v : rig.l)
                            peak = std::max(peak, static_cast<double>(std::fabs(v)));
                });
                return 20 * std::log10(peak);
            };
            const double wet = peakThrough("fx_volume"), dry = peakThrough(nullptr);
            std::printf("volume %s %6.0f mix %3.0f | peak out %+7.2f dBFS, empty chain %+7.2f dBFS, %+5.2f dB\n",
                        engineName, fs, mix, wet, dry, wet - dry);
        }
}

// One of the readings by its name, in one engine.
template <typename tFLOAT, int tQUALITYMODE>
void probe(const std::string& what, const char* engine)
{
    if (what == "levels") probeLevels<tFLOAT, tQUALITYMODE>(engine);
    if (what == "stereo") probeStereo<tFLOAT, tQUALITYMODE>(engine);
    if (what == "analyser") probeAnalyser<tFLOAT, tQUALITYMODE>(engine);
    if (what == "volume") probeVolume<tFLOAT, tQUALITYMODE>(engine);
    if (what == "frozen") probeFrozen<tFLOAT, tQUALITYMODE>(engine);
}

}  // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    if (!command.start(argc, argv, "ovxMeterProbe --data FOLDER [--rt|--md] [levels|stereo|analyser|frozen|volume]...",
                       [&](const std::string&, int&) { return false; }))
        return 2;
    command.probeSections({"levels", "stereo", "analyser", "frozen", "volume"},
                          []<typename tFLOAT, int tQUALITYMODE>(const std::string& section, const char* engine) {
                              probe<tFLOAT, tQUALITYMODE>(section, engine);
                          });
    return 0;
}
