// pre_03: the block byte for byte, the level law of the louder channel, the tremolo's LFO (one depth
// factor on both paths, increment, phase sync), the Channel I shelf at every rate, the reset, the
// tweak pages, golden outputs and damaged blocks.

#include "preamp_test_support.h"
#include "pre_03.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace preamp_test;

namespace
{
// Same pattern as the other fixtures: one run per sample type, with the quality mode tied to the
// type. The tests reach into the module's public tremolo, volume and shelf members to check
// derived values directly, without inferring them from the sound.
template <typename T>
class Pre03 : public ::testing::Test
{
protected:
    using Preamp = pre_03<T, ovxQualityMode<T>>;
    std::unique_ptr<Preamp> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Preamp>("pre_03");
        module->prepare();
        return module;
    }
};
TYPED_TEST_SUITE(Pre03, ovxSampleTypes);

// Gives the lowest and highest gain stored in the LFO table, which is the tremolo's swing whatever
// the current phase. Both are widened to double so that one comparison fits both sample types.
template <typename M>
std::pair<double, double> lfoRange(const M& module)
{
    const auto [low, high] = std::minmax_element(std::begin(module.tremolo.lfo.table), std::end(module.tremolo.lfo.table));
    return {double(*low), double(*high)};
}
}  // namespace

TYPED_TEST(Pre03, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Preamp>("pre_03");
    ovxBytes expected(804, 0);
    ovxPutFloat(expected, 0, 5.0f);
    ovxPutFloat(expected, 4, 5.0f);
    ovxBytes ch2 = tubeBytes(1, {{36, 0.75f}, {40, 360}, {88, 1.6f}, {92, 10}, {96, 150}, {116, 0}});
    ovxBytes ch1 = ch2;
    ovxPutFloat(ch1, 96, 100);
    ovxPutFloat(ch1, 116, -2);
    ovxPutInt(ch2, 28, 2);
    ovxBytes triode = tubeBytes(1, {{36, 0.75f}, {40, 380}, {80, 1}, {84, 0.75f}, {88, 1}, {92, 0}, {112, 170}, {116, 0}});
    ovxPutInt(triode, 28, 5);
    ovxPutInt(triode, 124, 2006);
    // Channel II's record comes first in the block, at 8, and Channel I's follows at 188.
    putBytes(expected, 8, ch2);
    putBytes(expected, 188, ch1);
    putBytes(expected, 368, triode);
    putTone(expected, 548, 5.0f, 4);
    // This is the tremolo speed; the increment test below relies on its default of 6.
    ovxPutFloat(expected, 700, 6.0f);
    ovxPutInt(expected, 720, 2006);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
    EXPECT_EQ(module->presetDataSize(), 804);
}

TYPED_TEST(Pre03, TheLouderChannelSetsTheOutputLevel)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    // 0.0185799 is exp(-34.5 / 8.656), so the default preamp stands at -34.5 dB with both volumes
    // at 5. Volume 2 at 6 gives -35 dB, a factor of about 0.01754.
    EXPECT_NEAR(double(module->outputGain), 0.0185799, 1e-7);
    EXPECT_NEAR(0.15 * double(module->outputGain), 0.0027870, 1e-7);
    // Lowering the smaller volume changes nothing; raising the louder by 1 lowers half a dB.
    module->setFloat(OVX_PARAM_PREAMP_GAIN_1, 2.0f);
    EXPECT_NEAR(double(module->outputGain), 0.0185799, 1e-7);
    module->setFloat(OVX_PARAM_PREAMP_GAIN_2, 6.0f);
    EXPECT_NEAR(double(module->outputGain), 0.0185799 * std::exp(-0.5 / 8.656), 1e-7);
    // The pot's mix is 0.1 to the power 2 (1 - volume / 10): volume 6 gives the exponent 0.8 and a
    // mix of 0.158, while volume 5 would give 0.1.
    EXPECT_NEAR(double(module->volume2.m_mix), std::pow(0.1, 0.8), 1e-6);
    // The lowest finite float is the level's value for silence and must give a factor of exactly
    // 0.
    module->setFloat(OVX_PARAM_PREAMP_LEVEL, -3.4028235e38f);
    EXPECT_EQ(module->outputGain, TypeParam(0));
    float read = 0;
    // Sets through one id and reads through its alias, so both must reach the same field.
    for (const auto& [set, get, value] : {std::tuple{28, 249, 3.0f}, {244, 1, 2.0f}, {2, 245, 8.0f}, {246, 3, 1.0f}})
    {
        EXPECT_TRUE(module->setFloat(set, value));
        EXPECT_TRUE(module->getFloat(get, &read));
        EXPECT_EQ(read, value);
    }
    EXPECT_FALSE(module->getFloat(0, &read));
    EXPECT_FALSE(module->setFloat(199, 1.0f));
}

