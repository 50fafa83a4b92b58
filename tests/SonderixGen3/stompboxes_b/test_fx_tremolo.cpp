// Tremolo pedal: the block byte for byte, the preparation's worked numbers, one depth factor for
// the knob and the preparation, the gain held to 0..1, the two modes, channel starts, golden
// outputs and damaged blocks.

#include "fx_tremolo.h"
#include "stompbox_test_support.h"

#include <algorithm>
#include <cmath>

using namespace stompbox_test;

namespace
{
template <typename T>
class FxTremolo : public ::testing::Test
{
protected:
    using Tremolo = fx_tremolo<T, ovxQualityMode<T>>;

    std::unique_ptr<Tremolo> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Tremolo>("fx_tremolo");
        module->prepare();
        return module;
    }
};
TYPED_TEST_SUITE(FxTremolo, ovxSampleTypes);

// The smallest and largest gain of the tremolo's table.
template <typename M>
std::pair<double, double> gainRange(const M& module)
{
    const auto& table = module.tremolo().lfo.table;
    const auto [lo, hi] = std::minmax_element(std::begin(table), std::end(table));
    return {double(*lo), double(*hi)};
}
}  // namespace

TYPED_TEST(FxTremolo, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Tremolo>("fx_tremolo");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->presetDataSize(), 104);
    EXPECT_EQ(module->getModulePresetSize(OVX_PRESET_KIND_MODULE), 112);
    EXPECT_EQ(module->getModulePresetSize(OVX_PRESET_KIND_CHAIN), 148);
    EXPECT_EQ(module->maxChannels(), 1);
    EXPECT_EQ(module->moduleCategory(), 5);
    ovxBytes expected(104, 0);
    ovxPutFloat(expected, 0, 6.0f);
    ovxPutFloat(expected, 4, 7.0f);
    ovxPutInt(expected, 20, 2006);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
}

// At 44.1 kHz: 6 Hz is 0.0348299 table entries per sample, depth 7 a gain between 0.3 and 1,
// both steepness factors 1.1, tube mode.
TYPED_TEST(FxTremolo, PreparationFollowsTheBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const auto& t = module->tremolo();
    const double fs = ovxQualityMode<TypeParam> == 1 ? 176400.0 : 44100.0;
    EXPECT_NEAR(double(t.increment), 6.0 * 256.0 / fs, 1e-7);
    EXPECT_NEAR(double(t.lfo.table[64]), 1.0, 1e-6);
    EXPECT_NEAR(double(t.lfo.table[192]), 0.3, 1e-6);
    EXPECT_NEAR(double(t.factorUp), 1.1, 1e-6);
    EXPECT_NEAR(double(t.factorDown), 1.1, 1e-6);
    EXPECT_TRUE(t.tubeMode);
    bool tube = false;
    EXPECT_TRUE(module->getBool(TestFixture::Tremolo::kTubeMode, &tube));
    EXPECT_TRUE(tube);
}

// The knob and the preparation build the same gains from one depth (0.1 x depth): the same preset
// sounds the same whether the knob moved since the last preparation or not.
TYPED_TEST(FxTremolo, TheKnobAndThePreparationShareOneDepthFactor)
{
    Rig<TypeParam> rig(44100.0f);
    auto knob = this->prepared(rig);
    auto stored = rig.template create<typename TestFixture::Tremolo>("fx_tremolo");
    for (float depth : {0.0f, 2.5f, 7.0f, 10.0f})
    {
        SCOPED_TRACE(depth);
        ASSERT_TRUE(knob->setFloat(TestFixture::Tremolo::kDepth, depth));
        ovxBytes block = ovxPresetBlockOf(*knob);
        EXPECT_EQ(ovxFloatAt(block, 4), depth);
        stored->unprepare();
        stored->setPresetBlock(block.data(), static_cast<int>(block.size()));
        stored->prepare();
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(knob->tremolo().lfo.table[i], stored->tremolo().lfo.table[i]) << i;
        EXPECT_NEAR(gainRange(*knob).first, 1.0 - 0.1 * depth, 1e-6);
    }
}

