// The QR25 two-channel amp: its 2820-byte block and defaults, the parameters with the master,
// gain-pot and output-level laws at their worked numbers, what a prepare computes, the tweak
// pages, the channels heard (clean clean, dirty driven, gain raising the harmonics), the block
// through programs and banks, golden outputs, damaged blocks and its default cabinet.

#include "amp_cobaltQR25.h"
#include "amp_test_support.h"
#include "ovxTweakPages.h"

#include <cmath>
#include <limits>

using namespace amp_test;

namespace
{
template <typename T>
class CobaltQR25 : public ::testing::Test
{
protected:
    using Amp = amp_cobaltQR25<T, ovxQualityMode<T>>;
    Rig<T> rig{48000.0f};
    std::unique_ptr<Amp> created() { return rig.template create<Amp>("amp_cobaltQR25"); }
};
TYPED_TEST_SUITE(CobaltQR25, ovxSampleTypes);

constexpr std::size_t kTubeRecords[] = {20, 200, 380, 560, 740, 920, 1280, 1460, 1820};
const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
}  // namespace

TYPED_TEST(CobaltQR25, ANewModuleHoldsItsDefaultBlock)
{
    auto amp = this->created();
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->presetDataSize(), 2820);
    EXPECT_STREQ(amp->moduleName(), "amp_cobaltQR25");
    EXPECT_EQ(amp->moduleCategory(), 4);
    EXPECT_EQ(amp->maxChannels(), 1);
    const ovxBytes b = ovxPresetBlockOf(*amp);
    ASSERT_EQ(b.size(), 2820u);
    expectFields(b, {
        i32(0, 2006), f32(4, 5), f32(8, 8), f32(12, 8), f32(16, 4.5), f32(2000, 0),
        // V1 A, V1 B, V2 A, V2 B (tube35 type 1).
        i32(20, 1), f32(20 + 40, 182), f32(20 + 24, 140), f32(20 + 88, 1.5), f32(20 + 96, 100), f32(20 + 112, 55),
        f32(20 + 116, -3.3f), i32(20 + 124, 2006), i32(20 + 152, 35),
        f32(200 + 24, 18), f32(200 + 92, 22), f32(200 + 112, 0), i32(200 + 124, 0),
        f32(380 + 24, 340), f32(380 + 92, 22), f32(380 + 112, 61), f32(380 + 116, -2),
        f32(560 + 24, 2), f32(560 + 92, 47), f32(560 + 112, 0), f32(560 + 116, -4.71f),
        // The pairs' halves and the reserved slot 9 (tube3 type 1).
        f32(740 + 40, 220), f32(740 + 24, 25), f32(740 + 88, 1.6f), f32(740 + 96, 94), f32(740 + 112, 2),
        f32(740 + 116, -3), i32(740 + 124, 2006), f32(920 + 96, 100), f32(920 + 84, 1),
        f32(1280 + 24, 2), f32(1280 + 116, 0), f32(1460 + 96, 100), f32(1460 + 84, 0),
        f32(1640 + 40, 220), f32(1640 + 88, 1.62f), f32(1640 + 96, 94), f32(1640 + 112, 0), i32(1640, 1),
        // The output stage (EL84 pentode, push-pull, fixed bias).
        i32(1820, 8), f32(1820 + 40, 290), f32(1820 + 88, 0), f32(1820 + 96, 3.9f), f32(1820 + 112, 1.5f),
        i32(1820 + 124, 2006), i32(1820 + 28, 5), f32(1820 + 32, -11), i32(1820 + 44, 2006), f32(1820 + 56, 1),
        i32(1820 + 60, 2),
        // Supply (template 2, 22 uF), transformer (3), tone stacks, signal stage.
        i32(2004, 2), i32(2008, 0), f32(2012, 0.01f), f32(2016, 0.0002f), f32(2020, 22), i32(2024, 2006),
        f32(2028, 0.1f), i32(2084, 3), f32(2088, 10), f32(2092, 12000), f32(2096, 0.05f), f32(2100, -1),
        f32(2104, 0.0003f), f32(2160, 6), f32(2164, 4), f32(2168, 6), i32(2176, 23), f32(2308, 5), f32(2312, 5),
        f32(2316, 5), i32(2324, 24), f32(2456, 0.5f),
    });
    // The two halves of each pair differ in plate load and clip softness only.
    for (std::size_t positive : {740u, 1280u})
    {
        ovxBytes p(b.begin() + positive, b.begin() + positive + 180),
            n(b.begin() + positive + 180, b.begin() + positive + 360);
        ovxPutFloat(p, 96, 100.0f);
        ovxPutFloat(p, 84, ovxFloatAt(n, 84));
        EXPECT_EQ(p, n) << positive;
    }
    for (std::size_t at = 1100; at < 1280; ++at)
        ASSERT_EQ(b[at], 0) << "reserved slot 6, byte " << at;
    for (std::size_t at = 2700; at < 2820; ++at)
        ASSERT_EQ(b[at], 0) << at;
}

