// The two-channel amplifier amp_06: its block and defaults, the parameters at their worked values,
// the output level law, the tremolo table, what a prepare computes, the tweak pages, the two
// channels and the tremolo heard, gain raising the harmonics, the block through programs and
// banks, golden outputs and damaged blocks.

#include "amp_06.h"
#include "amp_test_support.h"
#include "ovxTweakPages.h"

#include <algorithm>
#include <cmath>

using namespace amp_test;

namespace
{
template <typename T>
class Amp06 : public ::testing::Test
{
protected:
    using Amp = amp_06<T, ovxQualityMode<T>>;

    std::unique_ptr<Amp> created(Rig<T>& rig) { return rig.template create<Amp>("amp_06"); }
};
TYPED_TEST_SUITE(Amp06, ovxSampleTypes);

double dbGain(double db) { return std::exp(db / 8.656); }
}  // namespace

TYPED_TEST(Amp06, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->presetDataSize(), 1752);
    EXPECT_STREQ(amp->moduleName(), "amp_06");
    EXPECT_EQ(amp->moduleCategory(), 4);
    EXPECT_EQ(amp->maxChannels(), 1);
    EXPECT_EQ(amp->getDefaultCabinetFile(), "Marrick Collection/1972/u87.ewav");

    const ovxBytes b = ovxPresetBlockOf(*amp);
    ASSERT_EQ(b.size(), 1752u);
    struct Field
    {
        std::size_t at;
        float value;
    };
    const Field floats[] = {
        {0, 5.0f}, {4, 5.0f}, {548, 10.0f}, {552, 5.0f}, {556, 5.0f}, {560, 5.0f}, {564, 0.0f}, {1320, 0.0f},
        {1324, 6.0f}, {1328, 0.0f}, {1440, 1.0f}, {1444, 1.0f},
        // Channel II's input triode (v3.5 defaults of a 12AX7, then its circuit).
        {8 + 4, 103.44f}, {8 + 40, 360.0f}, {8 + 88, 1.6f}, {8 + 92, 10.0f}, {8 + 96, 150.0f}, {8 + 112, 68.0f},
        // Channel I: a copy with its own plate load and attenuation.
        {188 + 4, 103.44f}, {188 + 40, 360.0f}, {188 + 96, 100.0f}, {188 + 116, -2.0f}, {188 + 112, 68.0f},
        // The shared triode and the phase inverter (v3 defaults).
        {368 + 4, 100.0f}, {368 + 40, 380.0f}, {368 + 92, 0.0f}, {368 + 112, 170.0f}, {368 + 88, 1.0f},
        {700 + 40, 380.0f}, {700 + 96, 82.0f}, {700 + 112, 27.0f}, {880 + 96, 100.0f}, {880 + 112, 27.0f},
        {1060 + 40, 440.0f},
        // Supply, transformer.
        {1240 + 8, 0.01f}, {1240 + 12, 0.0002f}, {1240 + 16, 15.0f}, {1240 + 24, 0.1f},
        {1364 + 4, 10.0f}, {1364 + 8, 12000.0f}, {1364 + 12, 0.05f}, {1364 + 16, -1.0f}, {1364 + 20, 0.0003f},
    };
    for (const Field& f : floats)
        EXPECT_EQ(ovxFloatAt(b, f.at), f.value) << "byte " << f.at;
    const std::pair<std::size_t, std::int32_t> ints[] = {
        {568, 4},      {8, 1},          {8 + 152, 35},   {188 + 152, 35}, {368 + 124, 2006}, {700 + 124, 2006},
        {880 + 124, 2006}, {1060, 13},  {1060 + 60, 2},  {1240, 2},       {1240 + 4, 0},     {1240 + 20, 2006},
        {1364, 5},     {1324 + 20, 2006}, {1444 + 220, 0}, {1444 + 232, 0},
    };
    for (const auto& [at, value] : ints)
        EXPECT_EQ(ovxIntAt(b, at), value) << "byte " << at;
    for (std::size_t at = 1688; at < 1752; ++at)
        EXPECT_EQ(b[at], 0) << "reserved byte " << at;
}

TYPED_TEST(Amp06, ParametersAnswerTheirDefaultsAndRefuseOtherIds)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    const std::pair<int, float> defaults[] = {{1, 5.0f},   {2, 5.0f},   {3, 5.0f},   {106, 5.0f}, {107, 5.0f},
                                              {244, 5.0f}, {245, 5.0f}, {246, 5.0f}, {23, 10.0f}, {28, 0.0f},
                                              {199, 0.0f}, {166, 0.0f}, {247, 0.0f}, {248, 0.0f}, {167, 6.0f}};
    for (const auto& [id, value] : defaults)
    {
        float f = -1.0f;
        EXPECT_TRUE(amp->getFloat(id, &f)) << id;
        EXPECT_EQ(f, value) << id;
    }
    const ovxBytes before = ovxPresetBlockOf(*amp);
    float f = 42.0f;
    EXPECT_FALSE(amp->setFloat(108, 3.0f));
    EXPECT_FALSE(amp->getFloat(108, &f));
    EXPECT_EQ(f, 42.0f);
    EXPECT_EQ(ovxPresetBlockOf(*amp), before);
}

