// The module core: output level, enable switch, fades, work buffers, guard words.

#include "ovxAllocGuard.h"
#include "ovxTestModules.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using RealtimeFixture = ovxTestEngineHarness<ovxTestEngine<float, 0>>;
using MixdownFixture = ovxTestEngineHarness<ovxTestEngine<double, 1>>;
}  // namespace

// The gain is exp(dB / 8.656). The flag tells whether the level counts as a change: 0.05 dB leaves
// it off although the gain is computed as about 1.006, and 0.2 dB switches it on. The lowest float
// means silence, with gain exactly 0 and the flag on, while NaN also gives gain 0 but leaves the
// flag off.
TEST(ModuleCoreOutputLevel, GainAndFlagFollowTheLevel)
{
    RealtimeFixture f;
    struct Case
    {
        float db;
        float gain;
        bool active;
    };
    const Case cases[] = {
        {-3.4028235e38f, 0.0f, true},
        {0.05f, expf(0.05f / 8.656f), false},
        {0.2f, expf(0.2f / 8.656f), true},
        {6.0f, expf(6.0f / 8.656f), true},
        {-6.0f, expf(-6.0f / 8.656f), true},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, false},
    };
    ovxTestGainModule<float, 0> module(&f.engine);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.db);
        EXPECT_TRUE(module.setFloat(275, c.db));
        EXPECT_FLOAT_EQ(module.getOutputGain(), c.gain);
        EXPECT_EQ(module.isOutputLevelActive(), c.active);
    }
    // Checks the divisor itself: 6 / 8.656 is about 0.69316, close to ln 2, so 6 dB doubles the
    // signal to within a thousandth.
    EXPECT_NEAR(expf(6.0f / 8.656f), 2.0f, 1e-3f);
    float level = 0.0f;
    module.setFloat(275, -6.0f);
    EXPECT_TRUE(module.getFloat(275, &level));
    EXPECT_FLOAT_EQ(level, -6.0f);
}

TEST(ModuleCoreOutputLevel, LevelsBeyondTheLevelRangeAreHeldToIt)
{
    // Every control sets less than +-32 dB; a hosted or stored 1e30 dB would be an infinite gain.
    RealtimeFixture f;
    struct Case
    {
        float db;
        float held;
        float gain;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Finite levels are held to -120 to 32 dB, which bounds the gain to roughly 9.5e-7 to 40.3.
    // The exception is -FLT_MAX, which stays as it is and gives a true zero; minus infinity is
    // turned into it and not into -120.
    const Case cases[] = {
        {15.0f, 15.0f, expf(15.0f / 8.656f)},
        {1e30f, 32.0f, expf(32.0f / 8.656f)},
        {inf, 32.0f, expf(32.0f / 8.656f)},
        {-1e30f, -120.0f, expf(-120.0f / 8.656f)},
        {-inf, -FLT_MAX, 0.0f},
        {-FLT_MAX, -FLT_MAX, 0.0f},
    };
    ovxTestGainModule<float, 0> module(&f.engine);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.db);
        EXPECT_TRUE(module.setFloat(275, c.db));
        float level = 0.0f;
        EXPECT_TRUE(module.getFloat(275, &level));
        EXPECT_EQ(level, c.held);
        EXPECT_FLOAT_EQ(module.getOutputGain(), c.gain);
        EXPECT_TRUE(std::isfinite(module.getOutputGain()));
    }

    // The level stored in a chain preset blob goes the same way.
    module.setFloat(275, 0.0f);
    // The caller owns the array that getModulePreset returns; the unique_ptr releases it with
    // delete[].
    std::unique_ptr<unsigned char[]> blob(module.getModulePreset(11));
    const float stored = 1e30f;
    // The output level lies at byte 8 of the blob. It is copied in bytewise because a byte array
    // may not be accessed as a float.
    std::memcpy(blob.get() + 8, &stored, 4);
    // A fresh module, so the 32 dB read below can only have come from the blob.
    ovxTestGainModule<float, 0> loaded(&f.engine);
    EXPECT_TRUE(loaded.setModulePreset(blob.get(), loaded.getModulePresetSize(11), 11));
    EXPECT_EQ(loaded.getOutputLevel(), 32.0f);
    EXPECT_FLOAT_EQ(loaded.getOutputGain(), expf(32.0f / 8.656f));
}

TEST(ModuleCoreEnable, SwitchingOffLeavesTheSkipCounterAndRestartsTheOutputFade)
{
    RealtimeFixture f;
    auto* module = static_cast<ovxTestGainModule<float, 0>*>(f.engine.appendModule(0));
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(module->isActive());
    // Finishes the fades left from appending the module, so that the end ramp of -1 checked below
    // comes from the switch alone.
    f.engine.finishRamps();
    const int counter = f.engine.getSkipCounter();

    EXPECT_TRUE(module->setBool(114, false));
    EXPECT_FALSE(module->isActive());
    // Starts as true so that a getBool which answers without writing would fail the next check.
    bool enabled = true;
    EXPECT_TRUE(module->getBool(114, &enabled));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(f.engine.getSkipCounter(), counter);
    EXPECT_EQ(f.engine.getEndRamp(), -1.0f);  // the quick fade-in starts from the silent part

    module->setEnabledRaw(true);
    EXPECT_TRUE(module->isActive());
}

