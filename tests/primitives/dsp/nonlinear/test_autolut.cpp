// Transfer-function tables: the build (accumulated inputs, saturation guard, normalising), the
// lookup with straight-line continuation at both ends, slope, inverse lookup, scaling, releasing and
// rebuilding in place; and the record-field accessors default routines write through.

#include "nonlinear_test_support.h"

#include "ovxAllocGuard.h"
#include "ovxcAutoLut.h"
#include "ovxcRecordFields.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace {

using nonlinear_test::EngineInstances;

// A curve from a function that records every input it is asked for.
template <typename T, int M>
struct RecordingCurve : ovxcLutTransferFunction<T, M>
{
    std::function<T(T)> curve;
    std::vector<T> inputs;
    explicit RecordingCurve(std::function<T(T)> f) : curve(std::move(f)) {}
    T transfer(T x) override
    {
        inputs.push_back(x);
        return curve(x);
    }
};

template <typename I>
class AutoLutTest : public ::testing::Test
{
protected:
    using T = typename I::T;
    static constexpr int M = I::M;
    using Lut = ovxcAutoLut<128, 1, T, M>;
    using Curve = RecordingCurve<T, M>;
};
TYPED_TEST_SUITE(AutoLutTest, EngineInstances);

TYPED_TEST(AutoLutTest, BuildSamplesTheCurveAtAccumulatedInputs)
{
    using T = typename TestFixture::T;
    typename TestFixture::Lut lut;
    typename TestFixture::Curve square([](T x) { return x * x; });
    lut.build(T(-0.3), T(0.7), square, false, 0);

    ASSERT_EQ(square.inputs.size(), 128u);
    EXPECT_EQ(lut.m_low, T(-0.3));
    EXPECT_EQ(lut.m_high, T(0.7));
    EXPECT_EQ(lut.m_step, (T(0.7) - T(-0.3)) * (T(1) / T(128)));
    T x = T(-0.3);
    for (int i = 0; i < 128; ++i, x += lut.m_step)
    {
        EXPECT_EQ(square.inputs[i], x) << i;  // repeated addition, not lo + i x step
        EXPECT_EQ(lut.table(0)[i], x * x) << i;
    }
    EXPECT_EQ(lut.m_lowSlope, lut.table(0)[1] - lut.table(0)[0]);
    EXPECT_EQ(lut.m_highSlope, lut.table(0)[127] - lut.table(0)[126]);
    // Tables are 32-byte aligned so that scaling loops vectorise.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(lut.table(0)) % 32, 0u);
}

TYPED_TEST(AutoLutTest, SaturatedCurveContinuesOnItsLastRise)
{
    using T = typename TestFixture::T;
    struct Case
    {
        const char* name;
        std::function<T(T)> curve;
        int calls;             // transfer evaluations expected
        int firstSaturated;    // first entry past the guard
    };
    // Over [0, 128): entry i is at input i.
    const Case cases[] = {
        {"steep line", [](T x) { return x * T(2000); }, 97, 96},       // 95 x 2000 = 190000 is not above
        {"at once", [](T) { return T(200000); }, 1, 0},
        {"infinite", [](T x) { return x < T(10) ? x : std::numeric_limits<T>::infinity(); }, 11, 10},
    };
    for (const Case& c : cases)
    {
        typename TestFixture::Lut lut;
        typename TestFixture::Curve curve(c.curve);
        lut.build(T(0), T(128), curve, false, 0);
        EXPECT_EQ(int(curve.inputs.size()), c.calls) << c.name;
        const T* p = lut.table(0);
        if (c.firstSaturated == 0)
        {
            for (int i = 0; i < 128; ++i)
                EXPECT_EQ(p[i], T(0)) << c.name << " " << i;
            EXPECT_EQ(lut.m_lowSlope, T(0));
            EXPECT_EQ(lut.m_highSlope, T(0));
            continue;
        }
        const T rise = p[c.firstSaturated - 1] - p[c.firstSaturated - 2];
        for (int i = c.firstSaturated; i < 128; ++i)
            EXPECT_EQ(p[i], p[i - 1] + rise) << c.name << " " << i;
        EXPECT_EQ(lut.m_highSlope, rise) << c.name;
    }
}

