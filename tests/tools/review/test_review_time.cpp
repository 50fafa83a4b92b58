// The review sheets' measurements of the sound in time (tools/review/ovxReview.h), against signals
// whose answers are known: the statements that ask for them, the envelope of a tone and of a tone
// with its octave below, the decay time and its spread of exponentially decaying noise, the decay
// of a band, the parts of an impulse response, the figures of an envelope and the clicks of a tone;
// the level, pitch and rates of a tone that swings in both, and the notches of a comb, still and
// sweeping; and the peak of a response.

#include "ovxReview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using namespace ovxReview;

// A description of `body` in a file of this process's own under the temporary folder (the test
// command runs the cases side by side, each in a process), parsed; the file is removed again.
Description parsed(const std::string& body)
{
    static int count = 0;
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
        ("ovx_review_time_" + std::to_string(::getpid()) + "_" + std::to_string(++count) + ".review");
    std::ofstream(path) << "module fx_noisegate\n" << body;
    struct Remove
    {
        const std::filesystem::path& path;
        ~Remove() { std::filesystem::remove(path); }
    } remove{path};
    return parse(path.string());
}

// Noise whose level falls 60 dB in `t60` seconds, from `from` samples on, `seconds` long.
std::vector<double> decayingNoise(double t60, double seconds, std::size_t from = 0, std::uint32_t seed = 5u)
{
    ovxTestSignals::Noise noise(seed);
    std::vector<double> y(from + static_cast<std::size_t>(seconds * kRate), 0.0);
    const double perSample = std::pow(10.0, -3.0 / (t60 * kRate));
    double gain = 1.0;
    for (std::size_t i = from; i < y.size(); ++i, gain *= perSample)
        y[i] = gain * noise.next();
    return y;
}

std::vector<double> sine(double frequency, double amplitude, std::size_t samples)
{
    std::vector<double> y;
    appendSine(y, frequency, amplitude, static_cast<int>(samples));
    return y;
}

TEST(ReviewTimeStatements, BurstPluckImpulseAndTextAreRead)
{
    const Description d = parsed("setstring 116 Rooms/Small Room.ewav\n"
                                 "burst 2000 300 1000 -40 -60   # a note near the thresholds\n"
                                 "pluck 110 3000 4000 -10\n"
                                 "impulse 3000\n");
    ASSERT_EQ(d.probes.size(), 2u);
    EXPECT_FALSE(d.probes[0].pluck);
    EXPECT_EQ(d.probes[0].frequency, 2000);
    EXPECT_EQ(d.probes[0].noteMs, 300);
    EXPECT_EQ(d.probes[0].totalMs, 1000);
    EXPECT_EQ(d.probes[0].levels, (std::vector<double>{-40, -60}));
    EXPECT_TRUE(d.probes[1].pluck);
    EXPECT_EQ(d.probes[1].levels, (std::vector<double>{-10}));
    EXPECT_EQ(d.impulseMs, 3000);
    ASSERT_EQ(d.common.size(), 1u);
    EXPECT_TRUE(d.common[0].isText);
    EXPECT_EQ(d.common[0].id, 116);
    EXPECT_EQ(d.common[0].text, "Rooms/Small Room.ewav");
}

TEST(ReviewTimeStatements, HarmonicsRowsOnlyWhereAsked)
{
    const struct
    {
        const char* body;
        bool harmonics;
    } cases[] = {
        {"", true},
        {"tone 1 Bass\n", true},
        {"burst 110 300 1000 -40\n", false},
        {"impulse 2000\n", false},
        {"burst 110 300 1000 -40\ngain 0 1 5\n", true},
        {"impulse 2000\nlevels -30 -10\n", true},
        {"sweep 440 3000 -20\n", false},
        {"notches 3000 -20\n", false},
        {"sweep 440 3000 -20\nlevels -20 -6\n", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(c.body).harmonicsRows, c.harmonics) << c.body;
}

TEST(ReviewTimeStatements, IncompleteOnesAreRefusedWithTheirLine)
{
    for (const char* body : {"burst 110 300 1000\n", "pluck 110 -5 1000 -10\n", "impulse 4\n", "setstring 116\n",
                             "sweep 440 3000\n", "sweep 440 200 -20\n", "sweep 0 3000 -20\n", "notches 3000\n",
                             "notches 100 -20\n"})
    {
        try
        {
            parsed(body);
            ADD_FAILURE() << body << " was taken";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find(".review:2"), std::string::npos) << e.what();
        }
    }
}

