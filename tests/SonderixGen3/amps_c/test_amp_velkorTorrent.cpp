// The two-channel Torrent amplifier amp_velkorTorrent: its block (the Torrent family's) with the
// amplifier's defaults byte for byte, resets and partial copies, the parameters at their worked
// values, the feedback factor, the tweak pages, the channels and switches heard, gain raising the
// harmonics, the block through programs and banks, golden outputs and damaged blocks.

#include "amp_velkorTorrent.h"
#include "torrent_amp_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace amp_test;

namespace
{
template <typename T>
class AmpTorrent : public ::testing::Test
{
protected:
    using Amp = amp_velkorTorrent<T, ovxQualityMode<T>>;

    std::unique_ptr<Amp> created(Rig<T>& rig) { return rig.template create<Amp>("amp_velkorTorrent"); }
};
TYPED_TEST_SUITE(AmpTorrent, ovxSampleTypes);

// The eleven stage records in block order.
constexpr std::size_t kV1A = 4, kV1BSmall = 184, kV1BLarge = 364, kV2A = 552, kV2B = 732, kV5B = 912, kV5A = 1092,
                      kV3A = 1272, kLtpPos = 1452, kLtpNeg = 1632, kOutput = 1812;
constexpr std::size_t kTubes[] = {kV1A, kV2A, kV1BSmall, kV1BLarge, kV2B, kV5B, kV5A, kV3A, kLtpPos, kLtpNeg, kOutput};
// Fields of a tube record.
constexpr std::size_t kType = 0, kCoupling = 24, kSupply = 40, kClass = 56, kCircuit = 60, kBias = 72,
                      kSoftness = 84, kCathodeR = 88, kCathodeC = 92, kPlate = 96, kGrid = 112, kAtten = 116,
                      kUnbypassed = 124, kHeadroom = 128, kVersion = 152;

// What a stage's record holds after the defaults: the stage table, field by field.
std::vector<Field> stageTable()
{
    std::vector<Field> t;
    auto row = [&t](std::size_t at, std::initializer_list<std::pair<std::size_t, double>> floats) {
        for (const auto& [field, value] : floats)
            t.push_back(f32(at + field, value));
    };
    row(kV1A, {{kCoupling, 13}, {kSupply, 340}, {kCathodeR, 1.82}, {kCathodeC, 1.0}, {kPlate, 220}, {kGrid, 68}});
    row(kV1BSmall, {{kCoupling, 7}, {kSupply, 340}, {kBias, 0}, {kCathodeR, 1.82}, {kCathodeC, 1.5}, {kPlate, 100},
                    {kGrid, 470}});
    row(kV1BLarge, {{kCathodeC, 23}});
    row(kV2A, {{kCoupling, 10}, {kSupply, 340}, {kBias, 3}, {kCathodeR, 39}, {kPlate, 100}, {kGrid, 3}, {kHeadroom, 0}});
    row(kV2B, {{kCoupling, 6}, {kSupply, 380}, {kBias, 0}, {kCathodeR, 1.82}, {kCathodeC, 1.0}, {kPlate, 220},
               {kGrid, 220}, {kAtten, -21}});
    row(kV5B, {{kCoupling, 3}, {kSupply, 380}, {kBias, 2}, {kCathodeR, 2.2}, {kPlate, 220}, {kGrid, 80}, {kAtten, -6}});
    row(kV5A, {{kCoupling, 20}, {kSupply, 380}, {kBias, 3}, {kCathodeR, 2.2}, {kPlate, 100}, {kGrid, 300}, {kAtten, 0}});
    row(kV3A, {{kCoupling, 4}, {kSupply, 380}, {kCathodeR, 3.3}, {kCathodeC, 0.0047}, {kPlate, 68}, {kGrid, 80},
               {kAtten, -4.7}});
    for (std::size_t ltp : {kLtpPos, kLtpNeg})
        row(ltp, {{kSupply, 480}, {kBias, 2}, {kSoftness, 1}, {kCathodeR, 1}, {kGrid, 27}, {kAtten, -12}});
    row(kLtpPos, {{kCoupling, 19.5}, {kPlate, 82}});
    row(kLtpNeg, {{kCoupling, 10.5}, {kPlate, 100}});
    row(kOutput, {{kSupply, 480}, {kClass, 0.99}, {kCathodeR, 0}, {kCathodeC, 0.01}, {kPlate, 4}});
    for (std::size_t at : {kV2A, kV5B, kV5A, kLtpPos, kLtpNeg})
        t.push_back(i32(at + kUnbypassed, 2006));
    for (std::size_t at : kTubes)
        t.push_back(i32(at + kType, at == kOutput ? 10 : 1));
    t.push_back(i32(kOutput + kCircuit, 2));
    t.push_back(i32(kV1A + kVersion, 35));
    for (std::size_t at : kTubes)
        if (at != kV1A)
            t.push_back(i32(at + kVersion, 0));
    return t;
}

// The block's own fields after the defaults.
const std::vector<Field> kBlockDefaults = {
    i32(0, 2006), f32(544, 5), f32(548, 5),
    // tone stack: bass, middle, treble, type 11, byte 20 on, byte 24 the post copy 5
    f32(1992, 5), f32(1996, 5), f32(2000, 5), i32(2008, 11), i32(2012, 2006), f32(2016, 5),
    f32(2140, 7), f32(2144, 10), f32(2148, 5), f32(2152, 10),
    // supply type 4 with a filter capacitor of 5
    i32(2156, 4), f32(2156 + 16, 5),
    f32(2236, 1), f32(2240, 0),
    // transformer: matching integer 5, 14 kHz, coefficient 0.5
    i32(2244, 5), f32(2244 + 8, 14000), f32(2244 + 16, 0.5f),
    i32(2320, 0), i32(2324, 0), i32(2328, 0),
    // signal stage: input level 1, output filter 1 a 200 Hz low shelf of +4 dB, every filter off
    f32(2332, 1.0f), f32(2332 + 112, 200), f32(2332 + 116, 4), f32(2332 + 120, 0.5f), f32(2332 + 124, 0),
    i32(2332 + 128, 2), i32(2332 + 220, 0), i32(2332 + 224, 0), i32(2332 + 228, 0), i32(2332 + 232, 0),
    i32(2332 + 236, 0), i32(2332 + 240, 0)};

bool allZero(const ovxBytes& b, std::size_t from, std::size_t to)
{
    return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to),
                       [](unsigned char c) { return c == 0; });
}
}  // namespace

