// The three-channel head amp_sarnikVostel: its block byte for byte, the parameters, the nine
// knob-driven filter groups at their worked numbers, what a prepare computes, the oversampled
// chain, the tweak pages, the channels and switches heard, gain raising the harmonics, the block
// through programs and banks, golden outputs, damaged blocks and the audio thread's allocations.

#include "amp_sarnikVostel.h"
#include "amp_test_support.h"
#include "ovxTweakPages.h"

#include <cmath>
#include <filesystem>

using namespace amp_test;

namespace
{
template <typename T>
class SarnikVostel : public ::testing::Test
{
protected:
    using Amp = amp_sarnikVostel<T, ovxQualityMode<T>>;

    std::unique_ptr<Amp> created(Rig<T>& rig) { return rig.template create<Amp>("amp_sarnikVostel"); }
    std::unique_ptr<Amp> prepared(Rig<T>& rig, const std::function<void(ovxBytes&)>& edit = nullptr)
    {
        return preparedAmp<Amp>(rig, "amp_sarnikVostel", edit);
    }
};
TYPED_TEST_SUITE(SarnikVostel, ovxSampleTypes);

constexpr const char* kName = "amp_sarnikVostel";
constexpr const char* kCabinet = "Velkor Collection/Larkmoor 4x12/U87 7in/Cone (d).ewav";

// A level in dB as the filters hold it (linear, 8.656 dB per neper).
double linear(double db) { return std::exp(db / 8.656); }

// The tube record k of the block, at byte 24 + 180 k.
std::size_t tube(int k) { return 24 + 180 * static_cast<std::size_t>(k); }
}  // namespace

