// The output transformer: its 76-byte record, the matching scale from either field, the
// saturation table, the leak repair, sag, plain mode and the small- and large-signal responses.

#include "nonlinear_test_support.h"

#include "ovxTraceCapture.h"
#include "ovxcTransformer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using nonlinear_test::EngineInstances;

template <typename I>
class TransformerTest : public ::testing::Test
{
protected:
    using T = typename I::T;
    using Stage = ovxcTransformer<T, I::M>;

    static std::unique_ptr<Stage> make(const ovxcTransformerRecord& r, bool x20 = false, float sag = 0.0f,
                                       double rate = 44100.0)
    {
        auto stage = std::make_unique<Stage>();
        stage->configure(T(rate), r, x20, sag);
        return stage;
    }
    static ovxcTransformerRecord withInteger(int n)
    {
        ovxcTransformerRecord r;
        Stage::setDefaultRecord(n, r);
        return r;
    }

    // Steady-state RMS gain of a sine through the stage (a saturated core gives narrow spikes where
    // the flux crosses zero, so peaks say little).
    static double gainAt(Stage& stage, double hz, double amplitude, double rate = 44100.0)
    {
        const std::vector<double> x = ovxTestSignals::sine(hz, amplitude, rate, std::size_t(rate));
        double in = 0, out = 0;
        for (std::size_t n = 0; n < x.size(); ++n)
        {
            const double y = double(stage.process(T(x[n]), 0, T(1), nullptr));
            if (n > x.size() / 2)
            {
                in += x[n] * x[n];
                out += y * y;
            }
        }
        return std::sqrt(out / in);
    }
};
TYPED_TEST_SUITE(TransformerTest, EngineInstances);

TEST(TransformerRecord, SeventySixBytesWithTwentyFourUsed)
{
    ovxcTransformerRecord r;
    ovxcTransformer<float, 0>::setDefaultRecord(3, r);
    std::uint8_t bytes[76];
    r.writeTo(bytes);
    const float expected[] = {10.0f, 12000.0f, 0.05f, -1.0f, 0.0003f};
    std::int32_t n;
    std::memcpy(&n, bytes, 4);
    EXPECT_EQ(n, 3);
    for (int k = 0; k < 5; ++k)
    {
        float v;
        std::memcpy(&v, bytes + 4 + 4 * k, 4);
        EXPECT_EQ(v, expected[k]) << k;
    }
    for (int k = 24; k < 76; ++k)
        EXPECT_EQ(bytes[k], 0) << k;

    // The owner's bytes beyond the six fields survive a read and a write.
    for (int k = 24; k < 76; ++k)
        bytes[k] = std::uint8_t(k);
    ovxcTransformerRecord back = ovxcTransformerRecord::readFrom(bytes);
    ovxcTransformer<double, 1>::setDefaultRecordCoefficient(0.7f, back);
    std::uint8_t again[76];
    back.writeTo(again);
    EXPECT_EQ(std::memcmp(again + 24, bytes + 24, 52), 0);
    EXPECT_EQ(back.matchingInteger, -1);
    EXPECT_EQ(float(back.matchingCoefficient), 0.7f);
    EXPECT_EQ(float(back.fluxLeakage), 0.0003f);
}

