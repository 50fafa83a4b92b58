// The two-channel Torrentplus amplifier amp_velkorTorrentplus: its 3028-byte block with a set of
// knobs per channel, resets and partial copies, the per-channel parameters at their worked values,
// the rhythm voicing and the lead gain network, the feedback factor, the tweak pages, the channels
// and switches heard, gain raising the harmonics, the paths keeping their state, each voicing's
// worked bits in blocks of every size, the block through programs and banks, golden outputs and
// damaged blocks.

#include "amp_velkorTorrentplus.h"
#include "torrent_amp_test_support.h"

#include <algorithm>
#include <cmath>

using namespace amp_test;

namespace
{
template <typename T>
class AmpTorrentplus : public ::testing::Test
{
protected:
    using Amp = amp_velkorTorrentplus<T, ovxQualityMode<T>>;
    static constexpr const char* kName = "amp_velkorTorrentplus";

    std::unique_ptr<Amp> created(Rig<T>& rig) { return rig.template create<Amp>(kName); }
};
TYPED_TEST_SUITE(AmpTorrentplus, ovxSampleTypes);

// The twelve stage records in block order.
constexpr std::size_t kV1A = 0, kV1B = 180, kV2A = 368, kV2B = 548, kV5B = 728, kV5A = 908, kTriode = 1088,
                      kV6B = 1268, kV3A = 1448, kLtpPos = 1628, kLtpNeg = 1808, kOutput = 1988;
constexpr std::size_t kTubes[] = {kV1A, kV1B, kV2A, kV2B, kV5B, kV5A, kTriode, kV6B, kV3A, kLtpPos, kLtpNeg, kOutput};
// Fields of a tube record.
constexpr std::size_t kType = 0, kCoupling = 24, kRatio = 36, kSupply = 40, kClass = 56, kCircuit = 60, kBias = 72,
                      kTreble = 76, kSoftness = 84, kCathodeR = 88, kCathodeC = 92, kPlate = 96, kGrid = 112,
                      kAtten = 116, kUnbypassed = 124, kVersion = 152;
// Block fields.
constexpr std::size_t kLeadGain = 360, kRhythmGain = 364, kLeadTone = 2168, kRhythmTone = 2316, kLeadPost = 2464,
                      kRhythmPost = 2468, kRhythmPresence = 2472, kRhythmResonance = 2476, kSupplyRecord = 2480,
                      kNfb = 2560, kLevel = 2564, kTransformer = 2568, kRhythmOn = 2644, kBright = 2648,
                      kCrunch = 2652, kSignal = 2656, kLeadPresence = 2900, kLeadResonance = 2904, kReserved = 2908;

std::vector<Field> stageTable()
{
    std::vector<Field> t;
    auto row = [&t](std::size_t at, std::initializer_list<std::pair<std::size_t, double>> floats) {
        for (const auto& [field, value] : floats)
            t.push_back(f32(at + field, value));
    };
    // The two attenuations of the ratios 2/3 and 22/69.
    const double v1bAtten = float(double(std::log(0.6666667f)) * 8.656);
    const double triodeAtten = float(double(std::log(0.3188406f)) * 8.656);
    row(kV1A, {{kCoupling, 18}, {kSupply, 340}, {kCathodeR, 1.82}, {kCathodeC, 1}, {kPlate, 210}, {kGrid, 34},
               {kTreble, 0.83}});
    row(kV1B, {{kCoupling, 100}, {kSupply, 340}, {kCathodeR, 1.82}, {kCathodeC, 2}, {kPlate, 100}, {kGrid, 470},
               {kAtten, v1bAtten}, {kBias, 0}, {kTreble, 1.17}});
    row(kV2A, {{kCoupling, 30}, {kSupply, 340}, {kCathodeR, 39}, {kPlate, 100}, {kGrid, 0}, {kBias, 2}});
    row(kV2B, {{kCoupling, 20}, {kSupply, 380}, {kCathodeR, 1.82}, {kCathodeC, 1}, {kPlate, 220}, {kGrid, 220},
               {kAtten, -21}, {kBias, 0}});
    row(kV5B, {{kCoupling, 6}, {kSupply, 380}, {kCathodeR, 2.2}, {kPlate, 220}, {kGrid, 0}, {kAtten, -8}, {kBias, 2}});
    row(kV5A, {{kCoupling, 5.5}, {kSupply, 380}, {kCathodeR, 2.2}, {kPlate, 100}, {kGrid, 300}, {kAtten, -6},
               {kBias, 2}});
    row(kTriode, {{kCoupling, 12}, {kSupply, 340}, {kCathodeR, 2.2}, {kCathodeC, 0.5}, {kPlate, 220}, {kGrid, 1},
                  {kAtten, triodeAtten}});
    row(kV6B, {{kCoupling, 12}, {kSupply, 340}, {kCathodeR, 2.2}, {kCathodeC, 2.2}, {kPlate, 220}, {kGrid, 100},
               {kAtten, 0}, {kBias, 0}, {kTreble, 0.55}, {kSoftness, 0.4}});
    row(kV3A, {{kCoupling, 4.5}, {kSupply, 380}, {kCathodeR, 3.3}, {kCathodeC, 0.01}, {kPlate, 68}, {kGrid, 0},
               {kAtten, -8.3}, {kTreble, 0.25}});
    for (std::size_t ltp : {kLtpPos, kLtpNeg})
        row(ltp, {{kSupply, 480}, {kCathodeR, 1}, {kGrid, 27}, {kBias, 2}, {kSoftness, 1}});
    row(kLtpPos, {{kCoupling, 19.5}, {kPlate, 82}});
    row(kLtpNeg, {{kCoupling, 10.5}, {kPlate, 100}});
    row(kOutput, {{kSupply, 480}, {kCathodeR, 0}, {kCathodeC, 0.01}, {kPlate, 6}, {kClass, 0.99}});
    for (std::size_t at : {kV2A, kV5B, kV5A, kLtpPos, kLtpNeg})
        t.push_back(i32(at + kUnbypassed, 2006));
    for (std::size_t at : kTubes)
    {
        t.push_back(i32(at + kType, at == kOutput ? 10 : 1));
        t.push_back(i32(at + kVersion, at == kV1A ? 35 : 0));
    }
    t.push_back(i32(kOutput + kCircuit, 2));
    return t;
}

const std::vector<Field> kKnobDefaults = {
    f32(kLeadGain, 5), f32(kRhythmGain, 5), f32(kLeadPost, 10), f32(kRhythmPost, 10), f32(kLeadPresence, 5),
    f32(kRhythmPresence, 5), f32(kLeadResonance, 10), f32(kRhythmResonance, 10), f32(kNfb, 1), f32(kLevel, 0),
    i32(kRhythmOn, 0),
    f32(kLeadTone, 5), f32(kLeadTone + 4, 5), f32(kLeadTone + 8, 5), i32(kLeadTone + 16, 13),
    f32(kRhythmTone, 5), f32(kRhythmTone + 4, 5), f32(kRhythmTone + 8, 5), i32(kRhythmTone + 16, 14)};

const std::vector<Field> kRecordDefaults = {
    // supply type 4, filter capacitor 5, influence 0.1 set
    i32(kSupplyRecord, 4), f32(kSupplyRecord + 16, 5), i32(kSupplyRecord + 20, 2006), f32(kSupplyRecord + 24, 0.1f),
    // transformer: integer 5, corners 10 Hz and 12 kHz, direct 0.05, no coefficient, leakage 0.0003
    i32(kTransformer, 5), f32(kTransformer + 4, 10), f32(kTransformer + 8, 12000), f32(kTransformer + 12, 0.05f),
    f32(kTransformer + 20, 0.0003f),
    // signal stage: input level 0.25, every filter off
    f32(kSignal, 0.25f), i32(kSignal + 220, 0), i32(kSignal + 224, 0), i32(kSignal + 228, 0), i32(kSignal + 232, 0),
    i32(kSignal + 236, 0), i32(kSignal + 240, 0)};

bool allBytes(const ovxBytes& b, std::size_t from, std::size_t to, unsigned char value)
{
    return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to),
                       [value](unsigned char c) { return c == value; });
}
}  // namespace

