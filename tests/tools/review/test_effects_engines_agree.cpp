// The two engines play one effect: a module of the catalogue that is no preamp, power amp or amp
// model, alone in a fresh engine at 48 kHz, in the real-time engine (single precision, host rate)
// and in the mix-down engine (double precision, four times the rate), at settings where a step the
// live engine takes once a host sample could run four times as often in a render. A table of
// cases, each a setting and what a listener hears of it:
//   - swell: a note fading in after a pause, the time until it last lies 6 dB below its end level
//     (how long it takes to swell in, or how long the fade-in alone takes when it does not swell),
//     within 10 % or 20 ms;
//   - vibrato: the same note's pitch from 150 to 650 ms after its start, how far it swings (the
//     vibrato as it runs, or how still it stands where an onset held the sweep), within 10 % or
//     3 cents;
//   - octave: a line of plucked notes from the low E up two octaves and down again, the octave
//     pedal's voice alone, its level below 400 Hz in 50 ms steps, within 1.5 dB at every step;
//   - bands: white noise below 8 kHz, its level in the third-octave bands from 100 Hz to 5 kHz,
//     within 1 dB, once the mix-down engine's resampler's own roll-off towards the top of the band
//     (measured through the plug-in host module without a plug-in, which passes its input) is taken
//     out. Above them a distortion's harmonics fold back in the live engine and not in a render.

#include "ovxReview.h"
#include "ovxTestModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace ovxReview;

constexpr double kTimeShare = 0.1, kTimeSlackMs = 20.0, kCentsSlack = 3.0;
constexpr int kSettleSamples = 24000;  // half a second of noise before its bands are measured
constexpr int kBandFrame = 4096;        // the transform of the band levels (11.7 Hz a bin)
constexpr double kBandToleranceDb = 1.0, kOctaveToleranceDb = 1.5;

int samplesOf(double seconds)
{
    return static_cast<int>(std::lround(seconds * kRate));
}

// ---- signals ----------------------------------------------------------------------------------

// A 220 Hz note of half a second (so that the module has played before), a second and a half of
// silence, then a note of `frequency` rising in a straight line from silence to `amplitude` over
// `rampMs` and holding for a second. The second note starts at noteStart().
std::vector<double> noteAfterPause(double frequency, double amplitude, double rampMs)
{
    std::vector<double> s;
    appendSine(s, 220.0, 0.2, samplesOf(0.5));
    s.resize(s.size() + static_cast<std::size_t>(samplesOf(1.5)), 0.0);
    const int ramp = samplesOf(rampMs * 0.001);
    for (int i = 0; i < samplesOf(1.0); ++i)
        s.push_back(amplitude * std::min(1.0, double(i) / double(ramp)) * std::sin(2.0 * kPi * frequency * i / kRate));
    return s;
}
std::size_t noteStart()
{
    return static_cast<std::size_t>(samplesOf(2.0));
}

// x through an 8th-order Butterworth low pass at `cutoff` (four biquads, bilinear transform).
std::vector<double> lowPassed(std::vector<double> x, double cutoff)
{
    const double w = std::tan(kPi * cutoff / kRate);
    for (int k = 0; k < 4; ++k)
    {
        const double q = 1.0 / (2.0 * std::cos(kPi * (2 * k + 1) / 16.0));
        const double n = 1.0 / (1.0 + w / q + w * w);
        const double b0 = w * w * n, a1 = 2.0 * (w * w - 1.0) * n, a2 = (1.0 - w / q + w * w) * n;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : x)
        {
            const double y = b0 * (v + 2.0 * x1 + x2) - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    return x;
}

// White noise at -20 dBFS RMS (uniform, fixed seed) below 8 kHz: a guitar's band, which keeps
// what a distortion folds back from above the live engine's band out of the comparison.
std::vector<double> noise()
{
    std::vector<double> s;
    ovxTestSignals::Noise source(0x77u);
    for (int i = 0; i < kSettleSamples + 8 * kBandFrame; ++i)
        s.push_back(0.1 * std::sqrt(3.0) * source.next());
    return lowPassed(s, 8000.0);
}

// Plucked notes of 0.4 s each: E2, A2, D3, G3, B3, E4 and down again.
const std::vector<double>& lineNotes()
{
    static const std::vector<double> notes = {82.41, 110.0, 146.8, 196.0, 246.9, 329.6,
                                              246.9, 196.0, 146.8, 110.0, 82.41};
    return notes;
}
std::vector<double> pluckedLine()
{
    std::vector<double> s;
    for (double note : lineNotes())
    {
        const std::size_t length = static_cast<std::size_t>(samplesOf(0.4));
        const std::vector<double> p = ovxTestSignals::pluck(note, 0.3, kRate, length, 9u);
        s.insert(s.end(), p.begin(), p.end());
    }
    return s;
}

// ---- measurements -----------------------------------------------------------------------------

// RMS levels in dB of 2 ms windows of x from `from` on.
std::vector<double> envelopeDb(const std::vector<double>& x, std::size_t from)
{
    const std::size_t window = static_cast<std::size_t>(samplesOf(0.002));
    std::vector<double> e;
    for (std::size_t at = from; at + window <= x.size(); at += window)
    {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i)
            sum += x[i] * x[i];
        e.push_back(10.0 * std::log10(std::max(sum / double(window), 1e-24)));
    }
    return e;
}

