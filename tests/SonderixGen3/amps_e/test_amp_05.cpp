// amp_05: the block and its defaults, the parameters at their worked values, the output shelf, the
// biased triode step, the gain raising the harmonics, the block through programs and banks, golden
// outputs and damaged blocks.

#include "amp_05.h"
#include "amp_test_support.h"


#include <limits>

using namespace amp_test;

namespace
{
template <typename T>
class Amp05 : public ::testing::Test
{
protected:
    using Amp = amp_05<T, ovxQualityMode<T>>;

    std::unique_ptr<Amp> prepared(Rig<T>& rig, const std::function<void(ovxBytes&)>& edit = nullptr)
    {
        return preparedAmp<Amp>(rig, "amp_05", edit);
    }
};
TYPED_TEST_SUITE(Amp05, ovxSampleTypes);

double dbGain(double db) { return std::exp(db / 8.656); }

constexpr std::size_t kInput = 4, kTriode1 = 184, kTriode2 = 364, kTriode3 = 544, kLtpMinus = 876, kLtpPlus = 1056,
                      kOutput = 1236;
}  // namespace

TYPED_TEST(Amp05, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Amp>("amp_05");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->presetDataSize(), 1884);
    EXPECT_EQ(module->moduleCategory(), OVX_CATEGORY_AMPS);
    EXPECT_EQ(module->maxChannels(), 1);
    EXPECT_EQ(module->getDefaultCabinetFile(), "Default 4x12.ewav");
    const ovxBytes block = ovxPresetBlockOf(*module);
    expectFields(block, {
        f32(0, 5.0), f32(724, 4.0), f32(1572, 0.0),
        i32(kInput, 1), i32(kInput + 152, 35), i32(kTriode1, 1), i32(kTriode2, 1), i32(kTriode3, 1),
        i32(kLtpMinus, 1), i32(kLtpPlus, 1), i32(kOutput, 8),
        // Character 5 (not on the phase inverter's rows, where it is the type default anyway).
        i32(kInput + 28, 5), i32(kTriode1 + 28, 5), i32(kTriode3 + 28, 5), i32(kOutput + 28, 5),
        f32(kInput + 36, 0.75), f32(kTriode2 + 36, 0.75), f32(kLtpMinus + 36, 0.75), f32(kOutput + 36, 0.75),
        f32(kInput + 40, 310), f32(kTriode1 + 40, 290), f32(kTriode2 + 40, 283), f32(kTriode3 + 40, 283),
        f32(kLtpMinus + 40, 380), f32(kLtpPlus + 40, 380),
        i32(kOutput + 60, 2), f32(kTriode2 + 76, 2.0),
        f32(kInput + 80, 1.0), f32(kTriode3 + 80, 1.0),
        f32(kInput + 84, 0.0), f32(kTriode1 + 84, 1.0), f32(kLtpMinus + 84, 1.0), f32(kLtpPlus + 84, 1.0),
        f32(kLtpMinus + 88, 1.0), f32(kLtpPlus + 88, 1.0),
        f32(kInput + 92, 0.5), f32(kTriode1 + 92, 0.3), f32(kTriode2 + 92, 0.5), f32(kLtpMinus + 92, 0.0),
        f32(kLtpMinus + 96, 100), f32(kLtpPlus + 96, 82),
        f32(kTriode1 + 112, 220), f32(kTriode2 + 112, 20), f32(kTriode3 + 112, 20), f32(kLtpPlus + 112, 27),
        f32(kInput + 116, -6), f32(kTriode1 + 116, -14), f32(kTriode2 + 116, -20), f32(kTriode3 + 116, -12),
        f32(kLtpMinus + 116, 0),
        i32(kTriode2 + 124, 2006), i32(kLtpMinus + 124, 2006), i32(kLtpPlus + 124, 2006), i32(kTriode3 + 124, 0),
        // Tone stack "Tweed guitar".
        f32(728, 5), f32(732, 5), f32(736, 5), f32(740, 0), i32(744, 1),
        // Supply "Tube stiff"; transformer matching integer 5.
        i32(1416, 2), f32(1424, 0.01), f32(1428, 0.0002), f32(1432, 15.0), i32(1436, 2006), f32(1440, 0.1),
        i32(1496, 5), f32(1500, 10.0), f32(1504, 12000.0), f32(1508, 0.05), f32(1512, -1.0), f32(1516, 0.0003),
        f32(1576, 1.0), i32(1796, 0), i32(1816, 0),
    });
    EXPECT_TRUE(std::all_of(block.begin() + 1820, block.end(), [](unsigned char b) { return b == 0; }));
}

