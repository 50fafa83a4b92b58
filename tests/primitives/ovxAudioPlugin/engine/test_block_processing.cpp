// Host blocks through an engine: channel handling, start and end ramps, skip sections, the x4
// resampler of the mix-down build, sample rate and stream events, allocation-free steady state.

#include "ovxAllocGuard.h"
#include "ovxTestModules.h"
#include "ovxVectorUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace
{
template <typename tENGINE>
struct Harness : ovxTestEngineHarness<tENGINE>
{
    using ovxTestEngineHarness<tENGINE>::engine;
    Harness()
    {
        engine.setChannels(2);
        engine.prepareProcessing();
    }
    // Runs `total` frames of a constant in blocks; returns channel 0's output.
    std::vector<float> run(int total, int block, float value)
    {
        std::vector<float> out;
        std::vector<float> l(static_cast<std::size_t>(block)), r(static_cast<std::size_t>(block));
        for (int done = 0; done < total; done += block)
        {
            std::fill(l.begin(), l.end(), value);
            std::fill(r.begin(), r.end(), value);
            float* in[2] = {l.data(), r.data()};
            engine.processReplacing(in, in, block);
            out.insert(out.end(), l.begin(), l.end());
        }
        return out;
    }
};

template <typename tENGINE>
class BlockTest : public ::testing::Test
{
protected:
    Harness<tENGINE> h;
};

using Engines = ::testing::Types<ovxTestEngine<float, 0>, ovxTestEngine<double, 1>>;
TYPED_TEST_SUITE(BlockTest, Engines);
}  // namespace

TYPED_TEST(BlockTest, FreshEngineStaysSilentThenFadesIn)
{
    // Ramps count internal samples: four per host frame in the mix-down build.
    const int perFrame = this->h.engine.isOversampling() ? 4 : 1;
    const std::vector<float> out = this->h.run(30000 / perFrame + 1024, 256, 0.5f);
    const int silent = 9900 / perFrame;
    for (int i = 0; i < silent; ++i)
        ASSERT_EQ(out[static_cast<std::size_t>(i)], 0.0f) << i;
    const float middle = out[static_cast<std::size_t>(15000 / perFrame)];
    EXPECT_GT(middle, 0.15f);
    EXPECT_LT(middle, 0.35f);
    EXPECT_NEAR(out[static_cast<std::size_t>(20500 / perFrame)], 0.5f, 1e-5f);
    EXPECT_EQ(this->h.engine.getEndRamp(), 1.0);
}

TYPED_TEST(BlockTest, StartRampSpansAThousandInternalSamples)
{
    // Single-precision steps of 0.001: the real-time sum needs 1001 samples to reach 1, the
    // widened step of the mix-down build exactly 1000.
    auto& engine = this->h.engine;
    const bool mixdown = engine.isOversampling();
    const int firstFrames = mixdown ? 249 : 1000;  // 996 and 1000 internal samples
    const int internal = mixdown ? 4 * firstFrames : firstFrames;
    engine.setRamps(0, 1);
    std::vector<float> l(static_cast<std::size_t>(firstFrames), 1.0f), r = l;
    float* in[2] = {l.data(), r.data()};
    engine.processReplacing(in, in, firstFrames);
    EXPECT_LT(engine.getStartRamp(), 1.0);
    EXPECT_NEAR(engine.getStartRamp(), 0.001 * internal, 1e-5);
    if (!mixdown)
    {
        EXPECT_NEAR(l[0], 0.0f, 1e-12f);
        EXPECT_NEAR(l[500], 0.5f, 1e-4f);
    }
    l.assign(1, 1.0f);
    r.assign(1, 1.0f);
    float* one[2] = {l.data(), r.data()};
    engine.processReplacing(one, one, 1);
    EXPECT_EQ(engine.getStartRamp(), 1.0);
}

TYPED_TEST(BlockTest, SkipSectionSilencesAndRestartsTheFadeIn)
{
    auto& engine = this->h.engine;
    auto* gain = static_cast<typename TypeParam::GainModule*>(engine.appendModule(0));
    ASSERT_NE(gain, nullptr);
    engine.finishRamps();
    this->h.run(512, 256, 0.5f);
    const int calls = gain->processCalls;
    engine.doSkipProcessing(false, false);
    const std::vector<float> skipped = this->h.run(512, 256, 0.5f);
    EXPECT_EQ(gain->processCalls, calls);
    if (!engine.isOversampling())
    {
        for (float v : skipped)
            ASSERT_EQ(v, 0.0f);
    }
    engine.dontSkipProcessing();
    EXPECT_EQ(engine.getSkipCounter(), 0);
    EXPECT_EQ(engine.getEndRamp(), -1.0);
    const std::vector<float> after = this->h.run(256, 256, 0.5f);
    EXPECT_EQ(after[100], 0.0f);
}

TYPED_TEST(BlockTest, QuickFadeInTakesTwentySamples)
{
    auto& engine = this->h.engine;
    engine.finishRamps();
    engine.doSkipProcessing(true, false);
    engine.dontSkipProcessing();
    // Silent for 20 internal samples, up in 20 more; the normal fade-in would still be silent.
    const std::vector<float> out = this->h.run(256, 256, 0.5f);
    EXPECT_EQ(engine.getEndRamp(), 1.0);
    EXPECT_GT(out[60], 0.0f);
}

