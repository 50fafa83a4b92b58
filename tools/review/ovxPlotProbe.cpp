// What the tweak dialog's measurement plots show against what the module plays: every catalogue
// module (or those named; every tweak dialog offers the plots), alone in a fresh engine, both
// engines, host rates of 48 and 96 kHz. The plots' data is taken as their dialogs make it, through a
// windowless measuring session, before anything is drawn; the same thing is then measured from the
// module's output in another fresh engine, played through the engine at the host rate:
//   response   the frequency-response plot's level (the program's dB, 8.656 ln) read at the bin of
//              each third octave from 31.5 Hz to 16 kHz, against a stepped sine of the impulse's
//              amplitude (0.01), its gain over the same sine through an empty chain (so the
//              engine's own path, the mix-down engine's resampling included, is taken out), the
//              sine's last 200 ms correlated with the sine; and beside it, where the module runs
//              at the host rate, the plot's own analysis of the module's answer to the same
//              impulse through the engine, which tells the method's share from the path's;
//   harmonics  the harmonic plot's markers for a 110 Hz sine at the dialog's level (0 dB), 10
//              harmonics, each relative to the fundamental, against a 2^16-sample
//              Blackman-Harris-windowed correlation at each harmonic of the output's last 1.4 s;
//              the plot's own Hann window over 8192 samples loses up to 1.4 dB where a harmonic
//              falls between bins, which is taken out before comparing; the plot's strongest bin
//              near the fundamental read as a frequency on its own axis;
//   impulse    the impulse-response capture (a file's frames, their rate, its peak brought to 1)
//              against a full-scale impulse through the engine: the frames from the first to the
//              last at -48 dB of the peak, as a time, and the plot's peak.
// A line a module, engine, rate and measure gives the figures and FLAG where the plot lies more than
// 0.5 dB or 2 % of frequency from the independent measure, or is empty, not finite, or its axis
// falls short of the rate the module runs at.
//   ovxPlotProbe --data build/bin/data [--rt|--md] [--rate R] [--sine DB] [--block N] [--restart] [--live]
//                [--shard K/N] [module...]

#include "Snd3Catalogue.h"
#include "ovxBenchInstallation.h"
#include "ovxFactoryPhrase.h"
#include "ovxModuleMeasurement.h"
#include "ovxProbeCommand.h"
#include "ovxReview.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kDbScale = 8.656;
// The stepped sines' amplitude: the impulse's own (0.01) unless --sine DB asks another, to tell a
// module's dependence on level from the plot's.
float g_sineAmplitude = 0.01f;
constexpr float kHarmonicHz = 110.0f;
constexpr float kHarmonicLevelDb = 0.0f;
constexpr int kHarmonicCount = 10;
// The host's blocks for the independent measures (--block N).
int g_block = 256;
bool g_restart = false;
bool g_live = false;
constexpr float kImpulseAmplitude = 0.01f;

template <typename tFLOAT, int tQUALITYMODE>
using Engine = ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE>;

double dbOf(double magnitude) { return magnitude > 0.0 ? kDbScale * std::log(magnitude) : -1000.0; }

// An engine at a host rate with the module alone in it (none: empty), its ramps run out.
template <typename tFLOAT, int tQUALITYMODE>
struct Fresh
{
    ovxFormatWrapperLive wrapper;
    Engine<tFLOAT, tQUALITYMODE> engine{&wrapper};
    bool ok = true;
    Fresh(const std::string& module, float rate)
    {
        engine.unprepareProcessing();
        engine.setExternalSampleRate(rate);
        engine.prepareProcessing();
        ok = engine.setChain({});
        if (!module.empty())
            ok = ok && engine.appendModule(module);
        // As the plots' session leaves a module it measured: prepared once more (--restart).
        if (g_restart && !module.empty())
        {
            Sn_miscCoreAccess* m = engine.modules().back();
            m->unprepare();
            m->prepare();
        }
        engine.finishRamps();
        engine.runOnSilence();
    }
    // A second of silence through the chain, as a module has played before its dialog opens.
    void warm(float rate)
    {
        std::vector<float> silence(static_cast<std::size_t>(rate), 0.0f), l, r;
        play(silence, l, r);
    }
    // The input through the engine on both channels, in blocks; the left and right outputs.
    void play(const std::vector<float>& in, std::vector<float>& left, std::vector<float>& right)
    {
        left = in;
        right = in;
        for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(g_block))
        {
            const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(g_block), in.size() - at));
            float* io[2] = {left.data() + at, right.data() + at};
            engine.processReplacing(io, io, n);
            engine.runOnSilence();
        }
    }
};

