// amp_03: the block and its defaults, the parameters at their worked values, the feedback loop and
// the supply as a prepare leaves them, the voicings heard and the gain raising the harmonics, the
// block through programs and banks, golden outputs and damaged blocks.

#include "amp_03.h"
#include "amp_test_support.h"


#include <limits>

using namespace amp_test;

namespace
{
template <typename T>
class Amp03 : public ::testing::Test
{
protected:
    using Amp = amp_03<T, ovxQualityMode<T>>;

    std::unique_ptr<Amp> prepared(Rig<T>& rig, const std::function<void(ovxBytes&)>& edit = nullptr)
    {
        return preparedAmp<Amp>(rig, "amp_03", edit);
    }
};
TYPED_TEST_SUITE(Amp03, ovxSampleTypes);

double dbGain(double db) { return std::exp(db / 8.656); }

// Byte offsets of the six tube records.
constexpr std::size_t kInput = 8, kTriode1 = 188, kTriode2 = 368, kLtpPlus = 548, kLtpMinus = 728, kOutput = 908;
}  // namespace

TYPED_TEST(Amp03, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Amp>("amp_03");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->presetDataSize(), 1716);
    EXPECT_EQ(module->getModulePresetSize(OVX_PRESET_KIND_MODULE), 1724);
    EXPECT_EQ(module->getModulePresetSize(OVX_PRESET_KIND_CHAIN), 1760);
    EXPECT_EQ(module->moduleCategory(), OVX_CATEGORY_AMPS);
    EXPECT_EQ(module->maxChannels(), 1);
    EXPECT_EQ(module->getDefaultCabinetFile(), "Default 4x12.ewav");
    const ovxBytes block = ovxPresetBlockOf(*module);
    expectFields(block, {
        f32(0, 5.0), i32(4, 0),
        // Tube types; the supply ratio 0.75 everywhere; VPP.
        i32(kInput, 1), i32(kInput + 152, 35), i32(kTriode1, 1), i32(kTriode2, 1), i32(kLtpPlus, 1), i32(kLtpMinus, 1),
        i32(kOutput, 14),
        f32(kInput + 36, 0.75), f32(kTriode1 + 36, 0.75), f32(kTriode2 + 36, 0.75), f32(kLtpPlus + 36, 0.75),
        f32(kLtpMinus + 36, 0.75), f32(kOutput + 36, 0.75),
        f32(kInput + 40, 350), f32(kTriode1 + 40, 380), f32(kTriode2 + 40, 410), f32(kLtpPlus + 40, 380),
        f32(kLtpMinus + 40, 380), f32(kOutput + 40, 380),
        // The rows of the tube table.
        f32(kOutput + 56, 0.25), i32(kOutput + 60, 2),
        f32(kInput + 76, 0.1), f32(kTriode2 + 76, 0.2),
        f32(kTriode2 + 84, 1.0), f32(kLtpPlus + 84, 1.0), f32(kLtpMinus + 84, 1.0),
        f32(kInput + 88, 1.0), f32(kTriode1 + 88, 1.0), f32(kTriode2 + 88, 2.0), f32(kLtpPlus + 88, 1.0),
        f32(kLtpMinus + 88, 1.0), f32(kOutput + 88, 0.0),
        f32(kInput + 92, 0.3), f32(kTriode1 + 92, 10.0), f32(kTriode2 + 92, 0.5), f32(kOutput + 92, 0.01),
        f32(kTriode2 + 96, 50.0), f32(kLtpPlus + 96, 82.0), f32(kLtpMinus + 96, 100.0), f32(kOutput + 96, 1.0),
        f32(kTriode1 + 112, 2.0), f32(kTriode2 + 112, 120.0), f32(kLtpPlus + 112, 27.0), f32(kLtpMinus + 112, 27.0),
        f32(kInput + 116, -3.0), f32(kTriode1 + 116, -20.0),
        i32(kLtpPlus + 124, 2006), i32(kLtpMinus + 124, 2006), i32(kInput + 124, 0),
        // Tone stack "British", knobs and presence 5.
        f32(1088, 5), f32(1092, 5), f32(1096, 5), f32(1100, 5), i32(1104, 0),
        f32(1236, 4.0),
        // Supply "Tube stiff".
        i32(1240, 2), i32(1244, 0), f32(1248, 0.01), f32(1252, 0.0002), f32(1256, 15.0), i32(1260, 2006),
        f32(1264, 0.1),
        // Transformer: matching integer 3.
        i32(1320, 3), f32(1324, 10.0), f32(1328, 12000.0), f32(1332, 0.05), f32(1336, -1.0), f32(1340, 0.0003),
        i32(1396, 2006), f32(1400, 0.0), f32(1404, 1.0),
        f32(1408, 1.0), f32(1412, 160), i32(1628, 0), i32(1648, 0),
    });
    // The attenuation of the third triode is a negative zero.
    EXPECT_EQ(static_cast<std::uint32_t>(ovxIntAt(block, kTriode2 + 116)), 0x80000000u);
    EXPECT_TRUE(std::all_of(block.begin() + 4, block.begin() + 8, [](unsigned char b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(block.begin() + 1652, block.end(), [](unsigned char b) { return b == 0; }));
}

TYPED_TEST(Amp03, ParametersAtTheirWorkedValues)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    expectIdConventions<TypeParam>(*module, {1, 2, 3, 4, 23, 28, 106, 199, 244, 245, 246, 247, 248});
    float read = 0.0f;
    for (int id : {106, 1, 2, 3, 199})
    {
        EXPECT_TRUE(module->getFloat(id, &read));
        EXPECT_EQ(read, 5.0f) << id;
    }
    EXPECT_TRUE(module->getFloat(23, &read));
    EXPECT_EQ(read, 4.0f);
    EXPECT_TRUE(module->getFloat(28, &read));
    EXPECT_EQ(read, 0.0f);
    bool on = false;
    EXPECT_TRUE(module->getBool(4, &on));
    EXPECT_TRUE(on);

    // Level 0 dB and gain 5: 5 e^(-42.5 / 8.656) from the signal after the output filters.
    EXPECT_NEAR(module->outputGain, dbGain(-42.5), 1e-8);
    EXPECT_NEAR(module->driveFactor, 0.4, 1e-7);
    EXPECT_TRUE(module->setBool(4, false));
    EXPECT_EQ(module->presetBlock().clean, 0);
    EXPECT_FALSE(module->cleanMode);
    EXPECT_TRUE(module->getBool(4, &on));
    EXPECT_FALSE(on);
    EXPECT_NEAR(module->outputGain, dbGain(-42.5), 1e-8) << "the voicings share one level";

    // A NaN level is stored as it came and used as 0.5 dB.
    module->setFloat(248, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(module->presetBlock().outputLevel));
    EXPECT_TRUE(module->getFloat(248, &read));
    EXPECT_EQ(read, 0.5f);
    EXPECT_NEAR(module->outputGain, dbGain(-42.0), 1e-8);
    module->setFloat(248, 0.0f);
    const TypeParam atFive = module->outputGain;
    module->setFloat(106, 10.0f);
    EXPECT_NEAR(module->outputGain, atFive * dbGain(-2.5), 1e-9);
    EXPECT_EQ(module->cleanVolume.m_mix, TypeParam(1));
    EXPECT_EQ(module->driveVolume.m_mix, TypeParam(1));

    // Presence moves its network only; the tone stack's copy keeps the knob it had.
    module->setFloat(247, 8.0f);
    EXPECT_EQ(module->presetBlock().tonestackRecord.knob4, 8.0f);
    EXPECT_EQ(module->tonestack.record.knob4, 5.0f);
    EXPECT_TRUE(module->getFloat(199, &read));
    EXPECT_EQ(read, 8.0f);
    module->setFloat(2, 7.0f);
    EXPECT_TRUE(module->getFloat(245, &read));
    EXPECT_EQ(read, 7.0f);
    EXPECT_EQ(module->tonestack.record.middle, 7.0f);

    module->setFloat(23, 10.0f);
    EXPECT_NEAR(module->driveFactor, 1.0, 1e-7);

    // A switch set through the float setter stores 0; an unknown id changes nothing.
    module->setBool(4, true);
    EXPECT_TRUE(module->setFloat(4, 1.0f));
    EXPECT_EQ(module->presetBlock().clean, 0);
    EXPECT_FALSE(module->setFloat(300, 1.0f));
}

