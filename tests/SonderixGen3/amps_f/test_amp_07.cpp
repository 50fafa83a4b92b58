// The five-voicing amplifier amp_07: its block and defaults, the controls addressing the channel of
// the voicing applied last, the voicing buttons, the output level, what a prepare computes, the
// tweak pages, the start ramp, the voicings heard, gain raising the harmonics, the block through
// programs and banks, golden outputs and damaged blocks.

#include "amp_07.h"
#include "amp_test_support.h"
#include "ovxTweakPages.h"

#include <cmath>

using namespace amp_test;

namespace
{
// Runs the tests below once per type in ovxSampleTypes. Amp ties the quality mode to the sample
// type, so a test reaches the concrete module and its members without naming either.
template <typename T>
class Amp07 : public ::testing::Test
{
protected:
    using Amp = amp_07<T, ovxQualityMode<T>>;

    std::unique_ptr<Amp> created(Rig<T>& rig) { return rig.template create<Amp>("amp_07"); }
};
TYPED_TEST_SUITE(Amp07, ovxSampleTypes);

// Indexed by voicing number, the value the block keeps at byte 1580. The last id breaks the run
// (198, not 184), so a voicing's id has to be looked up here rather than computed as 180 plus the
// number.
constexpr int kModeIds[] = {180, 181, 182, 183, 198};
}  // namespace

TYPED_TEST(Amp07, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->presetDataSize(), 2660);
    EXPECT_STREQ(amp->moduleName(), "amp_07");
    EXPECT_EQ(amp->moduleCategory(), 4);
    EXPECT_EQ(amp->maxChannels(), 1);
    EXPECT_EQ(amp->getDefaultCabinetFile(), "Vintage 4x12.ewav");
    const ovxBytes b = ovxPresetBlockOf(*amp);
    ASSERT_EQ(b.size(), 2660u);
    // Keys are byte offsets into the block. Sums read as record start plus field offset: {368 +
    // 24, 45.0f} is field 24 of the record at 368, byte 392. Stage records are 180 bytes long, so
    // the same field offset means the same field in another stage. Moving a field in the block
    // breaks these offsets and also the layout of stored presets.
    const std::pair<std::size_t, float> floats[] = {
        {0, 5.0f},      {4, 5.0f},      {1268, 7.0f},   {1272, 7.0f},      {1276, 7.0f},   {1280, 5.0f},
        {1416, 7.0f},   {1428, 5.0f},   {1564, 5.0f},   {1568, 5.0f},      {1572, 7.0f},   {1576, 7.0f},
        {2204, 0.0f},   {2284, 1.0f},   {2288, 0.2f},
        // V1A and its clean twin (v3.5), V2A, V2B, V3A, the phase inverter and the output stage.
        {8 + 4, 103.44f}, {8 + 24, 6.0f}, {8 + 40, 402.0f}, {8 + 88, 1.8f}, {8 + 96, 220.0f}, {8 + 112, 1.0f},
        {8 + 76, 1.1f}, {188 + 76, 1.1f}, {188 + 84, 0.0f}, {368 + 24, 45.0f}, {368 + 92, 1.65f},
        {368 + 112, 555.0f}, {548 + 24, 5.0f}, {548 + 112, 470.0f}, {548 + 92, 1.65f}, {548 + 76, 1.2f},
        {728 + 88, 39.0f}, {728 + 72, 3.0f}, {908 + 40, 422.0f}, {1088 + 24, 1.0f}, {1584 + 96, 82.0f},
        {1764 + 96, 90.0f}, {1584 + 72, 2.0f}, {1944 + 40, 454.0f}, {1944 + 96, 4.0f}, {1944 + 56, 1.0f},
        // Supply (template 3, 5 uF) and transformer.
        {2124 + 8, 0.04f}, {2124 + 12, 0.0008f}, {2124 + 16, 5.0f}, {2124 + 24, 0.1f},
        {2208 + 4, 10.0f}, {2208 + 8, 12000.0f}, {2208 + 12, 0.05f}, {2208 + 16, -1.0f},
    };
    // Compared exactly, without a tolerance: the defaults are stored constants, not computed
    // values, so the nearest float must come back unchanged.
    for (const auto& [at, value] : floats)
        EXPECT_EQ(ovxFloatAt(b, at), value) << "byte " << at;
    const std::pair<std::size_t, std::int32_t> ints[] = {
        {1284, 5}, {1432, 6}, {1580, 2}, {8 + 152, 35}, {188 + 152, 35}, {188 + 124, 2006}, {368 + 124, 0},
        {728 + 124, 2006}, {1944, 15}, {1944 + 60, 2}, {1944 + 124, 2006}, {2124, 3}, {2124 + 20, 2006}, {2208, 5},
    };
    for (const auto& [at, value] : ints)
        EXPECT_EQ(ovxIntAt(b, at), value) << "byte " << at;
    // The two phase-inverter halves differ only in their plate load.
    ovxBytes positive(b.begin() + 1584, b.begin() + 1764), negative(b.begin() + 1764, b.begin() + 1944);
    // With the negative half's 90 at field 96 replaced by the positive half's 82, the two 180-byte
    // records must match byte for byte. This also covers the fields that the tables above leave
    // out.
    ovxPutFloat(negative, 96, 82.0f);
    EXPECT_EQ(positive, negative);
    // The last 128 bytes, 2532 to 2659, start as zero. The program and bank test below puts a
    // value in this range to see that it is carried along.
    for (std::size_t at = 2532; at < 2660; ++at)
        EXPECT_EQ(b[at], 0) << at;
}