TYPED_TEST(SarnikVostel, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->presetDataSize(), 3232);
    EXPECT_STREQ(amp->moduleName(), kName);
    EXPECT_EQ(amp->moduleCategory(), 4);
    EXPECT_EQ(amp->maxChannels(), 1);
    EXPECT_EQ(amp->getDefaultCabinetFile(), kCabinet);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::string(OVX_TEST_BINARY_DIR) + "/bin/data/impulses/" + kCabinet))
        << "the default cabinet is one of the factory impulses";

    const ovxBytes b = ovxPresetBlockOf(*amp);
    ASSERT_EQ(b.size(), 3232u);
    expectFields(b, {
        i32(0, 1), f32(4, 7.5), f32(8, 8.5), f32(12, 7.5), f32(16, 7.5), f32(20, 7.0),
        // Tone stacks: bass, middle, treble, type.
        f32(2184, 5), f32(2188, 7), f32(2192, 9), i32(2200, 25), f32(2332, 5), f32(2336, 5), f32(2340, 5),
        i32(2348, 26), f32(2480, 7), f32(2484, 5), f32(2488, 7), i32(2496, 26),
        f32(2736, 1.0), f32(2740, 0.0),
        // Transformer: matching integer, corners, direct share, coefficient, leak.
        i32(2744, 5), f32(2748, 15), f32(2752, 17000), f32(2756, 0.05), f32(2760, 0.9), f32(2764, 0.0003),
        // Signal: input gain 1, the first output filter a low shelf at 330 Hz, -6 dB.
        f32(2820, 1.0), f32(2932, 330), f32(2936, -6), f32(2940, 0.5), f32(2944, 0), i32(2948, 2),
        i32(3064, 0), f32(3068, 5), f32(3072, 0.7), f32(3076, 2.5), f32(3080, 2.5), i32(3084, 2006),
        f32(3088, 10), f32(3092, 10), i32(3096, 2006), f32(3100, 1.0),
    });
    // The supply record's nineteen words.
    const float supply[18] = {0.5f,  0.16f, 80.0f, 0.25f,  0.25f, 0.25f, 0.25f, 0.25f, 0.25f,
                              0.25f, 0.25f, 0.25f, 0.25f, 0.125f, 0.25f, 0.25f, 0.25f, 0.25f};
    for (int w = 0; w < 18; ++w)
        EXPECT_EQ(ovxFloatAt(b, 2628 + 4 * static_cast<std::size_t>(w)), supply[w]) << "supply word " << w;
    EXPECT_EQ(ovxIntAt(b, 2628 + 72), 4);

    // The tube records: Co, VPP, Rk, Rp, Rg and the unbypassed-cathode word of each.
    struct Tube
    {
        int type;
        float co, vpp, rk, rp, rg;
        std::int32_t noCathodeCapacitor;
    };
    const Tube tubes[12] = {
        {1, 22, 370, 0.68f, 122, 0, 0},         {1, 1, 370, 0.68f, 122, 470, 0},
        {1, 1, 370, 0.68f, 122, 1, 2006},       {1, 23, 370, 0.68f, 122, 0, 2006},
        {1, 254, 370, 3.3f, 122, 1, 2006},      {1, 35, 370, 0.68f, 122, 114, 2006},
        {1, 31, 370, 0.68f, 122, 1, 0},         {1, 27, 475, 15.38f, 100, 1, 2006},
        {1, 28, 475, 15.38f, 120, 1, 2006},     {10, -1, 480, 0, 4, 2.2f, -1},
        {15, -1, 480, 0, 4, 2.2f, -1},          {3, -1, 480, 0, 4, 2.2f, -1},
    };
    for (int k = 0; k < 12; ++k)
    {
        SCOPED_TRACE(testing::Message() << "tube record " << k);
        const Tube& t = tubes[k];
        const std::size_t at = tube(k);
        EXPECT_EQ(ovxIntAt(b, at), t.type);
        if (t.co >= 0)
        {
            EXPECT_EQ(ovxFloatAt(b, at + 24), t.co);
        }
        EXPECT_EQ(ovxFloatAt(b, at + 40), t.vpp);
        EXPECT_EQ(ovxFloatAt(b, at + 88), t.rk);
        EXPECT_EQ(ovxFloatAt(b, at + 96), t.rp);
        EXPECT_EQ(ovxFloatAt(b, at + 112), t.rg);
        if (t.noCathodeCapacitor >= 0)
        {
            EXPECT_EQ(ovxIntAt(b, at + 124), t.noCathodeCapacitor);
        }
        if (k >= 9)
        {
            EXPECT_EQ(ovxFloatAt(b, at + 92), 50.0f);
            EXPECT_EQ(ovxFloatAt(b, at + 56), 1.0f);
            EXPECT_EQ(ovxIntAt(b, at + 60), 2);
        }
        else
            EXPECT_EQ(ovxIntAt(b, at + 152), 35);
    }
    EXPECT_EQ(ovxFloatAt(b, tube(0) + 92), 47.0f);
    EXPECT_EQ(ovxFloatAt(b, tube(1) + 92), 2.2f);
    EXPECT_EQ(ovxFloatAt(b, tube(6) + 92), 1.0f);
    // The splitter halves differ only in their coupling corner and plate load.
    ovxBytes p(b.begin() + 1284, b.begin() + 1464), n(b.begin() + 1464, b.begin() + 1644);
    ovxPutFloat(n, 24, 27.0f);
    ovxPutFloat(n, 96, 100.0f);
    EXPECT_EQ(p, n);

    // Zero: the reserved tail, the bytes after the supply record, each tone stack after its type.
    for (std::size_t at = 3104; at < 3232; ++at)
        ASSERT_EQ(b[at], 0) << at;
    for (std::size_t at = 2704; at < 2736; ++at)
        ASSERT_EQ(b[at], 0) << at;
    for (std::size_t stack : {2184u, 2332u, 2480u})
        for (std::size_t at = stack + 20; at < stack + 148; ++at)
            ASSERT_EQ(b[at], 0) << at;

    // Both engines make the same block.
    Rig<double> mixdown(44100.0f);
    auto other = mixdown.template create<amp_sarnikVostel<double, 1>>(kName);
    EXPECT_EQ(ovxPresetBlockOf(*other), b);
}

TYPED_TEST(SarnikVostel, DefaultsRewriteOnlyTheFieldsTheyName)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    const ovxBytes defaults = ovxPresetBlockOf(*amp);
    ovxBytes loaded(3232, 0x41);
    amp->setPresetBlock(loaded.data(), 3232);
    EXPECT_EQ(ovxPresetBlockOf(*amp), loaded);
    amp->setPresetBlock(nullptr, 0);
    const ovxBytes b = ovxPresetBlockOf(*amp);
    // Kept as loaded: the reserved tail, the bytes after the supply record, the transformer's
    // unnamed bytes and the tone stacks beyond their knobs and type.
    for (std::size_t at : {3104u, 3231u, 2704u, 2735u, 2744u + 24u, 2744u + 75u, 2184u + 12u, 2184u + 20u, 2332u + 147u})
        EXPECT_EQ(b[at], 0x41) << at;
    // Written again: every named field.
    for (std::size_t at : {0u, 4u, 20u, 2184u, 2200u, 2628u, 2736u, 2740u, 2744u, 2760u, 2820u, 2932u, 3064u, 3100u})
        EXPECT_EQ(ovxFloatAt(b, at), ovxFloatAt(defaults, at)) << at;
    // A tube record is cleared by its default routine before its fields are set.
    EXPECT_TRUE(std::equal(b.begin() + 24, b.begin() + 2184, defaults.begin() + 24));
}