TYPED_TEST(AutoLutTest, NormalisingScalesTheLastEntryToTen)
{
    using T = typename TestFixture::T;
    struct Case
    {
        T last;      // value of the linear curve at the last entry
        T factor;    // expected scale of every entry
    };
    const Case cases[] = {{T(10), T(1)}, {T(5), T(2)}, {T(-4), T(1)}, {T(0), T(1)}};
    for (const Case& c : cases)
    {
        typename TestFixture::Lut lut;
        const T last = c.last;
        typename TestFixture::Curve line([last](T x) { return x * last / T(127); });
        lut.build(T(0), T(128), line, true, 0);
        typename TestFixture::Lut plain;
        plain.build(T(0), T(128), line, false, 0);
        for (int i = 0; i < 128; i += 7)
            EXPECT_EQ(lut.table(0)[i], plain.table(0)[i] * c.factor) << double(c.last) << " " << i;
        EXPECT_EQ(lut.m_highSlope, lut.table(0)[127] - lut.table(0)[126]);
    }
}

TYPED_TEST(AutoLutTest, LookupInterpolatesAndContinuesStraightAtBothEnds)
{
    using T = typename TestFixture::T;
    typename TestFixture::Lut lut;
    typename TestFixture::Curve curve([](T x) { return std::tanh(x); });
    lut.build(T(-2), T(2), curve, false, 0);
    const T* p = lut.table(0);
    const T step = lut.m_step;
    const double tol = std::is_same_v<T, float> ? 1e-6 : 1e-14;

    EXPECT_EQ(lut.lookup(lut.m_low, 0), p[0]);
    EXPECT_NEAR(double(lut.lookup(lut.m_low - step / 2, 0)), double(p[0] - lut.m_lowSlope / 2), tol);
    EXPECT_NEAR(double(lut.lookup(lut.m_high - step, 0)), double(p[127]), tol);
    EXPECT_NEAR(double(lut.lookup(lut.m_high, 0)), double(p[127] + lut.m_highSlope), tol);
    EXPECT_NEAR(double(lut.lookup(lut.m_low + step * T(10.25), 0)), double(T(0.75) * p[10] + T(0.25) * p[11]), tol);
    // No jump across the last entry: just below and just above meet.
    const T below = lut.lookup(lut.m_high - step * T(1.0001), 0);
    const T above = lut.lookup(lut.m_high - step * T(0.9999), 0);
    EXPECT_NEAR(double(above - below), 0.0, 1e-3 * double(lut.m_highSlope) + tol);

    // Far outside the range, also where the position no longer fits an int, the end lines hold.
    EXPECT_TRUE(std::isnan(lut.lookup(std::numeric_limits<T>::quiet_NaN(), 0)));
    for (T far : {T(1e12), T(3e37)})
    {
        const T c = lut.position(far);
        EXPECT_EQ(lut.lookup(far, 0), p[127] + (c - T(127)) * lut.m_highSlope);
        EXPECT_EQ(lut.lookup(-far, 0), p[0] + lut.position(-far) * lut.m_lowSlope);
    }
    EXPECT_EQ(lut.lookup(std::numeric_limits<T>::infinity(), 0), std::numeric_limits<T>::infinity());
    EXPECT_EQ(lut.lookup(-std::numeric_limits<T>::infinity(), 0), -std::numeric_limits<T>::infinity());
}

// The lookup relative to an anchor's entry by its plain steps: the whole steps away taken by
// std::floor, the entries' differences inside the table, lookupNear less the anchor's entry beyond.
template <typename Lut, typename T>
T relativeByFloor(const Lut& lut, int index, T offset)
{
    const T* p = lut.table(0);
    constexpr int size = Lut::kSize;
    if (index >= 0 && index < size - 1 && offset > -T(size) && offset < T(size))
    {
        int i = index;
        T f = offset;
        if (!(f >= T(0) && f < T(1)))
        {
            const T whole = std::floor(f);
            i += static_cast<int>(whole);
            f -= whole;
        }
        if (i >= 0 && i < size - 1)
            return (p[i] - p[index]) + f * (p[i + 1] - p[i]);
    }
    return lut.lookupNear(index, offset, 0) - lut.lookupPosition(T(index), 0);
}

template <typename T>
auto bitsOf(T v)
{
    return std::bit_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>(v);
}

