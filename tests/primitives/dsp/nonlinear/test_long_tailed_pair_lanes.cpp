// A long-tailed pair with its two halves on lanes (ovxcLongTailedPairLanes), for both generations
// of tube stage in both engines: a set a block, channel after channel, gives both outputs of every
// sample the bits of the stage's own processLongTailedPair, through blocks in which a half has
// still to take its first sample after a configure, signals that reach the tables' ends and
// values that are not finite, and a stage without a partner.

#include "nonlinear_test_support.h"

#include "ovxVectorUnit.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"
#include "ovxcTube35Lanes.h"
#include "ovxcTube3Lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace {

using nonlinear_test::sameBits;

template <template <typename, int> class tSTAGE, typename tFLOAT, int tMODE>
struct PairInstance
{
    using T = tFLOAT;
    using Stage = tSTAGE<tFLOAT, tMODE>;
};

template <typename I>
class LongTailedPairLanesTest : public ::testing::Test
{
protected:
    using T = typename I::T;
    using Stage = typename I::Stage;

    void TearDown() override { ovxVectorUnit::forceBaseline(false); }

    // A triode pair whose halves differ (the partner biased apart), as the amps bind theirs.
    struct Pair
    {
        std::unique_ptr<Stage> plus, minus;
        bool partnered;

        explicit Pair(bool bound) : partnered(bound)
        {
            plus = nonlinear_test::makeStage<Stage>(1, {}, 96000.0f);
            const auto biasedApart = [](ovxcTubeRecord& r) { r.biasAdjust.value = -0.4f; };
            minus = nonlinear_test::makeStage<Stage>(1, biasedApart, 96000.0f);
            if (partnered)
                plus->setupLongTailedPair(minus.get(), T(16000));
        }

        // The second half configured afresh between blocks (and bound again as the partner).
        void reconfigure()
        {
            ovxcTubeRecord r;
            Stage::setDefaultRecord(1, r);
            r.couplingFrequency = 40.0f;
            minus->configure(96000.0f, r);
            if (partnered)
                plus->setupLongTailedPair(minus.get(), T(16000));
        }
    };

    // Blocks of 48 frames on two channels, one set a block, through `blocks` blocks; the halves
    // reconfigured before block 3. Special values stand in the signal from block 5 on.
    static void expectSameBits(bool partnered, int blocks)
    {
        Pair single(partnered), laned(partnered);
        const T specials[] = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(), T(-1e30),
                              std::numeric_limits<T>::denorm_min(), -T(0)};
        std::uint32_t state = 5;
        for (int block = 0; block < blocks; ++block)
        {
            if (block == 3)
            {
                single.reconfigure();
                laned.reconfigure();
            }
            ovxcLongTailedPairLanes halves(*laned.plus);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 48; ++i)
                {
                    const int n = (2 * block + c) * 48 + i;
                    state = state * 1664525u + 1013904223u;
                    const double noise = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
                    // Rising from a hundredth of a volt to past the tables' ends and back.
                    const int rise = n % 500 < 250 ? n % 500 : 500 - n % 500;
                    const double level = 0.01 * std::pow(10.0, 4.0 * rise / 250.0);
                    T a = T(level * std::sin(0.031 * n) + 0.02 * noise);
                    if (block >= 5 && i % 11 == 5)
                        a = specials[static_cast<std::size_t>(n) % std::size(specials)];
                    const T b = T(0.3 * std::sin(0.007 * n + c));
                    const T s = T(0.85 + 0.2 * std::sin(0.004 * n));
                    T expected[2] = {T(7), T(7)}, got[2] = {T(9), T(9)};
                    single.plus->processLongTailedPair(a, b, &expected[0], &expected[1], s, c);
                    halves.process(a, b, &got[0], &got[1], s, c);
                    for (int k = 0; k < 2; ++k)
                        ASSERT_TRUE(sameBits(got[k], expected[k]))
                            << "block " << block << ", channel " << c << ", frame " << i << ", half " << k << ": "
                            << got[k] << " for " << expected[k];
                }
        }
    }
};

using PairInstances =
    ::testing::Types<PairInstance<ovxcTube3, float, 0>, PairInstance<ovxcTube3, double, 1>,
                     PairInstance<ovxcTube35, float, 0>, PairInstance<ovxcTube35, double, 1>>;
TYPED_TEST_SUITE(LongTailedPairLanesTest, PairInstances);

TYPED_TEST(LongTailedPairLanesTest, BothHalvesGiveThePairsBits)
{
    for (const bool baseline : {true, false})
    {
        ovxVectorUnit::forceBaseline(baseline);
        SCOPED_TRACE(baseline ? "baseline" : ovxVectorUnit::activeName());
        TestFixture::expectSameBits(true, 8);
    }
}

TYPED_TEST(LongTailedPairLanesTest, AStageWithoutAPartnerRunsAlone)
{
    TestFixture::expectSameBits(false, 4);
}

} // namespace