TYPED_TEST(SarnikVostel, ParametersReadBackAndUnknownIdsAreRefused)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    const std::pair<int, float> floats[] = {
        {106, 7.5f}, {107, 7.5f}, {272, 7.5f}, {108, 8.5f}, {273, 7.0f}, {23, 2.5f}, {250, 2.5f}, {247, 10.0f},
        {261, 10.0f}, {154, 5.0f}, {155, 0.7f}, {28, 0.0f}, {248, 0.0f}, {244, 5.0f}, {245, 7.0f}, {246, 9.0f},
        {263, 5.0f}, {264, 5.0f}, {265, 5.0f}, {267, 7.0f}, {268, 5.0f}, {269, 7.0f},
    };
    for (const auto& [id, value] : floats)
    {
        float f = -1;
        EXPECT_TRUE(amp->getFloat(id, &f)) << id;
        EXPECT_EQ(f, value) << id;
    }
    const std::pair<int, bool> switches[] = {{19, false}, {20, true}, {21, true}};
    for (const auto& [id, value] : switches)
    {
        bool on = !value;
        EXPECT_TRUE(amp->getBool(id, &on)) << id;
        EXPECT_EQ(on, value) << id;
    }
    int channel = -1;
    EXPECT_TRUE(amp->getInt(274, &channel));
    EXPECT_EQ(channel, 1);

    // Ids with no value to give answer false to a read; 180 to 182 accept a write that changes
    // nothing. Ids the model does not handle answer false to both and change no byte.
    const ovxBytes before = ovxPresetBlockOf(*amp);
    for (int id : {4, 180, 181, 182, 5, 18, 266, 275, 999})
    {
        float f = 12.0f;
        int i = 12;
        bool b = true;
        EXPECT_FALSE(amp->getParameter(id, &f, &i, &b)) << id;
        EXPECT_EQ(f, 12.0f);
        EXPECT_EQ(i, 12);
        EXPECT_TRUE(b);
        EXPECT_EQ(amp->setParameter(id, 3.0f, 3, true), id >= 180 && id <= 182) << id;
    }
    EXPECT_EQ(ovxPresetBlockOf(*amp), before);

    // Every float id stores what it is given and reads it back.
    for (const auto& [id, value] : floats)
    {
        EXPECT_TRUE(amp->setParameter(id, 3.25f, 0, false)) << id;
        float f = 0;
        amp->getFloat(id, &f);
        EXPECT_EQ(f, 3.25f) << id;
    }
    // 28 and 248 are one setting: the later write holds.
    amp->setFloat(28, -4.0f);
    amp->setFloat(248, 6.0f);
    EXPECT_EQ(amp->presetBlock().outputLevel, 6.0f);
    // A NaN reads back as 0.5; the block keeps the NaN, and the tone stack takes 0.5.
    amp->setFloat(247, std::nanf(""));
    amp->setFloat(244, std::nanf(""));
    float f = 0;
    amp->getFloat(247, &f);
    EXPECT_EQ(f, 0.5f);
    EXPECT_TRUE(std::isnan(amp->presetBlock().presence));
    EXPECT_TRUE(std::isnan(amp->presetBlock().tonestacks[0].bass));
    // A switch sent as a float arrives switched off; a float sent as a switch stores 0.
    amp->setFloat(21, 1.0f);
    EXPECT_EQ(amp->presetBlock().masterSelect, 0);
    amp->setBool(23, true);
    EXPECT_EQ(amp->presetBlock().master1, 0.0f);
    amp->setBool(19, true);
    EXPECT_EQ(amp->presetBlock().midcutSwitch, 2006);
}

TYPED_TEST(SarnikVostel, ChannelSelectorTakesOnlyTheThreeButtons)
{
    Rig<TypeParam> rig(48000.0f);
    auto amp = this->prepared(rig);
    EXPECT_EQ(amp->channelSelect, 1);
    const std::pair<int, int> cases[] = {{0, 0}, {2, 2}, {5, 2}, {-1, 2}, {1, 1}, {3, 1}};
    for (const auto& [sent, held] : cases)
    {
        EXPECT_TRUE(amp->setInt(274, sent));
        EXPECT_EQ(amp->channelSelect, held) << sent;
        EXPECT_EQ(amp->presetBlock().channel, held) << sent;
    }
    // A stored channel outside 0..2 (a damaged block) plays the nearest channel.
    const std::pair<int, int> stored[] = {{5, 2}, {-3, 0}, {2, 2}};
    for (const auto& [value, channel] : stored)
    {
        auto other = this->prepared(rig, [value = value](ovxBytes& b) { ovxPutInt(b, 0, value); });
        EXPECT_EQ(other->channelSelect, channel) << value;
    }
}

