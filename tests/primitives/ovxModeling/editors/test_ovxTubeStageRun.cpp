// Test signals through a tube stage outside the chain: each circuit kind's path (the single-ended
// one ending in the 30 Hz high pass) against the stage's own operations on a twin, what a silent
// run leaves, and the kinds that pass unchanged.

#include "ovxTubeStageRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using Stage = ovxcTube3<float, 0>;

// Loads the defaults for the type and then overwrites the circuit before configure() sees the
// record, so a type can be paired with a circuit that is not its default.
std::unique_ptr<Stage> configured(int type, int kind, float rate = 44100.0f)
{
    auto stage = std::make_unique<Stage>();
    ovxcTubeRecord record;
    Stage::setDefaultRecord(type, record);
    record.circuit = kind;
    stage->configure(rate, &record);
    return stage;
}

std::vector<float> sine(int count, float hz, float peak, float rate = 44100.0f)
{
    std::vector<float> x(count);
    for (int i = 0; i < count; ++i)
        x[i] = peak * std::sin(6.2831853f * hz * i / rate);
    return x;
}

TEST(TubeStageRun, EachKindFollowsItsPath)
{
    const struct
    {
        const char* what;
        int type, kind;
    } cases[] = {
        {"triode plate follower", 0, OVX_TUBE_PLATE_FOLLOWER},
        {"pentode push-pull", 3, OVX_TUBE_PUSH_PULL},
        {"pentode single ended", 3, OVX_TUBE_SINGLE_ENDED},
        {"triode single ended", 1, OVX_TUBE_SINGLE_ENDED},
    };
    for (const auto& c : cases)
    {
        // Processing changes the filters and the rest value inside a stage, so the expected
        // samples need a second stage with the same configuration and the same input history.
        auto stage = configured(c.type, c.kind);
        auto twin = configured(c.type, c.kind);
        // The shared high pass keeps its history from earlier runs; a silent run only re-designs it.
        ovxcGenfilter<float, 0> highPass = ovxStageBlockHighPass();
        // This is a copy, taken before the silent run below and designed with the same rate,
        // cutoff and Q, so stepping it leaves the shared filter alone. Only the single-ended case
        // uses it.
        highPass.initHighPass(44100.0f, 30.0f, 0.5f);
        // A null block runs the stage on silence: 4410 samples are 0.1 s at 44100 Hz.
        ovxRunStageBlock(*stage, nullptr, 4410);
        std::vector<float> block = sine(2048, 440.0f, 0.5f);
        const std::vector<float> input = block;
        ovxRunStageBlock(*stage, block.data(), static_cast<int>(block.size()));

        // The same path on the twin, step by step.
        bool restSet = false;
        float rest = 0.0f;
        // Yields one expected sample per call and advances the twin, so it has to be called
        // exactly once per sample and in order.
        auto step = [&](float x) {
            switch (c.kind)
            {
            case OVX_TUBE_PLATE_FOLLOWER:
                return twin->process(x, 1.0f, 0);
            case OVX_TUBE_SINGLE_ENDED:
                return highPass.processBiquad(ovxRunStageStep(*twin, x, 1.0f, 0), 0);
            default:
            {
                // Table positions are (voltage - L) * P, with L the table's low end and P the
                // inverse of its step.
                const float L = twin->m_tables.m_low, P = twin->m_tables.m_invStep;
                const float a = twin->m_preEmphasis[0].processBiquad(x, 0);
                // The second half gets the inverted input through its own filter, because each
                // filter keeps its own history.
                const float b = twin->m_preEmphasis[1].processBiquad(-x, 0);
                const float v = twin->m_tables.lookupPosition((twin->m_bias[0][0] + a - L) * P, 0) -
                                twin->m_tables.lookupPosition((twin->m_bias[0][0] + b - L) * P, 0);
                // The first sample fixes the reference for all later ones. Here it comes from the
                // silent lead-in, where both halves read the same position and the difference is
                // 0.
                if (!restSet)
                    rest = v, restSet = true;
                const float w = twin->m_couplingFilter.processFirstOrder(v - rest, 0);
                return -twin->m_airFilter.processBiquad(twin->m_deEmphasis[0].processBiquad(w, 0), 0);
            }
            }
        };
        // Matches the 4410 silent samples the stage has run; with another count the filter
        // histories could differ and the exact comparison below could fail.
        for (int i = 0; i < 4410; ++i)
            step(0.0f);
        float peak = 0.0f;
        for (size_t i = 0; i < block.size(); ++i)
        {
            // The comparison is exact, so the twin must do the same float operations in the same
            // order.
            ASSERT_EQ(block[i], step(input[i])) << c.what << " sample " << i;
            peak = std::max(peak, std::fabs(block[i]));
        }
        // Without this, two silent outputs would also count as a match.
        EXPECT_GT(peak, 1e-3f) << c.what << ": the stage passes signal";
        // Catches an infinity, which compares equal to itself; a NaN would already have failed the
        // comparison above.
        EXPECT_TRUE(std::isfinite(peak)) << c.what;
    }
}

