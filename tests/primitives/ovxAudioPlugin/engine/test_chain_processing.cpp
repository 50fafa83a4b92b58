// One pass of the chain: levels, overload and silence tests, routing with splitters and merge,
// mono fold, module output levels, meters, normalisers and the output limiter.

#include "ovxGuideSource.h"
#include "ovxTestModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using Gain = ovxTestGainModule<float, 0>;

constexpr int kGain = 0;   // catalogue indices of the test engine
constexpr int kMono = 1;
constexpr int kSplitA = 2;
constexpr int kSplitB = 3;
constexpr int kMerge = 4;

struct ChainFixture : ::testing::Test, ovxTestEngineHarness<ovxTestEngine<float, 0>>
{
    Gain* append(int index) { return static_cast<Gain*>(engine.appendModule(index)); }
    // Takes the module's fades out of the way.
    static void settle(ovxcModuleCore<float, 0>* module)
    {
        ovxcSampleBuffer<float> b[2];
        b[0].grow(8192);
        b[1].grow(8192);
        module->applyFades(b, 8192, 2, true);
        module->applyFades(b, 8192, 2, false);
    }
    static std::vector<float> constant(int n, float v) { return std::vector<float>(static_cast<std::size_t>(n), v); }
    // The input level after 300 blocks of 64 frames whose loudest sample is `peak`, played from 0 dB
    // with the input normaliser switched on.
    float normalisedInputLevel(float peak)
    {
        engine.setFloat(202, 0.0f);
        engine.resetInputNormalizer();
        engine.setNormalizeInput(true);
        for (int block = 0; block < 300; ++block)
        {
            auto left = constant(64, peak * 0.5f), right = constant(64, peak * 0.5f);
            left[3] = peak;
            engine.runChain(left.data(), right.data(), 64);
        }
        return engine.getInputLevelDb();
    }
    // Splitter A, a gain of 2 (x), splitter B, a gain of 3 (y) and the merge appended, fades out of
    // the way.
    struct Split
    {
        Gain* x;
        Gain* y;
        utl_splitter_merge<float, 0>* merge;
    };
    Split appendSplit()
    {
        settle(engine.appendModule(kSplitA));
        Gain* x = append(kGain);
        settle(engine.appendModule(kSplitB));
        Gain* y = append(kGain);
        auto* merge = static_cast<utl_splitter_merge<float, 0>*>(engine.appendModule(kMerge));
        x->m_record.gain = 2.0f;
        y->m_record.gain = 3.0f;
        settle(x);
        settle(y);
        return {x, y, merge};
    }
};

}  // namespace

TEST_F(ChainFixture, EmptyChainAppliesInputAndOutputGain)
{
    engine.setFloat(202, 6.0f);
    engine.setFloat(28, -3.0f);
    auto left = constant(64, 0.1f), right = constant(64, -0.2f);
    engine.runChain(left.data(), right.data(), 64);
    const float gain = expf(6.0f / 8.656f) * expf(-3.0f / 8.656f);
    EXPECT_NEAR(left[10], 0.1f * gain, 1e-6f);
    EXPECT_NEAR(right[63], -0.2f * gain, 1e-6f);
    EXPECT_NEAR(engine.getInputMeterValue(), 0.02f, 1e-7f);  // 0.1 x peak 0.2 from 0
}

// The output meter takes the peak of the block as it leaves, with the output gain at 0 dB and
// away from it.
TEST_F(ChainFixture, OutputMeterFollowsTheBlockAsItLeaves)
{
    Gain* module = append(kGain);
    settle(module);
    float meter = 0.0f;
    for (float db : {0.0f, 6.0f, 0.0f, -3.0f})
    {
        engine.setFloat(28, db);
        auto left = constant(32, 0.25f), right = constant(32, -0.5f);
        right[9] = 0.75f;
        engine.runChain(left.data(), right.data(), 32);
        const float gain = db == 0.0f ? 1.0f : expf(db / 8.656f);
        EXPECT_FLOAT_EQ(left[3], 0.25f * gain) << db;
        EXPECT_FLOAT_EQ(right[9], 0.75f * gain) << db;
        meter = 0.1f * (0.75f * gain) + 0.9f * meter;
        EXPECT_NEAR(engine.getOutputMeterValue(), meter, 1e-6f) << db;
    }
}

