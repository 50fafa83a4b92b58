// A value of one host sample before: the samples a host sample lasts, what comes to the front and
// when, and where each host sample starts.

#include "ovxcHostSampleLag.h"

#include <gtest/gtest.h>

namespace {

template <typename T>
class HostSampleLagTest : public ::testing::Test
{
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(HostSampleLagTest, SampleTypes);

TYPED_TEST(HostSampleLagTest, StepsAreTheSamplesOfOneHostSample)
{
    struct Case
    {
        double rate, host;
        int steps;
    };
    const Case cases[] = {
        {48000, 48000, 1},   // live
        {192000, 48000, 4},  // a render at a 48 kHz host
        {176400, 44100, 4},
        {96000, 0, 1},       // no host rate: the rate itself
        {768000, 192000, 4},  // a render at a 192 kHz host
        {768000, 44100, 17},  // a span of 1/44100 s at the render's 768 kHz
        {7680000, 48000, ovxcHostSampleLag<TypeParam>::kMostSteps},  // never more than the most
        {24000, 48000, 1},   // never fewer than one
    };
    for (const Case& c : cases)
    {
        ovxcHostSampleLag<TypeParam> lag;
        lag.setup(c.rate, c.host);
        EXPECT_EQ(lag.steps(), c.steps) << c.rate << " at a host rate of " << c.host;
    }
}

// Each value comes to the front the given number of samples after it was pushed, per channel; the
// first host sample's worth reads 0. Live, every sample starts a host sample; in a render, every
// fourth, from the first on.
TYPED_TEST(HostSampleLagTest, AValueComesBackOneHostSampleLater)
{
    for (int steps : {1, 4})
    {
        SCOPED_TRACE(steps);
        ovxcHostSampleLag<TypeParam> lag;
        lag.setup(48000.0 * steps, 48000.0);
        for (int n = 0; n < 12; ++n)
        {
            const TypeParam back0 = lag.front(0), back1 = lag.front(1);
            EXPECT_EQ(double(back0), n < steps ? 0.0 : double(n - steps + 1)) << "sample " << n;
            EXPECT_EQ(double(back1), n < steps ? 0.0 : -double(n - steps + 1)) << "sample " << n;
            lag.push(TypeParam(n + 1), 0);
            lag.push(TypeParam(-(n + 1)), 1);
            EXPECT_EQ(lag.startsHostSample(0), n % steps == 0) << "sample " << n;
        }
        lag.clear();
        EXPECT_EQ(double(lag.front(0)), 0.0);
        EXPECT_EQ(lag.steps(), steps);
        lag.push(TypeParam(1), 0);
        EXPECT_TRUE(lag.startsHostSample(0));
    }
}
} // namespace
