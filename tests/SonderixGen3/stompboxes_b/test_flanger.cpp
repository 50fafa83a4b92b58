// Flanger pedal: both records byte for byte, the four voices' worked numbers, the scaled knobs and
// their read-back (the feedback reads back as set), the output level, the read kept inside the line
// for any stored record, the width of channel 1, golden outputs and damaged blocks.

#include "flanger.h"
#include "stompbox_test_support.h"

#include <cmath>

using namespace stompbox_test;

namespace
{
template <typename T>
class Flanger : public ::testing::Test
{
protected:
    using Pedal = flanger<T, ovxQualityMode<T>>;

    std::unique_ptr<Pedal> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Pedal>("flanger");
        module->prepare();
        return module;
    }
    static double rate(double host) { return ovxQualityMode<T> == 1 ? 4 * host : host; }
};
TYPED_TEST_SUITE(Flanger, ovxSampleTypes);

void putRecord(ovxBytes& b, std::size_t at, const float (&knobs)[8], const float (&tonestack)[4], std::int32_t type)
{
    for (int k = 0; k < 8; ++k)
        ovxPutFloat(b, at + 4 * static_cast<std::size_t>(k), knobs[k]);
    const float filters[3][3] = {{278.0f, 0.5f, 2.0f}, {1678.0f, 0.5f, 3.0f}, {5678.0f, 0.7f, 3.0f}};
    for (int f = 0; f < 3; ++f)
    {
        const std::size_t r = at + 32 + 36 * static_cast<std::size_t>(f);
        ovxPutFloat(b, r, filters[f][0]);
        ovxPutFloat(b, r + 8, filters[f][1]);
        ovxPutInt(b, r + 16, static_cast<std::int32_t>(filters[f][2]));
    }
    for (int k = 0; k < 4; ++k)
        ovxPutFloat(b, at + 140 + 4 * static_cast<std::size_t>(k), tonestack[k]);
    ovxPutInt(b, at + 156, type);
}
}  // namespace

TYPED_TEST(Flanger, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Pedal>("flanger");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->presetDataSize(), 724);
    EXPECT_EQ(module->maxChannels(), 1);
    ovxBytes expected(724, 0);
    putRecord(expected, 0, {0.1f, 6.0f, 6.0f, 5.0f, 200.0f, 9.0f, 100.0f, 5.0f}, {7.0f, 4.0f, 8.0f, 5.0f}, 1);
    putRecord(expected, 352,
              {0.1f * 2.71f, 6.0f * 0.67f, 6.0f * -0.85f, 5.0f * 0.39f, 200.0f, 9.0f, 45.0f, 5.0f},
              {2.0f, 10.0f, 5.0f, 5.0f}, 0);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
    // Without data the same defaults; bytes no default names keep theirs (record B takes record A's).
    ovxBytes pattern(724, 0x21);
    module->setPresetBlock(pattern.data(), 724);
    module->setPresetBlock(nullptr, 0);
    ovxBytes reset = pattern;
    putRecord(reset, 0, {0.1f, 6.0f, 6.0f, 5.0f, 200.0f, 9.0f, 100.0f, 5.0f}, {7.0f, 4.0f, 8.0f, 5.0f}, 1);
    for (int f = 0; f < 3; ++f)
    {
        ovxPutFloat(reset, 36 + 36 * static_cast<std::size_t>(f), 0.0f);
        ovxPutFloat(reset, 44 + 36 * static_cast<std::size_t>(f), 0.0f);
    }
    std::copy(reset.begin(), reset.begin() + 352, reset.begin() + 352);
    putRecord(reset, 352,
              {0.1f * 2.71f, 6.0f * 0.67f, 6.0f * -0.85f, 5.0f * 0.39f, 200.0f, 9.0f, 45.0f, 5.0f},
              {2.0f, 10.0f, 5.0f, 5.0f}, 0);
    ovxPutFloat(reset, 704, 0.0f);
    EXPECT_EQ(ovxPresetBlockOf(*module), reset);
}

// Defaults at 44.1 kHz: lines of 8820 samples; voice A 0.00045 steps per sample, a sweep of 0..60
// samples from 220.5 samples on, feedback 0.57, wet 0.5; voice B 2.71 times as fast, 0.67 as deep,
// from 85.995 samples, feedback -0.4845, wet 0.225; channel 1 115.2 steps ahead; gain 0.7071.
TYPED_TEST(Flanger, VoicesOfTheWorkedExample)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const double scale = TestFixture::rate(44100.0) / 44100.0;
    const struct
    {
        double increment, sweep, delay, feedback, wet;
        int tonestack;
    } voices[2] = {{0.00045, 60.0, 220.5, 0.57, 0.5, 1}, {0.00045 * 2.71, 40.2, 85.995, -0.4845, 0.225, 0}};
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < 2; ++b)
        {
            SCOPED_TRACE(testing::Message() << "channel " << c << " voice " << b);
            const auto& v = b == 0 ? module->voiceA(c) : module->voiceB(c);
            EXPECT_EQ(v.delayLength, static_cast<int>(8820 * scale));
            EXPECT_NEAR(double(v.lfoIncrement), voices[b].increment / scale, 1e-8);
            EXPECT_NEAR(double(v.lfo.table[64]), voices[b].sweep * scale, 1e-3 * scale);
            EXPECT_NEAR(v.baseDelay, voices[b].delay * scale, 1e-3 * scale);
            EXPECT_NEAR(v.feedbackGain, voices[b].feedback, 1e-6);
            EXPECT_NEAR(v.wetMix, voices[b].wet, 1e-6);
            EXPECT_EQ(v.tonestack.record.typeId, voices[b].tonestack);
            EXPECT_NEAR(double(v.lfoPhase), c == 0 ? 0.0 : 115.2, 1e-4);
        }
    EXPECT_NEAR(double(module->outputGain()), 0.70710, 1e-5);
}

