// The diode clipper: its record and the eleven diode types, the tabulated curve (worked last
// entries), normalising, smoothing, and the clipping of both polarities.

#include "nonlinear_test_support.h"

#include "ovxVectorUnit.h"
#include "ovxcDiode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

namespace {

using nonlinear_test::EngineInstances;

// The typed tests reach these members through TestFixture:: because the base class depends on the
// template parameter.
template <typename I>
class DiodeTest : public ::testing::Test
{
protected:
    using T = typename I::T;
    using Diode = ovxcDiode<T, I::M>;

    // The record is cleared first because a type outside 1 to 11 sets only the switch and the
    // number; make(0, ...) therefore gets threshold and sharpness 0 instead of leftovers. The
    // record ends with this call, so the diode has to work without it.
    static std::unique_ptr<Diode> make(int type, bool smooth, bool normalise = false)
    {
        ovxcDiodeRecord r;
        Diode::clearRecord(&r);
        Diode::setDefaultRecord(type, &r);
        // Set after the defaults, which would otherwise switch it off again.
        r.normalise = normalise;
        auto diode = std::make_unique<Diode>();
        diode->configure(T(44100), &r, smooth);
        return diode;
    }
};
TYPED_TEST_SUITE(DiodeTest, EngineInstances);

TEST(DiodeRecord, TypesAndLayout)
{
    using Diode = ovxcDiode<float, 0>;
    // Row type - 1 holds the threshold and the sharpness of that type.
    const float expected[][2] = {{0.48f, 25}, {0.07f, 25}, {2.8f, 10}, {0.1f, 2.5f}, {0.8f, 0.1f}, {0.4f, 0.02f},
                                 {0.8f, 0.4f}, {1.6f, 25},  {0.5f, 2.5f}, {0.5f, 10}, {1.6f, 25}};
    for (int type = 1; type <= 11; ++type)
    {
        ovxcDiodeRecord r;
        // The fill pattern makes an unwritten byte show: the zeros expected from byte 16 on can
        // only come from clearRecord().
        std::memset(static_cast<void*>(&r), 0x5A, sizeof r);
        EXPECT_EQ(Diode::clearRecord(&r), &r);
        Diode::setDefaultRecord(type, &r);
        std::uint8_t bytes[80];
        r.writeTo(bytes);
        float threshold, sharpness;
        std::int32_t normalise, stored;
        std::memcpy(&threshold, bytes, 4);
        std::memcpy(&sharpness, bytes + 4, 4);
        std::memcpy(&normalise, bytes + 8, 4);
        std::memcpy(&stored, bytes + 12, 4);
        EXPECT_EQ(threshold, expected[type - 1][0]) << type;
        EXPECT_EQ(sharpness, expected[type - 1][1]) << type;
        EXPECT_EQ(normalise, 0);
        EXPECT_EQ(stored, type);
        for (int k = 16; k < 80; ++k)
            EXPECT_EQ(bytes[k], 0) << type << " " << k;
    }
    // Floats near 0.48 are about 3e-8 apart, so both literals round to the same value.
    EXPECT_EQ(expected[0][0], 0.47999999f);
    // Other types write only the switch and the number.
    ovxcDiodeRecord r;
    // Recognisable values and a switch that is on show which fields type 12 leaves alone and which
    // it writes.
    r.threshold = 3.0f;
    r.sharpness = 7.0f;
    r.normalise = true;
    Diode::setDefaultRecord(12, &r);
    EXPECT_EQ(float(r.threshold), 3.0f);
    EXPECT_EQ(float(r.sharpness), 7.0f);
    EXPECT_FALSE(ovxcRecordSwitch::isOn(r.normalise));
    EXPECT_EQ(r.diodeType, 12);
}

TYPED_TEST(DiodeTest, UnsmoothedCurveAndItsWorkedLastEntries)
{
    using T = typename TestFixture::T;
    auto type1 = TestFixture::make(1, false);
    const T* p = type1->m_table.table(0);
    EXPECT_EQ(type1->m_tableRange, T(30));
    // The step divides the range by 8192 while the last index is 8191, so the last entry stands
    // for 8191 x 30 / 8192 = 29.9963, one step short of 30.
    EXPECT_EQ(type1->m_table.m_step, T(30) / T(8192));
    EXPECT_EQ(p[0], T(0));
    // Above the threshold the curve is threshold + ln(1 + sharpness x (x - threshold)) /
    // sharpness. Here 25 x 29.5163 = 737.9, ln(738.9) = 6.605, and 0.48 + 6.605 / 25 = 0.744.
    const double last = 0.48 + std::log(1.0 + 25.0 * (8191.0 * 30.0 / 8192.0 - 0.48)) / 25.0;
    EXPECT_NEAR(double(p[8191]), last, 1e-4);
    EXPECT_NEAR(double(p[8191]), 0.744, 5e-4);
    auto type6 = TestFixture::make(6, false);
    // With threshold 0.4 and sharpness 0.02 the same formula gives 0.4 + ln(1.5919) / 0.02 =
    // 23.65, so this soft type hardly bends within the table.
    EXPECT_NEAR(double(type6->m_table.table(0)[8191]), 23.65, 5e-3);
    // Normalising scales the last entry to 10.
    auto normalised = TestFixture::make(1, false, true);
    EXPECT_NEAR(double(normalised->m_table.table(0)[8191]), 10.0, 1e-4);
    // An entry in the middle shows that one factor, about 10 / 0.744 = 13.4, scales the entire
    // curve and not just its end.
    EXPECT_NEAR(double(normalised->m_table.table(0)[4000]), double(p[4000]) * 10.0 / double(p[8191]), 1e-4);
}

TYPED_TEST(DiodeTest, SmoothingIsAMovingMeanWithAStraightEnd)
{
    using T = typename TestFixture::T;
    for (int type : {1, 4, 6, 8})
    {
        auto raw = TestFixture::make(type, false);
        auto smooth = TestFixture::make(type, true);
        const T* r = raw->m_table.table(0);
        const T* s = smooth->m_table.table(0);
        const double tol = std::is_same_v<T, float> ? 1e-5 : 1e-12;
        EXPECT_EQ(s[0], r[0]);
        EXPECT_NEAR(double(s[1]), (double(r[0]) + double(r[1]) + double(r[2])) / 3.0, tol);
        // The half-width is min(j, 10), so the window stays centred and never reaches below entry
        // 0: j = 5 averages entries 0 to 10, j = 130 averages 120 to 140. Entry 8181 is the last
        // with a full window, ending at 8191.
        for (int j : {5, 10, 11, 130, 4096, 8181})
        {
            const int n = std::min(j, 10);
            double sum = 0;
            for (int i = j - n; i <= j + n; ++i)
                sum += double(r[i]);
            // Rounding error grows with the size of the sum, so the tolerance grows with it.
            EXPECT_NEAR(double(s[j]), sum / (2 * n + 1), tol * std::max(1.0, std::fabs(sum))) << type << " " << j;
        }
        // From 8182 on a full window would run past the table, so the last ten entries continue
        // the line through 8180 and 8181. The table's high slope has to equal the same rise per
        // entry.
        const T rise = s[8181] - s[8180];
        for (int j = 8182; j < 8192; ++j)
            EXPECT_NEAR(double(s[j]), double(s[j - 1] + rise), tol) << type << " " << j;
        EXPECT_NEAR(double(smooth->m_table.m_highSlope), double(rise), tol);
    }
}

TYPED_TEST(DiodeTest, ClipsBothPolaritiesAlike)
{
    using T = typename TestFixture::T;
    for (int type = 1; type <= 11; ++type)
    {
        auto diode = TestFixture::make(type, true);
        const double threshold = double(diode->m_threshold);
        EXPECT_EQ(diode->process(T(0)), T(0)) << type;
        // The last input, 45, lies beyond the table's range of 30, so the continuation past its
        // end is covered as well.
        for (double x : {0.01, 0.05, 0.3, 0.7, 1.5, 3.0, 12.0, 29.0, 45.0})
        {
            const T y = diode->process(T(x));
            // The comparison is exact: a negative input must give the negated result of the
            // positive one, without even a rounding difference.
            EXPECT_EQ(diode->process(T(-x)), -y) << type << " " << x;
            // Ten table steps of 30 / 8192 span about 0.037, so at 0.05 below the threshold the
            // smoothing window still lies wholly on the straight part and the output equals the
            // input.
            if (x < threshold - 0.05)
            {
                EXPECT_NEAR(double(y), x, 1e-3) << type << " " << x;
            }
            EXPECT_LE(double(y), x + 1e-3) << type << " " << x;
            EXPECT_TRUE(std::isfinite(double(y)));
        }
    }
    // Sharpness 0 clips hard at the threshold (the smoothing rounds the corner only).
    ovxcDiodeRecord hard;
    TestFixture::Diode::clearRecord(&hard);
    hard.threshold = 0.5f;
    typename TestFixture::Diode clipper;
    clipper.configure(T(48000), &hard, true);
    // Sharpness 0 has no reciprocal, so the stored inverse is expected to be 1 instead of
    // infinity.
    EXPECT_EQ(clipper.m_invSharpness, T(1));
    for (double x : {0.2, 0.45, 0.6, 2.0, 40.0})
        EXPECT_NEAR(double(clipper.process(T(-x))), -std::min(x, 0.5), 0.02) << x;
    // A type outside 1..11 on a cleared record clips at 0: silence.
    auto none = TestFixture::make(0, true);
    for (double x : {0.1, -3.0, 50.0})
        EXPECT_EQ(none->process(T(x)), T(0)) << x;
}

// A run gives each sample's single step, bit for bit, on either unit and at every length around
// the register's: both polarities, zeros of either sign, inputs below and beyond the table, tiny
// values, infinities and NaN; in place and into another array; with no table too.
TYPED_TEST(DiodeTest, RunsGiveTheSingleStepsOnEitherUnit)
{
    using T = typename TestFixture::T;
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    // Comparing bit patterns tells 0 from -0 and lets equal NaNs match, neither of which == on the
    // values does.
    const auto bits = [](T v) {
        Bits b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> wide(-40.0, 40.0);
    std::vector<T> input;
    for (T v : {T(0), T(-0.0), T(1e-30), T(-1e-40), T(29.99), T(30), T(-31), T(1e30),
                std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity(),
                std::numeric_limits<T>::quiet_NaN(), -std::numeric_limits<T>::quiet_NaN()})
        input.push_back(v);
    // The twelve special values stay at the front, where runs from offset 0 meet them; random
    // values up to 40 either way fill the remaining 52 places.
    while (input.size() < 64)
        input.push_back(T(wide(generator)));
    typename TestFixture::Diode fresh;
    for (int type : {1, 2, 0})
    {
        auto configured = TestFixture::make(type, true);
        for (const auto* diode : {configured.get(), &fresh})
            for (bool baseline : {false, true})
            {
                // The choice of unit outlasts this test's objects, so it is set back after the
                // loops; otherwise later tests would stay on the baseline unit.
                ovxVectorUnit::forceBaseline(baseline);
                // The second offset makes each run end just before index 45: n = 19 covers 26 to
                // 44. The start thus shifts with the length, and n = 0 must write nothing.
                for (int n = 0; n <= 19; ++n)
                    for (int offset : {0, 45 - n})
                    {
                        SCOPED_TRACE(testing::Message() << "type " << type << (diode == &fresh ? ", no table" : "")
                                                        << (baseline ? ", baseline" : ", wide unit") << ", "
                                                        << n << " from " << offset);
                        // The 7s mark places outside the run, so a write before its start or past
                        // its end is caught, as is a change to the untouched input in the in-place
                        // copy.
                        std::vector<T> out(input.size(), T(7)), inPlace(input);
                        diode->processRun(input.data() + offset, out.data() + offset, n);
                        diode->processRun(inPlace.data() + offset, inPlace.data() + offset, n);
                        for (int i = 0; i < static_cast<int>(input.size()); ++i)
                        {
                            const bool inRun = i >= offset && i < offset + n;
                            const T single = diode->process(input[i]);
                            EXPECT_EQ(bits(out[i]), bits(inRun ? single : T(7))) << i;
                            EXPECT_EQ(bits(inPlace[i]), bits(inRun ? single : input[i])) << i;
                        }
                    }
            }
    }
    ovxVectorUnit::forceBaseline(false);
}

TYPED_TEST(DiodeTest, UnconfiguredIsSilent)
{
    using T = typename TestFixture::T;
    // This diode never sees configure(), so it has to answer with silence from its initial members
    // alone; the range starts at 1 and not at 0.
    typename TestFixture::Diode fresh;
    EXPECT_EQ(fresh.process(T(0.7)), T(0));
    EXPECT_EQ(fresh.m_tableRange, T(1));
}

} // namespace
