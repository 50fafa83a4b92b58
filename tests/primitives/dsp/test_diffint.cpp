// Differentiator-integrator: rate factors, leaks, the three per-sample forms and the set-up.

#include "ovxcDiffInt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The detector type is picked per sample type, because the second template argument goes with the
// first: 0 with float, 1 with double.
template <typename T>
class DiffintTest : public ::testing::Test
{
protected:
    using Diffint = std::conditional_t<std::is_same_v<T, float>, ovxcDiffint<float, 0>, ovxcDiffint<double, 1>>;
    static constexpr double tolerance = std::is_same_v<T, float> ? 1e-6 : 1e-12;
    // A single-precision leaky sum stalls where one step no longer changes it.
    static constexpr double settledTolerance = std::is_same_v<T, float> ? 2e-4 : 1e-9;
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DiffintTest, SampleTypes);

// The leaks are powers of the 44.1 kHz values with exponent 44100 / rate, so the decay per second
// stays the same: at 88200 Hz the exponent is 0.5, which gives the square root, and at 22050 Hz it
// is 2, which gives the square.
TYPED_TEST(DiffintTest, FactorsFollowTheSampleRate)
{
    using T = TypeParam;
    struct Case
    {
        double rate;
        double rateRatio;
        double leakLong;
        double leakShort;
    };
    const Case cases[] = {
        {44100, 1.0, 0.9997, 0.999},
        {88200, 2.0, std::sqrt(0.9997), std::sqrt(0.999)},
        {22050, 0.5, 0.9997 * 0.9997, 0.999 * 0.999},
        {48000, 48000.0 / 44100, std::pow(0.9997, 44100.0 / 48000), std::pow(0.999, 44100.0 / 48000)},
    };
    for (const Case& c : cases)
    {
        typename TestFixture::Diffint diffint;
        diffint.setup(T(c.rate), T(20), T(8000));
        EXPECT_NEAR(double(diffint.rateRatio), c.rateRatio, TestFixture::tolerance) << c.rate;
        EXPECT_NEAR(double(diffint.inverseRateRatio), 1.0 / c.rateRatio, TestFixture::tolerance) << c.rate;
        // Exact equality holds only if the leak is worked out in double and rounded to T once, as
        // the expected value is here.
        EXPECT_EQ(diffint.leakLong, T(c.leakLong)) << c.rate;
        EXPECT_EQ(diffint.leakShort, T(c.leakShort)) << c.rate;
        EXPECT_EQ(diffint.leakLongCopy, diffint.leakLong);
    }
    typename TestFixture::Diffint doubled;
    doubled.setup(T(88200), T(20), T(8000));
    EXPECT_NEAR(double(doubled.leakLong), 0.99985, 1e-5);
}

// A slope has to be scaled by the rate ratio to be independent of the rate: at 88200 Hz the ramp
// rises 0.5 per sample, and 0.5 x 2 = 1. The closing check feeds 0 to channel 1; if the channels
// shared a memory, the ramp's last value would still be there and the result would not be 0.
TYPED_TEST(DiffintTest, RampDifferentiatesAlikeAtEveryRate)
{
    using T = TypeParam;
    for (double rate : {44100.0, 88200.0, 176400.0})
    {
        typename TestFixture::Diffint diffint;
        diffint.setup(T(rate), T(20), T(8000));
        const double step = 44100.0 / rate;  // rises 1 per 44.1 kHz sample
        T slope = 0;
        for (int n = 1; n <= 16; ++n)
        {
            slope = diffint.differentiate(T(n * step), 0);
            if (n > 1)
            {
                ASSERT_NEAR(double(slope), 1.0, 1e-5) << rate << " sample " << n;
            }
        }
        // The channels keep their own memories.
        EXPECT_EQ(diffint.differentiate(T(0), 1), T(0));
    }
}