TYPED_TEST(BlockTest, AbsentChannelsAreSilenceAndAbsentOutputsAreSkipped)
{
    auto& engine = this->h.engine;
    auto* gain = static_cast<typename TypeParam::GainModule*>(engine.appendModule(0));
    engine.finishRamps();
    std::vector<float> left(64, 0.5f), outLeft(64, 7.0f), outRight(64, 7.0f);
    float* in[2] = {left.data(), nullptr};
    float* out[2] = {outLeft.data(), outRight.data()};
    engine.processReplacing(in, out, 64);
    EXPECT_EQ(gain->lastChannels, 1);
    EXPECT_NE(outLeft[10], 7.0f);
    EXPECT_EQ(outRight[10], 7.0f);

    // Only channel 1 given: two channels, channel 0 silent.
    std::vector<float> right(64, 0.5f);
    float* in2[2] = {nullptr, right.data()};
    float* out2[2] = {nullptr, outRight.data()};
    engine.processReplacing(in2, out2, 64);
    EXPECT_EQ(gain->lastChannels, 2);
    EXPECT_NE(outRight[10], 7.0f);

    // No channel at all: nothing runs and nothing is written.
    const int calls = gain->processCalls;
    std::fill(outLeft.begin(), outLeft.end(), 7.0f);
    float* none[2] = {nullptr, nullptr};
    engine.processReplacing(none, out, 64);
    EXPECT_EQ(gain->processCalls, calls);
    EXPECT_EQ(outLeft[0], 7.0f);
    engine.processReplacing(none, nullptr, 0);
}

TYPED_TEST(BlockTest, ABlockOfNoFramesWritesNothingAndANegativeCountIsNoBlock)
{
    // A host's first call may be a block of no frames, before any buffer of the engine is made: it
    // is a block (its thread is the audio thread from then on) that reads and writes nothing. A
    // negative count is no block at all.
    struct Case
    {
        int frames;
        bool isBlock;
    };
    const Case cases[] = {{0, true}, {-1, false}, {-1024, false}, {std::numeric_limits<int>::min(), false}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.frames);
        for (const bool interleaved : {false, true})
        {
            Harness<TypeParam> fresh;
            auto& engine = fresh.engine;
            std::vector<float> l(64, 0.5f), r(64, -0.5f), outLeft(64, 7.0f), outRight(64, 7.0f);
            float* in[2] = {l.data(), r.data()};
            float* out[2] = {outLeft.data(), outRight.data()};
            float* onlyRight[2] = {nullptr, r.data()};
            if (interleaved)
                engine.processInterleaved(l.data(), k.frames, 2);
            else
            {
                engine.processReplacing(in, out, k.frames);
                engine.processReplacing(onlyRight, out, k.frames);
            }
            EXPECT_EQ(engine.getCriticalThreadId() != OVX_NO_THREAD, k.isBlock);
            EXPECT_EQ(outLeft, std::vector<float>(64, 7.0f));
            EXPECT_EQ(outRight, std::vector<float>(64, 7.0f));
            EXPECT_EQ(l, std::vector<float>(64, 0.5f));
            EXPECT_EQ(r, std::vector<float>(64, -0.5f));
        }
    }
}

TYPED_TEST(BlockTest, InterleavedBlocksRunTheFirstTwoChannels)
{
    auto& engine = this->h.engine;
    engine.finishRamps();
    engine.setFloat(28, 6.0f);
    std::vector<float> buffer(3 * 128);
    for (int i = 0; i < 128; ++i)
    {
        buffer[static_cast<std::size_t>(3 * i)] = 0.1f;
        buffer[static_cast<std::size_t>(3 * i + 1)] = -0.1f;
        buffer[static_cast<std::size_t>(3 * i + 2)] = 9.0f;
    }
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < 128; ++i)
        {
            buffer[static_cast<std::size_t>(3 * i)] = 0.1f;
            buffer[static_cast<std::size_t>(3 * i + 1)] = -0.1f;
        }
        engine.processInterleaved(buffer.data(), 128, 3);
    }
    const float gain = expf(6.0f / 8.656f);
    EXPECT_NEAR(buffer[3 * 100], 0.1f * gain, 1e-4f);
    EXPECT_NEAR(buffer[3 * 100 + 1], -0.1f * gain, 1e-4f);
    EXPECT_EQ(buffer[3 * 100 + 2], 9.0f);
}

TYPED_TEST(BlockTest, BrokenInputNeverReachesTheOutputOrTheModules)
{
    auto& engine = this->h.engine;
    auto* gain = static_cast<typename TypeParam::GainModule*>(engine.appendModule(0));
    engine.finishRamps();
    this->h.run(8192, 256, 0.25f);  // past the module's own fade-in
    const int calls = gain->processCalls;
    // A sample that is not finite anywhere in a block (the first sample, within, the odd last one)
    // and in either channel; one far above full scale within the block; the block tests on every
    // vector unit.
    for (ovxVectorUnit::Unit unit :
         {ovxVectorUnit::Unit::avx512, ovxVectorUnit::Unit::avx2, ovxVectorUnit::Unit::baseline})
        for (float bad : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 150.0f})
            for (int at : {0, 17, 254})
                for (int channel : {0, 1})
                {
                    if (!std::isnan(bad) && !std::isinf(bad) && at != 17)
                        continue;
                    ovxVectorUnit::limitTo(unit);
                    SCOPED_TRACE(testing::Message() << bad << " at " << at << " in channel " << channel << ", "
                                                    << ovxVectorUnit::activeName());
                    std::vector<float> l(255, 0.25f), r(255, 0.25f);
                    (channel == 0 ? l : r)[static_cast<std::size_t>(at)] = bad;
                    float* in[2] = {l.data(), r.data()};
                    engine.processReplacing(in, in, 255);
                    if (!engine.isOversampling())
                    {
                        for (int i = 0; i < 255; ++i)
                            ASSERT_EQ(l[static_cast<std::size_t>(i)], 0.0f) << i;
                    }
                    for (float v : l)
                        ASSERT_TRUE(std::isfinite(v));
                }
    ovxVectorUnit::limitTo(ovxVectorUnit::Unit::avx512);
    EXPECT_EQ(gain->processCalls, calls);
    const std::vector<float> after = this->h.run(2048, 256, 0.25f);
    for (float v : after)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_NEAR(after.back(), 0.25f, 1e-4f);
}

