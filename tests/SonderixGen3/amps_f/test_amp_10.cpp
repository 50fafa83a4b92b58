// The diode-clipping amplifier amp_10: its block and defaults, the parameters at their worked
// values, the diode stage's headroom and feedback, what a prepare computes, the sixteen tweak pages
// with their two live dB pages, gain raising the harmonics, the block through programs and banks,
// golden outputs and damaged blocks.

#include "amp_10.h"
#include "amp_test_support.h"
#include "ovxTweakPages.h"

#include <cmath>

using namespace amp_test;

namespace
{
// Fixture run for each sample type, with the quality mode derived from that type as in the amp_09
// tests.
template <typename T>
class Amp10 : public ::testing::Test
{
protected:
    using Amp = amp_10<T, ovxQualityMode<T>>;

    std::unique_ptr<Amp> created(Rig<T>& rig) { return rig.template create<Amp>("amp_10"); }
};
TYPED_TEST_SUITE(Amp10, ovxSampleTypes);

// Decibels to gain with the divisor 8.656, under which -6 dB comes to 0.49999 rather than the
// 0.5012 of the usual formula. Expected values must use the same constant, or the tight tolerances
// below would fail.
double dbGain(double db) { return std::exp(db / 8.656); }
// Six tube records, 180 bytes apart; the last one ends at byte 1092.
const std::size_t kTubeRecords[] = {12, 192, 372, 552, 732, 912};
}  // namespace

TYPED_TEST(Amp10, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->presetDataSize(), 1776);
    EXPECT_STREQ(amp->moduleName(), "amp_10");
    EXPECT_EQ(amp->moduleCategory(), 4);
    EXPECT_EQ(amp->maxChannels(), 1);
    EXPECT_EQ(amp->getDefaultCabinetFile(), "Marrick Collection/Kadrel 4x12/sm57 (off axis).ewav");
    const ovxBytes b = ovxPresetBlockOf(*amp);
    // Offsets and expected values, typed by f32 or i32. Byte 1404 is the diode headroom and 1408
    // the diode feedback, both in dB; the prepare test checks the gains that come of them.
    expectFields(b, {
        f32(0, 5.0), f32(4, 10.0), f32(8, 5.0), f32(1092, 0.0), f32(1400, 1.0), f32(1404, -9.0), f32(1408, -6.0),
        f32(1252, 5.0), f32(1256, 5.0), f32(1260, 5.0), f32(1264, 5.0), i32(1268, 10), f32(1412, 0.125),
        f32(12 + 24, 50.0), f32(12 + 40, 320.0), f32(12 + 76, 0.5), f32(12 + 88, 2.7), f32(12 + 92, 0.68),
        f32(12 + 108, 2.4e-12f + 22e-12f), f32(12 + 112, 10.0), i32(12 + 152, 35),
        f32(192 + 84, 0.0), f32(192 + 88, 1.7), f32(192 + 96, 220.0), i32(192 + 124, 2006),
        f32(372 + 104, 2.3e-12f + 47e-12f), f32(372 + 96, 150.0), f32(552 + 116, -3.0), f32(552 + 40, 340.0),
        i32(912, 15), i32(912 + 60, 2), f32(912 + 40, 350.0), i32(912 + 28, 5), f32(912 + 88, 0.0),
        i32(1096, 5), f32(1096 + 16, 25.0), i32(1176, 3), f32(1176 + 8, 12000.0),
    });
    // The records at 552 and 732 are equal over their 180 bytes by default, so the fields listed
    // for 552 hold for both.
    EXPECT_TRUE(std::equal(b.begin() + 552, b.begin() + 732, b.begin() + 732));
    // The last 120 bytes, from 1656 on, are zero in a new block.
    EXPECT_TRUE(std::all_of(b.begin() + 1656, b.end(), [](unsigned char c) { return c == 0; }));
}

