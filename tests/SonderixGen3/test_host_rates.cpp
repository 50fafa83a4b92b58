// A module sounds the same at every host rate the engine supports: its filters, times and rates are
// laid out in seconds and hertz, not in samples of one rate. Each row of the table is a module of
// the catalogue alone in the real-time engine, at its defaults or with some knobs set, played at
// host rates of 44.1, 48, 96 and 192 kHz through its own processing (no fades, no chain pauses in
// the silence), and measured as a player hears it:
//   levels  stepped sines at -30 dBFS on the third-octave points from 31.5 Hz to 5 kHz (below the
//           top octave of any of the rates): every band's level within the row's tolerance (dB) of
//           the level at 48 kHz;
//   swell   a 1 kHz tone at -20 dBFS after silence, whose attack the module dips and swells in:
//           the time the output takes from 40 dB to 6 dB below the tone, within the row's
//           tolerance (a fraction) of ln(50) / ((a + 1) x 44100 x ln(1.0001)) s at attack a, the
//           swell's steps being 1.0001^(a + 1) per 1/44100 s;
//   sweep   a note after a pause (a 220 Hz note, 1.5 s of silence, then the row's note, faded in
//           over the row's ramp), played on both channels: in each channel how far the note's
//           pitch swings from 150 to 650 ms after its start (the sweep as it runs, or how still it
//           stands where an onset held it), within the row's tolerance (a fraction) or 3 cents of
//           the swing at 48 kHz;
//   response a click (a 1 ms raised cosine) 0.2 s in, on both channels: each channel's response
//           over the click in the third-octave bands from 31.5 Hz to the row's top (at most
//           8 kHz; the sweep of a modulated module stands at the same place at every rate), every
//           band within the row's tolerance (dB) of the band at 48 kHz.

#include "FFTReal.h"
#include "ovxModuleTestRig.h"
#include "ovxTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f};
constexpr float kReferenceRate = 48000.0f;

enum class Measure
{
    levels,
    swell,
    sweep,
    response,
};

struct Setting
{
    int id;
    float value;
    bool isSwitch = false;  // set through setBool, on when the value is not 0
};

struct Row
{
    const char* module;
    const char* label;
    std::vector<Setting> settings;
    Measure measure;
    double tolerance;
    double frequency = 0, amplitude = 0, rampMs = 0;  // sweep: the note after the pause
    double topHz = 8000;                              // response: the highest band compared
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.module << " " << row.label;
}

const Row kRows[] = {
    // The wah's saturation stage: its drive and inverse drive glide through 10 Hz smoothers and
    // cancel once settled, so the pedal plays at one level.
    {"ped_kelwah", "defaults", {}, Measure::levels, 0.5},
    {"ped_kelwah", "toe down", {{242, 10.0f}}, Measure::levels, 0.5},
    {"ped_kelwah", "half way, saturated", {{242, 5.0f}, {208, 10.0f}}, Measure::levels, 0.5},
    // The auto swell at the ends of its attack knob and in between.
    {"fx_auto_swell", "attack 0", {{112, 0.0f}}, Measure::swell, 0.03},
    {"fx_auto_swell", "defaults", {}, Measure::swell, 0.03},
    {"fx_auto_swell", "attack 10", {{112, 10.0f}}, Measure::swell, 0.03},
    // With its decay up the vibrato holds its sweep at each onset it finds in the steps of its
    // output's window peak: a note fading in over 50 ms is no onset at any rate, one picked at
    // once is.
    {"vibrato", "decay 5, a note fading in", {{189, 5.0f}}, Measure::sweep, 0.1, 1000.0, 0.05, 50.0},
    {"vibrato", "decay 10, a note fading in", {{189, 10.0f}}, Measure::sweep, 0.1, 1000.0, 0.05, 50.0},
    {"vibrato", "decay 5, a note picked", {{189, 5.0f}}, Measure::sweep, 0.1, 440.0, 0.3, 5.0},
    {"vibrato", "defaults, a note fading in", {}, Measure::sweep, 0.1, 1000.0, 0.05, 50.0},
    // The phaser feeds its allpass cascade's output back to its input: the resonances its
    // feedback gives lie where a 48 kHz host puts them, in both channels and both sweeps. At
    // feedback 10 they are sharp enough that the loop of a 44.1 kHz host, one sample as at 48 kHz
    // but a tenth longer, moves them by 2 dB in a band.
    {"fx_03", "defaults", {}, Measure::response, 1.0},
    {"fx_03", "feedback 8", {{142, 8.0f}}, Measure::response, 1.0},
    {"fx_03", "feedback 10", {{142, 10.0f}}, Measure::response, 2.5},
    {"fx_03", "feedback 10, the ramp sweep", {{142, 10.0f}, {185, 0.0f, true}}, Measure::response, 2.5},
    {"fx_03", "feedback 0", {{142, 0.0f}}, Measure::response, 1.0},
    // The ambience stage's frozen colourings are phasers with a little feedback.
    {"fx_volume", "defaults", {}, Measure::response, 1.0},
    {"fx_volume", "both colourings at depth 10", {{144, 10.0f}, {165, 10.0f}}, Measure::response, 1.0},
    // The chorus and the flanger feed their line's delayed sample back into it, read a little
    // behind the write: their combs lie where a 48 kHz host puts them. Up to 2.5 kHz: above it the
    // line's linear interpolation takes a little more off at each pass at 48 kHz than at a faster
    // rate, which their feedback adds up.
    {"chorus", "delay 0, feedback 10", {{140, 0.0f}, {142, 10.0f}}, Measure::response, 1.0, 0, 0, 0, 2500},
    {"chorus", "defaults", {}, Measure::response, 1.0, 0, 0, 0, 2500},
    {"flanger", "delay 0, feedback 10", {{140, 0.0f}, {142, 10.0f}}, Measure::response, 1.0, 0, 0, 0, 2500},
    {"flanger", "depth 0, feedback 10", {{144, 0.0f}, {142, 10.0f}}, Measure::response, 1.0, 0, 0, 0, 2500},
    {"flanger", "defaults", {}, Measure::response, 1.0, 0, 0, 0, 2500},
};

