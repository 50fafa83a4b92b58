// Slope-limiting drive pedal: gains and level at their worked values, the rate factors, the diodes,
// the feedback, the two half-waves of the second stage, the block, golden outputs and damaged blocks.

#include "ped_qtm04.h"
#include "stompbox_test_support.h"

#include <cmath>

using namespace stompbox_test;

namespace
{
template <typename T>
class PedQtm04 : public ::testing::Test
{
protected:
    using Pedal = ped_qtm04<T, ovxQualityMode<T>>;

    std::unique_ptr<Pedal> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Pedal>("ped_qtm04");
        module->prepare();
        return module;
    }
    static double rate(double host) { return ovxQualityMode<T> ? 4.0 * host : host; }
};
TYPED_TEST_SUITE(PedQtm04, ovxSampleTypes);

double dbGain(double db) { return std::exp(db / 8.656); }
}  // namespace

TYPED_TEST(PedQtm04, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Pedal>("ped_qtm04");
    ovxBytes expected(148, 0);
    const float fields[5] = {3.0f, 3.0f, 100.0f, 0.0f, -0.5f};
    for (std::size_t i = 0; i < 5; ++i)
        ovxPutFloat(expected, 4 * i, fields[i]);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
    EXPECT_EQ(module->getModulePresetSize(OVX_PRESET_KIND_MODULE), 156);
    EXPECT_EQ(module->getModulePresetSize(OVX_PRESET_KIND_CHAIN), 192);
}

TYPED_TEST(PedQtm04, PrepareSetsTheStagesAndTheGains)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    EXPECT_NEAR(module->outputGain, 1.1225, 1e-4);  // e^(1 / 8.656)
    EXPECT_NEAR(module->preFactor, 0.3, 1e-7);
    EXPECT_NEAR(module->postFactor, 0.3, 1e-7);
    EXPECT_EQ(module->wet, TypeParam(1));
    EXPECT_EQ(module->dry, TypeParam(0));
    EXPECT_NEAR(module->feedbackFactor, -0.5, 1e-7);
    EXPECT_NEAR(module->inputHighPass.frequency, 72.0, 1e-4);
    EXPECT_NEAR(module->outputLowPass.frequency, 2300.0, 1e-3);
    EXPECT_NEAR(module->bandLimiter.highPass.frequency, 420.0, 1e-3);
    EXPECT_NEAR(module->bandLimiter.lowPass.frequency, 16000.0, 1e-2);
    EXPECT_NEAR(module->bandLimiter.lowPass.q, 0.7, 1e-6);
    EXPECT_NEAR(module->clipDiodeA.m_threshold, 0.5, 1e-7);
    EXPECT_NEAR(module->clipDiodeB.m_sharpness, 2.5, 1e-7);
    EXPECT_NEAR(module->slopeDiode.m_threshold, 0.48, 1e-7);
    EXPECT_NEAR(module->slopeDiode.m_sharpness, 25.0, 1e-6);
}

// At 44.1 kHz both ratios are 1 and the leak is 0.999; at 88.2 kHz the ratios are 2 and 0.5 and the
// leak 0.999^0.5.
TYPED_TEST(PedQtm04, RateFactorsOfTheFirstStage)
{
    for (double fs : {44100.0, 88200.0})
    {
        Rig<TypeParam> rig(static_cast<float>(ovxQualityMode<TypeParam> ? fs / 4 : fs));
        auto module = this->prepared(rig);
        EXPECT_NEAR(module->bandLimiter.rateRatio, fs / 44100.0, 1e-7);
        EXPECT_NEAR(module->bandLimiter.inverseRateRatio, 44100.0 / fs, 1e-7);
        EXPECT_NEAR(module->bandLimiter.leakShort, std::pow(0.999, 44100.0 / fs), 1e-7);
    }
}

