// A module that blows up: the broken block never leaves the engine or stays in its state, the
// session log names the module, the module is reset (or switched off when it keeps failing), and
// the engine plays on. Renders of the same input and program are bit-identical.

#include "ovxTestModules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ovxProgramChunk.h"

namespace
{
constexpr int kBlock = 256;
constexpr int kGainIndex = 0;    // catalogue positions of the test modules
constexpr int kBlowUpIndex = 5;

template <typename tENGINE>
struct GuardHarness : ovxTestEngineHarness<tENGINE>
{
    using ovxTestEngineHarness<tENGINE>::engine;
    using BlowUp = ovxTestBlowUpModule<typename tENGINE::Sample, tENGINE::QualityMode>;

    GuardHarness()
    {
        engine.setChannels(2);
        engine.prepareProcessing();
    }
    BlowUp* appendBlowUp() { return static_cast<BlowUp*>(engine.appendModule(kBlowUpIndex)); }
    // One stereo block of a constant through processReplacing; both output channels, left first.
    std::vector<float> block(float value, int frames = kBlock)
    {
        std::vector<float> l(static_cast<std::size_t>(frames), value), r = l;
        float* in[2] = {l.data(), r.data()};
        engine.processReplacing(in, in, frames);
        l.insert(l.end(), r.begin(), r.end());
        return l;
    }
    // Blocks of a constant; the output of the last one.
    std::vector<float> play(int blocks, float value)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            out = block(value);
            for (float v : out)
                EXPECT_TRUE(std::isfinite(v));
        }
        return out;
    }
    // The resets run on the engine's own thread: wait until that many have been made.
    bool waitForResets(int count)
    {
        for (int i = 0; i < 20000 && engine.getFaultResetCount() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return engine.getFaultResetCount() >= count;
    }
    // Waits until the module's pending action was carried out.
    static bool waitForHandled(BlowUp* module)
    {
        for (int i = 0; i < 20000 && module->pendingFaultAction() != BlowUp::FaultAction::none; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return module->pendingFaultAction() == BlowUp::FaultAction::none;
    }
};

template <typename tENGINE>
class ChainGuardTest : public ::testing::Test
{
protected:
    GuardHarness<tENGINE> h;
};

using Engines = ::testing::Types<ovxTestEngine<float, 0>, ovxTestEngine<double, 1>>;
TYPED_TEST_SUITE(ChainGuardTest, Engines);

bool allZero(const std::vector<float>& x)
{
    for (float v : x)
        if (v != 0.0f)
            return false;
    return true;
}

float peak(const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max(p, std::fabs(v));
    return p;
}
}  // namespace

// The user's gains before the output level lift a loud block far above full scale: a module's
// gain of 32 dB on a host block at 4 (the input level at its top does as much) gives a chain
// output of 160, which the output level at -32 dB brings back to 4. It plays on: neither the
// block nor the module is taken for broken.
TYPED_TEST(ChainGuardTest, ALoudChainWithinItsGainsPlaysOn)
{
    auto& h = this->h;
    using Gain = ovxTestGainModule<typename TypeParam::Sample, TypeParam::QualityMode>;
    auto* gain = static_cast<Gain*>(h.engine.appendModule(kGainIndex));
    gain->m_record.gain = 40.0f;
    h.engine.setFloat(28, -32.0f);
    h.engine.finishRamps();
    ovxTraceCapture log;
    const std::vector<float> out = h.play(64, 4.0f);
    const float expected = 4.0f * 40.0f * std::exp(-32.0f / 8.656f);
    EXPECT_NEAR(out.front(), expected, 1e-3f * expected);
    EXPECT_NEAR(out.back(), expected, 1e-3f * expected);
    EXPECT_FALSE(log.contains("far above full scale"));
    EXPECT_FALSE(h.engine.isCheckingModules());
    EXPECT_EQ(h.engine.getFaultResetCount(), 0);
}