TYPED_TEST(AmpTorrentplus, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    ASSERT_NE(amp, nullptr);
    expectAmpIdentity(*amp, "amp_velkorTorrentplus", 3028, "Velkor Collection/Torrent 4x12/sm7 (b).ewav");
    const ovxBytes b = ovxPresetBlockOf(*amp);
    expectFields(b, stageTable());
    expectFields(b, kKnobDefaults);
    expectFields(b, kRecordDefaults);
    EXPECT_NEAR(ovxFloatAt(b, kV1B + kAtten), -3.5097, 1e-4);
    EXPECT_NEAR(ovxFloatAt(b, kTriode + kAtten), -9.8944, 1e-4);
    expectFields(b, {i32(kBright, 0), i32(kCrunch, 0)});
    EXPECT_TRUE(allBytes(b, kReserved, 3028, 0));
}

TYPED_TEST(AmpTorrentplus, ResetKeepsTheSwitchesItDoesNotNameAndCopiesStayInside)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    const ovxBytes defaults = ovxPresetBlockOf(*amp);

    // Bright and crunch survive a reset; the channel and every knob return to their defaults.
    amp->setBool(181, true);
    amp->setBool(182, true);
    amp->setBool(180, true);
    amp->setFloat(106, 2.0f);
    amp->setFloat(244, 1.0f);
    ASSERT_TRUE(amp->setPresetBlock(nullptr, 0));
    const ovxBytes reset = ovxPresetBlockOf(*amp);
    expectFields(reset, kKnobDefaults);
    expectFields(reset, stageTable());
    expectFields(reset, {i32(kBright, 2006), i32(kCrunch, 2006)});

    // A reset over a block of other bytes keeps the reserved bytes and the records' unnamed bytes.
    const ovxBytes other(3028, 0x41);
    ASSERT_TRUE(amp->setPresetBlock(other.data(), 3028));
    ASSERT_TRUE(amp->setPresetBlock(nullptr, 0));
    const ovxBytes kept = ovxPresetBlockOf(*amp);
    expectFields(kept, kKnobDefaults);
    expectFields(kept, kRecordDefaults);
    EXPECT_TRUE(allBytes(kept, kReserved, 3028, 0x41));
    EXPECT_EQ(kept[kLeadTone + 40], 0x41);

    // 1000 bytes replace the first 1000 and nothing else; a longer blob fills the block only.
    ASSERT_TRUE(amp->setPresetBlock(defaults.data(), 3028));
    const ovxBytes thousand(1000, 0x22);
    ASSERT_TRUE(amp->setPresetBlock(thousand.data(), 1000));
    ovxBytes expected = defaults;
    std::fill(expected.begin(), expected.begin() + 1000, 0x22);
    EXPECT_EQ(ovxPresetBlockOf(*amp), expected);
    const ovxBytes longer(4000, 0x33);
    ASSERT_TRUE(amp->setPresetBlock(longer.data(), 4000));
    EXPECT_EQ(ovxPresetBlockOf(*amp), ovxBytes(3028, 0x33));
    EXPECT_FALSE(amp->traceCorruptGuardBytes());

    // Through the core, a stored block of 1000 bytes is older than the module takes: defaults stay.
    ASSERT_TRUE(amp->setPresetBlock(defaults.data(), 3028));
    amp->setFloat(23, 3.0f);
    std::vector<unsigned char> blob = {0xD6, 0x07, 0, 0, 0, 0, 0, 0};
    blob.insert(blob.end(), thousand.begin(), thousand.end());
    amp->setModulePreset(blob.data(), static_cast<int>(blob.size()), 10);
    EXPECT_EQ(ovxPresetBlockOf(*amp), defaults);
}

