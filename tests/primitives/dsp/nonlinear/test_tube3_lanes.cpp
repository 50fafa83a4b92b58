// Tube stages stepped side by side on lanes (ovxcTube3Lanes), the two channel slots of one stage
// or several stages a lane each: every output, every filter history, the bias shifts and the
// oversampling state bit for bit as the stage's own process, processOversampled and
// processOversampledFlushed leave them, with NaN, infinite, zero, subnormal and huge inputs and
// supply levels, drives that leave the tables, anchors outside them, the first sample after a
// configure, lanes taken and put back at their own frames, and each vector unit.

#include "nonlinear_test_support.h"

#include "ovxVectorUnit.h"
#include "ovxcTube3.h"
#include "ovxcStageLaneSet.h"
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

// Several stages on the lanes of one vector, each lane its own stage and channel slot, taken and
// put back at their own frames (as an owner skews them a run apart): every lane gives its stage's
// own bits for the frames it holds the stage, a cleared lane (before its take, after its put)
// steps finite numbers while given zeros, and every stage is left as stepping it alone leaves it.
template <typename I>
class Tube3StagesOnLanesTest : public Tube3LanesTest<I>
{
protected:
    using Base = Tube3LanesTest<I>;
    using T = typename Base::T;
    using Stage = typename Base::Stage;
    using Lanes = typename Base::Lanes;
    using V = typename Base::V;
    static constexpr int kLanes = Lanes::kLanes;

    // x[l], s[l] for lane l through stage l (config (first + l) of configs(), slot l % 2): lane l
    // holds its stage from frame take[l] to frame put[l] (exclusive); outside that window both
    // the stage alone and its twin run the scalar step. The first frame of every stage runs alone
    // (its rest output), and a take before it must fail.
    static void expectStagesOnLanes(int first, Step step, const std::vector<std::vector<T>>& x,
                                    const std::vector<std::vector<T>>& s, const int (&take)[kLanes],
                                    const int (&put)[kLanes])
    {
        const auto configs = Base::configs();
        std::vector<std::unique_ptr<Stage>> single, laned;
        for (int l = 0; l < kLanes; ++l)
        {
            const auto& config = configs[static_cast<std::size_t>(first + l) % configs.size()];
            single.push_back(Base::make(config));
            laned.push_back(Base::make(config));
        }
        Lanes lanes;
        lanes.clear(step != Step::plain);
        for (int l = 0; l < kLanes; ++l)
            ASSERT_FALSE(lanes.takeLane(l, *laned[static_cast<std::size_t>(l)], l % 2)) << "lane " << l << " before its first sample";
        bool held[kLanes] = {};
        const std::size_t frames = x[0].size();
        for (std::size_t n = 0; n < frames; ++n)
        {
            V in{}, level{};
            for (int l = 0; l < kLanes; ++l)
            {
                const int at = static_cast<int>(n);
                if (at == put[l] && held[l])
                {
                    lanes.putLane(l);
                    held[l] = false;
                }
                if (at == take[l])
                {
                    ASSERT_TRUE(lanes.takeLane(l, *laned[static_cast<std::size_t>(l)], l % 2)) << "lane " << l;
                    held[l] = true;
                }
                in[l] = held[l] ? x[static_cast<std::size_t>(l)][n] : T(0);
                level[l] = held[l] ? s[static_cast<std::size_t>(l)][n] : T(1);
            }
            const V y = Base::laneStep(lanes, step, in, level);
            for (int l = 0; l < kLanes; ++l)
            {
                const std::size_t k = static_cast<std::size_t>(l);
                const int c = l % 2;
                const T expected = Base::scalarStep(*single[k], step, x[k][n], s[k][n], c);
                const T got = held[l] ? y[l] : Base::scalarStep(*laned[k], step, x[k][n], s[k][n], c);
                if (!held[l])
                {
                    ASSERT_TRUE(std::isfinite(y[l])) << "frame " << n << ", cleared lane " << l << ": " << y[l];
                }
                ASSERT_TRUE(sameBits(got, expected)) << "frame " << n << ", lane " << l << ": " << got << " for "
                                                     << expected << " (x " << x[k][n] << ", s " << s[k][n] << ")";
            }
        }
        for (int l = 0; l < kLanes; ++l)
            if (held[l])
                lanes.putLane(l);
        for (int l = 0; l < kLanes; ++l)
        {
            SCOPED_TRACE(testing::Message() << "stage of lane " << l);
            Base::expectSameState(*single[static_cast<std::size_t>(l)], *laned[static_cast<std::size_t>(l)]);
        }
    }
};
TYPED_TEST_SUITE(Tube3StagesOnLanesTest, EngineInstances);