// The relative lookup gives the bits of its plain steps for every offset: on and beside whole
// steps on both sides of the anchor, the smallest and signed-zero offsets, offsets that leave the
// table or reach its size, huge, infinite and NaN offsets, anchors at and beyond both ends; in
// each rounding mode.
TYPED_TEST(AutoLutTest, RelativeLookupKeepsTheBitsOfItsPlainSteps)
{
    using T = typename TestFixture::T;
    typename TestFixture::Lut lut;
    typename TestFixture::Curve curve([](T x) { return T(40) * std::tanh(x) + x * x; });
    lut.build(T(-3), T(2), curve, false, 0);
    constexpr int size = TestFixture::Lut::kSize;
    const T inf = std::numeric_limits<T>::infinity();
    std::vector<T> offsets = {T(0),  -T(0), std::numeric_limits<T>::denorm_min(), -std::numeric_limits<T>::denorm_min(),
                              std::numeric_limits<T>::min(), T(1e-30), -T(1e-30), T(size), -T(size), T(1e30), -T(1e30),
                              inf, -inf, std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::max(),
                              std::numeric_limits<T>::lowest()};
    for (int k = -size - 2; k <= size + 2; ++k)
    {
        const T whole = T(k);
        for (T v : {whole, std::nextafter(whole, -inf), std::nextafter(whole, inf), whole + T(0.5), whole - T(0.25),
                    whole + T(0.3), whole - T(0.7), whole + T(1e-6), whole - T(1e-6)})
            offsets.push_back(v);
    }
    std::uint32_t seed = 12345;
    for (int n = 0; n < 4000; ++n)
    {
        seed = seed * 1664525u + 1013904223u;
        offsets.push_back(T((double(seed) / 4294967296.0 - 0.5) * 2.2 * size));
    }
    for (int mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO})
    {
        ASSERT_EQ(std::fesetround(mode), 0);
        for (int index : {-1, 0, 1, 2, 40, size - 3, size - 2, size - 1, size, size + 5})
            for (const T offset : offsets)
            {
                const T got = lut.lookupNearRelative(index, offset, 0);
                const T want = relativeByFloor(lut, index, offset);
                ASSERT_EQ(bitsOf(got), bitsOf(want)) << "mode " << mode << " index " << index << " offset " << offset;
            }
    }
    std::fesetround(FE_TONEAREST);
}

TYPED_TEST(AutoLutTest, SlopeIsTheHundredthDifference)
{
    using T = typename TestFixture::T;
    typename TestFixture::Lut lut;
    typename TestFixture::Curve line([](T x) { return T(3) * x + T(1); });
    lut.build(T(-1), T(1), line, false, 0);
    const double tol = std::is_same_v<T, float> ? 2e-3 : 1e-9;
    for (T x : {T(-0.5), T(0), T(0.37), T(0.999), T(-1.5), T(4)})
        EXPECT_NEAR(double(lut.slope(x, 0)), 3.0, tol) << double(x);
}

TYPED_TEST(AutoLutTest, InverseLookupWeighsByTheDifferenceInTableUnits)
{
    using T = typename TestFixture::T;
    typename TestFixture::Lut rising;
    // Entry i is 2i: a rise of 2 per step, so the unnormalised weight shows.
    typename TestFixture::Curve twice([](T x) { return T(2) * x; });
    rising.build(T(0), T(128), twice, false, 0);
    struct Case
    {
        T y;
        double expected;
        bool found;
    };
    const Case cases[] = {
        {T(3), 1.0, true},       // i = 2 (p = 4), d = 1: 0 + (2 - 1) steps
        {T(4), 2.0, true},       // exact entry
        {T(3.5), 1.5, true},     // d = 0.5
        {T(-5), -6.0, true},     // below p[0]: i = 1, d = 7
        {T(1000), 0.0, false},   // above every entry
    };
    for (const Case& c : cases)
    {
        bool found = !c.found;
        EXPECT_NEAR(double(rising.inverseLookup(c.y, 0, &found)), c.expected, 1e-6) << double(c.y);
        EXPECT_EQ(found, c.found) << double(c.y);
    }
    for (auto curve : {std::function<T(T)>([](T) { return T(5); }), std::function<T(T)>([](T x) { return -x; })})
    {
        typename TestFixture::Lut flat;
        typename TestFixture::Curve c(curve);
        flat.build(T(0), T(128), c, false, 0);
        bool found = true;
        EXPECT_EQ(flat.inverseLookup(T(0), 0, &found), T(0));
        EXPECT_FALSE(found);
    }
}