// The loop gain of the output stage and the two halves of the phase inverter sets the feedback.
TYPED_TEST(Amp03, FeedbackGainFromTheLoop)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const double loop = double(float(module->outputStage.getGain()) *
                               (float(module->ltpPositive.getGain()) + float(module->ltpNegative.getGain())));
    EXPECT_NEAR(double(module->feedbackGain), 1.8 / loop, 1e-6 / loop);
    EXPECT_EQ(module->feedbackTap[0], TypeParam(0));

    // Unity-gain stages: loop 2, feedback 0.9 times the amount.
    auto unity = this->prepared(rig, [](ovxBytes& b) {
        for (std::size_t record : {kLtpPlus, kLtpMinus, kOutput})
            ovxPutInt(b, record + 144, 2006);
        ovxPutFloat(b, 1404, 2.0f);
    });
    EXPECT_NEAR(double(unity->feedbackGain), 1.8, 1e-6);

    // No feedback amount: nothing is fed back, the tap is cleared after every sample.
    auto open = this->prepared(rig, [](ovxBytes& b) { ovxPutFloat(b, 1404, 0.0f); });
    EXPECT_EQ(open->feedbackGain, TypeParam(0));
    ovxRunModule(*open, ovxTestSignals::sine(220.0, 0.5, 44100.0, 2000));
    EXPECT_EQ(open->feedbackTap[0], TypeParam(0));

    // A plain transformer writes no tap: it stays at 0.
    auto plain = this->prepared(rig, [](ovxBytes& b) { ovxPutInt(b, 1320, 0); });
    ovxRunModule(*plain, ovxTestSignals::sine(220.0, 0.5, 44100.0, 2000));
    EXPECT_EQ(plain->feedbackTap[0], TypeParam(0));
    // With the loop closed the tap carries the signal.
    ovxRunModule(*module, ovxTestSignals::sine(220.0, 0.5, 44100.0, 2000));
    EXPECT_NE(module->feedbackTap[0], TypeParam(0));

    // The feedback lowers the level and the distortion of the drive voicing.
    const double rate = processingRate<TypeParam>();
    const auto closed = sineThrough<TypeParam>("amp_03", 110.0, 0.3, [](Module<TypeParam>& m) {
        m.setBool(4, false);
    });
    const auto opened = sineThrough<TypeParam>("amp_03", 110.0, 0.3, [](Module<TypeParam>& m) {
        m.setBool(4, false);
        ovxBytes b = ovxPresetBlockOf(m);
        ovxPutFloat(b, 1404, 0.0f);
        m.setPresetBlock(b.data(), 1716);
    });
    EXPECT_LT(harmonicAmplitude(closed, 110.0, rate, 1), harmonicAmplitude(opened, 110.0, rate, 1));
}

