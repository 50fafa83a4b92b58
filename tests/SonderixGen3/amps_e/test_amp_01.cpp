// amp_01: the block and its defaults, the parameters at their worked values (the gain-following
// filters among them), what a prepare builds and writes back, the three paths heard, the clipper's
// curve, the block through programs and banks, golden outputs and damaged blocks.

#include "amp_01.h"
#include "amp_test_support.h"


#include <limits>

using namespace amp_test;

namespace
{
template <typename T>
class Amp01 : public ::testing::Test
{
protected:
    using Amp = amp_01<T, ovxQualityMode<T>>;

    std::unique_ptr<Amp> prepared(Rig<T>& rig, const std::function<void(ovxBytes&)>& edit = nullptr)
    {
        return preparedAmp<Amp>(rig, "amp_01", edit);
    }
};
TYPED_TEST_SUITE(Amp01, ovxSampleTypes);

double dbGain(double db) { return std::exp(db / 8.656); }

constexpr std::size_t kStage1 = 548, kStage2 = 728, kPentode = 908;
}  // namespace

TYPED_TEST(Amp01, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Amp>("amp_01");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->presetDataSize(), 1552);
    EXPECT_EQ(module->moduleCategory(), OVX_CATEGORY_AMPS);
    EXPECT_EQ(module->maxChannels(), 1);
    EXPECT_EQ(module->getDefaultCabinetFile(), "Default 4x12.ewav");
    EXPECT_EQ(module->getModulationLevel(), 0.0f);
    const ovxBytes block = ovxPresetBlockOf(*module);
    expectFields(block, {
        f32(0, 10), f32(4, 5), f32(8, 10), f32(12, 0), f32(16, 5), f32(20, 3), f32(24, 3), f32(28, 3),
        // The filter records: frequency, gain, Q, level, type.
        f32(32, 1820), f32(36, 18), f32(40, 0.4), f32(44, -12), i32(48, 1),
        f32(68, 150), f32(72, 0), f32(76, 0.5), f32(80, 0), i32(84, 5),
        f32(104, 1800), f32(112, 0.5), i32(120, 4),
        f32(140, 5500), f32(148, 0.7), i32(156, 4),
        f32(176, 450), f32(180, -16), f32(184, 10), f32(188, 0), i32(192, 1),
        f32(212, 5), f32(216, 5), f32(220, 5), f32(224, 0), i32(228, 0),
        f32(360, 120), f32(364, 6), f32(368, 0.3), f32(372, -8), i32(376, 2),
        f32(396, 1000), f32(404, 0.5), i32(412, 4),
        f32(432, 1000), f32(440, 0.5), i32(448, 4),
        // The diode: type 4.
        f32(468, 0.1), f32(472, 2.5), i32(476, 0), i32(480, 4),
        // The tubes: a v3.5 and a v3 triode of type 1, an EL84 in push-pull.
        i32(kStage1, 1), i32(kStage1 + 152, 35), f32(kStage1 + 36, 0.85),
        i32(kStage2, 1), f32(kStage2 + 36, 0.85), f32(kStage2 + 84, 1.0), f32(kStage2 + 116, -16.0),
        i32(kPentode, 8), i32(kPentode + 60, 2),
        // Supply type 4, transformer matching integer 5, the signal stage's input gain 1.
        i32(1088, 4), i32(1092, 0), f32(1096, 0.02), f32(1100, 0.0008), f32(1104, 15.0), i32(1108, 2006),
        f32(1112, 0.1),
        i32(1168, 5), f32(1172, 10.0), f32(1176, 12000.0), f32(1180, 0.05), f32(1184, -1.0), f32(1188, 0.0003),
        f32(1244, 1.0), i32(1464, 0), i32(1484, 0),
    });
    // Every byte without a default is zero.
    for (std::size_t record : {32, 68, 104, 140, 176, 360, 396, 432})
        EXPECT_TRUE(std::all_of(block.begin() + record + 20, block.begin() + record + 36,
                                [](unsigned char b) { return b == 0; }))
            << record;
    EXPECT_TRUE(std::all_of(block.begin() + 1488, block.end(), [](unsigned char b) { return b == 0; }));
}