// Depth 10 swings Channel II's gain between 0 and 1, set by the knob or stored and prepared alike.
TYPED_TEST(Pre03, TheTremoloDepthIsOneFactorOnBothPaths)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    // At the default depth of 0 the whole table is 1, so the tremolo passes Channel II unchanged.
    EXPECT_EQ(lfoRange(*module), std::make_pair(1.0, 1.0));
    EXPECT_TRUE(module->setFloat(OVX_PARAM_PREAMP_TREMOLO_DEPTH, 10.0f));
    const auto byKnob = lfoRange(*module);
    EXPECT_NEAR(byKnob.first, 0.0, 1e-6);
    EXPECT_NEAR(byKnob.second, 1.0, 1e-6);
    // The first range came from setFloat changing the table while the module ran; this one is
    // built by prepare from the stored depth. If the two scaled the depth differently, a reloaded
    // preset would pulse differently from the knob that made it.
    module->unprepare();
    module->prepare();
    const auto byPrepare = lfoRange(*module);
    EXPECT_NEAR(byPrepare.first, byKnob.first, 1e-7);
    EXPECT_NEAR(byPrepare.second, byKnob.second, 1e-7);
    module->setFloat(OVX_PARAM_PREAMP_TREMOLO_DEPTH, 5.0f);
    // The lowest gain is 1 - depth / 10, so depth 5 leaves 0.5.
    EXPECT_NEAR(lfoRange(*module).first, 0.5, 1e-6);
    // A depth beyond the knob is held there.
    module->setFloat(OVX_PARAM_PREAMP_TREMOLO_DEPTH, 1e30f);
    // Without the hold, 1e30 would drive the lowest gain far below 0 and turn the signal over.
    EXPECT_NEAR(lfoRange(*module).first, 0.0, 1e-6);
}

TYPED_TEST(Pre03, TheLfoIncrementAndItsPhases)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    // Quality mode 1 runs at four times the host rate, so the increment per sample is a quarter of
    // that in mode 0.
    const double rate = ovxQualityMode<TypeParam> == 1 ? 176400.0 : 44100.0;
    // One LFO cycle covers 256 table steps, so the increment is 256 x speed / rate. At speed 6 and
    // 44100 Hz that is 1536 / 44100 = 0.0348299 steps a sample.
    EXPECT_NEAR(double(module->tremolo.increment), 256.0 * 6.0 / rate, 1e-7);
    if (ovxQualityMode<TypeParam> == 0)
    {
        EXPECT_NEAR(double(module->tremolo.increment), 0.0348299, 1e-7);
    }
    module->setFloat(OVX_PARAM_PREAMP_TREMOLO_SPEED, 3.0f);
    EXPECT_NEAR(double(module->tremolo.increment), 256.0 * 3.0 / rate, 1e-7);
    // One channel for a while, then two: channel 1 starts in phase with channel 0.
    ovxRunModule(*module, std::vector<double>(300, 0.1), 100, 1);
    // The phase moves by one increment per processed sample. At 44100 Hz and speed 3 that is 300 x
    // 0.017415 = 5.22 steps, far below 256, so no wrap-around enters the expected value.
    EXPECT_NEAR(double(module->tremolo.outPhase[0]), 300 * 256.0 * 3.0 / rate, 1e-3);
    ovxRunModule(*module, std::vector<double>(10, 0.1), 10, 2);
    // Channel 1 did not run during the first 300 samples. Had it started from phase 0, it would
    // trail channel 0 and the two sides would pulse apart.
    EXPECT_EQ(module->tremolo.outPhase[0], module->tremolo.outPhase[1]);
    // Speed 0 freezes the LFO.
    module->setFloat(OVX_PARAM_PREAMP_TREMOLO_SPEED, 0.0f);
    const TypeParam frozen = module->tremolo.outPhase[0];
    ovxRunModule(*module, std::vector<double>(100, 0.1), 100, 1);
    // Exact equality is right here: an increment of 0 must leave the phase bit for bit as it was.
    EXPECT_EQ(module->tremolo.outPhase[0], frozen);
}