TYPED_TEST(Amp10, ParametersAtTheirWorkedValues)
{
    Rig<TypeParam> rig(48000.0f);
    auto amp = this->created(rig);
    amp->prepare();
    const std::pair<int, float> defaults[] = {{106, 5}, {107, 10}, {23, 5}, {1, 5}, {2, 5},  {3, 5},  {199, 5},
                                              {244, 5}, {245, 5},  {246, 5}, {247, 5}, {28, 0}, {248, 0}};
    for (const auto& [id, value] : defaults)
    {
        float f = -1;
        EXPECT_TRUE(amp->getFloat(id, &f)) << id;
        EXPECT_EQ(f, value) << id;
    }
    float f = 0;
    // Ids this amp does not offer are refused. 108, a volume on amp_09, is one of them here.
    EXPECT_FALSE(amp->getParameter(114, &f, nullptr, nullptr));
    EXPECT_FALSE(amp->getParameter(275, &f, nullptr, nullptr));
    EXPECT_FALSE(amp->setParameter(108, 1.0f, 0, false));

    // At level 0 the gain is dbGain(-40), about 0.00984, so the level works on top of a fixed -40
    // dB: level 32 gives dbGain(32 - 40) = dbGain(-8), about 0.397.
    EXPECT_NEAR(amp->m_outputGain, 0.00984, 1e-5);
    // A level beyond the stock range is held to the engine's ceiling of 32 dB.
    amp->setFloat(248, 32.0f);
    EXPECT_NEAR(amp->m_outputGain, dbGain(-8.0), 1e-6);
    // Without the ceiling, level 40 would give dbGain(0) = 1. The result must instead equal that
    // of level 32.
    amp->setFloat(248, 40.0f);
    EXPECT_NEAR(amp->m_outputGain, dbGain(-8.0), 1e-6);
    // The most negative finite float must end at a gain of exactly zero, not at a NaN or a tiny
    // remainder.
    amp->setFloat(248, -3.4028235e38f);
    EXPECT_EQ(amp->m_outputGain, TypeParam(0));

    // The gain knobs reach their pots as 0.99 v + 0.1 on the 0..10 scale (log taper).
    amp->setFloat(106, 0.0f);
    // Knob 0 becomes 0.1 on the 0 to 10 scale, which is pot position 0.01, and the taper gives
    // 0.01 ^ 0.99, about 0.0105. The pot therefore never closes fully, while knob 10 reaches
    // exactly 10 and a gain of 1.
    EXPECT_NEAR(amp->m_gainPot1.m_mix, std::pow(0.01, 1.0 - 0.01), 1e-6);
    amp->setFloat(106, 10.0f);
    EXPECT_NEAR(amp->m_gainPot1.m_mix, 1.0, 1e-6);
    // The getter returns the knob's own value, not the shifted one that is sent to the pot.
    amp->getFloat(106, &f);
    EXPECT_EQ(f, 10.0f);

    // The block keeps the NaN, while the getter and the presence pot both work with 0.5. On the 0
    // to 10 scale that is position 0.05, giving 1250 / 29700, about 0.042.
    amp->setFloat(199, std::nanf(""));
    EXPECT_TRUE(std::isnan(amp->presetBlock().tonestack.knob4));
    amp->getFloat(199, &f);
    EXPECT_EQ(f, 0.5f);
    // Linear presence pot at 0.05 of its 25 kOhm, with 4.7 kOhm in series.
    EXPECT_NEAR(amp->m_presence.m_lowerRatio, 0.05 * 25000.0 / 29700.0, 1e-6);
}

TYPED_TEST(Amp10, PrepareComputesTheDiodeStageAndTheFeedback)
{
    Rig<TypeParam> rig(48000.0f);
    auto amp = this->created(rig);
    amp->prepare();
    // The default headroom of -9 dB gives exp(-9 / 8.656) = 0.3535 and the feedback of -6 dB gives
    // 0.5000. The inverse is stored next to the headroom, and the two have to stay reciprocal.
    EXPECT_NEAR(amp->m_diodeHeadroom, 0.3535, 1e-4);
    EXPECT_NEAR(amp->m_diodeInvHeadroom * amp->m_diodeHeadroom, 1.0, 1e-6);
    EXPECT_NEAR(amp->m_diodeFeedbackGain, 0.5000, 1e-4);
    // The feedback factor is divided by the gain of the two stages inside the loop. The tolerance
    // is divided by the same product, so it stays relative whatever gain the stages measure.
    const double loop = amp->m_outputStage.getGain() * amp->m_ltpPositive.getGain();
    EXPECT_NEAR(amp->m_nfbFactor, 1.386 / loop, 1e-5 / loop);
    const ovxBytes b = ovxPresetBlockOf(*amp);
    for (std::size_t record : kTubeRecords)
        EXPECT_EQ(ovxFloatAt(b, record + 36), 0.95f) << record;

    // The diode: linear up to 1.6, logarithmic above, continuing its last segment past the table.
    EXPECT_EQ(amp->m_diode.process(TypeParam(0)), TypeParam(0));
    EXPECT_NEAR(amp->m_diode.process(TypeParam(1.0)), 1.0, 2e-3);
    EXPECT_NEAR(amp->m_diode.process(TypeParam(-1.0)), -1.0, 2e-3);
    // Worked through, 5.0 lies 3.4 above the knee, so the output is 1.6 + ln(86) / 25, about
    // 1.778.
    EXPECT_NEAR(amp->m_diode.process(TypeParam(5.0)), 1.6 + std::log(1.0 + 25.0 * 3.4) / 25.0, 2e-3);
    // One input just below 30 and one well beyond it: the curve must still rise and not flatten or
    // run off the table.
    const TypeParam top = amp->m_diode.process(TypeParam(29.99)), beyond = amp->m_diode.process(TypeParam(40.0));
    EXPECT_GT(beyond, top);
    EXPECT_TRUE(std::isfinite(static_cast<double>(beyond)));

    // Unity-gain stages: the factor is 1.386 x the feedback amount.
    amp->unprepare();
    ovxBytes unity = ovxPresetBlockOf(*amp);
    ovxPutInt(unity, 552 + 144, 2006);
    ovxPutInt(unity, 912 + 144, 2006);
    // A headroom of 0 dB must give exactly 1 for the gain and its inverse, so the comparisons
    // below use no tolerance.
    ovxPutFloat(unity, 1404, 0.0f);
    amp->setPresetBlock(unity.data(), static_cast<int>(unity.size()));
    amp->prepare();
    EXPECT_NEAR(amp->m_nfbFactor, 1.386, 1e-5);
    EXPECT_EQ(amp->m_diodeHeadroom, TypeParam(1));
    EXPECT_EQ(amp->m_diodeInvHeadroom, TypeParam(1));
}

