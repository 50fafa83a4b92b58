// pre_01: the block byte for byte, the gain knob's two effects, the ids and their aliases, the reset,
// the tweak pages, the chain at the mix-down rate, golden outputs and damaged blocks.

#include "preamp_test_support.h"
#include "pre_01.h"

#include <cmath>
#include <limits>

using namespace preamp_test;

namespace
{
// Fixture for both sample types. `prepared` also runs `prepare`, so gains and stage designs can be
// read at once; tests that look only at the stored block create the module themselves. Each test
// declares its rig before the module, so the module is destroyed first.
template <typename T>
class Pre01 : public ::testing::Test
{
protected:
    using Preamp = pre_01<T, ovxQualityMode<T>>;
    std::unique_ptr<Preamp> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Preamp>("pre_01");
        module->prepare();
        return module;
    }
};
TYPED_TEST_SUITE(Pre01, ovxSampleTypes);
}  // namespace

TYPED_TEST(Pre01, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Preamp>("pre_01");
    // Starting from zeros makes each byte not written below an expectation too: the level at 4 and
    // the reserved bytes must be 0. The records lie end to end: filters at 8 and 44 (36 bytes
    // each), tone stack at 80, tubes at 228, 408 and 588 (180 bytes each), then 64 bytes from 768.
    ovxBytes expected(832, 0);
    ovxPutFloat(expected, 0, 3.0f);
    putFilter(expected, 8, 1445.0f, 6.0f, 0.7f, 0.0f, 1);
    putFilter(expected, 44, 1445.0f, -6.0f, 0.7f, 0.0f, 1);
    putTone(expected, 80, 5.0f, 0);
    // Offsets in the braces count from the record's start, so {40, 175} lands at block byte 268.
    putBytes(expected, 228, tubeBytes(1, {{40, 175}, {80, 1}, {84, 1}, {88, 4}, {92, 25}, {96, 47}, {116, -9}}));
    putBytes(expected, 408, tubeBytes(1, {{40, 375}, {80, 5}, {84, 1}, {92, 10}, {96, 67}, {112, 2}, {116, -8}}));
    ovxBytes third = tubeBytes(1, {{40, 375}, {80, 1}, {84, 1}, {96, 68}, {112, 2}});
    // `tubeBytes` writes floats only, so this integer goes in separately, before the record is
    // copied; it ends up at block byte 588 + 124 = 712.
    ovxPutInt(third, 124, 2006);
    putBytes(expected, 588, third);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
    EXPECT_EQ(module->presetDataSize(), 832);
    EXPECT_EQ(module->maxChannels(), 1);
    EXPECT_EQ(module->moduleCategory(), 0);
    EXPECT_STREQ(module->moduleName(), "pre_01");
}

TYPED_TEST(Pre01, TheGainKnobDrivesThePotAndLowersTheOutput)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    // With level 0 and gain 3 this is exp((0 - 32 - 3) / 8.656) = 0.017537. The divisor is near
    // the 8.686 of an exact decibel conversion but not equal to it; the exact one would give
    // 0.01778 and fail here.
    EXPECT_NEAR(double(module->outputGain), 0.017537, 1e-6);
    // Gain 3 on the log taper: 0.1^(2 x 0.7).
    EXPECT_NEAR(double(module->volume.m_mix), std::pow(0.1, 1.4), 1e-6);
    const double before = double(module->outputGain);
    EXPECT_TRUE(module->setFloat(OVX_PARAM_PREAMP_GAIN, 4.0f));
    // One knob step multiplies the output by exp(-1 / 8.656) = 0.8909, while the pot's exponent
    // falls from 1.4 to 1.2 and lets more signal through.
    EXPECT_NEAR(double(module->outputGain) / before, 0.8909, 1e-4);
    EXPECT_NEAR(double(module->volume.m_mix), std::pow(0.1, 1.2), 1e-6);

    // A NaN gain: stored as NaN, used and read as 0.5; the next prepare stores 0.5.
    module->setFloat(OVX_PARAM_PREAMP_GAIN, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(module->presetBlock().gain));
    float read = 0;
    EXPECT_TRUE(module->getFloat(OVX_PARAM_PREAMP_GAIN, &read));
    EXPECT_EQ(read, 0.5f);
    EXPECT_NEAR(double(module->outputGain), std::exp((0.0 - 32.0 - 0.5) / 8.656), 1e-6);
    EXPECT_NEAR(double(module->volume.m_mix), std::pow(0.1, 1.9), 1e-6);
    module->unprepare();
    module->prepare();
    // Read from the block itself, because `getFloat` already answered 0.5 while the block still
    // held the NaN.
    EXPECT_EQ(module->presetBlock().gain, 0.5f);
}

