// The bass-and-guitar amplifier amp_08: its block and defaults, the controls addressing the selected
// channel, the switches, the output level over the selected volume, what a prepare computes, the
// tweak pages, the channels heard, gain raising the harmonics, the block through programs and
// banks, golden outputs, damaged blocks, and the power section at rest in silence.

#include "amp_08.h"
#include "amp_test_support.h"
#include "ovxSilenceFloor.h"
#include "ovxTweakPages.h"

#include <cmath>

using namespace amp_test;

namespace
{
template <typename T>
class Amp08 : public ::testing::Test
{
protected:
    using Amp = amp_08<T, ovxQualityMode<T>>;

    std::unique_ptr<Amp> created(Rig<T>& rig) { return rig.template create<Amp>("amp_08"); }
};
TYPED_TEST_SUITE(Amp08, ovxSampleTypes);

double dbGain(double db) { return std::exp(db / 8.656); }
}  // namespace

TYPED_TEST(Amp08, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->presetDataSize(), 2116);
    EXPECT_STREQ(amp->moduleName(), "amp_08");
    EXPECT_EQ(amp->moduleCategory(), 4);
    EXPECT_EQ(amp->getDefaultCabinetFile(), "Vintage 4x12.ewav");
    const ovxBytes b = ovxPresetBlockOf(*amp);
    expectFields(b, {
        i32(0, 2006), f32(4, 5.0), f32(8, 5.0), f32(732, 10.0), f32(736, 5.0), f32(740, 4.0), f32(744, 7.0),
        f32(748, 0.0), i32(752, 1), f32(884, 5.0), f32(888, 5.0), f32(892, 5.0), i32(900, 7), f32(1572, 0.0),
        i32(1732, 0), i32(1736, 2006), f32(1740, 1.0), f32(1744, 1.0),
        // Input stages (v3.5 7025s), differing in their cathode capacitor only.
        i32(12, 4), f32(12 + 40, 375.0), f32(12 + 84, 1.0), i32(12 + 28, 5), f32(12 + 96, 100.0), f32(12 + 88, 1.5),
        f32(12 + 92, 5.0), f32(12 + 112, 68.0), i32(12 + 152, 35), f32(372 + 92, 25.0), f32(372 + 88, 1.5),
        // Second triodes, the phase inverter (12AT7s), the output pair (6L6GCs).
        i32(192, 4), f32(192 + 88, 1.04), f32(192 + 112, 34.0), f32(552 + 112, 34.0), i32(1032, 5),
        f32(1032 + 40, 430.0), f32(1032 + 96, 47.0), f32(1032 + 88, 0.9), i32(1032 + 124, 2006),
        f32(1032 + 112, 1.0), i32(1392, 10), i32(1392 + 60, 2), f32(1392 + 40, 470.0), f32(1392 + 56, 0.67),
        // Transformer, supply (tube sagging).
        i32(1576, 5), f32(1576 + 8, 12000.0), i32(1652, 1), f32(1652 + 8, 0.025), f32(1652 + 12, 0.0002),
    });
    EXPECT_TRUE(std::signbit(ovxFloatAt(b, 12 + 116)));  // the input stage's attenuation is -0.0
    ovxBytes bassInput(b.begin() + 12, b.begin() + 192), guitarInput(b.begin() + 372, b.begin() + 552);
    ovxPutFloat(guitarInput, 92, 5.0f);
    EXPECT_EQ(bassInput, guitarInput);
    EXPECT_TRUE(std::equal(b.begin() + 192, b.begin() + 372, b.begin() + 552));
    EXPECT_TRUE(std::equal(b.begin() + 1032, b.begin() + 1212, b.begin() + 1212));
    EXPECT_TRUE(std::all_of(b.begin() + 1988, b.end(), [](unsigned char c) { return c == 0; }));
}