TYPED_TEST(Amp07, ControlsAddressTheChannelOfTheLastVoicing)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    // Before any prepare: the stored voicing (Cobalt modern) already decides.
    const std::pair<int, float> defaults[] = {{1, 7}, {244, 7}, {2, 7}, {245, 7}, {3, 7}, {246, 7}, {199, 5},
                                              {247, 5}, {23, 7},  {106, 5}, {28, 0}, {248, 0}};
    for (const auto& [id, value] : defaults)
    {
        // Starts at -1, a value no row expects, so a getter that returns true without writing its
        // result fails even for the rows that expect 0.
        float f = -1;
        EXPECT_TRUE(amp->getFloat(id, &f)) << id;
        EXPECT_EQ(f, value) << id;
    }
    for (int i = 0; i < 5; ++i)
    {
        bool on = false;
        EXPECT_TRUE(amp->getBool(kModeIds[i], &on));
        EXPECT_EQ(on, i == 2) << kModeIds[i];
    }
    float f = 0;
    // Ids 4 and 205 are not controls of this module, so the getter reports false.
    EXPECT_FALSE(amp->getFloat(4, &f));
    EXPECT_FALSE(amp->getFloat(205, &f));
    EXPECT_NEAR(amp->m_outputGain, 0.0017398, 1e-7);

    amp->prepare();
    amp->setBool(183, true);
    EXPECT_EQ(amp->presetBlock().mode, 3);
    // Voicing 3 plays the Red channel, so id 244 lands in the Red tone stack and leaves the Cobalt
    // bass at its default 7.
    amp->setFloat(244, 2.0f);
    EXPECT_EQ(amp->presetBlock().tonestackRed.bass, 2.0f);
    EXPECT_EQ(amp->presetBlock().tonestackCobalt.bass, 7.0f);
    // Setting the gain also moves the channel's pot at once, with no new prepare: full gain gives
    // a mix of exactly 1. The Cobalt channel's stored gain stays at 5.
    amp->setFloat(106, 10.0f);
    EXPECT_EQ(amp->m_gainPotRed.m_mix, TypeParam(1));
    EXPECT_EQ(amp->presetBlock().gainCobalt, 5.0f);
    // Voicing 0 reads the untouched Cobalt bass of 7. Voicing 198 then reads the 2 written under
    // 183, because both Red voicings share one tone stack record.
    amp->setBool(180, true);
    amp->getFloat(244, &f);
    EXPECT_EQ(f, 7.0f);
    amp->setBool(198, true);
    amp->getFloat(244, &f);
    EXPECT_EQ(f, 2.0f);

    amp->setBool(181, true);
    // Taken before the drive changes. One Cobalt drive value feeds two pots, A and B, and both
    // must move while the Red pot keeps its ratio.
    const TypeParam redRatio = amp->m_drivePotRed.m_mix;
    const TypeParam cobaltB = amp->m_drivePotCobaltB.m_mix;
    amp->setFloat(23, 4.0f);
    EXPECT_NEAR(amp->m_drivePotCobaltA.m_mix, std::pow(0.01, 0.6), 1e-6);  // the log pot at 4
    EXPECT_NE(amp->m_drivePotCobaltB.m_mix, cobaltB);
    EXPECT_EQ(amp->m_drivePotRed.m_mix, redRatio);
    EXPECT_EQ(amp->presetBlock().driveRed, 7.0f);
    amp->getFloat(23, &f);
    EXPECT_EQ(f, 4.0f);

    // A voicing button released changes nothing; pressed, it selects its voicing.
    EXPECT_TRUE(amp->setParameter(183, 0, 0, false));
    // Still voicing 1, chosen by id 181 above: a release is accepted, since the call returns true,
    // but does not switch.
    EXPECT_EQ(amp->presetBlock().mode, 1);
    EXPECT_TRUE(amp->setParameter(183, 0, 0, true));
    bool on = false;
    amp->getBool(183, &on);
    EXPECT_TRUE(on);
    amp->getBool(182, &on);
    EXPECT_FALSE(on);

    // NaN reaches the tone stack as 0.5 and reads back as 0.5; the block keeps the NaN.
    amp->setFloat(245, std::nanf(""));
    // Voicing 3 is selected at this point, so the value went to the Red channel. Ids 245 and 2
    // address the same control, which is why one can write it and the other read it back.
    EXPECT_TRUE(std::isnan(amp->presetBlock().tonestackRed.middle));
    amp->getFloat(2, &f);
    EXPECT_EQ(f, 0.5f);
}