TYPED_TEST(Tube3StagesOnLanesTest, EachLaneGivesItsStagesBits)
{
    using T = typename TestFixture::T;
    constexpr int kLanes = TestFixture::kLanes;
    const T inf = std::numeric_limits<T>::infinity();
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T tiny = std::numeric_limits<T>::denorm_min() * T(3);
    const T specials[] = {T(0), -T(0), tiny, -tiny, std::numeric_limits<T>::min(), T(1e4), T(-3e5), T(1e30),
                          inf, -inf, nan};
    // Skewed windows: lane l from frame 1 + 40 l to 900 - 40 l, then one lane taken again later.
    int take[kLanes], put[kLanes];
    for (int l = 0; l < kLanes; ++l)
    {
        take[l] = 1 + 40 * l;
        put[l] = 900 - 40 * l;
    }
    const int configCount = static_cast<int>(TestFixture::configs().size());
    for (const bool baseline : {true, false})
    {
        ovxVectorUnit::forceBaseline(baseline);
        SCOPED_TRACE(baseline ? "baseline" : ovxVectorUnit::activeName());
        for (int first = 0; first < configCount; ++first)
            for (const Step step : {Step::plain, Step::oversampled, Step::oversampledFlushed})
            {
                SCOPED_TRACE(testing::Message() << "stages from " << TestFixture::configs()[static_cast<std::size_t>(first)].name
                                                << ", " << nameOf(step));
                // Each lane its own signal: sines rising from 0.001 to 300 (past both ends of the
                // tables) at different rates, noise on odd lanes, supply levels apart.
                std::vector<std::vector<T>> x(kLanes), s(kLanes);
                std::uint32_t state = 7u + static_cast<std::uint32_t>(first);
                for (int n = 0; n < 1000; ++n)
                    for (int l = 0; l < kLanes; ++l)
                    {
                        const double level = 0.001 * std::pow(10.0, 5.5 * (n < 500 ? n : 1000 - n) / 500.0) / (1 + l);
                        state = state * 1664525u + 1013904223u;
                        const double noise = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
                        x[static_cast<std::size_t>(l)].push_back(
                            T(level * std::sin((0.013 + 0.007 * l) * n) + (l % 2 ? 0.05 * noise : 0.0)));
                        s[static_cast<std::size_t>(l)].push_back(T(0.825 + 0.275 * std::sin((0.0021 + 0.001 * l) * n)));
                    }
                {
                    SCOPED_TRACE("sweep");
                    TestFixture::expectStagesOnLanes(first, step, x, s, take, put);
                }
                for (const T special : specials)
                    for (int lane = 0; lane < kLanes; ++lane)
                    {
                        SCOPED_TRACE(testing::Message() << "special " << special << " on lane " << lane);
                        std::vector<std::vector<T>> sx = x;
                        for (int n = 300; n < 600; n += 37)
                            sx[static_cast<std::size_t>(lane)][static_cast<std::size_t>(n)] = special;
                        TestFixture::expectStagesOnLanes(first, step, sx, s, take, put);
                    }
            }
    }
}

// The two-slot form still serves a stage whose two channels step side by side: take() and put()
// are takeLane/putLane of slots 0 and 1 on lanes 0 and 1, the other lanes cleared.
TYPED_TEST(Tube3StagesOnLanesTest, TakeIsBothSlotsOfOneStage)
{
    using T = typename TestFixture::T;
    using V = typename TestFixture::V;
    auto a = TestFixture::make(TestFixture::configs()[1]);
    auto b = TestFixture::make(TestFixture::configs()[1]);
    for (int c = 0; c < 2; ++c)
    {
        a->process(T(0.1), T(1), c);
        b->process(T(0.1), T(1), c);
    }
    typename TestFixture::Lanes pair, lanes;
    ASSERT_TRUE(pair.take(*a, false));
    lanes.clear(false);
    ASSERT_TRUE(lanes.takeLane(0, *b, 0));
    ASSERT_TRUE(lanes.takeLane(1, *b, 1));
    for (int n = 0; n < 200; ++n)
    {
        const V x{T(0.3 * std::sin(0.05 * n)), T(-0.2 * std::cos(0.03 * n))};
        const V s = ovxcLaneMath<T>::all(T(0.9));
        const V p = pair.step(x, s), q = lanes.step(x, s);
        for (int l = 0; l < TestFixture::kLanes; ++l)
            ASSERT_TRUE(sameBits(p[l], q[l])) << "frame " << n << ", lane " << l;
    }
    pair.put();
    lanes.put();
    TestFixture::expectSameState(*a, *b);
}