// A steady tone comes out steady at depth 0 and pulses at depth 10.
TYPED_TEST(Pre03, TheTremoloSwingsASteadyTone)
{
    Rig<TypeParam> rig(48000.0f);
    const auto in = ovxTestSignals::sine(220.0, 0.3, 48000.0, 24000);
    auto run = [&](float volume2, float depth) {
        auto module = this->prepared(rig);
        module->setFloat(OVX_PARAM_PREAMP_GAIN_2, volume2);
        module->setFloat(OVX_PARAM_PREAMP_TREMOLO_DEPTH, depth);
        return ovxRunModule(*module, in);
    };
    auto swing = [](const std::vector<TypeParam>& out) {
        // The spread of the 10 ms peaks in the second half.
        double low = 1e9, high = 0;
        // The first half is skipped as settling time. A window of 480 samples is 10 ms and holds
        // two full periods of the 220 Hz tone, so its peak does not depend on where the window
        // starts. The 25 windows span 0.25 s, one and a half cycles at the default speed of 6, so
        // both the loud and the quiet part are met.
        for (std::size_t at = 12000; at + 480 <= out.size(); at += 480)
        {
            double peak = 0;
            for (std::size_t i = at; i < at + 480; ++i)
                peak = std::max(peak, std::fabs(double(out[i])));
            low = std::min(low, peak);
            high = std::max(high, peak);
        }
        // A ratio does not depend on the output level. Fully silent output would give 0 / 0, a
        // NaN, which fails both comparisons below.
        return high / low;
    };
    EXPECT_GT(swing(run(5.0f, 10.0f)), 1.5);
    EXPECT_LT(swing(run(5.0f, 0.0f)), 1.05);
}

TYPED_TEST(Pre03, TheChannelOneShelfSitsAt1540HzAtEveryRate)
{
    for (float host : {44100.0f, 96000.0f})
    {
        Rig<TypeParam> rig(host);
        auto module = this->prepared(rig);
        // The shelf has to be designed for the rate it runs at, 176400 or 384000 Hz in quality
        // mode 1. Using the host rate there would move its corner by a factor of four.
        const double rate = double(host) * (ovxQualityMode<TypeParam> == 1 ? 4 : 1);
        EXPECT_EQ(double(module->channel1Shelf.sampleRate), rate);
        EXPECT_NEAR(double(module->channel1Shelf.frequency), 1540.0, 1e-3);
        EXPECT_NEAR(double(module->channel1Shelf.gainDb), -6.0, 1e-6);
        EXPECT_EQ(double(module->inputShelf.sampleRate), rate);
        EXPECT_NEAR(double(module->inputShelf.frequency), 500.0, 1e-3);
    }
}

