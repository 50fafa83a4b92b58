// Push-pull pairs stepped side by side on lanes (ovxcPushPullLanes): every output and every filter
// history bit for bit as each pair's own processPushPull leaves them, with NaN, infinite, tiny and
// huge inputs, drives that leave the tables, both channel slots, on 16-byte lanes with each vector
// unit and, where the processor has AVX2, on 32-byte lanes (stepWide).

#include "nonlinear_test_support.h"

#include "ovxVectorUnit.h"
#include "ovxcPushPullLanes.h"
#include "ovxcTube3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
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

    // The pair's filters as processPushPull steps them, both channel slots: the first that differs,
    // or nothing.
    static std::string differentHistory(const Stage& a, const Stage& b)
    {
        using Filter = typename Stage::Filter;
        const auto differs = [](const Filter& x, const Filter& y) {
            for (int c = 0; c < 2; ++c)
                if (!sameBits(x.x1[c], y.x1[c]) || !sameBits(x.x2[c], y.x2[c]) || !sameBits(x.y1[c], y.y1[c]) ||
                    !sameBits(x.y2[c], y.y2[c]))
                    return true;
            return false;
        };
        if (differs(a.m_preEmphasis[0], b.m_preEmphasis[0]))
            return "pre-emphasis a";
        if (differs(a.m_preEmphasis[1], b.m_preEmphasis[1]))
            return "pre-emphasis b";
        if (differs(a.m_airFilter, b.m_airFilter))
            return "air";
        if (differs(a.m_couplingFilter, b.m_couplingFilter))
            return "coupling";
        if (differs(a.m_deEmphasis[0], b.m_deEmphasis[0]))
            return "de-emphasis";
        return {};
    }

    // Runs `a`, `b` and the supply `s` through pairs stepped one by one and through the lanes
    // (taken and put back every 64 samples, as the amp does a run at a time) on slot c: the
    // 16-byte lanes, or with `wide` the 32-byte ones.
    // With `tinyHistories` every history of the five sections starts at a subnormal value (or at
    // the least normal one) of its own.
    static void expectLanesLikePairs(const std::vector<T>& a, const std::vector<T>& b, const std::vector<T>& s, int c,
                                     bool wide = false, bool tinyHistories = false)
    {
        using Wide = std::conditional_t<std::is_same_v<T, double>, ovxDoubleWideLanes, ovxFloatWideLanes>;
        if (wide)
            return expectLanesLikePairsOn<ovxcPushPullLanes<T, I::M, kPairs, Wide>>(a, b, s, c, tinyHistories);
        expectLanesLikePairsOn<Lanes>(a, b, s, c, tinyHistories);
    }

    static void startTiny(Stage* pairs)
    {
        const T unit = std::numeric_limits<T>::denorm_min();
        int at = 1;
        for (int k = 0; k < kPairs; ++k)
            for (auto* f : {&pairs[k].m_preEmphasis[0], &pairs[k].m_preEmphasis[1], &pairs[k].m_airFilter,
                            &pairs[k].m_couplingFilter, &pairs[k].m_deEmphasis[0]})
                for (int slot = 0; slot < 2; ++slot)
                    for (T* h : {&f->x1[slot], &f->x2[slot], &f->y1[slot], &f->y2[slot]})
                    {
                        *h = at % 7 == 0 ? std::numeric_limits<T>::min() : T(at % 2 ? 1 : -1) * unit * T(at * 9973);
                        ++at;
                    }
    }

    template <typename tLANES>
    static void expectLanesLikePairsOn(const std::vector<T>& a, const std::vector<T>& b, const std::vector<T>& s, int c,
                                       bool tinyHistories)
    {
        auto single = makePairs();
        auto laned = makePairs();
        if (tinyHistories)
        {
            startTiny(single.get());
            startTiny(laned.get());
        }
        ASSERT_TRUE(tLANES::runs(laned.get()));
        tLANES lanes;
        for (std::size_t n = 0; n < a.size(); ++n)
        {
            if (n % 64 == 0)
            {
                if (n > 0)
                {
                    lanes.put();
                    for (int k = 0; k < kPairs; ++k)
                        ASSERT_EQ(differentHistory(single[k], laned[k]), "") << "before sample " << n << ", pair " << k;
                }
                lanes.take(laned.get(), c);
            }
            T out[kPairs];
            if constexpr (tLANES::kLanes * sizeof(T) == 32)
                lanes.stepWide(a[n], b[n], s[n], out);
            else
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
            EXPECT_EQ(differentHistory(single[k], laned[k]), "") << "at the end, pair " << k;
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
    const T inf = std::numeric_limits<T>::infinity();
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T tiny = std::numeric_limits<T>::denorm_min() * T(3);
    // Special values reach the pairs after a stretch of signal: each in a run of its own, as a NaN
    // or an infinity stays in the histories.
    const T specials[] = {T(0), -T(0), tiny, -tiny, std::numeric_limits<T>::min(), T(1e4), T(-3e5), T(1e30),
                          inf, -inf, nan};
    // The 16-byte lanes with the baseline forced and with the processor's widest unit; then, on an
    // AVX2 processor, the 32-byte lanes.
    const bool wideToo = ovxVectorUnit::processorHasAvx2();
    for (const int way : {0, 1, 2})
    {
        if (way == 2 && !wideToo)
            continue;
        const bool baseline = way == 0;
        const bool wide = way == 2;
        ovxVectorUnit::forceBaseline(baseline);
        SCOPED_TRACE(wide ? "32-byte lanes" : baseline ? "baseline" : ovxVectorUnit::activeName());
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
            {
                SCOPED_TRACE(testing::Message() << "sweep, slot " << c);
                TestFixture::expectLanesLikePairs(a, b, s, c, wide);
            }
            {
                // A burst dying away through the subnormal range, where every section's flush acts;
                // then tiny inputs alone.
                std::vector<T> da, db, ds;
                for (int n = 0; n < 2600; ++n)
                {
                    const double x = n < 1800 ? 0.3 * std::sin(0.05 * n) * std::pow(0.62, n) : 0.0;
                    da.push_back(n < 1800 ? T(x) : tiny);
                    db.push_back(n < 1800 ? T(-x) : -tiny);
                    ds.push_back(T(0.9));
                }
                SCOPED_TRACE(testing::Message() << "decay, slot " << c);
                TestFixture::expectLanesLikePairs(da, db, ds, c, wide);
            }
            {
                // Histories that start subnormal, with silence and with tiny inputs.
                SCOPED_TRACE(testing::Message() << "tiny histories, slot " << c);
                TestFixture::expectLanesLikePairs(std::vector<T>(300, T(0)), std::vector<T>(300, -T(0)),
                                                  std::vector<T>(300, T(1)), c, wide, true);
                TestFixture::expectLanesLikePairs(std::vector<T>(300, tiny), std::vector<T>(300, -tiny),
                                                  std::vector<T>(300, T(0.75)), c, wide, true);
            }
            for (const T special : specials)
                for (int where = 0; where < 3; ++where)
                {
                    SCOPED_TRACE(testing::Message() << "special " << special << " on " << "abs"[where] << ", slot " << c);
                    std::vector<T> sa(a.begin(), a.begin() + 700), sb(b.begin(), b.begin() + 700),
                        ss(s.begin(), s.begin() + 700);
                    for (int n = 300; n < 700; n += 37)
                        (where == 0 ? sa : where == 1 ? sb : ss)[static_cast<std::size_t>(n)] = special;
                    TestFixture::expectLanesLikePairs(sa, sb, ss, c, wide);
                }
        }
    }
}

} // namespace
