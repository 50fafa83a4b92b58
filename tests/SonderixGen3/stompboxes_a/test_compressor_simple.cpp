// Compressor pedal: the normalised output gain, steady levels, the knee factor's id, the smoother's
// corner, the meter, the output level before any table, the block, golden outputs and damaged blocks.

#include "compressor_simple.h"
#include "stompbox_test_support.h"

#include <cmath>

using namespace stompbox_test;

namespace
{
template <typename T>
class CompressorSimple : public ::testing::Test
{
protected:
    using Compressor = compressor_simple<T, ovxQualityMode<T>>;

    std::unique_ptr<Compressor> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Compressor>("compressor_simple");
        module->prepare();
        return module;
    }
    static double rate(double host) { return ovxQualityMode<T> ? 4.0 * host : host; }

    // The level a constant input settles at.
    static double settledOutput(Compressor& module, double input, double seconds)
    {
        const auto out = ovxRunModule(module, std::vector<double>(static_cast<std::size_t>(seconds * rate(48000.0)), input));
        return double(out.back());
    }
};
TYPED_TEST_SUITE(CompressorSimple, ovxSampleTypes);

double dbGain(double db) { return std::exp(db / 8.656); }
}  // namespace

TYPED_TEST(CompressorSimple, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Compressor>("compressor_simple");
    ovxBytes expected(80, 0);
    ovxPutFloat(expected, 0, -48.0f);
    ovxPutFloat(expected, 4, 500.0f);
    ovxPutFloat(expected, 8, 100.0f);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
    float read = 0.0f;
    EXPECT_TRUE(module->getFloat(OVX_PARAM_COMPRESSOR_COMPRESSION, &read));
    EXPECT_EQ(read, 5.0f);
}

// The defaults (threshold -48 dB, compression 5) give an output gain of about 10.3, so a steady
// 0.125 settles at 0.125.
TYPED_TEST(CompressorSimple, DefaultsNormaliseTheOutputAtTheNormalLevel)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    EXPECT_NEAR(module->outputGain, 10.29, 0.01);
    EXPECT_NEAR(TestFixture::settledOutput(*module, 0.125, 1.0), 0.125, 1e-4);
}

// A steady 0.125 settles at 0.125 x e^(output dB / 8.656) for any threshold and compression.
TYPED_TEST(CompressorSimple, TheNormalLevelLeavesAtTheOutputLevel)
{
    struct Case
    {
        float threshold, compression, output;
    };
    for (const Case& c : {Case{-48, 5, 0}, Case{-20, 1, 6}, Case{-6, 10, -10}, Case{0, 0.5f, 3}, Case{-30, 8, 16}})
    {
        SCOPED_TRACE(testing::Message() << c.threshold << " dB, " << c.compression << ", " << c.output << " dB");
        Rig<TypeParam> rig(48000.0f);
        auto module = this->prepared(rig);
        module->setFloat(OVX_PARAM_COMPRESSOR_THRESHOLD, c.threshold);
        module->setFloat(OVX_PARAM_COMPRESSOR_COMPRESSION, c.compression);
        module->setFloat(OVX_PARAM_COMPRESSOR_VOLUME, c.output);
        EXPECT_NEAR(TestFixture::settledOutput(*module, 0.125, 1.0), 0.125 * dbGain(c.output), 2e-4 * dbGain(c.output));
    }
}

// Louder inputs come out compressed, quiet ones raised.
TYPED_TEST(CompressorSimple, LoudIsCompressedQuietIsRaised)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    const double loud = TestFixture::settledOutput(*module, 1.0, 1.0);
    EXPECT_GT(loud, 0.125);
    EXPECT_LT(loud, 0.25) << "8 times the input, less than twice the output";
    const double quiet = TestFixture::settledOutput(*module, 0.001, 2.0);
    EXPECT_GT(quiet, 0.005);
}