TYPED_TEST(BlockTest, SteadyStateBlocksAllocateNothing)
{
    auto& engine = this->h.engine;
    for (int index : {0, 2, 0, 3, 1, 4, 0})
        ASSERT_NE(engine.appendModule(index), nullptr);
    engine.setOutputLimiter(true);
    engine.setNormalizeInput(true);
    engine.setNormalizeOutput(true);
    std::vector<float> l(512, 0.3f), r(512, -0.3f);
    float* in[2] = {l.data(), r.data()};
    for (int warm = 0; warm < 3; ++warm)
        engine.processReplacing(in, in, 512);
    ovxAllocGuard guard;
    for (int block = 0; block < 20; ++block)
    {
        std::fill(l.begin(), l.end(), 0.3f);
        engine.processReplacing(in, in, block % 2 ? 512 : 128);
        engine.processInterleaved(l.data(), 128, 2);
    }
    engine.doSkipProcessing(false, false);
    engine.processReplacing(in, in, 256);
    engine.dontSkipProcessing();
    EXPECT_EQ(guard.allocations(), 0u);
}

TYPED_TEST(BlockTest, BlocksReservedAheadAllocateNothingAndSoundAsTheyWouldHave)
{
    // A host that knows its next blocks' length (an audio server announcing a new period) has the
    // engine sized for it beforehand: the first block of each longer length allocates nothing, and
    // what it plays is what the same engine plays sized by the block itself, bit for bit (the noise
    // table holds the same values).
    Harness<TypeParam> sizedByBlocks;
    auto& engine = this->h.engine;
    for (auto* e : {&engine, &sizedByBlocks.engine})
        for (int index : {0, 2, 0, 3, 1, 4, 0})
            ASSERT_NE(e->appendModule(index), nullptr);
    // One block of a sine on the left, its inverse on the right; the left output is appended. The
    // allocations counted are the engine's alone.
    std::size_t allocations = 0;
    auto play = [&allocations](auto& e, int frames, std::vector<float>& left) {
        std::vector<float> l(static_cast<std::size_t>(frames)), r(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i)
        {
            l[static_cast<std::size_t>(i)] = 0.3f * std::sin(0.01f * static_cast<float>(left.size() + i));
            r[static_cast<std::size_t>(i)] = -l[static_cast<std::size_t>(i)];
        }
        float* io[2] = {l.data(), r.data()};
        {
            ovxAllocGuard guard;
            e.processReplacing(io, io, frames);
            allocations += guard.allocations();
        }
        left.insert(left.end(), l.begin(), l.end());
    };
    const int lengths[] = {256, 1024, 64, 2048, 512, 4096, 128, 4096, 8192};
    std::vector<float> reserved, grown;
    for (int frames : lengths)
    {
        SCOPED_TRACE(frames);
        engine.reserveHostFrames(frames);
        allocations = 0;
        for (int block = 0; block < 3; ++block)
            play(engine, frames, reserved);
        EXPECT_EQ(allocations, 0u);
    }
    for (int frames : lengths)
        for (int block = 0; block < 3; ++block)
            play(sizedByBlocks.engine, frames, grown);
    ASSERT_EQ(reserved.size(), grown.size());
    EXPECT_TRUE(reserved == grown) << "the reserved engine sounds different";
    EXPECT_GT(*std::max_element(reserved.begin(), reserved.end()), 0.1f) << "it played";
}

TYPED_TEST(BlockTest, ABlockLongerThanReservedPlaysInPiecesOfTheReservedLength)
{
    // A host that announced 256 frames and then hands far longer blocks (separate arrays, in
    // place, interleaved): nothing grows on the audio thread, and the engine plays what it plays
    // when the host hands the same samples in blocks of 256, bit for bit.
    constexpr int kFrames[] = {256, 4096, 256, 65536, 1024, 300};
    int total = 0;
    for (int n : kFrames)
        total += n;
    std::vector<float> inL(static_cast<std::size_t>(total)), inR(inL.size());
    for (std::size_t i = 0; i < inL.size(); ++i)
    {
        inL[i] = 0.3f * std::sin(0.01f * static_cast<float>(i));
        inR[i] = -0.5f * inL[i];
    }
    for (const int kind : {0, 1, 2})
    {
        SCOPED_TRACE(kind == 0 ? "separate arrays" : kind == 1 ? "in place" : "interleaved");
        Harness<TypeParam> liar, reference;
        for (auto* e : {&liar.engine, &reference.engine})
        {
            for (int index : {0, 2, 0, 3, 1, 4, 0})
                ASSERT_NE(e->appendModule(index), nullptr);
            e->reserveHostFrames(256);
        }
        std::vector<float> gotL(inL.size()), gotR(inL.size()), l(inL), r(inR), outL(inL.size()), outR(inL.size());
        std::vector<float> mixed(2 * inL.size());
        std::size_t allocations = 0;
        int at = 0;
        for (int n : kFrames)
        {
            float* in[2] = {l.data() + at, r.data() + at};
            float* out[2] = {outL.data() + at, outR.data() + at};
            for (int i = 0; i < n; ++i)
            {
                mixed[2 * static_cast<std::size_t>(at + i)] = l[static_cast<std::size_t>(at + i)];
                mixed[2 * static_cast<std::size_t>(at + i) + 1] = r[static_cast<std::size_t>(at + i)];
            }
            {
                ovxAllocGuard guard;
                if (kind == 0)
                    liar.engine.processReplacing(in, out, n);
                else if (kind == 1)
                    liar.engine.processReplacing(in, in, n);
                else
                    liar.engine.processInterleaved(mixed.data() + 2 * static_cast<std::size_t>(at), n, 2);
                allocations += guard.allocations();
            }
            at += n;
        }
        for (std::size_t i = 0; i < inL.size(); ++i)
        {
            gotL[i] = kind == 0 ? outL[i] : kind == 1 ? l[i] : mixed[2 * i];
            gotR[i] = kind == 0 ? outR[i] : kind == 1 ? r[i] : mixed[2 * i + 1];
        }
        EXPECT_EQ(allocations, 0u);
        std::vector<float> refL(inL), refR(inR);
        for (int done = 0; done < total; done += 256)
        {
            float* io[2] = {refL.data() + done, refR.data() + done};
            reference.engine.processReplacing(io, io, std::min(256, total - done));
        }
        EXPECT_TRUE(gotL == refL) << "the left side plays otherwise than in blocks of 256";
        EXPECT_TRUE(gotR == refR) << "the right side plays otherwise than in blocks of 256";
        EXPECT_GT(*std::max_element(gotL.begin(), gotL.end()), 0.1f) << "it played";
    }
}