TYPED_TEST(AmpTorrentplus, KnobsAddressTheSelectedChannel)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    amp->prepare();
    expectIdConventions(*amp, {1, 2, 3, 244, 245, 246, 23, 28, 248, 106, 180, 181, 182, 247, 261});
    for (int id : {4, 107, 250})
        EXPECT_FALSE(amp->setFloat(id, 1.0f)) << id;

    // Each per-channel id writes the lead field while the lead channel is selected, the rhythm
    // field while the rhythm channel is; the other channel's field keeps its value.
    const std::tuple<int, std::size_t, std::size_t> fields[] = {
        {244, kLeadTone, kRhythmTone},         {1, kLeadTone, kRhythmTone},
        {245, kLeadTone + 4, kRhythmTone + 4}, {2, kLeadTone + 4, kRhythmTone + 4},
        {246, kLeadTone + 8, kRhythmTone + 8}, {3, kLeadTone + 8, kRhythmTone + 8},
        {23, kLeadPost, kRhythmPost},          {106, kLeadGain, kRhythmGain},
        {247, kLeadPresence, kRhythmPresence}, {261, kLeadResonance, kRhythmResonance}};
    for (const auto& [id, lead, rhythm] : fields)
    {
        SCOPED_TRACE(id);
        amp->setBool(180, false);
        const float rhythmBefore = ovxFloatAt(ovxPresetBlockOf(*amp), rhythm);
        amp->setFloat(id, 2.5f);
        ovxBytes b = ovxPresetBlockOf(*amp);
        EXPECT_EQ(ovxFloatAt(b, lead), 2.5f);
        EXPECT_EQ(ovxFloatAt(b, rhythm), rhythmBefore);
        amp->setBool(180, true);
        float f = 0;
        EXPECT_TRUE(amp->getFloat(id, &f));
        EXPECT_EQ(f, rhythmBefore);
        amp->setFloat(id, 7.5f);
        b = ovxPresetBlockOf(*amp);
        EXPECT_EQ(ovxFloatAt(b, rhythm), 7.5f);
        EXPECT_EQ(ovxFloatAt(b, lead), 2.5f);
    }
    // The tone knobs reach the selected channel's stack only.
    amp->setBool(180, false);
    amp->setFloat(244, 9.0f);
    EXPECT_EQ(amp->tonestackLead.record.bass, 9.0f);
    EXPECT_EQ(amp->tonestackRythm.record.bass, 7.5f);
    // The output level is one field for both channels; only the bool argument selects a channel.
    amp->setFloat(28, 4.0f);
    amp->setBool(180, true);
    float level = 0;
    amp->getFloat(248, &level);
    EXPECT_EQ(level, 4.0f);
    EXPECT_TRUE(amp->setParameter(180, 1.0f, 1, false));
    EXPECT_FALSE(amp->rhythmSelected);
    EXPECT_EQ(ovxIntAt(ovxPresetBlockOf(*amp), kRhythmOn), 0);
}