TEST_F(ChainFixture, OverloadedBlockGoesOutSilentWithoutTouchingTheChain)
{
    Gain* module = append(kGain);
    settle(module);
    engine.setNormalizeInput(true);
    engine.resetInputNormalizer();
    auto left = constant(32, 0.5f), right = constant(32, 0.5f);
    left[7] = 150.0f;
    engine.runChain(left.data(), right.data(), 32);
    EXPECT_EQ(module->processCalls, 0);
    for (float v : left)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(engine.getInputMeterValue(), 0.0f);
    EXPECT_EQ(engine.inputPeak(), 150.0f);  // the normaliser saw it before the overload test

    // The next good block runs again.
    auto good = constant(32, 0.5f), goodRight = constant(32, 0.5f);
    engine.runChain(good.data(), goodRight.data(), 32);
    EXPECT_EQ(module->processCalls, 1);
}

TEST_F(ChainFixture, SilenceSkipsTheModulesAndKeepsTheOutputMeter)
{
    Gain* module = append(kGain);
    settle(module);
    module->m_record.gain = 2.0f;
    engine.setFloat(202, 2.0f);
    engine.setFloat(28, 10.0f);
    auto left = constant(16, 1e-6f), right = constant(16, 1e-6f);
    engine.runChain(left.data(), right.data(), 16);
    EXPECT_EQ(module->processCalls, 0);
    EXPECT_FLOAT_EQ(left[3], 1e-6f * expf(2.0f / 8.656f));  // input gain only
    EXPECT_EQ(engine.getOutputMeterValue(), 0.0f);

    // A loud block, then silence: the chain runs on while the output meter decays.
    auto loud = constant(16, 0.01f), loudRight = constant(16, 0.01f);
    engine.runChain(loud.data(), loudRight.data(), 16);
    EXPECT_EQ(module->processCalls, 1);
    auto quiet = constant(16, 0.0f), quietRight = constant(16, 0.0f);
    engine.runChain(quiet.data(), quietRight.data(), 16);
    EXPECT_EQ(module->processCalls, 2);
}

// After sound, the chain runs on through five seconds of silence in and out, for what a module
// gives back later (a delay's repeat of a soft note), and only then are its modules not called.
TEST_F(ChainFixture, SilenceAfterSoundRunsTheChainFiveSecondsBeforeItIsSkipped)
{
    Gain* module = append(kGain);
    settle(module);
    const double rate = engine.getSampleRate();
    const int block = static_cast<int>(rate / 100);  // 10 ms
    auto loud = constant(block, 0.01f), loudRight = constant(block, 0.01f);
    engine.runChain(loud.data(), loudRight.data(), block);
    ASSERT_EQ(module->processCalls, 1);

    // Seconds of silence in and out (the output meter below -80 dB) at which the module was last
    // called, over ten seconds of silent input.
    const float threshold = expf(-9.242144f);
    double quietFor = 0, lastCalled = -1;
    for (int i = 0; i < 1000; ++i)
    {
        const bool quiet = engine.getOutputMeterValue() < threshold;
        const int calls = module->processCalls;
        auto left = constant(block, 0.0f), right = constant(block, 0.0f);
        engine.runChain(left.data(), right.data(), block);
        if (quiet)
        {
            if (module->processCalls > calls)
                lastCalled = quietFor;
            quietFor += block / rate;
        }
        else
        {
            EXPECT_GT(module->processCalls, calls) << "block " << i << ": the output meter is above -80 dB";
        }
    }
    EXPECT_GT(quietFor, 8.0);
    EXPECT_GT(lastCalled, 4.95);
    EXPECT_LT(lastCalled, 5.0);

    // Sound again: the chain runs at once.
    const int calls = module->processCalls;
    engine.runChain(loud.data(), loudRight.data(), block);
    EXPECT_EQ(module->processCalls, calls + 1);
}

