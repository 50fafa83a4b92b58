// Chorus pedal: the block byte for byte, the voices' worked numbers, the mix and colour ends, the
// delay of a still LFO, the read kept inside the line for any stored delay, depth or line length,
// the width offset, the tweak pages, golden outputs and damaged blocks.

#include "chorus.h"
#include "ovxTweakPages.h"
#include "stompbox_test_support.h"

#include <algorithm>
#include <cmath>

using namespace stompbox_test;

namespace
{
template <typename T>
class Chorus : public ::testing::Test
{
protected:
    using Pedal = chorus<T, ovxQualityMode<T>>;

    std::unique_ptr<Pedal> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Pedal>("chorus");
        module->prepare();
        return module;
    }
    static double rate(double host) { return ovxQualityMode<T> == 1 ? 4 * host : host; }
};
TYPED_TEST_SUITE(Chorus, ovxSampleTypes);

void putFilter(ovxBytes& b, std::size_t at, float hz, float db, float q, std::int32_t type)
{
    ovxPutFloat(b, at, hz);
    ovxPutFloat(b, at + 4, db);
    ovxPutFloat(b, at + 8, q);
    ovxPutFloat(b, at + 12, 0.0f);
    ovxPutInt(b, at + 16, type);
}

ovxBytes defaultBlock(ovxBytes b = ovxBytes(384, 0))
{
    const float knobs[8] = {0.1f, 2.0f, 4.0f, 20.0f, 200.0f, 9.0f, 90.0f, 5.0f};
    for (int k = 0; k < 8; ++k)
        ovxPutFloat(b, 4 * static_cast<std::size_t>(k), knobs[k]);
    putFilter(b, 32, 278.0f, 6.0f, 0.5f, 2);
    putFilter(b, 68, 1678.0f, 16.0f, 0.5f, 3);
    putFilter(b, 104, 5678.0f, 0.0f, 0.7f, 4);
    return b;
}
}  // namespace

TYPED_TEST(Chorus, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Pedal>("chorus");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->presetDataSize(), 384);
    EXPECT_EQ(module->maxChannels(), 1);
    EXPECT_EQ(module->moduleCategory(), 5);
    EXPECT_EQ(ovxPresetBlockOf(*module), defaultBlock());
    // Without data: the knobs and the first 20 bytes of each filter record; the records' tails,
    // the tone-stack record and the reserved bytes keep theirs.
    const ovxBytes pattern(384, 0x44);
    module->setPresetBlock(pattern.data(), 384);
    module->setPresetBlock(nullptr, 0);
    EXPECT_EQ(ovxPresetBlockOf(*module), defaultBlock(pattern));
}

// Defaults at 44.1 kHz: a line of 8820 samples, base delay 882 samples, a sweep of 0..20 samples,
// 0.00045 table steps per sample, feedback 0.38, mix 0.45, colour 0.5, voice 1 115.2 steps ahead.
TYPED_TEST(Chorus, VoicesOfTheWorkedExample)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const double scale = TestFixture::rate(44100.0) / 44100.0;
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(k);
        const auto& v = module->voice(k);
        EXPECT_EQ(v.delayLength, static_cast<int>(8820 * scale));
        EXPECT_NEAR(v.baseDelay, 882.0 * scale, 1e-3);
        EXPECT_NEAR(double(v.lfo.table[192]), 0.0, 1e-4);
        EXPECT_NEAR(double(v.lfo.table[64]), 20.0 * scale, 1e-4);
        EXPECT_NEAR(double(v.lfoIncrement), 0.00045 / scale, 1e-9);
        EXPECT_NEAR(v.feedbackGain, 0.38, 1e-6);
        EXPECT_NEAR(v.wetMix, 0.45, 1e-6);
        EXPECT_NEAR(v.coloringBlend, 0.5, 1e-6);
    }
    EXPECT_NEAR(double(module->voice(0).lfoPhase), 0.0, 1e-9);
    EXPECT_NEAR(double(module->voice(1).lfoPhase), 115.2, 1e-4);

    // Width moves voice 1 by the difference only: 5 puts it 64 steps ahead.
    module->setFloat(TestFixture::Pedal::kWidth, 5.0f);
    EXPECT_NEAR(double(module->voice(1).lfoPhase), 64.0, 1e-4);
    EXPECT_NEAR(double(module->voice(0).lfoPhase), 0.0, 1e-9);
}