TYPED_TEST(Pre01, IdsAndAliases)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    module->setFloat(OVX_PARAM_PREAMP_LEVEL_OLD, 6.0f);
    const TypeParam g28 = module->outputGain;
    module->setFloat(OVX_PARAM_PREAMP_LEVEL, 6.0f);
    EXPECT_EQ(module->outputGain, g28);
    float read = 0;
    // Each row writes through one id and reads through its alias; the last row goes the opposite
    // way and overwrites the 2.5 of the first, so the bass ends at 1. Only the first row names
    // `std::tuple`, which is enough to deduce the list's type.
    for (const auto& [set, get, value] : {std::tuple{244, 1, 2.5f}, {245, 2, 7.0f}, {246, 3, 9.0f}, {1, 244, 1.0f}})
    {
        module->setFloat(set, value);
        EXPECT_TRUE(module->getFloat(get, &read));
        EXPECT_EQ(read, value);
    }
    EXPECT_EQ(module->tonestack.record.bass, 1.0f);
    EXPECT_EQ(module->tonestack.record.middle, 7.0f);
    EXPECT_EQ(module->tonestack.record.treble, 9.0f);
    // Ids the module does not know change nothing.
    const ovxBytes before = ovxPresetBlockOf(*module);
    // 106 and 107 are knobs of pre_velkorTorrent, so an id that another preamp answers must still
    // be refused here.
    for (int id : {106, 107, 199, 247, 19})
    {
        EXPECT_FALSE(module->setFloat(id, 3.0f)) << id;
        EXPECT_FALSE(module->getFloat(id, &read)) << id;
    }
    EXPECT_EQ(ovxPresetBlockOf(*module), before);
    // A denormal reads as 0; the silence value silences.
    module->setFloat(OVX_PARAM_PREAMP_LEVEL, 1e-40f);
    EXPECT_TRUE(module->getFloat(OVX_PARAM_PREAMP_LEVEL_OLD, &read));
    EXPECT_EQ(read, 0.0f);
    module->setFloat(OVX_PARAM_PREAMP_LEVEL, -3.4028235e38f);
    EXPECT_EQ(module->outputGain, TypeParam(0));
}

TYPED_TEST(Pre01, TheResetKeepsTheReservedBytes)
{
    // Ranges are half-open. They cover what follows the 20 used bytes of each filter, the gap
    // between the tone knobs and the type at 96, the rest of the tone record, and the tail after
    // the third tube. The tube records, 228 to 768, are rewritten whole.
    expectResetKeeps<TypeParam>("pre_01", {{28, 44}, {64, 80}, {92, 96}, {100, 228}, {768, 832}});
}

TYPED_TEST(Pre01, StagesAreDesignedAtTheProcessingRate)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    // The mix-down build runs at four times the host rate: 4 x 44100 = 176400.
    const double rate = ovxQualityMode<TypeParam> == 1 ? 176400.0 : 44100.0;
    EXPECT_EQ(double(module->preFilter.sampleRate), rate);
    EXPECT_EQ(double(module->postFilter.sampleRate), rate);
    EXPECT_EQ(double(module->tonestack.sampleRate), rate);
    EXPECT_EQ(double(module->volume.m_sampleRate), rate);
    EXPECT_EQ(double(module->tube3.m_sampleRate), rate);
    EXPECT_NEAR(double(module->preFilter.frequency), 1445.0, 1e-3);
    EXPECT_NEAR(double(module->postFilter.gainDb), -6.0, 1e-6);
}

