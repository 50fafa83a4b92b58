// Wah with saturation: the pedal's S-shaped travel, the breakpoint tables at their worked points,
// the drive, the saturator's rate factors, the block, golden outputs and damaged blocks.

#include "ped_kelwah.h"
#include "stompbox_test_support.h"

#include <cmath>

using namespace stompbox_test;

namespace
{
template <typename T>
class PedKelwah : public ::testing::Test
{
protected:
    using Wah = ped_kelwah<T, ovxQualityMode<T>>;

    std::unique_ptr<Wah> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Wah>("ped_kelwah");
        module->prepare();
        return module;
    }
};
TYPED_TEST_SUITE(PedKelwah, ovxSampleTypes);

double dbGain(double db) { return std::exp(db / 8.656); }
}  // namespace

// The pedal value t for positions and curves: the ends and the middle hold for every curve, a
// larger curve flattens the travel near the ends; values beyond 0..10 are held by the clamp of t.
TEST(PedKelwahTravel, PedalValueAtItsWorkedPoints)
{
    struct Case
    {
        float position, curve;
        double t, tolerance;
    };
    const Case cases[] = {
        {0.0f, 0.1f, 0.0, 1e-6},   {10.0f, 0.1f, 1.0, 1e-6},   {5.0f, 0.1f, 0.5, 1e-7},   {5.0f, 10.0f, 0.5, 1e-7},
        {5.0f, 3.0f, 0.5, 1e-7},   {2.5f, 0.1f, 0.2475, 1e-4}, {2.5f, 10.0f, 0.0329, 1e-4}, {15.0f, 0.1f, 1.0, 0.0},
        {-3.0f, 0.1f, 0.0, 0.0},   {0.5f, 0.1f, 0.0489, 1e-4},  // a stored NaN reads as 0.5
        {0.0f, 10.0f, 0.0, 1e-6},  {10.0f, 10.0f, 1.0, 1e-6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "position " << c.position << ", curve " << c.curve);
        const float realtime = ped_kelwah<float, 0>::pedalValue(c.position, c.curve);
        const float mixdown = ped_kelwah<double, 1>::pedalValue(c.position, c.curve);
        EXPECT_NEAR(realtime, c.t, c.tolerance);
        EXPECT_EQ(realtime, mixdown);
    }
    // A curve of -0.1 makes the travel's scale infinite: t is held, never NaN.
    const float t = ped_kelwah<float, 0>::pedalValue(3.0f, -0.1f);
    EXPECT_TRUE(t >= 0.0f && t <= 1.0f);
}

TYPED_TEST(PedKelwah, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Wah>("ped_kelwah");
    ovxBytes expected(76, 0);
    ovxPutFloat(expected, 8, 0.1f);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
    EXPECT_EQ(module->presetDataSize(), 76);
    EXPECT_EQ(module->maxChannels(), 1);
    EXPECT_EQ(module->moduleCategory(), 5);
}