TYPED_TEST(SarnikVostel, OutputLevelAtItsWorkedValues)
{
    Rig<TypeParam> rig(48000.0f);
    auto amp = this->prepared(rig);
    // The stored level passes -60.6 dB; a level beyond the engine's +32 dB is held there.
    const std::pair<float, double> levels[] = {
        {0, 9.11e-4}, {-32, 2.26e-5}, {32, 0.0367}, {60.6f, 0.0367}, {1e30f, 0.0367}};
    for (const auto& [level, gain] : levels)
    {
        amp->setFloat(248, level);
        EXPECT_NEAR(amp->outputGain, gain, gain * 2e-3) << level;
    }
    amp->setFloat(28, -3.4028235e38f);
    EXPECT_EQ(amp->outputGain, TypeParam(0));
    amp->setFloat(248, std::nanf(""));  // used as 0.5 dB
    EXPECT_NEAR(amp->outputGain, std::exp((0.5 - 60.6) / 8.656), 1e-8);
}

TYPED_TEST(SarnikVostel, KnobGroupsAtTheirWorkedNumbers)
{
    Rig<TypeParam> rig(48000.0f);
    auto amp = this->prepared(rig);
    using Filter = typename TestFixture::Amp::Filter;
    struct Case
    {
        int id;
        float knob;
        int filter;
        double hz, db, levelDb;  // levelDb NAN: not checked
    };
    const Case cases[] = {
        // Channel 2 and 3 volume: the low shelf and the high shelf.
        {272, 5, 24, 98.479, 3.102, -20.008},   {272, 5, 25, 3651.444, 17.012, 0},
        {272, 0, 24, 98.023, 3.097, -36.39},    {273, 5, 21, 98.479, 3.102, -20.008},
        {273, 5, 22, 3651.444, 17.012, 0},      {273, 0, 21, 98.023, 3.097, -36.39},
        // Master 1 (master select off below) and master 2.
        {250, 5, 32, 15.437, 1.286, -18.805},   {250, 0, 32, 28.068, -0.205, -96},
        // Channel 1 volume and its fixed shelf.
        {106, 0, 2, 5916.122, -26.664, -29.218}, {106, 10, 2, 4543.056, -18.03, -6.256},
        {106, 10, 3, 438.859, 1.569, 0},
        // Presence (capacitor 1 uF).
        {247, 10, 38, 83.501, -12.246, 0},      {247, 0, 38, 11.735, 0.026, 0},
        // Mid-cut intensity: F15's level is -23.5 dB at every setting; F16's cut at full.
        {155, 10, 16, 483.858, -12.328, 0},     {155, 10, 15, 1863.721, 0.634, -23.5},
        {155, 0, 15, 1863.721, -0.093, -23.5},  {155, 10, 18, 11559.4, 0, 0},
        // Mid-cut level at 0 and full.
        {154, 10, 19, 36.886, 5.966, 3.361},    {154, 0, 20, 2645.175, 0.749, 0},
        // Channel 3 gain at full and its fixed high shelf.
        {108, 10, 33, 302.769, -11.099, -12.952}, {108, 10, 34, 17384.283, -2.553, 0},
        // Channel 2 gain with the plus/minus switch on.
        {107, 10, 27, 13132.311, -1.994, -10.511}, {107, 10, 28, 218.004, -19.128, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " at " << c.knob << ", F" << c.filter);
        amp->setFloat(c.id, c.knob);
        const Filter& f = amp->filters[c.filter];
        EXPECT_NEAR(f.frequency, c.hz, c.hz * 2e-5);
        EXPECT_NEAR(f.gainDb, c.db, 2e-3);
        EXPECT_NEAR(f.level, linear(c.levelDb), linear(c.levelDb) * 2e-4);
        EXPECT_EQ(f.sampleRate, TypeParam(ovxQualityMode<TypeParam> == 1 ? 384000 : 96000));
    }
    // Deep at full and at 0: the peak's corner, cut and Q.
    const std::tuple<float, double, double, double> deep[] = {{10, 94.44, -24.903, 1.301}, {0, 84.224, -0.014, 0.102}};
    for (const auto& [knob, hz, db, q] : deep)
    {
        amp->setFloat(261, knob);
        EXPECT_NEAR(amp->filters[37].frequency, hz, 1e-3) << knob;
        EXPECT_NEAR(amp->filters[37].gainDb, db, 2e-3) << knob;
        EXPECT_NEAR(amp->filters[37].q, q, 1e-3) << knob;
    }
    EXPECT_NEAR(amp->filters[16].q, 0.393, 1e-5);
    EXPECT_NEAR(amp->filters[36].frequency, 167.0, 1e-4);

    // Plus/minus off: F27's level 3 dB above its table, F28 a 19.383 Hz high pass, F29 a shelf;
    // on: F29 passes the signal unchanged.
    amp->setBool(20, false);
    EXPECT_NEAR(amp->filters[27].frequency, 4047.097, 0.1);
    EXPECT_NEAR(amp->filters[27].level, linear(-5.638), 1e-6);
    EXPECT_NEAR(amp->filters[28].frequency, 19.383, 1e-4);
    EXPECT_NEAR(amp->filters[29].gainDb, 0.41, 1e-6);
    amp->setBool(20, true);
    EXPECT_EQ(amp->filters[29].gainDb, TypeParam(0));
    EXPECT_EQ(amp->filters[29].level, TypeParam(1));

    // The master select alone redesigns F32 from the other knob.
    amp->setFloat(23, 10.0f);
    amp->setFloat(250, 5.0f);
    EXPECT_NEAR(amp->filters[32].gainDb, 1.286, 2e-3);
    amp->setBool(21, false);
    EXPECT_NEAR(amp->filters[32].gainDb, 2.59, 2e-3);
    EXPECT_NEAR(amp->filters[32].level, linear(-12.408), 1e-6);
    amp->setFloat(23, 40.0f);  // beyond the knob the table holds its end
    EXPECT_NEAR(amp->filters[32].level, linear(-12.408), 1e-6);

    // The presence capacitor moves F38's corner at the next redesign: 2 uF halves it, a damaged 0
    // puts it at the shelf's limit.
    const std::pair<float, double> capacitors[] = {{2.0f, 41.751}, {0.0f, 0.49 * 96000}, {-1.0f, 0.49 * 96000}};
    for (const auto& [uF, hz] : capacitors)
    {
        auto other = this->prepared(rig, [uF = uF](ovxBytes& b) { ovxPutFloat(b, 3100, uF); });
        const double rate = other->filters[38].sampleRate;
        EXPECT_NEAR(other->filters[38].frequency, hz * (hz > 1000 ? rate / 96000 : 1), 1e-2) << uF;
        EXPECT_NEAR(other->filters[38].gainDb, -12.246, 2e-3) << uF;
    }
}