// Speed and feedback are stored scaled (0.2 and 0.9 times the knob, voice B by its factors) and
// read back as the knob was set; the block's own feedback of 6 reads as the knob 6.67 it stands for.
TYPED_TEST(Flanger, ScaledKnobsReadBackAsSet)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    float f = 0.0f;
    EXPECT_TRUE(module->getFloat(Pedal::kFeedback, &f));
    EXPECT_NEAR(f, 6.0f / 0.9f, 1e-5);

    EXPECT_TRUE(module->setFloat(Pedal::kSpeed, 4.0f));
    ovxBytes block = ovxPresetBlockOf(*module);
    EXPECT_EQ(ovxFloatAt(block, 0), 0.8f);
    EXPECT_EQ(ovxFloatAt(block, 352), 0.2f * 4.0f * 2.71f);
    EXPECT_TRUE(module->getFloat(Pedal::kSpeed, &f));
    EXPECT_EQ(f, 4.0f);

    for (int k = 0; k <= 100; ++k)
    {
        const float knob = 0.1f * static_cast<float>(k);
        SCOPED_TRACE(knob);
        EXPECT_TRUE(module->setFloat(Pedal::kFeedback, knob));
        block = ovxPresetBlockOf(*module);
        EXPECT_EQ(ovxFloatAt(block, 8), 0.9f * knob);
        EXPECT_EQ(ovxFloatAt(block, 360), 0.9f * knob * -0.85f);
        EXPECT_TRUE(module->getFloat(Pedal::kFeedback, &f));
        EXPECT_NEAR(f, knob, 1e-6f * (1.0f + knob));
        EXPECT_NEAR(module->voiceA(0).feedbackGain, 0.9 * knob * 0.095, 1e-6);
    }
}

TYPED_TEST(Flanger, DelayDepthMixAndLevel)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const double scale = TestFixture::rate(44100.0) / 44100.0;
    module->setFloat(Pedal::kDelay, 10.0f);
    EXPECT_NEAR(module->voiceA(1).baseDelay, 441.0 * scale, 1e-3);
    EXPECT_NEAR(module->voiceB(0).baseDelay, 441.0 * 0.39 * scale, 1e-2);
    module->setFloat(Pedal::kDepth, 2.0f);
    EXPECT_NEAR(double(module->voiceA(0).lfo.table[64]), 20.0 * scale, 1e-3);
    EXPECT_NEAR(double(module->voiceB(1).lfo.table[64]), 20.0 * 0.67 * scale, 1e-3);
    module->setFloat(Pedal::kMix, 30.0f);
    module->setFloat(Pedal::kMix2, 80.0f);
    EXPECT_NEAR(module->voiceA(0).wetMix, 0.15, 1e-6);
    EXPECT_NEAR(module->voiceB(1).wetMix, 0.4, 1e-6);
    // Width moves voice A of channel 1 by the difference (12.8 steps a knob step); B keeps its spread.
    module->setFloat(Pedal::kWidth, 4.0f);
    EXPECT_NEAR(double(module->voiceA(1).lfoPhase), 51.2, 1e-3);
    EXPECT_NEAR(double(module->voiceB(1).lfoPhase), 115.2, 1e-3);
    EXPECT_NEAR(double(module->voiceA(0).lfoPhase), 0.0, 1e-9);

    module->setFloat(Pedal::kOutputLevel, 3.0f);
    EXPECT_NEAR(double(module->outputGain()), 1.0, 1e-6);
    module->setFloat(Pedal::kOutputLevel, -3.4028235e38f);
    EXPECT_EQ(double(module->outputGain()), 0.0);
    const std::vector<TypeParam> out = ovxRunModule(*module, ovxTestSignals::pluck(110, 0.5, 44100, 2048));
    for (TypeParam v : out)
        ASSERT_EQ(double(v), 0.0);

    // Ids of other modules, and the core's own, are not the module's.
    float f = 0.0f;
    for (int id : {114, 139, 147, 166, 275})
    {
        EXPECT_FALSE(module->setParameter(id, 1.0f, 0, true)) << id;
        EXPECT_FALSE(module->getParameter(id, &f, nullptr, nullptr)) << id;
    }
}