TYPED_TEST(AmpTorrentplus, ParametersAtTheirWorkedValues)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    amp->prepare();

    // Post gain: the 0.3 taper on the lead channel, the 0.1 taper on the rhythm channel.
    const std::tuple<bool, float, double> posts[] = {{false, 10, 1.0}, {false, 0, 0.09}, {true, 10, 1.0},
                                                     {true, 0, 0.01}, {false, 5, 0.3}, {true, 5, 0.1}};
    for (const auto& [rhythm, knob, factor] : posts)
    {
        amp->setBool(180, rhythm);
        amp->setFloat(23, knob);
        EXPECT_NEAR(rhythm ? amp->rhythmPostFactor : amp->leadPostFactor, factor, factor * 1e-5) << knob;
    }
    // A NaN is stored as it came, plays as 0.5 (position 0.05) and reads back as 0.5.
    amp->setBool(180, false);
    amp->setFloat(23, std::nanf(""));
    EXPECT_TRUE(std::isnan(amp->presetBlock().leadPostGain));
    EXPECT_NEAR(amp->leadPostFactor, std::pow(0.3, 1.9), 1e-6);
    float f = 0;
    amp->getFloat(23, &f);
    EXPECT_EQ(f, 0.5f);

    // The lead gain network: the bright corner and the divider.
    const std::tuple<float, double, double> gains[] = {{10, 677.25, 1000000.0 / 1000001.0}, {0, 1013.3, 0.0049813}};
    for (const auto& [knob, corner, ratio] : gains)
    {
        amp->setFloat(106, knob);
        EXPECT_NEAR(amp->leadBrightHighPass.frequency, corner, corner * 1e-3) << knob;
        EXPECT_NEAR(amp->leadDividerRatio, ratio, ratio * 1e-3) << knob;
    }

    // Output level: 40 dB below the knob.
    const std::pair<float, double> levels[] = {{0, 0.009856}, {32, 0.3963}, {-32, 0.0002441}};
    for (const auto& [db, gain] : levels)
    {
        amp->setFloat(248, db);
        EXPECT_NEAR(amp->outputGain, gain, gain * 2e-3) << db;
    }
    amp->setFloat(248, 0.0f);
    EXPECT_NEAR(amp->outputGain * 3.17, 0.03124, 1e-4);

    // Presence and resonance go to the network as they came.
    amp->setFloat(247, 3.0f);
    amp->setFloat(261, 6.0f);
    EXPECT_EQ(amp->presenceStage.presence, TypeParam(3));
    EXPECT_EQ(amp->presenceStage.resonance, TypeParam(6));
}