TYPED_TEST(SarnikVostel, PrepareBuildsTheFixedDesignsAndTheLoopGain)
{
    for (float host : {44100.0f, 48000.0f})
    {
        Rig<TypeParam> rig(host);
        auto amp = this->prepared(rig);
        const double engineRate = ovxQualityMode<TypeParam> == 1 ? 4.0 * host : host;
        EXPECT_EQ(amp->signalIO.m_sampleRate, static_cast<float>(engineRate));
        EXPECT_EQ(amp->filters[0].sampleRate, TypeParam(2 * engineRate));
        EXPECT_EQ(amp->oversampler.m_factor, 2);
        // Fixed designs: F0's high pass, F4's shelf, F7's level, F9's low pass.
        EXPECT_NEAR(amp->filters[0].frequency, 7.2, 1e-5);
        EXPECT_NEAR(amp->filters[0].level, linear(-0.19), 1e-6);
        EXPECT_NEAR(amp->filters[4].gainDb, -1.099, 1e-6);
        EXPECT_NEAR(amp->filters[7].level, linear(-22.477), 1e-7);
        EXPECT_NEAR(amp->filters[9].frequency, 14358.6, 1e-2);
        EXPECT_NEAR(amp->filters[30].level, linear(0.224), 1e-6);

        const double w = static_cast<float>(amp->powerTubes[0].getGain() + amp->powerTubes[1].getGain() +
                                            amp->powerTubes[2].getGain()) *
                         static_cast<float>(amp->phaseInverter[0].getGain() + amp->phaseInverter[1].getGain());
        EXPECT_GT(w, 0.0);
        EXPECT_NEAR(amp->feedbackGain, 0.9 * 3.586275 / w, 1e-6 / w);
        EXPECT_EQ(amp->feedback[0], TypeParam(0));
    }
    // A feedback coefficient that is no number counts as 0.5; a denormal one as 0.
    Rig<TypeParam> rig(48000.0f);
    auto reference = this->prepared(rig);
    const std::pair<float, double> coefficients[] = {{std::nanf(""), 0.5}, {1e-40f, 0.0}, {2.0f, 2.0}};
    for (const auto& [stored, used] : coefficients)
    {
        auto amp = this->prepared(rig, [stored = stored](ovxBytes& b) { ovxPutFloat(b, 2736, stored); });
        EXPECT_NEAR(amp->feedbackGain, reference->feedbackGain * used, 1e-6 * reference->feedbackGain) << stored;
    }
}