// The time in ms from the second note's start until its output last lies more than 6 dB below
// the level of its last 100 ms.
double swellMs(const std::vector<double>& out)
{
    const std::vector<double> e = envelopeDb(out, noteStart());
    double end = 0;
    for (std::size_t i = e.size() - 50; i < e.size(); ++i)
        end += std::pow(10.0, e[i] / 10.0);
    const double endDb = 10.0 * std::log10(end / 50.0);
    double last = 0;
    for (std::size_t i = 0; i < e.size(); ++i)
        if (e[i] < endDb - 6.0)
            last = 2.0 * double(i + 1);
    return last;
}

// How far in cents the second note's pitch swings from 150 to 650 ms after its start, each period
// measured between rising zero crossings.
double pitchSwingCents(const std::vector<double>& out, double frequency)
{
    std::vector<double> crossings;
    const std::size_t from = noteStart() + static_cast<std::size_t>(samplesOf(0.15));
    const std::size_t to = noteStart() + static_cast<std::size_t>(samplesOf(0.65));
    for (std::size_t i = from; i + 1 < to; ++i)
        if (out[i] <= 0 && out[i + 1] > 0)
            crossings.push_back(double(i) + out[i] / (out[i] - out[i + 1]));
    double lowest = 1e9, highest = -1e9;
    for (std::size_t k = 1; k < crossings.size(); ++k)
    {
        const double cents = 1200.0 * std::log2(kRate / (crossings[k] - crossings[k - 1]) / frequency);
        lowest = std::min(lowest, cents);
        highest = std::max(highest, cents);
    }
    return highest - lowest;
}

// RMS levels in dB of x below 400 Hz in 50 ms steps.
std::vector<double> lowLevelsDb(const std::vector<double>& x)
{
    const std::vector<double> low = lowPassed(x, 400.0);
    const std::size_t step = static_cast<std::size_t>(samplesOf(0.05));
    std::vector<double> levels;
    for (std::size_t at = 0; at + step <= low.size(); at += step)
    {
        double sum = 0;
        for (std::size_t i = at; i < at + step; ++i)
            sum += low[i] * low[i];
        levels.push_back(10.0 * std::log10(std::max(sum / double(step), 1e-24)));
    }
    return levels;
}

// Third-octave bands from 100 Hz to 5 kHz.
std::vector<double> bandCentres()
{
    std::vector<double> f;
    for (int k = -10; k <= 7; ++k)
        f.push_back(1000.0 * std::pow(2.0, k / 3.0));
    return f;
}

// The level in dB of each band, averaged over Hann-windowed frames after the settling time.
std::vector<double> bandLevels(const std::vector<double>& out)
{
    const std::vector<double> centres = bandCentres();
    std::vector<double> power(centres.size(), 0.0), frame(kBandFrame), spectrum(kBandFrame);
    FFTReal<double> transform(kBandFrame);
    int frames = 0;
    for (std::size_t at = kSettleSamples; at + kBandFrame <= out.size(); at += kBandFrame / 2, ++frames)
    {
        for (int i = 0; i < kBandFrame; ++i)
            frame[i] = out[at + i] * (0.5 - 0.5 * std::cos(2.0 * kPi * i / kBandFrame));
        transform.forwardTransform(spectrum.data(), frame.data());
        for (std::size_t b = 0; b < centres.size(); ++b)
            for (int k = 1; k < kBandFrame / 2; ++k)
            {
                const double f = k * kRate / kBandFrame;
                if (f >= centres[b] * std::pow(2.0, -1.0 / 6.0) && f < centres[b] * std::pow(2.0, 1.0 / 6.0))
                    power[b] += spectrum[k] * spectrum[k] + spectrum[kBandFrame / 2 + k] * spectrum[kBandFrame / 2 + k];
            }
    }
    std::vector<double> levels;
    for (double p : power)
        levels.push_back(10.0 * std::log10(std::max(p / frames, 1e-30)));
    return levels;
}

// ---- the cases --------------------------------------------------------------------------------

enum class Heard
{
    swell,
    vibrato,
    octave,
    bands,
};