TYPED_TEST(Amp06, OutputGainFollowsTheLouderVolume)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    struct Case
    {
        float gain1, gain2, level, expected;
    };
    const Case cases[] = {
        {5, 5, 0, 0.00737f}, {10, 5, 0, 0.00552f}, {5, 10, 0, 0.00552f}, {0, 0, 0, 0.00984f},
        {7, 5, 0, static_cast<float>(dbGain(-43.5))}, {5, 5, 12, static_cast<float>(dbGain(12 - 42.5))},
    };
    for (const Case& c : cases)
    {
        amp->setFloat(106, c.gain1);
        amp->setFloat(107, c.gain2);
        amp->setFloat(248, c.level);
        EXPECT_NEAR(amp->m_outputGain, c.expected, 1e-5) << c.gain1 << " " << c.gain2 << " " << c.level;
    }
    // A damaged level or volume gives a finite gain; the lowest float is silence.
    amp->setFloat(106, -3e38f);
    EXPECT_TRUE(std::isfinite(static_cast<double>(amp->m_outputGain)));
    amp->setFloat(106, 5.0f);
    amp->setFloat(248, 3e38f);
    EXPECT_TRUE(std::isfinite(static_cast<double>(amp->m_outputGain)));
    amp->setFloat(248, -3.4028235e38f);
    EXPECT_EQ(amp->m_outputGain, TypeParam(0));
    // NaN is stored, used as 0.5 dB and answered as 0.5.
    amp->setFloat(248, std::nanf(""));
    EXPECT_TRUE(std::isnan(ovxFloatAt(ovxPresetBlockOf(*amp), 1320)));
    EXPECT_NEAR(amp->m_outputGain, dbGain(0.5 - 42.5), 1e-6);
    float f = 0;
    amp->getFloat(248, &f);
    EXPECT_EQ(f, 0.5f);
}

TYPED_TEST(Amp06, TremoloDepthRefillsTheTableAndSpeedSetsTheIncrement)
{
    Rig<TypeParam> rig(48000.0f);
    auto amp = this->created(rig);
    amp->prepare();
    amp->setFloat(166, 0.0f);
    for (TypeParam v : amp->m_tremolo.lfo.table)
        EXPECT_EQ(v, TypeParam(1));
    amp->setFloat(166, 10.0f);
    const auto [lo, hi] = std::minmax_element(std::begin(amp->m_tremolo.lfo.table), std::end(amp->m_tremolo.lfo.table));
    EXPECT_NEAR(*lo, 0.25, 1e-6);
    EXPECT_NEAR(*hi, 1.0, 1e-6);
    // A prepare keeps the knob's law.
    amp->unprepare();
    amp->prepare();
    const auto [lo2, hi2] =
        std::minmax_element(std::begin(amp->m_tremolo.lfo.table), std::end(amp->m_tremolo.lfo.table));
    EXPECT_NEAR(*lo2, 0.25, 1e-6);
    EXPECT_NEAR(*hi2, 1.0, 1e-6);
    amp->setFloat(167, 3.0f);
    EXPECT_NEAR(amp->m_tremolo.increment, 3.0 * 256.0 / amp->getHostSampleRate(), 1e-9);
}

TYPED_TEST(Amp06, PrepareWritesTheSupplyRatioAndNormalisesTheFeedbackLoop)
{
    Rig<TypeParam> rig(48000.0f);
    auto amp = this->created(rig);
    amp->prepare();
    const ovxBytes b = ovxPresetBlockOf(*amp);
    for (std::size_t record : {8u, 188u, 368u, 700u, 880u, 1060u})
        EXPECT_EQ(ovxFloatAt(b, record + 36), 0.95f) << record;
    const double loop = amp->m_outputStage.getGain() * (amp->m_ltpPositive.getGain() + amp->m_ltpNegative.getGain());
    EXPECT_NEAR(amp->m_feedbackGain, 1.386 / loop, 1e-6 / loop);
    EXPECT_EQ(amp->m_drive, TypeParam(1));
    EXPECT_NEAR(amp->m_outputGain, 0.00737, 1e-5);

    // Without feedback the stored feedback signal stays 0.
    amp->setFloat(107, 5.0f);
    std::memset(&amp->m_feedbackGain, 0, sizeof amp->m_feedbackGain);
    const std::vector<std::vector<double>> in(1, ovxTestSignals::sine(200.0, 0.5, 48000.0, 512));
    ovxRunModuleChannels<TypeParam, ovxQualityMode<TypeParam>>(*amp, in, 128);
    EXPECT_EQ(amp->m_feedbackSignal[0], TypeParam(0));
}