TYPED_TEST(Amp07, ModeSwitchesOfEachVoicing)
{
    Rig<TypeParam> rig(48000.0f);
    auto amp = this->created(rig);
    amp->prepare();
    // Switch n on in the voicings of bit n (voicing 0 at the left).
    const char* expected[] = {"00011", "11100", "10111", "10111", "10111", "00011", "11100", "11001", "00011",
                              "11100", "10111", "00011", "11100", "01000", "11001", "01000", "11100"};
    // One module steps through the voicings, so a switch left on by the previous voicing fails as
    // well. Each string is a switch and each character a voicing: switch 13, "01000", is on in
    // voicing 1 alone.
    for (int mode = 0; mode < 5; ++mode)
    {
        amp->setBool(kModeIds[mode], true);
        for (int s = 0; s < 17; ++s)
            EXPECT_EQ(amp->m_modeSwitches[s], expected[s][mode] == '1') << "switch " << s << " voicing " << mode;
    }
    amp->unprepare();
    ovxBytes block = ovxPresetBlockOf(*amp);
    // Voicing 9 lies outside 0 to 4. Prepare must accept it, leaving the 17 switches off and no
    // voicing button lit, rather than fall back to some voicing.
    ovxPutInt(block, 1580, 9);
    amp->setPresetBlock(block.data(), static_cast<int>(block.size()));
    amp->prepare();
    for (int s = 0; s < 17; ++s)
        EXPECT_FALSE(amp->m_modeSwitches[s]) << s;
    for (int id : kModeIds)
    {
        // Starts true, so the getter has to write false for the check to pass.
        bool on = true;
        amp->getBool(id, &on);
        EXPECT_FALSE(on);
    }
}