TYPED_TEST(AmpTorrent, ANewModuleHoldsTheAmplifiersDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    ASSERT_NE(amp, nullptr);
    expectAmpIdentity(*amp, "amp_velkorTorrent", 2704, "Velkor Collection/Torrent 4x12/md441 (a).ewav");
    const ovxBytes b = ovxPresetBlockOf(*amp);
    expectFields(b, stageTable());
    expectFields(b, kBlockDefaults);
    // The large-cap twin differs from the small-cap stage in its cathode capacitor alone.
    for (std::size_t i = 0; i < 180; ++i)
        if (i < kCathodeC || i >= kCathodeC + 4)
        {
            EXPECT_EQ(b[kV1BSmall + i], b[kV1BLarge + i]) << i;
        }
    EXPECT_TRUE(allZero(b, 2576, 2704));
    EXPECT_TRUE(allZero(b, 1992 + 12, 1992 + 16));
    EXPECT_TRUE(allZero(b, 1992 + 28, 1992 + 148));
}

TYPED_TEST(AmpTorrent, ResetsAndPartialCopiesTouchOnlyTheirBytes)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    const ovxBytes defaults = ovxPresetBlockOf(*amp);

    // A reset restores every listed field and keeps the bytes no default names.
    ovxBytes changed(defaults.size(), 0x41);
    ASSERT_TRUE(amp->setPresetBlock(changed.data(), static_cast<int>(changed.size())));
    ASSERT_TRUE(amp->setPresetBlock(nullptr, 0));
    const ovxBytes reset = ovxPresetBlockOf(*amp);
    expectFields(reset, stageTable());
    expectFields(reset, kBlockDefaults);
    EXPECT_TRUE(std::all_of(reset.begin() + 2576, reset.end(), [](unsigned char c) { return c == 0x41; }));
    EXPECT_EQ(reset[1992 + 40], 0x41);

    // 100 bytes change the first 100 only; 3000 fill the block and go no further.
    ASSERT_TRUE(amp->setPresetBlock(defaults.data(), static_cast<int>(defaults.size())));
    const ovxBytes hundred(100, 0x7f);
    ASSERT_TRUE(amp->setPresetBlock(hundred.data(), 100));
    ovxBytes expected = defaults;
    std::fill(expected.begin(), expected.begin() + 100, 0x7f);
    EXPECT_EQ(ovxPresetBlockOf(*amp), expected);
    ovxBytes longer(3000, 0x13);
    ASSERT_TRUE(amp->setPresetBlock(longer.data(), 3000));
    EXPECT_EQ(ovxPresetBlockOf(*amp), ovxBytes(2704, 0x13));
    EXPECT_FALSE(amp->traceCorruptGuardBytes());
}