TYPED_TEST(TransformerTest, MatchingScaleFromEitherField)
{
    using T = typename TestFixture::T;
    struct Case
    {
        int n;
        float coefficient;  // <= 0: the integer sets the scale
        bool x20;
        double scale;
    };
    const Case cases[] = {
        {3, -1.0f, false, 9000.0},
        {-1, 0.5f, false, 9000.0},
        {5, -1.0f, true, 300000.0},
        {-1, 1.0f, false, 9000.0 * std::exp(3.0)},
        {-1, 0.25f, false, 9000.0 * std::exp(-1.5)},
        {6, -1.0f, false, 18000.0},
        {-1, float(0.5 + std::log(2.0) / 6.0), false, 18000.0},  // the coefficient of n = 6
        {-1, std::numeric_limits<float>::quiet_NaN(), false, 9000.0},  // NaN reads as 0.5
    };
    for (const Case& c : cases)
    {
        ovxcTransformerRecord r = TestFixture::withInteger(c.n);
        r.matchingCoefficient = c.coefficient;
        auto stage = TestFixture::make(r, c.x20);
        EXPECT_NEAR(double(stage->m_scale), c.scale, c.scale * 2e-6) << c.n << " " << c.coefficient;
        EXPECT_EQ(stage->m_invScale, T(1) / stage->m_scale);
        EXPECT_FALSE(stage->m_plainMode);
        EXPECT_EQ(double(stage->m_table.m_high), 8.0 * double(stage->m_scale));
    }
    // c = 0.5 and n = 3 are the same transformer.
    ovxcTransformerRecord byCoefficient;
    TestFixture::Stage::setDefaultRecordCoefficient(0.5f, byCoefficient);
    auto a = TestFixture::make(byCoefficient), b = TestFixture::make(TestFixture::withInteger(3));
    const std::vector<double> x = ovxTestSignals::pluck(82.0, 2000.0, 44100.0, 3000);
    for (std::size_t n = 0; n < x.size(); ++n)
        ASSERT_EQ(a->process(T(x[n]), 1, T(0.9), nullptr), b->process(T(x[n]), 1, T(0.9), nullptr)) << n;
}

TYPED_TEST(TransformerTest, SaturationTableContinuesPastTheGuard)
{
    using T = typename TestFixture::T;
    auto stage = TestFixture::make(TestFixture::withInteger(5), true);
    const T* p = stage->m_table.table(0);
    const double S = 300000.0;
    const double step = 8.0 * S / 2048.0;
    int first = -1;
    for (int i = 0; i < 2048 && first < 0; ++i)
        if (S * std::atan(double(i) * step / S) > 190000.0)
            first = i;
    ASSERT_GT(first, 1);
    // Up to the guard the curve itself; from there on the last rise continues.
    EXPECT_NEAR(double(p[first - 1]), S * std::atan(double(first - 1) * step / S), S * 1e-6);
    const T rise = p[first - 1] - p[first - 2];
    for (int i = first; i < 2048; ++i)
        ASSERT_EQ(p[i], p[i - 1] + rise) << i;

    // Small scales saturate as the curve says: half the slope at S, 1/65 at 8 S.
    auto normal = TestFixture::make(TestFixture::withInteger(3));
    const double s = 9000.0;
    auto slopeAt = [&](double u) {
        return double(normal->m_table.lookup(T(u + 20), 0) - normal->m_table.lookup(T(u - 20), 0)) / 40.0;
    };
    EXPECT_NEAR(slopeAt(s), 0.5, 1e-3);
    EXPECT_NEAR(slopeAt(8 * s - 100), 1.0 / 65.0, 1e-3);
    EXPECT_NEAR(double(normal->m_table.lookup(T(0), 0)), 0.0, 1e-9);
}

TYPED_TEST(TransformerTest, LeakRepair)
{
    using T = typename TestFixture::T;
    struct Case
    {
        float stored;
        double leak;
    };
    const Case cases[] = {
        {0.0f, 0.0003}, {1e-41f, 0.0003}, {-0.5f, 0.0003}, {0.01f, 0.01},
        {std::numeric_limits<float>::infinity(), 0.5}, {3.0f, 0.9999},
    };
    for (const Case& c : cases)
    {
        ovxcTransformerRecord r = TestFixture::withInteger(3);
        r.fluxLeakage = c.stored;
        auto stage = TestFixture::make(r, false, 0.0f, 88200.0);
        const double expected = std::pow(double(1.0f - float(c.leak)), 0.5);
        EXPECT_NEAR(double(stage->m_fluxIntegrator.leakLong), expected, 1e-6) << c.stored;
        EXPECT_LT(double(stage->m_fluxIntegrator.leakLong), 1.0);
        EXPECT_GT(double(stage->m_fluxIntegrator.leakLong), 0.0);
    }
    (void)T(0);
}