TYPED_TEST(SarnikVostel, EachFrameRunsTheInnerChainTwiceAndAnEmptyBlockNothing)
{
    Rig<TypeParam> rig(48000.0f);
    auto amp = this->prepared(rig);
    std::vector<std::vector<double>> in(1, std::vector<double>(1, 0.25));
    ovxRunModuleChannels<TypeParam, ovxQualityMode<TypeParam>>(*amp, in, 1);
    EXPECT_EQ(amp->oversampler.m_count[0], 2);
    EXPECT_NE(amp->feedback[0], TypeParam(0));
    const TypeParam feedback = amp->feedback[0];
    ovxcSampleBuffer<TypeParam> buffer;
    buffer.grow(4);
    amp->processBlock(&buffer, 0, 1);
    amp->processBlock(&buffer, 4, 0);
    EXPECT_EQ(amp->feedback[0], feedback);
    EXPECT_EQ(amp->oversampler.m_count[0], 2);
}

// The chain runs in runs of 256 frames (512 inner samples) inside a block, its triodes a few
// samples apart: blocks shorter than the triodes' spacing, than a run, one either side of it and
// longer ones give the same bits.
TYPED_TEST(SarnikVostel, TheHostsBlockSizesLeaveTheOutputAsItIs)
{
    Rig<TypeParam> rig(48000.0f);
    ovxExpectBlockSizesKeepTheBits([&] { return this->prepared(rig); }, {1, 2, 5, 63, 64, 65, 100, 255, 256, 257, 700});
}

TYPED_TEST(SarnikVostel, TwentyEightTweakPagesInTheSignalsOrder)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    tweakModuleDialog dialog;
    ASSERT_TRUE(amp->buildTweakPages(&dialog));
    const auto& pages = dialog.pages();
    ASSERT_EQ(pages.size(), 28u);
    const std::tuple<const char*, const char*, int> expected[] = {
        {"Input stage (T1A)", "tweak_tube_v2.png", 0},     {"Channel fork", "tweak_split_3.png", 1},
        {"", "tweak_arrow_right.png", 2},                   {"Ch2 (T1B)", "tweak_tube_v2.png", 2},
        {"Ch3 (T2A)", "tweak_tube_v2.png", 2},              {"", "tweak_arrow_right.png", 3},
        {"", "tweak_arrow_right.png", 3},                   {"Ch3 (T2B)", "tweak_tube_v2.png", 3},
        {"Channel merge", "tweak_add_3.png", 4},            {"All channels (T3A)", "tweak_tube_v2.png", 5},
        {"Channel fork", "tweak_split_3.png", 6},           {"Tonestack Ch1", "tweak_tonestack.png", 7},
        {"Tonestack Ch2", "tweak_tonestack.png", 7},        {"Tonestack Ch3", "tweak_tonestack.png", 7},
        {"Channel merge", "tweak_add_3.png", 8},            {"All channels (T4A)", "tweak_tube_v2.png", 9},
        {"All channels (T5A)", "tweak_tube_v2.png", 10},    {"Phase splitter (P)", "tweak_tube_v2.png", 11},
        {"Phase splitter (N)", "tweak_tube_v2.png", 11},    {"Presence cap (uF)", "tweak_coeff.png", 11},
        {"Channel fork", "tweak_split_3.png", 12},          {"Output stage (Pair 1)", "tweak_pentode.png", 13},
        {"Output stage (Pair 2)", "tweak_pentode.png", 13}, {"Output stage (Pair 3)", "tweak_pentode.png", 13},
        {"Power supply", "tweak_powersupply35.png", -1},    {"Output transformer", "tweak_transformer.png", -1},
        {"Feedback loop (NFB)", "tweak_nfb.png", -1},       {"Signal input / output", "tweak_signalio.png", -1},
    };
    for (std::size_t i = 0; i < 28; ++i)
    {
        const auto& [caption, picture, column] = expected[i];
        EXPECT_EQ(pages[i].caption, caption) << i;
        EXPECT_EQ(pages[i].picture, picture) << i;
        if (column >= 0)
        {
            EXPECT_EQ(pages[i].column, column) << i;
        }
    }
    const SarnikVostelPresetBlock& b = amp->presetBlock();
    EXPECT_EQ(pages[0].tubeRecord, &b.tubes[0]);
    EXPECT_EQ(pages[0].tube, static_cast<Sn_ovxcTube*>(&amp->inputStage));
    EXPECT_EQ(pages[3].tubeRecord, &b.tubes[6]);
    EXPECT_EQ(pages[3].tube, static_cast<Sn_ovxcTube*>(&amp->gainStages[5]));
    EXPECT_EQ(pages[18].tubeRecord, &b.tubes[8]);
    EXPECT_EQ(pages[23].tube, static_cast<Sn_ovxcTube*>(&amp->powerTubes[2]));
    EXPECT_EQ(pages[13].tonestackRecord, &b.tonestacks[2]);
    EXPECT_EQ(pages[19].coefficient, &b.presenceCapacitor);
    EXPECT_EQ(pages[19].low, 0.01f);
    EXPECT_EQ(pages[19].high, 1.0f);
    EXPECT_EQ(pages[19].taper, 5.0f);
    EXPECT_EQ(pages[24].supply35Record, &b.supply);
    EXPECT_EQ(pages[26].feedback, &b.feedbackCoefficient);
    EXPECT_EQ(pages[27].signalRecord, &b.signalIO);
}