TYPED_TEST(BlockTest, TheFirstSoundAfterSilenceAllocatesNothing)
{
    // Splitters and a merge: the branches must be ready before the chain first has sound to route.
    auto& engine = this->h.engine;
    for (int index : {2, 3, 4})
        ASSERT_NE(engine.appendModule(index), nullptr);
    std::vector<float> l(512, 0.0f), r(512, 0.0f);
    float* in[2] = {l.data(), r.data()};
    for (int warm = 0; warm < 3; ++warm)
        engine.processReplacing(in, in, 512);   // silence: the chain is skipped
    ovxAllocGuard guard;
    std::fill(l.begin(), l.end(), 0.3f);
    std::fill(r.begin(), r.end(), -0.3f);
    engine.processReplacing(in, in, 512);
    EXPECT_EQ(guard.allocations(), 0u);
}

namespace
{
// A module during whose processing the host thread announces a new channel count.
template <typename tFLOAT, int tQUALITYMODE>
class ChannelCountChanger : public ovxTestGainModule<tFLOAT, tQUALITYMODE>
{
public:
    using ovxTestGainModule<tFLOAT, tQUALITYMODE>::ovxTestGainModule;
    void processBlock(typename ovxTestGainModule<tFLOAT, tQUALITYMODE>::Buffer* buffers, int frames, int channels) override
    {
        this->getEngine()->setChannels(1);
        ovxTestGainModule<tFLOAT, tQUALITYMODE>::processBlock(buffers, frames, channels);
    }
};
}  // namespace

TYPED_TEST(BlockTest, ChannelCountStoredMidBlockLeavesTheBlockWhole)
{
    auto& engine = this->h.engine;
    auto* changer = new ChannelCountChanger<typename TypeParam::Sample, TypeParam::QualityMode>(&engine);
    {
        ovxCriticalSectionLocker lock(*engine.getEngineLock());
        engine.modules().push_back(changer);
        changer->prepare();
    }
    engine.finishRamps();
    engine.setOutputLimiter(true);  // works on every channel of the block after the chain
    std::vector<float> l(256), r(256);
    float* in[2] = {l.data(), r.data()};
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < 256; ++i)
            l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] = 0.9f * std::sin(0.05f * static_cast<float>(i));
        engine.processReplacing(in, in, 256);
    }
    EXPECT_GT(changer->processCalls, 0);
    EXPECT_EQ(changer->lastChannels, 2);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(l[static_cast<std::size_t>(i)], r[static_cast<std::size_t>(i)]) << i;
}

TYPED_TEST(BlockTest, SampleRateChangesReprepareTheChain)
{
    auto& engine = this->h.engine;
    auto* gain = static_cast<typename TypeParam::GainModule*>(engine.appendModule(0));
    const float factor = engine.isOversampling() ? 4.0f : 1.0f;
    EXPECT_EQ(engine.getSampleRate(), 44100.0f * factor);
    const int prepared = gain->prepareCalls;

    // The chain operations prepare every module of the chain; the test engine appended directly.
    engine.setExternalSampleRate(48000.0f);
    EXPECT_EQ(engine.getExternalSampleRate(), 48000.0f);
    EXPECT_EQ(engine.getSampleRate(), 48000.0f * factor);
    EXPECT_EQ(gain->prepareCalls, prepared + 1);
    EXPECT_EQ(gain->unprepareCalls, 1);
    engine.setExternalSampleRate(48000.0f);
    EXPECT_EQ(gain->prepareCalls, prepared + 1);
    // A rate no module could run at is refused: the last good one stays, nothing is prepared.
    for (const float refused : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                0.0f, -48000.0f, 999.0f, 768001.0f, 2e9f})
    {
        engine.setExternalSampleRate(refused);
        EXPECT_EQ(engine.getExternalSampleRate(), 48000.0f) << refused;
        EXPECT_EQ(gain->prepareCalls, prepared + 1) << refused;
    }
    engine.setExternalSampleRate(768000.0f);
    EXPECT_EQ(engine.getExternalSampleRate(), 768000.0f);
    engine.setExternalSampleRate(48000.0f);

    // Preparing again keeps a rate and channel count that were set.
    engine.setChannels(1);
    engine.prepareProcessing();
    EXPECT_EQ(engine.getExternalSampleRate(), 48000.0f);
}