TYPED_TEST(Pre01, TweakPages)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    // Only the filter pages differ between the builds.
    const int filter = ovxQualityMode<TypeParam> == 1 ? OVX_TWEAK_GENFILTER_DOUBLE : OVX_TWEAK_GENFILTER_FLOAT;
    const char* arrow = "tweak_arrow_right.png";
    expectPages(*module, {{filter, 1, "Pre-shape filter", "tweak_genfilter.png"},
                          {OVX_TWEAK_PICTURE, 2, "", arrow},
                          {OVX_TWEAK_TUBE, 3, "Triode", "tweak_tube_v2.png"},
                          {OVX_TWEAK_PICTURE, 4, "", arrow},
                          {OVX_TWEAK_PICTURE, 5, "", "tweak_gain.png"},
                          {OVX_TWEAK_PICTURE, 6, "", arrow},
                          {OVX_TWEAK_TUBE, 7, "Triode", "tweak_tube_v2.png"},
                          {OVX_TWEAK_TUBE, 8, "Triode", "tweak_tube_v2.png"},
                          {OVX_TWEAK_PICTURE, 9, "", arrow},
                          {OVX_TWEAK_TONESTACK, 10, "Tonestack", "tweak_tonestack.png"},
                          {filter, 11, "Post filter", "tweak_genfilter.png"},
                          {OVX_TWEAK_PICTURE, 12, "", arrow}});
    tweakModuleDialog dialog;
    module->buildTweakPages(&dialog);
    // Indices count pages from 0, one less than the columns above: 0 is the pre-shape filter, 2
    // the first triode, 10 the post filter.
    EXPECT_EQ(dialog.pages()[0].lockFlags, 22);
    EXPECT_EQ(dialog.pages()[10].lockFlags, 0);
    // Compares addresses, not values: the page must point at the module's own record and stage,
    // since edits to a copy would not reach the sound.
    EXPECT_EQ(dialog.pages()[2].tubeRecord, &module->presetBlock().tube1);
    EXPECT_EQ(dialog.pages()[2].tube, static_cast<Sn_ovxcTube*>(&module->tube1));
}

TYPED_TEST(Pre01, BlockSurvivesProgramChunkAndBank)
{
    // Marks fill the reserved bytes as well, so the trip must carry them too. The tube types 1, 4
    // and 5 differ, so exchanged records would show.
    ovxBytes block = markedBlock(832);
    ovxPutFloat(block, 0, 6.5f);
    ovxPutFloat(block, 4, -3.0f);
    putFilter(block, 8, 900.0f, 4.0f, 0.9f, -1.0f, 1);
    putFilter(block, 44, 2000.0f, -3.0f, 0.5f, 0.0f, 3);
    putTone(block, 80, 6.0f, 0);
    putBytes(block, 228, tubeBytes(1, {}));
    putBytes(block, 408, tubeBytes(4, {}));
    putBytes(block, 588, tubeBytes(5, {{140, 25.0f}}));
    blockSurvivesChunkAndBank<TypeParam>("pre_01", block);
}

// Golden: the default preamp, then gain 8, bass 2, middle 8, treble 7 and level +4 dB.
TYPED_TEST(Pre01, GoldenOutput)
{
    EXPECT_TRUE(goldenMatches<TypeParam>("pre_01", "", nullptr));
    // Every knob leaves its default here (gain 3, tone 5, level 0), so each one has a part in the
    // second output.
    EXPECT_TRUE(goldenMatches<TypeParam>("pre_01", "set", [](Module<TypeParam>& m) {
        m.setFloat(OVX_PARAM_PREAMP_GAIN, 8.0f);
        m.setFloat(OVX_PARAM_PREAMP_BASS, 2.0f);
        m.setFloat(OVX_PARAM_PREAMP_MIDDLE, 8.0f);
        m.setFloat(OVX_PARAM_PREAMP_TREBLE, 7.0f);
        m.setFloat(OVX_PARAM_PREAMP_LEVEL, 4.0f);
    }));
}

TYPED_TEST(Pre01, HostileBlocksGiveFiniteBoundedSound)
{
    // Gain, level, the first filter's five fields, and the tone stack's knobs and type.
    expectHostileBlocksStayFinite<TypeParam>("pre_01", {0, 4, 8, 12, 16, 20, 24, 80, 84, 88, 96}, 200.0);
    // Tube fields run apart because they need the far wider bound, just under the largest float:
    // 268 to 344 lie in the first record, and 712 is the third's integer.
    expectHostileBlocksStayFinite<TypeParam>("pre_01", {228, 268, 316, 324, 344, 408, 588, 712}, kTubeRecordBound);
}