TYPED_TEST(Amp10, SixteenTweakPagesWithTwoLiveDbPages)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    tweakModuleDialog dialog;
    dialog.advanceColumn();
    ASSERT_TRUE(amp->buildTweakPages(&dialog));
    const auto& pages = dialog.pages();
    // The count is asserted first because the code below indexes the pages directly, up to 15.
    ASSERT_EQ(pages.size(), 16u);
    const std::tuple<const char*, const char*, int> expected[] = {
        {"Triode", "tweak_tube_v2.png", 1},
        {"Triode", "tweak_tube_v2.png", 2},
        {"Clipping diode headroom. Greater value = less clipping.", "tweak_db.png", 3},
        {"Diode clipping circuit", "tweak_qvr410diodes.png", 4},
        {"Diode negative feedback.", "tweak_db.png", 5},
        {"Triode", "tweak_tube_v2.png", 6},
        {"Tonestack", "tweak_tonestack.png", 7},
        {"", "tweak_arrow_right.png", 8},
        {"LTP (Positive input)", "tweak_tube_v2.png", 9},
        {"LTP (Negative input)", "tweak_tube_v2.png", 9},
        {"", "tweak_arrow_right.png", 10},
        {"Output stage", "tweak_pentode.png", 11},
        {"Power supply", "tweak_rectifier.png", 12},
        {"Output transformer", "tweak_transformer.png", 12},
        {"Feedback loop (NFB)", "tweak_nfb.png", 12},
        {"Signal input / output", "tweak_signalio.png", 12},
    };
    for (std::size_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(pages[i].caption, std::get<0>(expected[i])) << i;
        EXPECT_EQ(pages[i].picture, std::get<1>(expected[i])) << i;
        EXPECT_EQ(pages[i].column, std::get<2>(expected[i])) << i;
    }
    // Quality mode 1 hands the dialog pointers to double, the other mode pointers to float, and
    // the page kind tells the dialog which set to use.
    const bool mixdown = ovxQualityMode<TypeParam> == 1;
    EXPECT_EQ(pages[2].kind, mixdown ? OVX_TWEAK_DB_DOUBLE : OVX_TWEAK_DB_FLOAT);
    // The page points straight at the field in the amp's own block and not at a copy, so an edit
    // in the dialog reaches the amp at once. The amp has to outlive the dialog's use of it.
    EXPECT_EQ(pages[2].level, &amp->presetBlock().diodeHeadroom);
    EXPECT_EQ(pages[2].gainCount, 1);
    // The choice must be made at compile time: comparing a float pointer with a double pointer
    // does not compile, so the branch for the other sample type has to be discarded.
    if constexpr (ovxQualityMode<TypeParam> == 1)
    {
        EXPECT_EQ(pages[2].gainsD, &amp->m_diodeHeadroom);
        EXPECT_EQ(pages[2].inverseGainsD, &amp->m_diodeInvHeadroom);
        // The feedback page has no inverse gain to keep in step, unlike the headroom page.
        EXPECT_EQ(pages[4].inverseGainsD, nullptr);
    }
    else
    {
        EXPECT_EQ(pages[2].gains, &amp->m_diodeHeadroom);
        EXPECT_EQ(pages[2].inverseGains, &amp->m_diodeInvHeadroom);
        EXPECT_EQ(pages[4].inverseGains, nullptr);
    }
}