TEST(ReviewTimeStatements, SweepsAndNotchesAreRead)
{
    const Description d = parsed("sweep 440 3000 -20 -6\n"
                                 "sweep 110 2000 -10\n"
                                 "notches 4000 -25   # a comb's sweep\n");
    ASSERT_EQ(d.sweeps.size(), 2u);
    EXPECT_EQ(d.sweeps[0].frequency, 440);
    EXPECT_EQ(d.sweeps[0].ms, 3000);
    EXPECT_EQ(d.sweeps[0].levels, (std::vector<double>{-20, -6}));
    EXPECT_EQ(d.sweeps[1].levels, (std::vector<double>{-10}));
    EXPECT_EQ(d.notches.ms, 4000);
    EXPECT_EQ(d.notches.level, -25);
}

TEST(ReviewTimeProbes, ABurstSoundsForItsTimeWithSoftEdgesAfterTheLead)
{
    Probe p;
    p.frequency = 1000;
    p.noteMs = 100;
    p.totalMs = 300;
    const std::vector<double> x = probeInput(p, -6);
    const std::size_t lead = leadSamples(), on = samplesOf(100), ramp = samplesOf(kRampMs);
    ASSERT_EQ(x.size(), lead + samplesOf(300));
    double before = 0, after = 0, peak = 0, edge = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double v = std::fabs(x[i]);
        if (i < lead)
            before = std::max(before, v);
        else if (i >= lead + on)
            after = std::max(after, v);
        else
            peak = std::max(peak, v);
        if (i >= lead && i < lead + ramp / 4)
            edge = std::max(edge, v);
    }
    EXPECT_EQ(before, 0.0);
    EXPECT_EQ(after, 0.0);
    EXPECT_NEAR(dB(peak), -6, 0.01);
    EXPECT_LT(edge, 0.2 * peak);  // a quarter into the ramp the raised cosine is at 15 %
}

TEST(ReviewTimeProbes, APluckPeaksAtItsLevel)
{
    Probe p;
    p.pluck = true;
    p.frequency = 110;
    p.noteMs = 2000;
    p.totalMs = 500;
    const std::vector<double> x = probeInput(p, -12);
    double peak = 0;
    for (double v : x)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(dB(peak), -12, 0.01);
}

TEST(ReviewTimeEnvelope, ASteadySineReadsAsItsPeakLevel)
{
    for (double frequency : {55.0, 110.0, 440.0, 2000.0})
    {
        const std::size_t window = envelopeWindow(frequency);
        EXPECT_GE(window, samplesOf(kEnvelopeMs)) << frequency;
        const std::vector<double> y = sine(frequency, amplitudeOf(-20), kRate);
        const Envelope e = envelopeOf(y, window, samplesOf(500), window);
        for (double v : e.db)
            ASSERT_NEAR(v, -20, 0.02) << frequency << " Hz";
    }
}

TEST(ReviewTimeEnvelope, AnOctaveBelowDoesNotRippleIt)
{
    // Equal sines at 110 and 55 Hz: twice the power of one, +3.01 dB, in every window.
    std::vector<double> y = sine(110, 0.1, kRate);
    const std::vector<double> below = sine(55, 0.1, kRate);
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] += below[i];
    const std::size_t window = envelopeWindow(110);
    const Envelope e = envelopeOf(y, window, samplesOf(500), window);
    for (double v : e.db)
        ASSERT_NEAR(v, -20 + 3.01, 0.05);
}

