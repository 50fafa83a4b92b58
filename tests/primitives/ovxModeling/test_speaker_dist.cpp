// The loudspeaker distortion: the curves and corners its two stages are built with (the worked
// numbers of the cabinet module's defaults), the straight tables below the bypass stress, what a
// change of one stage rebuilds, its linear path at zero stress, and damaged settings.

#include "ovxAllocGuard.h"
#include "ovxDspInstances.h"
#include "ovxTestSignals.h"
#include "ovxVectorUnit.h"
#include "speaker_dist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace {

template <typename T>
class SpeakerDistTest : public ::testing::Test
{
protected:
    using Dist = speaker_dist<T, ovxQualityMode<T>>;
    static constexpr double kTolerance = sizeof(T) == 4 ? 2e-6 : 1e-12;

    static speakerDistRecord record(float a, float b, float factorA = 0.0f, float factorB = 0.0f)
    {
        speakerDistRecord r{};
        r.stressA = a;
        r.stressB = b;
        r.highPassFactorA = factorA;
        r.highPassFactorB = factorB;
        return r;
    }
    static void prepare(Dist& d, const speakerDistRecord& r, T rate = T(44100))
    {
        d.prepareStage1(rate, &r);
        d.prepareStage2(rate, &r);
    }
    static std::vector<double> run(Dist& d, const std::vector<double>& x, int channel = 0)
    {
        std::vector<double> y(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            y[i] = static_cast<double>(d.process(T(x[i]), channel));
        return y;
    }
};
TYPED_TEST_SUITE(SpeakerDistTest, ovxSampleTypes);

TYPED_TEST(SpeakerDistTest, CabinetDefaultsGiveTheWorkedCurvesCornersAndLevel)
{
    // A = 0.6, B = 2.4: stage A k = 1.8, g = 2.71 / 2.8, corner 6 Hz; stage B k = 0.012,
    // g = 100 / 0.56, corner 28.8 Hz; level -(0.6 + 4.8) x 0.3 = -1.62 dB.
    using T = TypeParam;
    typename TestFixture::Dist d;
    const speakerDistRecord r = TestFixture::record(0.6f, 2.4f);
    d.prepareStage1(T(44100), &r);
    EXPECT_TRUE(d.m_logMode);
    EXPECT_FALSE(d.m_bypass);
    EXPECT_NEAR(double(d.m_k), 1.8, 1e-6);
    EXPECT_NEAR(double(d.m_g), 2.71 / 2.8, 1e-6);
    EXPECT_NEAR(double(d.m_diffA.highPass.frequency), 6.0, 1e-5);
    EXPECT_NEAR(double(d.m_diffA.rateRatio), 2.0, 1e-12);
    for (int i : {0, 1, 100, 1024, 2047})
        EXPECT_NEAR(double(d.m_tableA.table(0)[i]), std::log(1.0 + 1.8 * i / 1024.0) * 2.71 / 2.8, 1e-5) << i;
    d.prepareStage2(T(44100), &r);
    EXPECT_FALSE(d.m_logMode);
    EXPECT_NEAR(double(d.m_k), 0.012, 1e-8);
    EXPECT_NEAR(double(d.m_g), 100.0 / 0.56, 1e-3);
    EXPECT_NEAR(double(d.m_diffB.highPass.frequency), 28.8, 1e-4);
    for (int i : {0, 7, 2047})
        EXPECT_NEAR(double(d.m_tableB.table(0)[i]), std::atan(0.012 * i * 0.048828125) * 100.0 / 0.56, 2e-4) << i;
    EXPECT_NEAR(double(d.m_outputGain), std::exp(-1.62 / 8.656), 1e-6);
    EXPECT_NEAR(double(d.m_antiAliasFilter.frequency), 0.25 * 44100, 1e-3);
    EXPECT_EQ(d.m_antiAliasFilter.type, 4);
}

TYPED_TEST(SpeakerDistTest, StressesAndCornerFactorsAtTheirEdges)
{
    using T = TypeParam;
    struct Case
    {
        float a;
        float factorA;
        bool bypass;
        double k;        // stage A
        double corner;   // Hz
    };
    const Case cases[] = {
        {0.0299f, 0.0f, true, 3 * 0.0299, 5.0},   // straight table; the corner floor
        {0.03f, 0.0f, false, 0.09, 5.0},
        {2.0f, 0.5f, false, 6.0, 20.0},            // a factor below 1 stands for 20
        {2.0f, 1.0f, false, 6.0, 5.0},             // max(0.5 x A, 5)
        {-500.0f, 0.0f, true, 0.0, 5.0},           // held to 0..10 where it is used
        {1e30f, 0.0f, false, 30.0, 100.0},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, false, 1.5, 5.0},   // NaN reads 0.5
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "stress A " << c.a << ", factor " << c.factorA);
        typename TestFixture::Dist d;
        const speakerDistRecord r = TestFixture::record(c.a, 2.4f, c.factorA);
        d.prepareStage1(T(44100), &r);
        EXPECT_EQ(d.m_bypass, c.bypass);
        EXPECT_NEAR(double(d.m_k), c.k, 1e-5);
        EXPECT_NEAR(double(d.m_diffA.highPass.frequency), c.corner, 1e-4);
        if (c.bypass)
        {
            for (int i : {0, 5, 2047})
                EXPECT_NEAR(double(d.m_tableA.table(0)[i]), i / 1024.0, 1e-9);
        }
        EXPECT_TRUE(std::isfinite(double(d.m_outputGain)));
        EXPECT_LE(double(d.m_outputGain), 1.0);
    }
}