TYPED_TEST(Amp01, ParametersAtTheirWorkedValues)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    expectIdConventions<TypeParam>(*module, {1, 2, 3, 23, 28, 106, 107, 108, 122, 123, 124, 244, 245, 246, 248});
    float read = 0.0f;
    const std::pair<int, float> defaults[] = {{106, 10}, {107, 5}, {108, 10}, {28, 0}, {248, 0}, {23, 5}, {122, 3},
                                              {123, 3},  {124, 3}, {1, 5},    {2, 5},    {3, 5},  {244, 5}, {245, 5},
                                              {246, 5}};
    for (auto [id, value] : defaults)
    {
        EXPECT_TRUE(module->getFloat(id, &read));
        EXPECT_EQ(read, value) << id;
    }
    EXPECT_FALSE(module->getFloat(4, &read)) << "no voicing switch";

    struct Case
    {
        int id;
        float value;
        std::function<void(typename TestFixture::Amp&)> check;
    };
    using A = typename TestFixture::Amp;
    const Case cases[] = {
        {106, 4.0f, [](A& m) {
             // The tube path's low pass stays where the tube gain of 10 puts it.
             EXPECT_EQ(m.presetBlock().tubeGainFilter.frequency, 2500.0f);
             EXPECT_EQ(m.cleanPathGain, TypeParam(40));
             EXPECT_NEAR(double(m.tubeGainBiquad.frequency), 2500.0, 1e-3);
         }},
        {108, 4.0f, [](A& m) {
             EXPECT_EQ(m.presetBlock().tubeGainFilter.frequency, 4300.0f);
             EXPECT_NEAR(m.tubePathGain, 0.4, 1e-7);
             // The output mid filter keeps its record's gain.
             EXPECT_NEAR(double(m.outputMidBiquad.gainDb), -16.0, 1e-6);
             EXPECT_EQ(m.presetBlock().outputMidFilter.gainDb, -16.0f);
         }},
        {107, 10.0f, [](A& m) { EXPECT_EQ(m.presetBlock().diodeGainFilter.frequency, 2200.0f); }},
        {107, 0.0f, [](A& m) {
             EXPECT_EQ(m.presetBlock().diodeGainFilter.frequency, 6200.0f);
             EXPECT_EQ(m.diodePathGain, TypeParam(0));
         }},
        {122, 10.0f, [](A& m) { EXPECT_EQ(m.cleanMix, TypeParam(1)); }},
        {122, 0.0f, [](A& m) { EXPECT_EQ(m.cleanMix, TypeParam(0)); }},
        {123, 5.0f, [](A& m) { EXPECT_NEAR(m.diodeMix, 0.25, 1e-7); }},
        {23, 0.0f, [](A& m) { EXPECT_NEAR(m.driveGain, 40.3, 0.05); }},
        {248, 32.0f, [](A& m) { EXPECT_NEAR(m.outputGain, 1.0, 1e-7); }},
        {2, 7.0f, [](A& m) {
             float middle = 0.0f;
             EXPECT_TRUE(m.getFloat(245, &middle));
             EXPECT_EQ(middle, 7.0f);
             EXPECT_EQ(m.toneCircuit.record.middle, 7.0f);
         }},
        {23, std::numeric_limits<float>::quiet_NaN(), [](A& m) {
             EXPECT_TRUE(std::isnan(m.presetBlock().powerAmpDrive));
             float drive = 0.0f;
             EXPECT_TRUE(m.getFloat(23, &drive));
             EXPECT_EQ(drive, 0.5f);
             EXPECT_NEAR(m.driveGain, dbGain(32.5), 1e-3);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " = " << c.value);
        EXPECT_TRUE(module->setFloat(c.id, c.value));
        c.check(*module);
    }
    // Every set but the level and the tone controls writes the level back sanitised.
    module->setFloat(248, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isinf(module->presetBlock().outputLevel));
    EXPECT_NEAR(module->outputGain, dbGain(0.5 - 32.0), 1e-8);
    module->setFloat(124, 3.0f);
    EXPECT_EQ(module->presetBlock().outputLevel, 0.5f);
}

// A gain set to a value no knob gives leaves a finite corner in the block: the corner follows the
// sanitised knob, held to its range.
TYPED_TEST(Amp01, GainFollowingCornersStayFinite)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    module->setFloat(106, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isinf(module->presetBlock().cleanGain));
    EXPECT_EQ(module->presetBlock().tubeGainFilter.frequency, 2500.0f) << "the clean gain leaves the tube path's";
    EXPECT_EQ(module->cleanPathGain, TypeParam(5));
    module->setFloat(107, -1e30f);
    EXPECT_EQ(module->presetBlock().diodeGainFilter.frequency, 6200.0f);
    module->setFloat(108, 1e30f);
    EXPECT_EQ(module->presetBlock().tubeGainFilter.frequency, 2500.0f);
    EXPECT_NEAR(double(module->outputMidBiquad.gainDb), -16.0, 1e-6);
}