std::string rowName(const ::testing::TestParamInfo<Row>& info)
{
    std::string name = std::string(info.param.module) + "_" + info.param.label;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// The row's module at a host rate, prepared with its settings, and the rate it runs at.
struct Played
{
    std::unique_ptr<ovxModuleRig<float, 0>> rig;
    std::unique_ptr<ovxcModuleCore<float, 0>> module;

    Played(const Row& row, float rate) : rig(new ovxModuleRig<float, 0>(rate)), module(rig->create(row.module))
    {
        for (const Setting& s : row.settings)
        {
            if (s.isSwitch)
                module->setBool(s.id, s.value != 0.0f);
            else
                module->setFloat(s.id, s.value);
        }
        module->prepare();
    }
    std::vector<float> play(const std::vector<double>& in) { return ovxRunModule(*module, in, 256); }
};

// The amplitude of the component at f in x[from, from + n), under a Blackman-Harris window.
double componentAmplitude(const std::vector<float>& x, std::size_t from, std::size_t n, double f, double rate)
{
    std::complex<double> sum = 0;
    double weights = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n - 1);
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        sum += static_cast<double>(x[from + i]) * w * std::polar(1.0, -2.0 * kPi * f * static_cast<double>(i) / rate);
        weights += w;
    }
    return 2.0 * std::abs(sum) / weights;
}

std::vector<double> bandFrequencies()
{
    std::vector<double> f;
    for (int k = -15; k <= 7; ++k)
        f.push_back(1000.0 * std::pow(2.0, k / 3.0));
    return f;
}

// The level (dB) of each band's stepped sine through the module, each measured after 0.1 s.
std::vector<double> bandLevels(const Row& row, float rate)
{
    const double amplitude = std::pow(10.0, -30.0 / 20.0);
    std::vector<double> in;
    std::vector<std::size_t> starts, lengths;
    for (double f : bandFrequencies())
    {
        const std::size_t settle = static_cast<std::size_t>(0.1 * rate);
        const std::size_t measured = static_cast<std::size_t>(std::max(0.1, 8.0 / f) * rate);
        const std::vector<double> tone = ovxTestSignals::sine(f, amplitude, rate, settle + measured);
        starts.push_back(in.size() + settle);
        lengths.push_back(measured);
        in.insert(in.end(), tone.begin(), tone.end());
    }
    Played played(row, rate);
    const std::vector<float> out = played.play(in);
    std::vector<double> levels;
    const std::vector<double> frequencies = bandFrequencies();
    for (std::size_t i = 0; i < frequencies.size(); ++i)
        levels.push_back(20.0 * std::log10(std::max(componentAmplitude(out, starts[i], lengths[i], frequencies[i], rate), 1e-12) / amplitude));
    return levels;
}

