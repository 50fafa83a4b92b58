// pre_02: the block byte for byte, the gain law and its hold, the two paths and the biased diode
// pair, the reset, the tweak pages, golden outputs and damaged blocks.

#include "preamp_test_support.h"
#include "pre_02.h"

#include <cmath>
#include <limits>

using namespace preamp_test;

namespace
{
// The suite runs once for each type in ovxSampleTypes, and ovxQualityMode<T> picks the quality
// mode that goes with the type. Results are mostly widened to double, so one set of expected
// numbers and tolerances serves all runs. Tests of the untouched default block create the module
// through the rig themselves; most others start from prepared().
template <typename T>
class Pre02 : public ::testing::Test
{
protected:
    using Preamp = pre_02<T, ovxQualityMode<T>>;
    std::unique_ptr<Preamp> prepared(Rig<T>& rig)
    {
        // The rig's type depends on T, so the template keyword is needed for create<Preamp> to
        // parse as a template call.
        auto module = rig.template create<Preamp>("pre_02");
        module->prepare();
        return module;
    }
};
TYPED_TEST_SUITE(Pre02, ovxSampleTypes);
}  // namespace

TYPED_TEST(Pre02, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Preamp>("pre_02");
    // The block starts as zeros, so any byte not written below is expected to be 0. Tube records
    // lie 180 bytes apart (160, 340, 520) and filter records 36 apart from 1060. The pairs given
    // to tubeBytes are offsets inside the record: {116, -12} in the record at 160 lands at byte
    // 276.
    ovxBytes expected(1404, 0);
    ovxPutFloat(expected, 0, 6.0f);
    ovxPutFloat(expected, 4, 0.5f);
    putTone(expected, 12, 5.0f, 1);
    putBytes(expected, 160, tubeBytes(1, {{116, -12}}));
    putBytes(expected, 340, tubeBytes(5, {{80, 1}, {84, 0.1f}, {112, 2}, {116, -8}}));
    putBytes(expected, 520, tubeBytes(5, {{40, 430}, {84, 1}, {112, 2}, {116, -24}}));
    putFilter(expected, 1060, 145, 0, 0.7f, 0, 5);
    putFilter(expected, 1096, 445, 0, 0.5f, 0, 5);
    putFilter(expected, 1132, 245, 0, 0.7f, 0, 5);
    putFilter(expected, 1168, 5645, 0, 0.7f, 0, 4);
    putFilter(expected, 1204, 5745, 0, 0.7f, 0, 4);
    putFilter(expected, 1240, 245, 8, 0.5f, 0, 2);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
    EXPECT_EQ(module->presetDataSize(), 1404);
}

// The knob's range gives exactly the law's numbers; beyond it the knob is held, where the law
// itself would reach the logarithm of 0 at 12 and of a negative number above.
TYPED_TEST(Pre02, GainLawAndItsHold)
{
    using P = typename TestFixture::Preamp;
    // The numbers fit 1 - ln((12 - x) / 2) / ln 6. At 5 that is 1 - ln 3.5 / ln 6 = 1 - 1.2528 /
    // 1.7918 = 0.3008; at 0 the quotient is 1 and the factor 0; at 10 the logarithm is ln 1 = 0
    // and the factor 1. A NaN knob takes the factor of knob 0.5, which is 0.0238.
    const std::pair<float, double> cases[] = {{0.0f, 0.0},     {0.5f, 0.0238}, {5.0f, 0.3008}, {6.0f, 0.3869},
                                              {10.0f, 1.0},    {12.0f, 1.0},   {40.0f, 1.0},   {-3.0f, 0.0},
                                              {1e30f, 1.0},    {std::numeric_limits<float>::quiet_NaN(), 0.0238}};
    for (const auto& [knob, factor] : cases)
    {
        SCOPED_TRACE(knob);
        EXPECT_NEAR(double(P::gainLaw(knob)), factor, 1e-4);
    }
    // The top of the range must be exactly 1, not merely near it.
    EXPECT_EQ(P::gainLaw(10.0f), TypeParam(1));
    // The real-time build multiplies by the single-precision reciprocal of ln 6.
    EXPECT_NEAR(double(P::gainLaw(0.0f)), 0.0, 1e-7);
}