// The channels on a 110 Hz sine: channel 1 is clean at a low volume, channels 2 and 3 distort
// more at each gain, every channel's harmonics rise with its gain, and the switches change the
// sound where they act.
TYPED_TEST(SarnikVostel, ChannelsHeardAndGainRaisesTheHarmonics)
{
    const auto play = [](const std::function<void(Module<TypeParam>&)>& setup, double amplitude = 0.1) {
        return playSine<TypeParam>(kName, setup, 110.0, amplitude, 0.5);
    };
    const auto thd = [](const std::vector<float>& out) { return harmonicRatio(out, 110.0, 48000.0); };
    struct Channel
    {
        int channel;
        int gainId;
    };
    const Channel channels[] = {{0, 106}, {1, 107}, {2, 108}};
    double mid[3];
    for (const Channel& ch : channels)
    {
        SCOPED_TRACE(testing::Message() << "channel " << ch.channel + 1);
        const auto at = [&](float gain) {
            return thd(play([&](Module<TypeParam>& m) {
                m.setInt(274, ch.channel);
                m.setFloat(ch.gainId, gain);
            }));
        };
        const double low = at(1.0f);
        mid[ch.channel] = at(5.0f);
        const double high = at(10.0f);
        EXPECT_LT(low, mid[ch.channel]);
        EXPECT_LT(mid[ch.channel], high);
        EXPECT_GT(high, 0.1);
        if (ch.channel == 0)
        {
            EXPECT_LT(low, 0.01) << "channel 1 is clean at a low volume";
        }
    }
    EXPECT_LT(mid[0], mid[1]);
    EXPECT_LT(mid[0], mid[2]);

    // Any other channel value plays channel 3; each switch changes what it acts on.
    const auto differs = [&](const std::function<void(Module<TypeParam>&)>& a,
                             const std::function<void(Module<TypeParam>&)>& b) {
        const std::vector<float> x = play(a), y = play(b);
        double d = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
            d = std::max(d, std::fabs(static_cast<double>(x[i]) - y[i]));
        return d;
    };
    const auto channel = [](int c) { return [c](Module<TypeParam>& m) { m.setInt(274, c); }; };
    EXPECT_GT(differs(channel(0), channel(1)), 1e-2);
    EXPECT_GT(differs(channel(1), channel(2)), 1e-2);
    EXPECT_GT(differs(channel(0), [](Module<TypeParam>& m) {
                  m.setInt(274, 0);
                  m.setBool(19, true);
              }),
              1e-3)
        << "mid-cut";
    EXPECT_GT(differs(channel(1), [](Module<TypeParam>& m) {
                  m.setInt(274, 1);
                  m.setBool(20, false);
              }),
              1e-3)
        << "plus/minus";
    EXPECT_GT(differs(channel(1), [](Module<TypeParam>& m) {
                  m.setInt(274, 1);
                  m.setFloat(23, 8.0f);
                  m.setBool(21, false);
              }),
              1e-3)
        << "master select";
    EXPECT_GT(differs(channel(0), [](Module<TypeParam>& m) {
                  m.setInt(274, 0);
                  m.setFloat(246, 1.0f);
              }),
              1e-3)
        << "channel 1 treble";
    // Channel 1's controls are not heard on channel 3.
    EXPECT_EQ(differs(channel(2), [](Module<TypeParam>& m) {
                  m.setInt(274, 2);
                  m.setFloat(106, 1.0f);
                  m.setFloat(246, 1.0f);
              }),
              0.0);
}

