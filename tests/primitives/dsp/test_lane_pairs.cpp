// Two filter slots as one section on a vector's lanes: taken, stepped and put back, each lane gives
// its slot's single steps bit for bit and leaves the slot's history where they would; and chains of
// sections in the lanes, each lane its section's single steps.

#include "ovxcLanePairs.h"

#include "ovxDspInstances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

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

// The chain in lanes, in both of its shapes (four sections of two streams, two sections of two
// streams in one vector), against every section stepped one sample at a time: runs of every length
// up to past the lanes' lag, a signal that decays into tiny values, and a NaN in one stream.
TEST(LaneChain, EveryLaneIsItsSectionsSingleSteps)
{
    using Filter = ovxcGenfilter<float, 0>;
    using Local = Filter::BiquadLocal;
    const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; };
    auto check = [&](auto sections, auto groups) {
        constexpr int kSections = decltype(sections)::value;
        constexpr int kGroups = decltype(groups)::value;
        constexpr int kStreams = 4 / kSections * kGroups;
        SCOPED_TRACE(testing::Message() << kSections << " sections, " << kStreams << " streams");
        // Stream s's section k, and its twin stepped one sample at a time.
        std::vector<Filter> filters(kStreams * kSections), twins;
        for (int s = 0; s < kStreams; ++s)
            for (int k = 0; k < kSections; ++k)
            {
                Filter& f = filters[std::size_t(s * kSections + k)];
                if (k % 2 == 0)
                    f.initLowPass(48000.0f, 1000.0f + 700.0f * float(k + s), 0.8f);
                else
                    f.initEqualizer(48000.0f, 300.0f * float(k + 1), 4.0f - float(s), 0.6f);
            }
        twins = filters;
        std::vector<float> x[kStreams], expected[kStreams];
        int n = 0;
        for (int length = 0, run = 0; run < 300; ++run, length = (length + 7) % 71)
        {
            Local locals[kStreams][kSections];
            for (int s = 0; s < kStreams; ++s)
            {
                x[s].resize(std::size_t(length));
                expected[s].resize(std::size_t(length));
                for (int k = 0; k < kSections; ++k)
                    locals[s][k] = filters[std::size_t(s * kSections + k)].biquadLocal(0);
                for (int i = 0; i < length; ++i)
                {
                    const int t = n + i;
                    float v = t < 900 ? float(std::sin(0.05 * t * (s + 1))) : 0.0f;
                    if (s == 1 && t == 333)
                        v = std::numeric_limits<float>::quiet_NaN();
                    if (s == 1 && t > 333 && t < 2000)
                        v = 0.0f;  // the NaN's stream starts again from clean filters below
                    x[s][std::size_t(i)] = v;
                    for (int k = 0; k < kSections; ++k)
                        v = twins[std::size_t(s * kSections + k)].processBiquad(v, 0);
                    expected[s][std::size_t(i)] = v;
                }
            }
            float* pointers[kStreams];
            for (int s = 0; s < kStreams; ++s)
                pointers[s] = x[s].data();
            ovxcLaneChainRun<kSections, kGroups>(pointers, length, locals);
            for (int s = 0; s < kStreams; ++s)
            {
                for (int k = 0; k < kSections; ++k)
                    filters[std::size_t(s * kSections + k)].put(locals[s][k], 0);
                for (int i = 0; i < length; ++i)
                    ASSERT_TRUE(same(x[s][std::size_t(i)], expected[s][std::size_t(i)]))
                        << "stream " << s << ", sample " << n + i << ": " << x[s][std::size_t(i)] << " for "
                        << expected[s][std::size_t(i)];
            }
            n += length;
            if (n > 1000 && n < 1100)
                for (int k = 0; k < kSections; ++k)
                    for (Filter* f : {&filters[std::size_t(kSections + k)], &twins[std::size_t(kSections + k)]})
                        f->clearHistory();
        }
        for (int s = 0; s < kStreams; ++s)
            for (int k = 0; k < kSections; ++k)
            {
                const Filter& f = filters[std::size_t(s * kSections + k)];
                const Filter& twin = twins[std::size_t(s * kSections + k)];
                EXPECT_TRUE(same(f.y1[0], twin.y1[0]) && same(f.y2[0], twin.y2[0]) && same(f.x1[0], twin.x1[0]) &&
                            same(f.x2[0], twin.x2[0]));
            }
        EXPECT_EQ(filters[0].y1[0], 0.0f);  // decayed through the flush
    };
    check(std::integral_constant<int, 4>{}, std::integral_constant<int, 2>{});
    check(std::integral_constant<int, 2>{}, std::integral_constant<int, 1>{});
}

} // namespace
