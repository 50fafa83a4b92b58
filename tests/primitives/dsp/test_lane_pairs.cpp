// Two filter slots as one section on a vector's lanes: taken, stepped and put back, each lane gives
// its slot's single steps bit for bit and leaves the slot's history where they would.

#include "ovxcLanePairs.h"

#include "ovxDspInstances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

template <typename T>
class LanePairs : public ::testing::Test
{
};
TYPED_TEST_SUITE(LanePairs, ovxSampleTypes);

TYPED_TEST(LanePairs, APairStepsEachSlotAsItsOwnFilter)
{
    using T = TypeParam;
    using Filter = ovxcGenfilter<T, ovxQualityMode<T>>;
    using V = typename ovxcLanes<T>::type;
    const auto same = [](T a, T b) { return std::memcmp(&a, &b, sizeof(T)) == 0; };
    // Two filters, slots 1 and 0 (crossed on purpose), against twins stepped one sample at a time;
    // the signal decays into tiny values and one lane carries a NaN.
    Filter first, second, firstTwin, secondTwin;
    for (Filter* f : {&first, &firstTwin})
        f->initLowPass(T(48000), T(2000), T(0.9f));
    for (Filter* f : {&second, &secondTwin})
        f->initEqualizer(T(48000), T(400), T(6), T(0.5f));
    for (int run = 0; run < 40; ++run)
    {
        auto pair = ovxcTakeBiquadPair(first, 1, second, 0);
        for (int i = 0; i < 300; ++i)
        {
            const int n = run * 300 + i;
            const T a = n < 50 ? T(std::sin(0.2 * n)) : T(0);
            const T b = n == 20 && run == 0 ? std::numeric_limits<T>::quiet_NaN() : (n < 80 ? T(std::cos(0.1 * n)) : T(0));
            const V y = pair.step(V{a, b});
            const T expectedA = firstTwin.processBiquad(a, 1), expectedB = secondTwin.processBiquad(b, 0);
            ASSERT_TRUE(same(y[0], expectedA)) << "sample " << n << ": " << y[0] << " for " << expectedA;
            ASSERT_TRUE(same(y[1], expectedB)) << "sample " << n << ": " << y[1] << " for " << expectedB;
        }
        ovxcPutBiquadPair(pair, first, 1, second, 0);
        EXPECT_TRUE(same(first.y1[1], firstTwin.y1[1]) && same(first.x2[1], firstTwin.x2[1]));
        EXPECT_TRUE(same(second.y2[0], secondTwin.y2[0]) && same(second.x1[0], secondTwin.x1[0]));
    }
    EXPECT_EQ(first.y1[1], T(0));  // decayed through the flush
    EXPECT_EQ(first.y1[0], T(0));  // the other slots untouched
    EXPECT_EQ(second.y1[1], T(0));
}

} // namespace