// The pedal filters and the drive at the worked settings after a prepare.
TYPED_TEST(PedKelwah, PedalFiltersAndDriveAtTheWorkedSettings)
{
    struct Case
    {
        float position, saturation;
        double resonanceHz, resonanceDb, resonanceQ, highShelfLevelDb, drive;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 457.655, 24.174, 2.004, -1.918, 0.09 * 457.655 / 2235.451},  // drive about 0.018425
        {5.0f, 0.0f, 603.071, 21.509, 2.004, -1.561, 0.09 * 603.071 / 2235.451},
        {10.0f, 10.0f, 2235.451, 17.312, 0.814, -0.351, 1.0},
        {10.0f, 25.0f, 2235.451, 17.312, 0.814, -0.351, 1.0},  // saturation 25 acts as 10
        {0.0f, -4.0f, 457.655, 24.174, 2.004, -1.918, 0.09 * 457.655 / 2235.451},  // -4 as 0
    };
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "position " << c.position << ", saturation " << c.saturation);
        module->setFloat(OVX_PARAM_KELWAH_POSITION, c.position);
        module->setFloat(OVX_PARAM_KELWAH_SATURATION, c.saturation);
        EXPECT_NEAR(module->resonance.frequency, c.resonanceHz, 1e-3);
        EXPECT_NEAR(module->resonance.gainDb, c.resonanceDb, 1e-4);
        EXPECT_NEAR(module->resonance.q, c.resonanceQ, 1e-5);
        EXPECT_EQ(module->resonance.type, OVX_FILTER_EQUALIZER);
        EXPECT_NEAR(module->highShelf.level, dbGain(c.highShelfLevelDb), 1e-5);
        EXPECT_NEAR(module->drive, c.drive, c.drive * 1e-5);
        EXPECT_NEAR(module->inverseDrive, 1.0 / c.drive, 1e-4 / c.drive);
    }
    module->setFloat(OVX_PARAM_KELWAH_POSITION, 0.0f);
    module->setFloat(OVX_PARAM_KELWAH_SATURATION, 0.0f);
    EXPECT_NEAR(module->inverseDrive, 54.273, 1e-3);
    // The frame of the resonance at t = 0: the three shelves' breakpoints.
    EXPECT_NEAR(module->highShelf.frequency, 1573.03, 1e-2);
    EXPECT_NEAR(module->highShelf.gainDb, -30.362, 1e-4);
    EXPECT_EQ(module->highShelf.type, OVX_FILTER_HIGH_SHELF_CENTRED);
    EXPECT_NEAR(module->lowShelf.frequency, 198.713, 1e-3);
    EXPECT_NEAR(module->lowShelf.gainDb, -3.759, 1e-5);
    EXPECT_NEAR(module->bassShelf.frequency, 21.873, 1e-4);
    EXPECT_NEAR(module->bassShelf.gainDb, -7.186, 1e-5);
    EXPECT_NEAR(module->bassShelf.level, 1.0, 1e-12);
    // The top of the travel for another curve.
    module->setFloat(OVX_PARAM_KELWAH_CURVE, 6.0f);
    module->setFloat(OVX_PARAM_KELWAH_POSITION, 10.0f);
    EXPECT_NEAR(module->bassShelf.frequency, 31.863, 1e-4);
    EXPECT_NEAR(module->lowShelf.gainDb, -3.423, 1e-5);
}

TYPED_TEST(PedKelwah, FixedFiltersAndTheSaturatorFollowTheRate)
{
    for (float host : {44100.0f, 22050.0f})
    {
        Rig<TypeParam> rig(host);
        auto module = this->prepared(rig);
        const double fs = ovxQualityMode<TypeParam> ? 4.0 * host : host;
        SCOPED_TRACE(fs);
        EXPECT_NEAR(module->inputLowPass.frequency, 3277.0, 1e-3);
        EXPECT_EQ(module->inputLowPass.type, OVX_FILTER_LOW_PASS);
        EXPECT_NEAR(module->inputHighPass.frequency, 19.0, 1e-4);
        EXPECT_NEAR(module->inputHighPass.level, 0.48576, 1e-5);  // -6.25 dB
        EXPECT_NEAR(module->saturator.highPass.frequency, 20.0, 1e-4);
        EXPECT_NEAR(module->driveSmoother.frequency, 10.0, 1e-5);
        EXPECT_NEAR(module->saturator.rateRatio, fs / 44100.0, 1e-6);
        EXPECT_NEAR(module->saturator.inverseRateRatio, 44100.0 / fs, 1e-6);
        EXPECT_NEAR(module->saturator.leakShort, std::pow(0.999, 44100.0 / fs), 1e-6);
    }
    // 88.2 kHz: ratios 2 and 0.5, leak about 0.99950.
    Rig<TypeParam> rig(ovxQualityMode<TypeParam> ? 22050.0f : 88200.0f);
    auto module = this->prepared(rig);
    EXPECT_NEAR(module->saturator.leakShort, 0.99950, 1e-5);
}

TYPED_TEST(PedKelwah, APedalStepMovesTheFiltersAtOnceAndTheDriveGlides)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    // Settle the smoothers at the default drive: they glide in double precision in both builds and
    // settle on their target.
    const double settling = 1e-3;
    ovxRunModule(*module, std::vector<double>(48000, 0.0));
    const auto settled = module->driveSmoother.y1[0];
    EXPECT_NEAR(settled, module->drive, module->drive * settling);

    module->setFloat(OVX_PARAM_KELWAH_SATURATION, 10.0f);
    module->setFloat(OVX_PARAM_KELWAH_POSITION, 10.0f);
    EXPECT_NEAR(module->resonance.frequency, 2235.451, 1e-3);
    ovxRunModule(*module, std::vector<double>(1, 0.0));
    EXPECT_LT(module->driveSmoother.y1[0], 0.05 * module->drive) << "the drive glides";
    ovxRunModule(*module, std::vector<double>(48000, 0.0));
    EXPECT_NEAR(module->driveSmoother.y1[0], 1.0, settling);
    EXPECT_NEAR(module->inverseDriveSmoother.y1[0], 1.0, settling);
}