TYPED_TEST(ChainGuardTest, BlownUpBlockIsSilentTheModuleNamedAndResetAndPlayResumes)
{
    auto& h = this->h;
    const struct
    {
        ovxBlowUp how;
        const char* name;
    } cases[] = {{ovxBlowUp::notANumber, "NaN"}, {ovxBlowUp::infinity, "inf"}, {ovxBlowUp::huge, "1e30"}};
    h.engine.appendModule(kGainIndex);
    auto* blowUp = h.appendBlowUp();
    h.engine.appendModule(kGainIndex);
    h.engine.finishRamps();
    h.play(64, 0.25f);  // past the modules' own fade-ins
    int resets = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ovxTraceCapture log;
        blowUp->mode = c.how;
        EXPECT_TRUE(allZero(h.block(0.25f))) << "the blown-up block is silent in both builds";
        EXPECT_TRUE(log.contains("A module's output is not finite or far above full scale"));
        EXPECT_TRUE(h.engine.isCheckingModules());

        // Still failing: the next block finds the module, silences it alone and has it reset.
        for (float v : h.block(0.25f))
            ASSERT_TRUE(std::isfinite(v));
        EXPECT_TRUE(log.contains("Module 2 of the chain (test_blowup) gave a non-finite or overloaded output"));
        EXPECT_EQ(log.count("Module 2 of the chain (test_blowup) gave"), 1);

        blowUp->mode = ovxBlowUp::behave;
        ASSERT_TRUE(h.waitForResets(++resets));
        EXPECT_TRUE(log.contains("Module 2 of the chain (test_blowup) was reset"));
        EXPECT_TRUE(blowUp->stateIsFinite());
        const std::vector<float> after = h.play(64, 0.25f);
        EXPECT_NEAR(after.front(), 0.25f, 1e-4f);
        EXPECT_NEAR(after.back(), 0.25f, 1e-4f);
        EXPECT_FALSE(h.engine.isCheckingModules());
        EXPECT_EQ(h.engine.getLimiterGain(), 1.0);
    }
}

TYPED_TEST(ChainGuardTest, EngineRecoversOnceTheModuleIsRemoved)
{
    // The module never behaves again; it is taken out of the chain. The mix-down engine once kept
    // the NaN in its resampler and played NaN for ever.
    auto& h = this->h;
    auto* blowUp = h.appendBlowUp();
    h.engine.finishRamps();
    h.play(8, 0.25f);
    blowUp->mode = ovxBlowUp::notANumber;
    EXPECT_TRUE(allZero(h.block(0.25f)));
    h.block(0.25f);
    ASSERT_TRUE(GuardHarness<TypeParam>::waitForHandled(blowUp));
    h.engine.deleteModule(blowUp);
    ASSERT_EQ(h.engine.getModuleCount(), 0);
    const std::vector<float> after = h.play(32768 / kBlock, 0.25f);
    EXPECT_NEAR(after.back(), 0.25f, 1e-4f);
    EXPECT_FALSE(h.engine.isCheckingModules());
}

TYPED_TEST(ChainGuardTest, ModuleThatKeepsFailingIsSwitchedOffAndTheChainPlaysOn)
{
    auto& h = this->h;
    auto* blowUp = h.appendBlowUp();
    h.engine.appendModule(kGainIndex);
    h.engine.finishRamps();
    h.play(64, 0.25f);
    ovxTraceCapture log;
    blowUp->mode = ovxBlowUp::notANumber;
    EXPECT_TRUE(allZero(h.block(0.25f)));
    for (int round = 1; round <= OVX_FAULT_RESETS; ++round)
    {
        h.block(0.25f);  // finds it and asks for a reset; every block stays finite
        ASSERT_TRUE(h.waitForResets(round));
    }
    h.block(0.25f);
    ASSERT_TRUE(GuardHarness<TypeParam>::waitForHandled(blowUp));
    EXPECT_FALSE(blowUp->isActive());
    EXPECT_TRUE(log.contains("Module 1 of the chain (test_blowup) still fails after 3 resets: it is switched off"));
    EXPECT_EQ(log.count("was reset after"), OVX_FAULT_RESETS);

    // Without it the chain plays the input again, and the checks end.
    const std::vector<float> after = h.play(64, 0.25f);
    EXPECT_NEAR(after.back(), 0.25f, 1e-4f);
    EXPECT_FALSE(h.engine.isCheckingModules());

    // A new run of faults starts counting afresh once the user switches it on again.
    blowUp->mode = ovxBlowUp::behave;
    EXPECT_TRUE(blowUp->setBool(114, true));
    blowUp->mode = ovxBlowUp::huge;
    h.block(0.25f);
    h.block(0.25f);
    blowUp->mode = ovxBlowUp::behave;
    ASSERT_TRUE(h.waitForResets(OVX_FAULT_RESETS + 1));
    EXPECT_TRUE(blowUp->isActive());
}