struct Case
{
    const char* module;
    std::vector<Setting> settings;
    Heard heard;
    double frequency = 0, amplitude = 0, rampMs = 0;  // swell, vibrato: the second note
    const char* what = "";
    double topHz = 5000;  // bands: the highest band compared
};

std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.module << ": " << c.what;
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        // Notes fading in over 20 to 50 ms, which the live pedal does not take for attacks: the
        // window maximum climbs in steps at each peak, and a render must read a step taken within
        // one of its four samples a host sample as steep as the live engine reads it.
        {"fx_auto_swell", {{160, false, 6.0f}}, Heard::swell, 1000.0, 0.05, 50.0,
         "a 1 kHz note at -26 dBFS fading in over 50 ms"},
        {"fx_auto_swell", {{160, false, 8.0f}}, Heard::swell, 440.0, 0.05, 50.0,
         "a 440 Hz note at -26 dBFS fading in over 50 ms, sensitivity 8"},
        {"fx_auto_swell", {{160, false, 3.0f}}, Heard::swell, 1000.0, 0.05, 20.0,
         "a 1 kHz note at -26 dBFS fading in over 20 ms, sensitivity 3"},
        // A note that comes in at once swells in both.
        {"fx_auto_swell", {}, Heard::swell, 440.0, 0.3, 5.0, "a 440 Hz note at -10 dBFS, picked"},
        // The diode drive's first stage feeds its output back to its input at the next host
        // sample: a positive feedback must build up in a render no more than it did live.
        {"ped_qtm04", {{233, false, 1.0f}}, Heard::bands, 0, 0, 0, "feedback +1"},
        {"ped_qtm04", {{233, false, 0.7f}}, Heard::bands, 0, 0, 0, "feedback +0.7"},
        {"ped_qtm04", {{233, false, -1.0f}}, Heard::bands, 0, 0, 0, "feedback -1"},
        {"ped_qtm04", {}, Heard::bands, 0, 0, 0, "the defaults (feedback -0.5)"},
        // The phaser feeds its allpass cascade's output back to its input at the next host sample:
        // the notches and peaks the feedback gives must lie where they lay live.
        {"fx_03", {}, Heard::bands, 0, 0, 0, "the defaults"},
        {"fx_03", {{142, false, 8.0f}}, Heard::bands, 0, 0, 0, "feedback 8"},
        {"fx_03", {{142, false, 10.0f}, {185, true, 0.0f}}, Heard::bands, 0, 0, 0,
         "feedback 10 with the ramp sweep"},
        {"fx_volume", {}, Heard::bands, 0, 0, 0, "the defaults"},
        {"fx_volume", {{165, false, 10.0f}, {144, false, 10.0f}}, Heard::bands, 0, 0, 0,
         "both colourings at their depth 10"},
        // With its decay up the vibrato holds its sweep at each onset it finds in its output, and
        // must find them in the steps of the output's window peak as the live engine does: a note
        // fading in over 50 ms is no onset, one picked at once is.
        {"vibrato", {{189, false, 5.0f}}, Heard::vibrato, 1000.0, 0.05, 50.0,
         "a 1 kHz note at -26 dBFS fading in over 50 ms, decay 5"},
        {"vibrato", {{189, false, 5.0f}}, Heard::vibrato, 440.0, 0.3, 5.0,
         "a 440 Hz note at -10 dBFS, picked, decay 5"},
        {"vibrato", {}, Heard::vibrato, 1000.0, 0.05, 50.0,
         "a 1 kHz note at -26 dBFS fading in over 50 ms, the defaults"},
        // The chorus and the flanger feed their line's delayed sample back into it, read at least
        // one host sample behind the write: their combs must lie where they lay live. Up to
        // 2.5 kHz: above it the line's linear interpolation takes a little more off at each pass
        // at the live engine's rate than at four times it, which their feedback adds up.
        {"chorus", {{140, false, 0.0f}, {142, false, 10.0f}}, Heard::bands, 0, 0, 0, "delay 0, feedback 10", 2500},
        {"chorus", {}, Heard::bands, 0, 0, 0, "the defaults", 2500},
        {"flanger", {{140, false, 0.0f}, {142, false, 10.0f}}, Heard::bands, 0, 0, 0, "delay 0, feedback 10", 2500},
        {"flanger", {{144, false, 0.0f}, {142, false, 10.0f}}, Heard::bands, 0, 0, 0, "depth 0, feedback 10", 2500},
        {"flanger", {}, Heard::bands, 0, 0, 0, "the defaults", 2500},
        // The octave pedal finds each note's fundamental in frames of 8192 samples and tunes its
        // divider's band-pass there: a render's frames must span as many host samples, with bins
        // as narrow, or its voice retunes sooner (and misses the low E).
        {"fx_octapus", {{40, false, -200.0f}}, Heard::octave, 0, 0, 0, "the octave voice alone"},
    };
    return table;
}