// A note played to a chain that is no longer run (a hosted instrument, sounding from nothing while
// the input is silent): the chain runs again at once and on for another five seconds of silence, so
// that the note is heard. A note-off in disguise (velocity 0) and other messages wake nothing.
TEST_F(ChainFixture, ANotePlayedToASkippedChainRunsItAgain)
{
    Gain* module = append(kGain);
    settle(module);
    const double rate = engine.getSampleRate();
    const int block = static_cast<int>(rate / 100);  // 10 ms
    auto silent = [&] {
        auto left = constant(block, 0.0f), right = constant(block, 0.0f);
        engine.runChain(left.data(), right.data(), block);
    };
    // An engine that has not played starts out quiet: its modules are not called.
    silent();
    ASSERT_EQ(module->processCalls, 0);
    for (const auto& [status, data1, data2] : {std::tuple{0x90, 60, 0}, {0xB0, 7, 90}, {0xE0, 0, 64}})
    {
        engine.processMidiMessage(status, data1, data2);
        silent();
        EXPECT_EQ(module->processCalls, 0) << "message 0x" << std::hex << status;
    }
    engine.processMidiMessage(0x93, 60, 100);
    int called = 0;
    for (int i = 0; i < 600; ++i)
    {
        const int calls = module->processCalls;
        silent();
        if (module->processCalls > calls)
            ++called;
    }
    // 10 ms blocks: called through the five seconds, then no more.
    EXPECT_GE(called, 499);
    EXPECT_LE(called, 501);
}

TEST_F(ChainFixture, MonoModuleGetsTheFoldAndAStereoModuleAfterItBothChannels)
{
    Gain* mono = append(kMono);
    Gain* stereo = append(kGain);
    auto left = constant(16, 1.0f), right = constant(16, 0.5f);
    engine.runChain(left.data(), right.data(), 16);
    EXPECT_EQ(mono->lastChannels, 1);
    EXPECT_EQ(stereo->lastChannels, 2);
    EXPECT_NEAR(left[15], right[15], 1e-7f);
    settle(mono);
    settle(stereo);
    auto l2 = constant(16, 1.0f), r2 = constant(16, 0.5f);
    engine.runChain(l2.data(), r2.data(), 16);
    EXPECT_FLOAT_EQ(static_cast<float>(mono->firstSample[0]), 0.75f);
    EXPECT_FLOAT_EQ(static_cast<float>(stereo->firstSample[1]), 0.75f);
    EXPECT_FLOAT_EQ(l2[5], 0.75f);
    EXPECT_FLOAT_EQ(r2[5], 0.75f);
}

TEST_F(ChainFixture, OneActiveChannelGivesEveryModuleOneChannel)
{
    Gain* stereo = append(kGain);
    engine.appendModule(kSplitA);
    engine.appendModule(kSplitB);
    engine.appendModule(kMerge);
    settle(stereo);
    auto left = constant(16, 0.25f);
    engine.runChain(left.data(), nullptr, 16);
    EXPECT_EQ(stereo->lastChannels, 1);
}

TEST_F(ChainFixture, ModuleOutputLevelAppliesOnlyAboveATenthOfADecibel)
{
    struct Case
    {
        float db;
        float factor;
    };
    const Case cases[] = {{0.05f, 1.0f}, {0.2f, expf(0.2f / 8.656f)}, {-6.0f, expf(-6.0f / 8.656f)}};
    Gain* module = append(kGain);
    settle(module);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.db);
        module->setFloat(275, c.db);
        auto left = constant(8, 0.5f), right = constant(8, 0.5f);
        engine.runChain(left.data(), right.data(), 8);
        EXPECT_FLOAT_EQ(left[4], 0.5f * c.factor);
    }
}