TEST(ReviewTimeDecay, NoiseFallsInItsOwnTime)
{
    for (double t60 : {0.3, 1.0, 2.5})
    {
        EXPECT_NEAR(decaySeconds(decayingNoise(t60, 1.5 * t60)), t60, 0.03 * t60) << t60;
        // A tail dense as noise strays little from its decay.
        EXPECT_LT(spreadDb(decayingNoise(t60, 1.5 * t60), 0), 2.0) << t60;
    }
    // Cut off 6 dB down: no decay time, though its remaining energy falls at the cut.
    EXPECT_TRUE(std::isnan(decaySeconds(decayingNoise(10, 1))));
}

TEST(ReviewTimeDecay, FewDistinctRepeatsStrayFarFromTheirDecay)
{
    // A click every 37 ms, falling 60 dB in a second: a flutter.
    std::vector<double> y(kRate, 0.0);
    for (std::size_t i = 0; i < y.size(); i += samplesOf(37))
        y[i] = std::pow(10.0, -3.0 * static_cast<double>(i) / kRate);
    EXPECT_GT(spreadDb(y, 0), 6.0);
}

TEST(ReviewTimeDecay, EachBandKeepsItsOwnDecay)
{
    // 125 Hz falling 60 dB in 2 s and 2 kHz in 0.5 s, together.
    std::vector<double> y(2 * kRate);
    for (std::size_t i = 0; i < y.size(); ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        y[i] = std::pow(10.0, -3.0 * t / 2.0) * std::sin(2 * kPi * 125 * t) +
               std::pow(10.0, -3.0 * t / 0.5) * std::sin(2 * kPi * 2000 * t);
    }
    EXPECT_NEAR(decaySeconds(bandPassed(y, 125 / std::sqrt(2.0), 125 * std::sqrt(2.0))), 2.0, 0.1);
    EXPECT_NEAR(decaySeconds(bandPassed(y, 2000 / std::sqrt(2.0), 2000 * std::sqrt(2.0))), 0.5, 0.025);
}

TEST(ReviewTimeImpulse, DirectSoundTailArrivalAndSpectrum)
{
    // A unit impulse, then white noise from 40 ms holding a tenth of its energy (-10 dB), falling
    // 60 dB in 0.8 s, the rest silent as after the engine stops a silent chain.
    std::vector<double> response = decayingNoise(0.8, 1.2, samplesOf(40));
    response.resize(samplesOf(2000), 0.0);
    double energy = 0;
    for (double v : response)
        energy += v * v;
    for (double& v : response)
        v *= std::sqrt(0.1 / energy);
    response[0] = 1.0;
    const ImpulseChannel c = impulseChannel(response);
    EXPECT_NEAR(c.directDb, 0, 1e-9);
    EXPECT_NEAR(c.tailDb, -10, 0.01);
    EXPECT_NEAR(c.arrivalMs, 40, 1.5);
    EXPECT_NEAR(c.decay, 0.8, 0.03);
    // White: every bin holds the tail's energy on average; a band of a tail this short holds only
    // a few independent values below a few kHz.
    const std::vector<double> thirds = toneFrequencies();
    ASSERT_EQ(c.thirdOctaveDb.size(), thirds.size());
    double sum = 0;
    int bands = 0;
    for (std::size_t k = 0; k < thirds.size(); ++k)
    {
        if (thirds[k] < 250)
            continue;
        sum += c.thirdOctaveDb[k];
        ++bands;
        if (thirds[k] >= 2000)
        {
            EXPECT_NEAR(c.thirdOctaveDb[k], -10, 1.5) << thirds[k] << " Hz";
        }
    }
    EXPECT_NEAR(sum / bands, -10, 0.5);
    const std::vector<double> octaves = octaveFrequencies();
    ASSERT_EQ(c.octaveDecay.size(), octaves.size());
    for (std::size_t k = 0; k < octaves.size(); ++k)
    {
        if (octaves[k] >= 250)
        {
            EXPECT_NEAR(c.octaveDecay[k], 0.8, 0.08) << octaves[k] << " Hz";
        }
    }
}