TYPED_TEST(TransformerTest, SagLowersTheDrive)
{
    using T = typename TestFixture::T;
    const ovxcTransformerRecord r = TestFixture::withInteger(3);
    auto sagging = TestFixture::make(r, false, 1.0f), scaled = TestFixture::make(r, false, 1.0f);
    auto full = TestFixture::make(r, false, 1.0f), reference = TestFixture::make(r, false, 0.0f);
    const std::vector<double> x = ovxTestSignals::sine(110.0, 500.0, 44100.0, 2000);
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const double a = double(sagging->process(T(x[n]), 0, T(0.8), nullptr));
        const double b = double(scaled->process(T(0.8 * x[n]), 0, T(1), nullptr));
        // Single precision differentiates a flux in the thousands: its last bits show.
        const double tolerance = std::is_same_v<T, float> ? 1e-2 : 1e-9;
        ASSERT_NEAR(a, b, tolerance * std::max(1.0, std::fabs(b))) << n;
        // A full rail never lowers the drive, whatever the depth.
        ASSERT_EQ(full->process(T(x[n]), 0, T(1), nullptr), reference->process(T(x[n]), 0, T(1), nullptr)) << n;
    }
}

TYPED_TEST(TransformerTest, PlainModeIsATwentyHertzHighPass)
{
    using T = typename TestFixture::T;
    ovxcTransformerRecord r = TestFixture::withInteger(0);
    r.matchingCoefficient = 0.8f;  // a coefficient does not leave plain mode
    auto stage = TestFixture::make(r);
    EXPECT_TRUE(stage->m_plainMode);
    ovxcGenfilter<T, TypeParam::M> reference;
    reference.initHighPass(T(44100), T(20), T(0.5f));
    const std::vector<double> x = ovxTestSignals::sweep(5.0, 2000.0, 1.0, 44100.0, 3000);
    T e = T(-7);
    for (std::size_t n = 0; n < x.size(); ++n)
        ASSERT_EQ(stage->process(T(x[n]), 1, T(0.3), &e), reference.processFirstOrder(T(x[n]), 1)) << n;
    EXPECT_EQ(e, T(-7));  // the feedback tap is not written
}

TYPED_TEST(TransformerTest, SmallSignalsPassLargeLowSignalsSaturate)
{
    using T = typename TestFixture::T;
    const ovxcTransformerRecord r = TestFixture::withInteger(3);
    // Small: the core is nearly linear and the direct share adds to it.
    auto small = TestFixture::make(r);
    EXPECT_NEAR(TestFixture::gainAt(*small, 1000.0, 1.0), 1.05, 0.02);
    // Large and low: the core saturates and mainly the direct share passes.
    auto large = TestFixture::make(r);
    const double saturated = TestFixture::gainAt(*large, 40.0, 20000.0);
    EXPECT_LT(saturated, 0.5);
    EXPECT_GT(saturated, 0.05);
    auto unsaturated = TestFixture::make(r);
    EXPECT_GT(TestFixture::gainAt(*unsaturated, 40.0, 1.0), 0.9);
    // The feedback tap is the secondary's input, the same signal before the low pass.
    auto tapped = TestFixture::make(r);
    T e = 0;
    tapped->process(T(100), 0, T(1), &e);
    EXPECT_NE(e, T(0));
    // Silence in gives a flux of exactly 0, and 0 out.
    auto quiet = TestFixture::make(r);
    for (int n = 0; n < 16; ++n)
        ASSERT_EQ(quiet->process(T(0), 0, T(1), &e), T(0));
}

