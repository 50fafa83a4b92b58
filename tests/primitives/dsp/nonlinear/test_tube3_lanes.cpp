// The two channel slots of one tube stage stepped side by side on lanes (ovxcTube3Lanes): every
// output, every filter history, the bias shifts and the oversampling state bit for bit as the
// stage's own process, processOversampled and processOversampledFlushed leave them channel after
// channel, with NaN, infinite, zero, subnormal and huge inputs and supply levels, drives that leave
// the tables, anchors outside them, the first sample after a configure, and each vector unit.

#include "nonlinear_test_support.h"

#include "ovxVectorUnit.h"
#include "ovxcTube3.h"
#include "ovxcTube3Lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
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

enum class Step
{
    plain,
    oversampled,
    oversampledFlushed,
};

const char* nameOf(Step step)
{
    return step == Step::plain ? "process" : step == Step::oversampled ? "processOversampled" : "processOversampledFlushed";
}

template <typename I>
class Tube3LanesTest : public ::testing::Test
{
protected:
    using T = typename I::T;
    using Stage = ovxcTube3<T, I::M>;
    using Lanes = ovxcTube3Lanes<T, I::M>;
    using V = typename Lanes::Lanes;

    void TearDown() override { ovxVectorUnit::forceBaseline(false); }

    struct Config
    {
        const char* name;
        int type;
        std::function<void(ovxcTubeRecord&)> edit;
    };

    // Triodes and a pentode as plate followers, a single-ended stage, the sagged table apart from
    // the full one, bias adjustments that move the anchors, one that puts them outside the tables.
    static std::vector<Config> configs()
    {
        return {
            {"triode", 16, {}},
            {"triode, sagged table apart", 16, [](ovxcTubeRecord& r) { r.secondSupplyFactor = 0.6f; }},
            {"triode, biased up", 16, [](ovxcTubeRecord& r) { r.biasAdjust.value = 0.8f; }},
            {"triode, type 5", 5, [](ovxcTubeRecord& r) { r.secondSupplyFactor = 1.0f; }},
            {"single-ended", 14, {}},
            {"pentode", 15, [](ovxcTubeRecord& r) { r.circuit.value = OVX_TUBE_PLATE_FOLLOWER; }},
            {"anchors outside the tables", 16, [](ovxcTubeRecord& r) { r.biasAdjust.value = -4000.0f; }},
        };
    }

    static std::unique_ptr<Stage> make(const Config& config)
    {
        return nonlinear_test::makeStage<Stage>(config.type, config.edit, 96000.0f);
    }

    static T scalarStep(Stage& stage, Step step, T x, T s, int c)
    {
        switch (step)
        {
        case Step::plain: return stage.process(x, s, c);
        case Step::oversampled: return stage.processOversampled(x, s, c);
        default: return stage.processOversampledFlushed(x, s, c);
        }
    }

    static V laneStep(Lanes& lanes, Step step, V x, V s)
    {
        switch (step)
        {
        case Step::plain: return lanes.step(x, s);
        case Step::oversampled: return lanes.stepOversampled(x, s);
        default: return lanes.stepOversampledFlushed(x, s);
        }
    }

    // Every filter of the stage, both channel slots, and the per-channel state.
    static void expectSameState(const Stage& a, const Stage& b)
    {
        using Filter = typename Stage::Filter;
        const auto same = [](const Filter& x, const Filter& y, const char* name, int k) {
            for (int c = 0; c < 2; ++c)
            {
                EXPECT_TRUE(sameBits(x.x1[c], y.x1[c])) << name << "[" << k << "] x1, slot " << c;
                EXPECT_TRUE(sameBits(x.x2[c], y.x2[c])) << name << "[" << k << "] x2, slot " << c;
                EXPECT_TRUE(sameBits(x.y1[c], y.y1[c])) << name << "[" << k << "] y1, slot " << c;
                EXPECT_TRUE(sameBits(x.y2[c], y.y2[c])) << name << "[" << k << "] y2, slot " << c;
            }
        };
        for (int k = 0; k < 2; ++k)
        {
            same(a.m_preEmphasis[k], b.m_preEmphasis[k], "pre-emphasis", k);
            same(a.m_deEmphasis[k], b.m_deEmphasis[k], "de-emphasis", k);
            same(a.m_bypassLowPass[k], b.m_bypassLowPass[k], "bypass low pass", k);
            same(a.m_bypassHighPass[k], b.m_bypassHighPass[k], "bypass high pass", k);
            same(a.m_biasShiftLowPass[k], b.m_biasShiftLowPass[k], "bias-shift low pass", k);
            same(a.m_tiltShelf[k], b.m_tiltShelf[k], "tilt shelf", k);
        }
        for (int k = 0; k < 3; ++k)
        {
            same(a.m_millerFilter[k], b.m_millerFilter[k], "Miller", k);
            same(a.m_decimationFilter[k], b.m_decimationFilter[k], "decimation", k);
        }
        same(a.m_couplingFilter, b.m_couplingFilter, "coupling", 0);
        same(a.m_bypassShelf, b.m_bypassShelf, "bypass shelf", 0);
        same(a.m_airFilter, b.m_airFilter, "air", 0);
        same(a.m_biasHighPass, b.m_biasHighPass, "bias high pass", 0);
        same(a.m_biasLowPass, b.m_biasLowPass, "bias low pass", 0);
        same(a.m_biasShiftHighPass, b.m_biasShiftHighPass, "bias-shift high pass", 0);
        same(a.m_slowLowPass, b.m_slowLowPass, "slow low pass", 0);
        same(a.m_pairFilter, b.m_pairFilter, "pair", 0);
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE(sameBits(a.m_biasShift[c], b.m_biasShift[c])) << "bias shift, slot " << c;
        for (int k = 0; k < 8; ++k)
            EXPECT_TRUE(sameBits(a.m_oversamplingState[k], b.m_oversamplingState[k])) << "oversampling state " << k;
        EXPECT_TRUE(sameBits(a.m_restOutput, b.m_restOutput));
        EXPECT_TRUE(sameBits(a.m_restRelative, b.m_restRelative));
    }

