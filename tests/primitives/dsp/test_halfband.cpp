/*
 * Checks ovxcHalfBandFilter in its float and double instances, where an output is half the sum of
 * cascade A's output and cascade B's output of the sample before. Build maps each sample type to
 * its instance and tolerance, so the typed tests run once per precision. Some tests compare
 * outputs and stored coefficients with known numbers, others compare two filters fed in different
 * ways. In the last one a filter driven by processRun must match, in samples and in stored state,
 * a twin stepped by process.
 */
#include "ovxcHalfBandFilter.h"

#include "ovxTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
template <typename T>
struct Build;
template <>
struct Build<float>
{
    using Filter = ovxcHalfBandFilter<float, 0>;
    static constexpr double kTolerance = 2e-7;
};
template <>
struct Build<double>
{
    using Filter = ovxcHalfBandFilter<double, 1>;
    static constexpr double kTolerance = 1e-15;
};

template <typename T>
class HalfBandFilterTest : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(HalfBandFilterTest, SampleTypes);

// Widens to double whatever the build stores; a float survives the trip there and back unchanged,
// which the exact comparison of the first output relies on.
std::vector<double> coefficients(const auto& cascade)
{
    std::vector<double> out;
    for (int i = 0; i < cascade.count; ++i)
        out.push_back(static_cast<double>(cascade.sections[i].a));
    return out;
}
} // namespace

TYPED_TEST(HalfBandFilterTest, ImpulseResponseOfTheOrderFourSet)
{
    typename Build<TypeParam>::Filter filter(4, false);
    // Sample 0 is half of cascade A's product, 0.5 * 0.07987 * 0.54535 = 0.02178. Sample 1 is half
    // of cascade B's, 0.5 * 0.28383 * 0.83441 = 0.11842, heard one sample late.
    const double expected[] = {0.021777723573000417, 0.11841529025707238, 0.2989941686378524, 0.42670375759703716,
                               0.3121143042817093};
    for (int n = 0; n < 5; ++n)
    {
        const double y = filter.process(n == 0 ? TypeParam(1) : TypeParam(0), 0);
        EXPECT_NEAR(y, expected[n], Build<TypeParam>::kTolerance) << "sample " << n;
    }
}

TYPED_TEST(HalfBandFilterTest, FirstOutputIsHalfOfCascadeA)
{
    // Cascade B's stored output starts at 0, so only the direct branch speaks at first.
    typename Build<TypeParam>::Filter filter(4, false);
    const TypeParam x = TypeParam(0.75);
    TypeParam a = x;
    for (double c : coefficients(filter.cascadeA()))
        a = TypeParam(a * TypeParam(c)); // histories are zero: each section scales by its a
    EXPECT_EQ(filter.process(x, 1), TypeParam(a * TypeParam(0.5)));
}

TYPED_TEST(HalfBandFilterTest, EverySetPassesDcAndRejectsHalfTheRate)
{
    const std::pair<int, bool> sets[] = {{4, true},  {6, true},  {8, true},   {10, true},  {12, true}, {4, false},
                                         {6, false}, {8, false}, {10, false}, {12, false}, {2, false}, {7, true}};
    for (auto [order, steep] : sets)
    {
        typename Build<TypeParam>::Filter dc(order, steep), nyquist(order, steep);
        // Both start at the wrong answer, so neither check can pass without the loop having moved
        // them.
        double lastDc = 0, lastNyquist = 1;
        for (int n = 0; n < 4000; ++n)
        {
            lastDc = dc.process(TypeParam(1), 0);
            // Alternating +1 and -1 is the highest frequency the rate can hold; the two branches
            // end up opposite there and cancel, while a constant comes out of both alike.
            lastNyquist = nyquist.process(n % 2 ? TypeParam(-1) : TypeParam(1), 0);
        }
        EXPECT_NEAR(lastDc, 1.0, 1e-5) << "order " << order << " steep " << steep;
        EXPECT_NEAR(lastNyquist, 0.0, 1e-5) << "order " << order << " steep " << steep;
    }
}