// Speed 0 and depth 0 leave a fixed delay of D and one host sample (one sample live, four of the
// mix-down engine's): an impulse comes back once delayed, at the wet share, then again through the
// negative feedback, as late in a render as live.
TYPED_TEST(Chorus, AStillLfoDelaysByTheBaseDelayAndOneHostSample)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(48000.0f);
    auto module = rig.template create<Pedal>("chorus");
    module->setFloat(Pedal::kSpeed, 0.0f);
    module->setFloat(Pedal::kDepth, 0.0f);
    module->setFloat(Pedal::kColoring, 0.0f);
    module->setFloat(Pedal::kDelay, 2.0f);
    module->prepare();
    const double fs = TestFixture::rate(48000.0);
    const int d = static_cast<int>(std::lround(2.0 * fs / 1000.0)) + static_cast<int>(fs / 48000.0);
    std::vector<double> impulse(static_cast<std::size_t>(3 * d), 0.0);
    impulse[0] = 1.0;
    const std::vector<TypeParam> out = ovxRunModule(*module, impulse);
    EXPECT_NEAR(double(out[0]), 0.55, 1e-6);
    EXPECT_NEAR(double(out[static_cast<std::size_t>(d)]), 0.45, 1e-6);
    EXPECT_NEAR(double(out[static_cast<std::size_t>(2 * d)]), -0.45 * 0.38, 1e-6);
    for (std::size_t i = 1; i < out.size(); ++i)
    {
        if (i != static_cast<std::size_t>(d) && i != static_cast<std::size_t>(2 * d))
        {
            ASSERT_NEAR(double(out[i]), 0.0, 1e-6) << i;
        }
    }
}

// Mix 0 gives the dry input, mix 100 half and half; colouring 0 the plain delayed signal, whatever
// a stored mix or colouring beyond the knobs holds.
TYPED_TEST(Chorus, MixAndColourAreHeldToTheirKnobs)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const struct
    {
        float mix, colouring;
        double wet, blend;
    } rows[] = {{0.0f, 0.0f, 0.0, 0.0},    {100.0f, 10.0f, 0.5, 1.0},  {1e30f, 1e30f, 0.5, 1.0},
                {-50.0f, -3.0f, 0.0, 0.0}, {NAN, NAN, 0.0025, 0.05}, {150.0f, 12.0f, 0.5, 1.0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.mix << " " << row.colouring);
        module->setFloat(Pedal::kMix, row.mix);
        module->setFloat(Pedal::kColoring, row.colouring);
        for (int k = 0; k < 2; ++k)
        {
            EXPECT_NEAR(module->voice(k).wetMix, row.wet, 1e-7);
            EXPECT_NEAR(module->voice(k).coloringBlend, row.blend, 1e-7);
        }
    }
    module->setFloat(Pedal::kMix, 0.0f);
    const std::vector<double> in = ovxTestSignals::pluck(110.0, 0.5, TestFixture::rate(44100.0), 4096);
    const std::vector<TypeParam> out = ovxRunModule(*module, in);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(double(out[i]), in[i], 1e-6) << i;
}

// The line and the read whatever a block holds: a stored line of 0 passes the signal; a line
// shorter than the delay, a negative delay, a huge depth or line length read inside the line (the
// longest line is one second).
TYPED_TEST(Chorus, TheReadStaysInsideTheLine)
{
    Rig<TypeParam> rig(44100.0f);
    const double fs = TestFixture::rate(44100.0);
    const std::vector<double> in = ovxTestSignals::pluck(146.8, 0.5, fs, 4096);
    const struct
    {
        float buffer, delay, depth;
        int length;
    } rows[] = {
        {0.0f, 20.0f, 2.0f, 0},
        {10.0f, 20.0f, 2.0f, static_cast<int>(0.01 * fs)},
        {200.0f, -500.0f, 2.0f, static_cast<int>(0.2 * fs)},
        {200.0f, 20.0f, 1e30f, static_cast<int>(0.2 * fs)},
        {1e30f, 1e30f, -1e30f, static_cast<int>(fs)},
        {-200.0f, 20.0f, 2.0f, static_cast<int>(0.2 * fs)},
        {0.005f, 0.0f, 0.0f, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.buffer << " " << row.delay << " " << row.depth);
        auto module = rig.template create<typename TestFixture::Pedal>("chorus");
        ovxBytes block = ovxPresetBlockOf(*module);
        ovxPutFloat(block, 16, row.buffer);
        ovxPutFloat(block, 12, row.delay);
        ovxPutFloat(block, 4, row.depth);
        module->setPresetBlock(block.data(), 384);
        module->prepare();
        EXPECT_NEAR(module->voice(0).delayLength, row.length, 1);
        const std::vector<TypeParam> out = ovxRunModule(*module, in);
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(double(out[i])));
            if (row.length == 0)
            {
                ASSERT_EQ(double(out[i]), double(TypeParam(in[i]))) << i;
            }
        }
    }
}

// A depth change builds both voices' tables outside the engine lock: the same tables as the
// preparation builds from that depth.
TYPED_TEST(Chorus, ADepthChangeGivesThePreparationsTables)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto knob = this->prepared(rig);
    ASSERT_TRUE(knob->setFloat(Pedal::kDepth, 7.5f));
    EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*knob), 4), 7.5f);
    auto stored = rig.template create<Pedal>("chorus");
    const ovxBytes block = ovxPresetBlockOf(*knob);
    stored->setPresetBlock(block.data(), 384);
    stored->prepare();
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(knob->voice(k).lfo.table[i], stored->voice(k).lfo.table[i]) << k << " " << i;
    float f = 0;
    EXPECT_TRUE(knob->getFloat(Pedal::kDepth, &f));
    EXPECT_EQ(f, 7.5f);
}