TEST(ReviewTimeFigures, RisesAfterThePeakAreCountedOnceEach)
{
    Probe p;
    p.frequency = 110;
    p.noteMs = 100;
    p.totalMs = 400;
    // Up to -10 dBFS at 10 ms, down 1 dB a ms, and (chatter) up 5 dB twice on the way.
    Envelope in, out;
    for (int ms = 0; ms <= 400; ++ms)
    {
        in.ms.push_back(ms);
        out.ms.push_back(ms);
        in.db.push_back(-10);
        double level = ms <= 10 ? -10 - 2.0 * (10 - ms) : -10 - (ms - 10);
        if ((ms >= 50 && ms < 60) || (ms >= 80 && ms < 90))
            level += 5;
        out.db.push_back(level);
    }
    const EnvelopeFigures f = envelopeFigures(p, out, in, -150);
    EXPECT_EQ(f.peakDb, -10);
    EXPECT_EQ(f.peakMs, 10);
    EXPECT_EQ(f.reachMs[0], 0);   // -20 dBFS is where it starts
    EXPECT_EQ(f.reachMs[1], 7);   // -16
    EXPECT_EQ(f.reachMs[2], 10);  // -11 is passed between 9 and 10 ms
    EXPECT_EQ(f.rises, 2);
    EXPECT_EQ(f.belowInputMs, 31);  // at 30 ms it is 20 dB below, not more
    EXPECT_EQ(f.clickDb, -150);
}

TEST(ReviewTimeFigures, AStepInATonesLevelClicks)
{
    std::vector<double> y = sine(110, 0.3, kRate);
    const double smooth = clickLevel(y, 0, y.size());
    for (std::size_t i = y.size() / 2; i < y.size(); ++i)
        y[i] *= 0.5;
    const double stepped = clickLevel(y, 0, y.size());
    EXPECT_LT(smooth, -120);
    EXPECT_GT(stepped, smooth + 40);
}
// A sine of `frequency` whose pitch swings by +-`cents` at `pitchHz` and whose level swings by
// +-`db` at `levelHz`, both sinusoidally, after `lead` samples of silence.
std::vector<double> swingingSine(double frequency, double cents, double pitchHz, double db, double levelHz,
                                 std::size_t lead, std::size_t samples)
{
    std::vector<double> y(lead + samples, 0.0);
    double phase = 0;
    for (std::size_t i = 0; i < samples; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        y[lead + i] = amplitudeOf(-20 + db * std::sin(2 * kPi * levelHz * t)) * std::sin(phase);
        phase += 2 * kPi * frequency * std::pow(2.0, cents * std::sin(2 * kPi * pitchHz * t) / 1200) / kRate;
    }
    return y;
}

SweepFigures figuresOf(const std::vector<double>& y, std::size_t lead, double frequency)
{
    const std::size_t span = y.size() - 1 - lead;
    return sweepFigures(sweepLevel(y, lead, span, sweepWindow(frequency)), pitchOf(y, lead, span, frequency), 0);
}