TYPED_TEST(AutoLutTest, ScalingRecomputesTheEndSlopes)
{
    using T = typename TestFixture::T;
    typename TestFixture::Lut lut;
    typename TestFixture::Curve square([](T x) { return x * x; });
    lut.build(T(0), T(1), square, false, 0);
    const T before = lut.table(0)[100];
    lut.scaleTable(0, T(2));
    EXPECT_EQ(lut.table(0)[100], before * T(2));
    EXPECT_EQ(lut.m_highSlope, lut.table(0)[127] - lut.table(0)[126]);
    lut.m_highSlope = 0;
    lut.m_lowSlope = 0;
    lut.scaleTable(0, T(1));  // only refreshes the slopes
    EXPECT_EQ(lut.table(0)[100], before * T(2));
    EXPECT_EQ(lut.m_lowSlope, lut.table(0)[1] - lut.table(0)[0]);
}

TYPED_TEST(AutoLutTest, NonFiniteEntriesAreReplacedByTheirNeighbours)
{
    using T = typename TestFixture::T;
    typename TestFixture::Lut lut;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    typename TestFixture::Curve holes([nan](T x) {
        const int i = int(std::lround(double(x)));
        if (i < 3 || i == 50 || i == 51)
            return nan;
        if (i == 90)
            return -std::numeric_limits<T>::infinity();
        return T(i);
    });
    lut.build(T(0), T(128), holes, false, 0);
    EXPECT_EQ(lut.replaceNonFinite(0), 6);
    const T* p = lut.table(0);
    EXPECT_EQ(p[0], T(3));  // a leading run takes the first finite entry
    EXPECT_EQ(p[2], T(3));
    EXPECT_EQ(p[50], T(49));
    EXPECT_EQ(p[51], T(49));
    EXPECT_EQ(p[90], T(89));
    EXPECT_EQ(lut.m_lowSlope, T(0));
}

TYPED_TEST(AutoLutTest, ReleaseFreesAndRebuildsReuseTheStorage)
{
    using T = typename TestFixture::T;
    ovxcAutoLut<4096, 2, T, TestFixture::M> lut;
    struct Line : ovxcLutTransferFunction<T, TestFixture::M>
    {
        T transfer(T x) override { return x; }
    } line;
    EXPECT_FALSE(lut.hasTable(0));
    EXPECT_EQ(lut.lookup(T(1), 0), T(0));  // no table yet: silence, not a crash
    lut.build(T(0), T(1), line, false, 0);
    lut.build(T(0), T(1), line, false, 1);
    {
        ovxAllocGuard guard;
        lut.build(T(-1), T(1), line, true, 1);  // a reconfiguration rebuilds in place
        EXPECT_EQ(guard.allocations(), 0u);
    }
    EXPECT_NEAR(double(lut.table(1)[4095]), 10.0, 1e-5);
    lut.release();
    EXPECT_FALSE(lut.hasTable(0));
    EXPECT_FALSE(lut.hasTable(1));
    EXPECT_EQ(lut.m_buffers[0].capacity, 0);
    EXPECT_TRUE(lut.m_buffers[1].owns);
    lut.release();  // harmless twice
    lut.build(T(0), T(1), line, false, 0);
    EXPECT_TRUE(lut.hasTable(0));
}

TEST(RecordFields, AssignmentsStoreAndYield)
{
    ovxcRecordSwitch sw{};
    EXPECT_EQ(sw = true, 2006);
    EXPECT_EQ(sw.word, 2006);
    EXPECT_TRUE(ovxcRecordSwitch::isOn(sw));
    EXPECT_EQ(sw = false, 0);
    EXPECT_FALSE(ovxcRecordSwitch::isOn(sw));

    ovxcRecordFloat f{};
    EXPECT_EQ(f = 0.48f, 0.48f);
    EXPECT_EQ(float(f), 0.47999999f);
    ovxcRecordInt n{};
    EXPECT_EQ(n = -7, -7);
    EXPECT_TRUE(n == -7);
    EXPECT_FALSE(n == 7);
}

} // namespace