// Depths beyond the knob (a damaged block or an odd host) keep the gain within 0..1.
TYPED_TEST(FxTremolo, DepthIsHeldToItsKnob)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const struct
    {
        float depth;
        double lowest;
    } rows[] = {{1e30f, 0.0}, {11.0f, 0.0}, {-5.0f, 1.0}, {NAN, 0.95}, {1e-40f, 1.0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.depth);
        module->setFloat(TestFixture::Tremolo::kDepth, row.depth);
        const auto [lo, hi] = gainRange(*module);
        EXPECT_NEAR(lo, row.lowest, 1e-6);
        EXPECT_LE(hi, 1.0 + 1e-6);
        float read = -1.0f;
        EXPECT_TRUE(module->getFloat(TestFixture::Tremolo::kDepth, &read));
        EXPECT_EQ(read, ovxCrackers::fixFloat(row.depth));
    }
}

TYPED_TEST(FxTremolo, ParametersStoreRawValuesAndReadSanitisedOnes)
{
    using Tremolo = typename TestFixture::Tremolo;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    EXPECT_TRUE(module->setFloat(Tremolo::kSpeed, NAN));
    EXPECT_TRUE(std::isnan(ovxFloatAt(ovxPresetBlockOf(*module), 0)));
    float f = 0.0f;
    EXPECT_TRUE(module->getFloat(Tremolo::kSpeed, &f));
    EXPECT_EQ(f, 0.5f);
    const double fs = ovxQualityMode<TypeParam> == 1 ? 176400.0 : 44100.0;
    EXPECT_NEAR(double(module->tremolo().increment), 0.5 * 256.0 / fs, 1e-8);

    EXPECT_TRUE(module->setFloat(Tremolo::kSpeedUp, 3.0f));
    EXPECT_TRUE(module->setFloat(Tremolo::kSpeedDown, 9.0f));
    EXPECT_NEAR(double(module->tremolo().factorUp), 4.1, 1e-6);
    EXPECT_NEAR(double(module->tremolo().factorDown), 10.1, 1e-6);
    EXPECT_TRUE(module->setBool(Tremolo::kTubeMode, false));
    EXPECT_EQ(ovxIntAt(ovxPresetBlockOf(*module), 20), 0);
    EXPECT_FALSE(module->tremolo().tubeMode);
    EXPECT_TRUE(module->setBool(Tremolo::kTubeMode, true));
    EXPECT_EQ(ovxIntAt(ovxPresetBlockOf(*module), 20), 2006);

    // Ids of other modules are not answered and change nothing.
    const ovxBytes before = ovxPresetBlockOf(*module);
    for (int id : {143, 144, 165, 186, 189})
    {
        EXPECT_FALSE(module->setFloat(id, 3.0f)) << id;
        EXPECT_FALSE(module->getFloat(id, &f)) << id;
    }
    EXPECT_EQ(ovxPresetBlockOf(*module), before);
}

// Digital mode at depth 10, speed 6 Hz: a constant input comes out as the gain, reaching 0 at the
// trough and 1 at the crest once per 1/6 s, and with steep halves it dwells at both ends.
TYPED_TEST(FxTremolo, DigitalModeSweepsTheGainOncePerCycle)
{
    using Tremolo = typename TestFixture::Tremolo;
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<Tremolo>("fx_tremolo");
    module->setBool(Tremolo::kTubeMode, false);
    module->setFloat(Tremolo::kDepth, 10.0f);
    module->prepare();
    const int fs = ovxQualityMode<TypeParam> == 1 ? 176400 : 44100;
    const std::vector<TypeParam> out = ovxRunModule(*module, std::vector<double>(static_cast<std::size_t>(fs), 1.0));
    const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
    EXPECT_NEAR(double(*lo), 0.0, 1e-3);
    EXPECT_NEAR(double(*hi), 1.0, 1e-3);
    int crests = 0;
    for (std::size_t i = 1; i + 1 < out.size(); ++i)
        crests += out[i] > TypeParam(0.999) && out[i - 1] <= TypeParam(0.999);
    EXPECT_EQ(crests, 6);

    // Speed up and down at 10: the gain sits near its ends most of the time.
    module->setFloat(Tremolo::kSpeedUp, 10.0f);
    module->setFloat(Tremolo::kSpeedDown, 10.0f);
    const std::vector<TypeParam> steep = ovxRunModule(*module, std::vector<double>(static_cast<std::size_t>(fs), 1.0));
    const auto atEnds = std::count_if(steep.begin(), steep.end(),
                                      [](TypeParam g) { return g < TypeParam(0.02) || g > TypeParam(0.98); });
    EXPECT_GT(double(atEnds), 0.75 * double(steep.size()));
}

