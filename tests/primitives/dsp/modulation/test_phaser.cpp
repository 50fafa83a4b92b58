// The phaser: its tables, the sweep, channel offsets, pre-delay, shapes, damaged records.

#include "ovxcPhaser.h"

#include "ovxDspInstances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

template <typename T>
class Phaser : public ::testing::Test
{
public:
    using P = ovxcPhaser<T, ovxQualityMode<T>>;
};
TYPED_TEST_SUITE(Phaser, ovxSampleTypes);

constexpr double kPi = 3.14159265358979;

TEST(PhaserRecord, Defaults)
{
    ovxcPhaserRecord r;
    EXPECT_EQ(r.lowFrequency, 100.0f);
    EXPECT_EQ(r.highFrequency, 1000.0f);
    EXPECT_EQ(r.rate, 1.0f);
    EXPECT_EQ(r.feedback, 1.0f);
    EXPECT_EQ(r.mix, 1.0f);
    EXPECT_EQ(r.stereoOffset, 0.5f);
    EXPECT_EQ(r.linearSweep, 2006);
    EXPECT_EQ(r.shape, 0);
    EXPECT_EQ(r.preDelayMs, 0.0f);
    EXPECT_EQ(r.colourFilter.frequency, 500.0f);
    EXPECT_EQ(r.colourFilter.q, 0.35f);
    EXPECT_EQ(r.colourFilter.type, 3);
    for (unsigned char b : r.reserved)
        EXPECT_EQ(b, 0);
}

TYPED_TEST(Phaser, CoefficientAndWindowTables)
{
    using T = TypeParam;
    using P = typename TestFixture::P;
    const double lo = 200.0 / 22050, hi = 2000.0 / 22050;
    ovxcPhaserRecord r;
    r.lowFrequency = 200;
    r.highFrequency = 2000;
    {  // linear sweep, equal bounds: one coefficient everywhere
        ovxcPhaserRecord same = r;
        same.highFrequency = 200;
        P p;
        p.setup(44100, same);
        for (double phi : {0.0, 1.0, 3.0, 6.0})
            EXPECT_NEAR(double(p.m_coefficients.lookup(T(phi), 0)), (1 - lo) / (1 + lo), 1e-6);
    }
    {  // squared sweep: b = 0 at 3 pi / 2, b = 1 at pi / 2, c at b = 0.5 is lo + (hi - lo) / 4
        ovxcPhaserRecord squared = r;
        squared.linearSweep = 0;
        P p;
        p.setup(44100, squared);
        EXPECT_NEAR(double(p.m_coefficients.lookup(T(1.5 * kPi), 0)), (1 - lo) / (1 + lo), 1e-5);
        EXPECT_NEAR(double(p.m_coefficients.lookup(T(0.5 * kPi), 0)), (1 - hi) / (1 + hi), 1e-5);
        const double c = lo + (hi - lo) / 4;
        EXPECT_NEAR(double(p.m_coefficients.lookup(T(0), 0)), (1 - c) / (1 + c), 1e-5);
        // The window: 0 at the start, 1 in the middle of the period.
        EXPECT_EQ(double(p.m_window.table(0)[0]), 0.0);
        EXPECT_NEAR(double(p.m_window.table(0)[64]), 1.0, 1e-6);
    }
    {  // ramp: entry 0 is the low bound's coefficient
        ovxcPhaserRecord ramp = r;
        ramp.shape = 1;
        P p;
        p.setup(44100, ramp);
        EXPECT_NEAR(double(p.m_coefficients.table(0)[0]), (1 - lo) / (1 + lo), 1e-7);
        EXPECT_NEAR(double(p.m_coefficients.lookup(T(kPi), 0)), (1 - (lo + hi) / 2) / (1 + (lo + hi) / 2), 1e-4);
    }
}