TYPED_TEST(Pre02, OutputLevelFollowsBothGains)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    // The default gains are 6 and 0.5, and the level is -16 dB less a sixth of their sum: -16 -
    // 6.5 / 6 = -17.0833 dB. With gain 2 at 6.5 the sum is 12.5, which gives -18.0833 dB.
    EXPECT_NEAR(double(module->outputGain), 0.1390, 1e-4);
    EXPECT_NEAR(double(module->outputGain), std::exp(-17.08333 / 8.656), 1e-6);
    // Six more units of either gain: one dB less.
    module->setFloat(OVX_PARAM_PREAMP_GAIN_2, 6.5f);
    EXPECT_NEAR(double(module->outputGain), std::exp(-18.08333 / 8.656), 1e-6);
    // A NaN stays in the block as it was set, while getFloat and the derived factor already act as
    // if it were 0.5.
    module->setFloat(OVX_PARAM_PREAMP_GAIN_1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(module->presetBlock().gain1));
    float read = 0;
    EXPECT_TRUE(module->getFloat(OVX_PARAM_PREAMP_GAIN_1, &read));
    EXPECT_EQ(read, 0.5f);
    EXPECT_NEAR(double(module->gain1Factor), 0.0238, 1e-4);
    // Preparing again writes the substitute 0.5 back into the block, so the NaN is gone from then
    // on.
    module->unprepare();
    module->prepare();
    EXPECT_EQ(module->presetBlock().gain1, 0.5f);
    // Each row writes through one id and reads through another, which shows that both reach the
    // same parameter. An id the preamp does not know makes getFloat and setFloat return false, as
    // 0 and 199 do below.
    for (const auto& [set, get, value] : {std::tuple{28, 249, 3.0f}, {244, 1, 2.0f}, {2, 245, 8.0f}, {246, 3, 1.0f}})
    {
        EXPECT_TRUE(module->setFloat(set, value));
        EXPECT_TRUE(module->getFloat(get, &read));
        EXPECT_EQ(read, value);
    }
    EXPECT_FALSE(module->getFloat(0, &read));
    EXPECT_FALSE(module->setFloat(199, 1.0f));
}

// Gain 1 at 0 feeds nothing into the tube path and gain 2 at 0 nothing into the diode path: with
// both at 0 a pluck leaves the settled preamp unmoved; each path alone sounds.
TYPED_TEST(Pre02, EachGainOpensItsPath)
{
    Rig<TypeParam> rig(48000.0f);
    // One second of silence at 48 kHz comes first so that the start-up transient has died away
    // before the pluck; swing() looks at the output from sample 48000 on.
    std::vector<double> in(48000, 0.0);
    const auto pluck = ovxTestSignals::pluck(110.0, 0.5, 48000.0, 4000);
    in.insert(in.end(), pluck.begin(), pluck.end());
    auto swing = [&](float g1, float g2) {
        // A new module for each call keeps the state of one run out of the next.
        auto module = this->prepared(rig);
        module->setFloat(OVX_PARAM_PREAMP_GAIN_1, g1);
        module->setFloat(OVX_PARAM_PREAMP_GAIN_2, g2);
        const auto out = ovxRunModule(*module, in);
        const auto [low, high] = std::minmax_element(out.begin() + 48000, out.end());
        // The distance from lowest to highest sample ignores a constant offset, so a resting level
        // other than 0 does not count as sound.
        return double(*high) - double(*low);
    };
    EXPECT_LT(swing(0.0f, 0.0f), 1e-4);
    EXPECT_GT(swing(5.0f, 0.0f), 0.05);
    EXPECT_GT(swing(0.0f, 5.0f), 0.05);
}

// The first clipper's 0.4 bias: negative values pass unchanged down to -0.8, positive ones bend from
// 0 on; the second clipper is symmetric with its knee at 0.8.
TYPED_TEST(Pre02, TheBiasedDiodePair)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    // Adds the 0.4 bias before the clipper and takes it off the result, so b is the signal as seen
    // from outside. For b = -0.75 the clipper gets -0.35, still inside its straight part, which
    // ends at -0.4.
    auto first = [&](double b) { return double(module->diode1.process(TypeParam(b + 0.4))) - 0.4; };
    EXPECT_NEAR(first(-0.5), -0.5, 1e-6);
    EXPECT_NEAR(first(-0.75), -0.75, 1e-6);
    EXPECT_GT(first(-2.0), -2.0);
    EXPECT_LT(first(3.0), 3.0);
    const double knee = 0.4, k = 0.02;
    // Above the knee the curve is knee + ln(1 + k (x - knee)) / k. For b = 3 the clipper sees 3.4,
    // so it gives 0.4 + ln(1.06) / 0.02 = 3.313, or 2.913 once the bias is removed.
    EXPECT_NEAR(first(3.0) + 0.4, knee + std::log(1 + k * (3.4 - knee)) / k, 1e-3);
    EXPECT_NEAR(double(module->diode2.process(TypeParam(0.7))), 0.7, 1e-6);
    EXPECT_NEAR(double(module->diode2.process(TypeParam(-0.7))), -0.7, 1e-6);
    // The same curve with knee 0.8 and k 0.4: 0.8 + ln(2.68) / 0.4 = 3.265 for an input of 5.
    EXPECT_NEAR(double(module->diode2.process(TypeParam(5.0))), 0.8 + std::log(1 + 0.4 * 4.2) / 0.4, 1e-3);
    EXPECT_EQ(module->diode2.process(TypeParam(-5.0)), -module->diode2.process(TypeParam(5.0)));
}

TYPED_TEST(Pre02, TheResetKeepsEveryUnlistedByte)
{
    // The pairs are start and end offsets, the end not included, of the bytes a reset must leave
    // alone. A filter record shows the pattern: the one at 1060 is rewritten up to 1080, and 1080
    // to 1096 is kept. A new field in the reset must be taken out of these ranges.
    expectResetKeeps<TypeParam>("pre_02", {{24, 28},
                                           {32, 160},
                                           {700, 1060},
                                           {1080, 1096},
                                           {1116, 1132},
                                           {1152, 1168},
                                           {1188, 1204},
                                           {1224, 1240},
                                           {1260, 1404}});
}