TYPED_TEST(Amp05, ParametersAtTheirWorkedValues)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    expectIdConventions<TypeParam>(*module, {1, 2, 3, 23, 28, 106, 244, 245, 246, 248});
    float read = 0.0f;
    for (int id : {4, 247, 205, 199})
    {
        EXPECT_FALSE(module->getFloat(id, &read)) << id;
        EXPECT_FALSE(module->setFloat(id, 1.0f)) << id;
    }
    EXPECT_NEAR(module->outputGain, dbGain(-38.5), 1e-8);
    module->setFloat(106, 10.0f);
    EXPECT_NEAR(module->outputGain, dbGain(-41.0), 1e-8) << "the gain lowers the level without a set of 248";
    EXPECT_EQ(module->volumePot.m_mix, TypeParam(1));

    // The drive: the phase inverter's input factor and the output shelf's boost.
    EXPECT_NEAR(module->driveGain, 0.4, 1e-7);
    EXPECT_NEAR(double(module->outputShelf.gainDb), 10.0, 1e-6);
    module->setFloat(23, 10.0f);
    EXPECT_NEAR(module->driveGain, 1.0, 1e-7);
    EXPECT_NEAR(double(module->outputShelf.gainDb), 7.0, 1e-6);
    module->setFloat(23, 0.0f);
    EXPECT_EQ(module->driveGain, TypeParam(0));
    EXPECT_NEAR(double(module->outputShelf.gainDb), 12.0, 1e-6);
    EXPECT_NEAR(double(module->outputShelf.frequency), 230.0, 1e-3);
    EXPECT_EQ(module->outputShelf.type, OVX_FILTER_LOW_SHELF);

    // A NaN bass is stored as it came; the tone stack and a read take 0.5.
    module->setFloat(244, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(module->presetBlock().tonestackRecord.bass));
    EXPECT_EQ(module->tonestack.record.bass, 0.5f);
    EXPECT_TRUE(module->getFloat(1, &read));
    EXPECT_EQ(read, 0.5f);
    // A NaN gain is taken as 0.5 (pot position 0.05 before the taper).
    module->setFloat(106, std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR(double(module->volumePot.m_mix), std::pow(0.1, 2.0 * (1.0 - 0.05)), 1e-6);
}

// Preparing again: the shelf's gain follows the drive, not the 12 dB the prepare sets first; a
// single-ended output flags the transformer.
TYPED_TEST(Amp05, APrepareBuildsEveryStageFromTheBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig, [](ovxBytes& b) { ovxPutFloat(b, 724, 10.0f); });
    EXPECT_NEAR(double(module->outputShelf.gainDb), 7.0, 1e-6);
    EXPECT_EQ(module->powerSupply.m_stageLevel[0][0], TypeParam(0));
    const double rate = processingRate<TypeParam>(44100.0f);
    EXPECT_NEAR(double(module->powerSupply.m_charge), 0.0002 * 44100.0 / rate, 1e-10);
    EXPECT_NEAR(double(module->powerSupply.m_drain), 0.0002 * 44100.0 / rate * 0.01, 1e-12);
    EXPECT_EQ(module->ltpPositive.m_partner, &module->ltpNegative);
    EXPECT_EQ(module->outputStage.m_circuitKind, OVX_TUBE_PUSH_PULL);
}

