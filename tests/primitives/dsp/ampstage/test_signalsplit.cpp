// The potentiometer network: volume with bright capacitor and the other network types.

#include "ovxcSignalSplit.h"

#include "ovxDspInstances.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

template <typename T>
class SignalSplit : public ::testing::Test
{
};
TYPED_TEST_SUITE(SignalSplit, ovxSampleTypes);

constexpr double kRate = 44100;

// Volume pot 1 MOhm with a 180 pF bright capacitor: corner, mix and muted flag by position.
TYPED_TEST(SignalSplit, BrightCapacitorVolume)
{
    using T = TypeParam;
    ovxcSignalSplit<T, ovxQualityMode<T>> split;
    const struct { double position; bool log; double corner; double mix; bool muted; } rows[] = {
        {0.5, false, 3537, 0.5, false},       // Z = U = 500 k, Rt 250 k
        {0.5, true, 9824.4, 0.1, false},      // log pot: wiper fraction 0.1, Rt = 90 k
        {1.0, false, 0.49 * kRate, 1.0, false},  // the parallel of a zero leg falls back to 1 ohm
        {0.0, false, 0.49 * kRate, 0.0, true},
        {0.001, false, 0, -1, true},
        {0.0011, false, 0, -1, false},
    };
    for (const auto& row : rows)
    {
        split.setup(T(kRate), T(1e6), T(180e-12f), T(row.position), T(-1), row.log, 0);
        EXPECT_EQ(split.m_atZero, row.muted) << row.position;
        if (row.corner > 0)
        {
            EXPECT_NEAR(double(split.m_filter.frequency), row.corner, row.corner * 2e-4) << row.position;
        }
        if (row.mix >= 0)
        {
            EXPECT_NEAR(double(split.m_mix), row.mix, 1e-6) << row.position;
        }
    }

    // Full volume: the output equals the input.
    split.setup(T(kRate), T(1e6), T(180e-12f), T(1), T(-1), false, 0);
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(split.process(T(std::sin(n * 0.3)), 0), T(std::sin(n * 0.3)));

    // Zero: the capacitor's part, at the filter level 0.45 fs / fc, vanishingly small.
    split.setup(T(kRate), T(1e6), T(180e-12f), T(0), T(-1), false, 0);
    const double fc = 1.0 / (6.283 * 180e-12);
    EXPECT_NEAR(double(split.m_filter.level), 0.9 * kRate * 0.5 / fc, 1e-9);
    double peak = 0;
    for (int n = 0; n < 1000; ++n)
        peak = std::max(peak, std::fabs(double(split.process(T(n % 2 ? 1 : -1), 0))));
    EXPECT_LT(peak, 0.03);

    // setPosition10 of 5 is setPosition of 0.5; muted judged after the x 0.1.
    ovxcSignalSplit<T, ovxQualityMode<T>> a, b;
    a.setupDefault(T(kRate), T(0.2), true, 0);
    b.setupDefault(T(kRate), T(0.2), true, 0);
    a.setPosition10(T(5));
    b.setPosition(T(0.5f));
    EXPECT_EQ(a.m_mix, b.m_mix);
    EXPECT_EQ(a.m_filter.frequency, b.m_filter.frequency);
    a.setPosition10(T(0.01));
    EXPECT_TRUE(a.m_atZero);
}

// With the bright capacitor the treble of a turned-down volume passes at (nearly) full level.
TYPED_TEST(SignalSplit, BrightVolumeResponse)
{
    using T = TypeParam;
    ovxcSignalSplit<T, ovxQualityMode<T>> split;
    split.setup(T(kRate), T(1e6), T(180e-12f), T(0.2), T(-1), false, 0);
    auto amplitude = [&](double hz) {
        double peak = 0;
        for (int n = 0; n < 40000; ++n)
        {
            const double y = double(split.process(T(std::sin(2 * M_PI * hz * n / kRate)), 0));
            if (n > 30000)
                peak = std::max(peak, std::fabs(y));
        }
        return peak;
    };
    EXPECT_NEAR(amplitude(50), 0.2, 0.01);   // the divider
    EXPECT_GT(amplitude(15000), 0.8);        // the treble bypass
}

TYPED_TEST(SignalSplit, OtherNetworkTypes)
{
    using T = TypeParam;
    ovxcSignalSplit<T, ovxQualityMode<T>> split;
    // Type 1, R = X = 4700, position 1: direct 0, filtered 4700 / 9400.
    split.setup(T(kRate), T(4700), T(1e-7f), T(1), T(4700), false, 1);
    EXPECT_NEAR(double(split.m_upperRatio), 0.0, 1e-9);
    EXPECT_NEAR(double(split.m_lowerRatio), 0.5, 1e-7);
    split.setPosition(T(0.5));
    EXPECT_NEAR(double(split.m_upperRatio), 2350.0 / 7050.0, 1e-6);
    EXPECT_NEAR(double(split.m_lowerRatio), 2350.0 / 9400.0, 1e-6);
    EXPECT_NEAR(double(split.m_filter.frequency), 1.0 / (ovxParallelResistance(2350, 7050) * 6.283 * 1e-7), 0.5);

    // Type 5, R = 326, C = 1 uF: 488 Hz whatever the position; blend 1 - p.
    for (double p : {0.0, 0.3, 1.0})
    {
        split.setup(T(kRate), T(326), T(1e-6f), T(p), T(-1), false, 5);
        EXPECT_NEAR(double(split.m_filter.frequency), 488.2, 0.1);
        EXPECT_NEAR(double(split.m_upperRatio), 1 - p, 1e-7);
    }
    split.setup(T(kRate), T(326), T(1e-6f), T(0), T(-1), false, 5);
    for (int n = 0; n < 50; ++n)
        EXPECT_NEAR(double(split.processBlend(T(std::sin(n * 0.4)), 0)), std::sin(n * 0.4), 1e-6);

    // Type 4: the lower leg in parallel with X; the filter is not touched.
    split.setup(T(kRate), T(1e6), T(1e-9f), T(0.5), T(500000), false, 4);
    EXPECT_NEAR(double(split.m_shuntResistance), 250000.0, 0.1);
    EXPECT_EQ(double(split.m_filter.frequency), 1000.0);

    // Types 2 and 3: only the muted flag.
    split.setup(T(kRate), T(1e6), T(1e-9f), T(0), T(-1), false, 2);
    EXPECT_TRUE(split.m_atZero);
}

// Degenerate networks never put out a number that is not finite.
TYPED_TEST(SignalSplit, DegenerateNetworksStayFinite)
{
    using T = TypeParam;
    ovxcSignalSplit<T, ovxQualityMode<T>> split;
    const double values[] = {0, -1, 1e-30, 1e30};
    for (int type : {0, 1, 5})
        for (double r : values)
            for (double c : values)
                for (double x : values)
                    for (double p : {-0.5, 0.0, 0.5, 1.0, 2.0})
                    {
                        split.setup(T(kRate), T(r), T(c), T(p), T(x), false, type);
                        for (int n = 0; n < 50; ++n)
                        {
                            const T in = T(std::sin(n * 0.7));
                            const double y = type == 0 ? double(split.process(in, 0))
                                             : type == 1 ? double(split.processWeighted(in, 0))
                                                         : double(split.processBlend(in, 0));
                            ASSERT_TRUE(std::isfinite(y)) << type << " " << r << " " << c << " " << x << " " << p;
                        }
                    }
}

} // namespace
