// Tube stages stepped side by side on lanes (ovxcTube35Lanes): every output, filter history and
// bias shift bit for bit as each stage's own process leaves them, for stages of several records
// (the clip active, a bypassed stage), both channel slots of one stage, lanes kept still, NaN,
// infinite, tiny and huge inputs, drives that leave the table and supplies other than 1.

#include "nonlinear_test_support.h"

#include "ovxVectorUnit.h"
#include "ovxcStageLaneSet.h"
#include "ovxcTube35.h"
#include "ovxcTube35Lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using nonlinear_test::EngineInstances;
using nonlinear_test::sameBits;

template <typename I>
class Tube35LanesTest : public ::testing::Test
{
protected:
    using T = typename I::T;
    using Stage = ovxcTube35<T, I::M>;
    using Lanes = ovxcTube35Lanes<T, I::M>;
    static constexpr int kLanes = Lanes::kLanes;

    void TearDown() override { ovxVectorUnit::forceBaseline(false); }

    // Stages of the amps' triode record, each changed its own way: the supply low enough that the
    // plate meets the clip, the bias moved, a heavier plate load, and a disabled (bypassed) stage.
    static std::unique_ptr<Stage> make(int variant)
    {
        return nonlinear_test::makeStage<Stage>(
            1,
            [variant](ovxcTubeRecord& r) {
                r.couplingFrequency = 22.0f + 9.0f * float(variant);
                if (variant == 1)
                    r.supplyVoltage = 140.0f;
                if (variant == 2)
                {
                    r.biasAdjust.value = -0.75f;
                    r.plateLoad = 220.0f;
                }
                if (variant == 3)
                    r.noCathodeCapacitor = true;
                if (variant == 4)
                    r.disabled = true;
            },
            96000.0f);
    }

    static void expectSameStage(const Stage& a, const Stage& b, int lane)
    {
        using Filter = typename Stage::Filter;
        const auto same = [lane](const Filter& x, const Filter& y, const char* name) {
            for (int c = 0; c < 2; ++c)
            {
                EXPECT_TRUE(sameBits(x.x1[c], y.x1[c])) << name << " x1, lane " << lane << ", slot " << c;
                EXPECT_TRUE(sameBits(x.x2[c], y.x2[c])) << name << " x2, lane " << lane << ", slot " << c;
                EXPECT_TRUE(sameBits(x.y1[c], y.y1[c])) << name << " y1, lane " << lane << ", slot " << c;
                EXPECT_TRUE(sameBits(x.y2[c], y.y2[c])) << name << " y2, lane " << lane << ", slot " << c;
            }
        };
        same(a.m_preEmphasis, b.m_preEmphasis, "pre-emphasis");
        same(a.m_millerFilter, b.m_millerFilter, "miller");
        same(a.m_biasShiftFilter, b.m_biasShiftFilter, "bias shift");
        same(a.m_bypassLowPass, b.m_bypassLowPass, "bypass low pass");
        same(a.m_bypassHighPass, b.m_bypassHighPass, "bypass high pass");
        same(a.m_couplingFilter, b.m_couplingFilter, "coupling");
        same(a.m_deEmphasis, b.m_deEmphasis, "de-emphasis");
        same(a.m_airFilter, b.m_airFilter, "air");
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE(sameBits(a.m_biasShift[c], b.m_biasShift[c])) << "bias shift, lane " << lane << ", slot " << c;
    }