// Seconds from the tone's start until the output's level (RMS over 2 ms, two periods) first reaches
// `below` dB under the tone's, after the dip of its attack; negative when it never does.
double timeToReach(const std::vector<float>& out, double rate, double start, double toneRms, double below)
{
    const double window = 0.002;
    const double target = toneRms * std::pow(10.0, -below / 20.0);
    bool dipped = false;
    double previousTime = 0, previousLevel = 0;
    for (int w = 0;; ++w)
    {
        const std::size_t a = static_cast<std::size_t>(std::lround((start + w * window) * rate));
        const std::size_t b = static_cast<std::size_t>(std::lround((start + (w + 1) * window) * rate));
        if (b > out.size())
            return -1;
        double sum = 0;
        for (std::size_t i = a; i < b; ++i)
            sum += static_cast<double>(out[i]) * out[i];
        const double level = std::sqrt(sum / static_cast<double>(b - a));
        const double time = (w + 0.5) * window;
        dipped = dipped || level < 0.5 * target;
        if (dipped && level >= target)
        {
            // Between the two windows' centres, on the dB scale the swell rises evenly on.
            const double l0 = std::log(std::max(previousLevel, 1e-12)), l1 = std::log(level), lt = std::log(target);
            return previousTime + (time - previousTime) * (lt - l0) / (l1 - l0);
        }
        previousTime = time;
        previousLevel = level;
    }
}

// Seconds the swell takes from 40 dB to 6 dB below a 1 kHz tone at -20 dBFS that starts after
// 0.2 s of silence.
double swellTime(const Row& row, float rate)
{
    const double start = 0.2, amplitude = 0.1;
    std::vector<double> in(static_cast<std::size_t>(start * rate), 0.0);
    const std::vector<double> tone = ovxTestSignals::sine(1000.0, amplitude, rate, static_cast<std::size_t>(2.5 * rate));
    in.insert(in.end(), tone.begin(), tone.end());
    Played played(row, rate);
    const std::vector<float> out = played.play(in);
    const double toneRms = amplitude / std::sqrt(2.0);
    const double from = timeToReach(out, rate, start, toneRms, 40.0);
    const double to = timeToReach(out, rate, start, toneRms, 6.0);
    return from >= 0 && to >= 0 ? to - from : -1;
}

// The row's note after a pause, and where it starts.
std::vector<double> noteAfterPause(const Row& row, double rate, std::size_t* start)
{
    std::vector<double> in = ovxTestSignals::sine(220.0, 0.2, rate, static_cast<std::size_t>(0.5 * rate));
    in.resize(static_cast<std::size_t>(2.0 * rate), 0.0);
    *start = in.size();
    const double ramp = row.rampMs * 0.001 * rate;
    for (std::size_t i = 0; i < static_cast<std::size_t>(1.0 * rate); ++i)
        in.push_back(row.amplitude * std::min(1.0, static_cast<double>(i) / ramp) *
                     std::sin(2.0 * kPi * row.frequency * static_cast<double>(i) / rate));
    return in;
}

// In each channel, how far (cents) the note's pitch swings from 150 to 650 ms after its start,
// period by period between upward zero crossings.
std::vector<double> sweepCents(const Row& row, float rate)
{
    std::size_t start = 0;
    const std::vector<double> in = noteAfterPause(row, rate, &start);
    Played played(row, rate);
    const std::vector<std::vector<float>> out = ovxRunModuleChannels(*played.module, {in, in}, 256);
    std::vector<double> swings;
    for (const std::vector<float>& channel : out)
    {
        const std::size_t from = start + static_cast<std::size_t>(0.15 * rate);
        const std::size_t to = start + static_cast<std::size_t>(0.65 * rate);
        double previous = -1, lowest = 1e9, highest = -1e9;
        for (std::size_t i = from; i + 1 < to; ++i)
        {
            if (!(channel[i] <= 0 && channel[i + 1] > 0))
                continue;
            const double crossing = static_cast<double>(i) + channel[i] / (channel[i] - channel[i + 1]);
            if (previous >= 0)
            {
                const double cents = 1200.0 * std::log2(rate / (crossing - previous) / row.frequency);
                lowest = std::min(lowest, cents);
                highest = std::max(highest, cents);
            }
            previous = crossing;
        }
        swings.push_back(highest - lowest);
    }
    return swings;
}