TYPED_TEST(HalfBandFilterTest, ChannelsKeepSeparateState)
{
    typename Build<TypeParam>::Filter both(4, false), alone(4, false);
    std::vector<TypeParam> fromBoth, fromAlone;
    for (int n = 0; n < 64; ++n)
    {
        const TypeParam x = TypeParam(std::sin(0.3 * n));
        // Channel 1 is stepped first each time, so state shared between channels would disturb the
        // channel 0 sample that follows.
        both.process(TypeParam(n % 3) - TypeParam(1), 1); // unrelated signal on channel 1
        fromBoth.push_back(both.process(x, 0));
        fromAlone.push_back(alone.process(x, 0));
    }
    EXPECT_EQ(fromBoth, fromAlone);
}

TYPED_TEST(HalfBandFilterTest, UnknownOrdersTakeTheOneSectionSet)
{
    // These orders, 0 included, are accepted rather than refused, and land on the same pair of
    // coefficients whatever steep says.
    for (int order : {0, 2, 3, 5, 14})
        for (bool steep : {false, true})
        {
            typename Build<TypeParam>::Filter filter(order, steep);
            ASSERT_EQ(filter.cascadeA().count, 1);
            ASSERT_EQ(filter.cascadeB().count, 1);
            EXPECT_EQ(filter.cascadeA().sections[0].a, TypeParam(0.23647102099689224));
            EXPECT_EQ(filter.cascadeB().sections[0].a, TypeParam(0.71454214971260011));
        }
}

TYPED_TEST(HalfBandFilterTest, OrderFourNotSteepHoldsItsCoefficientsInTheBuildsPrecision)
{
    typename Build<TypeParam>::Filter filter(4, false);
    ASSERT_EQ(filter.cascadeA().count, 2);
    EXPECT_EQ(filter.cascadeA().sections[0].a, TypeParam(0.079866426236357507));
    EXPECT_EQ(filter.cascadeA().sections[1].a, TypeParam(0.54535365107113221));
    EXPECT_EQ(filter.cascadeB().sections[0].a, TypeParam(0.28382934487410993));
    EXPECT_EQ(filter.cascadeB().sections[1].a, TypeParam(0.83441189148073791));
    if constexpr (sizeof(TypeParam) == 4)
    {
        // The float nearest to 0.079866426236 differs from it by about 2e-9, so this tolerance
        // passes only for a value stored in single precision.
        EXPECT_NEAR(filter.cascadeA().sections[0].a, 0.079866424202919, 1e-15);
    }
}

// A sound half-band design interleaves the two cascades' poles; a mistyped coefficient breaks it.
// The one known exception is order 12, not steep.
TEST(HalfBandFilterSets, CascadeCoefficientsInterleave)
{
    for (int order : {4, 6, 8, 10, 12})
        for (bool steep : {true, false})
        {
            ovxcHalfBandFilter<double, 1> filter(order, steep);
            const auto a = coefficients(filter.cascadeA());
            const auto b = coefficients(filter.cascadeB());
            ASSERT_EQ(int(a.size()), order / 2);
            ASSERT_EQ(int(b.size()), order / 2);
            std::vector<std::pair<double, char>> merged;
            for (double v : a)
                merged.push_back({v, 'A'});
            for (double v : b)
                merged.push_back({v, 'B'});
            std::sort(merged.begin(), merged.end());
            bool alternates = true;
            // The smallest value has to come from A and the sources then take turns. Order 4, not
            // steep, merges to 0.0799 A, 0.2838 B, 0.5454 A, 0.8344 B.
            for (size_t i = 0; i < merged.size(); ++i)
                alternates = alternates && merged[i].second == (i % 2 ? 'B' : 'A');
            EXPECT_EQ(alternates, !(order == 12 && !steep)) << "order " << order << " steep " << steep;
            EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
        }
}

