// The modulated delay voice and its level detector.

#include "ovxcModDelay.h"

#include "ovxDspInstances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace {

template <typename T>
class ModDelay : public ::testing::Test
{
public:
    using Voice = ovxcModDelay<T, ovxQualityMode<T>>;
    using Filter = ovxcGenfilter<T, ovxQualityMode<T>>;
};
TYPED_TEST_SUITE(ModDelay, ovxSampleTypes);

ovxcModDelayRecord makeRecord(float rate, float depth, float decay, bool shaped)
{
    ovxcModDelayRecord r;
    r.rate = rate;
    r.depth = depth;
    r.decay = decay;
    r.shape = shaped ? 2006 : 0;
    return r;
}

TYPED_TEST(ModDelay, ModulationAmount)
{
    using Voice = typename TestFixture::Voice;
    const struct { float rate, depth; bool shaped; double amount; } rows[] = {
        {3, 3, false, 0.072}, {3, 3, true, 0.144}, {3, 1000, false, 1.0}, {0, 0, false, 0.0},
        {1.2f, 2, false, 2 * 0.06 / 1.6},
        {3, -4, false, 0.0},          // a negative stored depth: no modulation
        {-5, 3, false, 2 * 0.09},     // a negative stored rate is taken as 0 Hz
        {NAN, NAN, false, 2 * 0.015 / 1.25},
    };
    for (const auto& row : rows)
    {
        Voice v;
        v.setup(44100, makeRecord(row.rate, row.depth, 0, row.shaped));
        EXPECT_NEAR(double(v.m_amount), row.amount, 1e-6) << row.rate << " " << row.depth;
    }
    Voice v;
    v.setup(44100, makeRecord(3, 3, 0, false));
    v.setDepth(6);
    EXPECT_NEAR(double(v.m_amount), 0.144, 1e-6);
    EXPECT_NEAR(double(v.m_depth), 0.18, 1e-7);
}

TYPED_TEST(ModDelay, ShapedTable)
{
    using Voice = typename TestFixture::Voice;
    Voice v;
    v.setup(44100, makeRecord(3, 3, 0, true));
    const auto& t = v.m_lfo.table;
    EXPECT_EQ(double(t[0]), 0.0);
    EXPECT_EQ(double(t[121]), -1.0);
    double largest = -2, smallest = 2;
    int largestAt = 0;
    for (int i = 0; i < 256; ++i)
    {
        smallest = std::min(smallest, double(t[i]));
        if (double(t[i]) > largest)
        {
            largest = double(t[i]);
            largestAt = i;
        }
    }
    EXPECT_GE(smallest, -1.0);
    EXPECT_NEAR(largest, 0.036, 0.001);
    EXPECT_NEAR(largestAt, 8, 2);
    EXPECT_NEAR(double(t[255]), -0.0104, 0.0005);

    v.setLfoShape(false);
    EXPECT_NEAR(double(v.m_lfo.table[64]), 1.0, 1e-7);
    EXPECT_NEAR(double(v.m_amount), 0.072, 1e-6);
}

// With the LFO standing still (rate 0) the voice is a fixed delay between its two low passes:
// against a reference made of the same two filter designs and a plain delay line.
TYPED_TEST(ModDelay, FixedDelayMatchesReference)
{
    using T = TypeParam;
    using Voice = typename TestFixture::Voice;
    using Filter = typename TestFixture::Filter;
    // L = 1102 at 44.1 kHz; sine table value 0 at phase 0: delay = L x 0.45 x amount.
    for (float depth : {0.0f, 2.0f})
    {
        Voice v;
        v.setup(44100, makeRecord(0, depth, 0, false));
        const double delay = 1102 * double(0.45f) * double(v.m_amount);
        const int whole = int(delay);
        const double frac = delay - whole;
        Filter in, out;
        in.initLowPassAtThreeEighths(44100);
        out.initLowPassAtThreeEighths(44100);
        std::deque<double> line(whole + 2, 0.0);
        for (int n = 0; n < 3000; ++n)
        {
            const T x = T(std::sin(n * 0.05) + (n == 100 ? 1 : 0));
            const T got = v.process(x, 0);
            line.push_front(double(in.processBiquad(x, 0)));
            line.pop_back();
            const double delayed = line[whole] * (1 - frac) + line[whole + 1] * frac;
            const T want = out.processBiquad(T(delayed), 0);
            EXPECT_NEAR(double(got), double(want), sizeof(T) == 4 ? 1e-4 : 1e-9) << depth << " at " << n;
        }
    }
}