// The complex amplitude of frequency f in x[from ..] over count samples under a window.
std::complex<double> toneAt(const std::vector<float>& x, std::size_t from, std::size_t count, double f, double rate,
                            bool blackmanHarris)
{
    std::complex<double> sum = 0.0;
    double weights = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        double w = 1.0;
        if (blackmanHarris)
        {
            const double a = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(count - 1);
            w = 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
        }
        const double ph = 2.0 * kPi * f * static_cast<double>(from + i) / rate;
        sum += w * static_cast<double>(x[from + i]) * std::complex<double>(std::cos(ph), -std::sin(ph));
        weights += w;
    }
    return 2.0 * sum / weights;
}

std::vector<float> sine(std::size_t count, double f, double rate, double amplitude)
{
    std::vector<float> s(count);
    for (std::size_t i = 0; i < count; ++i)
        s[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * f * static_cast<double>(i) / rate));
    return s;
}

// A plot's data as its dialog makes it: the module in a fresh engine (after a second of silence
// when warm, as a module has played before its dialog opens), a measuring session over it, and
// measure(engine, session); the rate the session measures at goes to plotRate.
template <typename tFLOAT, int tQUALITYMODE, typename tMEASURE>
auto plotOf(const std::string& name, float rate, bool warm, float& plotRate, tMEASURE&& measure)
{
    Fresh<tFLOAT, tQUALITYMODE> f(name, rate);
    if (warm)
        f.warm(rate);
    Sn_miscCoreAccess* m = f.engine.modules().back();
    ovxMeasuredPlace place{&f.engine, [&f, m] { return f.engine.getModuleIndex(m) >= 0; }};
    ovxMeasurementSession session(m, place);
    plotRate = session.sampleRate();
    return measure(f, session);
}

// A Hann window's peak over a sinusoid d bins from the nearest bin (0 .. 0.5), as a gain.
double hannScallop(double d)
{
    if (d < 1e-9)
        return 1.0;
    return std::fabs(std::sin(kPi * d) / (kPi * d * (1.0 - d * d)));
}

const char* flag(bool bad) { return bad ? "  FLAG" : ""; }