// A block of two channels after one (or the first after a preparation) starts channel 1 in phase.
TYPED_TEST(FxTremolo, ASecondChannelStartsInPhase)
{
    using Tremolo = typename TestFixture::Tremolo;
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<Tremolo>("fx_tremolo");
    module->setBool(Tremolo::kTubeMode, false);
    module->prepare();
    ovxRunModule(*module, std::vector<double>(1000, 1.0), 250, 1);
    ovxcSampleBuffer<TypeParam> buffers[2];
    buffers[0].grow(300);
    buffers[1].grow(300);
    for (int i = 0; i < 300; ++i)
        buffers[0].data[i] = buffers[1].data[i] = TypeParam(1);
    module->processBlock(buffers, 300, 2);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(buffers[0].data[i], buffers[1].data[i]) << i;
}

// Tube mode at depth 0: a constant bias, so a small sine passes the pair at about unity, without
// modulation (the same level in every tenth of a second).
TYPED_TEST(FxTremolo, TubeModeWithoutDepthPassesTheSignalSteadily)
{
    using Tremolo = typename TestFixture::Tremolo;
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<Tremolo>("fx_tremolo");
    module->setFloat(Tremolo::kDepth, 0.0f);
    module->prepare();
    const double fs = ovxQualityMode<TypeParam> == 1 ? 176400.0 : 44100.0;
    const std::size_t tenth = static_cast<std::size_t>(fs / 10);
    const std::vector<TypeParam> out = ovxRunModule(*module, ovxTestSignals::sine(440.0, 0.05, fs, 12 * tenth));
    std::vector<double> levels;
    for (std::size_t k = 2; k < 12; ++k)
    {
        double peak = 0;
        for (std::size_t i = k * tenth; i < (k + 1) * tenth; ++i)
            peak = std::max(peak, std::fabs(double(out[i])));
        levels.push_back(peak);
    }
    const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_GT(*lo, 0.02);
    EXPECT_LT(*hi / *lo, 1.02);
}

TYPED_TEST(FxTremolo, WithoutDataTheDefaultsReturnAndReservedBytesStay)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Tremolo>("fx_tremolo");
    ovxBytes block(104, 0x5a);
    module->setPresetBlock(block.data(), 104);
    module->setPresetBlock(nullptr, 0);
    ovxBytes expected = block;
    ovxPutFloat(expected, 0, 6.0f);
    ovxPutFloat(expected, 4, 7.0f);
    ovxPutFloat(expected, 8, 0.0f);
    ovxPutFloat(expected, 12, 0.0f);
    ovxPutInt(expected, 20, 2006);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
    // A longer block brings nothing beyond the module's 104 bytes.
    ovxBytes longer(300, 0x11);
    module->setPresetBlock(longer.data(), 300);
    EXPECT_EQ(ovxPresetBlockOf(*module), ovxBytes(104, 0x11));
}

TYPED_TEST(FxTremolo, BlockSurvivesProgramChunkAndBank)
{
    ovxBytes block(104, 0);
    ovxPutFloat(block, 0, 4.5f);
    ovxPutFloat(block, 4, 9.25f);
    ovxPutFloat(block, 8, 2.0f);
    ovxPutFloat(block, 12, 7.5f);
    ovxPutInt(block, 16, 0x12345678);
    ovxPutInt(block, 20, 0);
    for (std::size_t at = 24; at < 104; ++at)
        block[at] = static_cast<unsigned char>(at);
    expectBlockSurvivesChunkAndBank<TypeParam>("fx_tremolo", block);
}

// Golden outputs: the golden signal through the tremolo in the chain at the defaults (tube mode),
// and in digital mode at speed 4, depth 9, speed up 3, speed down 6.
TYPED_TEST(FxTremolo, GoldenOutputs)
{
    using Tremolo = typename TestFixture::Tremolo;
    EXPECT_TRUE(matchesGolden<TypeParam>("fx_tremolo", "", nullptr, 1e-4, "stompboxes_b"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "fx_tremolo", "digital",
        [](Module<TypeParam>& m) {
            m.setBool(Tremolo::kTubeMode, false);
            m.setFloat(Tremolo::kSpeed, 4.0f);
            m.setFloat(Tremolo::kDepth, 9.0f);
            m.setFloat(Tremolo::kSpeedUp, 3.0f);
            m.setFloat(Tremolo::kSpeedDown, 6.0f);
        },
        1e-4, "stompboxes_b"));
}

TYPED_TEST(FxTremolo, DamagedBlocksStayFinite)
{
    expectHostileBlocksStayFinite<TypeParam>("fx_tremolo", {0, 4, 8, 12, 16, 20}, 10.0);
}