TYPED_TEST(PedQtm04, GainsTakeTheirShareOffTheLevel)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    struct Case
    {
        float pre, post, level;
        double gainDb;
    };
    for (const Case& c : {Case{3, 3, 0, 1.0}, Case{4, 3, 0, 0.5}, Case{4, 4, 0, 0.0}, Case{10, 10, 6, 0.0},
                          Case{0, 0, -32, -28.0}})
    {
        SCOPED_TRACE(testing::Message() << c.pre << " " << c.post << " " << c.level);
        module->setFloat(OVX_PARAM_QTM04_LEVEL, c.level);
        module->setFloat(OVX_PARAM_QTM04_PRE, c.pre);
        module->setFloat(OVX_PARAM_QTM04_POST, c.post);
        EXPECT_NEAR(module->outputGain, dbGain(c.gainDb), dbGain(c.gainDb) * 1e-6);
    }
    module->setFloat(OVX_PARAM_QTM04_LEVEL, -3.4028235e38f);
    EXPECT_EQ(module->outputGain, TypeParam(0));
}

// Mix 0: the input times 2 times the output gain.
TYPED_TEST(PedQtm04, MixZeroGivesTheDryPathTimesTwo)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    module->setFloat(OVX_PARAM_QTM04_MIX, 0.0f);
    const auto in = ovxTestSignals::pluck(98.0, 0.7, 48000.0, 3000);
    const auto out = ovxRunModule(*module, in);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(double(out[i]), double(TypeParam(in[i])) * 2.0 * double(module->outputGain), 1e-6) << i;
}

// Where the diodes are linear both half-waves of the second stage leave with the slope 0.5: a quiet
// sine comes out symmetric.
TYPED_TEST(PedQtm04, BothHalvesOfTheSecondStageHaveTheSameSmallSignalSlope)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    module->setFloat(OVX_PARAM_QTM04_FEEDBACK, 0.0f);
    const auto out = ovxRunModule(*module, ovxTestSignals::sine(1000.0, 0.001, 48000.0, 48000));
    double top = 0, bottom = 0;
    for (std::size_t i = 24000; i < out.size(); ++i)
    {
        top = std::max(top, double(out[i]));
        bottom = std::min(bottom, double(out[i]));
    }
    EXPECT_GT(top, 1e-4);
    EXPECT_NEAR(-bottom / top, 1.0, 0.05);
}

// The second stage clips its two halves at different heights, so a loud note is lopsided; what
// leaves the pedal still swings about zero. A 220 Hz note at half and full scale, at the default
// and the top pre gain: its mean over whole periods stays within a thousandth of full scale (the
// lopsided clip alone left -0.034 at the default gain and -0.152 at the top, with peaks of 0.8 and
// 1.3).
TYPED_TEST(PedQtm04, ALoudNoteLeavesWithoutAnOffset)
{
    struct Case
    {
        float preGain;
        double amplitude;
    };
    const Case cases[] = {{3.0f, 0.5}, {3.0f, 1.0}, {10.0f, 0.5}, {10.0f, 1.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pre gain " << c.preGain << ", amplitude " << c.amplitude);
        Rig<TypeParam> rig(48000.0f);
        auto module = this->prepared(rig);
        module->setFloat(OVX_PARAM_QTM04_PRE, c.preGain);
        const double fs = this->rate(48000.0);
        const auto out = ovxRunModule(*module, ovxTestSignals::sine(220.0, c.amplitude, fs, std::size_t(fs)));
        // The last quarter second: 55 whole periods.
        const std::size_t from = out.size() - std::size_t(fs / 4);
        double sum = 0, peak = 0;
        for (std::size_t i = from; i < out.size(); ++i)
        {
            sum += double(out[i]);
            peak = std::max(peak, std::fabs(double(out[i])));
        }
        EXPECT_GT(peak, 0.3);
        EXPECT_NEAR(sum / double(out.size() - from), 0.0, 1e-3);
    }
}

// Feedback: 0 runs the stage open loop, a negative factor takes the stage's own output off its input.
TYPED_TEST(PedQtm04, FeedbackIsHeldToItsRangeAndClearedByAPrepare)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    module->setFloat(OVX_PARAM_QTM04_FEEDBACK, 5.0f);
    EXPECT_EQ(module->feedbackFactor, TypeParam(1));
    EXPECT_EQ(module->presetBlock().feedback, 5.0f);
    module->setFloat(OVX_PARAM_QTM04_FEEDBACK, -1e30f);
    EXPECT_EQ(module->feedbackFactor, TypeParam(-1));
    ovxRunModule(*module, ovxTestSignals::sine(300.0, 0.5, 48000.0, 2000));
    EXPECT_NE(module->feedbackMemory.front(0), TypeParam(0));
    module->unprepare();
    module->prepare();
    EXPECT_EQ(module->feedbackMemory.front(0), TypeParam(0));
    EXPECT_EQ(module->bandLimiter.integratorState[0], TypeParam(0));
    EXPECT_EQ(module->presetBlock().feedback, -1e30f);  // the block keeps it, the stage holds it
    EXPECT_EQ(module->feedbackFactor, TypeParam(-1));
}