// The two gains heard on a 110 Hz sine: clean at low gain, the diode stage and triodes distorting as
// either gain rises; the diode headroom sets where the clipper's knee lies.
TYPED_TEST(Amp10, GainRaisesTheHarmonicsAndHeadroomMovesTheKnee)
{
    // Builds a new amp for each pair of gains and returns its harmonic ratio, so the three
    // settings cannot influence each other.
    const auto thd = [](float gain1, float gain2) {
        return harmonicRatio(playSine<TypeParam>(
                                 "amp_10",
                                 [&](Module<TypeParam>& m) {
                                     m.setFloat(106, gain1);
                                     m.setFloat(107, gain2);
                                 },
                                 110.0, 0.05, 1.0),
                             110.0, 48000.0);
    };
    const double clean = thd(0.0f, 2.0f), crunch = thd(5.0f, 5.0f), lead = thd(10.0f, 10.0f);
    EXPECT_LT(clean, 0.01);
    EXPECT_LT(clean, crunch);
    EXPECT_LT(crunch, lead);
    // An absolute floor besides the ordering, since three nearly clean sounds could also be in
    // rising order.
    EXPECT_GT(lead, 0.2);

    // The diode stage alone: with the default headroom (-9 dB) an input of 1 is already compressed;
    // at 0 dB it passes unchanged.
    Rig<TypeParam> rig(48000.0f);
    auto amp = rig.template create<amp_10<TypeParam, ovxQualityMode<TypeParam>>>("amp_10");
    amp->prepare();
    // The input is divided by the headroom, clipped, then scaled back, which moves the knee from
    // 1.6 to 1.6 times the headroom. The lambda captures by reference, so it picks up later
    // changes to the gains.
    const auto stage = [&](double x) {
        return amp->m_diode.process(TypeParam(x) * amp->m_diodeInvHeadroom) * amp->m_diodeHeadroom;
    };
    // At -9 dB an input of 1 reaches the diode as 2.83, is held to about 1.738 and leaves as
    // 0.615. An input of 0.5 arrives as 1.41, still below the knee at 1.6, and passes unchanged.
    EXPECT_NEAR(stage(1.0), (1.6 + std::log(1.0 + 25.0 * (1.0 / dbGain(-9.0) - 1.6)) / 25.0) * dbGain(-9.0), 2e-3);
    EXPECT_NEAR(stage(0.5), 0.5, 2e-3);
    // Both members are set together because the stage uses each of them; changing one alone would
    // alter the overall gain as well as the knee.
    amp->m_diodeHeadroom = amp->m_diodeInvHeadroom = TypeParam(1);
    EXPECT_NEAR(stage(1.0), 1.0, 2e-3);
}

TYPED_TEST(Amp10, BlockSurvivesProgramChunkAndBank)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    ovxBytes block = ovxPresetBlockOf(*amp);
    ovxPutFloat(block, 1404, -3.0f);
    ovxPutFloat(block, 4, 7.5f);
    // Byte 1700 lies in the tail that is zero by default, so its mark shows that the tail survives
    // the trip too.
    block[1700] = 1;
    // As with amp_09, the records already hold the 0.95 that prepare writes, so the block compares
    // equal afterwards.
    for (std::size_t record : kTubeRecords)
        ovxPutFloat(block, record + 36, 0.95f);
    ovxExpectBlockSurvivesChunkAndBank<TypeParam, ovxQualityMode<TypeParam>>("amp_10", block, "Amps", 69);
}

TYPED_TEST(Amp10, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("amp_10", "", {}, 1e-4, "amps_f"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "amp_10", "clean",
        [](Module<TypeParam>& m) {
            m.setFloat(106, 1.0f);
            m.setFloat(107, 2.0f);
            m.setFloat(23, 7.0f);
        },
        1e-4, "amps_f"));
}

TYPED_TEST(Amp10, HostileBlocksGiveFiniteBoundedSound)
{
    std::vector<std::size_t> offsets = {0, 4, 8, 1092, 1252, 1256, 1264, 1268, 1400, 1404, 1408, 1412};
    // All six tube records are damaged at the same nine fields, among them the supply ratio at 36.
    for (std::size_t record : kTubeRecords)
        for (std::size_t field : {0u, 4u, 24u, 36u, 40u, 60u, 88u, 96u, 144u})
            offsets.push_back(record + field);
    for (std::size_t field : {0u, 8u, 12u, 16u, 24u})
        offsets.push_back(1096 + field);
    for (std::size_t field : {0u, 4u, 8u, 12u, 16u, 20u})
        offsets.push_back(1176 + field);
    // Here the shared bound applies, where amp_09 needs a wider one of its own.
    expectHostileBlocksStayFinite<TypeParam>("amp_10", offsets, kHostileBound);
}