TYPED_TEST(Amp03, TheSupplyAfterAPrepare)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const double rate = processingRate<TypeParam>(44100.0f);
    EXPECT_NEAR(double(module->powerSupply.m_charge), 0.0002 * 44100.0 / rate, 1e-10);
    EXPECT_EQ(module->getModulationLevel(), 0.0f) << "drained after a prepare";
    // Silence: the state recharges with a time constant of about 0.11 s at any rate; the modulation
    // level follows it as its square.
    ovxRunModule(*module, std::vector<double>(static_cast<std::size_t>(rate), 0.0), 512);
    const double s = double(module->powerSupply.getSupplyState());
    EXPECT_GT(s, 0.99);
    EXPECT_NEAR(module->getModulationLevel(), s * s, 1e-6);
    // Sag depth and flag of the push-pull output.
    EXPECT_NEAR(double(module->outputTransformer.m_sagDepth), 0.1, 1e-7);
    EXPECT_NEAR(double(module->cleanHighPass.frequency), 321.0, 1e-3);
    EXPECT_NEAR(double(module->driveLowShelf.frequency), 350.0, 1e-3);
    EXPECT_NEAR(double(module->driveHighShelf.frequency), 2500.0, 1e-3);
    EXPECT_NEAR(double(module->presenceControl.m_extraResistance), 4700.0, 1e-3);
}

// The clean voicing stays clean up to the middle of the gain knob; the drive voicing distorts
// more at every gain; in each voicing a higher gain gives more harmonics.
TYPED_TEST(Amp03, VoicingsHeardAndGainRaisesHarmonics)
{
    const double rate = processingRate<TypeParam>();
    double ratio[2][3];
    for (int voicing = 0; voicing < 2; ++voicing)
        for (int g = 0; g < 3; ++g)
        {
            const auto y = sineThrough<TypeParam>("amp_03", 110.0, 0.3, [&](Module<TypeParam>& m) {
                m.setBool(4, voicing == 0);
                m.setFloat(106, 5.0f * float(g));
            });
            ratio[voicing][g] = harmonicRatio(y, 110.0, rate);
        }
    EXPECT_LT(ratio[0][0], 0.02);
    EXPECT_LT(ratio[0][1], 0.02);
    EXPECT_GT(ratio[0][2], 0.1) << "the clean voicing breaks up at full gain";
    EXPECT_LT(ratio[1][0], ratio[1][1]);
    EXPECT_LT(ratio[1][1], ratio[1][2]);
    EXPECT_LT(ratio[0][1], ratio[0][2]);
    for (int g = 1; g < 3; ++g)
        EXPECT_GT(ratio[1][g], ratio[0][g]) << "gain " << 5 * g;
    EXPECT_GT(ratio[1][2], 0.3) << "the drive voicing at full gain distorts";
}