// What a prepare builds: the frequencies the gains wrote and the supply's ratio in the block, the
// record's gain on the output mid filter again, the transformer's flag and depth.
TYPED_TEST(Amp01, APrepareWritesBackAndRebuilds)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const ovxBytes block = ovxPresetBlockOf(*module);
    EXPECT_EQ(ovxFloatAt(block, 396), 4200.0f);
    EXPECT_EQ(ovxFloatAt(block, 432), 2500.0f);
    EXPECT_NEAR(ovxFloatAt(block, kStage1 + 36), 0.95f, 1e-7);
    EXPECT_NEAR(ovxFloatAt(block, kStage2 + 36), 0.95f, 1e-7);
    EXPECT_EQ(ovxFloatAt(block, kPentode + 36), 0.85f) << "the power tube's record is not touched";
    EXPECT_NEAR(double(module->outTransformer.m_sagDepth), 0.1, 1e-7);
    EXPECT_NEAR(double(module->cleanHighPass.frequency), 75.0, 1e-3);
    EXPECT_NEAR(double(module->diodeInputHighPass.frequency), 175.0, 1e-3);
    EXPECT_EQ(module->supply.m_stageLevel[0][0], TypeParam(0)) << "the supply starts empty";

    module->setFloat(108, 4.0f);
    EXPECT_NEAR(double(module->outputMidBiquad.gainDb), -16.0, 1e-6) << "the tube gain leaves the record's gain";
    module->unprepare();
    module->prepare();
    EXPECT_NEAR(double(module->outputMidBiquad.gainDb), -16.0, 1e-6);
    EXPECT_NEAR(double(module->tubeGainBiquad.frequency), 4300.0, 1e-2) << "where the tube gain of 4 puts it";
    // A second prepare leaves the block as the first did.
    module->setFloat(108, 10.0f);
    module->unprepare();
    module->prepare();
    EXPECT_EQ(ovxPresetBlockOf(*module), block);
}

// A knob turned while the amp plays sounds as the same setting loaded: the program saved after the
// turn, loaded into a fresh amp (which its preparation sets up), gives the same level at every tone
// of a quiet chord of sines from 100 Hz to 5.1 kHz, within 0.05 dB. Each gain sets its own path:
// the tube path's low pass stands where the tube gain puts it, (10 - tube gain) x 300 + 2500 Hz,
// whatever the clean gain, and the 450 Hz output mid filter at its record's gain (-16 dB) whatever
// the tube gain.
TYPED_TEST(Amp01, KnobsTurnedWhileItPlaysSoundAsLoaded)
{
    using T = TypeParam;
    constexpr double kTones[] = {100, 452, 1000, 2200, 3000, 4000, 5100};  // whole periods in 0.25 s
    struct Turn
    {
        int id;
        float value;
    };
    const Turn turns[] = {{106, 0.0f}, {106, 4.0f}, {106, 9.0f}, {107, 2.0f}, {107, 9.0f}, {108, 0.0f},
                          {108, 4.0f}, {108, 9.0f}, {23, 2.0f},  {23, 8.0f},  {122, 8.0f}, {123, 0.0f},
                          {124, 8.0f}, {244, 2.0f}, {245, 8.0f}, {246, 1.0f}, {248, 6.0f}};
    for (const Turn& t : turns)
    {
        SCOPED_TRACE(testing::Message() << "id " << t.id << " turned to " << t.value);
        Rig<T> rig(48000.0f);
        auto playing = this->prepared(rig);
        const double rate = playing->getHostSampleRate();
        std::vector<double> chord(static_cast<std::size_t>(1.5 * rate), 0.0);
        for (std::size_t i = 0; i < chord.size(); ++i)
            for (double f : kTones)
                chord[i] += 0.003 * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / rate + f);
        const auto turnAt = chord.begin() + static_cast<std::ptrdiff_t>(0.3 * rate);
        ovxRunModule(*playing, std::vector<double>(chord.begin(), turnAt), 256);
        ASSERT_TRUE(playing->setFloat(t.id, t.value));
        const std::vector<T> live = ovxRunModule(*playing, std::vector<double>(turnAt, chord.end()), 256);

        auto loaded = rig.template create<typename TestFixture::Amp>("amp_01");
        const ovxBytes saved = ovxModuleBlobOf(*playing, OVX_PRESET_KIND_MODULE);
        ASSERT_TRUE(loaded->setModulePreset(saved.data(), static_cast<int>(saved.size()), OVX_PRESET_KIND_MODULE));
        loaded->prepare();
        const std::vector<T> reloaded = ovxRunModule(*loaded, chord, 256);
        for (double f : kTones)
        {
            // A 4 Hz fundamental over one period: the whole chord's last quarter second.
            const double a = harmonicAmplitude(live, 4.0, rate, static_cast<int>(f / 4.0), 1);
            const double b = harmonicAmplitude(reloaded, 4.0, rate, static_cast<int>(f / 4.0), 1);
            ASSERT_GT(b, 0.0) << f << " Hz";
            EXPECT_NEAR(20.0 * std::log10(a / b), 0.0, 0.05) << f << " Hz";
        }
        EXPECT_NEAR(double(playing->tubeGainBiquad.frequency), double(loaded->tubeGainBiquad.frequency), 1e-3);
        EXPECT_NEAR(double(playing->outputMidBiquad.gainDb), double(loaded->outputMidBiquad.gainDb), 1e-6);
    }
}

