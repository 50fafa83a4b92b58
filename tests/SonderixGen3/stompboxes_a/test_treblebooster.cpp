// Treble booster: knob mappings at their worked values, the block byte for byte, the sanitiser and
// the level clamp, the rate limits of both engines, golden outputs and damaged blocks.

#include "stompbox_test_support.h"
#include "treblebooster.h"

#include <cmath>

using namespace stompbox_test;

namespace
{
template <typename T>
class Treblebooster : public ::testing::Test
{
protected:
    using Booster = treblebooster<T, ovxQualityMode<T>>;

    // A prepared booster at the host rate (the mix-down engine runs it at four times that rate).
    std::unique_ptr<Booster> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Booster>("treblebooster");
        module->prepare();
        return module;
    }
};
TYPED_TEST_SUITE(Treblebooster, ovxSampleTypes);

double dbGain(double db) { return std::exp(db / 8.656); }
}  // namespace

TYPED_TEST(Treblebooster, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Booster>("treblebooster");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->presetDataSize(), 76);
    EXPECT_EQ(module->maxChannels(), 1);
    EXPECT_EQ(module->moduleCategory(), 5);
    ovxBytes expected(76, 0);
    ovxPutFloat(expected, 0, 5.0f);
    ovxPutFloat(expected, 4, 5.0f);
    ovxPutFloat(expected, 8, 5.0f);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
    EXPECT_EQ(module->getModulePresetSize(OVX_PRESET_KIND_MODULE), 84);
    EXPECT_EQ(module->getModulePresetSize(OVX_PRESET_KIND_CHAIN), 120);
}

// Gain, cool and noise control at the same knob value: the worked table of the mappings.
TYPED_TEST(Treblebooster, KnobMappingsAtTheirWorkedValues)
{
    struct Case
    {
        float knob;
        double corner, shelfDb, lowPass, boostDb;
    };
    const Case cases[] = {
        {0.0f, 300.0, 0.0, 8034.2, 16.0},
        {5.0f, 500.0, -3.75, 1792.7, 31.0},
        {10.0f, 700.0, -7.5, 400.0, 46.0},
    };
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.knob);
        module->setFloat(OVX_PARAM_TREBLEBOOSTER_GAIN, c.knob);
        module->setFloat(OVX_PARAM_TREBLEBOOSTER_COOL, c.knob);
        module->setFloat(OVX_PARAM_TREBLEBOOSTER_NOISE, c.knob);
        EXPECT_NEAR(module->m_highPass.frequency, c.corner, 1e-3);
        EXPECT_EQ(module->m_highPass.type, OVX_FILTER_HIGH_PASS);
        EXPECT_NEAR(module->m_highShelfA.gainDb, c.shelfDb, 1e-6);
        EXPECT_NEAR(module->m_highShelfB.gainDb, c.shelfDb, 1e-6);
        EXPECT_NEAR(module->m_lowPass.frequency, c.lowPass, 0.05);
        EXPECT_NEAR(module->m_highPass.level, dbGain(c.boostDb), dbGain(c.boostDb) * 1e-5);
    }
    // 6.350, 35.921 and 203.21 as the worked table rounds them.
    module->setFloat(OVX_PARAM_TREBLEBOOSTER_GAIN, 5.0f);
    module->setFloat(OVX_PARAM_TREBLEBOOSTER_COOL, 5.0f);
    EXPECT_NEAR(module->m_highPass.level, 35.921, 1e-3);
}