TYPED_TEST(Amp06, ThirteenTweakPagesInTheirColumns)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    tweakModuleDialog dialog;
    dialog.advanceColumn();  // the dialog's input picture stands in column 0
    ASSERT_TRUE(amp->buildTweakPages(&dialog));
    const auto& pages = dialog.pages();
    ASSERT_EQ(pages.size(), 13u);
    struct Expected
    {
        int kind;
        const char* caption;
        int column;
        const char* picture;
    };
    const Expected expected[] = {
        {OVX_TWEAK_TUBE, "Input stage (Channel I)", 1, "tweak_tube_v2.png"},
        {OVX_TWEAK_TUBE, "Input stage (Channel II)", 1, "tweak_tube_v2.png"},
        {OVX_TWEAK_TUBE, "Triode", 2, "tweak_tube_v2.png"},
        {OVX_TWEAK_PICTURE, "", 3, "tweak_arrow_right.png"},
        {OVX_TWEAK_TONESTACK, "Tonestack", 4, "tweak_tonestack.png"},
        {OVX_TWEAK_PICTURE, "", 5, "tweak_arrow_right.png"},
        {OVX_TWEAK_TUBE, "LTP (Positive input)", 6, "tweak_tube_v2.png"},
        {OVX_TWEAK_TUBE, "LTP (Negative input)", 6, "tweak_tube_v2.png"},
        {OVX_TWEAK_TUBE, "Output stage", 7, "tweak_pentode.png"},
        {OVX_TWEAK_POWER_SUPPLY, "Power supply", 8, "tweak_rectifier.png"},
        {OVX_TWEAK_TRANSFORMER, "Output transformer", 8, "tweak_transformer.png"},
        {OVX_TWEAK_NFB, "Feedback loop (NFB)", 8, "tweak_nfb.png"},
        {OVX_TWEAK_SIGNAL_IO, "Signal input / output", 8, "tweak_signalio.png"},
    };
    for (std::size_t i = 0; i < 13; ++i)
    {
        EXPECT_EQ(pages[i].kind, expected[i].kind) << i;
        EXPECT_EQ(pages[i].caption, expected[i].caption) << i;
        EXPECT_EQ(pages[i].column, expected[i].column) << i;
        EXPECT_EQ(pages[i].picture, expected[i].picture) << i;
    }
    const Amp06PresetBlock& b = amp->presetBlock();
    EXPECT_EQ(pages[0].tubeRecord, &b.tubeChannel1);
    EXPECT_EQ(pages[0].tube, &amp->m_inputStage1);
    EXPECT_EQ(pages[4].tonestackRecord, &b.tonestack);
    EXPECT_EQ(pages[9].supplyRecord, &b.powerSupply);
    EXPECT_EQ(pages[11].feedback, &b.feedback);
    EXPECT_EQ(pages[12].signalRecord, &b.signalIO);
}

TYPED_TEST(Amp06, DefaultsTwiceGiveOneBlockAndKeepUnnamedBytes)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    ovxBytes block = ovxPresetBlockOf(*amp);
    // Unnamed bytes: the tone-stack record from its byte 20, the tremolo's bytes 8..19, reserved.
    block[552 + 30] = 0x5a;
    block[1324 + 9] = 0x5b;
    block[1700] = 0x5c;
    amp->setPresetBlock(block.data(), static_cast<int>(block.size()));
    amp->setPresetBlock(nullptr, 0);
    const ovxBytes once = ovxPresetBlockOf(*amp);
    amp->setPresetBlock(nullptr, 0);
    EXPECT_EQ(ovxPresetBlockOf(*amp), once);
    EXPECT_EQ(once, block);
}

