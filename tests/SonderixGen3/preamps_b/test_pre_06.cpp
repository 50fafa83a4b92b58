// pre_06: the block byte for byte, the volumes' mapping, the clipper's headroom and feedback factors,
// the reset, the tweak pages with their dB pages on the running factors, golden outputs and damaged
// blocks.

#include "preamp_test_support.h"
#include "pre_06.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace preamp_test;

namespace
{
// One run per sample type, as in the other suites. Here the running factors themselves matter: the
// tests read headroom, feedback and their memory from the module, and the tweak pages must point
// at those same members.
template <typename T>
class Pre06 : public ::testing::Test
{
protected:
    using Preamp = pre_06<T, ovxQualityMode<T>>;
    std::unique_ptr<Preamp> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Preamp>("pre_06");
        module->prepare();
        return module;
    }
};
TYPED_TEST_SUITE(Pre06, ovxSampleTypes);
}  // namespace

TYPED_TEST(Pre06, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Preamp>("pre_06");
    ovxBytes expected(828, 0);
    ovxPutFloat(expected, 0, 5.0f);
    ovxPutFloat(expected, 4, 10.0f);
    // The blocks are compared byte for byte, so the capacitances are added as floats here. A
    // single rounded literal such as 2.44e-11f could differ in its last bit.
    putBytes(expected, 8, tubeBytes(1, {{24, 50}, {36, 0.25f}, {40, 320}, {76, 0.5f}, {84, 1}, {88, 2.7f}, {92, 0.68f},
                                        {96, 100}, {108, 2.4e-12f + 2.2e-11f}, {112, 10}}));
    ovxBytes stage2 = tubeBytes(1, {{36, 0.25f}, {40, 320}, {84, 0}, {88, 1.7f}, {96, 220}, {112, 100}, {116, 0}});
    ovxPutInt(stage2, 124, 2006);
    putBytes(expected, 188, stage2);
    ovxBytes stage3 = tubeBytes(1, {{36, 0.25f}, {40, 320}, {84, 1}, {88, 1.5f}, {96, 150}, {104, 2.3e-12f + 4.7e-11f},
                                    {112, 27}});
    ovxPutInt(stage3, 124, 2006);
    putBytes(expected, 368, stage3);
    putTone(expected, 552, 5.0f, 10);
    // Offset 12 of the tone record, 552 + 12. It is written after putTone, so the value holds
    // whatever putTone put there.
    ovxPutFloat(expected, 564, 5.0f);
    ovxPutFloat(expected, 700, -9.0f);
    ovxPutFloat(expected, 704, -6.0f);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
    EXPECT_EQ(module->presetDataSize(), 828);
}

TYPED_TEST(Pre06, FactorsAtTheirWorkedValues)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    // The defaults in decibels: -40 dB of output gives 0.0098422, the -9 dB headroom gives exp(-9
    // / 8.656) = 0.353546 with 2.828485 as its reciprocal, and the -6 dB feedback gives 0.499993.
    EXPECT_NEAR(double(module->outputGain), 0.0098422, 1e-7);
    EXPECT_NEAR(double(module->headroom), 0.353546, 1e-6);
    EXPECT_NEAR(double(module->inverseHeadroom), 2.828485, 1e-5);
    EXPECT_NEAR(double(module->feedback), 0.499993, 1e-6);
    EXPECT_EQ(module->feedbackMemory[0], TypeParam(0));
    // Gain 10 puts a volume at 10 on its scale, gain 0 at 0.1: never silent.
    EXPECT_EQ(module->volume2.m_mix, TypeParam(1));
    module->setFloat(OVX_PARAM_PREAMP_GAIN_2, 0.0f);
    // Gain g lands at 0.1 + 0.99 g on the ten-part scale, so gain 0 counts as 0.1 and the mix is
    // 0.1 to the power 1.98, about 0.0105. The NaN case below acts as 0.5, which lands at 0.595
    // and gives the exponent 1.881.
    EXPECT_NEAR(double(module->volume2.m_mix), std::pow(0.1, 2 * (1 - 0.01)), 1e-7);
    // A gain change re-applies the stored level.
    module->setFloat(OVX_PARAM_PREAMP_LEVEL, 4.0f);
    EXPECT_NEAR(double(module->outputGain), std::exp(-36.0 / 8.656), 1e-7);
    module->setFloat(OVX_PARAM_PREAMP_GAIN_1, std::numeric_limits<float>::quiet_NaN());
    float read = 0;
    EXPECT_TRUE(module->getFloat(OVX_PARAM_PREAMP_GAIN_1, &read));
    EXPECT_EQ(read, 0.5f);
    EXPECT_NEAR(double(module->volume1.m_mix), std::pow(0.1, 2 * (1 - 0.0595)), 1e-7);
    // The gain moved but the output factor did not: level 4 still stands at -40 + 4 = -36 dB. In
    // this preamp the gain knobs leave the output level alone.
    EXPECT_NEAR(double(module->outputGain), std::exp(-36.0 / 8.656), 1e-7);
    for (const auto& [set, get, value] : {std::tuple{28, 249, 3.0f}, {244, 1, 2.0f}, {2, 245, 8.0f}, {246, 3, 1.0f}})
    {
        EXPECT_TRUE(module->setFloat(set, value));
        EXPECT_TRUE(module->getFloat(get, &read));
        EXPECT_EQ(read, value);
    }
    EXPECT_FALSE(module->getFloat(0, &read));
    EXPECT_FALSE(module->setFloat(166, 1.0f));
}