TEST(ModuleCoreLifeCycle, PrepareAndUnprepareRunOnceEach)
{
    RealtimeFixture f;
    ovxTestGainModule<float, 0> module(&f.engine);
    // A module is active only when it is both prepared and enabled: here the preparation is
    // lacking, in the test above the enable switch was.
    EXPECT_FALSE(module.isActive());
    module.prepare();
    module.prepare();
    EXPECT_EQ(module.prepareCalls, 1);
    EXPECT_TRUE(module.isPrepared());
    EXPECT_TRUE(module.isActive());
    module.unprepare();
    module.unprepare();
    EXPECT_EQ(module.unprepareCalls, 1);
    EXPECT_FALSE(module.isPrepared());
    // The repeated calls return early, and even so no skip section may stay open, or the counter
    // would not be back at 0.
    EXPECT_EQ(f.engine.getSkipCounter(), 0);
}

TEST(ModuleCoreParameters, UnknownKindsAnswerFalse)
{
    RealtimeFixture f;
    ovxTestGainModule<float, 0> module(&f.engine);
    wxString text;
    float values[4];
    EXPECT_FALSE(module.getArray(135, values, 4));
    EXPECT_FALSE(module.getString(116, &text));
    EXPECT_FALSE(module.setString(116, "x"));
    // The kinds belong to a value type: 0 is accepted as a float and 1 is not. A refused kind
    // answers false and raises no error.
    EXPECT_FALSE(module.setFloat(1, 2.0f));
    EXPECT_TRUE(module.setFloat(0, 0.25f));
    EXPECT_TRUE(module.setBool(4, true));
    EXPECT_TRUE(module.setInt(14, 7));
    float gain = 0;
    bool clean = false;
    int type = 0;
    EXPECT_TRUE(module.getFloat(0, &gain));
    EXPECT_TRUE(module.getBool(4, &clean));
    EXPECT_TRUE(module.getInt(14, &type));
    EXPECT_EQ(gain, 0.25f);
    EXPECT_TRUE(clean);
    EXPECT_EQ(type, 7);
}

namespace
{
// Index of the first frame that a fade leaves unscaled, feeding ones in blocks of `block`.
template <typename tFLOAT, int tQUALITYMODE>
long firstUnscaledFrame(ovxTestGainModule<tFLOAT, tQUALITYMODE>& module, bool input, int block)
{
    ovxcSampleBuffer<tFLOAT> buffers[2];
    buffers[0].grow(block);
    buffers[1].grow(block);
    for (long start = 0; start < 100000; start += block)
    {
        // The blocks are refilled with ones each round because applyFades scales in place. The
        // position in the ramp is kept by the module, so the fade runs on from block to block.
        for (int i = 0; i < block; ++i)
            buffers[0].data[i] = buffers[1].data[i] = 1;
        module.applyFades(buffers, block, 2, input);
        for (int i = 0; i < block; ++i)
            if (buffers[0].data[i] == tFLOAT(1))
                return start + i;
    }
    // No frame came through unscaled within about 100000 frames, so the fade never ended.
    return -1;
}
}  // namespace

TEST(ModuleCoreFades, RealtimeRampReachesOneAtFrame4411)
{
    RealtimeFixture f;
    ovxTestGainModule<float, 0> module(&f.engine);
    module.prepare();
    // With blocks of 256 the ramp ends in the eighteenth block, at 4352 + 58; with blocks of 1000
    // below it ends in the fifth, at 4000 + 410. The same index from both shows that the ramp does
    // not depend on how the host cuts its blocks.
    EXPECT_EQ(firstUnscaledFrame(module, true, 256), 4410);  // the 4411th frame, zero-based 4410
    EXPECT_FALSE(module.isInputFadePending());
    // The two fades run separately: finishing the input fade leaves the output fade to start from
    // its beginning.
    EXPECT_TRUE(module.isOutputFadePending());
    EXPECT_EQ(firstUnscaledFrame(module, false, 1000), 4410);
}

TEST(ModuleCoreFades, MixdownRampReachesOneAtFrame17640)
{
    MixdownFixture f;
    ovxTestGainModule<double, 1> module(&f.engine);
    module.prepare();
    EXPECT_EQ(f.engine.getSampleRate(), 176400.0f);
    // The ramp lasts about a tenth of a second, 17640 frames at 176400 Hz. The count is pinned to
    // the frame, so a change in how the ramp is stepped shows up here.
    EXPECT_EQ(firstUnscaledFrame(module, true, 1024), 17639);  // the 17640th frame
}