    // x[c] and s[c] (c = 0, 1) through a stage stepped channel after channel, frame by frame, and
    // through a second stage on the lanes (taken and put back every 64 frames, as an owner does a
    // block at a time). Neither lanes take a stage before its first sample after a configure, so
    // that frame runs channel after channel on both.
    static void expectLanesLikeStage(const Config& config, Step step, const std::vector<T> (&x)[2],
                                     const std::vector<T> (&s)[2])
    {
        auto single = make(config);
        auto laned = make(config);
        Lanes lanes;
        ASSERT_FALSE(lanes.take(*laned, step != Step::plain)) << "a stage before its first sample";
        bool taken = false;
        for (std::size_t n = 0; n < x[0].size(); ++n)
        {
            if (n % 64 == 0 && n > 0)
            {
                if (taken)
                    lanes.put();
                taken = lanes.take(*laned, step != Step::plain);
                ASSERT_TRUE(taken);
            }
            T out[2];
            if (taken)
            {
                const V y = laneStep(lanes, step, V{x[0][n], x[1][n]}, V{s[0][n], s[1][n]});
                out[0] = y[0];
                out[1] = y[1];
            }
            else
                for (int c = 0; c < 2; ++c)
                    out[c] = scalarStep(*laned, step, x[c][n], s[c][n], c);
            for (int c = 0; c < 2; ++c)
            {
                const T expected = scalarStep(*single, step, x[c][n], s[c][n], c);
                ASSERT_TRUE(sameBits(out[c], expected))
                    << "frame " << n << ", channel " << c << ": " << out[c] << " for " << expected << " (x "
                    << x[c][n] << ", s " << s[c][n] << ")";
            }
        }
        if (taken)
            lanes.put();
        expectSameState(*single, *laned);
    }
};
TYPED_TEST_SUITE(Tube3LanesTest, EngineInstances);

TYPED_TEST(Tube3LanesTest, EachLaneGivesItsChannelsBits)
{
    using T = typename TestFixture::T;
    // Special values reach the stage after a stretch of signal.
    const std::vector<T> specials = nonlinear_test::laneSpecials<T>();
    for (const bool baseline : {true, false})
    {
        ovxVectorUnit::forceBaseline(baseline);
        SCOPED_TRACE(baseline ? "baseline" : ovxVectorUnit::activeName());
        for (const auto& config : TestFixture::configs())
            for (const Step step : {Step::plain, Step::oversampled, Step::oversampledFlushed})
            {
                SCOPED_TRACE(testing::Message() << config.name << ", " << nameOf(step));
                // Channel 0: a sine rising from 0.001 to 300 (far past both ends of the tables), then
                // falling; channel 1: noise around a slower sine, quieter; the supply levels moving
                // between 0.55 and 1.1, apart on the two channels.
                std::vector<T> x[2], s[2];
                std::uint32_t state = 99u;
                for (int n = 0; n < 2000; ++n)
                {
                    const double level = 0.001 * std::pow(10.0, 5.5 * (n < 1000 ? n : 2000 - n) / 1000.0);
                    x[0].push_back(T(level * std::sin(0.031 * n)));
                    state = state * 1664525u + 1013904223u;
                    const double noise = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
                    x[1].push_back(T(0.2 * level * std::sin(0.0071 * n) + 0.05 * noise));
                    s[0].push_back(T(0.825 + 0.275 * std::sin(0.0021 * n)));
                    s[1].push_back(T(0.825 - 0.275 * std::cos(0.0057 * n)));
                }
                {
                    SCOPED_TRACE("sweep");
                    TestFixture::expectLanesLikeStage(config, step, x, s);
                }
                for (const T special : specials)
                    for (int where = 0; where < 4; ++where)
                    {
                        SCOPED_TRACE(testing::Message() << "special " << special << " on " << (where < 2 ? "x" : "s")
                                                        << "[" << where % 2 << "]");
                        std::vector<T> sx[2], ss[2];
                        for (int c = 0; c < 2; ++c)
                        {
                            sx[c].assign(x[c].begin(), x[c].begin() + 600);
                            ss[c].assign(s[c].begin(), s[c].begin() + 600);
                        }
                        for (int n = 300; n < 600; n += 37)
                            (where < 2 ? sx : ss)[where % 2][static_cast<std::size_t>(n)] = special;
                        TestFixture::expectLanesLikeStage(config, step, sx, ss);
                    }
            }
    }
}

// The first sample after a configure may be the lanes' first too when another channel took it:
// a stage reconfigured after a stretch of signal waits for its first sample again.
TYPED_TEST(Tube3LanesTest, AReconfiguredStageWaitsForItsFirstSample)
{
    using T = typename TestFixture::T;
    using Stage = typename TestFixture::Stage;
    auto stage = TestFixture::make(TestFixture::configs()[0]);
    typename TestFixture::Lanes lanes;
    EXPECT_FALSE(lanes.take(*stage, false));
    stage->process(T(0.1), T(1), 0);
    EXPECT_TRUE(lanes.take(*stage, false));
    lanes.put();
    ovxcTubeRecord r;
    Stage::setDefaultRecord(16, r);
    stage->configure(96000.0f, &r);
    EXPECT_FALSE(lanes.take(*stage, true));
}

} // namespace