TYPED_TEST(AmpTorrent, ParametersAtTheirWorkedValues)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    amp->prepare();
    expectIdConventions(*amp, {1, 2, 3, 244, 245, 246, 4, 23, 28, 248, 106, 107, 180, 181, 182, 247, 250, 261});

    // Output level: the knob sits 38 dB below unity.
    const std::pair<float, double> levels[] = {{0.0f, 0.01242}, {32.0f, 0.5000}, {-32.0f, 0.000308}};
    for (const auto& [db, gain] : levels)
    {
        amp->setFloat(248, db);
        EXPECT_NEAR(amp->outputLevel, gain, gain * 2e-3) << db;
    }
    // Post gain: a 1 MOhm pot at the 0.15 taper loaded by 2.2 MOhm.
    const std::pair<float, double> posts[] = {{10.0f, 1.0}, {0.0f, 0.02228}, {7.0f, 0.2915}};
    for (const auto& [knob, factor] : posts)
    {
        amp->setFloat(23, knob);
        EXPECT_NEAR(amp->leadPostLevel, factor, factor * 2e-3) << knob;
        amp->setFloat(250, knob);
        EXPECT_NEAR(amp->rhythmPostLevel, factor, factor * 2e-3) << knob;
    }
    // Lead gain: the shelf's frequency, cut and level from the pot's wiper.
    const std::tuple<float, double, double> gains[] = {{5.0f, -23.0, 0.5}, {10.0f, -6.0, 1.0}, {0.0f, -23.95, 0.025}};
    for (const auto& [knob, db, level] : gains)
    {
        amp->setFloat(106, knob);
        EXPECT_NEAR(amp->leadGainFilter.frequency, 200.0, 1e-3) << knob;
        EXPECT_NEAR(amp->leadGainFilter.gainDb, db, 1e-4) << knob;
        EXPECT_NEAR(amp->leadGainFilter.level, level, 1e-5) << knob;
    }
    // The clean input halves the signal after the signal stage.
    amp->setBool(4, false);
    EXPECT_EQ(amp->inputAttenuation, TypeParam(1));
    amp->setBool(4, true);
    EXPECT_EQ(amp->inputAttenuation, TypeParam(0.5));
    bool b = false;
    EXPECT_TRUE(amp->getBool(4, &b));
    EXPECT_TRUE(b);

    // Presence: a NaN is stored as it came, the network takes 0.5 and the read-back says 0.5.
    amp->setFloat(247, std::nanf(""));
    EXPECT_TRUE(std::isnan(amp->presetBlock().presence));
    EXPECT_EQ(amp->presenceStage.presence, TypeParam(0.5));
    float f = 0;
    EXPECT_TRUE(amp->getFloat(247, &f));
    EXPECT_EQ(f, 0.5f);
    amp->setFloat(261, 3.0f);
    EXPECT_EQ(amp->presetBlock().resonance, 3.0f);
    EXPECT_EQ(amp->presenceStage.resonance, TypeParam(3));
}

TYPED_TEST(AmpTorrent, BrightAndCrunchWaitForTheRhythmChannel)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    amp->prepare();
    ASSERT_FALSE(amp->rhythmChannel);
    // Lead selected: the switch is stored, no filter of the lead path moves and the bright shelves
    // keep their last design.
    const TypeParam brightBefore = amp->brightShelfA.gainDb;
    const TypeParam leadShelf = amp->leadShelf.gainDb;
    amp->setBool(181, true);
    EXPECT_EQ(amp->presetBlock().bright, 2006);
    EXPECT_EQ(amp->brightShelfA.gainDb, brightBefore);
    EXPECT_EQ(amp->leadShelf.gainDb, leadShelf);
    // The rhythm channel applies it, and copies its post knob into byte 24 of the tone-stack record.
    amp->setFloat(250, 6.0f);
    amp->setBool(180, true);
    EXPECT_TRUE(amp->rhythmChannel);
    EXPECT_NEAR(amp->brightShelfA.gainDb, 7.0, 1e-5);
    EXPECT_NEAR(amp->brightShelfB.frequency, 10500.0, 1e-2);
    EXPECT_NEAR(amp->secondStageLevel, std::exp(-1.2939001), 1e-6);
    float copy = 0;
    std::memcpy(&copy, amp->presetBlock().tonestack.ownerData, sizeof copy);
    EXPECT_EQ(copy, 6.0f);
    // Crunch redesigns its three shelves; off again gives the plain rhythm voicing.
    amp->setBool(182, true);
    EXPECT_NEAR(amp->crunchShelfA.frequency, 210.0, 1e-3);
    EXPECT_NEAR(amp->crunchShelfB.gainDb, -3.8, 1e-5);
    amp->setBool(182, false);
    EXPECT_NEAR(amp->crunchShelfA.frequency, 1700.0, 1e-3);
    amp->setBool(181, false);
    EXPECT_EQ(amp->brightShelfA.gainDb, TypeParam(0));
    amp->setBool(180, false);
    EXPECT_NEAR(amp->secondStageLevel, std::exp(-0.34658042), 1e-6);
}