TYPED_TEST(AmpTorrentplus, RhythmVoicingFollowsItsGainAndSwitches)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    amp->prepare();
    // The lead channel's gain leaves the rhythm voicing alone; the switches recompute it from the
    // rhythm channel's stored gain.
    amp->setFloat(106, 10.0f);
    EXPECT_NEAR(amp->voicingShelf.gainDb, 11.5, 1e-4);
    EXPECT_NEAR(amp->voicingShelf.frequency, 430.0, 1e-3);
    EXPECT_NEAR(amp->voicingShelf.level, std::exp(-26.0 / 8.656), 1e-6);
    EXPECT_EQ(amp->crunchTopShelf.gainDb, TypeParam(0));
    EXPECT_NEAR(amp->brightShelf.gainDb, 8.656 * std::log(0.56), 1e-4);
    EXPECT_NEAR(amp->brightShelf.frequency, 1500.0, 1e-3);

    // Crunch off: the treble lift g = 10 - max(8.656 ln f + 10, 0) + 1.5 with f the 0.3 taper.
    amp->setBool(180, true);
    const std::pair<float, double> lifts[] = {{10, 1.5}, {5, 11.5}, {8, 5.6686}, {0, 11.5}};
    for (const auto& [knob, lift] : lifts)
    {
        amp->setFloat(106, knob);
        EXPECT_NEAR(amp->voicingShelf.gainDb, lift, 1e-3) << knob;
        EXPECT_NEAR(amp->rhythmGainPot.m_potResistance, 22000.0, 1e-3);
    }
    // Crunch on: a fixed shelf, the full pot with its bright capacitor, the top shelf.
    amp->setBool(182, true);
    EXPECT_TRUE(amp->crunchSelected);
    EXPECT_NEAR(amp->voicingShelf.frequency, 930.0, 1e-3);
    EXPECT_NEAR(amp->voicingShelf.gainDb, 2.2, 1e-5);
    // Levels in dB are this system's: a gain of e^(dB / 8.656).
    EXPECT_NEAR(8.656 * std::log(double(amp->voicingShelf.level)), 8.656 * std::log(0.06125696) - 4.6, 1e-3);
    EXPECT_NEAR(amp->crunchTopShelf.frequency, 5750.0, 1e-3);
    EXPECT_NEAR(amp->crunchTopShelf.gainDb, -1.0, 1e-5);
    EXPECT_NEAR(amp->rhythmGainPot.m_potResistance, 1000000.0, 1e-2);
    EXPECT_NEAR(amp->rhythmGainPot.m_capacitance, 6.8e-11, 1e-15);
    // Bright on: a flat shelf.
    amp->setBool(181, true);
    EXPECT_EQ(amp->brightShelf.gainDb, TypeParam(0));
}

TYPED_TEST(AmpTorrentplus, PreparationWritesTheSupplyRatioAndFollowsTheStoredLeadGain)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = preparedAmp<typename TestFixture::Amp>(rig, TestFixture::kName,
                                                      [](ovxBytes& b) { ovxPutFloat(b, kLeadGain, 0.0f); });
    const ovxBytes b = ovxPresetBlockOf(*amp);
    for (std::size_t record : kTubes)
        EXPECT_EQ(ovxFloatAt(b, record + kRatio), 0.95f) << record;
    // The bright corner follows the stored lead gain from the preparation on.
    EXPECT_NEAR(amp->leadBrightHighPass.frequency, 1013.3, 1.0);
    EXPECT_NEAR(amp->leadDividerRatio, 0.0049813, 1e-6);
}