TYPED_TEST(ModDelay, RingAndSweepAtHighRates)
{
    using T = TypeParam;
    using Voice = typename TestFixture::Voice;
    Voice v;
    v.setup(176400, makeRecord(5, 1000, 0, false));
    EXPECT_EQ(v.m_length, 4410);
    EXPECT_EQ(double(v.m_amount), 1.0);
    double worst = 0;
    for (int n = 0; n < 100000; ++n)
    {
        const T y = v.process(T(std::sin(n * 0.01)), n & 1);
        ASSERT_TRUE(std::isfinite(double(y)));
        // Largest delay: (lfo + 1) x L x 0.45 = 0.9 L.
        worst = std::max(worst, (double(v.m_lfo.read(v.m_phase[0])) + 1) * 4410 * double(0.45f));
    }
    EXPECT_LE(worst, 0.9 * 4410 + 1e-3);
    EXPECT_GT(worst, 0.89 * 4410);
}

TYPED_TEST(ModDelay, ResetSpreadsAndClears)
{
    using T = TypeParam;
    using Voice = typename TestFixture::Voice;
    Voice v;
    v.setup(48000, makeRecord(3, 3, 0, true));
    EXPECT_EQ(v.m_channels, 0);
    for (int n = 0; n < 500; ++n)
        v.process(T(0.5), n & 1);
    v.reset(2, 1);
    EXPECT_EQ(v.m_channels, 2);
    EXPECT_EQ(double(v.m_phase[0]), 0.0);
    EXPECT_EQ(double(v.m_phase[1]), 128.0);
    EXPECT_EQ(v.m_writeIndex[1], 0);
    for (int i = 0; i < v.m_length; ++i)
        ASSERT_EQ(double(v.m_rings[0][i]), 0.0);
    EXPECT_EQ(double(v.m_lfo.table[121]), -1.0);  // the shaped table again
    v.reset(1, T(NAN));
    EXPECT_EQ(double(v.m_spread), 0.0);
}

TYPED_TEST(ModDelay, TrackedStep)
{
    using T = TypeParam;
    using Voice = typename TestFixture::Voice;
    {  // decay below 0.01: the same output as the plain step
        Voice a, b;
        a.setup(44100, makeRecord(3, 3, 0.005f, false));
        b.setup(44100, makeRecord(3, 3, 0.005f, false));
        for (int n = 0; n < 20000; ++n)
        {
            const T x = T(std::sin(n * 0.03) * (n % 5000 < 100 ? 1 : 0.1));
            ASSERT_EQ(a.processTracked(x, 0), b.process(x, 0)) << n;
        }
    }
    {  // tracking: the LFO creeps until the first onset, nearly stops, then speeds back up to 1
        Voice v;
        v.setup(44100, makeRecord(3, 3, 1, false));
        for (int n = 0; n < 4410; ++n)
            v.processTracked(0, 0);
        EXPECT_NEAR(double(v.m_speed[0]), 0.001, 1e-9);
        int firstFull = -1;
        for (int n = 0; n < 44100; ++n)
        {
            v.processTracked(n < 2000 ? T(0.8 * std::sin(n * 0.2)) : T(0), 0);
            if (firstFull < 0 && n > 3000 && double(v.m_speed[0]) >= 1.0)
                firstFull = n;
        }
        EXPECT_EQ(double(v.m_speed[0]), 1.0);
        // From 0.001 to 1 at decay 1 takes about 0.31 s after the last onset, which comes at the
        // latest when the burst has left the 100 ms window.
        ASSERT_GT(firstFull, 0);
        EXPECT_GT(firstFull, 2000 + 0.28 * 44100);
        EXPECT_LT(firstFull, 2000 + 4410 + 0.4 * 44100);
    }
}