TYPED_TEST(Treblebooster, PrepareSetsTheFixedStagesAndAppliesTheKnobs)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    EXPECT_NEAR(module->m_highPass.q, 0.5, 1e-7);
    EXPECT_NEAR(module->m_highPass.frequency, 500.0, 1e-3);
    for (auto* shelf : {&module->m_highShelfA, &module->m_highShelfB})
    {
        EXPECT_EQ(shelf->type, OVX_FILTER_HIGH_SHELF);
        EXPECT_NEAR(shelf->frequency, 10000.0, 1e-3);
        EXPECT_NEAR(shelf->q, 0.7, 1e-6);
        EXPECT_NEAR(shelf->slope, 0.7, 1e-6);
        EXPECT_NEAR(shelf->gainDb, -3.75, 1e-6);
    }
    EXPECT_EQ(module->m_lowPass.type, OVX_FILTER_LOW_PASS);
    EXPECT_NEAR(module->m_lowPass.q, 0.7, 1e-6);
    EXPECT_NEAR(module->m_lowPass.frequency, 1792.7, 0.05);
    EXPECT_NEAR(module->m_highPass.level, 35.921, 1e-3);
    // The module runs at the engine's rate: four times the host's in the mix-down engine.
    EXPECT_EQ(module->m_lowPass.sampleRate, ovxQualityMode<TypeParam> ? 176400.0 : 44100.0);
}

TYPED_TEST(Treblebooster, ParametersStoreRawValuesAndUseSanitisedOnes)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(module->setFloat(OVX_PARAM_TREBLEBOOSTER_NOISE, nan));
    EXPECT_TRUE(std::isnan(module->presetBlock().noiseControl));
    float read = 0.0f;
    EXPECT_TRUE(module->getFloat(OVX_PARAM_TREBLEBOOSTER_NOISE, &read));
    EXPECT_EQ(read, 0.5f);
    EXPECT_NEAR(module->m_lowPass.frequency, 400.0 * std::exp(2.85), 0.1);  // 6915.1 Hz

    EXPECT_TRUE(module->setFloat(OVX_PARAM_TREBLEBOOSTER_COOL, 1e-40f));
    EXPECT_NEAR(module->m_highPass.frequency, 300.0, 1e-4);
    EXPECT_EQ(module->m_highShelfA.gainDb, 0.0);
    EXPECT_EQ(module->m_highShelfB.gainDb, 0.0);

    // The next prepare writes the sanitised values back into the block.
    module->unprepare();
    module->prepare();
    EXPECT_EQ(module->presetBlock().noiseControl, 0.5f);
    EXPECT_EQ(module->presetBlock().cool, 0.0f);
}

TYPED_TEST(Treblebooster, OtherIdsAreNotAnswered)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const ovxBytes before = ovxPresetBlockOf(*module);
    for (int id : {0, 148, 150, 153, 204, 206, 242, 511})
    {
        float out = 123.0f;
        EXPECT_FALSE(module->getParameter(id, &out, nullptr, nullptr)) << id;
        EXPECT_EQ(out, 123.0f);
        EXPECT_FALSE(module->setParameter(id, 7.0f, 7, true)) << id;
    }
    // The core answers the switch and the output level itself.
    float level = 1.0f;
    EXPECT_FALSE(module->getParameter(114, &level, nullptr, nullptr));
    EXPECT_FALSE(module->getParameter(275, &level, nullptr, nullptr));
    EXPECT_EQ(ovxPresetBlockOf(*module), before);
}

TYPED_TEST(Treblebooster, ResetWritesTheKnobDefaultsAndKeepsTheReservedBytes)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Booster>("treblebooster");
    ovxBytes block(76);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 7 + 1);
    ASSERT_TRUE(module->setPresetBlock(block.data(), 76));
    EXPECT_EQ(ovxPresetBlockOf(*module), block);
    ASSERT_TRUE(module->setPresetBlock(nullptr, 0));
    ovxBytes expected = block;
    for (std::size_t at : {0u, 4u, 8u})
        ovxPutFloat(expected, at, 5.0f);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);

    // A shorter block replaces only its bytes; a longer one never reaches past the block.
    const ovxBytes two = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(module->setPresetBlock(two.data(), 8));
    EXPECT_TRUE(std::equal(two.begin(), two.end(), ovxPresetBlockOf(*module).begin()));
    EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*module), 8), 5.0f);
    ovxBytes longer(400, 0x42);
    ASSERT_TRUE(module->setPresetBlock(longer.data(), 400));
    EXPECT_EQ(ovxPresetBlockOf(*module), ovxBytes(76, 0x42));
}