// The biased triode step: the bias shift charges only while the grid is driven hard, and a record
// whose charge is 0 keeps it at 0; both stages' shifts start from 0 after a prepare.
TYPED_TEST(Amp05, BiasShiftOfTheBiasedTriodes)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig, [](ovxBytes& b) { ovxPutFloat(b, 0, 10.0f); });
    EXPECT_NEAR(double(module->triode2.m_factorOverMu), 0.02 / double(module->triode2.m_mu), 1e-9);
    const double rate = processingRate<TypeParam>();
    EXPECT_NEAR(double(module->triode2.m_leakCoefficient), 1.0 - 0.01 * 44100.0 / rate, 1e-6);
    const auto loud = ovxTestSignals::sine(110.0, 0.9, rate, 8192);
    ovxRunModule(*module, loud, 512);
    EXPECT_GT(module->biasShift[0][0] + module->biasShift[1][0], TypeParam(0));
    module->unprepare();
    module->prepare();
    EXPECT_EQ(module->biasShift[0][0], TypeParam(0));
    EXPECT_EQ(module->biasShift[1][0], TypeParam(0));

    auto uncharged = this->prepared(rig, [](ovxBytes& b) {
        ovxPutFloat(b, 0, 10.0f);
        ovxPutFloat(b, kTriode2 + 68, 0.0f);
        ovxPutFloat(b, kTriode3 + 68, 0.0f);
    });
    ovxRunModule(*uncharged, loud, 512);
    EXPECT_EQ(uncharged->biasShift[0][0], TypeParam(0));
    EXPECT_EQ(uncharged->biasShift[1][0], TypeParam(0));
}

// The biased triodes rest from a prepare on: fed silence at full supply, each stays at its resting
// plate, so its output (through its coupling capacitor) stays at 0 and its cathode value at rest.
// Their cathode sections and plate filters take the plate as the model's step holds it; left as
// the stage's own configure sets them, a silent second stage swung by tens of volts.
TYPED_TEST(Amp05, BiasedTriodesRestOnSilenceFromAPrepare)
{
    using T = TypeParam;
    Rig<T> rig(48000.0f);
    auto module = this->prepared(rig);
    for (int k = 0; k < 2; ++k)
    {
        auto& stage = k == 0 ? module->triode2 : module->triode3;
        for (int c = 0; c < 2; ++c)
        {
            double farthest = 0;
            for (int n = 0; n < 48000; ++n)
            {
                const T y = module->processBiasedTriode(stage, module->biasedRest[k], module->biasShift[k][c], T(0),
                                                        T(1), c);
                farthest = std::max(farthest, std::fabs(double(y)));
            }
            EXPECT_LT(farthest, 1e-3) << "triode " << k + 2 << ", channel " << c;
            EXPECT_LT(std::fabs(double(stage.m_biasShift[c])), 1e-3) << "triode " << k + 2 << ", channel " << c;
        }
    }
}

// Two channels each keep their own memories: the second channel of a block sounds as the first once
// the first tenth of a second has passed (the input triode presets its cathode filter at rest for
// channel 0 only, so channel 1 starts from an unsettled cathode).
TYPED_TEST(Amp05, EachChannelHasItsOwnMemories)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    const auto pluck = ovxTestSignals::pluck(110.0, 0.5, 48000.0, 12000);
    const auto out = ovxRunModuleChannels(*module, {pluck, pluck}, 256);
    for (std::size_t i = 4800; i < pluck.size(); ++i)
        ASSERT_NEAR(double(out[0][i]), double(out[1][i]), 1e-3) << i;
}

