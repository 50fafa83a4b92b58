// Phaser pedal: the block byte for byte, the set-up's worked numbers, the mix ends, feedback, the
// two sweep modes and a stored third, pre-delay lines, the channel offset, sweep tables built aside
// (the same tables, from another thread while the audio runs, nothing allocated on the audio
// thread), the colour page, golden outputs and damaged blocks.

#include "fx_03.h"
#include "ovxTweakPages.h"
#include "stompbox_test_support.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace stompbox_test;

namespace
{
template <typename T>
class Fx03 : public ::testing::Test
{
protected:
    using Pedal = fx_03<T, ovxQualityMode<T>>;

    std::unique_ptr<Pedal> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Pedal>("fx_03");
        module->prepare();
        return module;
    }
    static double rate(double host) { return ovxQualityMode<T> == 1 ? 4 * host : host; }
    static double precision() { return ovxQualityMode<T> == 1 ? 1e-12 : 1e-6; }
};
TYPED_TEST_SUITE(Fx03, ovxSampleTypes);

ovxBytes defaultBlock()
{
    ovxBytes b(120, 0);
    const float knobs[6] = {150.0f, 1500.0f, 1.0f, 5.0f, 7.0f, 5.0f};
    for (int k = 0; k < 6; ++k)
        ovxPutFloat(b, 4 * static_cast<std::size_t>(k), knobs[k]);
    ovxPutInt(b, 24, 2006);
    ovxPutFloat(b, 36, 500.0f);
    ovxPutFloat(b, 44, 0.35f);
    ovxPutInt(b, 52, 3);
    return b;
}

template <typename P, typename Q>
void expectSameTables(const P& a, const Q& b)
{
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(a.m_coefficients.table(0)[i], b.m_coefficients.table(0)[i]) << i;
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(a.m_window.table(0)[i], b.m_window.table(0)[i]) << i;
}
}  // namespace

TYPED_TEST(Fx03, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Pedal>("fx_03");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->presetDataSize(), 120);
    EXPECT_EQ(module->maxChannels(), 2);
    EXPECT_EQ(ovxPresetBlockOf(*module), defaultBlock());
    bool sine = false;
    EXPECT_TRUE(module->getBool(TestFixture::Pedal::kSineMode, &sine));
    EXPECT_TRUE(sine);
}

// Defaults at 44.1 kHz: bounds 150 and 1500 Hz over half the rate, a 1 Hz LFO, feedback 0.5, wet
// 0.7 and dry 0.3, channel 1 an eighth of the period behind, linear sine sweep, no pre-delay.
TYPED_TEST(Fx03, SetUpOfTheWorkedExample)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const auto& p = module->phaser();
    const double half = TestFixture::rate(44100.0) / 2;
    EXPECT_NEAR(double(p.m_low), 150.0 / half, 1e-6 * 150.0 / half);
    EXPECT_NEAR(double(p.m_high), 1500.0 / half, 1e-6 * 1500.0 / half);
    const double increment = double(6.283185f) / TestFixture::rate(44100.0);
    EXPECT_NEAR(double(p.m_increment), increment, increment * TestFixture::precision());
    EXPECT_NEAR(double(p.m_feedback), 0.5, 1e-7);
    EXPECT_NEAR(double(p.m_wet), 0.7, 1e-7);
    EXPECT_NEAR(double(p.m_dry), 0.3, 1e-7);
    EXPECT_NEAR(double(p.m_phase[1]), 6.283185 - 0.785398, 1e-5);
    EXPECT_TRUE(p.m_linearSweep);
    EXPECT_EQ(p.m_shape, 0);
    EXPECT_FALSE(p.m_delayLines[0]);
}

// Depth 0: the dry signal alone; depth 10: the wet alone. Feedback 10 is 0.95, as 9.5 is.
TYPED_TEST(Fx03, MixEndsAndFeedbackLimit)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    module->setFloat(Pedal::kDepth, 0.0f);
    const std::vector<double> in = ovxTestSignals::pluck(110.0, 0.5, TestFixture::rate(48000.0), 2048);
    const std::vector<TypeParam> dry = ovxRunModule(*module, in);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(double(dry[i]), double(TypeParam(in[i])));
    module->setFloat(Pedal::kDepth, 10.0f);
    EXPECT_NEAR(double(module->phaser().m_dry), 0.0, 1e-7);
    for (float knob : {9.5f, 10.0f, 1e30f})
    {
        module->setFloat(Pedal::kFeedback, knob);
        EXPECT_NEAR(double(module->phaser().m_feedback), 0.95, 1e-7);
    }
    // The wet share stays a share whatever a host sends.
    module->setFloat(Pedal::kDepth, 1e30f);
    EXPECT_NEAR(double(module->phaser().m_wet), 1.0, 1e-7);
    module->setFloat(Pedal::kDepth, -4.0f);
    EXPECT_EQ(double(module->phaser().m_wet), 0.0);
}

