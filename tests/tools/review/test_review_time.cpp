// The review sheets' measurements of the sound in time (tools/review/ovxReview.h), against signals
// whose answers are known: the statements that ask for them, the envelope of a tone and of a tone
// with its octave below, the decay time and its spread of exponentially decaying noise, the decay
// of a band, the parts of an impulse response, the figures of an envelope and the clicks of a tone.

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
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(c.body).harmonicsRows, c.harmonics) << c.body;
}

TEST(ReviewTimeStatements, IncompleteOnesAreRefusedWithTheirLine)
{
    for (const char* body : {"burst 110 300 1000\n", "pluck 110 -5 1000 -10\n", "impulse 4\n", "setstring 116\n"})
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
} // namespace