TYPED_TEST(Pre03, TheResetKeepsEveryUnlistedByte)
{
    // The tone record at 548 is rewritten up to 568, the floats at 696, 700 and 704 up to 708, and
    // the word at 720 up to 724. What lies between and after them is kept.
    expectResetKeeps<TypeParam>("pre_03", {{568, 696}, {708, 720}, {724, 804}});
}

TYPED_TEST(Pre03, TweakPages)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    expectPages(*module, {{OVX_TWEAK_TUBE, 1, "Input stage (Channel I)", "tweak_tube_v2.png"},
                          {OVX_TWEAK_TUBE, 1, "Input stage (Channel II)", "tweak_tube_v2.png"},
                          {OVX_TWEAK_TUBE, 2, "Triode", "tweak_tube_v2.png"},
                          {OVX_TWEAK_PICTURE, 3, "", "tweak_arrow_right.png"},
                          {OVX_TWEAK_TONESTACK, 4, "Tonestack", "tweak_tonestack.png"}});
    tweakModuleDialog dialog;
    module->buildTweakPages(&dialog);
    EXPECT_EQ(dialog.pages()[0].tubeRecord, &module->presetBlock().channel1Stage);
    EXPECT_EQ(dialog.pages()[1].tubeRecord, &module->presetBlock().channel2Stage);
}

TYPED_TEST(Pre03, BlockSurvivesProgramChunkAndBank)
{
    // Tube, tone and control fields get values that differ from the defaults, while the marks
    // remain in the rest, so both a lost field and a cleared reserved byte can be noticed.
    ovxBytes block = markedBlock(804);
    ovxPutFloat(block, 0, 3.0f);
    ovxPutFloat(block, 4, 7.0f);
    putBytes(block, 8, tubeBytes(1, {}));
    putBytes(block, 188, tubeBytes(4, {}));
    putBytes(block, 368, tubeBytes(1, {}));
    putTone(block, 548, 4.0f, 4);
    ovxPutFloat(block, 696, -2.0f);
    ovxPutFloat(block, 700, 3.5f);
    ovxPutFloat(block, 704, 6.0f);
    blockSurvivesChunkAndBank<TypeParam>("pre_03", block);
}

// Golden: the default preamp, then Channel I at 3, Channel II at 7, tremolo depth 8 at 5 Hz, bass 7,
// treble 4.
TYPED_TEST(Pre03, GoldenOutput)
{
    EXPECT_TRUE(goldenMatches<TypeParam>("pre_03", "", nullptr));
    // Moves both volumes, the tremolo and the tone controls together, so that this reference also
    // covers the LFO, which at the default depth of 0 has no effect.
    EXPECT_TRUE(goldenMatches<TypeParam>("pre_03", "set", [](Module<TypeParam>& m) {
        m.setFloat(OVX_PARAM_PREAMP_GAIN_1, 3.0f);
        m.setFloat(OVX_PARAM_PREAMP_GAIN_2, 7.0f);
        m.setFloat(OVX_PARAM_PREAMP_TREMOLO_DEPTH, 8.0f);
        m.setFloat(OVX_PARAM_PREAMP_TREMOLO_SPEED, 5.0f);
        m.setFloat(OVX_PARAM_PREAMP_BASS, 7.0f);
        m.setFloat(OVX_PARAM_PREAMP_TREBLE, 4.0f);
    }));
}

TYPED_TEST(Pre03, HostileBlocksGiveFiniteBoundedSound)
{
    // The damaged fields include the tremolo's at 700 and 704, so an unusable speed or depth must
    // not carry the phase or gain out of bounds.
    expectHostileBlocksStayFinite<TypeParam>("pre_03", {0, 4, 548, 552, 556, 564, 696, 700, 704, 708, 712, 720}, 200.0);
    // Record start plus field: 36 is 8 + 28, while 124, 304 and 484 are offset 116 of the three
    // tube records.
    expectHostileBlocksStayFinite<TypeParam>("pre_03", {8, 36, 124, 188, 304, 368, 484}, kTubeRecordBound);
}