template <typename tFLOAT, int tQUALITYMODE>
void probeResponse(const std::string& name, const char* engineName, float rate)
{
    float plotRate = 0.0f;
    const ovxFrequencyResponse plot = plotOf<tFLOAT, tQUALITYMODE>(
        name, rate, false, plotRate, [rate](Fresh<tFLOAT, tQUALITYMODE>& f, ovxMeasurementSession& session) {
            if (!g_live)
                return ovxMeasureFrequencyResponse(session);
            // The module's answer from the state a second of playing left, measured once as it
            // stands (what the plot shows of a module that cannot start over).
            f.warm(rate);
            std::vector<float> left(kMeasureLength, 0.0f), right(kMeasureLength, 0.0f);
            left[kMeasureBins] = right[kMeasureBins] = kImpulseAmplitude;
            session.drive(left.data(), right.data(), kMeasureLength, kMeasureSilence, kMeasureSilence, kMeasureSilence);
            ovxFoldToMono(left.data(), right.data(), kMeasureLength);
            return ovxAnalyseFrequencyResponse(left.data(), kImpulseAmplitude);
        });
    bool finite = !plot.level.empty() && std::isfinite(plot.highestLevel);
    for (std::size_t k = 0; k < plot.level.size(); ++k)
        finite = finite && (std::isfinite(plot.level[k]) || plot.level[k] == kLowestLevel) && std::isfinite(plot.phase[k]);
    std::printf("%-22s %s %6.0f response  axis 0..%.0f Hz (a bin %.3f Hz), top %.2f dB%s\n", name.c_str(), engineName,
                rate, plotRate * 0.5, plotRate / kMeasureLength, plot.highestLevel, flag(!finite || plotRate < rate));
    if (plot.level.empty())
        return;
    // The plot's own analysis of the module's answer to the same impulse played through a fresh
    // engine at the host rate: what the plot's method (its window, its length) makes of what the
    // module plays, so that a difference from the stepped sines beside it is the method's, and one
    // from the plot is the path's. Only where the module runs at the host rate.
    ovxFrequencyResponse method;
    if (plotRate == rate)
    {
        Fresh<tFLOAT, tQUALITYMODE> f(name, rate), e("", rate);
        std::vector<float> in(static_cast<std::size_t>(rate) + kMeasureLength, 0.0f), l, r, l0, r0;
        in[static_cast<std::size_t>(rate) + kMeasureBins] = kImpulseAmplitude;
        f.play(in, l, r);
        e.play(in, l0, r0);
        // The engine's own delay, found on its empty chain, is taken out.
        std::size_t delay = 0;
        for (std::size_t i = 0; i < l0.size(); ++i)
            if (std::fabs(l0[i]) > std::fabs(l0[delay]))
                delay = i;
        delay -= static_cast<std::size_t>(rate) + kMeasureBins;
        std::vector<float> response(kMeasureLength, 0.0f);
        for (std::size_t i = 0; i < kMeasureLength; ++i)
        {
            const std::size_t at = static_cast<std::size_t>(rate) + delay + i;
            response[i] = at < l.size() ? 0.5f * (l[at] + r[at]) : 0.0f;
        }
        method = ovxAnalyseFrequencyResponse(response.data(), kImpulseAmplitude);
    }
    static const double thirds[] = {31.5, 40,   50,   63,   80,   100,  125,  160,  200,   250,   315,
                                    400,  500,  630,  800,  1000, 1250, 1600, 2000, 2500,  3150,  4000,
                                    5000, 6300, 8000, 10000, 12500, 16000};
    const std::size_t count = static_cast<std::size_t>(0.7 * rate);
    const std::size_t tail = static_cast<std::size_t>(0.2 * rate);
    double worst = 0.0, worstAt = 0.0;
    std::string line;
    for (double hz : thirds)
    {
        std::vector<float> in = sine(count, hz, rate, g_sineAmplitude), l, r, l0, r0;
        Fresh<tFLOAT, tQUALITYMODE> module(name, rate), empty("", rate);
        module.play(in, l, r);
        empty.play(in, l0, r0);
        for (std::size_t i = 0; i < l.size(); ++i)
        {
            l[i] = 0.5f * (l[i] + r[i]);
            l0[i] = 0.5f * (l0[i] + r0[i]);
        }
        // Whole periods at the end.
        const std::size_t periods = static_cast<std::size_t>(std::floor(static_cast<double>(tail) * hz / rate));
        const std::size_t n = static_cast<std::size_t>(std::lround(static_cast<double>(periods) * rate / hz));
        const double gain = std::abs(toneAt(l, count - n, n, hz, rate, false)) /
                            std::max(1e-30, std::abs(toneAt(l0, count - n, n, hz, rate, false)));
        const double measured = dbOf(gain);
        // The plot at that frequency, between its two bins.
        const double bin = hz * kMeasureLength / plotRate;
        const std::size_t b = static_cast<std::size_t>(bin);
        if (b + 1 >= plot.level.size())
            continue;
        const double t = bin - static_cast<double>(b);
        const double shown = (1 - t) * plot.level[b] + t * plot.level[b + 1];
        const double diff = shown - measured;
        char cell[96];
        if (!method.level.empty())
            std::snprintf(cell, sizeof cell, " %g:%.2f/%.2f/%.2f", hz, shown,
                          (1 - t) * method.level[b] + t * method.level[b + 1], measured);
        else
            std::snprintf(cell, sizeof cell, " %g:%.2f/%.2f", hz, shown, measured);
        line += cell;
        if (std::fabs(diff) > std::fabs(worst) && measured > plot.highestLevel - 64.0)
        {
            worst = diff;
            worstAt = hz;
        }
    }
    std::printf(method.level.empty() ? "%-22s %s %6.0f response  shown/measured dB:%s\n"
                                     : "%-22s %s %6.0f response  shown/method on the engine's impulse/measured dB:%s\n", name.c_str(), engineName, rate, line.c_str());
    std::printf("%-22s %s %6.0f response  worst %.2f dB at %g Hz%s\n", name.c_str(), engineName, rate, worst, worstAt,
                flag(std::fabs(worst) > 0.5));
}