// A stored gain so large that the boost would overflow to infinity is held to the loudest boost
// the knobs give; the output stays finite.
TYPED_TEST(Treblebooster, AnOverflowingGainIsHeldToTheLoudestBoost)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    for (float gain : {400.0f, 1e30f, 3.4e38f})
    {
        SCOPED_TRACE(gain);
        module->setFloat(OVX_PARAM_TREBLEBOOSTER_GAIN, gain);
        EXPECT_NEAR(module->m_highPass.level, dbGain(46.0), 1e-3);
        const auto out = ovxRunModule(*module, ovxTestSignals::sine(1000.0, 0.5, 48000.0, 4096));
        for (auto v : out)
            ASSERT_TRUE(std::isfinite(static_cast<double>(v)));
    }
    // Cool below the knob's range never turns the shelves into boosts.
    module->setFloat(OVX_PARAM_TREBLEBOOSTER_COOL, -1000.0f);
    EXPECT_EQ(module->m_highShelfA.gainDb, 0.0);
    EXPECT_NEAR(module->m_highPass.frequency, 300.0, 1e-4);
}

TYPED_TEST(Treblebooster, CornersAboveTheLimitStopAt049TimesTheRate)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    module->setFloat(OVX_PARAM_TREBLEBOOSTER_NOISE, -10.0f);  // 400 e^6 = 161 kHz
    const double rate = ovxQualityMode<TypeParam> ? 176400.0 : 44100.0;
    EXPECT_NEAR(module->m_lowPass.frequency, 0.49 * rate, 0.01);  // 86436 or 21609 Hz
}

// Two channels run with their own memories; one channel uses channel 0's only.
TYPED_TEST(Treblebooster, EachChannelKeepsItsOwnMemories)
{
    Rig<TypeParam> rig(48000.0f);
    auto stereo = this->prepared(rig);
    auto mono = this->prepared(rig);
    const auto in = ovxTestSignals::pluck(220.0, 0.5, 48000.0, 3000);
    const auto left = ovxRunModule(*stereo, in, 128, 2);
    const auto alone = ovxRunModule(*mono, in, 128, 1);
    EXPECT_EQ(left, alone);
    EXPECT_EQ(stereo->m_lowPass.y1[0], stereo->m_lowPass.y1[1]);
    EXPECT_EQ(mono->m_lowPass.y1[1], 0);
}

// A prepare at another rate keeps the filter memories: the output continues without a restart.
TYPED_TEST(Treblebooster, PrepareKeepsTheMemories)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    ovxRunModule(*module, ovxTestSignals::sine(700.0, 0.5, 48000.0, 1000));
    const auto memory = module->m_highPass.y1[0];
    ASSERT_NE(memory, 0);
    module->unprepare();
    module->prepare();
    EXPECT_EQ(module->m_highPass.y1[0], memory);
}

TYPED_TEST(Treblebooster, BlockSurvivesProgramChunkAndBank)
{
    ovxBytes block(76);
    for (std::size_t i = 12; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(0xa0 + i);
    ovxPutFloat(block, 0, 7.5f);
    ovxPutFloat(block, 4, 1.25f);
    ovxPutFloat(block, 8, 9.0f);
    expectBlockSurvivesChunkAndBank<TypeParam>("treblebooster", block);
}

// Golden: the default booster, then gain 8, cool 2 and noise control 7.
TYPED_TEST(Treblebooster, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("treblebooster", "", nullptr));
    EXPECT_TRUE(matchesGolden<TypeParam>("treblebooster", "set", [](Module<TypeParam>& m) {
        m.setFloat(OVX_PARAM_TREBLEBOOSTER_GAIN, 8.0f);
        m.setFloat(OVX_PARAM_TREBLEBOOSTER_COOL, 2.0f);
        m.setFloat(OVX_PARAM_TREBLEBOOSTER_NOISE, 7.0f);
    }));
}

TYPED_TEST(Treblebooster, HostileBlocksGiveFiniteBoundedSound)
{
    expectHostileBlocksStayFinite<TypeParam>("treblebooster", {0, 4, 8, 12, 72}, 1000.0);
}