TYPED_TEST(Amp03, BlocksOfEverySize)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = rig.template create<typename TestFixture::Amp>("amp_03");
    const ovxBytes defaults = ovxPresetBlockOf(*module);
    ovxBytes marked(1716, 0x5a);
    module->setPresetBlock(marked.data(), 1716);
    module->setPresetBlock(nullptr, 0);
    const ovxBytes reset = ovxPresetBlockOf(*module);
    EXPECT_TRUE(std::all_of(reset.begin() + 4, reset.begin() + 8, [](unsigned char b) { return b == 0x5a; }));
    EXPECT_TRUE(std::all_of(reset.begin() + 1652, reset.end(), [](unsigned char b) { return b == 0x5a; }));
    EXPECT_TRUE(std::equal(defaults.begin() + 8, defaults.begin() + 1088, reset.begin() + 8)) << "tube records";

    // A saved block loads into a fresh module byte for byte; a longer one is cut at the block's end.
    auto fresh = rig.template create<typename TestFixture::Amp>("amp_03");
    std::unique_ptr<unsigned char[]> saved(module->OnGetPreset());
    fresh->setPresetBlock(saved.get(), 1716);
    EXPECT_EQ(ovxPresetBlockOf(*fresh), reset);
    ovxBytes longer(1800, 0x21);
    fresh->setPresetBlock(longer.data(), 1800);
    EXPECT_EQ(ovxPresetBlockOf(*fresh), ovxBytes(1716, 0x21));
}

// Mono blocks of any size give the bits of blocks of 256 frames in the drive voicing too, whose
// volume and shelf run ahead of the triodes in place of the clean voicing's.
TYPED_TEST(Amp03, TheDriveVoicingKeepsTheBitsOfEveryBlockSize)
{
    Rig<TypeParam> rig(48000.0f);
    ovxExpectBlockSizesKeepTheBits(
        [&] {
            auto module = rig.template create<Module<TypeParam>>("amp_03");
            module->setBool(4, false);
            module->setFloat(106, 8.0f);
            module->prepare();
            return module;
        },
        {1, 2, 63, 64, 65, 127, 129, 700}, 1);
}

TYPED_TEST(Amp03, BlockSurvivesProgramChunkAndBank)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = rig.template create<typename TestFixture::Amp>("amp_03");
    ovxBytes block = ovxPresetBlockOf(*module);
    for (std::size_t i = 1652; i < 1716; ++i)
        block[i] = static_cast<unsigned char>(3 * i + 5);
    ovxPutFloat(block, 0, 7.5f);
    ovxPutFloat(block, 1100, 2.0f);
    ovxPutFloat(block, 1236, 6.0f);
    ovxPutInt(block, 1396, 0);
    ovxPutFloat(block, 1400, -3.0f);
    ovxPutFloat(block, 1404, 0.5f);
    stompbox_test::expectBlockSurvivesChunkAndBank<TypeParam>("amp_03", block);
}

// Golden: the default amp, then the drive voicing with gain 7, drive 6, presence 8 and middle 3.
TYPED_TEST(Amp03, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("amp_03", "", nullptr));
    EXPECT_TRUE(matchesGolden<TypeParam>("amp_03", "drive", [](Module<TypeParam>& m) {
        m.setBool(4, false);
        m.setFloat(106, 7.0f);
        m.setFloat(23, 6.0f);
        m.setFloat(247, 8.0f);
        m.setFloat(245, 3.0f);
    }));
}

TYPED_TEST(Amp03, HostileBlocksGiveFiniteBoundedSound)
{
    stompbox_test::expectHostileBlocksStayFinite<TypeParam>(
        "amp_03", {0, 8, 48, 560, 604, 920, 1004, 1088, 1100, 1104, 1236, 1240, 1248, 1252, 1256, 1320, 1324, 1336,
                   1396, 1400, 1404, 1408, 1628},
        kHostileBound);
}