// The sine button: false stores 1 (ramp) in the mode field; a stored mode other than 0 or 1 passes
// the signal unchanged.
TYPED_TEST(Fx03, SweepModes)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    EXPECT_TRUE(module->setBool(Pedal::kSineMode, false));
    EXPECT_EQ(ovxIntAt(ovxPresetBlockOf(*module), 28), 1);
    EXPECT_EQ(module->phaser().m_shape, 1);
    bool sine = true;
    EXPECT_TRUE(module->getBool(Pedal::kSineMode, &sine));
    EXPECT_FALSE(sine);

    ovxBytes block = ovxPresetBlockOf(*module);
    ovxPutInt(block, 28, 7);
    module->unprepare();
    module->setPresetBlock(block.data(), 120);
    module->prepare();
    const std::vector<double> in = ovxTestSignals::pluck(220.0, 0.5, TestFixture::rate(48000.0), 1024);
    const std::vector<TypeParam> out = ovxRunModule(*module, in, 256, 2);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(double(out[i]), double(TypeParam(in[i])));
}

// The pre-delay of a stored block: none at 0, one sample at 0.01 ms, the whole second at 2000 ms.
TYPED_TEST(Fx03, PreDelayOfAStoredBlock)
{
    Rig<TypeParam> rig(44100.0f);
    const int fs = static_cast<int>(TestFixture::rate(44100.0));
    const struct
    {
        float ms;
        int lag;
    } rows[] = {{0.0f, -1}, {-3.0f, -1}, {0.01f, 1}, {5.0f, static_cast<int>(0.005f * float(fs))}, {2000.0f, fs}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.ms);
        auto module = rig.template create<typename TestFixture::Pedal>("fx_03");
        ovxBytes block = ovxPresetBlockOf(*module);
        ovxPutFloat(block, 32, row.ms);
        module->setPresetBlock(block.data(), 120);
        module->prepare();
        const auto& line = module->phaser().m_delayLines[0];
        if (row.lag < 0)
        {
            EXPECT_FALSE(line);
            continue;
        }
        ASSERT_TRUE(line);
        EXPECT_EQ(line->length, fs);
        EXPECT_EQ((line->writeIndex - line->readIndex + line->length) % line->length, row.lag % fs);
    }
}

// Sweep knobs and the mode build their tables aside: the same tables a set-up from those settings
// builds; a stereo width change re-derives channel 1 from channel 0.
TYPED_TEST(Fx03, SweepTablesBuiltAsideAreTheSetUpsTables)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto knob = this->prepared(rig);
    EXPECT_TRUE(knob->setFloat(Pedal::kFrom, 220.0f));
    EXPECT_TRUE(knob->setFloat(Pedal::kTo, 3300.0f));
    EXPECT_TRUE(knob->setBool(Pedal::kSineMode, false));
    auto stored = rig.template create<Pedal>("fx_03");
    const ovxBytes block = ovxPresetBlockOf(*knob);
    EXPECT_EQ(ovxFloatAt(block, 0), 220.0f);
    EXPECT_EQ(ovxFloatAt(block, 4), 3300.0f);
    stored->setPresetBlock(block.data(), 120);
    stored->prepare();
    expectSameTables(knob->phaser(), stored->phaser());
    EXPECT_TRUE(knob->phaser().sweep() == stored->phaser().sweep());

    knob->setFloat(Pedal::kWidth, 10.0f);
    const double quarter = 6.283185 / 4;
    double behind = double(knob->phaser().m_phase[0] - knob->phaser().m_phase[1]);
    if (behind < 0)
        behind += 6.283185;
    EXPECT_NEAR(behind, quarter, 1e-5);
}

// Sweep knobs turned on another thread while the audio runs: the audio thread never allocates and
// never runs on torn tables; the last setting's tables are the ones in use at the end.
TYPED_TEST(Fx03, SweepChangesFromAnotherThreadLeaveTheAudioThreadAlone)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(48000.0f);
    Pedal* module = rig.template insert<Pedal>("fx_03");
    ASSERT_NE(module, nullptr);
    std::atomic<bool> done{false};
    std::thread knobs([&] {
        for (int k = 0; k < 200; ++k)
        {
            module->setFloat(Pedal::kFrom, 100.0f + static_cast<float>(k));
            module->setFloat(Pedal::kTo, 3000.0f - static_cast<float>(k));
            module->setBool(Pedal::kSineMode, (k & 1) == 0);
        }
        done = true;
    });
    std::vector<double> block(256, 0.0);
    ovxTestSignals::Noise noise(3);
    while (!done)
    {
        for (double& v : block)
            v = 0.3 * noise.next();
        const std::vector<float> out = rig.play(block, 256);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
    }
    knobs.join();
    auto stored = rig.template create<Pedal>("fx_03");
    const ovxBytes settings = ovxPresetBlockOf(*module);
    stored->setPresetBlock(settings.data(), 120);
    stored->prepare();
    expectSameTables(module->phaser(), stored->phaser());
}