// A host that saves its project on the audio thread asks for the chunk between two blocks: the
// next block plays at full level, as after a request on any other thread (it used to start the
// silence and fade-in of about 10,000 samples each).
TYPED_TEST(BlockTest, PresetRequestOnTheAudioThreadLeavesTheRampsAlone)
{
    auto& engine = this->h.engine;
    engine.appendModule(0);
    this->h.run(256, 256, 0.1f);  // records this thread as the audio thread
    EXPECT_EQ(engine.getCriticalThreadId(), ovxGetCurrentThreadId());
    engine.finishRamps();
    this->h.run(200 * 64, 64, 0.1f);  // past the module's fade-in
    unsigned char* chunk = nullptr;
    int size = 0;
    EXPECT_TRUE(engine.getPreset(&chunk, &size));
    delete[] chunk;
    EXPECT_EQ(engine.getSkipCounter(), 0);
    EXPECT_EQ(engine.getEndRamp(), 1.0);
    EXPECT_EQ(engine.getStartRamp(), 1.0);
    const std::vector<float> next = this->h.run(256, 256, 0.1f);
    EXPECT_NEAR(next.front(), 0.1f, 1e-4f);

    engine.finishRamps();
    std::thread other([&] {
        unsigned char* c = nullptr;
        int n = 0;
        EXPECT_TRUE(engine.getPreset(&c, &n));
        delete[] c;
    });
    other.join();
    EXPECT_EQ(engine.getEndRamp(), 1.0);

    engine.OnStopStream();
    EXPECT_EQ(engine.getCriticalThreadId(), OVX_NO_THREAD);
    engine.OnStartStream();
    this->h.run(256, 256, 0.1f);
    EXPECT_EQ(engine.getCriticalThreadId(), ovxGetCurrentThreadId());
}

// A module inserted, replaced or deleted while the audio plays: the new module is made, or the old
// one freed, under the engine lock before anything of a new one is prepared (a large module's
// tables take milliseconds to make or free in the mix-down engine). The audio thread's block
// meanwhile does not wait for the edit but plays its silence, and once the edit is done the chain is
// the edited one, in both engines.
TYPED_TEST(BlockTest, ABlockDuringAChainEditDoesNotWaitForTheEdit)
{
    using GainModule = typename TypeParam::GainModule;
    using Module = typename TypeParam::Module;
    auto& engine = this->h.engine;
    enum class Held
    {
        made,   // the new module's construction
        freed,  // the old module's destruction
    };
    const struct
    {
        const char* edit;
        std::function<void(TypeParam&, Module*)> apply;
        Held held;
        int modulesAfter;
        int oldModuleAt;  // -1: gone
    } cases[] = {
        {"insert last", [](TypeParam& e, Module*) { e.insertModuleLast(0); }, Held::made, 2, 0},
        {"insert after", [](TypeParam& e, Module* old) { e.insertModuleAfter(old, 0); }, Held::made, 2, 0},
        {"insert before", [](TypeParam& e, Module* old) { e.insertModuleBefore(old, 0); }, Held::made, 2, 1},
        {"replace", [](TypeParam& e, Module* old) { e.replaceModule(old, 0); }, Held::freed, 1, -1},
        {"delete", [](TypeParam& e, Module* old) { e.deleteModule(old); }, Held::freed, 0, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.edit);
        auto* old = static_cast<GainModule*>(engine.appendModule(0));
        ASSERT_NE(old, nullptr);
        engine.finishRamps();
        this->h.run(256, 256, 0.5f);
        std::atomic<bool> holding{false}, release{false}, played{false};
        const auto hold = [&] {
            holding = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        if (c.held == Held::made)
            GainModule::whileMade = hold;
        else
            old->onDestroy = [&hold](GainModule*) { hold(); };
        auto within = [](const std::atomic<bool>& done) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!done && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return done.load();
        };
        std::thread editor([&] { c.apply(engine, old); });
        const bool heldWhileEditing = within(holding);
        std::thread audio([&] {
            this->h.run(256, 256, 0.5f);
            played = true;
        });
        const bool playedWhileHeld = heldWhileEditing && within(played);
        release = true;
        editor.join();
        audio.join();
        GainModule::whileMade = nullptr;
        EXPECT_TRUE(heldWhileEditing);
        EXPECT_TRUE(playedWhileHeld) << "the block waited for the edit";
        EXPECT_EQ(engine.getModuleCount(), c.modulesAfter);
        if (c.oldModuleAt >= 0)
            EXPECT_EQ(engine.getModuleIndex(old), c.oldModuleAt);
        EXPECT_EQ(engine.getSkipCounter(), 0);
        for (Module* module : engine.modules())
            EXPECT_STREQ(module->moduleName(), "test_gain");
        while (engine.getModuleCount() > 0)
            engine.deleteModule(engine.modules().front());
    }
}

// A block of no frames takes no time: after a sound block the meters read as they did (the
// chain run on it took a tenth off each, as on a silent block), and a mono module that widens the
// main path to both sides meets no buffer it would copy, also before any block made the buffers.
TYPED_TEST(BlockTest, ABlockOfNoFramesLeavesTheMetersAndTheChainAlone)
{
    for (const bool fresh : {true, false})
    {
        SCOPED_TRACE(fresh);
        Harness<TypeParam> h;
        auto& engine = h.engine;
        auto* mono = static_cast<typename TypeParam::GainModule*>(engine.appendModule(1));
        ASSERT_NE(mono, nullptr);
        engine.finishRamps();
        if (!fresh)
            h.run(200 * 64, 64, 0.5f);
        const auto input = engine.getInputMeterValue();
        const auto output = engine.getOutputMeterValue();
        const int calls = mono->processCalls;
        std::vector<float> l(64, 0.5f), r(64, 0.5f);
        float* in[2] = {l.data(), r.data()};
        engine.processReplacing(in, in, 0);
        EXPECT_EQ(engine.getInputMeterValue(), input);
        EXPECT_EQ(engine.getOutputMeterValue(), output);
        EXPECT_EQ(mono->processCalls, calls);
        if (!fresh)
        {
            EXPECT_GT(double(input), 0.4);
        }
    }
}