TYPED_TEST(AmpTorrentplus, FeedbackFactorFollowsTheLoopGainAndTheCoefficient)
{
    Rig<TypeParam> rig(44100.0f);
    const std::pair<float, double> coefficients[] = {{1.0f, 1.0}, {-1.0f, -1.0}, {0.0f, 0.0}, {0.4f, 0.4}};
    for (const auto& [stored, used] : coefficients)
    {
        SCOPED_TRACE(stored);
        auto amp = preparedAmp<typename TestFixture::Amp>(rig, TestFixture::kName,
                                                          [v = stored](ovxBytes& b) { ovxPutFloat(b, kNfb, v); });
        const double g = double(float(amp->power.outputStage.getGain()) *
                                (float(amp->power.ltpPositive.getGain()) + float(amp->power.ltpNegative.getGain())));
        ASSERT_GT(g, 0.0);
        EXPECT_NEAR(amp->power.feedbackGain, (1.0 / g) * 0.9 * 6.0 * 0.45 * used, 1e-5 * std::max(1.0, 1.0 / g));
        ovxRunModule(*amp, ovxTestSignals::sine(110.0, 0.5, amp->getHostSampleRate(), 4096), 256);
        EXPECT_EQ(amp->power.feedback[0] == TypeParam(0), used == 0.0);
    }
    // A transformer in plain mode writes no tap: nothing returns, whatever the coefficient.
    auto plain = preparedAmp<typename TestFixture::Amp>(rig, TestFixture::kName,
                                                        [](ovxBytes& b) { ovxPutInt(b, kTransformer, 0); });
    ovxRunModule(*plain, ovxTestSignals::sine(110.0, 0.5, plain->getHostSampleRate(), 4096), 256);
    EXPECT_EQ(plain->power.feedback[0], TypeParam(0));
}

TYPED_TEST(AmpTorrentplus, TweakPagesInTheirColumns)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    tweakModuleDialog dialog;
    dialog.advanceColumn();
    ASSERT_TRUE(amp->buildTweakPages(&dialog));
    const auto& pages = dialog.pages();
    const char* const tube = "tweak_tube_v2.png";
    const char* const arrow = "tweak_arrow_right.png";
    expectTweakPages(pages, {
        {"Input stage (V1A)", tube, 1},
        {"Triode (V1B)", tube, 2},
        {"Triode", tube, 2},
        {"Triode (V2A)", tube, 3},
        {"Triode (V6B)", tube, 3},
        {"Triode (V2B)", tube, 4},
        {"", arrow, 4},
        {"Triode (V5B)", tube, 4},
        {"", arrow, 4},
        {"Triode (V5A)", tube, 4},
        {"", arrow, 4},
        {"", arrow, 4},
        {"Tonestack (Lead)", "tweak_tonestack.png", 4},
        {"Tonestack (Rythm)", "tweak_tonestack.png", 4},
        {"", arrow, 5},
        {"Triode (V3A)", tube, 5},
        {"LTP (Positive input)", tube, 6},
        {"LTP (Negative input)", tube, 6},
        {"Output stage", "tweak_pentode.png", 7},
        {"Power supply", "tweak_rectifier.png", 8},
        {"Output transformer", "tweak_transformer.png", 8},
        {"Feedback loop (NFB)", "tweak_nfb.png", 8},
        {"Signal input / output", "tweak_signalio.png", 8},
    });
    ASSERT_EQ(pages.size(), 23u);
    EXPECT_EQ(dialog.column(), 8);
    EXPECT_EQ(pages[0].tube, &amp->stageV1A);
    EXPECT_EQ(pages[12].tonestackRecord, &amp->presetBlock().tonestackLead);
    EXPECT_EQ(pages[21].feedback, &amp->presetBlock().nfbCoefficient);
}