TYPED_TEST(PedQtm04, ParametersStoreRawValuesAndReadSanitisedOnes)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    module->setFloat(OVX_PARAM_QTM04_PRE, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(module->presetBlock().preGain));
    float read = 0.0f;
    EXPECT_TRUE(module->getFloat(OVX_PARAM_QTM04_PRE, &read));
    EXPECT_EQ(read, 0.5f);
    EXPECT_NEAR(module->preFactor, 0.05, 1e-7);
    module->unprepare();
    module->prepare();
    EXPECT_EQ(module->presetBlock().preGain, 0.5f);
    for (int id : {237, 238, 239, 240, 28, 141})
    {
        read = 3.0f;
        EXPECT_FALSE(module->getFloat(id, &read)) << id;
        EXPECT_EQ(read, 3.0f);
        EXPECT_FALSE(module->setFloat(id, 1.0f)) << id;
    }
}

TYPED_TEST(PedQtm04, ResetWritesTheFiveDefaultsOnly)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Pedal>("ped_qtm04");
    const ovxBytes defaults = ovxPresetBlockOf(*module);
    module->setPresetBlock(ovxBytes(148, 0x19).data(), 148);
    module->setPresetBlock(nullptr, 0);
    const ovxBytes reset = ovxPresetBlockOf(*module);
    EXPECT_TRUE(std::equal(defaults.begin(), defaults.begin() + 20, reset.begin()));
    EXPECT_TRUE(std::all_of(reset.begin() + 20, reset.end(), [](unsigned char b) { return b == 0x19; }));
}

TYPED_TEST(PedQtm04, BlockSurvivesProgramChunkAndBank)
{
    ovxBytes block(148);
    for (std::size_t i = 20; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(7 * i);
    const float fields[5] = {6.0f, 2.5f, 60.0f, -4.0f, 0.25f};
    for (std::size_t i = 0; i < 5; ++i)
        ovxPutFloat(block, 4 * i, fields[i]);
    expectBlockSurvivesChunkAndBank<TypeParam>("ped_qtm04", block);
}

// Golden: the default pedal, then pre gain 8, post gain 6, feedback 0.3, level -3 dB and mix 85.
TYPED_TEST(PedQtm04, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("ped_qtm04", "", nullptr));
    EXPECT_TRUE(matchesGolden<TypeParam>("ped_qtm04", "set", [](Module<TypeParam>& m) {
        m.setFloat(OVX_PARAM_QTM04_PRE, 8.0f);
        m.setFloat(OVX_PARAM_QTM04_POST, 6.0f);
        m.setFloat(OVX_PARAM_QTM04_FEEDBACK, 0.3f);
        m.setFloat(OVX_PARAM_QTM04_LEVEL, -3.0f);
        m.setFloat(OVX_PARAM_QTM04_MIX, 85.0f);
    }));
}

TYPED_TEST(PedQtm04, HostileBlocksGiveFiniteBoundedSound)
{
    expectHostileBlocksStayFinite<TypeParam>("ped_qtm04", {0, 4, 8, 12, 16, 20, 144}, 300.0);
}