// The output meter falls by nine tenths a block on silence: a chain that ends in exact zeros (its
// last module's output flushed) takes it down to 0, since the engine zeroes it once it has left the
// normal range, not to the least subnormal, which nine tenths of rounds back to itself.
TYPED_TEST(BlockTest, AMeterFallingOnSilenceEndsAtZeroNotOnASubnormal)
{
    auto& engine = this->h.engine;
    auto* gain = static_cast<typename TypeParam::GainModule*>(engine.appendModule(0));
    ASSERT_NE(gain, nullptr);
    engine.finishRamps();
    this->h.run(200 * 64, 64, 0.5f);  // past the module's fade-in
    EXPECT_GT(double(engine.getOutputMeterValue()), 0.01);
    gain->m_record.gain = 0.0f;  // its output is silent whatever it takes in
    this->h.run(2000 * 64, 64, 0.5f);
    EXPECT_EQ(engine.getOutputMeterValue(), 0);
}

// Blocks with a sample that is no number (a broken plug-in before us) go out silent, and the chain
// header's meters say so: after a steady -6 dB (0.5), a second of blocks each holding one such
// sample takes the output meter down by nine tenths a block while the input meters read the
// finite rest at -6 dB (the mix-down build's resampler, cleared after each dropped block, starts it
// with an overshoot of up to 2 dB), on either side. Without this every meter stood at -6 dB while
// nothing went out. Sound blocks read as before afterwards.
TYPED_TEST(BlockTest, MetersFollowBlocksWithSamplesThatAreNoNumber)
{
    auto& engine = this->h.engine;
    ASSERT_NE(engine.appendModule(0), nullptr);
    engine.finishRamps();
    const float steadyDb = 8.656f * std::log(0.5f);
    this->h.run(100 * 256, 256, 0.5f);
    ASSERT_NEAR(engine.getOutputLevel(), steadyDb, 0.05f);
    ASSERT_NEAR(engine.getInputLevel(), steadyDb, 0.05f);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        for (int channel : {0, 1})
        {
            SCOPED_TRACE(testing::Message() << bad << " in channel " << channel);
            for (int b = 0; b < 100; ++b)
            {
                std::vector<float> l(256, 0.5f), r(256, 0.5f);
                (channel == 0 ? l : r)[17] = bad;
                float* in[2] = {l.data(), r.data()};
                engine.processReplacing(in, in, 256);
            }
            EXPECT_LT(engine.getOutputLevel(), -40.0f) << "the output meter stood while silence went out";
            for (float in : {engine.getInputLevel(), engine.getInputGainLevel()})
            {
                EXPECT_GE(in, steadyDb - 0.1f);
                EXPECT_LE(in, steadyDb + 2.5f);
            }
            this->h.run(300 * 256, 256, 0.5f);
            EXPECT_NEAR(engine.getOutputLevel(), steadyDb, 0.05f);
            EXPECT_NEAR(engine.getInputLevel(), steadyDb, 0.05f);
            EXPECT_NEAR(engine.getInputGainLevel(), steadyDb, 0.05f);
        }
}

TYPED_TEST(BlockTest, NoiseTableGrowsOnlyForLongerBlocks)
{
    auto& engine = this->h.engine;
    const int perFrame = engine.isOversampling() ? 4 : 1;
    EXPECT_EQ(engine.getNoiseCapacity(), 1024);
    const auto& noise = engine.noiseTable();
    double peak = 0.0;
    for (int i = 0; i < noise.capacity; ++i)
        peak = std::max(peak, std::fabs(static_cast<double>(noise.data[i])));
    EXPECT_LE(peak, 5.12e-18 * 1.0001);
    EXPECT_GT(peak, 1e-18);
    this->h.run(2048, 2048 / perFrame, 0.1f);
    EXPECT_EQ(engine.getNoiseCapacity(), 2048);
    this->h.run(512, 512, 0.1f);
    EXPECT_EQ(engine.getNoiseCapacity(), std::max(2048, 512 * perFrame));
}

TEST(Resampler, SectionPassesDcAndHasItsCornerAtAQuarterOfTheHostRate)
{
    // DC gain.
    ovxcResamplerSection dc;
    double y = 0.0;
    for (int i = 0; i < 4000; ++i)
        y = dc.process(1.0);
    EXPECT_NEAR(y, 1.0, 1e-9);

    // -3 dB at one eighth of the oversampled rate; a quarter is far down.
    auto amplitude = [](double cyclesPerSample) {
        ovxcResamplerSection s;
        double peak = 0.0;
        for (int i = 0; i < 20000; ++i)
        {
            const double out = s.process(std::sin(2.0 * M_PI * cyclesPerSample * i));
            if (i > 10000)
                peak = std::max(peak, std::fabs(out));
        }
        return peak;
    };
    EXPECT_NEAR(20.0 * std::log10(amplitude(0.125)), -3.0103, 0.05);
    EXPECT_NEAR(amplitude(0.02), 1.0, 1e-3);
    EXPECT_LT(amplitude(0.25), 0.01);
}

// The resampler's runs in every shape the engine and the modules use: the run over a block
// against the section's single steps, and each stereo pair call against its channels' single
// calls, to the bit, from histories that are not empty, over lengths around the pass length.
constexpr int kResamplerLengths[] = {0, 1, 2, 3, 8, 63, 64, 65, 128, 200, 1024};