TEST(HalfBandFilterSets, TinyStateIsFlushed)
{
    // The recursive state is flushed, so a decaying tail ends in exact zeros instead of lingering
    // in the denormal range.
    ovxcHalfBandFilter<float, 0> f(4, false);
    ovxcHalfBandFilter<double, 1> d(4, false);
    f.process(1.0f, 0);
    d.process(1.0, 0);
    float yf = 1;
    double yd = 1;
    // Runs on until both precisions give zero in the same step; the cap stops a filter that never
    // gets there. Both outputs start at 1 so that the loop is entered.
    for (int n = 0; n < 200000 && (yf != 0 || yd != 0); ++n)
    {
        yf = f.process(0.0f, 0);
        yd = d.process(0.0, 0);
    }
    EXPECT_EQ(yf, 0.0f);
    EXPECT_EQ(yd, 0.0);
}

namespace
{
// Noise with tiny stretches (below the flush line) and a few large values, per channel.
template <typename T>
std::vector<T> testSignal(int n, unsigned seed)
{
    std::vector<T> out;
    ovxTestSignals::Noise source(seed);
    for (int k = 0; k < n; ++k)
    {
        const T noise = T(source.next());
        // Stretches of 37 samples in a cycle of four: ordinary, tiny, ordinary, large. Sample 40
        // gives 40 / 37 = 1 and is tiny, sample 120 gives 3 and is large.
        const int phase = (k / 37) % 4;
        out.push_back(phase == 1 ? noise * std::numeric_limits<T>::min() : phase == 3 ? noise * T(1e6) : noise);
    }
    return out;
}
} // namespace

TYPED_TEST(HalfBandFilterTest, ARunGivesTheSamplesAndTheStateOfSingleSteps)
{
    using T = TypeParam;
    // Sets with two sections a cascade and one, a section left over when the count is odd.
    for (const int order : {4, 6, 8, 10, 12, 3})
        for (const bool steep : {false, true})
        {
            typename Build<T>::Filter run(order, steep), single(order, steep);
            // Each channel reads on from where its last run ended, so state has to carry over
            // between runs. The lengths below sum to 591, within the 2000 samples made.
            int start[2] = {0, 0};
            const std::vector<T> signal[2] = {testSignal<T>(2000, 1u), testSignal<T>(2000, 7u)};
            for (const int length : {0, 1, 2, 3, 63, 64, 65, 130, 7, 256})
                for (int c = 0; c < 2; ++c)
                {
                    std::vector<T> x(signal[c].begin() + start[c], signal[c].begin() + start[c] + length);
                    start[c] += length;
                    std::vector<T> expected = x;
                    for (T& v : expected)
                        v = single.process(v, c);
                    // Overwrites x in place, which is why the expected values were worked on a
                    // copy. A length of 0 has to leave the state as it was.
                    run.processRun(x.data(), length, c);
                    ASSERT_EQ(ovxTestSignals::bits(x), ovxTestSignals::bits(expected)) << "order " << order << (steep ? " steep" : "")
                                                           << ", run of " << length << ", channel " << c;
                }
            // The state after the runs is the single steps' state, field by field, and the next
            // samples agree too.
            const auto state = [](const auto& filter) {
                std::vector<T> out;
                for (const auto* cascade : {&filter.cascadeA(), &filter.cascadeB()})
                    for (int i = 0; i < cascade->count; ++i)
                    {
                        // Six history values per channel and section, so a difference that has not
                        // yet reached an output still shows.
                        const auto& s = cascade->sections[i];
                        for (int c = 0; c < 2; ++c)
                            out.insert(out.end(), {s.x0[c], s.x1[c], s.x2[c], s.y0[c], s.y1[c], s.y2[c]});
                    }
                return out;
            };
            EXPECT_EQ(ovxTestSignals::bits(state(run)), ovxTestSignals::bits(state(single))) << "order " << order;
            for (int c = 0; c < 2; ++c)
            {
                // The run filter now goes through process as well, since runs and single steps may
                // be mixed on one filter. Forty samples reach just into the tiny stretch that
                // starts at 37.
                std::vector<T> a = testSignal<T>(40, 11u + unsigned(c)), b = a;
                for (T& v : b)
                    v = single.process(v, c);
                for (T& v : a)
                    v = run.process(v, c);
                EXPECT_EQ(ovxTestSignals::bits(a), ovxTestSignals::bits(b)) << "order " << order << ", channel " << c;
            }
        }
}