    // Lanes of (stage variant, slot): with `twoSlots` lane k is slot k % 2 of variant k / 2, else slot
    // `slot` of variant k. Inputs and supplies per lane and step; `active` the lanes that step (all
    // when every bit is set). The lanes are taken and put back every 64 steps.
    static void expectLanesLikeStages(int lanes, bool twoSlots, int slot, const std::vector<std::vector<T>>& x,
                                      const std::vector<std::vector<T>>& s, const std::vector<int>& active)
    {
        std::vector<std::unique_ptr<Stage>> single, laned;
        const int stages = twoSlots ? (lanes + 1) / 2 : lanes;
        for (int k = 0; k < stages; ++k)
        {
            single.push_back(make(k));
            laned.push_back(make(k));
        }
        const auto stageOf = [twoSlots](int k) { return twoSlots ? k / 2 : k; };
        const auto slotOf = [twoSlots, slot](int k) { return twoSlots ? k % 2 : slot; };
        Lanes group;
        const int all = (1 << lanes) - 1;
        for (std::size_t n = 0; n < x[0].size(); ++n)
        {
            if (n % 64 == 0)
            {
                if (n > 0)
                    group.put();
                group = Lanes();
                for (int k = 0; k < lanes; ++k)
                    group.take(*laned[stageOf(k)], slotOf(k));
            }
            typename Lanes::Lanes in{}, supply{};
            for (int k = 0; k < kLanes; ++k)
                supply[k] = T(1);
            for (int k = 0; k < lanes; ++k)
            {
                in[k] = x[k][n];
                supply[k] = s[k][n];
            }
            const int on = active[n] & all;
            const typename Lanes::Lanes y = on == all ? group.step(in, supply) : group.step(in, supply, on);
            // A lane no stage holds keeps away from the flush of tiny values (and from infinities).
            for (int k = lanes; k < kLanes; ++k)
                ASSERT_TRUE(std::isnormal(y[k])) << "step " << n << ", lane not taken " << k << ": " << y[k];
            for (int k = 0; k < lanes; ++k)
            {
                if (!(on & (1 << k)))
                    continue;
                const T expected = single[stageOf(k)]->process(x[k][n], s[k][n], slotOf(k));
                ASSERT_TRUE(sameBits(y[k], expected))
                    << "step " << n << ", lane " << k << ": " << y[k] << " for " << expected << " (x " << x[k][n]
                    << ", s " << s[k][n] << ")";
            }
        }
        group.put();
        for (int k = 0; k < stages; ++k)
            expectSameStage(*single[k], *laned[k], k);
        // After the put the stages go on as the plain ones (the operating points they keep included).
        for (int n = 0; n < 200; ++n)
            for (int k = 0; k < lanes; ++k)
            {
                const T v = T(0.3 * std::sin(0.05 * n + k));
                const T a = single[stageOf(k)]->process(v, s[k].back(), slotOf(k));
                const T b = laned[stageOf(k)]->process(v, s[k].back(), slotOf(k));
                ASSERT_TRUE(sameBits(a, b)) << "after the lanes, step " << n << ", lane " << k;
            }
    }

    // Per lane: a sine rising from 0.001 to 30000 (far past the table's ends) and falling back, each
    // lane at its own phase and pace; supplies at 1 on the first lane, moving on the others.
    static void signals(int lanes, std::vector<std::vector<T>>& x, std::vector<std::vector<T>>& s, int length = 2400)
    {
        x.assign(lanes, {});
        s.assign(lanes, {});
        for (int k = 0; k < lanes; ++k)
            for (int n = 0; n < length; ++n)
            {
                const int half = length / 2;
                const double level = 0.001 * std::pow(10.0, 7.5 * (n < half ? n : length - n) / half);
                x[k].push_back(T(level * std::sin((0.021 + 0.007 * k) * n + k)));
                s[k].push_back(k == 0 ? T(1) : T(0.75 + 0.3 * std::sin(0.0013 * (k + 1) * n)));
            }
    }
};
TYPED_TEST_SUITE(Tube35LanesTest, EngineInstances);

TYPED_TEST(Tube35LanesTest, EachLaneGivesItsStagesBits)
{
    using T = typename TestFixture::T;
    constexpr int kLanes = TestFixture::kLanes;
    const std::vector<T> specials = nonlinear_test::laneSpecials<T>();
    const T supplies[] = {T(0), -T(0), T(0.3), T(2), T(-1), std::numeric_limits<T>::denorm_min(),
                          std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity()};
    for (const bool baseline : {true, false})
    {
        ovxVectorUnit::forceBaseline(baseline);
        SCOPED_TRACE(baseline ? "baseline" : ovxVectorUnit::activeName());
        for (int lanes = 1; lanes <= kLanes; ++lanes)
            for (int slot = 0; slot < 2; ++slot)
            {
                SCOPED_TRACE(testing::Message() << lanes << " lanes, slot " << slot);
                std::vector<std::vector<T>> x, s;
                TestFixture::signals(lanes, x, s);
                const std::vector<int> every(x[0].size(), -1);
                TestFixture::expectLanesLikeStages(lanes, false, slot, x, s, every);
                // Special inputs and supplies on one lane at a time, in runs of their own.
                for (int where = 0; where < lanes; ++where)
                {
                    for (const T special : specials)
                    {
                        SCOPED_TRACE(testing::Message() << "input " << special << " on lane " << where);
                        std::vector<std::vector<T>> sx, ss;
                        TestFixture::signals(lanes, sx, ss, 700);
                        for (int n = 300; n < 700; n += 37)
                            sx[where][static_cast<std::size_t>(n)] = special;
                        TestFixture::expectLanesLikeStages(lanes, false, slot, sx, ss, std::vector<int>(700, -1));
                    }
                    for (const T special : supplies)
                    {
                        SCOPED_TRACE(testing::Message() << "supply " << special << " on lane " << where);
                        std::vector<std::vector<T>> sx, ss;
                        TestFixture::signals(lanes, sx, ss, 700);
                        for (int n = 0; n < 700; ++n)
                            if (n % 97 < 40)
                                ss[where][static_cast<std::size_t>(n)] = special;
                        TestFixture::expectLanesLikeStages(lanes, false, slot, sx, ss, std::vector<int>(700, -1));
                    }
                }
            }
    }
}