TYPED_TEST(Chorus, ParametersAnswerTheirIdsOnly)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    for (int id = 140; id <= 146; ++id)
    {
        float f = -1;
        EXPECT_TRUE(module->setFloat(id, 3.0f)) << id;
        EXPECT_TRUE(module->getFloat(id, &f)) << id;
        EXPECT_EQ(f, 3.0f) << id;
    }
    const ovxBytes before = ovxPresetBlockOf(*module);
    for (int id : {113, 139, 147, 185, 203})
    {
        float f = -1;
        EXPECT_FALSE(module->setFloat(id, 1.0f)) << id;
        EXPECT_FALSE(module->getFloat(id, &f)) << id;
        EXPECT_EQ(f, -1.0f);
    }
    EXPECT_EQ(ovxPresetBlockOf(*module), before);
}

// The three colouring-filter pages, on the block's records and voice 0's filters.
TYPED_TEST(Chorus, TweakPagesEditTheColouringFilters)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    tweakModuleDialog dialog;
    EXPECT_TRUE(module->buildTweakPages(&dialog));
    ASSERT_EQ(dialog.pages().size(), 3u);
    const int kind = ovxQualityMode<TypeParam> == 1 ? OVX_TWEAK_GENFILTER_DOUBLE : OVX_TWEAK_GENFILTER_FLOAT;
    const char* captions[3] = {"Filter coloring 1", "Filter coloring 2", "Filter coloring 3"};
    const auto& v = module->voice(0);
    const void* filters[3] = {&v.coloring1, &v.coloring2, &v.coloring3};
    for (int k = 0; k < 3; ++k)
    {
        const ovxTweakPage& page = dialog.pages()[static_cast<std::size_t>(k)];
        EXPECT_EQ(page.kind, kind);
        EXPECT_EQ(page.caption, captions[k]);
        EXPECT_EQ(page.filterCount, 1);
        EXPECT_EQ(page.filterRecord, &module->presetBlock().settings.coloringFilter[k]);
        const void* filter = ovxQualityMode<TypeParam> == 1 ? static_cast<const void*>(page.doubleFilter)
                                                             : static_cast<const void*>(page.floatFilter);
        EXPECT_EQ(filter, filters[k]);
    }
}

TYPED_TEST(Chorus, BlockSurvivesProgramChunkAndBank)
{
    ovxBytes block(384, 0);
    for (std::size_t at = 0; at < 384; ++at)
        block[at] = static_cast<unsigned char>(at * 7 + 1);
    const float knobs[8] = {2.5f, 4.0f, 6.0f, 15.0f, 150.0f, 3.0f, 60.0f, 8.0f};
    for (int k = 0; k < 8; ++k)
        ovxPutFloat(block, 4 * static_cast<std::size_t>(k), knobs[k]);
    putFilter(block, 32, 300.0f, 3.0f, 0.7f, 2);
    putFilter(block, 68, 2000.0f, -6.0f, 0.9f, 3);
    putFilter(block, 104, 6000.0f, 0.0f, 0.7f, 4);
    ovxPutFloat(block, 140, 5.0f);
    ovxPutFloat(block, 144, 5.0f);
    ovxPutFloat(block, 148, 5.0f);
    ovxPutInt(block, 156, 1);
    expectBlockSurvivesChunkAndBank<TypeParam>("chorus", block);
}

// Golden outputs: the golden signal through the chorus in the chain at the defaults, and at speed
// 6, depth 8, feedback 9, delay 8 ms, mix 100, width 4, colouring 10.
TYPED_TEST(Chorus, GoldenOutputs)
{
    using Pedal = typename TestFixture::Pedal;
    EXPECT_TRUE(matchesGolden<TypeParam>("chorus", "", nullptr, 1e-4, "stompboxes_b"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "chorus", "set",
        [](Module<TypeParam>& m) {
            m.setFloat(Pedal::kSpeed, 6.0f);
            m.setFloat(Pedal::kDepth, 8.0f);
            m.setFloat(Pedal::kFeedback, 9.0f);
            m.setFloat(Pedal::kDelay, 8.0f);
            m.setFloat(Pedal::kMix, 100.0f);
            m.setFloat(Pedal::kWidth, 4.0f);
            m.setFloat(Pedal::kColoring, 10.0f);
        },
        1e-4, "stompboxes_b"));
}

TYPED_TEST(Chorus, DamagedBlocksStayFinite)
{
    std::vector<std::size_t> offsets = {0, 4, 8, 12, 16, 20, 24, 28};
    for (std::size_t record : {32u, 68u, 104u})
        for (std::size_t field = 0; field < 20; field += 4)
            offsets.push_back(record + field);
    // A colouring filter's gain and level are held to +48 dB each: such a filter in the wet path is
    // the loudest a damaged block gives (some 150 for these peaks of 0.8, where 1e30 would give
    // an infinity).
    expectHostileBlocksStayFinite<TypeParam>("chorus", offsets, 1000.0);
}