TEST(ReviewTimeSweep, ASwingingToneReadsItsSwingsAndRates)
{
    const struct
    {
        double frequency, cents, pitchHz, db, levelHz;
    } cases[] = {
        {440, 20, 5, 3, 3},        // a vibrato with a tremolo
        {440, 50, 0.5, 1, 7.75},   // a slow wide chorus, a fast shallow tremolo
        {110, 10, 2, 6, 1},        // a low note
    };
    for (const auto& c : cases)
    {
        const SweepFigures f = figuresOf(swingingSine(c.frequency, c.cents, c.pitchHz, c.db, c.levelHz, leadSamples(),
                                                     samplesOf(6250)),
                                         leadSamples(), c.frequency);
        const std::string what = std::to_string(c.frequency) + " Hz";
        // The level window spans whole periods of the tone, a few ms: a sine's swing through it is
        // short of its full height by the sinc of the window, under 2 % at 7.75 Hz.
        EXPECT_NEAR(f.level.swing(), 2 * c.db, 0.02 * 2 * c.db + 0.02) << what;
        EXPECT_NEAR(f.level.mean, -20, 0.05) << what;
        EXPECT_NEAR(f.levelRate, c.levelHz, 0.01 * c.levelHz) << what;
        // A period averages the pitch over its own length: a few hundredths of a cent at these rates.
        EXPECT_NEAR(f.pitch.swing(), 2 * c.cents, 0.01 * 2 * c.cents) << what;
        EXPECT_NEAR(f.pitch.mean, 0, 0.02 * c.cents) << what;
        EXPECT_NEAR(f.pitchRate, c.pitchHz, 0.01 * c.pitchHz) << what;
        // Neither swing steps: the steepest change a ms is the sine's own, 2 pi rate swing / 2 a s.
        EXPECT_LT(f.pitch.steepest, 1.2 * kPi * c.pitchHz * 2 * c.cents / 1000 + 0.05) << what;
    }
}

TEST(ReviewTimeSweep, ASteadyToneHasNoSwingAndNoRate)
{
    const std::vector<double> y = swingingSine(440, 0, 1, 0, 1, leadSamples(), samplesOf(3000));
    const SweepFigures f = figuresOf(y, leadSamples(), 440);
    EXPECT_LT(f.level.swing(), 0.01);
    EXPECT_LT(f.pitch.swing(), 0.01);
    EXPECT_NEAR(f.pitch.mean, 0, 0.001);
    EXPECT_TRUE(std::isnan(f.pitchRate));
    EXPECT_TRUE(std::isnan(f.levelRate));
}

TEST(ReviewTimeSweep, ASwingWithTwoDipsAPeriodHasTheRateOfItsPeriod)
{
    // A phaser's notch passing a sine twice each sweep: one dip deeper than the other, at 0.8 Hz.
    std::vector<double> curve;
    for (int ms = 0; ms < 5000; ++ms)
    {
        const double t = ms / 1000.0;
        curve.push_back(-3 * std::cos(2 * kPi * 0.8 * t) - 4 * std::cos(4 * kPi * 0.8 * t));
    }
    EXPECT_NEAR(swingRate(curve, 0, 1, kLeastSwingDb), 0.8, 0.008);
    // Fewer than two periods in the span: no rate.
    curve.resize(2000);
    EXPECT_TRUE(std::isnan(swingRate(curve, 0, 1, kLeastSwingDb)));
}

TEST(ReviewTimeSweep, APitchIsTakenOfTheToneNotItsHarmonics)
{
    // A tone clipped hard (odd harmonics up to -10 dB) and with a second harmonic reads its own pitch.
    std::vector<double> y = swingingSine(220, 30, 4, 0, 1, 0, samplesOf(2000));
    for (std::size_t i = 0; i + 1 < y.size(); ++i)
        y[i] = std::clamp(y[i], -0.07, 0.07) + 0.3 * y[i] * y[i + 1] * 10;
    const PitchCurve p = pitchOf(y, 0, y.size() - 1, 220);
    const CurveSpan s = curveSpan(p.cents, samplesOf(250) / samplesOf(kEnvelopeHopMs));
    EXPECT_NEAR(s.swing(), 60, 1.0);
    EXPECT_NEAR(s.mean, 0, 1.0);
}

