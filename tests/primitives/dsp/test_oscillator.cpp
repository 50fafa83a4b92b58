// Sine table (fill, interpolated read, phase wrap) and the moving maximum.

#include "ovxcMovingMax.h"
#include "ovxcZine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Checks a 256-entry sine table and a sliding-window maximum in two pairings: float samples with
// mode 0, and double samples with mode 1. The table tests go from the constant step to the filled
// entries and then to interpolated reads, which take the caller's phase by reference and leave it
// wrapped. The window tests set a length first and then push values one at a time, comparing the
// maximum that each push returns. Each typed test builds its own objects, so no state passes
// between tests.
template <typename T>
class ZineTest : public ::testing::Test
{
protected:
    using Table = std::conditional_t<std::is_same_v<T, float>, ovxcZine<256, float, 0>, ovxcZine<256, double, 1>>;
    using Maximum = std::conditional_t<std::is_same_v<T, float>, ovxcMovingMaximum<float, 0>, ovxcMovingMaximum<double, 1>>;
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ZineTest, SampleTypes);

TEST(ZineStep, SinglePrecisionStepWidenedInTheDoubleTables)
{
    // The comparison is exact: 2π/256 in double is about 0.0245436926, while the float value
    // widened is 0.0245436933, so a step computed in double would fail.
    EXPECT_EQ(double((ovxcZine<256, double, 1>::step)), 0.02454369328916073);
    EXPECT_EQ(double((ovxcZine<512, double, 1>::step)), 0.012271846644580364);
    // The extra parentheses keep the template argument commas from splitting the macro's
    // arguments.
    EXPECT_EQ((ovxcZine<256, float, 0>::step), 0.024543693f);
    EXPECT_EQ((ovxcZine<512, float, 0>::step), 0.012271847f);
}

TYPED_TEST(ZineTest, NewTableHoldsOneSinePeriod)
{
    using T = TypeParam;
    typename TestFixture::Table zine;
    EXPECT_EQ(zine.table[0], T(0));
    EXPECT_NEAR(double(zine.table[64]), 1.0, 1e-6);
    EXPECT_NEAR(double(zine.table[128]), 0.0, 1e-6);
    EXPECT_NEAR(double(zine.table[192]), -1.0, 1e-6);
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(double(zine.table[i]), std::sin(i * 6.283185307179586 / 256), 2e-6) << i;

    // With 512 entries the quarter period falls at 128 and the three-quarter point at 384, twice
    // the indices of the smaller table.
    ovxcZine<512, T, std::is_same_v<T, float> ? 0 : 1> wide;
    EXPECT_NEAR(double(wide.table[128]), 1.0, 1e-6);
    EXPECT_NEAR(double(wide.table[384]), -1.0, 1e-6);
}

TYPED_TEST(ZineTest, FillTableScalesAndOffsets)
{
    using T = TypeParam;
    typename TestFixture::Table zine;
    zine.fillTable(T(0.5), T(0.5));
    EXPECT_EQ(zine.table[0], T(0.5));
    EXPECT_NEAR(double(zine.table[64]), 1.0, 1e-6);
    EXPECT_NEAR(double(zine.table[192]), 0.0, 1e-6);
    for (int i = 0; i < 256; ++i)
    {
        // These bounds have no tolerance, so rounding must not carry an entry even slightly past 0
        // or 1.
        ASSERT_GE(zine.table[i], T(0));
        ASSERT_LE(zine.table[i], T(1));
    }
}