// The pass-through's bands in the mix-down engine less those in the real-time engine: what the
// resampler takes off.
const std::vector<double>& resamplerRollOffDb()
{
    static const std::vector<double> rollOff = [] {
        Description d;
        d.module = "vsthost";
        const std::vector<double> in = noise();
        const std::vector<double> live = bandLevels(render<float, 0>(d, {}, in));
        const std::vector<double> rendered = bandLevels(render<double, 1>(d, {}, in));
        std::vector<double> difference;
        for (std::size_t b = 0; b < live.size(); ++b)
            difference.push_back(rendered[b] - live[b]);
        return difference;
    }();
    return rollOff;
}

class EffectsEnginesAgree : public ::testing::TestWithParam<Case>
{
protected:
    ovxTestInstallation installation;
    void SetUp() override { installation.linkFactoryContent(); }
};

TEST_P(EffectsEnginesAgree, AsThePartPlayedLive)
{
    const Case& c = GetParam();
    Description d;
    d.module = c.module;
    if (c.heard == Heard::swell)
    {
        const std::vector<double> in = noteAfterPause(c.frequency, c.amplitude, c.rampMs);
        const double live = swellMs(render<float, 0>(d, c.settings, in));
        const double rendered = swellMs(render<double, 1>(d, c.settings, in));
        std::printf("%s, %s: %.0f ms live, %.0f ms rendered\n", c.module, c.what, live, rendered);
        EXPECT_NEAR(rendered, live, std::max(kTimeSlackMs, kTimeShare * live))
            << "the render took " << rendered << " ms to come in where the live engine took " << live << " ms";
        return;
    }
    if (c.heard == Heard::vibrato)
    {
        const std::vector<double> in = noteAfterPause(c.frequency, c.amplitude, c.rampMs);
        const double live = pitchSwingCents(render<float, 0>(d, c.settings, in), c.frequency);
        const double rendered = pitchSwingCents(render<double, 1>(d, c.settings, in), c.frequency);
        std::printf("%s, %s: a swing of %.1f cents live, %.1f cents rendered\n", c.module, c.what, live, rendered);
        EXPECT_NEAR(rendered, live, std::max(kCentsSlack, kTimeShare * live))
            << "the render's pitch swung " << rendered << " cents where the live engine's swung " << live;
        return;
    }
    if (c.heard == Heard::octave)
    {
        const std::vector<double> in = pluckedLine();
        const std::vector<double> live = lowLevelsDb(render<float, 0>(d, c.settings, in));
        const std::vector<double> rendered = lowLevelsDb(render<double, 1>(d, c.settings, in));
        std::ostringstream misses;
        for (std::size_t k = 0; k < live.size(); ++k)
        {
            std::printf("%s, %s: at %4.0f ms %7.2f dB live, %+.2f dB rendered\n", c.module, c.what, 50.0 * double(k),
                        live[k], rendered[k] - live[k]);
            if (std::max(live[k], rendered[k]) > -60.0 && std::fabs(rendered[k] - live[k]) > kOctaveToleranceDb)
                misses << "\n  at " << 50 * k << " ms: " << live[k] << " dB live, " << rendered[k] << " dB rendered";
        }
        EXPECT_TRUE(misses.str().empty())
            << "the render's octave voice differs from the live engine's:" << misses.str();
        return;
    }
    const std::vector<double> in = noise();
    const std::vector<double> live = bandLevels(render<float, 0>(d, c.settings, in));
    const std::vector<double> rendered = bandLevels(render<double, 1>(d, c.settings, in));
    const std::vector<double>& rollOff = resamplerRollOffDb();
    const std::vector<double> centres = bandCentres();
    std::ostringstream misses;
    for (std::size_t b = 0; b < centres.size() && centres[b] < c.topHz * std::pow(2.0, 1.0 / 6.0); ++b)
    {
        const double more = rendered[b] - rollOff[b] - live[b];
        std::printf("%s, %s: %6.0f Hz %7.2f dB live, %+.2f dB rendered\n", c.module, c.what, centres[b], live[b], more);
        if (std::fabs(more) > kBandToleranceDb)
            misses << "\n  " << centres[b] << " Hz: " << live[b] << " dB live, " << more << " dB more rendered";
    }
    EXPECT_TRUE(misses.str().empty()) << "the render's bands differ from the live engine's:" << misses.str();
}

INSTANTIATE_TEST_SUITE_P(Cases, EffectsEnginesAgree, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.module) + "_" + std::to_string(info.index);
                         });
} // namespace