// Sines through each channel and switch: the channels sound apart, bright lifts the rhythm
// channel's treble (a quiet 4 kHz sine against a 200 Hz one), crunch changes its voicing and gain,
// and on both channels more gain gives more harmonics of 110 Hz.
TYPED_TEST(AmpTorrentplus, ChannelsAndSwitchesHeardAndGainRaisesTheHarmonics)
{
    using T = TypeParam;
    struct Setting
    {
        bool rhythm, bright, crunch;
        float gain;
    };
    const auto play = [](const Setting& s, double hz = 110.0, double amplitude = 0.1) {
        return playSine<T>("amp_velkorTorrentplus",
                           [&s](Module<T>& m) {
                               m.setBool(180, s.rhythm);
                               m.setBool(181, s.bright);
                               m.setBool(182, s.crunch);
                               m.setFloat(106, s.gain);
                           },
                           hz, amplitude, 0.5);
    };
    const auto h = [](const std::vector<float>& y, int k, double hz = 110.0) {
        return harmonicAmplitude(y, hz, 48000.0, k);
    };
    const auto treble = [&](const Setting& s) {
        return h(play(s, 4000.0, 0.01), 1, 4000.0) / h(play(s, 200.0, 0.01), 1, 200.0);
    };

    const std::vector<float> lead = play({false, false, false, 5});
    const std::vector<float> rhythm = play({true, false, false, 5});
    EXPECT_GT(harmonicRatio(lead, 110.0, 48000.0), 2.0 * harmonicRatio(rhythm, 110.0, 48000.0));
    EXPECT_GT(treble({true, true, false, 3}), 1.4 * treble({true, false, false, 3}));
    const std::vector<float> crunch = play({true, false, true, 5});
    EXPECT_GT(harmonicRatio(crunch, 110.0, 48000.0), 2.0 * harmonicRatio(rhythm, 110.0, 48000.0));

    for (const Setting& s : {Setting{false, false, false, 0}, Setting{true, false, false, 0}})
    {
        SCOPED_TRACE(s.rhythm ? "rhythm" : "lead");
        Setting loud = s;
        loud.gain = 10.0f;
        const std::vector<float> low = play(s, 110.0, 0.05), high = play(loud, 110.0, 0.05);
        EXPECT_LT(harmonicRatio(low, 110.0, 48000.0), harmonicRatio(high, 110.0, 48000.0));
        EXPECT_GT(h(high, 1), h(low, 1));
    }
    // The rhythm channel plays clean at low gain.
    EXPECT_LT(harmonicRatio(play({true, false, false, 1}, 110.0, 0.1), 110.0, 48000.0), 0.01);
}

// The path not selected keeps its state, and the lead path's low pass is the crunch branch's too;
// of two channels given to the module the first runs through all its frames first, as alone.
TYPED_TEST(AmpTorrentplus, PathsKeepTheirStateAndTheFirstChannelRunsFirst)
{
    using T = TypeParam;
    Rig<T> rig(48000.0f);
    auto amp = preparedAmp<typename TestFixture::Amp>(rig, TestFixture::kName);
    const double fs = amp->getHostSampleRate();
    const std::vector<double> sine = ovxTestSignals::sine(220.0, 0.3, fs, 2048);
    ovxRunModule(*amp, sine, 256);
    const T leadMemory = amp->leadShelf4300.y1[0];
    const T rhythmBefore = amp->rhythmShelf680.y1[0];
    ASSERT_NE(leadMemory, T(0));
    amp->setBool(180, true);
    ovxRunModule(*amp, sine, 256);
    EXPECT_EQ(amp->leadShelf4300.y1[0], leadMemory);
    EXPECT_NE(amp->rhythmShelf680.y1[0], rhythmBefore);
    const T plainMemory = amp->rhythmShelf180.y1[0];
    const T sharedMemory = amp->lowPass11500.y1[0];
    amp->setBool(182, true);
    ovxRunModule(*amp, sine, 256);
    EXPECT_EQ(amp->rhythmShelf180.y1[0], plainMemory);
    EXPECT_NE(amp->crunchShelf200.y1[0], T(0));
    EXPECT_NE(amp->lowPass11500.y1[0], sharedMemory);

    auto two = preparedAmp<typename TestFixture::Amp>(rig, TestFixture::kName);
    const std::vector<std::vector<T>> out = ovxRunModuleChannels(*two, {sine, sine}, 256);
    auto one = preparedAmp<typename TestFixture::Amp>(rig, TestFixture::kName);
    EXPECT_EQ(ovxRunModule(*one, sine, 256), out[0]);
    EXPECT_TRUE(std::all_of(out[1].begin(), out[1].end(), [](T v) { return std::isfinite(double(v)); }));
}