TYPED_TEST(CobaltQR25, ParametersAnswerStoreAndRefuse)
{
    auto amp = this->created();
    const std::pair<int, float> defaults[] = {{23, 8},  {28, 0},  {106, 5}, {107, 8}, {244, 6}, {245, 4}, {246, 6},
                                              {248, 0}, {250, 4.5f}, {263, 5}, {264, 5}, {265, 5}};
    for (const auto& [id, value] : defaults)
    {
        float f = -1;
        EXPECT_TRUE(amp->getFloat(id, &f)) << id;
        EXPECT_EQ(f, value) << id;
    }
    bool clean = false;
    EXPECT_TRUE(amp->getBool(4, &clean));
    EXPECT_TRUE(clean);
    expectIdConventions(*amp, {4, 23, 28, 106, 107, 244, 245, 246, 248, 250, 263, 264, 265});

    // Each float id lands in its field; 28 and 248 are one setting.
    const std::pair<int, std::size_t> fields[] = {{23, 12},    {250, 16},   {106, 4},    {107, 8},   {244, 2160},
                                                  {245, 2164}, {246, 2168}, {263, 2308}, {264, 2312}, {265, 2316},
                                                  {28, 2000},  {248, 2000}};
    float value = 1.25f;
    for (const auto& [id, at] : fields)
    {
        value += 0.5f;
        ASSERT_TRUE(amp->setFloat(id, value)) << id;
        EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*amp), at), value) << id;
        float back = 0;
        amp->getFloat(id == 28 ? 248 : (id == 248 ? 28 : id), &back);
        EXPECT_EQ(back, value) << id;
    }
    amp->setBool(4, false);
    EXPECT_EQ(ovxIntAt(ovxPresetBlockOf(*amp), 0), 0);
    EXPECT_FALSE(amp->cleanSelected);

    // Stored as received, used and read back sanitised.
    amp->setFloat(244, kInf);
    EXPECT_TRUE(std::isinf(amp->presetBlock().tonestackClean.bass));
    float f = 0;
    amp->getFloat(244, &f);
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(amp->tonestackClean.record.bass, 0.5f);
    amp->setFloat(23, kNan);
    EXPECT_TRUE(std::isnan(amp->presetBlock().masterClean));
    EXPECT_NEAR(amp->masterClean, std::pow(0.09, 0.95), 1e-6);
}

// Master law 0.09^(1 - knob/10); output gain e^((L - 48) / 8.656), re-sent by every master and gain.
TYPED_TEST(CobaltQR25, MasterGainPotAndOutputLevelAtTheirWorkedNumbers)
{
    auto amp = this->created();
    amp->prepare();
    const std::pair<float, double> masters[] = {{0, 0.09}, {5, 0.3}, {8, 0.6178}, {10, 1}, {12, 1}, {-3, 0.09}};
    for (const auto& [knob, gain] : masters)
    {
        amp->setFloat(23, knob);
        amp->setFloat(250, knob);
        EXPECT_NEAR(amp->masterClean, gain, 1e-4) << knob;
        EXPECT_NEAR(amp->masterDirty, gain, 1e-4) << knob;
    }
    const std::pair<float, double> levels[] = {{0, 0.0039058}, {8.656f, 0.0039058 * std::exp(1.0)}, {-32, 9.687e-5}};
    for (const auto& [level, gain] : levels)
    {
        amp->setFloat(28, level);
        EXPECT_NEAR(amp->outputGain, gain, gain * 1e-4) << level;
    }
    // A master, a gain or the channel leaves the output gain at what the stored level gives.
    for (int id : {23, 250, 106, 107})
    {
        amp->outputGain = TypeParam(7);
        amp->setFloat(id, 3.0f);
        EXPECT_NEAR(amp->outputGain, 9.687e-5, 1e-8) << id;
    }
    // The gain pots turn from 0.1 to 10 of their log scale (a track of 0.01^(1 - (0.099 k + 0.01))
    // of 250 kOhm below the wiper, 470 kOhm across the rest): the wiper's share of the input.
    const float knobs[] = {0, 5, 10, 20};
    for (float knob : knobs)
    {
        amp->setFloat(107, knob);
        const double position = std::min(1.0, 0.099 * knob + 0.01);
        const double lower = 250000.0 * std::pow(0.01, 1.0 - position);
        const double upper = lower < 250000.0 ? 1.0 / (1.0 / (250000.0 - lower) + 1.0 / 470000.0) : 0.0;
        EXPECT_NEAR(amp->gainDirty.m_mix, lower / (lower + upper), 1e-4) << knob;
    }
}