// The shaped voice's colouring stage starts at its rest: a voice just set up, fed silence, plays
// silence at every rate it runs at, not the thump of a stage whose dynamic bias starts at 0 and
// settles over about a second (up to 0.6 of full scale at 10 ms, whatever the note that follows).
TYPED_TEST(ModDelay, AShapedVoiceJustSetUpPlaysSilenceForSilence)
{
    using T = TypeParam;
    using Voice = typename TestFixture::Voice;
    const struct
    {
        T rate, host;
    } rates[] = {{44100, 44100}, {48000, 48000}, {96000, 96000}, {192000, 48000}};
    for (const auto& r : rates)
    {
        SCOPED_TRACE(testing::Message() << double(r.rate) << " Hz, host " << double(r.host));
        Voice v;
        v.setup(r.rate, makeRecord(3, 3, 0, true), r.host);
        v.reset(2, 1);
        double loudest = 0;
        for (int n = 0; n < static_cast<int>(r.rate); ++n)
            for (int c = 0; c < 2; ++c)
                loudest = std::max(loudest, std::fabs(double(v.processTracked(T(0), c))));
        EXPECT_LT(loudest, 1e-4);  // -80 dBFS
    }
}

TYPED_TEST(ModDelay, LevelDetector)
{
    using T = TypeParam;
    ovxcLevelDetector<T, ovxQualityMode<T>> d;
    d.setup(44100);
    EXPECT_EQ(d.m_windows[0].length, 4410);
    T h = 0;
    for (int n = 0; n < 20000; ++n)
        h = d.process(T(0.3), 0);
    EXPECT_NEAR(double(h), 0.0, 1e-6);  // a constant level: no onset
    const T pulse = d.process(T(0.9), 0);
    EXPECT_GT(double(pulse), 0.5);       // a rise of the window's peak
    EXPECT_EQ(double(d.process(T(0.9), 1)) > 0, true);  // channel 1 has its own window
}

TYPED_TEST(ModDelay, NotReadyPassesThroughAndDamagedRecordsStayFinite)
{
    using T = TypeParam;
    using Voice = typename TestFixture::Voice;
    Voice fresh;
    EXPECT_EQ(fresh.process(T(0.4), 0), T(0.4));
    EXPECT_EQ(fresh.processTracked(T(-0.4), 1), T(-0.4));

    const float values[] = {NAN, INFINITY, -INFINITY, 3e38f, -3e38f, -2, 1e-40f};
    for (float rate : values)
        for (float depth : values)
            for (float decay : {NAN, -1e30f, 1e30f})
            {
                Voice v;
                v.setup(44100, makeRecord(rate, depth, decay, true));
                for (int n = 0; n < 2000; ++n)
                {
                    ASSERT_TRUE(std::isfinite(double(v.processTracked(T(std::sin(n * 0.1)), n & 1))))
                        << rate << " " << depth << " " << decay;
                    ASSERT_TRUE(double(v.m_phase[n & 1]) >= 0 && double(v.m_phase[n & 1]) < 256);
                }
            }
}

} // namespace

// A voice set up beside another takes the other's colouring stage (the same 12AX7 at the same
// rate) instead of tabulating it again, and a shaped voice, which plays that stage, gives the same
// samples bit for bit as one set up alone; a voice set up at another rate than the one offered
// tabulates its own.
TYPED_TEST(ModDelay, AVoiceBesideAnotherTakesItsColouringStageAndPlaysTheSame)
{
    using T = TypeParam;
    using Voice = typename TestFixture::Voice;
    using Stage = ovxcTube3<T, ovxQualityMode<T>>;
    const struct { float lenderRate, rate; long tabulations; } rows[] = {
        {44100, 44100, 0}, {48000, 48000, 0}, {176400, 176400, 0}, {44100, 48000, 1}, {96000, 48000, 1},
    };
    for (const auto& row : rows)
    {
        const ovxcModDelayRecord record = makeRecord(3, 4, 0, true);
        Voice lender, alone, lent;
        lender.setup(T(row.lenderRate), record);
        alone.setup(T(row.rate), record);
        const long before = Stage::curveTabulations();
        lent.setup(T(row.rate), record, 0, &lender);
        EXPECT_EQ(Stage::curveTabulations() - before, row.tabulations) << row.lenderRate << " " << row.rate;
        for (int n = 0; n < 20000; ++n)
        {
            const T x = T(0.7 * std::sin(n * 0.021) * (n % 4000 < 1500 ? 1 : 0.05));
            ASSERT_EQ(alone.process(x, 0), lent.process(x, 0)) << row.lenderRate << " " << row.rate << " at " << n;
            ASSERT_EQ(alone.process(x, 1), lent.process(x, 1)) << row.lenderRate << " " << row.rate << " at " << n;
        }
    }
}