TYPED_TEST(AmpTorrent, FeedbackFactorFollowsTheLoopGainAndTheCoefficient)
{
    Rig<TypeParam> rig(44100.0f);
    const std::pair<float, double> coefficients[] = {{1.0f, 1.0}, {-1.0f, -1.0}, {0.0f, 0.0}, {2.5f, 2.5}};
    for (const auto& [stored, used] : coefficients)
    {
        SCOPED_TRACE(stored);
        auto amp = preparedAmp<typename TestFixture::Amp>(rig, "amp_velkorTorrent",
                                                          [v = stored](ovxBytes& b) { ovxPutFloat(b, 2236, v); });
        const double v = double(float(amp->outputTube.getGain()) *
                                (float(amp->ltpPositiveTube.getGain()) + float(amp->ltpNegativeTube.getGain())));
        ASSERT_GT(v, 0.0);
        EXPECT_NEAR(amp->feedbackGain, (1.0 / v) * 0.9 * 4.02 * 0.65 * used, 1e-5 * std::max(1.0, 1.0 / v));
        // Without feedback nothing returns to the phase inverter.
        ovxRunModule(*amp, ovxTestSignals::sine(110.0, 0.5, amp->getHostSampleRate(), 4096), 256);
        if (used == 0.0)
            EXPECT_EQ(amp->feedback[0], TypeParam(0));
        else
            EXPECT_NE(amp->feedback[0], TypeParam(0));
    }
}

TYPED_TEST(AmpTorrent, TweakPagesInTheirColumns)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    tweakModuleDialog dialog;
    dialog.advanceColumn();
    ASSERT_TRUE(amp->buildTweakPages(&dialog));
    const auto& pages = dialog.pages();
    expectTweakPages(pages, {
        {"Input stage (V1A)", "tweak_tube_v2.png", 1},       {"Triode (V1B, small cap)", "tweak_tube_v2.png", 2},
        {"Triode (V1B, large cap)", "tweak_tube_v2.png", 2}, {"Triode (V2A)", "tweak_tube_v2.png", 3},
        {"Triode (V2B)", "tweak_tube_v2.png", 4},            {"Triode (V5B)", "tweak_tube_v2.png", 5},
        {"Triode (V5A)", "tweak_tube_v2.png", 6},            {"", "tweak_arrow_right.png", 7},
        {"Tonestack", "tweak_tonestack.png", 8},             {"", "tweak_arrow_right.png", 9},
        {"Triode (V3A)", "tweak_tube_v2.png", 10},           {"LTP (Positive input)", "tweak_tube_v2.png", 11},
        {"LTP (Negative input)", "tweak_tube_v2.png", 11},   {"Output stage", "tweak_pentode.png", 12},
        {"Power supply", "tweak_rectifier.png", 13},         {"Output transformer", "tweak_transformer.png", 13},
        {"Feedback loop (NFB)", "tweak_nfb.png", 13},        {"Signal input / output", "tweak_signalio.png", 13},
    });
    ASSERT_EQ(pages.size(), 18u);
    // The input page measures the amplifier's own input stage.
    EXPECT_EQ(pages[0].tube, &amp->stageV1A);
    EXPECT_EQ(pages[16].feedback, &amp->presetBlock().nfbCoefficient);
}