TYPED_TEST(ZineTest, ReadInterpolatesAndWrapsTheOwnersPhase)
{
    using T = TypeParam;
    typename TestFixture::Table zine;
    for (int i = 0; i < 256; ++i)
        zine.table[i] = T(i);  // a ramp shows the interpolation directly
    struct Case
    {
        double phase;
        double expected;
        double phaseAfter;
    };
    // For -0.75 the wrapped phase is 255.25, so the value is 255 * 0.75 + 0 * 0.25 = 191.25.
    const Case cases[] = {
        {10.0, 10.0, 10.0},
        {10.25, 10.25, 10.25},
        {255.5, 127.5, 255.5},   // halfway between table[255] and table[0]
        {256.25, 0.25, 0.25},    // one period on: the value at 0.25, phase wrapped
        {-0.75, 191.25, 255.25}, // table[255] and table[0] with frac 0.25
        {300.0, 44.0, 44.0},
        {-10.5, 245.5, 245.5},
    };
    for (const Case& c : cases)
    {
        // A fresh variable for each case, because read writes the wrapped phase back into it.
        T phase = T(c.phase);
        EXPECT_NEAR(double(zine.read(phase)), c.expected, 1e-4) << c.phase;
        EXPECT_NEAR(double(phase), c.phaseAfter, 1e-4) << c.phase;
    }
}

TYPED_TEST(ZineTest, ReadSurvivesPhasesFarOutsideThePeriod)
{
    using T = TypeParam;
    typename TestFixture::Table zine;
    for (double start : {1e12, -1e12, 1e30, double(std::numeric_limits<T>::infinity()),
                         double(std::numeric_limits<T>::quiet_NaN())})
    {
        T phase = T(start);
        const T value = zine.read(phase);
        EXPECT_TRUE(std::isfinite(value)) << start;
        EXPECT_GE(phase, T(0)) << start;
        // The upper bound includes 256 itself.
        EXPECT_LE(phase, T(256)) << start;
    }
}

TEST(ZineDouble, EntriesAreReadThroughSinglePrecision)
{
    ovxcZine<256, double, 1> zine;
    zine.table[10] = 0.1;
    double phase = 10.0;
    // Phase 10.0 has no fraction, so the result is the entry alone: 0.1 rounded to float and
    // widened again.
    EXPECT_EQ(zine.read(phase), 0.10000000149011612);
}

TYPED_TEST(ZineTest, MovingMaximumFollowsTheWindow)
{
    using T = TypeParam;
    typename TestFixture::Maximum maximum;
    EXPECT_EQ(maximum.length, 0);
    EXPECT_EQ(maximum.position, -1);
    EXPECT_EQ(maximum.maximumIndex, -1);

    struct Case
    {
        int length;
        std::vector<double> input;
        std::vector<double> expected;
    };
    // In the first case the 3 stays through the fifth push; the sixth sees 2, 0, 0, 0 and gives 2.
    const Case cases[] = {
        {4, {1, 3, 2, 0, 0, 0, 0}, {1, 3, 3, 3, 3, 2, 0}},
        {3, {-1, -5, -0.5, -2}, {0, 0, 0, 0}},                  // never below 0
        {2, {2, 2, 1, 1, 0}, {2, 2, 2, 1, 1}},                  // equal values keep the later slot
        {1, {4, 1, 7, 0}, {4, 1, 7, 0}},
        {3, {5, std::nan(""), 1, 2, 3}, {5, 5, 5, 2, 3}},       // NaN never becomes the maximum
    };
    for (const Case& c : cases)
    {
        // One object serves all the cases, so values left from the previous case must not show in
        // the next.
        maximum.setLength(c.length);
        for (std::size_t i = 0; i < c.input.size(); ++i)
            ASSERT_EQ(maximum.push(T(c.input[i])), T(c.expected[i])) << "length " << c.length << " push " << i;
    }
}

TYPED_TEST(ZineTest, SetLengthClearsTheWindow)
{
    using T = TypeParam;
    typename TestFixture::Maximum maximum;
    maximum.setLength(4410);
    maximum.push(T(0.9));
    maximum.push(T(0.7));
    maximum.setLength(4410);
    // Setting the same length again must still clear: a surviving 0.9 or 0.7 would be returned
    // here instead of 0.1.
    EXPECT_EQ(maximum.push(T(0.1)), T(0.1));
    // A window of no length still holds the value just pushed.
    maximum.setLength(0);
    EXPECT_EQ(maximum.length, 1);
    EXPECT_EQ(maximum.push(T(0.3)), T(0.3));
    // The smaller value comes back because 0.3 has already left the one-slot window.
    EXPECT_EQ(maximum.push(T(0.2)), T(0.2));
}

} // namespace