// The two channels and the tremolo, heard: each volume alone sets its channel's level; Channel
// II's tremolo swings its level at the set speed; Channel I is darker (its low shelf).
TYPED_TEST(Amp06, ChannelsAndTremoloHeard)
{
    const auto level = [](float g1, float g2, float depth) {
        return playSine<TypeParam>(
            "amp_06",
            [&](Module<TypeParam>& m) {
                m.setFloat(106, g1);
                m.setFloat(107, g2);
                m.setFloat(166, depth);
                m.setFloat(167, 5.0f);
            },
            110.0, 0.05, 1.0);
    };
    // The log pots leave a hundredth of a channel at 0, and the output level rises as the louder
    // volume falls: each channel turned up is still clearly louder than both at 0.
    const std::vector<float> none = level(0, 0, 0);
    const std::vector<float> one = level(6, 0, 0);
    const std::vector<float> two = level(0, 6, 0);
    EXPECT_GT(peak(one), 2.0 * peak(none));
    EXPECT_GT(peak(two), 2.0 * peak(none));
    // Channel II has the higher plate load and no attenuation: the hotter input.
    EXPECT_GT(harmonicAmplitude(two, 110, 48000, 1), harmonicAmplitude(one, 110, 48000, 1));

    const std::vector<float> trem = level(0, 6, 10);
    const std::vector<double> e = envelope(trem, 480);  // 10 ms windows: 20 per LFO period
    const auto [lo, hi] = std::minmax_element(e.begin() + 40, e.end());
    EXPECT_LT(*lo, 0.85 * *hi);
    const std::vector<double> steady = envelope(two, 480);
    const auto [lo0, hi0] = std::minmax_element(steady.begin() + 40, steady.end());
    EXPECT_GT(*lo0, 0.9 * *hi0);
}

TYPED_TEST(Amp06, GainRaisesTheHarmonics)
{
    const auto thd = [](float volume) {
        return harmonicRatio(playSine<TypeParam>(
                              "amp_06",
                              [&](Module<TypeParam>& m) {
                                  m.setFloat(106, volume);
                                  m.setFloat(107, 0.0f);
                              },
                              110.0, 0.25, 0.5),
                          110.0, 48000.0);
    };
    const double low = thd(1.0f), mid = thd(5.0f), high = thd(10.0f);
    EXPECT_LT(low, mid);
    EXPECT_LT(mid, high);
    EXPECT_LT(low, 0.02);
    EXPECT_GT(high, 0.1);
}

TYPED_TEST(Amp06, BlockSurvivesProgramChunkAndBank)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    ovxBytes block = ovxPresetBlockOf(*amp);
    ovxPutFloat(block, 0, 3.25f);
    ovxPutFloat(block, 1320, -6.5f);
    // The engine prepares the module it inserts, which writes the supply's ratio into the records.
    for (std::size_t record : {8u, 188u, 368u, 700u, 880u, 1060u})
        ovxPutFloat(block, record + 36, 0.95f);
    block[1700] = 7;
    ovxExpectBlockSurvivesChunkAndBank<TypeParam, ovxQualityMode<TypeParam>>("amp_06", block, "Amps", 65);
}

TYPED_TEST(Amp06, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("amp_06", "", {}, 1e-4, "amps_f"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "amp_06", "lead",
        [](Module<TypeParam>& m) {
            m.setFloat(106, 10.0f);
            m.setFloat(107, 8.0f);
            m.setFloat(166, 6.0f);
        },
        1e-4, "amps_f"));
}

TYPED_TEST(Amp06, HostileBlocksGiveFiniteBoundedSound)
{
    std::vector<std::size_t> offsets = {0, 4, 548, 552, 556, 560, 564, 568, 1320, 1324, 1328, 1344, 1440, 1444};
    for (std::size_t record : {8u, 188u, 368u, 700u, 880u, 1060u})
        for (std::size_t field : {0u, 4u, 8u, 24u, 36u, 40u, 60u, 88u, 96u, 116u, 144u})
            offsets.push_back(record + field);
    for (std::size_t field : {0u, 8u, 12u, 16u, 20u, 24u})
        offsets.push_back(1240 + field);
    for (std::size_t field : {0u, 4u, 8u, 12u, 16u, 20u})
        offsets.push_back(1364 + field);
    // A tube record's attenuation after its stage is held by the stage itself (to +-120 dB), so a
    // damaged output stage can be very loud, never infinite.
    expectHostileBlocksStayFinite<TypeParam>("amp_06", offsets, 1e6);
}

// The Channel I shelf follows the engine's rate at every prepare, as every other filter does (not
// only when the block is reset to its defaults).
TYPED_TEST(Amp06, TheChannelIShelfFollowsTheRate)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    amp->prepare();
    const TypeParam first = amp->m_channel1Shelf.sampleRate;
    EXPECT_EQ(first, TypeParam(amp->getHostSampleRate()));
    amp->unprepare();
    rig.engine.setExternalSampleRate(96000.0f);
    rig.engine.prepareProcessing();
    amp->prepare();
    EXPECT_EQ(amp->m_channel1Shelf.sampleRate, TypeParam(amp->getHostSampleRate()));
    EXPECT_NE(amp->m_channel1Shelf.sampleRate, first);
    EXPECT_EQ(amp->m_inputShelf.sampleRate, amp->m_channel1Shelf.sampleRate);
    EXPECT_NEAR(amp->m_channel1Shelf.frequency, 1540.0, 1e-3);
    EXPECT_NEAR(amp->m_channel1Shelf.gainDb, -6.0, 1e-6);
}
