// The chorus voice of the chorus and flanger pedals.

#include "ovxcChorus.h"
#include "modulation_records.h"

#include "ovxDspInstances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace {

template <typename T>
class Chorus : public ::testing::Test
{
public:
    using Voice = ovxcChorus<T, ovxQualityMode<T>>;
};
TYPED_TEST_SUITE(Chorus, ovxSampleTypes);

TYPED_TEST(Chorus, FactorySettingsAt44k)
{
    using Voice = typename TestFixture::Voice;
    Voice v0, v1;
    v0.setup(44100, chorusPedalDefaults(), 0);
    v1.setup(44100, chorusPedalDefaults(), 1);
    EXPECT_EQ(v0.delayLength, 8820);
    EXPECT_GE(v0.delayBuffer.capacity, 8820);
    EXPECT_FLOAT_EQ(v0.baseDelay, 882);
    EXPECT_NEAR(double(v0.lfo.table[0]), 10, 1e-5);   // A = 10: the sweep runs 0..20 samples
    EXPECT_NEAR(double(v0.lfo.table[64]), 20, 1e-5);
    EXPECT_NEAR(double(v0.lfoIncrement), 0.00045, 1e-9);
    EXPECT_FLOAT_EQ(v0.feedbackGain, 0.38f);
    EXPECT_FLOAT_EQ(v0.wetMix, 0.45f);
    EXPECT_FLOAT_EQ(v0.coloringBlend, 0.5f);
    EXPECT_EQ(double(v0.lfoPhase), 0.0);
    EXPECT_NEAR(double(v1.lfoPhase), 115.2, 1e-4);
    // A second setup with the same width does not move channel 1 further.
    v1.setup(44100, chorusPedalDefaults(), 1);
    EXPECT_NEAR(double(v1.lfoPhase), 115.2, 1e-4);
}

TYPED_TEST(Chorus, SettingsTable)
{
    using Voice = typename TestFixture::Voice;
    Voice v;
    ovxcChorusRecord r = chorusPedalDefaults();
    r.bufferLength = 0.05f;
    r.mixPercent = 100;
    r.feedback = 10;
    r.speed = NAN;
    r.width = 10;
    v.setup(44100, r, 1);
    EXPECT_EQ(v.delayLength, 2);
    EXPECT_EQ(v.delayBuffer.capacity, 4);
    EXPECT_FLOAT_EQ(v.wetMix, 0.5f);
    EXPECT_FLOAT_EQ(v.feedbackGain, 0.95f);
    EXPECT_NEAR(double(v.lfoIncrement), 0.5 * double(0.0045f) * 44100 / 44100, 1e-9);
    EXPECT_NEAR(double(v.lfoPhase), 128, 1e-5);
    // A feedback beyond 10.53 would reach 1: held at 0.95, either sign.
    v.setFeedback(40);
    EXPECT_FLOAT_EQ(v.feedbackGain, 0.95f);
    v.setFeedback(-40);
    EXPECT_FLOAT_EQ(v.feedbackGain, -0.95f);
    // Live width: only the difference moves the phase.
    v.setWidth(5);
    EXPECT_NEAR(double(v.lfoPhase), 64, 1e-5);
}

TYPED_TEST(Chorus, FreshVoicePassesTheInput)
{
    using T = TypeParam;
    typename TestFixture::Voice v;
    EXPECT_EQ(v.processChorus(T(0.3)), T(0.3));
    EXPECT_EQ(v.processFlanger(T(-0.3)), T(-0.3));
    ovxcChorusRecord r = chorusPedalDefaults();
    r.bufferLength = 0;
    v.setup(44100, r, 0);
    EXPECT_EQ(v.delayLength, 0);
    EXPECT_EQ(v.processChorus(T(0.7)), T(0.7));
}

// Depth 0: a fixed delay of baseDelay + 1 samples; with colouring 0 and mix 100 the output is
// half the input plus half the delayed input (no feedback).
TYPED_TEST(Chorus, DepthZeroIsAFixedDelay)
{
    using T = TypeParam;
    typename TestFixture::Voice v;
    ovxcChorusRecord r = chorusPedalDefaults();
    r.depth = 0;
    r.coloring = 0;
    r.mixPercent = 100;
    r.feedback = 0;
    r.delayMs = 1;  // 44.1 samples
    v.setup(44100, r, 0);
    std::vector<double> x(400), y(400);
    for (int n = 0; n < 400; ++n)
    {
        x[n] = std::sin(n * 0.09) + (n == 50 ? 1 : 0);
        y[n] = double(v.processChorus(T(x[n])));
    }
    const double delay = 1 + 44.1;
    for (int n = 60; n < 400; ++n)
    {
        const int whole = int(delay);
        const double f = delay - whole;
        const double delayed = x[n - whole] * (1 - f) + x[n - whole - 1] * f;
        EXPECT_NEAR(y[n], 0.5 * x[n] + 0.5 * delayed, 1e-5) << n;
    }
}

// Records that ask for a delay beyond the line, a negative delay, a huge depth or speed, or a
// line of a thousand seconds: the voice reads inside its line and puts out finite numbers.
TYPED_TEST(Chorus, DamagedRecordsStayInsideTheLine)
{
    using T = TypeParam;
    using Voice = typename TestFixture::Voice;
    const float values[] = {NAN, INFINITY, -3e38f, 3e38f, -100, 1e6f};
    for (float delay : values)
        for (float depth : values)
            for (float speed : {0.1f, 3e38f, -1e9f})
            {
                ovxcChorusRecord r = chorusPedalDefaults();
                r.delayMs = delay;
                r.depth = depth;
                r.speed = speed;
                r.bufferLength = 30;
                Voice v;
                v.setup(44100, r, 1);
                for (int n = 0; n < 3000; ++n)
                {
                    const T x = T(std::sin(n * 0.3));
                    ASSERT_TRUE(std::isfinite(double(v.processChorus(x)))) << delay << " " << depth << " " << speed;
                    ASSERT_TRUE(std::isfinite(double(v.processFlanger(x))));
                }
            }
    ovxcChorusRecord r = chorusPedalDefaults();
    r.bufferLength = 1e9f;
    Voice v;
    v.setup(48000, r, 0);
    EXPECT_EQ(v.delayLength, 48000);  // at most one second of line
}

TYPED_TEST(Chorus, FlangerStepUsesTheToneStack)
{
    using T = TypeParam;
    typename TestFixture::Voice v;
    ovxcChorusRecord r = chorusPedalDefaults();
    r.tonestackSettings.typeId = 9;  // a 7 Hz high pass at unity: the wet path is 10 x the delayed signal
    r.depth = 0;
    r.feedback = 0;
    r.delayMs = 0;
    r.mixPercent = 50;
    v.setup(44100, r, 0);
    EXPECT_EQ(v.tonestack.sectionCount, 1);
    double peak = 0;
    for (int n = 0; n < 20000; ++n)
    {
        const double x = 0.1 * std::sin(2 * M_PI * 1000 * n / 44100.0);
        const double y = double(v.processFlanger(T(x)));
        if (n > 10000)
            peak = std::max(peak, std::fabs(y));
    }
    // 0.75 x + 0.25 x 10 x (x one sample late): two sines of nearly equal phase.
    EXPECT_NEAR(peak, 0.1 * std::abs(0.75 + 2.5 * std::polar(1.0, -2 * M_PI * 1000 / 44100.0)), 2e-3);
}

} // namespace