TYPED_TEST(Pre02, TweakPages)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    // The filter page's kind follows the quality mode, so the expected list has to pick it per
    // type.
    const int f = ovxQualityMode<TypeParam> == 1 ? OVX_TWEAK_GENFILTER_DOUBLE : OVX_TWEAK_GENFILTER_FLOAT;
    const char* arrow = "tweak_arrow_right.png";
    const char* filter = "tweak_genfilter.png";
    const char* tube = "tweak_tube_v2.png";
    expectPages(*module, {{OVX_TWEAK_TUBE, 1, "Input stage", tube},
                          {OVX_TWEAK_PICTURE, 2, "", arrow},
                          {f, 3, "Pre shape filter", filter},
                          {f, 3, "Pre shape filter", filter},
                          {OVX_TWEAK_TUBE, 4, "Gain stage", tube},
                          {OVX_TWEAK_PICTURE, 4, "Diode clipping circuit", "tweak_diode.png"},
                          {OVX_TWEAK_TUBE, 5, "Gain stage", tube},
                          {f, 5, "Post shape filter", filter},
                          {f, 6, "Post shape filter", filter},
                          {f, 6, "Post shape filter", filter},
                          {OVX_TWEAK_PICTURE, 7, "Signal merge", "tweak_add_2.png"},
                          {OVX_TWEAK_TONESTACK, 8, "Tonestack", "tweak_tonestack.png"},
                          {OVX_TWEAK_PICTURE, 9, "", arrow}});
    tweakModuleDialog dialog;
    module->buildTweakPages(&dialog);
    // The second number of an expected page is its column, so after building, the dialog stands at
    // the column of the last page, 9.
    EXPECT_EQ(dialog.column(), 9);
    // Several filter pages share one title, so the address of the record tells them apart. It must
    // point into the module's own block, not at a copy.
    EXPECT_EQ(dialog.pages()[2].filterRecord, &module->presetBlock().tubePreShape);
    EXPECT_EQ(dialog.pages()[7].filterRecord, &module->presetBlock().diodePostShape1);
    EXPECT_EQ(dialog.pages()[9].filterRecord, &module->presetBlock().diodePostShape2);
}

TYPED_TEST(Pre02, BlockSurvivesProgramChunkAndBank)
{
    // The marks stay in the bytes that are not overwritten below, so a round trip that drops or
    // clears reserved bytes shows up as a difference.
    ovxBytes block = markedBlock(1404);
    ovxPutFloat(block, 0, 3.0f);
    ovxPutFloat(block, 4, 7.0f);
    ovxPutFloat(block, 8, -2.0f);
    putTone(block, 12, 4.0f, 1);
    putBytes(block, 160, tubeBytes(1, {}));
    putBytes(block, 340, tubeBytes(5, {}));
    putBytes(block, 520, tubeBytes(5, {}));
    for (std::size_t at : {1060u, 1096u, 1132u, 1168u, 1204u, 1240u})
        putFilter(block, at, 300, 2, 0.7f, 0, 3);
    blockSurvivesChunkAndBank<TypeParam>("pre_02", block);
}

// Golden: the default preamp (mostly the tube path), then the diode path: gain 1 at 2, gain 2 at 8,
// bass 6, middle 3, treble 7.
TYPED_TEST(Pre02, GoldenOutput)
{
    EXPECT_TRUE(goldenMatches<TypeParam>("pre_02", "", nullptr));
    // The callback gets the module through its base interface, so the settings are made by
    // parameter id as a host would make them.
    EXPECT_TRUE(goldenMatches<TypeParam>("pre_02", "set", [](Module<TypeParam>& m) {
        m.setFloat(OVX_PARAM_PREAMP_GAIN_1, 2.0f);
        m.setFloat(OVX_PARAM_PREAMP_GAIN_2, 8.0f);
        m.setFloat(OVX_PARAM_PREAMP_BASS, 6.0f);
        m.setFloat(OVX_PARAM_PREAMP_MIDDLE, 3.0f);
        m.setFloat(OVX_PARAM_PREAMP_TREBLE, 7.0f);
    }));
}

TYPED_TEST(Pre02, HostileBlocksGiveFiniteBoundedSound)
{
    // These offsets are the gains, tone and filter fields; the first filter is hit in all five of
    // its words, 1060 to 1076.
    expectHostileBlocksStayFinite<TypeParam>("pre_02", {0, 4, 8, 12, 16, 20, 28, 1060, 1064, 1068, 1072, 1076, 1096,
                                                        1168, 1204, 1240, 1244, 1248},
                                             200.0);
    // Offsets inside the tube records have their own bound. They are record start plus field: 200
    // is 160 + 40, 276 is 160 + 116, 436 is 340 + 96 and 636 is 520 + 116.
    expectHostileBlocksStayFinite<TypeParam>("pre_02", {160, 200, 276, 340, 436, 520, 636}, kTubeRecordBound);
}