TYPED_TEST(ChainGuardTest, FaultThatDoesNotRepeatResetsNothing)
{
    auto& h = this->h;
    auto* blowUp = h.appendBlowUp();
    h.engine.finishRamps();
    h.play(64, 0.25f);
    ovxTraceCapture log;
    blowUp->mode = ovxBlowUp::huge;  // 1e30 leaves the module's state finite
    EXPECT_TRUE(allZero(h.block(0.25f)));
    blowUp->mode = ovxBlowUp::behave;
    const std::vector<float> next = h.block(0.25f);
    EXPECT_NEAR(next.back(), 0.25f, 1e-4f);
    EXPECT_FALSE(h.engine.isCheckingModules());
    EXPECT_TRUE(log.contains("no module repeated the broken output"));
    EXPECT_EQ(h.engine.getFaultResetCount(), 0);
}

// A module after the one that blows up takes in silence, never the broken block: a stage that
// holds an overload (a clipper, a muted output) would keep it in its state while its own output,
// and so the chain's, stays sound, and play broken or silent for seconds with nothing reset.
TYPED_TEST(ChainGuardTest, ModulesAfterABlownUpOneNeverTakeItsBlock)
{
    auto& h = this->h;
    using Gain = ovxTestGainModule<typename TypeParam::Sample, TypeParam::QualityMode>;
    const struct
    {
        ovxBlowUp how;
        int blocks;
        const char* name;
    } cases[] = {{ovxBlowUp::notANumber, 1, "NaN"},
                 {ovxBlowUp::infinity, 1, "inf"},
                 {ovxBlowUp::huge, 1, "1e30"},
                 {ovxBlowUp::overload, 1, "+-1e37 for a block"},
                 {ovxBlowUp::overload, 3, "+-1e37 for three blocks"}};
    auto* blowUp = h.appendBlowUp();
    auto* held = static_cast<Gain*>(h.engine.appendModule(kGainIndex));
    held->m_record.gain = 0.0f;  // its output is silent whatever it takes in
    h.engine.finishRamps();
    h.play(64, 0.25f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        held->largestInput = 0.0;
        blowUp->overloadPeak = 1e37;
        blowUp->overloadBlocks = c.blocks;
        blowUp->mode = c.how;
        for (int b = 0; b < c.blocks; ++b)
            EXPECT_TRUE(allZero(h.block(0.25f)));
        EXPECT_TRUE(h.engine.isCheckingModules()) << "the chain's output was sound, its modules' were not";
        // A NaN or an infinity stays in the blow-up module's state: it breaks again and is reset.
        blowUp->mode = ovxBlowUp::behave;
        h.block(0.25f);
        ASSERT_TRUE(GuardHarness<TypeParam>::waitForHandled(blowUp));
        h.play(64, 0.25f);
        // 0.25 in, and the mix-down engine's resampler overshooting the step after a silenced block.
        EXPECT_LE(held->largestInput, 0.5) << "the module after it took the broken block in";
        EXPECT_FALSE(h.engine.isCheckingModules());
        EXPECT_TRUE(blowUp->isActive());
    }
}

TYPED_TEST(ChainGuardTest, BrokenBranchIsClearedSoAMergeCannotMixItAgain)
{
    // The merge module mixes what the branches hold; after a blown-up branch they hold silence.
    auto& h = this->h;
    h.engine.insertModuleLast(4);  // utl_splitter_merge brings both splitters: [A, B, merge]
    ASSERT_EQ(h.engine.getModuleCount(), 3);
    auto* blowUp = h.appendBlowUp();
    h.engine.moveModule(3, 1);  // [A, blow-up, B, merge]
    h.engine.finishRamps();
    h.play(64, 0.25f);
    blowUp->mode = ovxBlowUp::infinity;
    EXPECT_TRUE(allZero(h.block(0.25f)));
    for (auto* branch : {&h.engine.branchA(), &h.engine.branchB()})
        for (auto& channel : branch->channel)
            for (int i = 0; i < channel.capacity; ++i)
                ASSERT_EQ(channel.data[i], 0) << i;
    blowUp->mode = ovxBlowUp::behave;
    h.block(0.25f);
    ASSERT_TRUE(h.waitForResets(1));
    const std::vector<float> after = h.play(64, 0.25f);
    EXPECT_NEAR(after.back(), 0.25f, 1e-4f);  // half of A plus half of B
}

