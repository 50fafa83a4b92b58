// Push-pull pairs stepped side by side on lanes (ovxcPushPullLanes): every output and every filter
// history bit for bit as each pair's own processPushPull leaves them, with NaN, infinite, tiny and
// huge inputs, drives that leave the tables, both channel slots and each vector unit.

#include "nonlinear_test_support.h"

#include "ovxVectorUnit.h"
#include "ovxcPushPullLanes.h"
#include "ovxcTube3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using nonlinear_test::EngineInstances;

template <typename T>
bool sameBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename I>
class PushPullLanesTest : public ::testing::Test
{
protected:
    using T = typename I::T;
    using Stage = ovxcTube3<T, I::M>;
    static constexpr int kPairs = 3;
    using Lanes = ovxcPushPullLanes<T, I::M, kPairs>;

    void TearDown() override { ovxVectorUnit::forceBaseline(false); }

    // Three push-pull pairs of type 15, each with its own bias adjustment (so each reads its
    // tables elsewhere); `kind` the circuit of the last.
    static std::unique_ptr<Stage[]> makePairs(int kind = OVX_TUBE_PUSH_PULL)
    {
        auto pairs = std::make_unique<Stage[]>(kPairs);
        const float bias[kPairs] = {0.0f, -1.5f, 2.25f};
        for (int k = 0; k < kPairs; ++k)
        {
            ovxcTubeRecord r;
            Stage::setDefaultRecord(15, r);
            r.biasAdjust.value = bias[k];
            if (k == kPairs - 1)
                r.circuit.value = kind;
            pairs[k].configure(96000.0f, &r);
        }
        return pairs;
    }

    // The pair's filters as processPushPull steps them, both channel slots.
    static void expectSameHistories(Stage& a, Stage& b, int pair)
    {
        using Filter = typename Stage::Filter;
        const auto same = [pair](const Filter& x, const Filter& y, const char* name) {
            for (int c = 0; c < 2; ++c)
            {
                EXPECT_TRUE(sameBits(x.x1[c], y.x1[c])) << name << " x1, pair " << pair << ", slot " << c;
                EXPECT_TRUE(sameBits(x.x2[c], y.x2[c])) << name << " x2, pair " << pair << ", slot " << c;
                EXPECT_TRUE(sameBits(x.y1[c], y.y1[c])) << name << " y1, pair " << pair << ", slot " << c;
                EXPECT_TRUE(sameBits(x.y2[c], y.y2[c])) << name << " y2, pair " << pair << ", slot " << c;
            }
        };
        same(a.m_preEmphasis[0], b.m_preEmphasis[0], "pre-emphasis a");
        same(a.m_preEmphasis[1], b.m_preEmphasis[1], "pre-emphasis b");
        same(a.m_airFilter, b.m_airFilter, "air");
        same(a.m_couplingFilter, b.m_couplingFilter, "coupling");
        same(a.m_deEmphasis[0], b.m_deEmphasis[0], "de-emphasis");
    }

    // Runs `a`, `b` and the supply `s` through pairs stepped one by one and through the lanes
    // (taken and put back every 64 samples, as the amp does a run at a time) on slot c.
    static void expectLanesLikePairs(const std::vector<T>& a, const std::vector<T>& b, const std::vector<T>& s, int c)
    {
        auto single = makePairs();
        auto laned = makePairs();
        ASSERT_TRUE(Lanes::runs(laned.get()));
        Lanes lanes;
        for (std::size_t n = 0; n < a.size(); ++n)
        {
            if (n % 64 == 0)
            {
                if (n > 0)
                    lanes.put();
                lanes.take(laned.get(), c);
            }
            T out[kPairs];
            lanes.step(a[n], b[n], s[n], out);
            for (int k = 0; k < kPairs; ++k)
            {
                const T expected = single[k].processPushPull(a[n], b[n], s[n], c);
                ASSERT_TRUE(sameBits(out[k], expected))
                    << "sample " << n << ", pair " << k << ": " << out[k] << " for " << expected << " (a " << a[n]
                    << ", b " << b[n] << ", s " << s[n] << ")";
            }
        }
        lanes.put();
        for (int k = 0; k < kPairs; ++k)
            expectSameHistories(single[k], laned[k], k);
    }
};
TYPED_TEST_SUITE(PushPullLanesTest, EngineInstances);

TYPED_TEST(PushPullLanesTest, OnlyPushPullPairsGoOnTheLanes)
{
    EXPECT_TRUE(TestFixture::Lanes::runs(TestFixture::makePairs().get()));
    EXPECT_FALSE(TestFixture::Lanes::runs(TestFixture::makePairs(OVX_TUBE_SINGLE_ENDED).get()));
    EXPECT_FALSE(TestFixture::Lanes::runs(TestFixture::makePairs(OVX_TUBE_PLATE_FOLLOWER).get()));
}

TYPED_TEST(PushPullLanesTest, EachLaneGivesItsPairsBits)
{
    using T = typename TestFixture::T;
    // Special values reach the pairs after a stretch of signal.
    const std::vector<T> specials = nonlinear_test::laneSpecials<T>();
    for (const bool baseline : {true, false})
    {
        ovxVectorUnit::forceBaseline(baseline);
        SCOPED_TRACE(baseline ? "baseline" : ovxVectorUnit::activeName());
        for (int c = 0; c < 2; ++c)
        {
            // A sine rising from 0.001 to 300 (far past both ends of the tables), then falling, the
            // supply level moving between 0.55 and 1.1.
            std::vector<T> a, b, s;
            for (int n = 0; n < 3000; ++n)
            {
                const double level = 0.001 * std::pow(10.0, 5.5 * (n < 1500 ? n : 3000 - n) / 1500.0);
                const double x = level * std::sin(0.031 * n);
                a.push_back(T(x));
                b.push_back(T(-0.9 * x + 0.01 * std::cos(0.17 * n)));
                s.push_back(T(0.825 + 0.275 * std::sin(0.0021 * n)));
            }
            SCOPED_TRACE(testing::Message() << "sweep, slot " << c);
            TestFixture::expectLanesLikePairs(a, b, s, c);
            for (const T special : specials)
                for (int where = 0; where < 3; ++where)
                {
                    SCOPED_TRACE(testing::Message() << "special " << special << " on " << "abs"[where] << ", slot " << c);
                    std::vector<T> sa(a.begin(), a.begin() + 700), sb(b.begin(), b.begin() + 700),
                        ss(s.begin(), s.begin() + 700);
                    for (int n = 300; n < 700; n += 37)
                        (where == 0 ? sa : where == 1 ? sb : ss)[static_cast<std::size_t>(n)] = special;
                    TestFixture::expectLanesLikePairs(sa, sb, ss, c);
                }
        }
    }
}

} // namespace