// All blends at 0: the tone stack receives nothing and the amp falls silent.
TYPED_TEST(Amp01, BlendsChooseThePaths)
{
    const double rate = processingRate<TypeParam>();
    const auto silent = sineThrough<TypeParam>("amp_01", 110.0, 0.3, [](Module<TypeParam>& m) {
        for (int id : {122, 123, 124})
            m.setFloat(id, 0.0f);
    });
    EXPECT_LT(harmonicAmplitude(silent, 110.0, rate, 1), 1e-6);

    // Each path alone: the clean path at a low gain is clean, the tube path at full gain distorts,
    // the diode path clips; raising each path's gain raises its harmonics.
    struct Path
    {
        int blend, gain;
        float low, high;
    };
    const Path paths[] = {{122, 106, 2.0f, 10.0f}, {123, 107, 2.0f, 10.0f}, {124, 108, 2.0f, 10.0f}};
    double ratios[3][2];
    for (int p = 0; p < 3; ++p)
        for (int g = 0; g < 2; ++g)
        {
            const auto y = sineThrough<TypeParam>("amp_01", 110.0, 0.3, [&](Module<TypeParam>& m) {
                for (int id : {122, 123, 124})
                    m.setFloat(id, id == paths[p].blend ? 10.0f : 0.0f);
                m.setFloat(paths[p].gain, g == 0 ? paths[p].low : paths[p].high);
            });
            ratios[p][g] = harmonicRatio(y, 110.0, rate);
            EXPECT_GT(harmonicAmplitude(y, 110.0, rate, 1), 0.01) << p << ", " << g;
        }
    EXPECT_LT(ratios[0][0], 0.005) << "clean path, gain 2";
    EXPECT_GT(ratios[2][1], 0.1) << "tube path, gain 10";
    for (int p = 0; p < 3; ++p)
        EXPECT_LT(ratios[p][0], ratios[p][1]) << "path " << p;
}

// The clipper continues its table's last straight line beyond magnitude 30, without a step at the
// table's end, and clips a negative zero as zero.
TYPED_TEST(Amp01, TheClipperCurve)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const auto& clip = module->clipper;
    EXPECT_EQ(clip.process(TypeParam(0)), TypeParam(0));
    EXPECT_EQ(clip.process(TypeParam(-0.0)), TypeParam(0));
    EXPECT_NEAR(double(clip.process(TypeParam(0.05))), 0.05, 1e-6) << "linear below the threshold";
    EXPECT_EQ(clip.process(TypeParam(-2)), -clip.process(TypeParam(2)));
    const double end = 30.0 * 8191.0 / 8192.0;
    const double below = double(clip.process(TypeParam(end - 1e-3)));
    const double above = double(clip.process(TypeParam(end + 1e-3)));
    EXPECT_GE(above, below);
    EXPECT_LT(above - below, 1e-3);
    const double at40 = double(clip.process(TypeParam(40)));
    const double at50 = double(clip.process(TypeParam(50)));
    EXPECT_GT(at50, at40);
    EXPECT_NEAR(at50 - at40, double(clip.process(TypeParam(60))) - at50, 1e-4) << "a straight line";
}