TEST_F(ChainFixture, SplitterBranchesEachGetTheInputAndTheMergeMixesThem)
{
    const auto [x, y, merge] = appendSplit();
    auto left = constant(32, 0.1f), right = constant(32, 0.2f);
    engine.runChain(left.data(), right.data(), 32);
    EXPECT_FLOAT_EQ(static_cast<float>(x->firstSample[0]), 0.1f);
    EXPECT_FLOAT_EQ(static_cast<float>(y->firstSample[0]), 0.1f);  // B starts from the main path
    EXPECT_FLOAT_EQ(static_cast<float>(y->firstSample[1]), 0.2f);
    const float* g = merge->gains();  // A left, right, mono, B left, right, mono
    EXPECT_NEAR(left[20], g[0] * 0.2f + g[3] * 0.3f, 1e-6f);
    EXPECT_NEAR(right[20], g[1] * 0.4f + g[4] * 0.6f, 1e-6f);

    // With the merge off, the block's result is the signal as it stood at splitter A.
    merge->setBool(114, false);
    auto l2 = constant(32, 0.1f), r2 = constant(32, 0.2f);
    engine.runChain(l2.data(), r2.data(), 32);
    EXPECT_FLOAT_EQ(l2[20], 0.1f);
    EXPECT_FLOAT_EQ(r2[20], 0.2f);
}