// A transformer passes no DC: settled on the voltage its output stage rests at (a single-ended
// stage's plate), it gives nothing for that voltage held, from the first sample on, in both its
// modes and channels. Without settling, the same voltage is a step that swings the secondary.
TYPED_TEST(TransformerTest, SettledOnARestingVoltageItGivesNothingForIt)
{
    using T = typename TestFixture::T;
    constexpr double kResting = -2.0;
    for (int n : {3, 0})
    {
        auto settled = TestFixture::make(TestFixture::withInteger(n), false, 0.5f);
        auto unsettled = TestFixture::make(TestFixture::withInteger(n), false, 0.5f);
        for (int c = 0; c < 2; ++c)
        {
            settled->settleOn(T(kResting), c);
            double farthest = 0, stepped = 0;
            for (int k = 0; k < 44100; ++k)
            {
                farthest = std::max(farthest, std::fabs(double(settled->process(T(kResting), c, T(1), nullptr))));
                stepped = std::max(stepped, std::fabs(double(unsettled->process(T(kResting), c, T(1), nullptr))));
            }
            EXPECT_LT(farthest, 1e-6 * std::fabs(kResting)) << "matching integer " << n << ", channel " << c;
            EXPECT_GT(stepped, 1e-2 * std::fabs(kResting)) << "matching integer " << n << ", channel " << c;
        }
    }
}

// A note's flux dies away into exact zeros, never into subnormals: after a loud low note the
// stage is fed silence for longer than the leak takes to carry the flux from the note's level
// down through the whole normal range (about 7 s at 48 kHz in single precision, 55 s in double),
// and every flux, stored accumulator and output on the way is 0 or a normal number, in both
// channels.
TYPED_TEST(TransformerTest, ANotesFluxDiesAwayIntoZerosNotSubnormals)
{
    using T = typename TestFixture::T;
    constexpr double kRate = 48000.0;
    const double silence = std::is_same_v<T, float> ? 12.0 : 70.0;
    const auto normalOrZero = [](T v) { return v == T(0) || std::fpclassify(v) == FP_NORMAL; };
    auto stage = TestFixture::make(TestFixture::withInteger(3), false, 0.0f, kRate);
    const std::vector<double> note = ovxTestSignals::sine(110.0, 50.0, kRate, std::size_t(kRate));
    const std::size_t total = note.size() + std::size_t(silence * kRate);
    for (int c = 0; c < 2; ++c)
    {
        std::size_t firstSubnormal = total;
        T heldAt = 0;
        for (std::size_t n = 0; n < total && firstSubnormal == total; ++n)
        {
            const T y = stage->process(n < note.size() ? T(note[n]) : T(0), c, T(1), nullptr);
            const T accumulator = stage->m_fluxIntegrator.integratorState[c];
            if (!normalOrZero(y) || !normalOrZero(accumulator))
            {
                firstSubnormal = n;
                heldAt = accumulator;
            }
        }
        EXPECT_EQ(firstSubnormal, total) << "channel " << c << ": subnormal " << double(firstSubnormal - note.size()) / kRate
                                         << " s into the silence (accumulator " << double(heldAt) << ")";
        EXPECT_EQ(stage->m_fluxIntegrator.integratorState[c], T(0)) << "channel " << c;
    }
}

TEST(TransformerTrace, ConfigureSaysWhichMatchingItUses)
{
    ovxTraceCapture capture;
    ovxcTransformer<float, 0> stage;
    ovxcTransformerRecord r;
    ovxcTransformer<float, 0>::setDefaultRecord(3, r);
    stage.configure(44100.0f, r, false, 0.0f);
    EXPECT_EQ(capture.count("Using old matching integer"), 1);
    EXPECT_EQ(capture.count("Using new matching coefficient"), 0);
    // Plain mode still builds the table and says so.
    r.matchingInteger = 0;
    r.matchingCoefficient = 0.3f;
    stage.configure(44100.0f, r, false, 0.0f);
    EXPECT_EQ(capture.count("Using new matching coefficient"), 1);
    const int row = capture.find("Using new matching coefficient");
    ASSERT_GE(row, 0);
    const std::string text = capture.rows()[std::size_t(row)];
    EXPECT_NE(text.find("verbose"), std::string::npos) << text;
    EXPECT_NE(text.find("ovxcTransformer"), std::string::npos) << text;
}

} // namespace