TYPED_TEST(ChainGuardTest, HostileLevelsInAProgramGiveBoundedOutput)
{
    // A program whose stored levels are 1e30 dB: the engine's input and output levels, a module's
    // output level and the merge module's pans. Each is held to its range where it scales.
    auto& h = this->h;
    h.engine.appendModule(kGainIndex);
    h.engine.insertModuleLast(4);  // [gain, A, B, merge]
    unsigned char* chunk = nullptr;
    int size = 0;
    ASSERT_TRUE(h.engine.getPreset(&chunk, &size));
    std::vector<unsigned char> program(chunk, chunk + size);
    delete[] chunk;
    ovxProgramChunkView view;
    ASSERT_EQ(ovxParseProgramChunk(program.data(), static_cast<int>(program.size()), view), ovxChunkCheck::ok);
    ASSERT_EQ(view.records.size(), 4u);
    const float huge = 1e30f;
    auto put = [&](std::size_t offset, float v) { std::memcpy(program.data() + offset, &v, 4); };
    put(12, huge);  // input level
    put(16, huge);  // output level
    const auto blobAt = [&](int record) { return static_cast<std::size_t>(view.records[static_cast<std::size_t>(record)].payload - program.data()); };
    put(blobAt(0) + 8, huge);                       // the gain module's output level
    put(blobAt(3) + OVX_PRESET_HEADER_CHAIN + 4, huge);  // the merge's pan A
    put(blobAt(3) + OVX_PRESET_HEADER_CHAIN + 8, -huge); // the merge's pan B
    ASSERT_TRUE(h.engine.setPreset(program.data(), static_cast<int>(program.size()), false));
    h.engine.finishRamps();

    const float ceiling = expf(32.0f / 8.656f);  // +32 dB
    EXPECT_FLOAT_EQ(static_cast<float>(h.engine.getInputGain()), ceiling);
    EXPECT_FLOAT_EQ(static_cast<float>(h.engine.getOutputGain()), ceiling);
    // 1e-4 in: x40 at the input, x40 by the module, then the merge at mix 50 % with branch A hard
    // right and branch B hard left (each 0.5 x 2 on its side), x40 at the output: 6.4 on both sides.
    const float in = 1e-4f;
    const std::vector<float> out = h.play(64, in);
    const float expected = in * ceiling * ceiling * ceiling;
    EXPECT_NEAR(out.front(), expected, expected * 1e-3f);
    EXPECT_NEAR(out.back(), expected, expected * 1e-3f);
    EXPECT_LE(peak(out), expected * 1.001f);
    EXPECT_FALSE(h.engine.isCheckingModules());
}

TYPED_TEST(ChainGuardTest, TwoRendersOfTheSameProgramAndInputAreBitIdentical)
{
    // Quiet input with silent stretches: there the anti-denormal noise is the whole output, so a
    // noise table that differed between engines or runs would show at once.
    auto render = [](GuardHarness<TypeParam>& h) {
        h.engine.appendModule(kGainIndex);
        h.engine.insertModuleLast(4);
        h.engine.modules()[0]->setFloat(0, 0.5f);
        std::vector<float> out;
        for (int b = 0; b < 200; ++b)
        {
            const float value = (b / 20) % 2 ? 1e-3f * std::sin(0.37f * static_cast<float>(b)) : 0.0f;
            const std::vector<float> o = h.block(value, 64 + (b % 5) * 61);
            out.insert(out.end(), o.begin(), o.end());
        }
        return out;
    };
    // Both engines live at once, as two plug-in instances of a project would.
    GuardHarness<TypeParam> one;
    GuardHarness<TypeParam> two;
    const std::vector<float> first = render(one);
    const std::vector<float> second = render(two);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
    bool noise = false;  // the silent stretches do carry the noise
    for (float v : first)
        noise |= v != 0.0f && std::fabs(v) < 1e-15f;
    EXPECT_TRUE(noise);
}