TYPED_TEST(SpeakerDistTest, AStageChangeRebuildsOnlyItsOwnTableButTheSharedLevel)
{
    using T = TypeParam;
    typename TestFixture::Dist d;
    TestFixture::prepare(d, TestFixture::record(0.6f, 2.4f));
    const std::vector<T> tableA(d.m_tableA.table(0), d.m_tableA.table(0) + 2048);
    const T gainBefore = d.m_outputGain;
    const speakerDistRecord changed = TestFixture::record(0.6f, 5.0f);
    ovxAllocGuard guard;   // tables are rebuilt in their storage
    d.prepareStage2(T(44100), &changed);
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_TRUE(std::equal(tableA.begin(), tableA.end(), d.m_tableA.table(0)));
    EXPECT_LT(double(d.m_outputGain), double(gainBefore));
    EXPECT_NEAR(double(d.m_outputGain), std::exp(-(0.6 + 10.0) * 0.3 / 8.656), 1e-6);
}

TYPED_TEST(SpeakerDistTest, ZeroStressIsALinearPathAndLoudInputBends)
{
    // With both stresses 0 the path is a filtered copy: twice the input gives twice the output.
    // With the defaults a loud input is compressed against a quiet one.
    const std::vector<double> x = ovxTestSignals::sine(220.0, 0.3, 44100.0, 8192);
    std::vector<double> x2(x);
    for (double& v : x2)
        v *= 2.0;
    typename TestFixture::Dist a, b;
    TestFixture::prepare(a, TestFixture::record(0.0f, 0.0f));
    TestFixture::prepare(b, TestFixture::record(0.0f, 0.0f));
    const std::vector<double> y = TestFixture::run(a, x), y2 = TestFixture::run(b, x2);
    double peak = 0;
    for (std::size_t i = 4096; i < x.size(); ++i)
    {
        EXPECT_NEAR(y2[i], 2.0 * y[i], 1e-4);
        peak = std::max(peak, std::fabs(y[i]));
    }
    EXPECT_NEAR(peak, 0.3, 0.03);   // nearly unity at 220 Hz

    // With the cabinet module's stresses a loud input gains harmonics a quiet one has not: the
    // third harmonic of a 2 kHz tone relative to the tone.
    auto thirdHarmonicDb = [](double amplitude) {
        typename TestFixture::Dist dist;
        TestFixture::prepare(dist, TestFixture::record(0.6f, 2.4f));
        const std::vector<double> y = TestFixture::run(dist, ovxTestSignals::sine(2000.0, amplitude, 44100.0, 8820));
        auto level = [&](double f) {
            double re = 0, im = 0;
            for (std::size_t i = 4410; i < y.size(); ++i)
            {
                re += y[i] * std::cos(2 * M_PI * f * double(i) / 44100.0);
                im += y[i] * std::sin(2 * M_PI * f * double(i) / 44100.0);
            }
            return 10 * std::log10(re * re + im * im);
        };
        return level(6000.0) - level(2000.0);
    };
    EXPECT_GT(thirdHarmonicDb(3.0), thirdHarmonicDb(0.03) + 20.0);
}