TYPED_TEST(Amp08, ControlsAddressTheSelectedChannel)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    amp->prepare();
    bool on = false;
    EXPECT_TRUE(amp->getBool(4, &on));
    EXPECT_TRUE(on);
    EXPECT_TRUE(amp->getBool(20, &on));
    EXPECT_TRUE(on);
    EXPECT_TRUE(amp->getBool(19, &on));
    EXPECT_FALSE(on);
    const std::pair<int, float> defaults[] = {{1, 5}, {2, 4}, {3, 7}, {244, 5}, {245, 4}, {246, 7},
                                              {106, 5}, {23, 10}, {28, 0}, {248, 0}};
    for (const auto& [id, value] : defaults)
    {
        float f = -1;
        EXPECT_TRUE(amp->getFloat(id, &f)) << id;
        EXPECT_EQ(f, value) << id;
    }
    float f = 0;
    EXPECT_FALSE(amp->getFloat(107, &f));
    EXPECT_FALSE(amp->setFloat(199, 1.0f));
    EXPECT_NEAR(amp->m_outputGain, 0.02086, 1e-5);
    EXPECT_EQ(amp->m_drive, TypeParam(1));

    const TypeParam atFive = amp->m_outputGain;
    amp->setFloat(106, 10.0f);
    EXPECT_NEAR(amp->m_outputGain / atFive, 0.749, 1e-3);

    // The Bass Channel: its own tone stack and volume, and its own level term.
    amp->setBool(4, false);
    amp->getFloat(2, &f);
    EXPECT_EQ(f, 5.0f);
    amp->setFloat(244, 2.0f);
    amp->setFloat(106, 3.0f);
    EXPECT_EQ(amp->presetBlock().tonestackBass.bass, 2.0f);
    EXPECT_EQ(amp->presetBlock().tonestackGuitar.bass, 5.0f);
    EXPECT_EQ(amp->presetBlock().volumeGuitar, 10.0f);
    EXPECT_NEAR(amp->m_outputGain, dbGain(-32.5), 1e-6);
    amp->setBool(4, true);
    amp->getFloat(244, &f);
    EXPECT_EQ(f, 5.0f);
    // Switching back, the level follows the Guitar Channel's volume again.
    EXPECT_NEAR(amp->m_outputGain, dbGain(-36.0), 1e-6);

    // A switch id set through the float setter stores 0.
    amp->setFloat(20, 1.0f);
    EXPECT_EQ(amp->presetBlock().brightSwitch, 0);
    EXPECT_FALSE(amp->m_bright);
    amp->setFloat(23, 0.0f);
    EXPECT_EQ(amp->m_drive, TypeParam(0));
    amp->setFloat(1, std::nanf(""));
    EXPECT_TRUE(std::isnan(amp->presetBlock().tonestackGuitar.bass));
    amp->getFloat(1, &f);
    EXPECT_EQ(f, 0.5f);
}

TYPED_TEST(Amp08, PrepareWritesTheSupplyRatioAndTheFeedbackFactor)
{
    Rig<TypeParam> rig(48000.0f);
    auto amp = this->created(rig);
    amp->prepare();
    const ovxBytes b = ovxPresetBlockOf(*amp);
    for (std::size_t record : {12u, 192u, 372u, 552u, 1032u, 1212u})
        EXPECT_EQ(ovxFloatAt(b, record + 36), 0.95f) << record;
    EXPECT_EQ(ovxFloatAt(b, 1392 + 36), 0.85f);  // the output stage's record is left as it was
    const double loop = amp->m_outputStage.getGain() * amp->m_ltpPositive.getGain();
    EXPECT_NEAR(amp->m_feedbackFactor, 0.45 * 0.77 / loop, 1e-6 / loop);

    amp->unprepare();
    ovxBytes unity = ovxPresetBlockOf(*amp);
    ovxPutInt(unity, 1392 + 144, 2006);
    ovxPutInt(unity, 1032 + 144, 2006);
    ovxPutFloat(unity, 1740, 2.0f);
    amp->setPresetBlock(unity.data(), static_cast<int>(unity.size()));
    amp->prepare();
    EXPECT_NEAR(amp->m_feedbackFactor, 0.3465 * 2.0, 1e-6);
}