TYPED_TEST(Amp05, GainRaisesHarmonicsAndTheLowGainsStayClean)
{
    const double rate = processingRate<TypeParam>();
    double previous = 0.0;
    for (float gain : {0.0f, 5.0f, 7.5f, 10.0f})
    {
        const auto y = sineThrough<TypeParam>("amp_05", 110.0, 0.3, [&](Module<TypeParam>& m) { m.setFloat(106, gain); });
        const double ratio = harmonicRatio(y, 110.0, rate);
        EXPECT_GT(ratio, previous) << "gain " << gain;
        previous = ratio;
        if (gain < 6.0f)
        {
            EXPECT_LT(ratio, 0.03) << "gain " << gain;
        }
    }
    EXPECT_GT(previous, 0.15) << "full gain distorts";
}

TYPED_TEST(Amp05, BlocksOfEverySize)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = rig.template create<typename TestFixture::Amp>("amp_05");
    const ovxBytes defaults = ovxPresetBlockOf(*module);
    ovxBytes marked(1884, 0x5a);
    module->setPresetBlock(marked.data(), 1884);
    module->setPresetBlock(nullptr, 0);
    const ovxBytes reset = ovxPresetBlockOf(*module);
    // Every tube record is written whole; the tails the defaults do not write keep their bytes.
    for (std::size_t record : {kInput, kTriode1, kTriode2, kTriode3, kLtpMinus, kLtpPlus, kOutput})
        EXPECT_TRUE(std::equal(defaults.begin() + record, defaults.begin() + record + 180, reset.begin() + record))
            << record;
    const auto kept = [&](std::size_t from, std::size_t to) {
        return std::all_of(reset.begin() + from, reset.begin() + to, [](unsigned char b) { return b == 0x5a; });
    };
    EXPECT_TRUE(kept(728 + 20, 728 + 148)) << "tone stack beyond byte 19";
    EXPECT_TRUE(kept(1416 + 28, 1416 + 80)) << "supply beyond byte 27";
    EXPECT_TRUE(kept(1496 + 24, 1496 + 76)) << "transformer beyond byte 23";
    EXPECT_TRUE(kept(1576 + 4 + 20, 1576 + 4 + 36)) << "the first filter record's tail";
    EXPECT_TRUE(kept(1820, 1884)) << "reserved";

    std::unique_ptr<unsigned char[]> saved(module->OnGetPreset());
    auto fresh = rig.template create<typename TestFixture::Amp>("amp_05");
    fresh->setPresetBlock(saved.get(), 1884);
    EXPECT_EQ(ovxPresetBlockOf(*fresh), reset);
}

TYPED_TEST(Amp05, BlockSurvivesProgramChunkAndBank)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = rig.template create<typename TestFixture::Amp>("amp_05");
    ovxBytes block = ovxPresetBlockOf(*module);
    for (std::size_t i = 1820; i < 1884; ++i)
        block[i] = static_cast<unsigned char>(3 * i + 5);
    ovxPutFloat(block, 0, 7.5f);
    ovxPutFloat(block, 724, 6.0f);
    ovxPutFloat(block, 1572, -3.0f);
    ovxPutInt(block, 744, 0);
    stompbox_test::expectBlockSurvivesChunkAndBank<TypeParam>("amp_05", block);
}

// Golden: the default amp, then gain 8, drive 7, bass 3 and treble 8.
TYPED_TEST(Amp05, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("amp_05", "", nullptr));
    EXPECT_TRUE(matchesGolden<TypeParam>("amp_05", "hot", [](Module<TypeParam>& m) {
        m.setFloat(106, 8.0f);
        m.setFloat(23, 7.0f);
        m.setFloat(244, 3.0f);
        m.setFloat(246, 8.0f);
    }));
}

TYPED_TEST(Amp05, HostileBlocksGiveFiniteBoundedSound)
{
    stompbox_test::expectHostileBlocksStayFinite<TypeParam>(
        "amp_05", {0, 4, 44, 364, 432, 436, 548, 724, 728, 744, 880, 1104, 1240, 1332, 1416, 1424, 1428, 1440, 1496,
                   1500, 1508, 1572, 1576, 1796},
        kHostileBound);
}
