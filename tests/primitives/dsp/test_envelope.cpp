// Envelope detectors and the RMS compressor core: coefficients, floors, defaults and gains.

#include "ovxCompressorRMS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Both types take 0 as second template argument with float and 1 with double, so compressor and
// detector always match in precision.
template <typename T>
class EnvelopeTest : public ::testing::Test
{
protected:
    using Compressor = std::conditional_t<std::is_same_v<T, float>, ovxCompressorRMS<float, 0>, ovxCompressorRMS<double, 1>>;
    using Detector = std::conditional_t<std::is_same_v<T, float>, EnvelopeDetector<float, 0>, EnvelopeDetector<double, 1>>;
    // A single-precision smoother stalls a few dozen ulps short of its target, where the step
    // (s - x)(1 - c) falls below half an ulp.
    static constexpr double gainTolerance = std::is_same_v<T, float> ? 2e-5 : 1e-7;
    static constexpr double relativeTolerance = std::is_same_v<T, float> ? 2e-5 : 1e-9;

    // Runs a steady detector power long enough for every smoother to settle.
    static T settle(Compressor& compressor, T power, int samples = 200000)
    {
        // The state is not reset here, so a call carries on from what the compressor holds and
        // leaves it settled for later checks. At 44.1 kHz the default 200000 samples span about 45
        // times the 100 ms default release.
        T gain = 1;
        for (int i = 0; i < samples; ++i)
            gain = compressor.computeGain(power);
        return gain;
    }
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(EnvelopeTest, SampleTypes);

// The expected coefficients are exp(-1 / samples), with samples = ms x rate / 1000: 10 ms at 44100
// Hz is 441 samples, which gives 0.9977350.
TYPED_TEST(EnvelopeTest, FreshCompressorDefaults)
{
    using T = TypeParam;
    typename TestFixture::Compressor compressor;
    EXPECT_EQ(compressor.getAttack(), T(10));
    EXPECT_EQ(compressor.getRelease(), T(100));
    EXPECT_EQ(compressor.getRmsWindow(), T(5));
    EXPECT_EQ(compressor.getThresholdDb(), T(0));
    EXPECT_EQ(compressor.getRatio(), T(1));
    EXPECT_EQ(compressor.getSampleRate(), T(44100));
    // Both memories start at 1e-25 and not at 0; as a power that is -250 dB, so its logarithm
    // stays finite.
    EXPECT_EQ(compressor.envelopeDb, T(1e-25));
    EXPECT_EQ(compressor.meanSquare, T(1e-25));
    EXPECT_NEAR(double(compressor.attack.coefficient), 0.9977350, 1e-7);
    EXPECT_NEAR(double(compressor.release.coefficient), 0.9997733, 1e-7);
    EXPECT_NEAR(double(compressor.rmsAverager.coefficient), 0.9954751, 1e-7);
}

TYPED_TEST(EnvelopeTest, CoefficientsFollowTimeAndRate)
{
    using T = TypeParam;
    struct Case
    {
        double ms;
        double rate;
        double coefficient;
    };
    // The second case is 0.1 ms at 44100 Hz, or 4.41 samples: exp(-1 / 4.41) = 0.7971142. In the
    // last two the product of time and rate is 0, where the formula would divide by zero; the
    // coefficient has to be 0 there.
    const Case cases[] = {
        {10, 44100, std::exp(-1000.0 / 441000.0)},
        {0.1, 44100, 0.7971142},
        {5, 48000, std::exp(-1000.0 / 240000.0)},
        {0, 44100, 0.0},   // no time constant: the smoothed value follows its input
        {5, 0, 0.0},
    };
    for (const Case& c : cases)
    {
        // The detector starts at 1 ms, a time that no case uses, so a setter without effect would
        // be noticed.
        typename TestFixture::Detector detector(T(1), T(44100));
        detector.setSampleRate(T(c.rate));
        detector.setTimeConstant(T(c.ms));
        // The detector stores 0 ms as given. The 0.1 ms floor belongs to the compressor's attack
        // and release setters.
        EXPECT_EQ(detector.getTimeConstant(), T(c.ms));
        EXPECT_EQ(detector.getSampleRate(), T(c.rate));
        EXPECT_NEAR(double(detector.coefficient), c.coefficient, 1e-7) << c.ms << " ms at " << c.rate;
        EXPECT_EQ(detector.updateCoefficient(), detector.coefficient);
    }
}

TYPED_TEST(EnvelopeTest, AttackAndReleaseFloorAtOneTenthMs)
{
    using T = TypeParam;
    struct Case
    {
        double requested;
        double stored;
    };
    for (const Case c : {Case{0.05, 0.1}, Case{0.1, 0.1}, Case{-3, 0.1}, Case{0, 0.1}, Case{0.2, 0.2}, Case{25, 25}})
    {
        // A fresh compressor starts at 10 and 100 ms, and neither is among the stored values
        // expected here, so a request that was ignored cannot pass.
        typename TestFixture::Compressor compressor;
        compressor.setAttack(T(c.requested));
        compressor.setRelease(T(c.requested));
        EXPECT_EQ(compressor.getAttack(), T(c.stored)) << c.requested;
        EXPECT_EQ(compressor.getRelease(), T(c.stored)) << c.requested;
    }
    typename TestFixture::Compressor compressor;
    compressor.setAttack(T(0.05));
    // The coefficient has to come from the floored time as well: an unfloored 0.05 ms would give
    // about 0.635.
    EXPECT_NEAR(double(compressor.attack.coefficient), 0.7971142, 1e-7);
    compressor.setRmsWindow(T(0));
    EXPECT_EQ(compressor.getRmsWindow(), T(0));  // the window has no floor
}

// The compressor's own getter returns a single rate, so the other two detectors are asked
// separately. The coefficients show that the new rate was also worked in: 10 ms is now 480
// samples, not 441.
TYPED_TEST(EnvelopeTest, SampleRateReachesAllThreeDetectors)
{
    using T = TypeParam;
    typename TestFixture::Compressor compressor;
    compressor.setSampleRate(T(48000));
    EXPECT_EQ(compressor.getSampleRate(), T(48000));
    EXPECT_EQ(compressor.release.getSampleRate(), T(48000));
    EXPECT_EQ(compressor.rmsAverager.getSampleRate(), T(48000));
    EXPECT_NEAR(double(compressor.attack.coefficient), std::exp(-1000.0 / 480000.0), 1e-7);
    EXPECT_NEAR(double(compressor.release.coefficient), std::exp(-1000.0 / 4800000.0), 1e-7);
    EXPECT_NEAR(double(compressor.rmsAverager.coefficient), std::exp(-1000.0 / 240000.0), 1e-7);
}

// The settled gain is 10^((ratio - 1) x over / 20), where over is the level above the threshold in
// dB. The ratio is output over input, so 4:1 is written 0.25: -0.75 x 3.0103 / 20 = -0.1129, and
// 10^-0.1129 = 0.7711.
TYPED_TEST(EnvelopeTest, SteadyLevelsGiveTheGainLaw)
{
    using T = TypeParam;
    struct Case
    {
        double power;
        double thresholdDb;
        double ratio;
        double levelDb;
        double gain;
    };
    const Case cases[] = {
        {2.0, 0, 0.25, 3.0103, 0.7711054},     // DC 1.0 on both channels, 4:1
        {0.02, -20, 0.25, -16.9897, 0.7711054}, // mono DC 0.1 (2 x^2), same overshoot
        {2.0, 0, 1.0, 3.0103, 1.0},             // ratio 1 leaves the level alone
        {2.0, 0, 0.0, 3.0103, 0.7071068},       // ratio 0 holds the level at the threshold
        {0.5, 0, 0.25, -3.0103, 1.0},           // below the threshold
    };
    for (const Case& c : cases)
    {
        typename TestFixture::Compressor compressor;
        compressor.setThresholdDb(T(c.thresholdDb));
        compressor.setRatio(T(c.ratio));
        compressor.resetState();
        const T gain = TestFixture::settle(compressor, T(c.power));
        EXPECT_NEAR(double(compressor.meanSquare), c.power, c.power * TestFixture::relativeTolerance);
        // Below the threshold the overshoot counts as 0 and not as negative. The case at -3.0103
        // dB would otherwise be turned up; its gain has to stay 1.
        const double over = std::max(c.levelDb - c.thresholdDb, 0.0);
        EXPECT_NEAR(double(compressor.envelopeDb), over, 2e-4);
        EXPECT_NEAR(double(gain), c.gain, TestFixture::gainTolerance) << c.power << " at " << c.thresholdDb << " dB";
    }
}

// Unity is compared exactly and from the first sample. In silence the envelope stays at 1e-25 dB,
// too little to move the gain off 1 in either precision.
TYPED_TEST(EnvelopeTest, SilenceAndRatioOneGiveExactlyUnity)
{
    using T = TypeParam;
    typename TestFixture::Compressor compressor;
    compressor.setRatio(T(0.25));
    compressor.setThresholdDb(T(-40));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(compressor.computeGain(T(0)), T(1));
    EXPECT_EQ(compressor.envelopeDb, T(1e-25));

    // The ratio is left at its default of 1, which multiplies the overshoot by 0. The powers lie
    // 30 to 120 dB above this threshold, yet the gain may not differ from 1 by a single bit.
    typename TestFixture::Compressor unity;
    unity.setThresholdDb(T(-60));
    for (T power : {T(0.001), T(2), T(50), T(1e6)})
        ASSERT_EQ(unity.computeGain(power), T(1));
}

TYPED_TEST(EnvelopeTest, OvershootRisesWithAttackAndFallsWithRelease)
{
    using T = TypeParam;
    typename TestFixture::Compressor compressor;
    compressor.setRatio(T(0.25));
    // A window of 0 gives the averager a coefficient of 0, so the envelope's own steps can be
    // followed one sample at a time.
    compressor.setRmsWindow(T(0));  // meanSquare = power + 1e-25 every sample
    const T power = T(2);
    compressor.computeGain(power);
    EXPECT_NEAR(double(compressor.meanSquare), 2.0, 1e-6);
    // First step up: envelope = over + (1e-25 - over) x attack coefficient.
    const double over = 3.0102999566398116;
    // With the default attack this is 3.0103 x (1 - 0.9977350), about 0.00682 dB after one sample.
    const double afterAttack = over * (1 - double(compressor.attack.coefficient));
    EXPECT_NEAR(double(compressor.envelopeDb), afterAttack, 1e-5);
    // Once settled, silence lets it fall with the release coefficient.
    TestFixture::settle(compressor, power);
    const double settled = double(compressor.envelopeDb);
    // The target drops to practically 0, so one step leaves 3.0103 x 0.9997733, about 3.0096. The
    // attack coefficient would give about 3.0035, far outside the tolerance.
    compressor.computeGain(T(0));
    EXPECT_NEAR(double(compressor.envelopeDb), settled * double(compressor.release.coefficient), 1e-5);
}

// The smoothers feed their own output back, so a NaN or infinity that got into one would stay
// there for good. The first gain and both memories must be finite right after the bad sample, and
// the steady 4:1 gain must still be reached afterwards.
TYPED_TEST(EnvelopeTest, NonFiniteInputDoesNotDisableTheCompressor)
{
    using T = TypeParam;
    for (T bad : {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity()})
    {
        typename TestFixture::Compressor compressor;
        compressor.setRatio(T(0.25));
        const T gain = compressor.computeGain(bad);
        EXPECT_TRUE(std::isfinite(gain));
        EXPECT_TRUE(std::isfinite(compressor.meanSquare));
        EXPECT_TRUE(std::isfinite(compressor.envelopeDb));
        EXPECT_NEAR(double(TestFixture::settle(compressor, T(2))), 0.7711054, TestFixture::gainTolerance);
    }
}

} // namespace