// The silence value as headroom: K 0, 1/K 1; the clipper gives nothing, so a pluck leaves the settled
// preamp unmoved.
TYPED_TEST(Pre06, ASilentHeadroomMutesTheClipper)
{
    // Created without prepared(), because the damped headroom has to be in the block before the
    // first prepare works out the factors.
    Rig<TypeParam> rig(48000.0f);
    auto module = rig.template create<typename TestFixture::Preamp>("pre_06");
    ovxBytes block = ovxPresetBlockOf(*module);
    ovxPutFloat(block, 700, -3.4028235e38f);
    module->setPresetBlock(block.data(), 828);
    module->prepare();
    EXPECT_EQ(module->headroom, TypeParam(0));
    // The reciprocal of a zero headroom is set to 1. A true 1 / 0 would be infinite, and infinity
    // times 0 gives NaN in the signal.
    EXPECT_EQ(module->inverseHeadroom, TypeParam(1));
    std::vector<double> in(48000, 0.0);
    const auto pluck = ovxTestSignals::pluck(110.0, 0.5, 48000.0, 4000);
    in.insert(in.end(), pluck.begin(), pluck.end());
    const auto out = ovxRunModule(*module, in);
    // Looks past the first second of silence, and at the swing rather than the level, so neither
    // settling nor a constant offset counts as sound.
    const auto [low, high] = std::minmax_element(out.begin() + 48000, out.end());
    EXPECT_LT(double(*high) - double(*low), 1e-5);
    // A clipper that gives 0 also feeds back 0, so the memory must still be empty after the pluck.
    EXPECT_EQ(module->feedbackMemory[0], TypeParam(0));
}

TYPED_TEST(Pre06, TheResetKeepsEveryUnlistedByte)
{
    // The tone record at 552 is rewritten up to 572, and the headroom and feedback levels from 700
    // up to 708; the ranges between and after them are kept.
    expectResetKeeps<TypeParam>("pre_06", {{572, 700}, {708, 828}});
}

