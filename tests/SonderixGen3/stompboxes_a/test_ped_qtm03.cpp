// Three-stage distortion in a sagging supply: the knob mappings at their worked values, the level's
// compensation, the discharged supply after a prepare, the block, golden outputs and damaged blocks.

#include "ped_qtm03.h"
#include "stompbox_test_support.h"

#include <cmath>

using namespace stompbox_test;

namespace
{
// As in the other pedal suites, the sample type fixes the quality mode, so each test covers every
// supported pair.
template <typename T>
class PedQtm03 : public ::testing::Test
{
protected:
    using Pedal = ped_qtm03<T, ovxQualityMode<T>>;

    // Each call builds a new module, whose supply is therefore discharged. Tests that depend on
    // the charge must not reuse a module that has already run.
    std::unique_ptr<Pedal> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Pedal>("ped_qtm03");
        module->prepare();
        return module;
    }
};
TYPED_TEST_SUITE(PedQtm03, ovxSampleTypes);

// The same 8.656 divisor has to be used here as in the pedal's gains, because the level checks
// allow an error of only 1e-6.
double dbGain(double db) { return std::exp(db / 8.656); }
}  // namespace

TYPED_TEST(PedQtm03, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Pedal>("ped_qtm03");
    // The 152-byte block is six floats followed by 128 zero bytes. Comparing it whole also catches
    // a stray value in the tail.
    ovxBytes expected(152, 0);
    const float fields[6] = {3.0f, 0.0f, 0.0f, 5.0f, 100.0f, 0.0f};
    for (std::size_t i = 0; i < 6; ++i)
        ovxPutFloat(expected, 4 * i, fields[i]);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
}

TYPED_TEST(PedQtm03, DefaultsAfterPrepare)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    // At level 0 the gain in dB is -8, less 1 for each unit of Gain and 0.5 for each unit of
    // Turbo. The defaults of 3 and 0 give -11.
    EXPECT_NEAR(module->outputGain, 0.2806, 1e-4);  // e^(-11 / 8.656)
    // A pot's mix is 0.01^(1 - position). Gain 3 puts the first pot at 0.4, hence the exponent
    // 0.6; the second rests at 0.5, which gives 0.1.
    EXPECT_NEAR(module->gainPot1.m_mix, std::pow(0.01, 0.6), 1e-6);  // about 0.0631
    EXPECT_NEAR(module->gainPot2.m_mix, 0.1, 1e-6);
    EXPECT_NEAR(module->clipDiode1.m_threshold, 0.5, 1e-7);
    EXPECT_NEAR(module->clipDiode2.m_sharpness, 2.5, 1e-7);
    EXPECT_NEAR(module->clipDiode3.m_sharpness, 10.0, 1e-6);
    EXPECT_NEAR(module->lowPass1.frequency, 1500.0, 1e-3);
    EXPECT_NEAR(module->coupling1.frequency, 20.0, 1e-4);
    EXPECT_NEAR(module->outputHighPass.frequency, 60.0, 1e-4);
    EXPECT_NEAR(module->midEqualizer.gainDb, 8.0, 1e-6);
    EXPECT_NEAR(module->toneShelf.gainDb, 0.0, 1e-6);
    EXPECT_NEAR(module->toneShelf.frequency, 1500.0, 1e-3);
    // Without sag the drive is exactly 0 and the make-up exactly 1, so the supply stage adds no
    // gain of its own at the default.
    EXPECT_EQ(module->sagDrive, TypeParam(0));
    EXPECT_EQ(module->sagMakeUp, TypeParam(1));
    // The supply starts discharged.
    EXPECT_EQ(module->supply.m_stageLevel[0][0], TypeParam(0));
    EXPECT_EQ(module->supply.m_stageLevel[1][0], TypeParam(0));
}

TYPED_TEST(PedQtm03, GainMovesThePotsAndTheFilters)
{
    struct Case
    {
        float gain;
        double inputHz, shelfHz, shelfDb, lowPassHz, position1, position2;
    };
    // The values are linear in Gain: the input corner is 80 + 70 * gain, the shelf lies at 0.66 of
    // it with 6 - 0.4 * gain dB, and the low-passes are at 2000 - 100 * gain. For 4.5 that gives
    // 395 Hz, 260.7 Hz, 4.2 dB and 1550 Hz. The first pot stops at 0.5 from gain 4, and the second
    // leaves 0.5 only above gain 5.
    const Case cases[] = {
        {0.0f, 80.0, 52.8, 6.0, 2000.0, 0.1, 0.5},
        {10.0f, 780.0, 514.8, 2.0, 1000.0, 0.5, 1.0},
        {4.5f, 395.0, 260.7, 4.2, 1550.0, 0.5, 0.5},  // between 4 and 5 neither pot moves
        {25.0f, 780.0, 514.8, 2.0, 1000.0, 0.5, 1.0},  // held to the knob's range
    };
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gain);
        // Gains below 5 go in through the current id and the others through the old one, so the
        // table also shows that both ids drive the same knob.
        module->setFloat(c.gain < 5 ? OVX_PARAM_QTM03_GAIN : OVX_PARAM_QTM03_GAIN_OLD, c.gain);
        EXPECT_NEAR(module->inputHighPass.frequency, c.inputHz, 1e-3);
        EXPECT_NEAR(module->lowShelf.frequency, c.shelfHz, 1e-3);
        EXPECT_NEAR(module->lowShelf.gainDb, c.shelfDb, 1e-5);
        EXPECT_NEAR(module->lowPass2.frequency, c.lowPassHz, 1e-3);
        EXPECT_NEAR(module->lowPass3.frequency, c.lowPassHz, 1e-3);
        EXPECT_NEAR(module->gainPot1.m_mix, std::pow(0.01, 1.0 - c.position1), 1e-6);
        EXPECT_NEAR(module->gainPot2.m_mix, std::pow(0.01, 1.0 - c.position2), 1e-6);
    }
}