TYPED_TEST(PedKelwah, ParametersStoreRawValuesAndReadSanitisedOnes)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    module->setFloat(OVX_PARAM_KELWAH_POSITION, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isinf(module->presetBlock().position));
    float read = 0.0f;
    EXPECT_TRUE(module->getFloat(OVX_PARAM_KELWAH_POSITION, &read));
    EXPECT_EQ(read, 0.5f);
    // t is about 0.0489: between the first two breakpoints.
    EXPECT_NEAR(module->resonance.frequency, 457.655 + 0.0489 / 0.25 * (511.428 - 457.655), 0.05);
    module->unprepare();
    module->prepare();
    EXPECT_EQ(module->presetBlock().position, 0.5f);

    // 243 ("Wow-Wah Mix") is the other wah's.
    read = 77.0f;
    EXPECT_FALSE(module->getFloat(243, &read));
    EXPECT_EQ(read, 77.0f);
    EXPECT_FALSE(module->setFloat(243, 50.0f));
}

TYPED_TEST(PedKelwah, ResetRestoresTheThreeValuesAndKeepsTheReservedBytes)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Wah>("ped_kelwah");
    ovxBytes block(76, 0x5a);
    module->setPresetBlock(block.data(), 76);
    module->setPresetBlock(nullptr, 0);
    ovxBytes expected = block;
    ovxPutFloat(expected, 0, 0.0f);
    ovxPutFloat(expected, 4, 0.0f);
    ovxPutFloat(expected, 8, 0.1f);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
}

TYPED_TEST(PedKelwah, SilenceInGivesSilenceOut)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    module->setFloat(OVX_PARAM_KELWAH_SATURATION, 7.0f);
    for (auto v : ovxRunModule(*module, std::vector<double>(20000, 0.0)))
        ASSERT_EQ(v, 0);
}

// With little drive the saturation stage passes a quiet signal nearly unchanged: the arctangent is
// close to its argument and the smoothed drive and inverse drive multiply to 1.
TYPED_TEST(PedKelwah, AQuietSignalPassesTheSaturationNearlyLinearly)
{
    Rig<TypeParam> rig(48000.0f);
    auto quiet = this->prepared(rig);
    auto louder = this->prepared(rig);
    const std::vector<double> settle(48000, 0.0);
    ovxRunModule(*quiet, settle);
    ovxRunModule(*louder, settle);
    const auto in = ovxTestSignals::sine(500.0, 1e-3, 48000.0, 9600);
    std::vector<double> scaled(in);
    for (double& v : scaled)
        v *= 30.0;
    const auto a = ovxRunModule(*quiet, in);
    const auto b = ovxRunModule(*louder, scaled);
    double peakA = 0, peakB = 0;
    for (std::size_t i = 4800; i < a.size(); ++i)
    {
        peakA = std::max(peakA, std::fabs(double(a[i])));
        peakB = std::max(peakB, std::fabs(double(b[i])));
    }
    EXPECT_GT(peakA, 1e-5);
    EXPECT_NEAR(peakB / peakA, 30.0, 0.3) << "a 30 dB louder input stays in the linear range";
}

TYPED_TEST(PedKelwah, BlockSurvivesProgramChunkAndBank)
{
    ovxBytes block(76);
    for (std::size_t i = 12; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(3 * i + 1);
    ovxPutFloat(block, 0, 6.5f);
    ovxPutFloat(block, 4, 3.25f);
    ovxPutFloat(block, 8, 2.0f);
    expectBlockSurvivesChunkAndBank<TypeParam>("ped_kelwah", block);
}

// Golden: the default pedal (heel down, no saturation), then pedal half way with saturation 8 and
// curve 4.
TYPED_TEST(PedKelwah, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("ped_kelwah", "", nullptr));
    EXPECT_TRUE(matchesGolden<TypeParam>("ped_kelwah", "set", [](Module<TypeParam>& m) {
        m.setFloat(OVX_PARAM_KELWAH_POSITION, 5.5f);
        m.setFloat(OVX_PARAM_KELWAH_SATURATION, 8.0f);
        m.setFloat(OVX_PARAM_KELWAH_CURVE, 4.0f);
    }));
}

TYPED_TEST(PedKelwah, HostileBlocksGiveFiniteBoundedSound)
{
    expectHostileBlocksStayFinite<TypeParam>("ped_kelwah", {0, 4, 8, 12, 72});
}
