// amp_04: the block and its defaults, the parameters at their worked values, what a prepare builds,
// the voicings heard and the gain raising the harmonics, the block through programs and banks,
// golden outputs and damaged blocks.

#include "amp_04.h"
#include "amp_test_support.h"


#include <limits>

using namespace amp_test;

namespace
{
template <typename T>
class Amp04 : public ::testing::Test
{
protected:
    using Amp = amp_04<T, ovxQualityMode<T>>;

    std::unique_ptr<Amp> prepared(Rig<T>& rig, const std::function<void(ovxBytes&)>& edit = nullptr)
    {
        return preparedAmp<Amp>(rig, "amp_04", edit);
    }
};
TYPED_TEST_SUITE(Amp04, ovxSampleTypes);

double dbGain(double db) { return std::exp(db / 8.656); }
}  // namespace

TYPED_TEST(Amp04, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Amp>("amp_04");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->presetDataSize(), 1532);
    EXPECT_EQ(module->moduleCategory(), OVX_CATEGORY_AMPS);
    EXPECT_EQ(module->maxChannels(), 1);
    EXPECT_FALSE(module->acceptsOlderPresets());
    EXPECT_EQ(module->getDefaultCabinetFile(), "Default 4x12.ewav");
    const ovxBytes block = ovxPresetBlockOf(*module);
    expectFields(block, {
        f32(0, 5.0), i32(4, 0),
        // Tubes: type, supply ratio, VPP, clip softness, attenuation.
        i32(8, 4), f32(8 + 36, 0.85), f32(8 + 40, 410), f32(8 + 116, -10), i32(8 + 152, 35),
        i32(188, 4), f32(188 + 36, 0.85), f32(188 + 40, 410), f32(188 + 84, 1.0), f32(188 + 116, -14),
        i32(368, 4), f32(368 + 40, 410), f32(368 + 84, 1.0), f32(368 + 116, -11),
        // Output stage: an EL84, single ended, 4 kOhm, no cathode resistor.
        i32(728, 8), f32(728 + 36, 0.85), i32(728 + 60, 3), f32(728 + 84, 1.0), f32(728 + 88, 0.0),
        f32(728 + 96, 4.0),
        // Tone stack "Tweed guitar", knobs 5.
        f32(908, 5), f32(912, 5), f32(916, 5), f32(920, 0), i32(924, 1),
        f32(1056, 4.0),
        // Supply "Tube sagging".
        i32(1060, 1), i32(1064, 0), f32(1068, 0.025), f32(1072, 0.0002), f32(1076, 15.0), i32(1080, 2006),
        f32(1084, 0.1),
        // Transformer: matching integer 3.
        i32(1140, 3), f32(1144, 10.0), f32(1148, 12000.0), f32(1152, 0.05), f32(1156, -1.0), f32(1160, 0.0003),
        i32(1216, 2006), f32(1220, 0.0),
        // Signal stage: input gain 1, input bank 160/550/4250 Hz, output bank 50/750/4250 Hz, all off.
        f32(1224, 1.0), f32(1228, 160), f32(1264, 550), f32(1300, 4250), f32(1336, 50), f32(1372, 750),
        f32(1408, 4250), i32(1444, 0), i32(1448, 0), i32(1452, 0), i32(1456, 0), i32(1460, 0), i32(1464, 0),
    });
    // The spare tube slot and the reserved tail are zero.
    EXPECT_TRUE(std::all_of(block.begin() + 548, block.begin() + 728, [](unsigned char b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(block.begin() + 1468, block.end(), [](unsigned char b) { return b == 0; }));
}

TYPED_TEST(Amp04, ParametersAtTheirWorkedValues)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    expectIdConventions<TypeParam>(*module, {1, 2, 3, 4, 23, 28, 106, 244, 245, 246, 248});
    float read = 0.0f;
    EXPECT_FALSE(module->getFloat(247, &read)) << "no presence control";
    EXPECT_NEAR(module->outputGain, 0.07432, 1e-5);
    EXPECT_NEAR(module->driveGain, 0.4, 1e-7);
    EXPECT_TRUE(module->setBool(4, false));
    EXPECT_FALSE(module->cleanMode);
    EXPECT_NEAR(module->outputGain, 0.01858, 1e-5);
    module->setBool(4, true);
    module->setFloat(106, 10.0f);
    EXPECT_NEAR(module->outputGain, 0.05568, 1e-5);
    EXPECT_EQ(module->volume.m_mix, TypeParam(1));
    const TypeParam before = module->outputGain;
    module->setFloat(23, 10.0f);
    EXPECT_EQ(module->driveGain, TypeParam(1));
    EXPECT_EQ(module->outputGain, before);
    module->setFloat(106, 0.0f);
    EXPECT_NEAR(module->volume.m_mix, 0.01, 1e-6);
    module->setFloat(106, 5.0f);
    EXPECT_NEAR(module->volume.m_mix, 0.1, 1e-6);

    // A NaN bass is stored as it came and used as 0.5; a subnormal reads 0.
    module->setFloat(244, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(module->presetBlock().tonestack.bass));
    EXPECT_TRUE(module->getFloat(1, &read));
    EXPECT_EQ(read, 0.5f);
    EXPECT_EQ(module->tonestack.record.bass, 0.5f);
    module->setFloat(2, 1e-40f);
    EXPECT_TRUE(module->getFloat(245, &read));
    EXPECT_EQ(read, 0.0f);
    EXPECT_EQ(module->tonestack.record.middle, 0.0f);

    // A NaN level: exp((base + 0.5 - 0.5 g) / 8.656), and ids 4, 23 and 106 write it back sanitised.
    module->setFloat(248, std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR(module->outputGain, dbGain(-20.0 + 0.5 - 2.5), 1e-6);
    EXPECT_TRUE(std::isnan(module->presetBlock().outputLevel));
    module->setFloat(23, 4.0f);
    EXPECT_EQ(module->presetBlock().outputLevel, 0.5f);

    // A switch set through the float setter stores 0: the bool argument is false.
    EXPECT_TRUE(module->setFloat(4, 1.0f));
    EXPECT_EQ(module->presetBlock().clean, 0);
    bool on = true;
    EXPECT_TRUE(module->getBool(4, &on));
    EXPECT_FALSE(on);
}

TYPED_TEST(Amp04, APrepareBuildsEveryStageFromTheBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    // The single-ended output stage: the transformer's x20 flag and the supply's depth 0.1.
    EXPECT_NEAR(double(module->transformer.m_sagDepth), 0.1, 1e-7);
    EXPECT_EQ(module->powerSupply.m_stageLevel[0][0], TypeParam(0)) << "the supply starts empty";
    EXPECT_NEAR(double(module->driveHighPass.frequency), 321.0, 1e-3);
    EXPECT_EQ(module->driveHighPass.type, OVX_FILTER_HIGH_PASS);
    EXPECT_EQ(module->tonestack.record.typeId, 1);
    // The mix-down build runs at four times the host rate.
    EXPECT_EQ(double(module->getHostSampleRate()), processingRate<TypeParam>(44100.0f));

    const double charge = 0.0002 * 44100.0 / processingRate<TypeParam>(44100.0f);
    EXPECT_NEAR(double(module->powerSupply.m_charge), charge, charge * 1e-6);
    EXPECT_NEAR(double(module->powerSupply.m_drain), charge * 0.025, charge * 1e-7);

    // Without a drain the supply recharges from empty as 1 - (1 - rate)^n: about 0.63 after 5000
    // samples at 44.1 kHz.
    {
        auto undrained = rig.template create<typename TestFixture::Amp>("amp_04");
        ovxBytes block = ovxPresetBlockOf(*undrained);
        ovxPutFloat(block, 1068, 0.0f);
        undrained->setPresetBlock(block.data(), 1532);
        undrained->prepare();
        const int n = ovxQualityMode<TypeParam> == 1 ? 20000 : 5000;
        ovxRunModule(*undrained, std::vector<double>(static_cast<std::size_t>(n), 0.2), 500);
        EXPECT_NEAR(double(undrained->powerSupply.m_stageLevel[0][0]), 1.0 - std::pow(1.0 - charge, n), 1e-4);
        EXPECT_NEAR(double(undrained->powerSupply.m_stageLevel[0][0]), 0.632, 1e-3);
    }
    // A prepare empties the supply again and leaves every runtime value as it was.
    const TypeParam gain = module->outputGain;
    module->unprepare();
    module->prepare();
    EXPECT_EQ(module->powerSupply.m_stageLevel[0][0], TypeParam(0));
    EXPECT_EQ(module->outputGain, gain);
}

// No channel or no frame leaves the buffers untouched.
// The single-ended output stage rests at a plate voltage of its own: silent, it feeds the
// transformer that voltage from a prepare on, and the transformer, which passes no DC, gives
// nothing for it. Unsettled, the voltage arrived as a step: a thump of volts at the secondary.
TYPED_TEST(Amp04, TheTransformerRestsOnTheSilentOutputStage)
{
    using T = TypeParam;
    Rig<T> rig(48000.0f);
    auto module = this->prepared(rig);
    for (int c = 0; c < 2; ++c)
    {
        const T resting = module->outputStage.processPushPull(T(0), T(0), T(1), c) * T(0.25);
        EXPECT_GT(std::fabs(double(resting)), 0.5) << "the stage rests at volts, channel " << c;
        double farthest = 0;
        for (int n = 0; n < 48000; ++n)
            farthest = std::max(farthest, std::fabs(double(module->transformer.process(resting, c, T(1), nullptr))));
        EXPECT_LT(farthest, 1e-5) << "channel " << c;
    }
}

TYPED_TEST(Amp04, EmptyBlocksTouchNothing)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    ovxcSampleBuffer<TypeParam> buffers[2];
    buffers[0].grow(16);
    buffers[1].grow(16);
    for (int i = 0; i < 16; ++i)
        buffers[0].data[i] = buffers[1].data[i] = TypeParam(0.25);
    module->processBlock(buffers, 16, 0);
    module->processBlock(buffers, 0, 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(buffers[0].data[i], TypeParam(0.25));
}

// The clean voicing stays clean at low gain; the drive voicing distorts more than the clean one at
// every gain, and in each voicing a higher gain gives more harmonics.
TYPED_TEST(Amp04, VoicingsHeardAndGainRaisesHarmonics)
{
    const double rate = processingRate<TypeParam>();
    double ratio[2][3];
    for (int voicing = 0; voicing < 2; ++voicing)
        for (int g = 0; g < 3; ++g)
        {
            const auto y = sineThrough<TypeParam>("amp_04", 110.0, 0.3, [&](Module<TypeParam>& m) {
                m.setBool(4, voicing == 0);
                m.setFloat(106, 5.0f * float(g));
            });
            ratio[voicing][g] = harmonicRatio(y, 110.0, rate);
        }
    EXPECT_LT(ratio[0][0], 0.01) << "clean at gain 0";
    for (int voicing = 0; voicing < 2; ++voicing)
    {
        EXPECT_LT(ratio[voicing][0], ratio[voicing][1]) << voicing;
        EXPECT_LT(ratio[voicing][1], ratio[voicing][2]) << voicing;
    }
    for (int g = 0; g < 3; ++g)
        EXPECT_GT(ratio[1][g], ratio[0][g]) << "gain " << 5 * g;
    EXPECT_GT(ratio[1][2], 0.08) << "the drive voicing at full gain distorts";
}

TYPED_TEST(Amp04, BlocksOfEverySize)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = rig.template create<typename TestFixture::Amp>("amp_04");
    const ovxBytes defaults = ovxPresetBlockOf(*module);
    // The defaults rewrite their fields only: the spare tube and the reserved bytes keep theirs.
    ovxBytes marked(1532, 0x5a);
    module->setPresetBlock(marked.data(), 1532);
    EXPECT_EQ(ovxPresetBlockOf(*module), marked);
    module->setPresetBlock(nullptr, 0);
    const ovxBytes reset = ovxPresetBlockOf(*module);
    EXPECT_TRUE(std::all_of(reset.begin() + 548, reset.begin() + 728, [](unsigned char b) { return b == 0x5a; }));
    EXPECT_TRUE(std::all_of(reset.begin() + 1468, reset.end(), [](unsigned char b) { return b == 0x5a; }));
    EXPECT_TRUE(std::equal(defaults.begin() + 728, defaults.begin() + 908, reset.begin() + 728));

    // An over-long block is taken up to the block's end; a shorter stored block leaves the defaults.
    auto fresh = rig.template create<typename TestFixture::Amp>("amp_04");
    ovxBytes longer(1600, 0x21);
    fresh->setPresetBlock(longer.data(), 1600);
    EXPECT_EQ(ovxPresetBlockOf(*fresh), ovxBytes(1532, 0x21));
}

