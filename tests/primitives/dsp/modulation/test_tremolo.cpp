// The tremolo: the gain table, the plain and shaped LFO, channel starts, damaged records.

#include "ovxcTremolo.h"

#include "ovxDspInstances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

template <typename T>
class Tremolo : public ::testing::Test
{
public:
    using Trem = ovxcTremolo<T, ovxQualityMode<T>>;
};
TYPED_TEST_SUITE(Tremolo, ovxSampleTypes);

ovxcTremoloRecord makeRecord(float speed, float depth, float up = 0, float down = 0, bool tube = false)
{
    ovxcTremoloRecord r;
    r.speed = speed;
    r.depth = depth;
    r.speedUp = up;
    r.speedDown = down;
    r.mode = tube ? 2006 : 0;
    return r;
}

TYPED_TEST(Tremolo, GainTable)
{
    using Trem = typename TestFixture::Trem;
    const struct { float depth; double crest, trough, zero; } rows[] = {
        {10, 1, 0, 0.5}, {7, 1, 0.3, 0.65}, {0, 1, 1, 1}, {NAN, 1, 0.95, 0.975},
    };
    for (const auto& row : rows)
    {
        Trem t;
        t.setup(44100, makeRecord(6, row.depth));
        EXPECT_NEAR(double(t.lfo.table[64]), row.crest, 1e-6);
        EXPECT_NEAR(double(t.lfo.table[192]), row.trough, 1e-6);
        EXPECT_NEAR(double(t.lfo.table[0]), row.zero, 1e-6);
        EXPECT_NEAR(double(t.lfo.table[128]), row.zero, 1e-6);
    }
    // A live depth change uses the same factor as setup.
    Trem a, b;
    a.setup(44100, makeRecord(6, 3));
    b.setup(44100, makeRecord(6, 9));
    a.setDepth(9);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(a.lfo.table[i], b.lfo.table[i]);
    a.setDepthScale(0.75);
    EXPECT_NEAR(double(a.lfo.table[192]), 0.25, 1e-6);
}

TYPED_TEST(Tremolo, SpeedZeroAndDepthZero)
{
    using T = TypeParam;
    using Trem = typename TestFixture::Trem;
    Trem still;
    still.setup(44100, makeRecord(0, 6));
    for (int n = 0; n < 100; ++n)
    {
        EXPECT_NEAR(double(still.nextLfo(T(1), 0)), 0.7, 1e-6);
        EXPECT_NEAR(double(still.nextShapedLfo(1)), 0.7, 1e-6);
    }
    Trem flat;
    flat.setup(44100, makeRecord(6, 0));
    for (int n = 0; n < 1000; ++n)
    {
        const T x = T(std::sin(n * 0.2));
        EXPECT_NEAR(double(flat.nextLfo(x, 0)), double(x), 1e-6);
        EXPECT_NEAR(double(flat.process(x, 1)), double(x), 1e-6);
    }
}

TYPED_TEST(Tremolo, PlainLfoFollowsTheTable)
{
    using T = TypeParam;
    using Trem = typename TestFixture::Trem;
    Trem t;
    t.setup(48000, makeRecord(3, 10));
    EXPECT_NEAR(double(t.increment), 3 * 256 / 48000.0, 1e-9);
    double low = 2, high = -1;
    for (int n = 0; n < 16000; ++n)  // one period
    {
        const double g = double(t.nextLfo(T(1), 0));
        low = std::min(low, g);
        high = std::max(high, g);
        const double want = 1 - (1 - (std::sin(2 * M_PI * 3 * (n + 1) / 48000.0) + 1) * 0.5);
        // The float instance accumulates its phase in single precision: a drift of about one step.
        EXPECT_NEAR(g, want, sizeof(T) == 4 ? 1e-3 : 1e-4) << n;
    }
    EXPECT_NEAR(low, 0, 1e-4);
    EXPECT_NEAR(high, 1, 1e-6);
}

// The shaped LFO keeps its period, runs each half faster and waits at crest and trough: with both
// shape values 0 about 9 % of each half is a plateau; with 10 nearly all of it.
TYPED_TEST(Tremolo, ShapedLfoPlateaus)
{
    using T = TypeParam;
    using Trem = typename TestFixture::Trem;
    for (float shape : {0.0f, 10.0f})
    {
        Trem t;
        t.setup(44100, makeRecord(4, 10, shape, shape));
        const int period = int(44100 / 4);
        for (int n = 0; n < period; ++n)  // settle into the steady cycle
            t.nextShapedLfo(0);
        int atCrest = 0, atTrough = 0;
        T previous = t.nextShapedLfo(0);
        for (int n = 0; n < period; ++n)
        {
            const T g = t.nextShapedLfo(0);
            if (g == previous && g > T(0.99))
                ++atCrest;
            if (g == previous && g < T(0.01))
                ++atTrough;
            previous = g;
        }
        const double expected = period * 0.5 * (1 - 1 / (shape + 1.1));
        EXPECT_NEAR(atCrest, expected, period * 0.01) << shape;
        EXPECT_NEAR(atTrough, expected, period * 0.01) << shape;
    }
}

