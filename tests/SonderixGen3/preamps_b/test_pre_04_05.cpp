// pre_04 and pre_05, the two-triode preamps on one block layout: their blocks byte for byte, the
// output law of the gain knob, pre_04's deep switch in its tone stack, pre_05's bright switch in its
// volume pot, the reset, the tweak pages, golden outputs and damaged blocks.

#include "preamp_test_support.h"
#include "pre_04.h"
#include "pre_05.h"

#include <cmath>
#include <limits>

using namespace preamp_test;

namespace
{
// Both preamps are the same class, and the name handed to prepared() decides which one the rig
// creates. Most tests can therefore loop over the two names, and those about a switch pick one.
template <typename T>
class TwoTriodes : public ::testing::Test
{
protected:
    using Preamp = snd3TwoTriodePreamp<T, ovxQualityMode<T>>;
    std::unique_ptr<Preamp> prepared(Rig<T>& rig, const char* name)
    {
        auto module = rig.template create<Preamp>(name);
        module->prepare();
        return module;
    }
};
TYPED_TEST_SUITE(TwoTriodes, ovxSampleTypes);

// Builds the expected default block for either preamp. The tone stack type, the input stage's
// value at offset 92 and the switch word at 516 are passed in because they are what the two
// defaults differ in.
ovxBytes twoTriodeDefaults(int toneType, float inputCk, std::int32_t switchWord)
{
    ovxBytes block(648, 0);
    ovxPutFloat(block, 0, 5.0f);
    // Values shared by both tube records. The loops below add what differs between them, so a
    // change here moves both stages of both preamps.
    const std::initializer_list<std::pair<std::size_t, float>> common = {{36, 0.75f}, {40, 375}, {80, 1}, {84, 1},
                                                                          {96, 100}};
    ovxBytes tube1 = tubeBytes(4, common);
    // The minus sign on -0.0f matters: the blocks are compared as bytes, and a negative zero
    // differs from a positive one in its sign bit although the two compare equal as floats.
    for (const auto& [offset, value] : {std::pair<std::size_t, float>{88, 1.5f}, {92, inputCk}, {112, 68}, {116, -0.0f}})
        ovxPutFloat(tube1, offset, value);
    ovxPutInt(tube1, 28, 5);
    ovxBytes tube2 = tubeBytes(4, common);
    for (const auto& [offset, value] : {std::pair<std::size_t, float>{88, 1.04f}, {92, 5}, {112, 34}, {116, 0}})
        ovxPutFloat(tube2, offset, value);
    ovxPutInt(tube2, 28, 5);
    // The layout is gain at 0, tube records at 4 and 184, the tone record at 364 and the switch
    // word at 516, in a block of 648 bytes.
    putBytes(block, 4, tube1);
    putBytes(block, 184, tube2);
    putTone(block, 364, 5.0f, toneType);
    ovxPutInt(block, 516, switchWord);
    return block;
}
}  // namespace

TYPED_TEST(TwoTriodes, NewModulesHoldTheirDefaultBlocks)
{
    Rig<TypeParam> rig(44100.0f);
    auto deep = rig.template create<typename TestFixture::Preamp>("pre_04");
    auto bright = rig.template create<typename TestFixture::Preamp>("pre_05");
    EXPECT_EQ(ovxPresetBlockOf(*deep), twoTriodeDefaults(7, 5.0f, 0));
    EXPECT_EQ(ovxPresetBlockOf(*bright), twoTriodeDefaults(1, 25.0f, 2006));
    // The input stage's attenuation is a negative zero; it acts as 0 dB.
    EXPECT_EQ(ovxIntAt(ovxPresetBlockOf(*deep), 4 + 116), std::int32_t(0x80000000u));
    EXPECT_STREQ(deep->moduleName(), "pre_04");
    EXPECT_STREQ(bright->moduleName(), "pre_05");
    EXPECT_EQ(deep->presetDataSize(), 648);
    // Starts as true so that the expected false must have been written by getBool. The call on
    // pre_05 then starts from false and expects true, for the same reason.
    bool on = true;
    EXPECT_TRUE(deep->getBool(OVX_PARAM_PREAMP_FEATURE_1, &on));
    EXPECT_FALSE(on);
    EXPECT_TRUE(bright->getBool(OVX_PARAM_PREAMP_FEATURE_2, &on));
    EXPECT_TRUE(on);
    // Each answers its own switch only.
    EXPECT_FALSE(deep->setBool(OVX_PARAM_PREAMP_FEATURE_2, true));
    EXPECT_FALSE(bright->setBool(OVX_PARAM_PREAMP_FEATURE_1, true));
}