template <typename tFLOAT, int tQUALITYMODE>
void probeHarmonics(const std::string& name, const char* engineName, float rate)
{
    float plotRate = 0.0f;
    const ovxHarmonicSpectrum plot = plotOf<tFLOAT, tQUALITYMODE>(
        name, rate, true, plotRate, [](Fresh<tFLOAT, tQUALITYMODE>&, ovxMeasurementSession& session) {
            return ovxMeasureHarmonics(session, kHarmonicHz, kHarmonicLevelDb, kHarmonicCount);
        });
    // The strongest bin near the fundamental, read on the plot's axis.
    const double fundamentalBin = kHarmonicHz * kMeasureLength / plotRate;
    std::size_t peak = 0;
    for (std::size_t k = static_cast<std::size_t>(0.5 * fundamentalBin); k < 1.5 * fundamentalBin && k < plot.level.size(); ++k)
        if (plot.level[k] > plot.level[peak] || peak == 0)
            peak = k;
    const double peakHz = static_cast<double>(peak) * plotRate / kMeasureLength;
    // The 8192-point Hann's own resolution: the peak lies within a bin of the fundamental.
    const bool axisOff = std::fabs(peakHz - kHarmonicHz) > std::max(0.02 * kHarmonicHz, static_cast<double>(plotRate) / kMeasureLength);
    bool finite = !plot.level.empty();
    for (float v : plot.level)
        finite = finite && std::isfinite(v);
    std::printf("%-22s %s %6.0f harmonics  plot peak at %.1f Hz (a bin %.2f Hz)%s\n", name.c_str(), engineName, rate,
                peakHz, plotRate / kMeasureLength, flag(axisOff || !finite));

    const std::size_t count = static_cast<std::size_t>(2.0 * rate);
    const std::size_t n = 65536 * static_cast<std::size_t>(rate / 48000.0f);
    std::vector<float> in = sine(count, kHarmonicHz, rate, ovxMeasureAmplitude(kHarmonicLevelDb)), l, r;
    Fresh<tFLOAT, tQUALITYMODE> module(name, rate);
    module.play(in, l, r);
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i] = 0.5f * (l[i] + r[i]);
    const double fundamental = std::abs(toneAt(l, count - n, n, kHarmonicHz, rate, true));
    const double fundamentalScallop =
        hannScallop(std::fabs(fundamentalBin - std::round(fundamentalBin)));
    std::string cells;
    double worst = 0.0;
    int worstOrder = 0;
    for (const ovxHarmonicMarker& marker : plot.markers)
    {
        if (marker.order == 1)
            continue;
        const double f = marker.order * kHarmonicHz;
        if (f >= 0.5 * rate)
            continue;
        const double measured = dbOf(std::abs(toneAt(l, count - n, n, f, rate, true)) / std::max(1e-30, fundamental));
        const double hb = marker.order * fundamentalBin;
        const double expected = measured + dbOf(hannScallop(std::fabs(hb - std::round(hb))) / fundamentalScallop);
        // The fundamental's own marker: the plot's levels are relative to its strongest bin.
        double shownFundamental = 0.0;
        for (const ovxHarmonicMarker& m1 : plot.markers)
            if (m1.order == 1)
                shownFundamental = m1.level;
        const double shown = marker.level - shownFundamental;
        char cell[64];
        std::snprintf(cell, sizeof cell, " %d:%.1f/%.1f", marker.order, shown, expected);
        cells += cell;
        // Far below the fundamental the Hann's leakage and the floor decide what the plot shows.
        if (expected > -70.0 && std::fabs(shown - expected) > std::fabs(worst))
        {
            worst = shown - expected;
            worstOrder = marker.order;
        }
    }
    std::printf("%-22s %s %6.0f harmonics  shown/measured dB re fundamental:%s\n", name.c_str(), engineName, rate,
                cells.c_str());
    std::printf("%-22s %s %6.0f harmonics  worst %.2f dB at order %d%s\n", name.c_str(), engineName, rate, worst,
                worstOrder, flag(std::fabs(worst) > 0.5));
}