TYPED_TEST(CobaltQR25, PrepareConfiguresFromTheBlock)
{
    auto amp = this->created();
    amp->prepare();
    const ovxBytes b = ovxPresetBlockOf(*amp);
    for (std::size_t record : kTubeRecords)
        EXPECT_EQ(ovxFloatAt(b, record + 36), 0.95f) << record;
    EXPECT_EQ(ovxFloatAt(b, 1640 + 36), ovxFloatAt(ovxPresetBlockOf(*this->created()), 1640 + 36)) << "slot 9 unread";
    for (std::size_t at = 1100; at < 1280; ++at)
        ASSERT_EQ(b[at], 0) << at;

    struct Shelf
    {
        const typename TestFixture::Amp::Filter* filter;
        double hz, db, levelDb;
    };
    const Shelf shelves[] = {{&amp->cleanShelf1, 1400, 0.62, 0}, {&amp->cleanShelf2, 200, -2, 0},
                             {&amp->cleanShelf3, 16000, -3, 0},  {&amp->dirtyShelf1, 20, 6, 0},
                             {&amp->dirtyShelf2, 900, 0.5, 0},   {&amp->dirtyShelf3, 320, -0.7, -0.65},
                             {&amp->pairShelf, 2500, -3, 0.7}};
    for (const Shelf& s : shelves)
    {
        SCOPED_TRACE(s.hz);
        EXPECT_NEAR(s.filter->frequency, s.hz, 1e-3);
        EXPECT_NEAR(s.filter->gainDb, s.db, 1e-5);
        EXPECT_NEAR(s.filter->level, std::exp(s.levelDb / 8.656), 1e-5);
    }
    EXPECT_EQ(amp->tonestackDirty.record.typeId, 24);
    EXPECT_NEAR(amp->transformer.m_sagDepth, 0.1, 1e-7) << "the default supply's sag depth";
    // The stored knobs reach the stages: the default dirty master, the clean channel.
    EXPECT_NEAR(amp->masterDirty, std::pow(0.09, 0.55), 1e-5);
    EXPECT_TRUE(amp->cleanSelected);
}