TYPED_TEST(SpeakerDistTest, ChannelsKeepTheirOwnStateAndProcessingNeverAllocates)
{
    using T = TypeParam;
    typename TestFixture::Dist d, alone;
    TestFixture::prepare(d, TestFixture::record(1.2f, 2.4f));
    TestFixture::prepare(alone, TestFixture::record(1.2f, 2.4f));
    ovxTestSignals::Noise noise(4);
    ovxAllocGuard guard;
    for (int i = 0; i < 2000; ++i)
    {
        const T v = T(0.5 * noise.next());
        d.process(T(0.7), 1);
        EXPECT_EQ(d.process(v, 0), alone.process(v, 0));
    }
    EXPECT_EQ(guard.allocations(), 0u);
}

TYPED_TEST(SpeakerDistTest, BlocksGiveTheBitsOfSingleSamplesOnEveryVectorUnit)
{
    // The block form splits the work into passes (some of them vectorised), and the form for
    // two channels puts them on the lanes of a vector; every output must still be the very
    // number the single step gives: quiet and loud noise (a loud one runs off both tables'
    // ends), a non-finite input, and a silent tail that decays into the flushed range, cut into
    // blocks of many lengths, the two channels interleaved or side by side.
    using T = TypeParam;
    struct BaselineOff
    {
        ~BaselineOff() { ovxVectorUnit::forceBaseline(false); }
    } restore;
    // nearFlush: the level is in units of the type's least normal number, noise around the range
    // the in-chain flushes clear so that they decide on many samples, and the tail is -0 (which a
    // flush turns into +0) in place of +0.
    struct Case
    {
        float stressA, stressB, level;
        bool nearFlush = false;
    };
    const Case cases[] = {{0.6f, 2.4f, 0.3f},  {0.0f, 0.0f, 0.5f},  {10.0f, 10.0f, 0.2f},
                          {1.2f, 2.4f, 40.0f}, {0.02f, 6.0f, 3.0f}, {0.6f, 2.4f, 4.0f, true}};
    // Lengths below, at and past the one-channel kernel's runs (4 frames in a block of fewer than
    // 64, 8 in a longer one), with fewer runs than its pipeline is deep and more.
    const int lengths[] = {1, 7, 64, 65, 127, 256, 300, 3, 8, 9, 23, 47, 16, 4, 5, 63};
    for (const Case& k : cases)
        for (ovxVectorUnit::Unit unit :
             {ovxVectorUnit::Unit::avx512, ovxVectorUnit::Unit::avx2, ovxVectorUnit::Unit::baseline})
        {
            ovxVectorUnit::limitTo(unit);
            SCOPED_TRACE(testing::Message() << "stresses " << k.stressA << ", " << k.stressB << ", level " << k.level
                                            << ", " << ovxVectorUnit::activeName());
            typename TestFixture::Dist single, block, pair;
            const speakerDistRecord r = TestFixture::record(k.stressA, k.stressB);
            TestFixture::prepare(single, r, T(48000));
            TestFixture::prepare(block, r, T(48000));
            TestFixture::prepare(pair, r, T(48000));
            ovxTestSignals::Noise noise(17);
            constexpr int kFrames = 6000;
            std::vector<T> x[2];
            const T tiny = T(k.level) * std::numeric_limits<T>::min();
            for (int c = 0; c < 2; ++c)
            {
                x[c].assign(kFrames, k.nearFlush ? T(-0.0) : T(0));
                for (int i = 0; i < kFrames / 3; ++i)
                    x[c][std::size_t(i)] = k.nearFlush ? tiny * T(noise.next()) : T(k.level * noise.next());
            }
            if (k.level > 10.0f)
                x[1][100] = std::numeric_limits<T>::infinity();
            std::vector<T> expected[2] = {x[0], x[1]};
            std::vector<T> paired[2] = {x[0], x[1]};
            for (int c = 0; c < 2; ++c)
                for (T& v : expected[c])
                    v = single.process(v, c);
            int at = 0;
            for (int b = 0; at < kFrames; ++b)
            {
                const int n = std::min(lengths[b % std::size(lengths)], kFrames - at);
                for (int c = 0; c < 2; ++c)
                    block.processBlock(x[c].data() + at, n, c);
                pair.processPair(paired[0].data() + at, paired[1].data() + at, n);
                at += n;
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kFrames; ++i)
                    ASSERT_EQ(0, std::memcmp(&x[c][std::size_t(i)], &expected[c][std::size_t(i)], sizeof(T)))
                        << "channel " << c << ", sample " << i << ": " << x[c][std::size_t(i)] << " against "
                        << expected[c][std::size_t(i)];
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kFrames; ++i)
                    ASSERT_EQ(0, std::memcmp(&paired[c][std::size_t(i)], &expected[c][std::size_t(i)], sizeof(T)))
                        << "both channels at once, channel " << c << ", sample " << i << ": "
                        << paired[c][std::size_t(i)] << " against " << expected[c][std::size_t(i)];
            // The histories too: a flush that went wrong on a tiny value or a -0 need not show in
            // the output, but it stays in them.
            const auto histories = [](const typename TestFixture::Dist& d, int c) {
                const auto a = d.m_antiAliasFilter.biquadLocal(c), z = d.m_decimationFilter.biquadLocal(c);
                const auto p = d.m_diffA.highPass.firstOrderLocal(c), q = d.m_diffB.highPass.firstOrderLocal(c);
                return std::vector<T>{a.h1, a.h2, a.o1, a.o2, z.h1, z.h2, z.o1, z.o2, p.h1, p.o1, q.h1, q.o1,
                                      d.m_diffA.integratorState[c], d.m_diffB.integratorState[c], d.m_prevInput[c],
                                      d.m_diffA.previousInput[c], d.m_diffB.previousInput[c]};
            };
            for (int c = 0; c < 2; ++c)
            {
                const std::vector<T> want = histories(single, c);
                for (const auto* d : {&block, &pair})
                {
                    const std::vector<T> got = histories(*d, c);
                    for (std::size_t f = 0; f < want.size(); ++f)
                        EXPECT_EQ(0, std::memcmp(&got[f], &want[f], sizeof(T)))
                            << (d == &block ? "block" : "both channels at once") << ", channel " << c
                            << ", history " << f << ": " << got[f] << " against " << want[f];
                }
            }
        }
}

TYPED_TEST(SpeakerDistTest, ANanInputReachesTheOutputAndAPreparationClearsIt)
{
    // Nothing here hides a NaN: the owner's engine sees it at the output and prepares again,
    // which must leave no trace of it.
    using T = TypeParam;
    typename TestFixture::Dist d, fresh;
    const speakerDistRecord r = TestFixture::record(0.6f, 2.4f);
    TestFixture::prepare(d, r);
    TestFixture::prepare(fresh, r);
    d.process(std::numeric_limits<T>::quiet_NaN(), 0);
    EXPECT_FALSE(std::isfinite(double(d.process(T(0.1), 0))));
    TestFixture::prepare(d, r);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(d.process(T(0.01 * (i % 13)), 0), fresh.process(T(0.01 * (i % 13)), 0));
}

} // namespace