TYPED_TEST(Pre06, TweakPages)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const int db = ovxQualityMode<TypeParam> == 1 ? OVX_TWEAK_DB_DOUBLE : OVX_TWEAK_DB_FLOAT;
    expectPages(*module, {{OVX_TWEAK_TUBE, 1, "Triode", "tweak_tube_v2.png"},
                          {OVX_TWEAK_TUBE, 2, "Triode", "tweak_tube_v2.png"},
                          {db, 3, "Clipping diode headroom. Greater value = less clipping.", "tweak_db.png"},
                          {OVX_TWEAK_PICTURE, 4, "Diode clipping circuit", "tweak_qvr410diodes.png"},
                          {db, 5, "Diode negative feedback.", "tweak_db.png"},
                          {OVX_TWEAK_TUBE, 6, "Triode", "tweak_tube_v2.png"},
                          {OVX_TWEAK_TONESTACK, 7, "Tonestack", "tweak_tonestack.png"}});
    tweakModuleDialog dialog;
    module->buildTweakPages(&dialog);
    const ovxTweakPage& headroom = dialog.pages()[2];
    const ovxTweakPage& feedback = dialog.pages()[4];
    // The page edits the stored decibel value and the running factor together, so it needs the
    // address of each. A pointer to a copy would let the dialog move without any change in the
    // sound or the preset.
    EXPECT_EQ(headroom.level, &module->presetBlock().headroomDb);
    EXPECT_EQ(feedback.level, &module->presetBlock().feedbackDb);
    EXPECT_EQ(headroom.gainCount, 1);
    // The page has separate float and double pointers, and the module's factors have the sample
    // type. if constexpr drops the branch whose pointer types would not match and would not
    // compile.
    if constexpr (ovxQualityMode<TypeParam> == 1)
    {
        EXPECT_EQ(headroom.gainsD, &module->headroom);
        EXPECT_EQ(headroom.inverseGainsD, &module->inverseHeadroom);
        EXPECT_EQ(feedback.gainsD, &module->feedback);
        // The feedback has no reciprocal member, so the page must be given a null pointer there;
        // the headroom has both and they must move together.
        EXPECT_EQ(feedback.inverseGainsD, nullptr);
    }
    else
    {
        EXPECT_EQ(headroom.gains, &module->headroom);
        EXPECT_EQ(headroom.inverseGains, &module->inverseHeadroom);
        EXPECT_EQ(feedback.gains, &module->feedback);
        EXPECT_EQ(feedback.inverseGains, nullptr);
    }
}

TYPED_TEST(Pre06, BlockSurvivesProgramChunkAndBank)
{
    ovxBytes block = markedBlock(828);
    ovxPutFloat(block, 0, 3.0f);
    ovxPutFloat(block, 4, 7.0f);
    putBytes(block, 8, tubeBytes(1, {}));
    putBytes(block, 188, tubeBytes(1, {}));
    putBytes(block, 368, tubeBytes(5, {}));
    // This float sits between the last tube record, which ends at 368 + 180 = 548, and the tone
    // record at 552.
    ovxPutFloat(block, 548, -1.0f);
    putTone(block, 552, 4.0f, 10);
    ovxPutFloat(block, 700, -3.0f);
    ovxPutFloat(block, 704, -12.0f);
    blockSurvivesChunkAndBank<TypeParam>("pre_06", block);
}

// Golden: the default preamp, then gain 1 at 8, gain 2 at 4, bass 6, middle 4, treble 6.
TYPED_TEST(Pre06, GoldenOutput)
{
    EXPECT_TRUE(goldenMatches<TypeParam>("pre_06", "", nullptr));
    // Raises the first gain and lowers the second, so this reference drives the stages quite
    // differently from the defaults of 5 and 10.
    EXPECT_TRUE(goldenMatches<TypeParam>("pre_06", "set", [](Module<TypeParam>& m) {
        m.setFloat(OVX_PARAM_PREAMP_GAIN_1, 8.0f);
        m.setFloat(OVX_PARAM_PREAMP_GAIN_2, 4.0f);
        m.setFloat(OVX_PARAM_PREAMP_BASS, 6.0f);
        m.setFloat(OVX_PARAM_PREAMP_MIDDLE, 4.0f);
        m.setFloat(OVX_PARAM_PREAMP_TREBLE, 6.0f);
    }));
}

TYPED_TEST(Pre06, HostileBlocksGiveFiniteBoundedSound)
{
    // Includes the headroom at 700 and the feedback at 704: a damaged level there must not make
    // the clipper's feedback loop run away.
    expectHostileBlocksStayFinite<TypeParam>("pre_06", {0, 4, 548, 552, 556, 560, 568, 700, 704}, 200.0);
    // Record start plus field: 104 is 8 + 96, 300 is 188 + 112 and 472 is 368 + 104.
    expectHostileBlocksStayFinite<TypeParam>("pre_06", {8, 104, 188, 300, 368, 472}, kTubeRecordBound);
}