TYPED_TEST(SarnikVostel, BlockSurvivesProgramChunkAndBank)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    ovxBytes block = ovxPresetBlockOf(*amp);
    ovxPutInt(block, 0, 2);
    ovxPutFloat(block, 8, 3.25f);
    ovxPutFloat(block, 3100, 0.5f);
    block[3200] = 9;
    block[2710] = 7;
    ovxExpectBlockSurvivesChunkAndBank<TypeParam, ovxQualityMode<TypeParam>>(kName, block, "Amps", 66);
}

// The golden files (tests/golden/amps_a/amp_sarnikVostel*_<build>.f32) were made by this test with
// OVX_REGENERATE_GOLDEN=1 from the module as built here: the default channel 2, channel 1, and
// channel 3 with the mid-cut group and presence at 4.
TYPED_TEST(SarnikVostel, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>(kName, "", {}, 1e-4, "amps_a"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        kName, "ch1", [](Module<TypeParam>& m) { m.setInt(274, 0); }, 1e-4, "amps_a"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        kName, "ch3_midcut",
        [](Module<TypeParam>& m) {
            m.setInt(274, 2);
            m.setBool(19, true);
            m.setFloat(247, 4.0f);
        },
        1e-4, "amps_a"));
}

TYPED_TEST(SarnikVostel, HostileBlocksGiveFiniteBoundedSound)
{
    std::vector<std::size_t> offsets = {0,    4,    8,    12,   16,   20,   2184, 2200, 2332, 2348, 2736, 2740,
                                        3064, 3068, 3072, 3076, 3080, 3084, 3088, 3092, 3096, 3100, 2820, 2932};
    for (int k : {0, 1, 4, 7, 9})
        for (std::size_t field : {0u, 24u, 40u, 56u, 60u, 88u, 96u, 112u, 144u})
            offsets.push_back(tube(k) + field);
    for (std::size_t word = 0; word < 19; word += 2)
        offsets.push_back(2628 + 4 * word);
    for (std::size_t field : {0u, 4u, 8u, 12u, 16u, 20u})
        offsets.push_back(2744 + field);
    expectHostileBlocksStayFinite<TypeParam>(kName, offsets, kHostileBound);
}

TYPED_TEST(SarnikVostel, TheAudioThreadAllocatesNothing)
{
    stompbox_test::expectFirstBlockAllocatesNothing<TypeParam>({kName});
    stompbox_test::expectParameterWritesAllocateNothing<TypeParam>({kName});
}

// The loop feeds back in the opposite phase: with presence and deep at 0 (the network then passes
// the mids whole), a 400 Hz tone on the clean channel comes out lower with the loop than without
// it. At full presence and deep the network takes most of the loop away, at the top and at the
// bottom of the range.
TYPED_TEST(SarnikVostel, TheFeedbackLoopIsNegative)
{
    const auto level = [](float coefficient, float knobs, double f0) {
        Rig<TypeParam> rig(48000.0f);
        auto amp = preparedAmp<typename TestFixture::Amp>(rig, kName, [&](ovxBytes& b) {
            ovxPutInt(b, 0, 0);
            ovxPutFloat(b, 12, 3.0f);
            ovxPutFloat(b, 2736, coefficient);
            ovxPutFloat(b, 3088, knobs);
            ovxPutFloat(b, 3092, knobs);
        });
        const double rate = amp->getHostSampleRate();
        ovxRunModule(*amp, std::vector<double>(static_cast<std::size_t>(rate), 0.0), 512);
        const auto out =
            ovxRunModule(*amp, ovxTestSignals::sine(f0, 0.05, rate, static_cast<std::size_t>(rate / 2)), 512);
        return harmonicAmplitude(out, f0, rate, 1);
    };
    EXPECT_LT(level(1.0f, 0.0f, 400.0), 0.8 * level(0.0f, 0.0f, 400.0));
    for (double f0 : {100.0, 4000.0})
        EXPECT_GT(level(1.0f, 10.0f, f0) / level(1.0f, 0.0f, f0), 1.1) << f0;
}
