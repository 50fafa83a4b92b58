// Two filter slots as one section on a vector's lanes: taken, stepped and put back, each lane gives
// its slot's single steps bit for bit and leaves the slot's history where they would.

#include "ovxcLanePairs.h"

#include "ovxDspInstances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

template <typename T>
class LanePairs : public ::testing::Test
{
};
TYPED_TEST_SUITE(LanePairs, ovxSampleTypes);

// Two filters in crossed slots (1 and 0) against twins stepped one sample at a time, either kind of
// section; the signal decays into tiny values and one lane carries a NaN for a while.
template <typename T, typename tTAKE, typename tTWIN, typename tPUT>
void expectPairStepsEachSlotAsItsOwnFilter(ovxcGenfilter<T, ovxQualityMode<T>> (&filters)[4], tTAKE take, tTWIN twin,
                                           tPUT put)
{
    using V = typename ovxcLanes<T>::type;
    const auto same = [](T a, T b) { return std::memcmp(&a, &b, sizeof(T)) == 0; };
    auto& [first, second, firstTwin, secondTwin] = filters;
    for (int run = 0; run < 40; ++run)
    {
        auto pair = take(first, 1, second, 0);
        for (int i = 0; i < 300; ++i)
        {
            const int n = run * 300 + i;
            const T a = n < 50 ? T(std::sin(0.2 * n)) : T(0);
            const T b = n == 20 && run == 0 ? std::numeric_limits<T>::quiet_NaN() : (n < 80 ? T(std::cos(0.1 * n)) : T(0));
            const V y = pair.step(V{a, b});
            const T expectedA = twin(firstTwin, a, 1), expectedB = twin(secondTwin, b, 0);
            ASSERT_TRUE(same(y[0], expectedA)) << "sample " << n << ": " << y[0] << " for " << expectedA;
            ASSERT_TRUE(same(y[1], expectedB)) << "sample " << n << ": " << y[1] << " for " << expectedB;
        }
        put(pair, first, 1, second, 0);
        EXPECT_TRUE(same(first.y1[1], firstTwin.y1[1]) && same(first.x2[1], firstTwin.x2[1]));
        EXPECT_TRUE(same(second.y2[0], secondTwin.y2[0]) && same(second.x1[0], secondTwin.x1[0]));
    }
    EXPECT_EQ(first.y1[1], T(0));  // decayed through the flush
    EXPECT_EQ(first.y1[0], T(0));  // the other slots untouched
    EXPECT_EQ(second.y1[1], T(0));
}

TYPED_TEST(LanePairs, APairStepsEachSlotAsItsOwnFilter)
{
    using T = TypeParam;
    using Filter = ovxcGenfilter<T, ovxQualityMode<T>>;
    {
        SCOPED_TRACE("biquad");
        Filter filters[4];
        for (int k : {0, 2})
        {
            filters[k].initLowPass(T(48000), T(2000), T(0.9f));
            filters[k + 1].initEqualizer(T(48000), T(400), T(6), T(0.5f));
        }
        expectPairStepsEachSlotAsItsOwnFilter<T>(
            filters, [](auto&&... a) { return ovxcTakeBiquadPair(a...); },
            [](Filter& f, T x, int c) { return f.processBiquad(x, c); }, [](auto&&... a) { ovxcPutBiquadPair(a...); });
    }
    {
        SCOPED_TRACE("first order");
        Filter filters[4];
        for (int k : {0, 2})
        {
            filters[k].initHighPass(T(48000), T(3000), T(0.7f));
            filters[k + 1].initLowPass(T(48000), T(18000), T(0.5f));
        }
        // Two first-order sections held in locals, joined onto the lanes and split back.
        expectPairStepsEachSlotAsItsOwnFilter<T>(
            filters,
            [](const Filter& first, int a, const Filter& second, int b) {
                return ovxcTakeSectionPair(first.firstOrderLocal(a), second.firstOrderLocal(b));
            },
            [](Filter& f, T x, int c) { return f.processFirstOrder(x, c); },
            [](const auto& pair, Filter& first, int a, Filter& second, int b) {
                typename Filter::FirstOrderLocal x{}, y{};
                ovxcPutSectionPair(pair, x, y);
                first.put(x, a);
                second.put(y, b);
            });
    }
}

} // namespace