TYPED_TEST(Tremolo, ChannelsAndPhaseWrap)
{
    using T = TypeParam;
    using Trem = typename TestFixture::Trem;
    Trem t;
    t.setup(44100, makeRecord(5, 7));
    t.setChannelCount(1);
    for (int n = 0; n < 777; ++n)
        t.process(T(1), 0);
    t.setChannelCount(2);  // mono to stereo: channel 1 starts from channel 0's phases
    EXPECT_EQ(t.outPhase[1], t.outPhase[0]);
    EXPECT_EQ(t.basePhase[1], t.basePhase[0]);
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(t.process(T(0.5), 0), t.process(T(0.5), 1));

    // A phase landing exactly on 256 wraps to 0; one of exactly -1 reads entry 255 and becomes 255.
    t.setSpeed(0);
    t.outPhase[0] = 256;
    EXPECT_EQ(t.nextLfo(T(1), 0), T(static_cast<float>(t.lfo.table[0])));
    EXPECT_EQ(double(t.outPhase[0]), 0.0);
    t.outPhase[0] = -1;
    EXPECT_EQ(t.nextLfo(T(1), 0), T(static_cast<float>(t.lfo.table[255])));
    EXPECT_EQ(double(t.outPhase[0]), 255.0);
}

TYPED_TEST(Tremolo, DamagedRecords)
{
    using T = TypeParam;
    using Trem = typename TestFixture::Trem;
    Trem nan;
    nan.setup(44100, makeRecord(NAN, INFINITY, NAN, -INFINITY));
    EXPECT_NEAR(double(nan.increment), 0.5 * 256 / 44100, 1e-9);
    EXPECT_NEAR(double(nan.lfo.table[192]), 0.95, 1e-6);
    EXPECT_NEAR(double(nan.factorUp), 1.6, 1e-6);
    EXPECT_NEAR(double(nan.factorDown), 1.6, 1e-6);

    for (float speed : {3e38f, -3e38f, 1e9f})
        for (float shape : {3e38f, -3e38f, 0.0f})
        {
            Trem t;
            t.setup(44100, makeRecord(speed, 5, shape, shape));
            for (int n = 0; n < 1000; ++n)
            {
                const double y = double(t.process(T(0.5), n & 1));
                ASSERT_TRUE(std::isfinite(y)) << speed << " " << shape;
                for (int c = 0; c < 2; ++c)
                {
                    ASSERT_TRUE(t.outPhase[c] >= 0 && t.outPhase[c] < 256) << speed << " " << shape;
                    ASSERT_TRUE(t.basePhase[c] >= 0 && t.basePhase[c] < 256);
                }
            }
        }
}

} // namespace

namespace {

// Tube mode: the second stage takes the bias's own share out, so silence stays silence exactly;
// a small signal passes at about unity gain (both stages are scaled to it); the base phase, which
// only the shaped LFO uses, stands still.
TYPED_TEST(Tremolo, TubeModeCancelsTheBias)
{
    using T = TypeParam;
    using Trem = typename TestFixture::Trem;
    Trem t;
    t.setup(44100, makeRecord(6, 7, 0, 0, true));
    t.setChannelCount(1);
    EXPECT_TRUE(t.tubeMode);
    for (int n = 0; n < 5000; ++n)
        ASSERT_EQ(t.process(T(0), 0), T(0)) << n;
    EXPECT_EQ(double(t.basePhase[0]), 0.0);
    EXPECT_GT(double(t.outPhase[0]), 0.0);

    Trem steady;
    steady.setup(44100, makeRecord(6, 0, 0, 0, true));  // depth 0: a constant bias of -1.6
    double peak = 0;
    for (int n = 0; n < 44100; ++n)
    {
        const double y = double(steady.process(T(0.01 * std::sin(2 * M_PI * 1000 * n / 44100.0)), 0));
        if (n > 22050)
            peak = std::max(peak, std::fabs(y));
    }
    EXPECT_GT(peak, 0.005);
    EXPECT_LT(peak, 0.02);
}

// The tube mode's stages on lanes give each sample the bits of the stages stepped one by one:
// both channels in turn, over blocks of several lengths, from a setup on (whose first sample the
// stages take their rest output from, one by one) and again after a second setup mid-way.
TYPED_TEST(Tremolo, TubeStagesOnLanesGiveTheSameBits)
{
    using T = TypeParam;
    using Trem = typename TestFixture::Trem;
    Trem alone, paired;
    const auto setUp = [&](float speed, float depth) {
        for (Trem* t : {&alone, &paired})
        {
            t->setup(48000, makeRecord(speed, depth, 0, 0, true));
            t->setChannelCount(2);
        }
    };
    setUp(5, 7);
    const int lengths[] = {1, 3, 64, 257, 16, 1000};
    std::uint32_t state = 1;
    int n = 0;
    for (int round = 0; round < 2; ++round)
    {
        if (round == 1)
            setUp(9, 10);
        for (const int length : lengths)
        {
            auto stages = paired.tubeSet();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i, ++n)
                {
                    state = state * 1664525u + 1013904223u;
                    const double noise = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
                    const T x = T((0.2 + 0.8 * c) * noise);
                    const T expected = alone.process(x, c);
                    const T got = paired.process(x, c, stages);
                    ASSERT_EQ(std::memcmp(&expected, &got, sizeof(T)), 0)
                        << "round " << round << ", block of " << length << ", channel " << c << ", sample " << n
                        << ": " << double(expected) << " against " << double(got);
                }
        }
    }
}

} // namespace