TEST(TubeStageRun, OtherKindsPassTheBlockUnchanged)
{
    for (int kind : {1, 4, -1, 99})
    {
        auto stage = configured(0, kind);
        std::vector<float> block = sine(512, 1000.0f, 0.3f);
        const std::vector<float> input = block;
        ovxRunStageBlock(*stage, block.data(), 512);
        EXPECT_EQ(block, input) << kind;
    }
}

TEST(TubeStageRun, APushPullStageAtRestTakesAZeroReference)
{
    auto stage = configured(3, OVX_TUBE_PUSH_PULL);
    // Confirms that configuring leaves the flag clear, so the run below must be what sets it.
    ASSERT_FALSE(stage->m_restOutputSet);
    ovxRunStageBlock(*stage, nullptr, 100);
    EXPECT_TRUE(stage->m_restOutputSet);
    EXPECT_EQ(stage->m_restOutput, 0.0f) << "both halves read the same table position";
    std::vector<float> silence(64, 0.0f);
    ovxRunStageBlock(*stage, silence.data(), 64);
    // The comparison is by value, so a negative zero from an inverted output still equals 0.
    EXPECT_EQ(silence, std::vector<float>(64, 0.0f));
}

TEST(TubeStageRun, ASilentRunDesignsTheHighPassForTheStagesRateAndWritesNothing)
{
    const struct
    {
        float rate;
        int count;
    } cases[] = {{48000.0f, 0}, {96000.0f, -5}, {44100.0f, 10}};
    // Each rate differs from the one before it, so coefficients left over from an earlier case
    // cannot satisfy the checks, even where the count is 0 or negative.
    for (const auto& c : cases)
    {
        auto stage = configured(3, OVX_TUBE_SINGLE_ENDED, c.rate);
        ovxRunStageBlock(*stage, nullptr, c.count);
        ovxcGenfilter<float, 0> expected(1, 44100.0f);
        expected.initHighPass(c.rate, 30.0f, 0.5f);
        const auto& highPass = ovxStageBlockHighPass();
        EXPECT_EQ(highPass.nb0, expected.nb0) << c.rate;
        EXPECT_EQ(highPass.na1, expected.na1) << c.rate;
        EXPECT_EQ(highPass.na2, expected.na2) << c.rate;
    }
    // A count of 0 leaves the stage untouched: its first sample still sets the rest.
    auto stage = configured(0, OVX_TUBE_PLATE_FOLLOWER);
    ovxRunStageBlock(*stage, nullptr, 0);
    EXPECT_FALSE(stage->m_restOutputSet);
    ovxRunStageBlock(*stage, nullptr, 1);
    EXPECT_TRUE(stage->m_restOutputSet);
}

}  // namespace
