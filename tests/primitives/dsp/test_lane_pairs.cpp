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
// section; the signal decays into tiny values and one lane carries a NaN for a while. The lanes
// past the pair (floats have four) give normal numbers throughout.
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
            // Lanes past the pair stay clear of the flush's range, silence and NaN alike.
            for (int k = 2; k < ovxcLanes<T>::kCount; ++k)
                ASSERT_TRUE(std::isnormal(y[k])) << "sample " << n << ", lane " << k << ": " << y[k];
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

// Four sections of floats in a mix of kinds on the four lanes against twins stepped one sample
// at a time: every lane as its own section's single step, bit for bit, through a loud start, a
// decay into the range the flush clears, exact silence with a -0 input now and then, and back.
// A first-order lane runs on the biquad's body with its missing terms zero, and its sum can come
// out as -0 where the first-order step's gives +0: the flush must make both +0.
TEST(FloatSectionLanes, EachLaneStepsAsItsOwnSection)
{
    using Filter = ovxcGenfilter<float, 0>;
    struct Mix
    {
        const char* name;
        bool biquad[4];
    };
    const Mix mixes[] = {
        {"biquads", {true, true, true, true}},
        {"first orders", {false, false, false, false}},
        {"two of each", {true, true, false, false}},
        {"alternating", {false, true, false, true}},
    };
    // Both forms of the in-chain flush; the classifying one where the processor has AVX-512.
    for (const bool classified : {false, true})
    {
        for (const Mix& mix : mixes)
        {
            if (classified && !ovxVectorUnit::processorHasAvx512())
                continue;
            SCOPED_TRACE(testing::Message() << mix.name << (classified ? ", classifying flush" : ""));
            Filter filters[4], twins[4];
            for (Filter* set : {filters, twins})
            {
                set[0].initLowPass(48000.0f, 2000.0f, 0.9f);
                set[1].initHighPass(48000.0f, 80.0f, 0.5f);
                set[2].initEqualizer(48000.0f, 400.0f, 6.0f, 0.5f);
                set[3].initHighPass(48000.0f, 7000.0f, 0.5f);
            }
            // Histories that start away from zero.
            for (int k = 0; k < 4; ++k)
                for (int i = 0; i < 5; ++i)
                {
                    const float x = 0.25f * float(k + 1);
                    mix.biquad[k] ? filters[k].processBiquad(x, 1) : filters[k].processFirstOrder(x, 1);
                    mix.biquad[k] ? twins[k].processBiquad(x, 1) : twins[k].processFirstOrder(x, 1);
                }
            ovxcFloatSectionLanes lanes;
            for (int k = 0; k < 4; ++k)
                mix.biquad[k] ? lanes.take(k, filters[k].biquadLocal(1)) : lanes.take(k, filters[k].firstOrderLocal(1));
            for (int n = 0; n < 6000; ++n)
            {
                ovxFloatLanes x;
                for (int k = 0; k < 4; ++k)
                {
                    if (n < 200)
                        x[k] = std::sin(0.05f * float(n * (k + 1)));
                    else if (n >= 5000 && n < 5100)
                        x[k] = 0.5f;
                    else
                        x[k] = n % 7 == 3 ? -0.0f : 0.0f;
                }
                const ovxFloatLanes y = classified ? lanes.stepWith(x, ovxcClassifiedFlush{}) : lanes.step(x);
                for (int k = 0; k < 4; ++k)
                {
                    const float expected =
                        mix.biquad[k] ? twins[k].processBiquad(x[k], 1) : twins[k].processFirstOrder(x[k], 1);
                    const float got = y[k];
                    ASSERT_EQ(std::memcmp(&got, &expected, sizeof(float)), 0)
                        << "lane " << k << ", sample " << n << ": " << got << " for " << expected;
                }
            }
            for (int k = 0; k < 4; ++k)
            {
                typename Filter::BiquadLocal b{};
                typename Filter::FirstOrderLocal f{};
                if (mix.biquad[k])
                {
                    lanes.put(k, b);
                    filters[k].put(b, 1);
                }
                else
                {
                    lanes.put(k, f);
                    filters[k].put(f, 1);
                }
                EXPECT_EQ(std::memcmp(filters[k].y1, twins[k].y1, sizeof twins[k].y1), 0) << "lane " << k;
                EXPECT_EQ(std::memcmp(filters[k].x1, twins[k].x1, sizeof twins[k].x1), 0) << "lane " << k;
                if (mix.biquad[k])
                {
                    EXPECT_EQ(std::memcmp(filters[k].y2, twins[k].y2, sizeof twins[k].y2), 0) << "lane " << k;
                    EXPECT_EQ(std::memcmp(filters[k].x2, twins[k].x2, sizeof twins[k].x2), 0) << "lane " << k;
                }
            }
        }
    }
}

} // namespace

// The classifying flush against the baseline one, lane by lane, on every kind of value at and
// around the flushed range: zeros of both signs, subnormals of both signs, the least normals,
// ordinary numbers, infinities and NaN.
TEST(FloatSectionLanes, ClassifyingFlushGivesTheBaselineBits)
{
    if (!ovxVectorUnit::processorHasAvx512())
        GTEST_SKIP() << "the classifying flush needs AVX-512";
    using L = std::numeric_limits<float>;
    const float values[] = {0.0f, -0.0f, L::denorm_min(), -L::denorm_min(), L::min() / 2.0f, -L::min() / 2.0f,
                            std::nextafter(L::min(), 0.0f), L::min(), -L::min(), 1.0f, -3.5f, L::max(),
                            L::infinity(), -L::infinity(), L::quiet_NaN()};
    constexpr int kCount = static_cast<int>(sizeof values / sizeof values[0]);
    // Each value in each lane, the other lanes holding ordinary numbers or the same value.
    for (int v = 0; v < kCount; ++v)
        for (int lane = 0; lane < 4; ++lane)
            for (const float others : {0.5f, values[v]})
            {
                ovxFloatLanes y = {others, others, others, others};
                y[lane] = values[v];
                const ovxFloatLanes want = ovxFlushTinyInChain(y), got = ovxcClassifiedFlush{}(y);
                EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << "value " << values[v] << " in lane " << lane;
            }
}