// A mono stage before the split leaves the main path with one channel: whatever the routing
// modules after it do, a stereo engine plays that one channel on both sides, never the host's
// right input that the fold left behind.
TEST_F(ChainFixture, MonoMainPathAtTheSplitPlaysOnBothSides)
{
    struct Case
    {
        const char* what;
        bool mergeOn, splitterAOn, splitterBOn;
        float left, right;   // the output for 0.1 left and 0.3 right in
    };
    // Before the split a mono gain of 2 makes 0.4 of the fold (0.2); branch A's gain is 2, B's 3.
    const Case cases[] = {
        {"merge on", true, true, true, 0.5f * 0.8f + 0.5f * 1.2f, 0.5f * 0.8f + 0.5f * 1.2f},
        // Off, the block's result is the main path as it stood at splitter A: the mono stage's.
        {"merge off", false, true, true, 0.4f, 0.4f},
        {"merge and splitter A off", false, false, true, 0.8f, 0.8f},
        {"merge and both splitters off", false, false, false, 2.4f, 2.4f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        while (!engine.modules().empty())
            engine.deleteModule(engine.modules().front());
        Gain* mono = append(kMono);
        mono->m_record.gain = 2.0f;
        settle(mono);
        const auto [x, y, merge] = appendSplit();
        merge->setBool(114, c.mergeOn);
        engine.modules()[1]->setBool(114, c.splitterAOn);
        engine.modules()[3]->setBool(114, c.splitterBOn);
        for (int block = 0; block < 2; ++block)
        {
            auto left = constant(32, 0.1f), right = constant(32, 0.3f);
            engine.runChain(left.data(), right.data(), 32);
            EXPECT_NEAR(left[20], c.left, 1e-6f) << "block " << block;
            EXPECT_NEAR(right[20], c.right, 1e-6f) << "block " << block;
        }
    }
}

TEST_F(ChainFixture, MergeWithoutSplittersMixesEmptyBranches)
{
    engine.appendModule(kMerge);
    auto left = constant(32, 0.3f), right = constant(32, 0.3f);
    engine.runChain(left.data(), right.data(), 32);
    EXPECT_EQ(left[10], 0.0f);
    EXPECT_EQ(right[31], 0.0f);
}

// A branch that no splitter filled in this block holds nothing of an earlier one for the merge:
// a chain of gains plays silence for silence, whatever order its routing modules stand in.
TEST_F(ChainFixture, BranchNoSplitterReachedThisBlockMixesSilent)
{
    struct Case
    {
        const char* what;
        float second;   // the merge's output for a second block of 0.4 (gains 2 in A and 3 in B)
    };
    const Case cases[] = {
        // Splitter A off copies nothing and leaves the main path current: A's gain works on the
        // main path (0.8), splitter B copies that into B (2.4 after its gain), A is empty.
        {"splitter A off", 0.5f * 2.4f},
        // The merge moved in front of its splitters: neither branch holds this block yet.
        {"merge first", 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        while (!engine.modules().empty())
            engine.deleteModule(engine.modules().front());
        appendSplit();
        auto left = constant(32, 0.1f), right = constant(32, 0.1f);
        engine.runChain(left.data(), right.data(), 32);
        ASSERT_NEAR(left[20], 0.5f * 0.2f + 0.5f * 0.3f, 1e-6f);   // both branches mixed at 50/50

        if (std::string(c.what) == "splitter A off")
            engine.modules()[0]->setBool(114, false);
        else
            ASSERT_TRUE(engine.moveModule(4, 0));
        auto l2 = constant(32, 0.4f), r2 = constant(32, 0.4f);
        engine.runChain(l2.data(), r2.data(), 32);
        EXPECT_NEAR(l2[20], c.second, 1e-6f);
        EXPECT_NEAR(r2[31], c.second, 1e-6f);

        // Silence in: nothing of the blocks before comes out again, block after block.
        for (int block = 0; block < 4; ++block)
        {
            auto l3 = constant(32, 0.0f), r3 = constant(32, 0.0f);
            engine.runChain(l3.data(), r3.data(), 32);
            EXPECT_EQ(l3[0], 0.0f) << "block " << block;
            EXPECT_EQ(r3[31], 0.0f) << "block " << block;
        }
    }
}

TEST_F(ChainFixture, ReleaseFactorFollowsTheBlockLength)
{
    engine.setOutputLimiter(true);
    struct Case
    {
        int frames;
        float release;
    };
    const Case cases[] = {{63, 0.99f}, {64, 0.9801f}, {512, powf(0.99f, 9.0f)}};
    for (const Case& c : cases)
    {
        auto left = constant(c.frames, 0.1f), right = constant(c.frames, 0.1f);
        engine.runChain(left.data(), right.data(), c.frames);
        EXPECT_NEAR(engine.limiterRelease(), c.release, 1e-6f) << c.frames;
    }
}

TEST_F(ChainFixture, LimiterFollowsAPeakAtTheFirstFrameAtOnce)
{
    engine.setOutputLimiter(true);
    auto left = constant(64, 0.1f), right = constant(64, 0.1f);
    left[0] = 1.5f;
    engine.runChain(left.data(), right.data(), 64);
    EXPECT_FLOAT_EQ(left[0], 0.75f);
    EXPECT_FLOAT_EQ(left[63], 0.05f);
    EXPECT_FLOAT_EQ(right[30], 0.05f);
    EXPECT_FLOAT_EQ(engine.getLimiterGain(), 0.5f);
    EXPECT_EQ(engine.limiterActivityValue(), 1.0f);
}

TEST_F(ChainFixture, LimiterGlidesOnAHalfCosineToALaterPeak)
{
    engine.setOutputLimiter(true);
    auto left = constant(256, 0.1f), right = constant(256, 0.1f);
    left[100] = 1.5f;
    engine.runChain(left.data(), right.data(), 256);
    for (int i : {0, 1, 37, 99})
    {
        const float c = (std::cos(3.1415f / 100.0f * static_cast<float>(i)) + 1.0f) * 0.5f;
        EXPECT_NEAR(right[static_cast<std::size_t>(i)], 0.1f * (c + 0.5f * (1.0f - c)), 2e-6f) << i;
    }
    EXPECT_FLOAT_EQ(left[100], 0.75f);
    EXPECT_FLOAT_EQ(right[200], 0.05f);
}

TEST_F(ChainFixture, LimiterReleasesTowardsOne)
{
    engine.setOutputLimiter(true);
    engine.setLimiterGain(0.5f);
    auto left = constant(64, 0.1f), right = constant(64, 0.1f);
    engine.runChain(left.data(), right.data(), 64);
    const float d = 0.9801f;
    const float target = 0.75f / (0.7425f * (1.0f - d) + 1.5f * d);
    EXPECT_NEAR(engine.getLimiterGain(), target, 1e-6f);
    EXPECT_NEAR(left[63], 0.1f * target, 1e-7f);
    EXPECT_GT(engine.getLimiterGain(), 0.5f);

    engine.setOutputLimiter(false);
    engine.runChain(left.data(), right.data(), 64);
    EXPECT_EQ(engine.getLimiterGain(), 1.0f);
    EXPECT_EQ(engine.limiterActivityValue(), 0.0f);
}

TEST_F(ChainFixture, InputNormaliserApproachesMinusThreeDecibelsForThePeak)
{
    struct Case
    {
        float peak;
        float level;
    };
    const Case cases[] = {{0.5f, -3.0f - 8.656f * logf(0.5f)}, {0.001f, 16.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.peak);
        EXPECT_NEAR(normalisedInputLevel(c.peak), c.level, 1e-3f);
        // One more block moves 10 % of the remaining distance.
    }
    EXPECT_NEAR(-3.0f - 8.656f * logf(0.5f), 3.0f, 1e-3f);
}

// The user guide's row on the chain header's AUTO button beside INPUT gives the peak the level is
// set for and the level it goes no higher than: a loud peak comes in at the first, the level for a
// quiet one stops at the second.
TEST_F(ChainFixture, TheGuidesAutoButtonGivesTheNormalisersAimAndCeiling)
{
    std::string row;
    for (const std::vector<std::string>& cells : ovxGuideTableRows(ovxGuideSection("## The chain header"), "Its tip"))
        if (cells.size() == 2 && cells[0] == "*Set the input level automatically: play for a few seconds.*")
            row = cells[1];
    ASSERT_FALSE(row.empty()) << "the guide's table has no row for the input's AUTO button";
    std::smatch aim, ceiling;
    ASSERT_TRUE(std::regex_search(row, aim, std::regex(R"(peak comes in at about (-?[0-9]+) dB)"))) << row;
    ASSERT_TRUE(std::regex_search(row, ceiling, std::regex(R"(no higher than \+([0-9]+) dB)"))) << row;
    const float aimDb = std::stof(aim[1]);
    const float ceilingDb = std::stof(ceiling[1]);
    struct Case
    {
        float peak;
        float level;
    };
    const Case cases[] = {{0.5f, aimDb - 8.656f * logf(0.5f)}, {0.001f, ceilingDb}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.peak);
        EXPECT_NEAR(normalisedInputLevel(c.peak), c.level, 1e-3f);
    }
}

TEST(MixdownChain, SameRulesWithSinglePrecisionConstantsWidened)
{
    ovxTestEngineHarness<ovxTestEngine<double, 1>> h;
    auto& engine = h.engine;
    engine.setOutputLimiter(true);
    std::vector<float> left(64, 0.1f), right(64, 0.1f);
    left[0] = 1.5f;
    engine.runChain(left.data(), right.data(), 64);
    EXPECT_FLOAT_EQ(left[0], 0.75f);
    EXPECT_FLOAT_EQ(right[40], 0.05f);
    EXPECT_DOUBLE_EQ(engine.getLimiterGain(), 0.5);
    // 0.99 is the single-precision constant, squared in double for 64 frames.
    EXPECT_DOUBLE_EQ(engine.limiterRelease(), static_cast<double>(0.99f) * static_cast<double>(0.99f));
    // Meters smooth with the widened 0.1 and 0.9: 0.1 x peak 1.5 from 0.
    EXPECT_DOUBLE_EQ(engine.getInputMeterValue(), static_cast<double>(0.1f) * 1.5);

    engine.setOutputLimiter(false);
    engine.setFloat(202, 6.0f);
    std::fill(left.begin(), left.end(), 0.1f);
    std::fill(right.begin(), right.end(), -0.2f);
    engine.runChain(left.data(), right.data(), 64);
    EXPECT_NEAR(left[5], 0.1f * expf(6.0f / 8.656f), 1e-6f);
    EXPECT_NEAR(right[5], -0.2f * expf(6.0f / 8.656f), 1e-6f);
}