TYPED_TEST(Tube35LanesTest, BothSlotsOfAStageOnLanes)
{
    using T = typename TestFixture::T;
    constexpr int kLanes = TestFixture::kLanes;
    for (int lanes = 2; lanes <= kLanes; lanes += 2)
    {
        std::vector<std::vector<T>> x, s;
        TestFixture::signals(lanes, x, s);
        // Both slots of a stage at the same supply level, then at levels of their own (-0 and +0
        // among them: the memo keeps the first of two equal levels).
        TestFixture::expectLanesLikeStages(lanes, true, 0, x, std::vector<std::vector<T>>(lanes, s[0]),
                                           std::vector<int>(x[0].size(), -1));
        for (std::size_t n = 0; n < s[1].size(); ++n)
            s[1][n] = n % 50 < 25 ? -T(0) : T(0);
        TestFixture::expectLanesLikeStages(lanes, true, 0, x, s, std::vector<int>(x[0].size(), -1));
    }
}

TYPED_TEST(Tube35LanesTest, LanesKeptStillKeepTheirStages)
{
    using T = typename TestFixture::T;
    constexpr int kLanes = TestFixture::kLanes;
    for (int lanes = 2; lanes <= kLanes; ++lanes)
    {
        std::vector<std::vector<T>> x, s;
        TestFixture::signals(lanes, x, s);
        std::vector<int> active;
        unsigned state = 12345;
        for (std::size_t n = 0; n < x[0].size(); ++n)
        {
            state = state * 1103515245u + 12345u;
            // Stretches where every lane steps, and stretches of random lanes.
            active.push_back(n % 300 < 150 ? -1 : static_cast<int>(state >> 16));
        }
        for (std::size_t n = 400; n < 700; n += 29)
            s[lanes - 1][n] = T(0.5);
        TestFixture::expectLanesLikeStages(lanes, false, 1, x, s, active);
    }
}

// The double-precision input stages on the lanes (stepInputStage), two stages a set, taken channel
// by channel as a model's run loop takes them (ovxcStageLaneSet): every output bit for bit as each
// stage's processInputStage, NaN, infinite, tiny and huge inputs among them, a supply low enough
// that the plate meets its limit, and every history and bias shift as those leave them.
class Tube35InputStageLanesTest : public Tube35LanesTest<nonlinear_test::MixDown>
{
};

TEST_F(Tube35InputStageLanesTest, EachLaneGivesItsInputStagesBits)
{
    using Set = ovxcStageLaneSet<Lanes>;
    const std::vector<T> specials = nonlinear_test::laneSpecials<T>();
    for (const bool baseline : {true, false})
    {
        ovxVectorUnit::forceBaseline(baseline);
        SCOPED_TRACE(baseline ? "baseline" : ovxVectorUnit::activeName());
        for (int first = 0; first < 4; ++first)
        {
            SCOPED_TRACE(testing::Message() << "stages " << first << " and " << first + 1);
            std::unique_ptr<Stage> single[2] = {make(first), make(first + 1)};
            std::unique_ptr<Stage> laned[2] = {make(first), make(first + 1)};
            std::vector<std::vector<T>> x, s;
            signals(2, x, s, 2560);
            for (int n = 1300; n < 1800; n += 41)
                x[static_cast<std::size_t>(n / 41 % 2)][static_cast<std::size_t>(n)] =
                    specials[static_cast<std::size_t>(n / 41) % specials.size()];
            // Runs of 64 samples, channel 0's then channel 1's, a set a block of two runs.
            for (int block = 0; block < 2560 / 128; ++block)
            {
                Set set(*laned[0], *laned[1]);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 64; ++i)
                    {
                        const std::size_t n = static_cast<std::size_t>(block * 128 + c * 64 + i);
                        Lanes* lanes = set.lanes(c);
                        ASSERT_NE(lanes, nullptr);
                        const typename Lanes::Lanes y = lanes->stepInputStage(typename Lanes::Lanes{x[0][n], x[1][n]});
                        for (int k = 0; k < 2; ++k)
                        {
                            const T expected = single[k]->processInputStage(x[static_cast<std::size_t>(k)][n], c);
                            ASSERT_TRUE(sameBits(y[k], expected)) << "sample " << n << ", stage " << k << ": " << y[k]
                                                                 << " for " << expected;
                        }
                    }
            }
            for (int k = 0; k < 2; ++k)
                expectSameStage(*single[k], *laned[k], k);
        }
    }
}

} // namespace