TYPED_TEST(Fx03, ParametersStoreRawValuesAndReadSanitisedOnes)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const int ids[] = {Pedal::kFrom, Pedal::kTo, Pedal::kRate, Pedal::kFeedback, Pedal::kDepth, Pedal::kWidth,
                       Pedal::kFilterAmount};
    const std::size_t offsets[] = {0, 4, 8, 12, 16, 20, 40};
    for (int k = 0; k < 7; ++k)
    {
        SCOPED_TRACE(ids[k]);
        EXPECT_TRUE(module->setFloat(ids[k], NAN));
        EXPECT_TRUE(std::isnan(ovxFloatAt(ovxPresetBlockOf(*module), offsets[k])));
        float f = 0.0f;
        EXPECT_TRUE(module->getFloat(ids[k], &f));
        EXPECT_EQ(f, 0.5f);
        EXPECT_TRUE(module->setFloat(ids[k], 3.0f));
        EXPECT_TRUE(module->getFloat(ids[k], &f));
        EXPECT_EQ(f, 3.0f);
    }
    // The filter amount is held to its knob's +-16 dB where it shapes the sound.
    module->setFloat(Pedal::kFilterAmount, 48.0f);
    EXPECT_EQ(double(module->phaser().m_colourFilter.gainDb), 16.0);
    module->setFloat(Pedal::kFilterAmount, -1e30f);
    EXPECT_EQ(double(module->phaser().m_colourFilter.gainDb), -16.0);
    float f = -1.0f;
    for (int id : {28, 32, 143, 166, 186})
    {
        EXPECT_FALSE(module->setFloat(id, 1.0f)) << id;
        EXPECT_FALSE(module->getFloat(id, &f)) << id;
    }
}

TYPED_TEST(Fx03, TheColourPage)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    tweakModuleDialog dialog;
    EXPECT_TRUE(module->buildTweakPages(&dialog));
    ASSERT_EQ(dialog.pages().size(), 1u);
    const ovxTweakPage& page = dialog.pages()[0];
    EXPECT_EQ(page.caption, "Color");
    EXPECT_EQ(page.lockFlags, 0x2000a);
    EXPECT_EQ(page.filterCount, 1);
    EXPECT_EQ(page.filterRecord, &module->presetBlock().settings.colourFilter);
    const void* filter = ovxQualityMode<TypeParam> == 1 ? static_cast<const void*>(page.doubleFilter)
                                                         : static_cast<const void*>(page.floatFilter);
    EXPECT_EQ(filter, &module->phaser().m_colourFilter);
}

TYPED_TEST(Fx03, BlockSurvivesProgramChunkAndBank)
{
    ovxBytes block(120, 0);
    for (std::size_t at = 0; at < 120; ++at)
        block[at] = static_cast<unsigned char>(at * 11 + 5);
    const float knobs[6] = {200.0f, 1200.0f, 2.5f, 6.0f, 4.0f, 8.0f};
    for (int k = 0; k < 6; ++k)
        ovxPutFloat(block, 4 * static_cast<std::size_t>(k), knobs[k]);
    ovxPutInt(block, 24, 0);
    ovxPutInt(block, 28, 1);
    ovxPutFloat(block, 32, 3.0f);
    ovxPutFloat(block, 36, 800.0f);
    ovxPutFloat(block, 40, -4.0f);
    ovxPutFloat(block, 44, 0.7f);
    ovxPutFloat(block, 48, 0.0f);
    ovxPutInt(block, 52, 2);
    expectBlockSurvivesChunkAndBank<TypeParam>("fx_03", block);
}

// Golden outputs: the golden signal through the phaser in the chain at the defaults, and in ramp
// mode from 300 to 2500 Hz at 3 Hz, feedback 8, depth 5, width 10, filter amount +6 dB.
TYPED_TEST(Fx03, GoldenOutputs)
{
    using Pedal = typename TestFixture::Pedal;
    EXPECT_TRUE(matchesGolden<TypeParam>("fx_03", "", nullptr, 1e-4, "stompboxes_b"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "fx_03", "ramp",
        [](Module<TypeParam>& m) {
            m.setBool(Pedal::kSineMode, false);
            m.setFloat(Pedal::kFrom, 300.0f);
            m.setFloat(Pedal::kTo, 2500.0f);
            m.setFloat(Pedal::kRate, 3.0f);
            m.setFloat(Pedal::kFeedback, 8.0f);
            m.setFloat(Pedal::kDepth, 5.0f);
            m.setFloat(Pedal::kWidth, 10.0f);
            m.setFloat(Pedal::kFilterAmount, 6.0f);
        },
        1e-4, "stompboxes_b"));
}

TYPED_TEST(Fx03, DamagedBlocksStayFinite)
{
    expectHostileBlocksStayFinite<TypeParam>("fx_03", {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52}, 100.0);
}