TYPED_TEST(Amp07, OutputLevelAndPresenceAtTheirWorkedValues)
{
    Rig<TypeParam> rig(48000.0f);
    auto amp = this->created(rig);
    amp->prepare();
    // The finite rows follow exp((level - 55) / 8.656): level 0 gives exp(-6.354) = 0.0017398. The
    // lowest float must give exactly 0, because the tolerance is scaled by the expected gain and
    // is therefore 0 in that row.
    const std::pair<float, double> levels[] = {{0, 0.0017398}, {-32, 4.3150e-5}, {32, 0.070150}, {-3.4028235e38f, 0}};
    for (const auto& [level, gain] : levels)
    {
        amp->setFloat(248, level);
        EXPECT_NEAR(amp->m_outputGain, gain, gain * 1e-4) << level;
    }
    // Cobalt presence: the linear pot (25 kOhm, 4.7 kOhm load) at 10 (1 - 0.09^t).
    const std::pair<float, double> cobalt[] = {{0, 0.0}, {5, 0.7}, {10, 0.91}};
    // The table holds the wiper as a fraction, with t = presence / 10: at 5 it is 1 - 0.09^0.5 =
    // 0.7. The load scales it by 25000 / (25000 + 4700), giving a ratio of about 0.589.
    for (const auto& [presence, wiper] : cobalt)
    {
        amp->setFloat(247, presence);
        EXPECT_NEAR(amp->m_presencePotCobalt.m_lowerRatio, wiper * 25000.0 / 29700.0, 1e-4) << presence;
    }
    // Red presence: a high shelf from 2411 Hz, -10 dB to 1129 Hz, -4 dB.
    amp->setBool(183, true);
    // Id 247 now moves a filter instead of a pot, because the selected voicing belongs to the Red
    // channel. More presence lowers the shelf's frequency and lessens its cut.
    const std::tuple<float, double, double> red[] = {{0, 2411, -10}, {10, 1129, -4}};
    for (const auto& [presence, hz, db] : red)
    {
        amp->setFloat(247, presence);
        EXPECT_NEAR(amp->m_presenceFilterRed.frequency, hz, 1.0) << presence;
        EXPECT_NEAR(amp->m_presenceFilterRed.gainDb, db, 1e-5) << presence;
    }
}

TYPED_TEST(Amp07, PrepareWritesTheSupplyRatioAndTheFeedbackGain)
{
    Rig<TypeParam> rig(48000.0f);
    auto amp = this->created(rig);
    amp->prepare();
    const ovxBytes b = ovxPresetBlockOf(*amp);
    // Prepare writes into the preset block itself: field 36 of these ten stage records becomes
    // 0.95. A block read after a prepare can therefore differ from the one that was set.
    for (std::size_t record : {8u, 188u, 368u, 548u, 728u, 908u, 1088u, 1584u, 1764u, 1944u})
        EXPECT_EQ(ovxFloatAt(b, record + 36), 0.95f) << record;
    // The gain around the loop is the output stage times the sum of both phase-inverter halves.
    // The feedback gain is 6.75 divided by it, so changing a tube's gain leaves their product the
    // same. The tolerance is divided by the loop gain too, which keeps it relative.
    const double loop = amp->m_outputStage.getGain() * (amp->m_ltpPositive.getGain() + amp->m_ltpNegative.getGain());
    EXPECT_NEAR(amp->m_feedbackGain, 0.9 * 7.5 / loop, 1e-5 / loop);
    EXPECT_EQ(amp->m_startRamp, TypeParam(0));

    // The ramp rises by 0.001 a sample to 1 and stays there.
    const std::vector<std::vector<double>> in(1, ovxTestSignals::sine(110.0, 0.2, 48000.0, 600));
    // 600 samples at 0.001 each bring the ramp to 0.6. The next run continues from there, reaches
    // 1 after 400 samples and holds for the other 200. The upper bound leaves room for less than
    // one step of overshoot from rounding.
    ovxRunModuleChannels<TypeParam, ovxQualityMode<TypeParam>>(*amp, in, 100);
    EXPECT_NEAR(amp->m_startRamp, 0.6, 1e-3);
    ovxRunModuleChannels<TypeParam, ovxQualityMode<TypeParam>>(*amp, in, 100);
    EXPECT_GE(amp->m_startRamp, TypeParam(1));
    EXPECT_LT(amp->m_startRamp, TypeParam(1.001));

    // Voicings 2 (the default) and 3 run without feedback; 0 with.
    EXPECT_EQ(amp->m_feedbackSignal[0], TypeParam(0));
    // The same input plays in both voicings, so the exact 0 here and the nonzero value under
    // voicing 0 come from the voicing and not from the signal.
    amp->setBool(183, true);
    ovxRunModuleChannels<TypeParam, ovxQualityMode<TypeParam>>(*amp, in, 100);
    EXPECT_EQ(amp->m_feedbackSignal[0], TypeParam(0));
    amp->setBool(180, true);
    ovxRunModuleChannels<TypeParam, ovxQualityMode<TypeParam>>(*amp, in, 100);
    EXPECT_NE(amp->m_feedbackSignal[0], TypeParam(0));
}