TYPED_TEST(CompressorSimple, CompressionAndSmoothingIds)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    float read = 0.0f;
    module->setFloat(OVX_PARAM_COMPRESSOR_COMPRESSION, 0.0f);
    EXPECT_EQ(module->presetBlock().compressor.knee, 1.0f);
    EXPECT_TRUE(module->getFloat(OVX_PARAM_COMPRESSOR_COMPRESSION, &read));
    EXPECT_EQ(read, 0.01f);
    module->setFloat(OVX_PARAM_COMPRESSOR_COMPRESSION, 7.0f);
    EXPECT_EQ(module->presetBlock().compressor.knee, 700.0f);
    EXPECT_NEAR(module->channelCompressor[0].knee, 700.0, 1e-9);
    EXPECT_NEAR(module->channelCompressor[1].knee, 700.0, 1e-9);

    const double fs = TestFixture::rate(48000.0);
    struct Case
    {
        float ms;
        double hz;
    };
    for (const Case& c : {Case{1.0f, 1000.0}, Case{500.0f, 2.0}, Case{0.0f, 100.0}, Case{-5.0f, 100.0}, Case{0.01f, 0.49 * fs}})
    {
        module->setFloat(OVX_PARAM_COMPRESSOR_ATTACK, c.ms);
        EXPECT_NEAR(module->channelCompressor[0].levelSmoother.frequency, c.hz, 1e-3 * c.hz) << c.ms;
        EXPECT_NEAR(module->channelCompressor[1].levelSmoother.frequency, c.hz, 1e-3 * c.hz) << c.ms;
    }
    EXPECT_TRUE(module->getFloat(OVX_PARAM_COMPRESSOR_ATTACK, &read));
    EXPECT_EQ(read, 0.01f);
}

// The meter reads 0 dB before any table and on silence, and a falling number of dB while a loud
// signal is compressed; it is written but not answered as a parameter.
TYPED_TEST(CompressorSimple, TheMeterShowsTheGainReduction)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = rig.template create<typename TestFixture::Compressor>("compressor_simple");
    float meter = 5.0f;
    EXPECT_FALSE(module->getFloat(OVX_PARAM_COMPRESSOR_METER, &meter));
    EXPECT_EQ(meter, 0.0f);
    module->prepare();
    meter = 5.0f;
    EXPECT_FALSE(module->getFloat(OVX_PARAM_COMPRESSOR_METER, &meter));
    EXPECT_EQ(meter, 0.0f);
    ovxRunModule(*module, std::vector<double>(48000, 0.5));
    EXPECT_FALSE(module->getFloat(OVX_PARAM_COMPRESSOR_METER, &meter));
    const double expected = 8.656 * std::log(double(module->channelCompressor[0].gainAt(module->channelCompressor[0].smoothedLevel)));
    EXPECT_NEAR(meter, expected, 1e-3);
    EXPECT_LT(meter, -20.0f);
}

// Threshold and compression rebuild the tables but keep the detector's level, so the gain follows
// without a jump of the detector.
TYPED_TEST(CompressorSimple, ChangingTheThresholdKeepsTheDetectorsLevel)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    ovxRunModule(*module, std::vector<double>(24000, 0.3));
    const auto level = module->channelCompressor[0].smoothedLevel;
    ASSERT_GT(level, TypeParam(0.2));
    module->setFloat(OVX_PARAM_COMPRESSOR_THRESHOLD, -12.0f);
    module->setFloat(OVX_PARAM_COMPRESSOR_COMPRESSION, 2.0f);
    EXPECT_EQ(module->channelCompressor[0].smoothedLevel, level);
    // A prepare starts the level again.
    module->unprepare();
    module->prepare();
    EXPECT_EQ(module->channelCompressor[0].smoothedLevel, TypeParam(0));
}