TYPED_TEST(TwoTriodes, TheGainKnobMovesThePotAndLowersTheOutputHalfADbAUnit)
{
    Rig<TypeParam> rig(48000.0f);
    for (const char* name : {"pre_04", "pre_05"})
    {
        SCOPED_TRACE(name);
        auto module = this->prepared(rig, name);
        // The level is -36 dB less half a dB per unit of gain: -38.5 dB at 5 gives 0.011704, -41
        // dB at 10 gives 0.008768 and -36 dB at 0 gives 0.015624.
        EXPECT_NEAR(double(module->outputGain), 0.011704, 1e-6);
        // The mix is 0.1 to the power 2 (1 - gain / 10), so gain 5 gives 0.1, gain 10 exactly 1
        // and gain 0 only 0.01: the pot never closes fully.
        EXPECT_NEAR(double(module->volume.m_mix), 0.1, 1e-6);
        module->setFloat(OVX_PARAM_PREAMP_GAIN_1, 10.0f);
        EXPECT_NEAR(double(module->outputGain), 0.008768, 1e-6);
        EXPECT_EQ(module->volume.m_mix, TypeParam(1));
        module->setFloat(OVX_PARAM_PREAMP_GAIN_1, 0.0f);
        EXPECT_NEAR(double(module->outputGain), 0.015624, 1e-6);
        EXPECT_NEAR(double(module->volume.m_mix), 0.01, 1e-7);
        module->setFloat(OVX_PARAM_PREAMP_LEVEL, -3.4028235e38f);
        EXPECT_EQ(module->outputGain, TypeParam(0));

        // A NaN gain: stored, used and read as 0.5; the pot at 0.05; a prepare leaves the field.
        module->setFloat(OVX_PARAM_PREAMP_LEVEL_OLD, 0.0f);
        // The level was put back to 0 dB through its other id just before. After the silence value
        // the output gain would stay 0 and tell nothing about the NaN.
        module->setFloat(OVX_PARAM_PREAMP_GAIN_1, std::numeric_limits<float>::quiet_NaN());
        float read = 0;
        EXPECT_TRUE(module->getFloat(OVX_PARAM_PREAMP_GAIN_1, &read));
        EXPECT_EQ(read, 0.5f);
        EXPECT_NEAR(double(module->volume.m_mix), std::pow(0.1, 1.9), 1e-7);
        // With 0.5 in place of the NaN the level is -36 - 0.25 = -36.25 dB.
        EXPECT_NEAR(double(module->outputGain), std::exp(-36.25 / 8.656), 1e-6);
        module->unprepare();
        module->prepare();
        // Unlike pre_02, whose prepare replaces the NaN by 0.5, this class leaves the field as
        // stored and substitutes on use.
        EXPECT_TRUE(std::isnan(module->presetBlock().gain));
    }
}

// Gain 5 puts pre_05's bright corner at 1 / (2 pi x 90 kOhm x 120 pF), about 14.7 kHz; pre_04's
// 100 pF puts it at about 17.7 kHz.
TYPED_TEST(TwoTriodes, BrightCornersAtGainFive)
{
    // Both corners lie below half of 48 kHz, so the lower quality mode can hold them too.
    Rig<TypeParam> rig(48000.0f);
    auto bright = this->prepared(rig, "pre_05");
    EXPECT_NEAR(double(bright->volume.m_filter.frequency), 1.0 / (6.283 * 90000.0 * 1.2e-10), 1.0);
    auto deep = this->prepared(rig, "pre_04");
    EXPECT_NEAR(double(deep->volume.m_filter.frequency), 1.0 / (6.283 * 90000.0 * 1.0e-10), 1.0);
}