TEST(ModuleCoreFades, OneChannelScalesOnlyTheFirstBuffer)
{
    RealtimeFixture f;
    ovxTestGainModule<float, 0> module(&f.engine);
    module.prepare();
    ovxcSampleBuffer<float> buffers[2];
    buffers[0].grow(8);
    buffers[1].grow(8);
    for (int i = 0; i < 8; ++i)
        buffers[0].data[i] = buffers[1].data[i] = 1.0f;
    module.applyFades(buffers, 8, 1, true);
    // Eight frames into a ramp of thousands the gain is still close to zero, so a scaled sample
    // cannot be mistaken for the untouched 1.0 in the second buffer.
    EXPECT_LT(buffers[0].data[7], 0.01f);
    EXPECT_EQ(buffers[1].data[7], 1.0f);
}

TEST(ModuleCoreWorkBuffers, GrowOnlyForLongerBlocksAndKeepTheirSamples)
{
    RealtimeFixture f;
    ovxTestGainModule<float, 0> module(&f.engine);
    module.m_record.gain = 2.0f;
    std::vector<float> left(512, 0.5f), right(512, -0.25f);
    float* channels[2] = {left.data(), right.data()};
    module.processFloat(channels, 512, 2);
    EXPECT_EQ(left[511], 1.0f);
    EXPECT_EQ(right[0], -0.5f);
    const float* before = module.getWorkBuffers()[0].data;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(before) % 32, 0u);
    {
        ovxAllocGuard guard;
        // 256 frames fit into buffers already grown to 512, so the call must get by without
        // allocating, as an audio thread needs.
        module.processFloat(channels, 256, 2);
        EXPECT_EQ(guard.allocations(), 0u);
    }
    // A longer block reallocates and keeps the earlier samples in place (channel 1 is not part
    // of a mono call, so it shows what the first stereo block left there: -0.25 x 2).
    std::vector<float> longer(2048, 0.0f);
    // A mono call must not touch the second channel pointer, which is null here, although both
    // work buffers grow.
    float* one[2] = {longer.data(), nullptr};
    module.processFloat(one, 2048, 1);
    EXPECT_EQ(module.getWorkBuffers()[0].capacity, 2048);
    EXPECT_EQ(module.getWorkBuffers()[1].capacity, 2048);
    // Frame 300 lies beyond the 256 frames that the second call processed but within the 512 of
    // the first, so it still holds the first result. Frame 600 lies in the newly added part, which
    // reads as zero.
    EXPECT_EQ(module.getWorkBuffers()[1].data[300], -0.5f);
    EXPECT_EQ(module.getWorkBuffers()[1].data[600], 0.0f);

    std::vector<double> doubles(64, 0.125);
    double* d[2] = {doubles.data(), nullptr};
    module.processDouble(d, 64, 1);
    // The float module also takes double blocks; 0.125 and 0.25 are exact in both types, so the
    // comparison can be exact.
    EXPECT_EQ(doubles[63], 0.25);
}

namespace
{
// Hands the base class pointers to two guard words of its own, which a test can then overwrite.
// The pointers lead into this very object, so a copied module would still check the words of the
// first one.
template <typename tFLOAT, int tQUALITYMODE>
class GuardedModule : public ovxTestGainModule<tFLOAT, tQUALITYMODE>
{
public:
    explicit GuardedModule(Sn_miscNativeAccess* engine) : ovxTestGainModule<tFLOAT, tQUALITYMODE>(engine)
    {
        this->pCheckGuardBytes01 = &m_guard;
        this->pCheckGuardBytes03 = &m_other;
    }
    const char* moduleName() override { return "guarded"; }
    std::uint32_t m_guard = OVX_GUARD_BYTES;
    std::uint32_t m_other = OVX_GUARD_BYTES;
};
}  // namespace

TEST(ModuleCoreGuardWords, CorruptWordsGiveOneBoxNamingTheOperation)
{
    RealtimeFixture f;
    GuardedModule<float, 0> module(&f.engine);
    module.prepare();
    EXPECT_EQ(f.boxes.count(), 0u);

    // Both words are spoiled at once, to show that one operation gives one box and not one for
    // each word.
    module.m_guard = 0x12345678;
    module.m_other = 0;
    module.unprepare();
    ASSERT_EQ(f.boxes.count(), 1u);
    const auto box = f.boxes.boxes()[0];
    EXPECT_EQ(box.text, "Error - Please contact Velkor\nthat the following error has occured:\n"
                        "When unpreparing stream, \"guarded\" has corrupt guard bytes");
    // Only the bits of this mask are required; the box may carry further flags.
    EXPECT_EQ(box.flags & 0x204, 0x204);
    EXPECT_FALSE(module.isPrepared());  // the operation went on

    // This module never sets the guard pointers, so there is nothing to check and its operations
    // raise no box.
    ovxTestGainModule<float, 0> unguarded(&f.engine);
    f.boxes.clear();
    unguarded.prepare();
    unguarded.resetModulePreset();
    EXPECT_EQ(f.boxes.count(), 0u);
}