// The sine sweep against a direct computation: six allpass stages with the coefficient from
// std::sin at every sample, feedback and the flat colour filter.
TYPED_TEST(Phaser, SineSweepMatchesDirectComputation)
{
    using T = TypeParam;
    using P = typename TestFixture::P;
    ovxcPhaserRecord r;
    r.lowFrequency = 150;
    r.highFrequency = 1500;
    r.rate = 2;
    r.feedback = 4;
    r.mix = 6;
    P p;
    p.setup(44100, r);
    p.beginBlock(1);
    const double lo = 150.0 / 22050, hi = 1500.0 / 22050;
    double s[6] = {};
    double memory = 0, phase = 0;
    for (int n = 0; n < 20000; ++n)
    {
        const double x = std::sin(n * 0.05) * 0.5;
        const double c = lo + (hi - lo) * (std::sin(phase) + 1) / 2;
        const double a = (1 - c) / (1 + c);
        phase += 2 * 2 * kPi / 44100;
        if (phase >= 2 * kPi)
            phase -= 2 * kPi;
        double u = x - memory * 0.4;
        for (double& v : s)
        {
            const double y = v - a * u;
            v = u + a * y;
            u = y;
        }
        memory = u;
        const double want = x * 0.4 + u * 0.6;
        // The float engine's phase drifts by its rounding (a few milliradians over this run).
        ASSERT_NEAR(double(p.process(T(x), 0)), want, sizeof(T) == 4 ? 5e-3 : 1e-4) << n;
    }
}

TYPED_TEST(Phaser, ChannelOffsets)
{
    using T = TypeParam;
    using P = typename TestFixture::P;
    ovxcPhaserRecord r;
    r.stereoOffset = 10;
    P p;
    p.setup(44100, r);
    EXPECT_NEAR(double(p.m_phase[1]), 2 * kPi - kPi / 2, 1e-5);  // a quarter period behind
    r.stereoOffset = 0;
    p.setup(44100, r);
    EXPECT_EQ(double(p.m_phase[1]), 0.0);
    // A change of the channel count re-derives channel 1 from channel 0.
    r.stereoOffset = 5;
    p.setup(44100, r);
    p.beginBlock(2);
    for (int n = 0; n < 1000; ++n)
        p.process(T(0.1), 0);
    p.beginBlock(1);
    double behind = double(p.m_phase[0]) - double(p.m_phase[1]);
    if (behind < 0)
        behind += double(6.283185f);
    EXPECT_NEAR(behind, kPi / 4, 1e-4);
}

TYPED_TEST(Phaser, PreDelay)
{
    using P = typename TestFixture::P;
    ovxcPhaserRecord r;
    P p;
    const struct { float ms; int delay; bool lines; } rows[] = {
        {1, 44, true}, {5000, 44100, true}, {0.01f, 1, true}, {0, 0, false}, {-3, 0, false}, {NAN, 22, true},
    };
    for (const auto& row : rows)
    {
        r.preDelayMs = row.ms;
        p.setup(44100, r);
        ASSERT_EQ(bool(p.m_delayLines[0]), row.lines) << row.ms;
        if (row.lines)
        {
            EXPECT_EQ(p.m_delayLines[0]->length, 44100);
            const int behind = (p.m_delayLines[1]->writeIndex - p.m_delayLines[1]->readIndex + 44100) % 44100;
            EXPECT_EQ(behind == 0 ? 44100 : behind, row.delay) << row.ms;
        }
    }
    // A new rate re-creates the lines one second long at that rate.
    r.preDelayMs = 600;
    p.setup(44100, r);
    p.setup(96000, r);
    EXPECT_EQ(p.m_delayLines[0]->length, 96000);
    const int behind = (p.m_delayLines[0]->writeIndex - p.m_delayLines[0]->readIndex + 96000) % 96000;
    EXPECT_EQ(behind, 57600);
}