template <typename T>
class ResamplerRuns : public ::testing::Test
{
protected:
    static std::vector<T> noise(int n, unsigned seed)
    {
        std::vector<T> x(static_cast<std::size_t>(n));
        unsigned state = seed;
        for (T& v : x)
        {
            state = state * 1664525u + 1013904223u;
            v = static_cast<T>(static_cast<double>(state >> 8) / 16777216.0 - 0.5);
        }
        return x;
    }
    // Sections that have seen some noise already.
    static void warm(ovxcResamplerSection (&s)[2], unsigned seed)
    {
        for (T v : noise(37, seed))
            s[1].process(s[0].process(static_cast<double>(v)));
    }
    // f() with every kernel on each vector unit in turn (the runs' passes without a recursion
    // take the widest), the processor's choice given back after.
    template <typename F>
    static void onEveryUnit(F&& f)
    {
        for (ovxVectorUnit::Unit unit :
             {ovxVectorUnit::Unit::avx512, ovxVectorUnit::Unit::avx2, ovxVectorUnit::Unit::baseline})
        {
            ovxVectorUnit::limitTo(unit);
            SCOPED_TRACE(ovxVectorUnit::activeName());
            f();
        }
        ovxVectorUnit::limitTo(ovxVectorUnit::Unit::avx512);
    }
    static void expectSame(const ovxcResamplerSection& a, const ovxcResamplerSection& b)
    {
        for (int k = 0; k < 9; ++k)
        {
            EXPECT_EQ(a.x[k], b.x[k]) << "x " << k;
            EXPECT_EQ(a.y[k], b.y[k]) << "y " << k;
        }
    }
};
using ResamplerSampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ResamplerRuns, ResamplerSampleTypes);

TYPED_TEST(ResamplerRuns, RunIsTheSectionsSingleSteps)
{
    using T = TypeParam;
    this->onEveryUnit([this] {
        for (const int n : kResamplerLengths)
        {
            ovxcResamplerSection run[2], single[2];
            this->warm(run, 3);
            this->warm(single, 3);
            std::vector<T> x = this->noise(n, 5 + static_cast<unsigned>(n));
            std::vector<T> expected = x;
            for (T& v : expected)
                v = static_cast<T>(single[1].process(single[0].process(static_cast<double>(v))));
            ovxcRunResampler(run[0], run[1], x.data(), n);
            EXPECT_EQ(x, expected) << n << " samples";
            this->expectSame(run[0], single[0]);
            this->expectSame(run[1], single[1]);
        }
    });
}

TYPED_TEST(ResamplerRuns, StereoPairIsEachChannelsSingleCall)
{
    using T = TypeParam;
    this->onEveryUnit([this] {
        for (const int n : kResamplerLengths)
        {
            SCOPED_TRACE(testing::Message() << n << " host frames");
            ovxcResamplerSection pair[2][2], single[2][2];
            for (int c = 0; c < 2; ++c)
            {
                this->warm(pair[c], 11 + static_cast<unsigned>(c));
                this->warm(single[c], 11 + static_cast<unsigned>(c));
            }
            // Room for the fourfold length; the frames at the start.
            std::vector<T> left = this->noise(4 * n + 1, 21), right = this->noise(4 * n + 1, 22);
            std::vector<T> expectedLeft = left, expectedRight = right;
            double last[2] = {0.125, -0.25};
            double expectedLast[2] = {0.125, -0.25};
            ovxcInterpolate4Pair(left.data(), right.data(), n, last, pair);
            ovxcInterpolate4(expectedLeft.data(), n, expectedLast[0], single[0]);
            ovxcInterpolate4(expectedRight.data(), n, expectedLast[1], single[1]);
            EXPECT_EQ(left, expectedLeft);
            EXPECT_EQ(right, expectedRight);
            EXPECT_EQ(last[0], expectedLast[0]);
            EXPECT_EQ(last[1], expectedLast[1]);

            EXPECT_EQ(ovxcDecimate4Pair(left.data(), right.data(), 4 * n, pair), n);
            EXPECT_EQ(ovxcDecimate4(expectedLeft.data(), 4 * n, single[0]), n);
            ovxcDecimate4(expectedRight.data(), 4 * n, single[1]);
            EXPECT_EQ(left, expectedLeft);
            EXPECT_EQ(right, expectedRight);
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < 2; ++s)
                    this->expectSame(pair[c][s], single[c][s]);
        }
    });
}

TEST(Resampler, MixdownConstantSettlesToTheSameConstant)
{
    Harness<ovxTestEngine<double, 1>> h;
    h.engine.finishRamps();
    const std::vector<float> out = h.run(8192, 64, 0.4f);
    EXPECT_NEAR(out.back(), 0.4f, 1e-5f);
    EXPECT_EQ(h.engine.getSampleRate(), 176400.0f);
}

