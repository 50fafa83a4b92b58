// The simple compressor: the static gain curve, the smoother, damaged records.

#include "ovxcSimpleCompressor.h"

#include "ovxDspInstances.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

template <typename T>
class SimpleCompressor : public ::testing::Test
{
public:
    using C = ovxcSimpleCompressor<T, ovxQualityMode<T>>;
};
TYPED_TEST_SUITE(SimpleCompressor, ovxSampleTypes);

ovxcSimpleCompressorRecord makeRecord(float thresholdDb, float knee, float ms)
{
    ovxcSimpleCompressorRecord r;
    r.thresholdDb = thresholdDb;
    r.knee = knee;
    r.smoothingMs = ms;
    return r;
}

// The gain curve at worked points: the stomp box's defaults and the power amp's record.
TYPED_TEST(SimpleCompressor, GainCurve)
{
    using T = TypeParam;
    using C = typename TestFixture::C;
    C c;
    EXPECT_FALSE(c.tableReady);
    c.setup(44100, makeRecord(-48, 500, 100), true);
    EXPECT_TRUE(c.tableReady);
    EXPECT_NEAR(double(c.threshold), 0.00390582, 1e-8);
    EXPECT_NEAR(double(c.gainAt(T(0.125))), 0.09724, 1e-5);

    c.setup(44100, makeRecord(15, 20, 250), true);
    EXPECT_NEAR(double(c.threshold), 5.65705, 1e-5);
    for (double level : {0.0, 0.5, 2.0, 5.6})
        EXPECT_EQ(double(c.gainAt(T(level))), 1.0) << level;
    EXPECT_NEAR(double(c.gainAt(T(10))), 0.588, 0.001);

    // A threshold at or above 25.93 dB (T >= 20): every entry is 1.
    c.setup(44100, makeRecord(26, 20, 250), true);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(double(c.gainTable.table(0)[i]), 1.0);

    // Knee 0 and T > 0: a hard limit, gain T / L.
    c.setup(44100, makeRecord(-6, 0, 50), true);
    EXPECT_EQ(double(c.inverseKnee), 1.0);
    for (double level : {1.0, 3.0, 12.0})
        EXPECT_NEAR(double(c.gainAt(T(level))), double(c.threshold) / level, 2e-3) << level;

    // Silence threshold: T = 0, gain ln(1 + k L) / (k L).
    c.setup(44100, makeRecord(ovxSilenceDb, 4, 50), true);
    EXPECT_EQ(double(c.threshold), 0.0);
    EXPECT_NEAR(double(c.gainAt(T(2))), std::log(9.0) / 8, 1e-3);

    // Beyond the last entry the line continues without a jump.
    c.setup(44100, makeRecord(-20, 10, 50), true);
    const double at2047 = double(c.gainAt(T(2047 * 20.0 / 2048)));
    EXPECT_NEAR(double(c.gainAt(T(20))), at2047 + double(c.gainTable.m_highSlope), 1e-6);  // one step further
}

TYPED_TEST(SimpleCompressor, SmootherCorners)
{
    using T = TypeParam;
    using C = typename TestFixture::C;
    C c;
    const struct { float ms; double corner; double pole; } rows[] = {
        {250, 4, 0.999430}, {100, 10, 0.998576}, {50, 20, 0.997155}, {0, 100, -1}, {-5, 100, -1}, {1e-40f, 100, -1},
        {INFINITY, 2000, -1}, {NAN, 2000, -1}, {0.001f, 0.49 * 44100, -1},
    };
    for (const auto& row : rows)
    {
        c.setup(44100, makeRecord(-10, 5, row.ms), true);
        EXPECT_NEAR(double(c.levelSmoother.frequency), row.corner, row.corner * 1e-5) << row.ms;
        if (row.pole > 0)
        {
            EXPECT_NEAR(double(c.levelSmoother.pole), row.pole, 1e-6) << row.ms;
        }
    }
    // Silence: the level decays and the output is 0; a loud signal settles at its level.
    c.setup(44100, makeRecord(-10, 5, 10), true);
    T y = 1;
    for (int n = 0; n < 20000; ++n)
        y = c.processSample(T(0));
    EXPECT_EQ(double(y), 0.0);
    for (int n = 0; n < 20000; ++n)
        c.processSample(T(n % 2 ? 0.8 : -0.8));
    EXPECT_NEAR(double(c.smoothedLevel), 0.8, 1e-3);
    // Inputs beyond 20 are rectified as 20; the gain multiplies the input itself.
    for (int n = 0; n < 20000; ++n)
        y = c.processSample(T(50));
    EXPECT_NEAR(double(c.smoothedLevel), 20, 1e-3);
    EXPECT_NEAR(double(y), 50 * double(c.gainAt(T(20))), 1e-3);
    // resetLevel false keeps the level.
    c.setup(44100, makeRecord(-12, 5, 10), false);
    EXPECT_NEAR(double(c.smoothedLevel), 20, 1e-3);
}

// Damaged records and inputs: a negative knee plays as a limiter, NaN input does not poison the
// smoother, nothing put out is NaN for a finite input.
TYPED_TEST(SimpleCompressor, DamagedRecordsAndInputs)
{
    using T = TypeParam;
    using C = typename TestFixture::C;
    const float values[] = {NAN, INFINITY, -INFINITY, -3e38f, 3e38f, -1, 1e-40f};
    for (float threshold : values)
        for (float knee : values)
        {
            C c;
            c.setup(48000, makeRecord(threshold, knee, 10), true);
            for (int i = 0; i < 2048; ++i)
                ASSERT_TRUE(std::isfinite(double(c.gainTable.table(0)[i]))) << threshold << " " << knee;
            for (int n = 0; n < 500; ++n)
                ASSERT_TRUE(std::isfinite(double(c.processSample(T(std::sin(n * 0.1) * 3))))) << threshold << " " << knee;
        }
    C c;
    c.setup(48000, makeRecord(-10, 5, 10), true);
    c.processSample(T(NAN));
    EXPECT_TRUE(std::isfinite(double(c.smoothedLevel)));
    EXPECT_TRUE(std::isfinite(double(c.processSample(T(0.5)))));
}

} // namespace