TYPED_TEST(Phaser, ShapesAndMix)
{
    using T = TypeParam;
    using P = typename TestFixture::P;
    ovxcPhaserRecord r;
    r.shape = 2;
    P pass;
    pass.setup(44100, r);
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(pass.process(T(std::sin(n * 0.3)), 0), T(std::sin(n * 0.3)));

    r.shape = 0;
    r.mix = 0;
    P dry;
    dry.setup(44100, r);
    for (int n = 0; n < 100; ++n)
        EXPECT_NEAR(double(dry.process(T(std::sin(n * 0.3)), 0)), std::sin(n * 0.3), 1e-6);

    // Ramp: the feedback memory holds the second branch's output.
    r.shape = 1;
    r.mix = 10;
    P ramp;
    ramp.setup(44100, r);
    for (int n = 0; n < 2000; ++n)
    {
        const double y = double(ramp.process(T(std::sin(n * 0.1)), 0));
        ASSERT_TRUE(std::isfinite(y));
    }
    EXPECT_NE(double(ramp.m_feedbackMemory.front(0)), 0.0);

    // Feedback: 10 gives 0.95 like 9.5; a large negative value stops at -0.95.
    ovxcPhaserRecord fb;
    fb.feedback = 10;
    ramp.setup(44100, fb);
    EXPECT_NEAR(double(ramp.m_feedback), 0.95, 1e-6);
    ramp.setFeedback(-50);
    EXPECT_NEAR(double(ramp.m_feedback), -0.95, 1e-6);
}

// The feedback goes round once a host sample: a phaser running at four times a 48 kHz host's rate,
// told that host's rate, gives a held sweep with the feedback at its highest the same response as
// at 48 kHz (within 1 dB from 100 Hz to 5 kHz, where the allpass bands are the same at both rates).
TYPED_TEST(Phaser, TheFeedbackReturnsOneHostSampleLater)
{
    using T = TypeParam;
    using P = typename TestFixture::P;
    ovxcPhaserRecord r;
    r.rate = 0;
    r.feedback = 9.5f;
    r.mix = 10;
    r.colourFilter.gainDb = 0;
    auto gainDb = [&](double rate, double host, double frequency) {
        P p;
        p.setup(T(rate), r, T(host));
        const int n = static_cast<int>(rate / 2);
        double peak = 0;
        for (int i = 0; i < n; ++i)
        {
            const double y = double(p.process(T(0.1 * std::sin(2 * kPi * frequency * i / rate)), 0));
            if (i > n / 2)
                peak = std::max(peak, std::fabs(y));
        }
        return 20 * std::log10(peak / 0.1);
    };
    for (double f : {100.0, 250.0, 500.0, 1000.0, 2000.0, 5000.0})
        EXPECT_NEAR(gainDb(192000, 48000, f), gainDb(48000, 48000, f), 1.0) << f << " Hz";
    EXPECT_EQ(P().m_feedbackMemory.steps(), 1);
}

// Damaged records: negative, huge or NaN bounds, rates, offsets and feedback. Every coefficient
// stays strictly within (0, 1), phases stay within one period, the output stays finite.
TYPED_TEST(Phaser, DamagedRecordsStayStable)
{
    using T = TypeParam;
    using P = typename TestFixture::P;
    const float values[] = {NAN, INFINITY, -3e38f, 3e38f, -22050, 0};
    for (float low : values)
        for (float rate : values)
            for (int shape : {0, 1})
            {
                ovxcPhaserRecord r;
                r.lowFrequency = low;
                r.highFrequency = -low;
                r.rate = rate;
                r.stereoOffset = rate;
                r.feedback = -1e9f;
                r.shape = shape;
                P p;
                p.setup(44100, r);
                for (int i = 0; i < 1024; ++i)
                {
                    const double a = double(p.m_coefficients.table(0)[i]);
                    ASSERT_TRUE(a > 0 && a < 1) << low << " " << rate;
                }
                p.beginBlock(2);
                for (int n = 0; n < 3000; ++n)
                {
                    ASSERT_TRUE(std::isfinite(double(p.process(T(std::sin(n * 0.2)), n & 1)))) << low << " " << rate;
                    ASSERT_LE(double(p.m_phase[n & 1]), 2 * 6.2832);
                }
            }
}

} // namespace