TYPED_TEST(Amp07, EighteenTweakPages)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    tweakModuleDialog dialog;
    // Moves the dialog on by one column before the pages are built, and the first pages are then
    // expected in column 1.
    dialog.advanceColumn();
    ASSERT_TRUE(amp->buildTweakPages(&dialog));
    const auto& pages = dialog.pages();
    ASSERT_EQ(pages.size(), 18u);
    // In page order, with the column beside the caption. Pages sharing a column number, such as
    // the normal and clean versions of a stage, stand in the same column. Captions are empty at
    // indexes 7 and 10; the page at 7 is an arrow picture.
    const std::pair<const char*, int> expected[] = {
        {"Input stage (V1A)", 1}, {"Input stage (V1A, Clean)", 1}, {"Triode (V2A)", 2}, {"Triode (V2A, Clean)", 2},
        {"Triode (V2B)", 3}, {"Triode (V3A)", 4}, {"Triode (V3A, Clean)", 4}, {"", 5}, {"Tonestack (Cobalt)", 6},
        {"Tonestack (Red)", 6}, {"", 7}, {"LTP (Positive input)", 8}, {"LTP (Negative input)", 8},
        {"Output stage", 9}, {"Power supply", 10}, {"Output transformer", 10}, {"Feedback loop (NFB)", 10},
        {"Signal input / output", 10},
    };
    for (std::size_t i = 0; i < 18; ++i)
    {
        EXPECT_EQ(pages[i].caption, expected[i].first) << i;
        EXPECT_EQ(pages[i].column, expected[i].second) << i;
    }
    EXPECT_EQ(pages[13].picture, "tweak_pentode.png");
    EXPECT_EQ(pages[7].picture, "tweak_arrow_right.png");
    // Addresses are compared, not values: the page points into this amp's own block rather than at
    // a copy, so the amp has to outlive the pages.
    EXPECT_EQ(pages[9].tonestackRecord, &amp->presetBlock().tonestackRed);
    EXPECT_EQ(pages[16].feedback, &amp->presetBlock().feedback);
}