TYPED_TEST(Amp08, FourteenTweakPages)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    tweakModuleDialog dialog;
    dialog.advanceColumn();
    ASSERT_TRUE(amp->buildTweakPages(&dialog));
    const auto& pages = dialog.pages();
    ASSERT_EQ(pages.size(), 14u);
    const std::pair<const char*, int> expected[] = {
        {"Input stage (Bass Channel)", 1}, {"Input stage (Guitar Channel)", 1}, {"Tonestack (Bass Channel)", 2},
        {"Tonestack (Guitar Channel)", 2}, {"Triode", 3}, {"Triode", 3}, {"", 4}, {"LTP (Positive input)", 5},
        {"LTP (Negative input)", 5}, {"Output stage", 6}, {"Power supply", 7}, {"Output transformer", 7},
        {"Feedback loop (NFB)", 7}, {"Signal input / output", 7},
    };
    for (std::size_t i = 0; i < 14; ++i)
    {
        EXPECT_EQ(pages[i].caption, expected[i].first) << i;
        EXPECT_EQ(pages[i].column, expected[i].second) << i;
    }
    EXPECT_EQ(pages[2].tonestackRecord, &amp->presetBlock().tonestackBass);
    EXPECT_EQ(pages[9].picture, "tweak_pentode.png");
}

// Each channel heard on a 110 Hz sine: its harmonics rise with its volume; the deep switch changes
// only the Bass Channel, the bright switch only the Guitar Channel.
TYPED_TEST(Amp08, ChannelsHeardAndGainRaisesTheHarmonics)
{
    const auto play = [](bool guitar, float volume, bool deep, bool bright, double f0) {
        return playSine<TypeParam>(
            "amp_08",
            [&](Module<TypeParam>& m) {
                m.setBool(4, guitar);
                m.setBool(19, deep);
                m.setBool(20, bright);
                m.setFloat(106, volume);
            },
            f0, 0.1, 1.0);
    };
    for (bool guitar : {true, false})
    {
        const double low = harmonicRatio(play(guitar, 2.0f, false, true, 110.0), 110.0, 48000.0);
        const double high = harmonicRatio(play(guitar, 10.0f, false, true, 110.0), 110.0, 48000.0);
        EXPECT_LT(low, 0.02) << guitar;
        EXPECT_GT(high, 0.05) << guitar;
        EXPECT_LT(low, high) << guitar;
    }
    const auto level = [](const std::vector<float>& out, double f0) { return harmonicAmplitude(out, f0, 48000.0, 1); };
    EXPECT_NE(level(play(false, 4.0f, true, true, 80.0), 80.0), level(play(false, 4.0f, false, true, 80.0), 80.0));
    EXPECT_EQ(play(true, 4.0f, true, true, 80.0), play(true, 4.0f, false, true, 80.0));
    EXPECT_GT(level(play(true, 4.0f, false, true, 3000.0), 3000.0),
              1.2 * level(play(true, 4.0f, false, false, 3000.0), 3000.0));
    EXPECT_EQ(play(false, 4.0f, false, true, 3000.0), play(false, 4.0f, false, false, 3000.0));
}

// Mono blocks of any size give the bits of blocks of 256 frames in either channel, bright or not:
// each takes its own input stage, tone stack and volume a run ahead of its triode.
TYPED_TEST(Amp08, BothChannelsKeepTheBitsOfEveryBlockSize)
{
    using Amp = typename TestFixture::Amp;
    Rig<TypeParam> rig(48000.0f);
    for (bool guitar : {true, false})
        for (bool bright : {true, false})
        {
            SCOPED_TRACE(testing::Message() << (guitar ? "guitar" : "bass") << (bright ? ", bright" : ""));
            ovxExpectBlockSizesKeepTheBits(
                [&] {
                    auto module = rig.template create<Module<TypeParam>>("amp_08");
                    module->setBool(Amp::kChannel, guitar);
                    module->setBool(Amp::kBright, bright);
                    module->prepare();
                    return module;
                },
                {1, 2, 63, 64, 65, 127, 129, 700}, 1);
        }
}