TYPED_TEST(TwoTriodes, TheDeepSwitchIsTheToneStacksSwitch)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig, "pre_04");
    const auto in = ovxTestSignals::pluck(55.0, 0.3, 48000.0, 6000);
    const auto flat = ovxRunModule(*module, in);
    EXPECT_TRUE(module->setBool(OVX_PARAM_PREAMP_FEATURE_1, true));
    // The switch is stored as the word 2006, not as 1, while the tone stack receives a plain 1 at
    // once, without another prepare.
    EXPECT_EQ(module->presetBlock().featureSwitch, 2006);
    EXPECT_EQ(module->tonestack.switches[0], 1);
    module->unprepare();
    module->prepare();
    // After prepare the tone stack's switch comes from the stored word, so a saved preset brings
    // the deep setting back.
    EXPECT_EQ(module->tonestack.switches[0], 1);
    const auto deep = ovxRunModule(*module, in);
    double difference = 0;
    for (std::size_t i = 0; i < in.size(); ++i)
        difference = std::max(difference, std::fabs(double(deep[i]) - double(flat[i])));
    // Compares the largest difference between two runs of the same input. It shows that the switch
    // reaches the sound, without fixing how much it changes.
    EXPECT_GT(difference, 1e-4);
}

// With the bright switch off the pot is a plain divider: the same output as the bright path at
// gain 10 (mix 1), a darker one below.
TYPED_TEST(TwoTriodes, TheBrightSwitchFollowsTheBlockAtOnce)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig, "pre_05");
    const auto in = ovxTestSignals::sweep(100.0, 16000.0, 0.2, 48000.0, 8000);
    const auto bright = ovxRunModule(*module, in);
    ovxBytes block = ovxPresetBlockOf(*module);
    ovxPutInt(block, 516, 0);
    // The new block goes into a module that is already prepared. getBool must report the new word
    // straight away; the sound is compared after a further prepare.
    module->setPresetBlock(block.data(), 648);
    bool on = true;
    EXPECT_TRUE(module->getBool(OVX_PARAM_PREAMP_FEATURE_2, &on));
    EXPECT_FALSE(on);
    module->unprepare();
    module->prepare();
    const auto dark = ovxRunModule(*module, in);
    double brightHigh = 0, darkHigh = 0;
    // The sweep rises over its 8000 samples, so the last 2000 hold its highest frequencies, where
    // the bright path makes a difference.
    for (std::size_t i = 6000; i < in.size(); ++i)
    {
        brightHigh += double(bright[i]) * double(bright[i]);
        darkHigh += double(dark[i]) * double(dark[i]);
    }
    // A ratio of 2 in summed squares is about 3 dB more high end with the switch on.
    EXPECT_GT(brightHigh, 2.0 * darkHigh);
    // Any word but 2006 reads as off.
    ovxPutInt(block, 516, 2005);
    module->setPresetBlock(block.data(), 648);
    EXPECT_TRUE(module->getBool(OVX_PARAM_PREAMP_FEATURE_2, &on));
    EXPECT_FALSE(on);
    EXPECT_TRUE(module->setBool(OVX_PARAM_PREAMP_FEATURE_2, true));
    // Setting the switch writes the exact word 2006, the one value that reads as on.
    EXPECT_EQ(module->presetBlock().featureSwitch, 2006);
}

TYPED_TEST(TwoTriodes, IdsAndAliases)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig, "pre_04");
    float read = 0;
    // Each row sets a parameter through one id and reads it back through its alias, which covers
    // both directions across the table.
    for (const auto& [set, get, value] : {std::tuple{1, 244, 2.0f}, {245, 2, 3.0f}, {3, 246, 4.0f}, {28, 249, -6.0f}})
    {
        EXPECT_TRUE(module->setFloat(set, value));
        EXPECT_TRUE(module->getFloat(get, &read));
        EXPECT_EQ(read, value);
    }
    // Ids outside the preamp's set must be refused; the id is streamed so that a failure names it.
    for (int id : {0, 107, 199, 247})
        EXPECT_FALSE(module->getFloat(id, &read)) << id;
}

TYPED_TEST(TwoTriodes, TheResetKeepsTheReservedBytes)
{
    for (const char* name : {"pre_04", "pre_05"})
        expectResetKeeps<TypeParam>(name, {{384, 512}, {520, 648}});
}