// Each voicing heard on a 110 Hz sine: the clean voicing is the cleanest of the Cobalt channel at
// a middle gain, the Red channel's voicings are hotter than the Cobalt ones, and every voicing's
// harmonics rise with its gain.
TYPED_TEST(Amp07, VoicingsHeardAndGainRaisesTheHarmonics)
{
    const auto thd = [](int modeId, float gain) {
        return harmonicRatio(playSine<TypeParam>(
                              "amp_07",
                              [&](Module<TypeParam>& m) {
                                  // The voicing must come before the gain, since id 106 goes to
                                  // the channel of the selected voicing. In the other order a Red
                                  // voicing would be measured at its stored gain, while the Cobalt
                                  // channel took the change.
                                  m.setBool(modeId, true);
                                  m.setFloat(106, gain);
                              },
                              110.0, 0.05, 0.5),
                          110.0, 48000.0);
    };
    double mid[5];
    for (int mode = 0; mode < 5; ++mode)
    {
        const double low = thd(kModeIds[mode], 0.0f);
        mid[mode] = thd(kModeIds[mode], 5.0f);
        const double high = thd(kModeIds[mode], 10.0f);
        EXPECT_LT(low, mid[mode]) << "voicing " << mode;
        EXPECT_LT(mid[mode], high) << "voicing " << mode;
        // Fixed limits beside the ordering: nearly clean at gain 0, clearly distorted at gain 10.
        // Without them three almost equal ratios could pass.
        EXPECT_LT(low, 0.03) << "voicing " << mode;
        EXPECT_GT(high, 0.15) << "voicing " << mode;
    }
    // Compared at gain 5, where the voicings differ in character. Near either end of the gain
    // range the ratios say less about that.
    EXPECT_LT(mid[1], mid[0]);
    EXPECT_LT(mid[1], mid[2]);
    EXPECT_GT(mid[3], mid[0]);
}

TYPED_TEST(Amp07, BlockSurvivesProgramChunkAndBank)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    ovxBytes block = ovxPresetBlockOf(*amp);
    // Values unlike the defaults, so a block that was reset on the way cannot pass: a tone
    // control, the voicing, and a byte in the zero tail.
    ovxPutFloat(block, 0, 3.25f);
    ovxPutInt(block, 1580, 4);
    block[2600] = 9;
    for (std::size_t record : {8u, 188u, 368u, 548u, 728u, 908u, 1088u, 1584u, 1764u, 1944u})
        ovxPutFloat(block, record + 36, 0.95f);
    ovxExpectBlockSurvivesChunkAndBank<TypeParam, ovxQualityMode<TypeParam>>("amp_07", block, "Amps", 66);
}

// Covers three paths through the amplifier: the default voicing 2, the clean voicing 1, and Red
// voicing 4 with its gain raised to 8.
TYPED_TEST(Amp07, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("amp_07", "", {}, 1e-4, "amps_f"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "amp_07", "clean", [](Module<TypeParam>& m) { m.setBool(181, true); }, 1e-4, "amps_f"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "amp_07", "red_vintage",
        [](Module<TypeParam>& m) {
            m.setBool(198, true);
            m.setFloat(106, 8.0f);
        },
        1e-4, "amps_f"));
}

TYPED_TEST(Amp07, HostileBlocksGiveFiniteBoundedSound)
{
    // Byte offsets of the fields to damage. They include the voicing at 1580, and nine fields in
    // five of the ten stage records, then the supply at 2124 and the transformer at 2208: 71
    // offsets altogether.
    std::vector<std::size_t> offsets = {0, 4, 1268, 1272, 1284, 1416, 1432, 1564, 1568, 1572, 1576, 1580, 2204, 2284, 2288};
    for (std::size_t record : {8u, 368u, 728u, 1584u, 1944u})
        for (std::size_t field : {0u, 4u, 24u, 36u, 40u, 60u, 88u, 96u, 144u})
            offsets.push_back(record + field);
    for (std::size_t field : {0u, 8u, 12u, 16u, 24u})
        offsets.push_back(2124 + field);
    for (std::size_t field : {0u, 4u, 8u, 12u, 16u, 20u})
        offsets.push_back(2208 + field);
    // As amp_06: a damaged record's attenuation is held by its stage, loud but finite.
    expectHostileBlocksStayFinite<TypeParam>("amp_07", offsets, 1e6);
}