TYPED_TEST(Amp08, BlockSurvivesProgramChunkAndBank)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    ovxBytes block = ovxPresetBlockOf(*amp);
    ovxPutFloat(block, 8, 6.5f);
    ovxPutInt(block, 1732, 2006);
    block[2000] = 5;
    for (std::size_t record : {12u, 192u, 372u, 552u, 1032u, 1212u})
        ovxPutFloat(block, record + 36, 0.95f);
    ovxExpectBlockSurvivesChunkAndBank<TypeParam, ovxQualityMode<TypeParam>>("amp_08", block, "Amps", 68);
}

TYPED_TEST(Amp08, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("amp_08", "", {}, 1e-4, "amps_f"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "amp_08", "bass_deep",
        [](Module<TypeParam>& m) {
            m.setBool(4, false);
            m.setBool(19, true);
            m.setFloat(106, 8.0f);
        },
        1e-4, "amps_f"));
}

TYPED_TEST(Amp08, HostileBlocksGiveFiniteBoundedSound)
{
    std::vector<std::size_t> offsets = {0, 4, 8, 732, 736, 744, 752, 884, 900, 1572, 1732, 1736, 1740, 1744};
    for (std::size_t record : {12u, 192u, 1032u, 1392u})
        for (std::size_t field : {0u, 4u, 24u, 36u, 40u, 60u, 88u, 96u, 144u})
            offsets.push_back(record + field);
    for (std::size_t field : {0u, 8u, 12u, 16u, 24u})
        offsets.push_back(1652 + field);
    for (std::size_t field : {0u, 4u, 8u, 12u, 16u, 20u})
        offsets.push_back(1576 + field);
    expectHostileBlocksStayFinite<TypeParam>("amp_08", offsets, kHostileBound);
}

// With nothing played, and after a note, the power section comes to rest at every rate, in both
// channels and with the feedback the tweak page sets up to twice its stored amount:
// the loop, which closes over the previous sample, does not swing at half the sample rate (at
// 44.1 and 48 kHz, where the phase inverter's grids roll nothing off there, its gain there was
// 1.08 with the stored feedback: the loop swung at +-1.8 for good under a floor of -95 dBFS that
// hummed under 100 Hz; at twice the feedback 88.2 to 192 kHz did the same at -75 to -89 dBFS).
// Where the feedback is turned up so far that holding the loop at half the rate cannot settle it,
// what it leaves still stays a faint floor. In both engines (the mix-down engine at 22.05 and 24 kHz
// runs at 88.2 and 96 kHz).
TYPED_TEST(Amp08, ThePowerSectionRestsInSilenceAtEveryRate)
{
    using T = TypeParam;
    constexpr int Q = ovxQualityMode<T>;
    const std::vector<float> hosts = ovxSilenceFloorHosts<Q>();
    struct Setting
    {
        bool guitar, bright, deep;
        float feedback;
        bool rests;  // else a faint floor
    };
    const Setting settings[] = {{true, true, false, 1.0f, true},   {true, false, false, 1.0f, true},
                                {false, true, false, 1.0f, true},  {false, true, true, 1.0f, true},
                                {true, true, false, 0.1f, true},   {true, true, false, 2.0f, true},
                                {true, true, false, 3.0f, false},  {true, true, false, 10.0f, false},
                                {false, true, false, 10.0f, false}};
    for (float host : hosts)
    {
        Rig<T> rig(host);
        for (const Setting& setting : settings)
            for (bool note : {false, true})
            {
                auto amp = this->created(rig);
                ovxBytes block = ovxPresetBlockOf(*amp);
                ovxPutFloat(block, 1740, setting.feedback);
                amp->setPresetBlock(block.data(), static_cast<int>(block.size()));
                amp->prepare();
                amp->setBool(4, setting.guitar);
                amp->setBool(20, setting.bright);
                amp->setBool(19, setting.deep);
                const double db = ovxSilenceFloorDb(*amp, note, 3.5);  // at 192 kHz a note still sounds 2 s on
                SCOPED_TRACE(::testing::Message() << "host " << host << (setting.guitar ? " guitar" : " bass")
                                                  << " bright " << setting.bright << " deep " << setting.deep
                                                  << " feedback " << setting.feedback << (note ? " after a note" : " silence"));
                ovxExpectLoopAtRest(db, double(amp->m_feedbackState[0]), setting.rests);
            }
    }
}