TYPED_TEST(CobaltQR25, SeventeenTweakPages)
{
    auto amp = this->created();
    tweakModuleDialog dialog;
    ASSERT_TRUE(amp->buildTweakPages(&dialog));
    const auto& pages = dialog.pages();
    ASSERT_EQ(pages.size(), 17u);
    const auto& b = amp->presetBlock();
    struct Expected
    {
        const char* caption;
        int column;
        const char* picture;
        const void* record;
    };
    const Expected expected[] = {
        {"V1 A", 0, "tweak_tube_v2.png", &b.tubeV1A},
        {"V2 A", 0, "tweak_tube_v2.png", &b.tubeV2A},
        {"V1 B", 1, "tweak_tube_v2.png", &b.tubeV1B},
        {"V2 B", 1, "tweak_tube_v2.png", &b.tubeV2B},
        {"", 2, "tweak_arrow_right.png", nullptr},
        {"Tonestack", 3, "tweak_tonestack.png", &b.tonestackClean},
        {"Tonestack", 3, "tweak_tonestack.png", &b.tonestackDirty},
        {"", 4, "tweak_arrow_right.png", nullptr},
        {"LTP (Positive input)", 5, "tweak_tube_v2.png", &b.tubeCleanPairPositive},
        {"LTP (Negative input)", 5, "tweak_tube_v2.png", &b.tubeCleanPairNegative},
        {"LTP (Positive input)", 5, "tweak_tube_v2.png", &b.tubeDirtyPairPositive},
        {"LTP (Negative input)", 5, "tweak_tube_v2.png", &b.tubeDirtyPairNegative},
        {"", 6, "tweak_arrow_right.png", nullptr},
        {"Output stage", 7, "tweak_pentode.png", &b.tubeOutput},
        {"Power supply", 8, "tweak_rectifier.png", &b.powerSupply},
        {"Output transformer", 8, "tweak_transformer.png", &b.transformer},
        {"Signal input / output", 8, "tweak_signalio.png", &b.signalIO},
    };
    for (std::size_t i = 0; i < 17; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].caption, expected[i].caption);
        EXPECT_EQ(pages[i].picture, expected[i].picture);
        if (i < 14)
        {
            EXPECT_EQ(pages[i].column, expected[i].column);
        }
        if (pages[i].tubeRecord)
        {
            EXPECT_EQ(static_cast<const void*>(pages[i].tubeRecord), expected[i].record);
        }
        if (pages[i].tonestackRecord)
        {
            EXPECT_EQ(static_cast<const void*>(pages[i].tonestackRecord), expected[i].record);
        }
    }
    EXPECT_EQ(pages[0].tube, static_cast<Sn_ovxcTube*>(&amp->stageV1A));
    EXPECT_EQ(pages[15].transformerRecord, &b.transformer);
}

// A 110 Hz sine: both channels are clean at low gain and distort at full gain (the clean channel's
// higher master drives the output pair harder, so it breaks up too), in both the harmonics rise
// with the gain; the channels play at levels a player can swap between.
TYPED_TEST(CobaltQR25, ChannelsHeardAndGainRaisesTheHarmonics)
{
    double amplitude = 0.1;
    const auto play = [&](bool clean, float gain) {
        return playSine<TypeParam>(
            "amp_cobaltQR25",
            [&](Module<TypeParam>& m) {
                m.setBool(4, clean);
                m.setFloat(clean ? 106 : 107, gain);
            },
            110.0, amplitude, 0.5);
    };
    const auto thd = [&](bool clean, float gain) { return harmonicRatio(play(clean, gain), 110.0, 48000.0); };
    for (bool clean : {true, false})
    {
        SCOPED_TRACE(clean ? "clean" : "dirty");
        const double low = thd(clean, 1.0f), mid = thd(clean, 5.0f), high = thd(clean, 10.0f);
        EXPECT_LT(low, mid);
        EXPECT_LT(mid, high);
    }
    EXPECT_LT(thd(true, 1.0f), 0.03) << "clean at low gain";
    EXPECT_LT(thd(false, 1.0f), 0.03) << "dirty at low gain";
    EXPECT_GT(thd(false, 10.0f), 0.2) << "the dirty channel at full gain distorts";
    amplitude = 0.3;
    EXPECT_GT(thd(false, 8.0f), 0.2) << "a strong note through the dirty channel's default gain";
    amplitude = 0.1;
    const double cleanPeak = peak(play(true, 5.0f)), dirtyPeak = peak(play(false, 8.0f));
    EXPECT_GT(cleanPeak, 0.01);
    EXPECT_LT(std::abs(20.0 * std::log10(dirtyPeak / cleanPeak)), 12.0) << cleanPeak << " " << dirtyPeak;
}

// Everything before the phase inverters runs a run of frames ahead of the rest: on either channel
// blocks shorter than a run, either side of it and longer ones give the bits of blocks of 256. Mono.
TYPED_TEST(CobaltQR25, EitherChannelKeepsTheBitsOfEveryBlockSize)
{
    for (bool clean : {true, false})
    {
        SCOPED_TRACE(clean);
        ovxExpectBlockSizesKeepTheBits(
            [&] {
                auto amp = this->created();
                amp->prepare();
                amp->setBool(4, clean);
                return amp;
            },
            {1, 2, 63, 64, 65, 127, 129, 700}, 1);
    }
}