// In each channel, the energy (dB) of the response to a click 0.2 s in over the click's, in the
// third-octave bands from 31.5 Hz to 8 kHz.
std::vector<std::vector<double>> clickResponse(const Row& row, float rate)
{
    std::size_t n = 1;
    while (static_cast<double>(n) < 1.5 * rate)
        n <<= 1;
    std::vector<double> in(n, 0.0);
    const std::size_t at = static_cast<std::size_t>(0.2 * rate), width = static_cast<std::size_t>(0.001 * rate);
    for (std::size_t i = 0; i < width; ++i)
        in[at + i] = 0.5 * (0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(width)));
    Played played(row, rate);
    const std::vector<std::vector<float>> out = ovxRunModuleChannels(*played.module, {in, in}, 256);
    FFTReal<double> transform(static_cast<int>(n));
    std::vector<double> frame(n), inSpectrum(n), outSpectrum(n);
    transform.forwardTransform(inSpectrum.data(), in.data());
    const auto power = [n](const std::vector<double>& spectrum, std::size_t k) {
        return spectrum[k] * spectrum[k] + spectrum[n / 2 + k] * spectrum[n / 2 + k];
    };
    std::vector<std::vector<double>> levels;
    for (const std::vector<float>& channel : out)
    {
        std::copy(channel.begin(), channel.end(), frame.begin());
        transform.forwardTransform(outSpectrum.data(), frame.data());
        std::vector<double> bands;
        for (int b = -15; b <= 9; ++b)
        {
            const double centre = 1000.0 * std::pow(2.0, b / 3.0);
            if (centre > row.topHz * std::pow(2.0, 1.0 / 6.0))
                break;
            double into = 0, outOf = 0;
            for (std::size_t k = 1; k < n / 2; ++k)
            {
                const double f = static_cast<double>(k) * rate / static_cast<double>(n);
                if (f >= centre * std::pow(2.0, -1.0 / 6.0) && f < centre * std::pow(2.0, 1.0 / 6.0))
                {
                    into += power(inSpectrum, k);
                    outOf += power(outSpectrum, k);
                }
            }
            bands.push_back(10.0 * std::log10(std::max(outOf, 1e-30) / into));
        }
        levels.push_back(bands);
    }
    return levels;
}

double attackOf(const Row& row)
{
    for (const Setting& s : row.settings)
        if (s.id == 112)
            return s.value;
    return 3.5;  // the block's default
}

// `check` at each rate but the reference, under a trace naming it.
template <typename tCHECK>
void forEachOtherRate(tCHECK&& check)
{
    for (float rate : kRates)
    {
        if (rate == kReferenceRate)
            continue;
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        check(rate);
    }
}

class HostRates : public ::testing::TestWithParam<Row>
{
};

TEST_P(HostRates, SoundTheSameAtEveryRate)
{
    const Row& row = GetParam();
    switch (row.measure)
    {
    case Measure::levels:
    {
        const std::vector<double> reference = bandLevels(row, kReferenceRate);
        const std::vector<double> frequencies = bandFrequencies();
        forEachOtherRate([&](float rate) {
            const std::vector<double> levels = bandLevels(row, rate);
            for (std::size_t i = 0; i < levels.size(); ++i)
                EXPECT_NEAR(levels[i], reference[i], row.tolerance) << "at " << frequencies[i] << " Hz";
        });
        break;
    }
    case Measure::swell:
    {
        const double expected = std::log(50.0) / ((attackOf(row) + 1.0) * 44100.0 * std::log(double(1.0001f)));
        for (float rate : kRates)
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz");
            EXPECT_NEAR(swellTime(row, rate), expected, row.tolerance * expected);
        }
        break;
    }
    case Measure::sweep:
    {
        const std::vector<double> reference = sweepCents(row, kReferenceRate);
        forEachOtherRate([&](float rate) {
            const std::vector<double> swings = sweepCents(row, rate);
            for (std::size_t c = 0; c < swings.size(); ++c)
                EXPECT_NEAR(swings[c], reference[c], std::max(3.0, row.tolerance * reference[c]))
                    << (c == 0 ? "left" : "right") << " channel: the pitch swung " << swings[c] << " cents where at 48 kHz it swung "
                    << reference[c];
        });
        break;
    }
    case Measure::response:
    {
        const std::vector<std::vector<double>> reference = clickResponse(row, kReferenceRate);
        forEachOtherRate([&](float rate) {
            const std::vector<std::vector<double>> levels = clickResponse(row, rate);
            for (std::size_t c = 0; c < levels.size(); ++c)
                for (std::size_t b = 0; b < levels[c].size(); ++b)
                    EXPECT_NEAR(levels[c][b], reference[c][b], row.tolerance)
                        << (c == 0 ? "left" : "right") << " channel, at " << 1000.0 * std::pow(2.0, (static_cast<double>(b) - 15.0) / 3.0)
                        << " Hz";
        });
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, HostRates, ::testing::ValuesIn(kRows), rowName);
}  // namespace