// Mono blocks of any size give the bits of blocks of 256 frames in both voicings, whose volumes
// run ahead of the triodes each in its own way.
TYPED_TEST(Amp04, BothVoicingsKeepTheBitsOfEveryBlockSize)
{
    Rig<TypeParam> rig(48000.0f);
    for (bool clean : {true, false})
    {
        SCOPED_TRACE(clean ? "clean" : "drive");
        ovxExpectBlockSizesKeepTheBits(
            [&] {
                auto module = rig.template create<Module<TypeParam>>("amp_04");
                module->setBool(OVX_PARAM_AMP_CLEAN, clean);
                module->setFloat(OVX_PARAM_AMP_GAIN1, 8.0f);
                module->prepare();
                return module;
            },
            {1, 2, 63, 64, 65, 127, 129, 700}, 1);
    }
}

TYPED_TEST(Amp04, BlockSurvivesProgramChunkAndBank)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = rig.template create<typename TestFixture::Amp>("amp_04");
    ovxBytes block = ovxPresetBlockOf(*module);
    for (std::size_t i = 548; i < 728; ++i)
        block[i] = static_cast<unsigned char>(7 * i + 1);
    for (std::size_t i = 1468; i < 1532; ++i)
        block[i] = static_cast<unsigned char>(3 * i + 5);
    ovxPutFloat(block, 0, 7.5f);
    ovxPutFloat(block, 1056, 6.0f);
    ovxPutInt(block, 1216, 0);
    ovxPutFloat(block, 1220, -3.0f);
    ovxPutInt(block, 924, 0);
    ovxPutInt(block, 1440, 2006);
    stompbox_test::expectBlockSurvivesChunkAndBank<TypeParam>("amp_04", block);
}

// Golden: the default amp, then the drive voicing with gain 8, drive 7, bass 7 and treble 3.
TYPED_TEST(Amp04, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("amp_04", "", nullptr));
    EXPECT_TRUE(matchesGolden<TypeParam>("amp_04", "drive", [](Module<TypeParam>& m) {
        m.setBool(4, false);
        m.setFloat(106, 8.0f);
        m.setFloat(23, 7.0f);
        m.setFloat(244, 7.0f);
        m.setFloat(246, 3.0f);
    }));
}

TYPED_TEST(Amp04, HostileBlocksGiveFiniteBoundedSound)
{
    stompbox_test::expectHostileBlocksStayFinite<TypeParam>(
        "amp_04", {0, 8, 48, 744, 788, 824, 908, 912, 924, 1056, 1060, 1068, 1072, 1076, 1140, 1144, 1156, 1216, 1220,
                   1224, 1228, 1444, 1456},
        kHostileBound);
}