// Sines through each channel and switch: the rhythm and lead channels sound apart, bright lifts the
// rhythm channel's treble (a quiet 2 kHz sine against a 200 Hz one), crunch changes its voicing, the
// clean input plays quieter, and on both channels more gain gives more harmonics of 110 Hz.
TYPED_TEST(AmpTorrent, ChannelsAndSwitchesHeardAndGainRaisesTheHarmonics)
{
    using T = TypeParam;
    struct Setting
    {
        bool rhythm, bright, crunch, clean;
        float gain;
    };
    const auto play = [](const Setting& s, double hz = 110.0, double amplitude = 0.1) {
        return playSine<T>("amp_velkorTorrent",
                           [&s](Module<T>& m) {
                               m.setBool(180, s.rhythm);
                               m.setBool(181, s.bright);
                               m.setBool(182, s.crunch);
                               m.setBool(4, s.clean);
                               m.setFloat(s.rhythm ? 107 : 106, s.gain);
                           },
                           hz, amplitude, 0.5);
    };
    const auto h = [](const std::vector<float>& y, int k, double hz = 110.0) {
        return harmonicAmplitude(y, hz, 48000.0, k);
    };
    const auto treble = [&](const Setting& s) {
        return h(play(s, 2000.0, 0.002), 1, 2000.0) / h(play(s, 200.0, 0.002), 1, 200.0);
    };

    const std::vector<float> lead = play({false, false, false, false, 5});
    const std::vector<float> rhythm = play({true, false, false, false, 5});
    EXPECT_GT(std::fabs(std::log(h(lead, 3) / h(lead, 1)) - std::log(h(rhythm, 3) / h(rhythm, 1))), 0.1);
    EXPECT_GT(treble({true, true, false, false, 2}), 1.5 * treble({true, false, false, false, 2}));
    const std::vector<float> crunch = play({true, false, true, false, 5});
    EXPECT_GT(std::fabs(std::log(h(crunch, 1) / h(rhythm, 1))), 0.1);
    const std::vector<float> clean = play({true, false, false, true, 5});
    EXPECT_LT(h(clean, 1), h(rhythm, 1));

    for (bool channel : {false, true})
    {
        SCOPED_TRACE(channel ? "rhythm" : "lead");
        const std::vector<float> low = play({channel, false, false, true, 0.5f});
        const std::vector<float> high = play({channel, false, false, false, 10.0f});
        EXPECT_LT(harmonicRatio(low, 110.0, 48000.0), harmonicRatio(high, 110.0, 48000.0));
        for (const std::vector<float>* y : {&low, &high})
            EXPECT_TRUE(std::all_of(y->begin(), y->end(), [](float v) { return std::isfinite(v); }));
    }
}

TYPED_TEST(AmpTorrent, BlockSurvivesProgramChunkAndBank)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    ovxBytes block = ovxPresetBlockOf(*amp);
    ovxPutFloat(block, 544, 2.5f);
    ovxPutFloat(block, 2152, 4.0f);
    ovxPutInt(block, 2320, 2006);
    block[2600] = 3;
    // What a preparation writes: the supply's ratio into the records, the post copy of the channel.
    for (std::size_t record : kTubes)
        ovxPutFloat(block, record + 36, 0.95f);
    std::memcpy(&block[2016], &block[2144], 4);
    ovxExpectBlockSurvivesChunkAndBank<TypeParam, ovxQualityMode<TypeParam>>("amp_velkorTorrent", block, "Amps", 72);
}

// The chain's golden signal (a second of silence, then the plucks, sweep and burst of the stomp
// boxes' golden signal at 48 kHz) through the amp alone in an engine, as stored in
// tests/golden/amps_c; OVX_REGENERATE_GOLDEN=1 writes them anew.
TYPED_TEST(AmpTorrent, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("amp_velkorTorrent", "", {}, 1e-4, "amps_c"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "amp_velkorTorrent", "rhythm",
        [](Module<TypeParam>& m) {
            m.setBool(180, true);
            m.setBool(181, true);
            m.setBool(182, true);
            m.setFloat(107, 7.0f);
            m.setFloat(247, 8.0f);
        },
        1e-4, "amps_c"));
}

TYPED_TEST(AmpTorrent, HostileBlocksGiveFiniteBoundedSound)
{
    std::vector<std::size_t> offsets = {0, 544, 548, 2140, 2144, 2148, 2152, 2236, 2240, 2320, 2324, 2328, 2332};
    for (std::size_t record : {kV1A, kV1BSmall, kV2A, kV5B, kV3A, kLtpPos, kOutput})
        for (std::size_t field : {0u, 4u, 24u, 36u, 40u, 60u, 72u, 88u, 96u, 116u, 128u, 152u})
            offsets.push_back(record + field);
    for (std::size_t field : {0u, 4u, 8u, 16u, 24u})
        offsets.push_back(1992 + field);
    for (std::size_t field : {0u, 8u, 12u, 16u, 24u})
        offsets.push_back(2156 + field);
    for (std::size_t field : {0u, 4u, 8u, 12u, 16u, 20u})
        offsets.push_back(2244 + field);
    expectHostileBlocksStayFinite<TypeParam>("amp_velkorTorrent", offsets, kHostileBound);
}