// Periodic noise through a comb y = (x[n] + x[n - delay]) / 2, its delay `base` + `swing` sin(2 pi
// rate t) samples, read between samples.
std::vector<double> throughComb(const std::vector<double>& x, double base, double swing, double rateHz)
{
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double delay = base + swing * std::sin(2 * kPi * rateHz * static_cast<double>(i) / kRate);
        const double at = static_cast<double>(i) - delay;
        const std::size_t j = static_cast<std::size_t>(std::max(0.0, std::floor(at)));
        const double f = at - std::floor(at);
        const double delayed = at < 1 ? 0.0 : x[j] * (1 - f) + x[j + 1] * f;
        y[i] = 0.5 * (x[i] + delayed);
    }
    return y;
}

TEST(ReviewTimeNotches, PeriodicNoiseRepeatsAtItsLevel)
{
    // The sheets' period and a longer one, as the readout probe takes for a phaser's low notches.
    for (const std::size_t period : {kNotchPeriod, std::size_t{16384}})
    {
        const std::vector<double> x = periodicNoise(-20, 3 * period, 11u, period);
        double power = 0;
        for (std::size_t i = 0; i < period; ++i)
        {
            power += x[i] * x[i];
            ASSERT_EQ(x[i], x[i + 2 * period]) << period;
        }
        EXPECT_NEAR(dB(std::sqrt(2 * power / double(period))), -20, 1e-9) << period;
        // Every bin but DC and Nyquist holds the same magnitude.
        const std::vector<double> m = frameMagnitudes(x, 123, period);
        ASSERT_EQ(m.size(), period / 2 + 1);
        for (std::size_t k = 1; k < period / 2; ++k)
            ASSERT_NEAR(dB(m[k]), dB(m[1]), 1e-6) << period << " " << k;
    }
}

TEST(ReviewTimeNotches, AStillCombHasItsNotchesAtOddHalfWaves)
{
    // A delay of 1 ms: notches at 500, 1500, 2500 Hz ..., 12 of them up to 12 kHz.
    const std::vector<double> x = periodicNoise(-20, samplesOf(1500));
    const std::vector<double> y = throughComb(x, 48, 0, 1);
    const NotchChannel c = notchChannel(y, frameMagnitudes(x, 0), 0, y.size());
    ASSERT_GT(c.ms.size(), 50u);
    for (std::size_t i = 1; i < c.ms.size(); ++i)
    {
        ASSERT_NEAR(c.notch[0][i], 500, 1) << c.ms[i] << " ms";
        ASSERT_NEAR(c.notch[1][i], 1500, 1) << c.ms[i] << " ms";
    }
    EXPECT_EQ(c.count, 12);
    EXPECT_TRUE(std::isnan(c.rate));
}

TEST(ReviewTimeNotches, ASweepingCombTracesItsRangeAndRate)
{
    // The delay from 0.5 to 1.5 ms and back at 0.5 Hz: the lowest notch from 333 to 1000 Hz. A frame
    // of 43 ms blurs the quick end of the sweep a little.
    const std::vector<double> x = periodicNoise(-20, samplesOf(6000));
    const std::vector<double> y = throughComb(x, 48, 24, 0.5);
    const NotchChannel c = notchChannel(y, frameMagnitudes(x, 0), 0, y.size());
    EXPECT_NEAR(c.lowest.low, 333.3, 10);
    EXPECT_NEAR(c.lowest.high, 1000, 40);
    EXPECT_NEAR(c.rate, 0.5, 0.01);
}

TEST(ReviewTimePeak, APeakBetweenThirdOctavesIsFoundBetweenThem)
{
    // A peak of +12 dB at 700 Hz, falling 6 dB an octave either side, sampled at third octaves.
    const std::vector<double> f = toneFrequencies();
    std::vector<double> response;
    for (double hz : f)
    {
        const double octaves = std::log2(hz / 700);
        response.push_back(12 - 6 * octaves * octaves);
    }
    const Peak p = peakOf(response);
    EXPECT_NEAR(p.hz, 700, 0.5);
    EXPECT_NEAR(p.db, 12, 0.01);
}
} // namespace