// With y = (y + x) x leak, a constant 1 settles at leak / (1 - leak), here 0.9997 / 0.0003 =
// 3332.33. After 100000 samples the remaining error is 0.9997^100000, about e^-30, so the
// tolerance only has to cover rounding.
TYPED_TEST(DiffintTest, LeakyIntegralSettles)
{
    using T = TypeParam;
    typename TestFixture::Diffint diffint;
    diffint.setup(T(44100), T(20), T(8000));
    T y = 0;
    for (int n = 0; n < 100000; ++n)
        y = diffint.integrate(T(1), diffint.leakLong, 0);
    EXPECT_NEAR(double(y), 0.9997 / 0.0003, 3332.33 * TestFixture::settledTolerance);
    // At twice the rate a constant integrates to nearly the same level.
    typename TestFixture::Diffint fast;
    // The leak is now about 0.99985, so the bare sum settles near 6665; the inverse rate ratio of
    // 0.5 brings it back to about 3332.6.
    fast.setup(T(88200), T(20), T(8000));
    for (int n = 0; n < 200000; ++n)
        y = fast.integrate(T(1), fast.leakLong, 1);
    EXPECT_NEAR(double(y), 3332.33, 3332.33 * 1e-3);  // nearly: the leak is rounded
    // The run above used channel 1, so channel 0 must still hold its cleared state.
    EXPECT_EQ(fast.integratorState[0], T(0));

    typename TestFixture::Diffint shortLeak;
    shortLeak.setup(T(44100), T(20), T(8000));
    for (int n = 0; n < 50000; ++n)
        y = shortLeak.integrate(T(1), shortLeak.leakShort, 0);
    EXPECT_NEAR(double(y), 0.999 / 0.001, 999.0 * TestFixture::settledTolerance);
}

TYPED_TEST(DiffintTest, IntegralWithoutDriftRunsTheSumThroughTheHighPass)
{
    using T = TypeParam;
    typename TestFixture::Diffint diffint;
    diffint.setup(T(44100), T(20), T(8000));
    // The copy has to be taken after setup, so that it has the designed coefficients, and before
    // the first sample, so that its memories match.
    auto reference = diffint.highPass;  // the same first-order section, run by hand
    T state = 0;
    for (int n = 0; n < 64; ++n)
    {
        const T x = T(std::sin(n * 0.3));
        state = (state + x) * diffint.leakShort;
        // The high pass runs on the unscaled sum and the rate factor comes last. The bits are
        // compared, so another order of these steps could fail through rounding alone.
        const T expected = reference.processFirstOrder(state, 1) * diffint.inverseRateRatio;
        ASSERT_EQ(diffint.integrateWithoutDrift(x, diffint.leakShort, 1), expected) << n;
    }
    // A constant input leaves no lasting offset.
    T y = 0;
    // The plain leaky integral of this input would settle near 3332, so ending below 1 shows the
    // high pass at work. Channel 0 was not used by the loop above and starts clear.
    for (int n = 0; n < 400000; ++n)
        y = diffint.integrateWithoutDrift(T(1), diffint.leakLong, 0);
    EXPECT_LT(std::fabs(double(y)), 1.0);
}

TYPED_TEST(DiffintTest, SetupDesignsBothFiltersAndClearsEveryMemory)
{
    using T = TypeParam;
    typename TestFixture::Diffint diffint;
    EXPECT_EQ(diffint.highPass.type, 1);
    EXPECT_EQ(diffint.lowPass.sampleRate, T(44100));
    diffint.setup(T(44100), T(30), T(5000));
    // Alternating n & 1 sends even samples to channel 0 and odd ones to channel 1, so both have
    // memories to clear. The low pass is run directly, since neither call before it is relied on
    // to feed it.
    for (int n = 0; n < 32; ++n)
    {
        diffint.differentiate(T(n), n & 1);
        diffint.integrateWithoutDrift(T(n), diffint.leakLong, n & 1);
        diffint.lowPass.processBiquad(T(n), n & 1);
    }
    // Rate and both frequencies differ from the first setup, so values kept from it would show in
    // the checks below.
    diffint.setup(T(48000), T(25), T(40000));
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ(diffint.previousInput[channel], T(0));
        EXPECT_EQ(diffint.integratorState[channel], T(0));
        for (auto* filter : {&diffint.highPass, &diffint.lowPass})
        {
            EXPECT_EQ(filter->x1[channel], T(0));
            EXPECT_EQ(filter->x2[channel], T(0));
            EXPECT_EQ(filter->y1[channel], T(0));
            EXPECT_EQ(filter->y2[channel], T(0));
        }
    }
    EXPECT_EQ(diffint.highPass.type, OVX_FILTER_HIGH_PASS);
    EXPECT_EQ(diffint.highPass.frequency, T(25));
    EXPECT_EQ(diffint.highPass.q, T(0.5));
    EXPECT_EQ(diffint.lowPass.type, OVX_FILTER_LOW_PASS);
    // The float literal matters for double: 0.7f widened is not 0.7, and the comparison is exact.
    EXPECT_EQ(diffint.lowPass.q, T(0.7f));
    EXPECT_EQ(diffint.lowPass.slope, T(0.7f));
    EXPECT_EQ(diffint.lowPass.level, T(1));
    EXPECT_EQ(diffint.lowPass.gainDb, T(0));
    // 40 kHz lies above 0.49 x 48 kHz: the low pass keeps the clamped frequency.
    EXPECT_NEAR(double(diffint.lowPass.frequency), 0.49 * 48000, 1e-2);
}

} // namespace