// Each voicing (the channels, crunch and bright) gives its worked bits in mono, in blocks of every
// size (worked by the path sample by sample, blocks of 256).
TYPED_TEST(AmpTorrentplus, VoicingsGiveTheirWorkedBitsInBlocksOfEverySize)
{
    const TorrentVoicing voicings[] = {
        {false, false, false, 0x8933f877a1343b62ull, 0xb2637f0af4b60943ull},
        {true, false, false, 0xb80c6853efc7be80ull, 0x86b45ef8ecff4aa1ull},
        {true, true, false, 0xbf1cba340e428afdull, 0x40af8e4ba1d418bbull},
        {true, false, true, 0x2675b11106544e68ull, 0x2488d88122369a0dull},
    };
    const std::vector<std::vector<double>> in{ovxTestSignals::sine(220.0, 0.3, 48000.0, 1500)};
    for (const TorrentVoicing& k : voicings)
        expectTheVoicingsBits<TypeParam>(TestFixture::kName, k, in);
}

TYPED_TEST(AmpTorrentplus, BlockSurvivesProgramChunkAndBank)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    ovxBytes block = ovxPresetBlockOf(*amp);
    ovxPutFloat(block, kRhythmGain, 2.5f);
    ovxPutFloat(block, kLeadResonance, 4.0f);
    ovxPutInt(block, kCrunch, 2006);
    block[3000] = 3;
    for (std::size_t record : kTubes)
        ovxPutFloat(block, record + kRatio, 0.95f);
    ovxExpectBlockSurvivesChunkAndBank<TypeParam, ovxQualityMode<TypeParam>>(TestFixture::kName, block, "Amps", 73);
}

// The chain's golden signal (a second of silence, then the plucks, sweep and burst of the stomp
// boxes' golden signal at 48 kHz) through the amp alone in an engine, as stored in
// tests/golden/amps_c; OVX_REGENERATE_GOLDEN=1 writes them anew.
TYPED_TEST(AmpTorrentplus, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>(TestFixture::kName, "", {}, 1e-4, "amps_c"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        TestFixture::kName, "rhythm",
        [](Module<TypeParam>& m) {
            m.setBool(180, true);
            m.setBool(181, true);
            m.setFloat(106, 8.0f);
            m.setFloat(247, 8.0f);
        },
        1e-4, "amps_c"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        TestFixture::kName, "crunch",
        [](Module<TypeParam>& m) {
            m.setBool(180, true);
            m.setBool(182, true);
            m.setFloat(106, 4.0f);
        },
        1e-4, "amps_c"));
}

TYPED_TEST(AmpTorrentplus, HostileBlocksGiveFiniteBoundedSound)
{
    std::vector<std::size_t> offsets = {kLeadGain,  kRhythmGain, kLeadPost,      kRhythmPost,    kRhythmPresence,
                                        kRhythmResonance, kNfb,  kLevel,         kRhythmOn,      kBright,
                                        kCrunch,    kSignal,     kLeadPresence,  kLeadResonance};
    for (std::size_t record : {kV1A, kV1B, kV5A, kTriode, kV3A, kLtpPos, kOutput})
        for (std::size_t field : {0u, 4u, 24u, 36u, 40u, 60u, 72u, 76u, 88u, 96u, 116u, 152u})
            offsets.push_back(record + field);
    for (std::size_t tone : {kLeadTone, kRhythmTone})
        for (std::size_t field : {0u, 4u, 8u, 16u})
            offsets.push_back(tone + field);
    for (std::size_t field : {0u, 8u, 12u, 16u, 24u})
        offsets.push_back(kSupplyRecord + field);
    for (std::size_t field : {0u, 4u, 8u, 12u, 16u, 20u})
        offsets.push_back(kTransformer + field);
    expectHostileBlocksStayFinite<TypeParam>(TestFixture::kName, offsets, kHostileBound);
}