// The output level written before any table exists only goes into the block; the first prepare
// computes the gain from it.
TYPED_TEST(CompressorSimple, OutputLevelBeforeAnyTable)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = rig.template create<typename TestFixture::Compressor>("compressor_simple");
    EXPECT_TRUE(module->setFloat(OVX_PARAM_COMPRESSOR_VOLUME, 6.0f));
    EXPECT_EQ(module->outputGain, TypeParam(0));
    EXPECT_EQ(module->presetBlock().outputDb, 6.0f);
    module->prepare();
    EXPECT_NEAR(TestFixture::settledOutput(*module, 0.125, 1.0), 0.125 * dbGain(6.0), 3e-4);
    // The silence value mutes.
    module->setFloat(OVX_PARAM_COMPRESSOR_VOLUME, -3.4028235e38f);
    EXPECT_EQ(module->outputGain, TypeParam(0));
}

// A damaged threshold or knee is held to the controls' ranges where the curve is built, so the
// normalised output gain stays bounded.
TYPED_TEST(CompressorSimple, DamagedCurveValuesKeepTheGainBounded)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    ovxBytes block = ovxPresetBlockOf(*module);
    ovxPutFloat(block, 4, 1e30f);
    ovxPutFloat(block, 0, 1e30f);
    module->setPresetBlock(block.data(), 80);
    module->unprepare();
    module->prepare();
    EXPECT_NEAR(module->channelCompressor[0].knee, 1000.0, 1e-6);
    EXPECT_NEAR(module->channelCompressor[0].threshold, 1.0, 1e-6);
    EXPECT_LT(module->outputGain, TypeParam(1000));
    EXPECT_EQ(ovxPresetBlockOf(*module), block) << "the block keeps what it holds";
}

TYPED_TEST(CompressorSimple, ResetWritesTheFourDefaultsOnly)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Compressor>("compressor_simple");
    const ovxBytes defaults = ovxPresetBlockOf(*module);
    module->setPresetBlock(ovxBytes(80, 0x3c).data(), 80);
    module->setPresetBlock(nullptr, 0);
    const ovxBytes reset = ovxPresetBlockOf(*module);
    EXPECT_TRUE(std::equal(defaults.begin(), defaults.begin() + 12, reset.begin()));
    EXPECT_TRUE(std::all_of(reset.begin() + 12, reset.begin() + 44, [](unsigned char b) { return b == 0x3c; }));
    EXPECT_TRUE(std::equal(defaults.begin() + 44, defaults.begin() + 48, reset.begin() + 44));
    EXPECT_TRUE(std::all_of(reset.begin() + 48, reset.end(), [](unsigned char b) { return b == 0x3c; }));
}

TYPED_TEST(CompressorSimple, BlockSurvivesProgramChunkAndBank)
{
    ovxBytes block(80);
    for (std::size_t i = 12; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(19 * i);
    ovxPutFloat(block, 0, -30.0f);
    ovxPutFloat(block, 4, 250.0f);
    ovxPutFloat(block, 8, 40.0f);
    ovxPutFloat(block, 44, 4.0f);
    expectBlockSurvivesChunkAndBank<TypeParam>("compressor_simple", block);
}

// Golden: the default compressor, then threshold -30 dB, compression 8, attack 10 ms, level 3 dB.
TYPED_TEST(CompressorSimple, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("compressor_simple", "", nullptr));
    EXPECT_TRUE(matchesGolden<TypeParam>("compressor_simple", "set", [](Module<TypeParam>& m) {
        m.setFloat(OVX_PARAM_COMPRESSOR_THRESHOLD, -30.0f);
        m.setFloat(OVX_PARAM_COMPRESSOR_COMPRESSION, 8.0f);
        m.setFloat(OVX_PARAM_COMPRESSOR_ATTACK, 10.0f);
        m.setFloat(OVX_PARAM_COMPRESSOR_VOLUME, 3.0f);
    }));
}

TYPED_TEST(CompressorSimple, HostileBlocksGiveFiniteBoundedSound)
{
    expectHostileBlocksStayFinite<TypeParam>("compressor_simple", {0, 4, 8, 12, 44, 48});
}