// The end-of-block sweep runs also without frames: a subnormal left in a diode-path filter's
// memory is gone afterwards. No channel or frame leaves the buffers untouched.
TYPED_TEST(Amp01, EmptyBlocksSweepTheDiodePath)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    const TypeParam tiny = std::numeric_limits<TypeParam>::denorm_min();
    module->diodeGainBiquad.x1[1] = tiny;
    module->diodePostBiquad.y2[0] = tiny;
    ovxcSampleBuffer<TypeParam> buffers[2];
    buffers[0].grow(8);
    buffers[1].grow(8);
    for (int i = 0; i < 8; ++i)
        buffers[0].data[i] = TypeParam(0.5);
    module->processBlock(buffers, 8, 0);
    module->processBlock(buffers, 0, 1);
    EXPECT_EQ(module->diodeGainBiquad.x1[1], TypeParam(0));
    EXPECT_EQ(module->diodePostBiquad.y2[0], TypeParam(0));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(buffers[0].data[i], TypeParam(0.5));
}

TYPED_TEST(Amp01, BlocksOfEverySize)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = rig.template create<typename TestFixture::Amp>("amp_01");
    ovxBytes marked(1552, 0x5a);
    module->setPresetBlock(marked.data(), 1552);
    EXPECT_EQ(ovxPresetBlockOf(*module), marked);
    module->setPresetBlock(nullptr, 0);
    const ovxBytes reset = ovxPresetBlockOf(*module);
    EXPECT_TRUE(std::all_of(reset.begin() + 1488, reset.end(), [](unsigned char b) { return b == 0x5a; }));
    EXPECT_TRUE(std::all_of(reset.begin() + 52, reset.begin() + 68, [](unsigned char b) { return b == 0x5a; }))
        << "a filter record's tail";

    // A shorter stored blob leaves the defaults; a longer one is cut at the block's end.
    auto fresh = rig.template create<typename TestFixture::Amp>("amp_01");
    const ovxBytes defaults = ovxPresetBlockOf(*fresh);
    ovxBytes blob(8 + 1500, 0x21);
    ovxPutInt(blob, 0, 2006);
    ovxPutInt(blob, 4, 0);
    fresh->setModulePreset(blob.data(), static_cast<int>(blob.size()), OVX_PRESET_KIND_MODULE);
    EXPECT_EQ(ovxPresetBlockOf(*fresh), defaults);
    ovxBytes longer(1600, 0x21);
    fresh->setPresetBlock(longer.data(), 1600);
    EXPECT_EQ(ovxPresetBlockOf(*fresh), ovxBytes(1552, 0x21));
}

TYPED_TEST(Amp01, BlockSurvivesProgramChunkAndBank)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);  // a prepared block holds the corners and ratios it wrote
    ovxBytes block = ovxPresetBlockOf(*module);
    for (std::size_t i = 1488; i < 1552; ++i)
        block[i] = static_cast<unsigned char>(3 * i + 5);
    ovxPutFloat(block, 12, -4.0f);
    ovxPutFloat(block, 20, 6.0f);
    ovxPutFloat(block, 364, 3.0f);
    ovxPutInt(block, 228, 2);
    stompbox_test::expectBlockSurvivesChunkAndBank<TypeParam>("amp_01", block);
}

// Golden: the default amp, then the tube path forward with gains 7, 4 and 8 and drive 7.
TYPED_TEST(Amp01, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("amp_01", "", nullptr));
    EXPECT_TRUE(matchesGolden<TypeParam>("amp_01", "lead", [](Module<TypeParam>& m) {
        m.setFloat(106, 7.0f);
        m.setFloat(107, 4.0f);
        m.setFloat(108, 8.0f);
        m.setFloat(122, 2.0f);
        m.setFloat(124, 8.0f);
        m.setFloat(23, 7.0f);
    }));
}

TYPED_TEST(Amp01, HostileBlocksGiveFiniteBoundedSound)
{
    stompbox_test::expectHostileBlocksStayFinite<TypeParam>(
        "amp_01", {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 180, 184, 212, 228, 360, 372, 396, 432, 468, 472,
                   476, 556, 736, 1004, 1088, 1096, 1100, 1104, 1112, 1168, 1180, 1244},
        kHostileBound);
}