// The channel left behind keeps its state: switching away and back continues where it stopped.
TYPED_TEST(CobaltQR25, SwitchingChannelsKeepsTheOtherChannelsState)
{
    auto amp = this->created();
    amp->prepare();
    const std::vector<double> in = ovxTestSignals::sine(110.0, 0.2, 48000.0, 512);
    ovxRunModule(*amp, in, 256);
    const TypeParam stackState = amp->tonestackClean.sections[0].first.y1[0];
    ASSERT_NE(stackState, TypeParam(0));
    amp->setBool(4, false);
    ovxRunModule(*amp, in, 256);
    EXPECT_EQ(amp->tonestackClean.sections[0].first.y1[0], stackState);
    EXPECT_NE(amp->tonestackDirty.sections[0].first.y1[0], TypeParam(0));
}

// A loud note pulls the supply down; silence lets it climb back; it never leaves 0..1. The supply
// starts empty after a prepare and charges.
TYPED_TEST(CobaltQR25, SupplySagsUnderALoudNoteAndRecovers)
{
    auto amp = this->created();
    amp->setFloat(106, 10.0f);
    amp->prepare();
    EXPECT_EQ(amp->powerSupply.m_stageLevel[0][0], TypeParam(0));
    const auto level = [&] { return double(amp->powerSupply.m_stageLevel[0][0]); };
    // A second at the module's own rate (the mix-down build's is four times the host's).
    const std::size_t second = static_cast<std::size_t>(amp->getHostSampleRate());
    ovxRunModule(*amp, std::vector<double>(second, 0.0), 256);
    const double rested = level();
    EXPECT_GT(rested, 0.99);
    ovxRunModule(*amp, ovxTestSignals::sine(110.0, 1.0, double(second), second / 2), 256);
    const double sagged = level();
    EXPECT_LT(sagged, rested - 0.01);
    EXPECT_GE(sagged, 0.0);
    ovxRunModule(*amp, std::vector<double>(second, 0.0), 256);
    EXPECT_GT(level(), sagged);
    EXPECT_LE(level(), 1.0);
}

TYPED_TEST(CobaltQR25, BlockSurvivesProgramChunkAndBank)
{
    auto amp = this->created();
    ovxBytes block = ovxPresetBlockOf(*amp);
    ovxPutFloat(block, 4, 3.25f);
    ovxPutInt(block, 0, 0);
    block[1150] = 7;  // the reserved slot travels as it is
    block[2750] = 9;
    for (std::size_t record : kTubeRecords)
        ovxPutFloat(block, record + 36, 0.95f);
    ovxExpectBlockSurvivesChunkAndBank<TypeParam, ovxQualityMode<TypeParam>>("amp_cobaltQR25", block, "Amps", 67);
}

TYPED_TEST(CobaltQR25, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("amp_cobaltQR25", "", {}, 1e-4, "amps_a"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "amp_cobaltQR25", "dirty", [](Module<TypeParam>& m) { m.setBool(4, false); }, 1e-4, "amps_a"));
}

TYPED_TEST(CobaltQR25, HostileBlocksGiveFiniteBoundedSound)
{
    std::vector<std::size_t> offsets = {0, 4, 8, 12, 16, 2000, 2160, 2176, 2308, 2324, 2456};
    for (std::size_t record : {20u, 200u, 740u, 1280u, 1820u})
        for (std::size_t field : {0u, 24u, 40u, 60u, 88u, 96u, 116u})
            offsets.push_back(record + field);
    for (std::size_t field : {0u, 8u, 12u, 16u, 24u})
        offsets.push_back(2004 + field);
    for (std::size_t field : {0u, 4u, 8u, 12u, 16u, 20u})
        offsets.push_back(2084 + field);
    expectHostileBlocksStayFinite<TypeParam>("amp_cobaltQR25", offsets, kHostileBound);
}

TYPED_TEST(CobaltQR25, DefaultCabinetIsAFactoryImpulse)
{
    auto amp = this->created();
    const wxString cabinet = amp->getDefaultCabinetFile();
    EXPECT_EQ(cabinet, "Marrick Collection/Pellmore 1x12/md421 7in/Cone (a).ewav");
    this->rig.installation.linkFactoryContent();
    EXPECT_TRUE(wxFileExists(this->rig.installation.file("impulses/" + cabinet))) << cabinet;
}