TYPED_TEST(PedQtm03, TurboToneSagAndTheLevelsCompensation)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    // Turbo lowers the mid equalizer by 1 dB a unit, from 8 to -2, and at 10 its boost is about 20
    // dB. The level gives back 5 dB of that.
    module->setFloat(OVX_PARAM_QTM03_TURBO, 10.0f);
    EXPECT_NEAR(module->midEqualizer.gainDb, -2.0, 1e-6);
    EXPECT_NEAR(module->turboBoost, 10.08, 0.01);
    EXPECT_NEAR(module->outputGain, dbGain(-11.0 - 5.0), 1e-6);
    module->setFloat(OVX_PARAM_QTM03_TURBO_OLD, 0.0f);
    // Turbo has to be back at 0 first, or its share would still be in the level. What remains is
    // -8 - 4 = -12 dB.
    module->setFloat(OVX_PARAM_QTM03_GAIN, 4.0f);
    EXPECT_NEAR(module->outputGain, dbGain(-12.0), 1e-6);

    struct Tone
    {
        float tone;
        double gainDb, frequency;
    };
    // The shelf gain is 2 * (tone - 5) dB and its corner 2000 - 100 * tone, so tone 5 is flat at
    // 1500 Hz.
    for (const Tone& t : {Tone{5.0f, 0.0, 1500.0}, Tone{0.0f, -10.0, 2000.0}, Tone{10.0f, 10.0, 1000.0}})
    {
        module->setFloat(OVX_PARAM_QTM03_TONE_OLD, t.tone);
        EXPECT_NEAR(module->toneShelf.gainDb, t.gainDb, 1e-6) << t.tone;
        EXPECT_NEAR(module->toneShelf.frequency, t.frequency, 1e-3) << t.tone;
    }
    module->setFloat(OVX_PARAM_QTM03_SAG, 10.0f);
    EXPECT_EQ(module->sagDrive, TypeParam(25));
    EXPECT_NEAR(module->sagMakeUp, 2.168, 1e-3);
    // The most negative float must bring the output gain to exactly 0, with no NaN on the way.
    module->setFloat(OVX_PARAM_QTM03_LEVEL_OLD, -3.4028235e38f);
    EXPECT_EQ(module->outputGain, TypeParam(0));
}

// Mix 0: 10 x the input x the output gain, from the first sample; with Mix 100 the first sample of
// the distorted path is 0, the supply being discharged, and the sound swells in as it charges.
TYPED_TEST(PedQtm03, TheDryPathIsThereAtOnceTheDistortedPathSwellsIn)
{
    Rig<TypeParam> rig(48000.0f);
    auto dry = this->prepared(rig);
    dry->setFloat(OVX_PARAM_QTM03_MIX, 0.0f);
    const auto in = ovxTestSignals::sine(220.0, 0.5, 48000.0, 2000);
    const auto clean = ovxRunModule(*dry, in);
    EXPECT_NEAR(10.0 * double(dry->outputGain), 2.806, 1e-3);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(double(clean[i]), double(TypeParam(in[i])) * 10.0 * double(dry->outputGain), 1e-6) << i;

    // A second module is used because the dry run has already passed sound through the first one,
    // and this part needs an empty supply.
    auto wet = this->prepared(rig);
    const auto loud = ovxTestSignals::sine(220.0, 0.5, 48000.0, 96000);
    const auto out = ovxRunModule(*wet, loud);
    EXPECT_EQ(out[0], TypeParam(0));
    // The peak of the first 2400 samples is set against the peak from sample 72000 on, when the
    // supply has charged. A swell of more than ten times is required.
    double early = 0, late = 0;
    for (std::size_t i = 0; i < 2400; ++i)
        early = std::max(early, std::fabs(double(out[i])));
    for (std::size_t i = 72000; i < out.size(); ++i)
        late = std::max(late, std::fabs(double(out[i])));
    EXPECT_GT(late, 10.0 * early);
    EXPECT_GT(wet->supply.m_stageLevel[0][0], TypeParam(0.9)) << "Sag 0 never drains the supply";
}