template <typename tFLOAT, int tQUALITYMODE>
void probeImpulse(const std::string& name, const char* engineName, float rate)
{
    float plotRate = 0.0f;
    const ovxImpulseCapture plot = plotOf<tFLOAT, tQUALITYMODE>(
        name, rate, true, plotRate,
        [](Fresh<tFLOAT, tQUALITYMODE>&, ovxMeasurementSession& session) { return ovxCaptureImpulseResponse(session); });
    float plotPeak = 0.0f;
    for (float v : plot.interleaved)
        plotPeak = std::max(plotPeak, std::fabs(v));
    const double plotMs = 1000.0 * static_cast<double>(plot.interleaved.size() / 2) / plotRate;

    // After a second of silence, as the capture's impulse comes after its second of silence.
    const std::size_t count = static_cast<std::size_t>(3.0 * rate);
    std::vector<float> in(count, 0.0f), l, r;
    in[static_cast<std::size_t>(1.0 * rate)] = 1.0f;
    Fresh<tFLOAT, tQUALITYMODE> module(name, rate);
    module.play(in, l, r);
    float peak = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    const float threshold = peak * static_cast<float>(std::exp(-48.0 / kDbScale));
    std::size_t first = count, last = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (std::fabs(l[i]) >= threshold || std::fabs(r[i]) >= threshold)
        {
            first = std::min(first, i);
            last = i;
        }
    const double measuredMs = first < count ? 1000.0 * static_cast<double>(last + 1 - first) / rate : 0.0;
    // The capture holds a second at the module's rate: a longer response is cut there.
    const double heldMs = 1000.0 * std::ceil(plotRate / kMeasureSilence) * kMeasureSilence / plotRate - 1000.0 * 100 / plotRate;
    const bool cut = measuredMs > heldMs;
    const bool lengthOff = !cut && std::fabs(plotMs - measuredMs) > std::max(0.02 * measuredMs, 2000.0 / rate);
    std::printf("%-22s %s %6.0f impulse  file %.0f Hz, %.2f ms shown, %.2f ms measured (peak %.3g), shown peak %.3f%s%s%s\n",
                name.c_str(), engineName, rate, plotRate, plotMs, measuredMs, static_cast<double>(peak),
                static_cast<double>(plotPeak), cut ? " (longer than the capture)" : "", flag(lengthOff),
                flag(!plot.finite || (peak > 0.0f && plot.interleaved.empty()) ||
                     (!plot.interleaved.empty() && std::fabs(plotPeak - 1.0f) > 1e-4f)));
}

template <typename tFLOAT, int tQUALITYMODE>
void probe(const std::string& name, const char* engineName, const std::vector<float>& rates)
{
    // Every module's tweak dialog holds the measurement plots on its top row.
    {
        Fresh<tFLOAT, tQUALITYMODE> f(name, 48000.0f);
        if (!f.ok)
        {
            std::printf("%-22s %s not put into a chain\n", name.c_str(), engineName);
            return;
        }
    }
    for (float rate : rates)
    {
        probeResponse<tFLOAT, tQUALITYMODE>(name, engineName, rate);
        probeHarmonics<tFLOAT, tQUALITYMODE>(name, engineName, rate);
        probeImpulse<tFLOAT, tQUALITYMODE>(name, engineName, rate);
        std::fflush(stdout);
    }
}
}  // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    std::vector<float> rates = {48000.0f, 96000.0f};
    const auto own = [&](const std::string& arg, int& i) {
        if (arg == "--rate" && i + 1 < argc)
            rates = {std::stof(argv[++i])};
        else if (arg == "--block" && i + 1 < argc)
            g_block = std::max(1, std::stoi(argv[++i]));
        else if (arg == "--live")
            g_live = true;
        else if (arg == "--restart")
            g_restart = true;
        else if (arg == "--sine" && i + 1 < argc)
            g_sineAmplitude = ovxMeasureAmplitude(std::stof(argv[++i]));
        else
            return false;
        return true;
    };
    if (!command.start(argc, argv, "ovxPlotProbe --data <data folder> [--rt|--md] [--rate R] [--sine DB] [--block N] [--restart] [--live] [--shard K/N] [module...]",
                       own))
        return 2;
    for (const std::string& m : command.shardOf(command.namedOrPlayable()))
    {
        if (command.realtime)
            probe<float, 0>(m, "RT", rates);
        if (command.mixdown)
            probe<double, 1>(m, "MD", rates);
    }
    return 0;
}