// A note then exact zeros from the host, as a live mix-down engine meets the end of every song: the
// converter's sections decay toward zero, and a history left below the normal range would keep
// every later block stepping on subnormals (many processors take a slow path for each); it ends
// in zeros, as the engine's own flushes keep the modules' histories.
TEST(Resampler, MixdownHistoriesEndInZerosAfterANoteNotInSubnormals)
{
    Harness<ovxTestEngine<double, 1>> h;
    h.engine.finishRamps();
    const auto normalOrZero = [](double v) { return v == 0.0 || std::fpclassify(v) == FP_NORMAL; };
    const auto expectRested = [&](const ovxcResamplerSection (&sections)[2], const char* way, int c) {
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 9; ++k)
            {
                EXPECT_PRED1(normalOrZero, sections[s].x[k]) << way << " channel " << c << " section " << s << " x " << k;
                EXPECT_PRED1(normalOrZero, sections[s].y[k]) << way << " channel " << c << " section " << s << " y " << k;
            }
    };
    constexpr int kBlock = 256;
    std::vector<float> l(kBlock), r(kBlock);
    const int noteBlocks = 48000 / kBlock, silentBlocks = 20 * 48000 / kBlock;
    for (int b = 0; b < noteBlocks + silentBlocks; ++b)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            const double t = double(b * kBlock + i) / 48000.0;
            l[i] = r[i] = b < noteBlocks ? float(0.5 * std::sin(2.0 * M_PI * 110.0 * t)) : 0.0f;
        }
        float* io[2] = {l.data(), r.data()};
        h.engine.processReplacing(io, io, kBlock);
    }
    for (int c = 0; c < 2; ++c)
    {
        expectRested(h.engine.upsampler(c), "up", c);
        expectRested(h.engine.downsampler(c), "down", c);
    }
}

// A take rendered after the host let the engine idle on digital silence, as a host that runs its
// plug-ins while the transport stands does before every offline render: the render is the same
// bit for bit however long the silence before it lasted. (Idling, the converter's sections carry
// only the anti-denormal noise, whose history ran through a cycle of states that repeats every few
// blocks: each length of silence handed the render another one.)
TEST(Resampler, MixdownTakeAfterSilenceIsTheSameHoweverLongTheSilenceLasted)
{
    constexpr int kBlock = 1024;
    // The take: a 396.9 Hz sine at -18 dBFS with a 64-frame fade-in from zero, as a region starts.
    std::vector<float> take(8 * kBlock);
    for (std::size_t i = 0; i < take.size(); ++i)
        take[i] = float(0.125893 * std::min(1.0, double(i) / 64.0) * std::sin(2.0 * M_PI * 396.9 * double(i) / 48000.0));
    const auto render = [&](int silentBlocks) {
        Harness<ovxTestEngine<double, 1>> h;
        h.engine.setExternalSampleRate(48000.0f);
        h.engine.finishRamps();
        std::vector<float> l(kBlock), r(kBlock);
        float* io[2] = {l.data(), r.data()};
        for (int b = 0; b < silentBlocks; ++b)
        {
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            h.engine.processReplacing(io, io, kBlock);
        }
        std::vector<float> out;
        for (std::size_t at = 0; at < take.size(); at += kBlock)
        {
            std::copy_n(take.begin() + std::ptrdiff_t(at), kBlock, l.begin());
            std::copy_n(take.begin() + std::ptrdiff_t(at), kBlock, r.begin());
            h.engine.processReplacing(io, io, kBlock);
            out.insert(out.end(), l.begin(), l.end());
        }
        return out;
    };
    const std::vector<float> fresh = render(0);
    EXPECT_GT(*std::max_element(fresh.begin(), fresh.end()), 0.12f) << "the take plays";
    for (int silentBlocks : {1, 2, 3, 4, 5, 6, 7, 100})
    {
        const std::vector<float> after = render(silentBlocks);
        ASSERT_EQ(after.size(), fresh.size());
        std::size_t differing = 0, first = after.size();
        for (std::size_t i = 0; i < after.size(); ++i)
            if (std::memcmp(&after[i], &fresh[i], sizeof(float)) != 0)
            {
                ++differing;
                first = std::min(first, i);
            }
        EXPECT_EQ(differing, 0u) << "after " << silentBlocks << " blocks of silence, first at frame " << first;
    }
}

TEST(EngineThreads, ChainEditsAndSkipSectionsBesideTheAudioThread)
{
    Harness<ovxTestEngine<float, 0>> h;
    auto& engine = h.engine;
    engine.finishRamps();
    std::atomic<bool> stop{false};
    std::atomic<bool> bad{false};
    std::thread audio([&] {
        std::vector<float> l(256), r(256);
        float* in[2] = {l.data(), r.data()};
        while (!stop.load())
        {
            std::fill(l.begin(), l.end(), 0.2f);
            std::fill(r.begin(), r.end(), -0.2f);
            engine.processReplacing(in, in, 256);
            // Levels of up to +3 dB per module with the limiter switched off part of the time
            // can lift the signal past full scale; what must never happen is a blow-up or a NaN.
            for (float v : l)
                if (!std::isfinite(v) || std::fabs(v) > 16.0f)
                    bad = true;
        }
    });
    for (int round = 0; round < 300; ++round)
    {
        engine.insertModuleLast(round % 5);
        engine.doSkipProcessing(round % 2 == 0, round % 3 == 0);
        if (engine.getModuleCount() > 6)
        {
            ovxCriticalSectionLocker lock(*engine.getEngineLock());
            Sn_miscCoreAccess* first = engine.modules().front();
            engine.deleteModule(first);
        }
        engine.dontSkipProcessing();
        if (engine.getModuleCount() > 0)
        {
            ovxCriticalSectionLocker lock(*engine.getEngineLock());
            engine.modules().back()->setFloat(275, static_cast<float>(round % 7) - 3.0f);
            engine.modules().back()->setBool(114, round % 4 != 0);
        }
        // What the chain header's timers and switches do meanwhile.
        engine.setOutputLimiter(round % 2 == 0);
        engine.setNormalizeInput(round % 3 == 0);
        engine.resetInputNormalizer();
        engine.setFloat(28, static_cast<float>(round % 5) - 2.0f);
        if (!std::isfinite(engine.getOutputLevel()))
            bad = true;
        engine.getInputLevel();
        engine.getLimiterActivity();
    }
    stop = true;
    audio.join();
    EXPECT_FALSE(bad.load());
    EXPECT_EQ(engine.getSkipCounter(), 0);
}