// A set of stages of one model stepped on the lanes channel after channel, as a model's sample
// loop runs a block: a set a block, each channel's run taken at its first sample and put back at
// the next channel's (or the set's end). Every stage gives its own bits on every channel,
// including the blocks in which a stage has still to take its rest output (the first after its
// configure, and one reconfigured in the middle), where every stage of the set runs alone.
TYPED_TEST(Tube3StagesOnLanesTest, ASetTakesEachChannelAtItsFirstSample)
{
    using T = typename TestFixture::T;
    using Stage = typename TestFixture::Stage;
    using Set = ovxcStageLaneSet<typename TestFixture::Lanes>;
    using V = typename Set::Lanes;
    const auto configs = TestFixture::configs();
    std::unique_ptr<Stage> single[2], laned[2];
    for (int k = 0; k < 2; ++k)
    {
        single[k] = TestFixture::make(configs[static_cast<std::size_t>(2 * k)]);
        laned[k] = TestFixture::make(configs[static_cast<std::size_t>(2 * k)]);
    }
    constexpr int kRun = 64;
    bool ready = false;
    int alone = 0;
    for (const bool baseline : {true, false})
    {
        ovxVectorUnit::forceBaseline(baseline);
        SCOPED_TRACE(baseline ? "baseline" : ovxVectorUnit::activeName());
        for (int block = 0; block < 8; ++block)
        {
            if (block == 4)
            {
                // The second stage reconfigured between blocks: its next first sample is to come.
                ovxcTubeRecord r;
                Stage::setDefaultRecord(16, r);
                single[1]->configure(96000.0f, &r);
                laned[1]->configure(96000.0f, &r);
            }
            Set set(*laned[0], *laned[1]);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kRun; ++i)
                {
                    const int n = (block * 2 + c) * kRun + i;
                    V x{}, s{};
                    for (int k = 0; k < 2; ++k)
                    {
                        x[k] = T(0.05 * (1 + k) * std::pow(10.0, (n % 400) / 200.0) * std::sin((0.02 + 0.01 * k) * n));
                        s[k] = T(0.85 + 0.2 * std::sin((0.003 + 0.002 * k) * n + c));
                    }
                    // A channel's run goes on the lanes when every stage has had its first sample
                    // after a configure by the run's start, and only then.
                    if (i == 0)
                        ready = laned[0]->m_restOutputSet && laned[1]->m_restOutputSet;
                    typename TestFixture::Lanes* lanes = set.lanes(c);
                    ASSERT_EQ(lanes != nullptr, ready) << "block " << block << ", channel " << c << ", frame " << i;
                    alone += i == 0 && lanes == nullptr;
                    V y{};
                    for (int k = 0; k < 2; ++k)
                        y[k] = lanes ? T(0) : laned[k]->process(x[k], s[k], c);
                    if (lanes)
                        y = lanes->step(x, s);
                    for (int k = 0; k < 2; ++k)
                    {
                        const T expected = single[k]->process(x[k], s[k], c);
                        ASSERT_TRUE(sameBits(y[k], expected)) << "block " << block << ", channel " << c << ", frame "
                                                             << i << ", stage " << k << ": " << y[k] << " for "
                                                             << expected;
                    }
                }
        }
    }
    // Channel 0's run ran alone in the first block and in the block after each reconfigure (one a
    // pass).
    EXPECT_EQ(alone, 3);
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(testing::Message() << "stage " << k);
        TestFixture::expectSameState(*single[k], *laned[k]);
    }
}

} // namespace