TYPED_TEST(TwoTriodes, TweakPages)
{
    Rig<TypeParam> rig(44100.0f);
    auto deep = this->prepared(rig, "pre_04");
    // The two page lists differ in the closing arrow picture, which pre_04 has and pre_05 lacks.
    expectPages(*deep, {{OVX_TWEAK_TUBE, 1, "Input stage", "tweak_tube_v2.png"},
                        {OVX_TWEAK_TONESTACK, 2, "Tonestack", "tweak_tonestack.png"},
                        {OVX_TWEAK_TUBE, 3, "Triode", "tweak_tube_v2.png"},
                        {OVX_TWEAK_PICTURE, 4, "", "tweak_arrow_right.png"}});
    auto bright = this->prepared(rig, "pre_05");
    expectPages(*bright, {{OVX_TWEAK_TUBE, 1, "Input stage", "tweak_tube_v2.png"},
                          {OVX_TWEAK_TONESTACK, 2, "Tonestack", "tweak_tonestack.png"},
                          {OVX_TWEAK_TUBE, 3, "Triode", "tweak_tube_v2.png"}});
}

TYPED_TEST(TwoTriodes, BlocksSurviveProgramChunkAndBank)
{
    for (const char* name : {"pre_04", "pre_05"})
    {
        ovxBytes block = markedBlock(648);
        ovxPutFloat(block, 0, 7.5f);
        // The two tube records get different types, 4 and 1, although both default to 4, so
        // swapped or reset records would be noticed.
        putBytes(block, 4, tubeBytes(4, {}));
        putBytes(block, 184, tubeBytes(1, {}));
        putTone(block, 364, 3.0f, 7);
        ovxPutFloat(block, 512, 2.0f);
        ovxPutInt(block, 516, 2006);
        blockSurvivesChunkAndBank<TypeParam>(name, block);
    }
}

// Golden: each default preamp, then gain 8, bass 3, middle 7, treble 6, level -3 dB and the switch
// flipped (pre_04 deep on, pre_05 bright off).
TYPED_TEST(TwoTriodes, GoldenOutput)
{
    for (const auto& [name, id] : {std::pair{"pre_04", OVX_PARAM_PREAMP_FEATURE_1}, {"pre_05", OVX_PARAM_PREAMP_FEATURE_2}})
    {
        EXPECT_TRUE(goldenMatches<TypeParam>(name, "", nullptr));
        // id is a structured binding, which a C++17 lambda cannot capture by name portably; [id =
        // id] makes a copy to capture.
        EXPECT_TRUE(goldenMatches<TypeParam>(name, "set", [id = id](Module<TypeParam>& m) {
            bool on = false;
            m.getBool(id, &on);
            m.setFloat(OVX_PARAM_PREAMP_GAIN_1, 8.0f);
            m.setFloat(OVX_PARAM_PREAMP_BASS, 3.0f);
            m.setFloat(OVX_PARAM_PREAMP_MIDDLE, 7.0f);
            m.setFloat(OVX_PARAM_PREAMP_TREBLE, 6.0f);
            m.setFloat(OVX_PARAM_PREAMP_LEVEL, -3.0f);
            // The switch is flipped from its own default, read at the start of the callback, so
            // one callback serves both preamps: pre_04 goes from off to on and pre_05 from on to
            // off.
            m.setBool(id, !on);
        }));
    }
}

TYPED_TEST(TwoTriodes, HostileBlocksGiveFiniteBoundedSound)
{
    for (const char* name : {"pre_04", "pre_05"})
    {
        // 364 to 380 lie in the tone record; 512 and 516 are the level and the switch word, where
        // any damaged word must simply read as off or on.
        expectHostileBlocksStayFinite<TypeParam>(name, {0, 364, 368, 372, 380, 512, 516}, 200.0);
        // Offsets are record start plus field: 44, 92, 96 and 120 are 4 + 40, + 88, + 92 and +
        // 116, while 276 and 300 are 184 + 92 and + 116.
        expectHostileBlocksStayFinite<TypeParam>(name, {4, 44, 92, 96, 120, 184, 276, 300}, kTubeRecordBound);
    }
}