// Sag drains the supply under a loud signal.
TYPED_TEST(PedQtm03, SagDrainsTheSupply)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    module->setFloat(OVX_PARAM_QTM03_SAG, 10.0f);
    module->setFloat(OVX_PARAM_QTM03_GAIN, 10.0f);
    // The run is as long as the one in the swell test, where the supply ended above 0.9 with Sag
    // 0. Ending below 0.9 here is therefore the work of the sag and not of a charge still under
    // way.
    ovxRunModule(*module, ovxTestSignals::sine(110.0, 0.9, 48000.0, 96000));
    EXPECT_LT(module->supply.m_stageLevel[0][0], TypeParam(0.9));
    EXPECT_GT(module->supply.m_stageLevel[0][0], TypeParam(0));
}

TYPED_TEST(PedQtm03, ParametersStoreRawValuesAndReadSanitisedOnes)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    // The value is set through one Tone id and read through the old one. Infinity becomes 0.5, and
    // 2 * (0.5 - 5) gives the -9 dB expected of the shelf.
    module->setFloat(OVX_PARAM_QTM03_TONE, std::numeric_limits<float>::infinity());
    float read = 0.0f;
    EXPECT_TRUE(module->getFloat(OVX_PARAM_QTM03_TONE_OLD, &read));
    EXPECT_EQ(read, 0.5f);
    EXPECT_NEAR(module->toneShelf.gainDb, -9.0, 1e-6);
    // setFloat leaves the raw number in the block, but a prepare writes the usable value back into
    // it, so the block holds 0.5 afterwards.
    module->unprepare();
    module->prepare();
    EXPECT_EQ(module->presetBlock().tone, 0.5f);
    for (int id : {237, 238, 239, 2, 153})
    {
        read = 4.0f;
        EXPECT_FALSE(module->getFloat(id, &read)) << id;
        EXPECT_EQ(read, 4.0f);
        EXPECT_FALSE(module->setFloat(id, 1.0f)) << id;
    }
}

TYPED_TEST(PedQtm03, ResetWritesTheSixDefaultsOnly)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Pedal>("ped_qtm03");
    const ovxBytes defaults = ovxPresetBlockOf(*module);
    // The fill pattern marks the bytes the reset does not touch: the first 24 must return to their
    // defaults and the other 128 must keep 0x21.
    module->setPresetBlock(ovxBytes(152, 0x21).data(), 152);
    module->setPresetBlock(nullptr, 0);
    const ovxBytes reset = ovxPresetBlockOf(*module);
    EXPECT_TRUE(std::equal(defaults.begin(), defaults.begin() + 24, reset.begin()));
    EXPECT_TRUE(std::all_of(reset.begin() + 24, reset.end(), [](unsigned char b) { return b == 0x21; }));
}

TYPED_TEST(PedQtm03, BlockSurvivesProgramChunkAndBank)
{
    ovxBytes block(152);
    // The bytes behind the knobs get a varying pattern, and the six knobs get values other than
    // their defaults, so a block that was reset or cut short on the way cannot pass.
    for (std::size_t i = 24; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(13 * i);
    const float fields[6] = {6.0f, 2.0f, 4.5f, 7.0f, 90.0f, 5.0f};
    for (std::size_t i = 0; i < 6; ++i)
        ovxPutFloat(block, 4 * i, fields[i]);
    expectBlockSurvivesChunkAndBank<TypeParam>("ped_qtm03", block);
}

// Golden: the default pedal, then gain 7, turbo 4, sag 6, tone 6.5, level 4 dB and mix 90.
TYPED_TEST(PedQtm03, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("ped_qtm03", "", nullptr));
    // All six knobs leave their defaults here, which brings in the sag, the turbo and the clean
    // path that the default run leaves out.
    EXPECT_TRUE(matchesGolden<TypeParam>("ped_qtm03", "set", [](Module<TypeParam>& m) {
        m.setFloat(OVX_PARAM_QTM03_GAIN, 7.0f);
        m.setFloat(OVX_PARAM_QTM03_TURBO, 4.0f);
        m.setFloat(OVX_PARAM_QTM03_SAG, 6.0f);
        m.setFloat(OVX_PARAM_QTM03_TONE, 6.5f);
        m.setFloat(OVX_PARAM_QTM03_LEVEL, 4.0f);
        m.setFloat(OVX_PARAM_QTM03_MIX, 90.0f);
    }));
}

TYPED_TEST(PedQtm03, HostileBlocksGiveFiniteBoundedSound)
{
    // The offsets are the six knobs, the first word behind them and the last word of the 152-byte
    // block.
    expectHostileBlocksStayFinite<TypeParam>("ped_qtm03", {0, 4, 8, 12, 16, 20, 24, 148}, 300.0);
}