// Any stored record reads inside its line: negative delays, a sweep beyond the line, a line of 0
// (the voice passes its input), a huge line (held to one second).
TYPED_TEST(Flanger, TheReadStaysInsideTheLine)
{
    Rig<TypeParam> rig(44100.0f);
    const double fs = TestFixture::rate(44100.0);
    const std::vector<double> in = ovxTestSignals::pluck(146.8, 0.5, fs, 4096);
    const struct
    {
        float buffer, delay, depth;
        int length;
    } rows[] = {
        {200.0f, -100.0f, 6.0f, static_cast<int>(0.2 * fs)},
        {5.0f, 5.0f, 10.0f, static_cast<int>(0.005 * fs)},
        {200.0f, 1e30f, 1e30f, static_cast<int>(0.2 * fs)},
        {0.0f, 5.0f, 6.0f, 0},
        {1e30f, -1e30f, -1e30f, static_cast<int>(fs)},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.buffer << " " << row.delay << " " << row.depth);
        auto module = rig.template create<typename TestFixture::Pedal>("flanger");
        ovxBytes block = ovxPresetBlockOf(*module);
        for (std::size_t record : {0u, 352u})
        {
            ovxPutFloat(block, record + 16, row.buffer);
            ovxPutFloat(block, record + 12, row.delay);
            ovxPutFloat(block, record + 4, row.depth);
        }
        module->setPresetBlock(block.data(), 724);
        module->prepare();
        EXPECT_NEAR(module->voiceA(0).delayLength, row.length, 1);
        for (TypeParam v : ovxRunModule(*module, in))
            ASSERT_TRUE(std::isfinite(double(v)));
    }
}

// A depth change builds the four tables outside the engine lock: the preparation's tables.
TYPED_TEST(Flanger, ADepthChangeGivesThePreparationsTables)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto knob = this->prepared(rig);
    ASSERT_TRUE(knob->setFloat(Pedal::kDepth, 3.5f));
    auto stored = rig.template create<Pedal>("flanger");
    const ovxBytes block = ovxPresetBlockOf(*knob);
    EXPECT_EQ(ovxFloatAt(block, 4), 3.5f);
    EXPECT_EQ(ovxFloatAt(block, 356), 3.5f * 0.67f);
    stored->setPresetBlock(block.data(), 724);
    stored->prepare();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_EQ(knob->voiceA(c).lfo.table[i], stored->voiceA(c).lfo.table[i]);
            ASSERT_EQ(knob->voiceB(c).lfo.table[i], stored->voiceB(c).lfo.table[i]);
        }
}

TYPED_TEST(Flanger, BlockSurvivesProgramChunkAndBank)
{
    ovxBytes block(724, 0);
    for (std::size_t at = 0; at < 724; ++at)
        block[at] = static_cast<unsigned char>(at * 5 + 3);
    putRecord(block, 0, {0.3f, 4.0f, 5.4f, 3.0f, 150.0f, 2.0f, 80.0f, 1.0f}, {5.0f, 5.0f, 5.0f, 5.0f}, 2);
    putRecord(block, 352, {0.8f, 2.0f, -4.0f, 1.2f, 150.0f, 7.0f, 30.0f, 1.0f}, {3.0f, 8.0f, 2.0f, 5.0f}, 4);
    ovxPutFloat(block, 704, -2.5f);
    expectBlockSurvivesChunkAndBank<TypeParam>("flanger", block);
}

// Golden outputs: the golden signal through the flanger in the chain at the defaults, and at speed
// 6, depth 3, feedback 8, delay 2 ms, mix 70, mix 2 20, output +2 dB.
TYPED_TEST(Flanger, GoldenOutputs)
{
    using Pedal = typename TestFixture::Pedal;
    EXPECT_TRUE(matchesGolden<TypeParam>("flanger", "", nullptr, 1e-4, "stompboxes_b"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "flanger", "set",
        [](Module<TypeParam>& m) {
            m.setFloat(Pedal::kSpeed, 6.0f);
            m.setFloat(Pedal::kDepth, 3.0f);
            m.setFloat(Pedal::kFeedback, 8.0f);
            m.setFloat(Pedal::kDelay, 2.0f);
            m.setFloat(Pedal::kMix, 70.0f);
            m.setFloat(Pedal::kMix2, 20.0f);
            m.setFloat(Pedal::kOutputLevel, 2.0f);
        },
        1e-4, "stompboxes_b"));
}

TYPED_TEST(Flanger, DamagedBlocksStayFinite)
{
    std::vector<std::size_t> offsets = {704};
    for (std::size_t record : {0u, 352u})
        for (std::size_t field : {0u, 4u, 8u, 12u, 16u, 20u, 24u, 28u, 140u, 144u, 148u, 156u})
            offsets.push_back(record + field);
    expectHostileBlocksStayFinite<TypeParam>("flanger", offsets, 100.0);
}
