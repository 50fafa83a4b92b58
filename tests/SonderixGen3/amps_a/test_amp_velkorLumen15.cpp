// The Lumen 15 combo: its 1948-byte block and defaults, the pot networks' shelves at their worked
// numbers, the reverb amount with its float-against-double edge, the parameters stored as received
// and read back sanitised, the tweak pages, the spring impulse read once from the factory reverbs
// (and a missing one leaving the amp dry with one log line), gain raising the harmonics, the block
// through programs and banks, golden outputs, damaged blocks and its default cabinet.

#include "amp_test_support.h"
#include "amp_velkorLumen15.h"
#include "ovxTraceCapture.h"
#include "ovxTweakPages.h"
#include "ovxcFFTConvolver.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace amp_test;

namespace
{
template <typename T>
class Lumen15 : public ::testing::Test
{
protected:
    using Amp = amp_velkorLumen15<T, ovxQualityMode<T>>;
    Rig<T> rig{48000.0f};
    Lumen15() { rig.installation.linkFactoryContent(); }
    std::unique_ptr<Amp> created() { return rig.template create<Amp>("amp_velkorLumen15"); }

    // The wet level the spring convolver plays at (-1 without a convolver).
    static float wetOf(Amp& amp)
    {
        auto* concrete = dynamic_cast<ovxcFFTConvolver<T, ovxQualityMode<T>, 9, 512>*>(amp.springReverb.convolver());
        return concrete ? concrete->m_fWet : -1.0f;
    }
};
TYPED_TEST_SUITE(Lumen15, ovxSampleTypes);

const float kNan = std::numeric_limits<float>::quiet_NaN();

float floatOf(Sn_miscCoreAccess& m, int id)
{
    float f = -99;
    EXPECT_TRUE(m.getFloat(id, &f)) << id;
    return f;
}
}  // namespace

TYPED_TEST(Lumen15, ANewModuleHoldsItsDefaultBlock)
{
    auto amp = this->created();
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->presetDataSize(), 1948);
    EXPECT_STREQ(amp->moduleName(), "amp_velkorLumen15");
    EXPECT_EQ(amp->moduleCategory(), 4);
    EXPECT_EQ(amp->maxChannels(), 1);
    EXPECT_EQ(amp->springReverb.convolver(), nullptr) << "no convolver before the first prepare";
    const ovxBytes b = ovxPresetBlockOf(*amp);
    ASSERT_EQ(b.size(), 1948u);
    expectFields(b, {
        // V1, V2 (tube35 type 1), the phase inverter's P half (tube3 type 1), the power tubes (EL84).
        i32(0, 1), f32(24, 33), f32(40, 160), f32(88, 1.5f), f32(92, 1), f32(96, 100), f32(112, 68), i32(152, 35),
        i32(180, 1), f32(180 + 24, 1), f32(180 + 40, 160), f32(180 + 88, 0.82f), f32(180 + 92, 1), f32(180 + 112, 200),
        i32(360, 1), f32(360 + 24, 15), f32(360 + 40, 223), f32(360 + 88, 0.82f), f32(360 + 96, 100),
        f32(360 + 112, 1), i32(360 + 124, 2006), f32(540 + 96, 82),
        i32(720, 8), f32(720 + 40, 305), f32(720 + 56, 1), i32(720 + 60, 2), f32(720 + 88, 0.1f), f32(720 + 92, 50),
        f32(720 + 96, 4), f32(720 + 112, 8.2f),
        // Tone stack, supply node count, transformer, signal stage, knobs, spring settings.
        f32(900, 7), f32(904, 7), f32(908, 7), i32(916, 29), i32(1120, 3), i32(1156, 5), f32(1160, 10),
        f32(1164, 14000), f32(1168, 0.05f), f32(1172, 0.5f), f32(1176, 0.0003f), f32(1232, 1), f32(1476, 7),
        f32(1480, 7), i32(1740, 2006), i32(1744, 2006), f32(1748, 0), i32(1752, 0), f32(1756, 0), f32(1760, 750),
        f32(1764, 0), f32(1768, 330), f32(1772, 0), f32(1776, 730),
    });
    // The N half is the P half byte for byte but for its plate load.
    ovxBytes p(b.begin() + 360, b.begin() + 540), n(b.begin() + 540, b.begin() + 720);
    ovxPutFloat(n, 96, 100.0f);
    EXPECT_EQ(p, n);
    const char* name = "Amps/Lumen 15 spring.ewav";
    EXPECT_EQ(std::memcmp(b.data() + 1484, name, std::strlen(name) + 1), 0);
    for (std::size_t at = 1484 + std::strlen(name); at < 1740; ++at)
        ASSERT_EQ(b[at], 0) << at;
    // Tone-stack bytes beyond the knobs and type, the supply slot's tail and the reserved end.
    for (std::size_t at : {912u, 920u, 1000u, 1044u, 1124u, 1140u, 1155u, 1820u, 1900u, 1947u})
        EXPECT_EQ(b[at], 0) << at;

    const std::pair<int, float> answers[] = {{0, 7}, {23, 7}, {162, 0}, {244, 7}, {245, 7}, {246, 7}};
    for (const auto& [id, value] : answers)
        EXPECT_EQ(floatOf(*amp, id), value) << id;
}

TYPED_TEST(Lumen15, ParametersStoreAsReceivedAndReadBackSanitised)
{
    auto amp = this->created();
    // Ids the module does not answer: the core's own, the panel's switch 260, others.
    const ovxBytes before = ovxPresetBlockOf(*amp);
    for (int id : {114, 275, 260, 4, 106, 999})
    {
        float f = 12.0f;
        EXPECT_FALSE(amp->setParameter(id, 3.0f, 3, true)) << id;
        EXPECT_FALSE(amp->getParameter(id, &f, nullptr, nullptr)) << id;
        EXPECT_EQ(f, 12.0f) << id;
    }
    EXPECT_EQ(ovxPresetBlockOf(*amp), before);

    const std::pair<int, std::size_t> fields[] = {{0, 1476}, {23, 1480}, {244, 900}, {245, 904}, {246, 908}};
    for (const auto& [id, at] : fields)
    {
        amp->setFloat(id, 3.5f);
        EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*amp), at), 3.5f) << id;
        EXPECT_EQ(floatOf(*amp, id), 3.5f) << id;
        amp->setFloat(id, kNan);
        EXPECT_TRUE(std::isnan(ovxFloatAt(ovxPresetBlockOf(*amp), at))) << id;
        EXPECT_EQ(floatOf(*amp, id), 0.5f) << id;
    }
    EXPECT_EQ(amp->tonestack.record.treble, 0.5f);
    // Only the float is read: an int or a switch setter stores 0.
    amp->setInt(23, 9);
    EXPECT_EQ(floatOf(*amp, 23), 0.0f);
    // 150 is stored as 15 and read back as 150.
    amp->setFloat(162, 150.0f);
    EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*amp), 1748), 15.0f);
    EXPECT_EQ(floatOf(*amp, 162), 150.0f);
}

// The pot networks' shelves: the worked numbers of the gain and volume knobs, and knobs beyond the
// range acting as the ends.
TYPED_TEST(Lumen15, PotShelvesAtTheirWorkedNumbers)
{
    using Amp = typename TestFixture::Amp;
    struct Gain
    {
        float knob, taper, levelDb, shelfDb, hz1, db1;
    };
    const Gain gains[] = {{10, 1, -5.709f, -0.927f, 30.896f, 1.043f},     {0, 0.01f, -45.466f, -0.592f, 21.033f, 6.89f},
                          {5, 0.1f, -26.219f, -0.517f, 21.033f, 6.591f},  {7, 0.2512f, -19.04f, -0.517f, 21.045f, 6.583f},
                          {12, 1, -5.709f, -0.927f, 30.896f, 1.043f},     {-3, 0.01f, -45.466f, -0.592f, 21.033f, 6.89f}};
    for (const Gain& g : gains)
    {
        SCOPED_TRACE(g.knob);
        const Lumen15PotShelves s = Amp::gainShelves(g.knob);
        EXPECT_NEAR(s.taper, g.taper, 1e-4);
        EXPECT_FLOAT_EQ(s.frequency, 257.428f);
        EXPECT_NEAR(s.levelDb, g.levelDb, 0.01);
        EXPECT_NEAR(s.gainDb, g.shelfDb, 1e-4);
        EXPECT_NEAR(s.frequency1, g.hz1, 0.002);
        EXPECT_NEAR(s.gainDb1, g.db1, 0.002);
    }
    const std::pair<float, float> volumes[] = {{10, 0.146f}, {5, -19.838f}, {0, -39.822f}, {7, -16.48f}, {12, 0.146f}};
    for (const auto& [knob, levelDb] : volumes)
    {
        SCOPED_TRACE(knob);
        const Lumen15PotShelves s = Amp::volumeShelves(knob);
        EXPECT_NEAR(s.levelDb, levelDb, 0.01);
        EXPECT_FLOAT_EQ(s.frequency, 277.254f);
        EXPECT_FLOAT_EQ(s.gainDb, -1.043f);
        EXPECT_FLOAT_EQ(s.frequency1, 14.678f);
        EXPECT_FLOAT_EQ(s.gainDb1, 4.847f);
    }
    // The knobs reach the filters, and F4..F7 hold their fixed designs.
    auto amp = this->created();
    amp->prepare();
    amp->setFloat(0, 5.0f);
    amp->setFloat(23, 0.0f);
    EXPECT_NEAR(amp->filters[0].level, std::exp(-26.219 / 8.656), 1e-5);
    EXPECT_NEAR(amp->filters[1].gainDb, 6.591, 1e-4);
    EXPECT_NEAR(amp->filters[2].level, std::exp(-39.822 / 8.656), 1e-6);
    const std::tuple<int, double, double, double> fixed[] = {
        {4, 4721.4, -3.311, -4.934}, {5, 261.3, 1.246, 0}, {6, 11.7, 6.525, 0}, {7, 20, 0, 0}};
    for (const auto& [k, hz, db, levelDb] : fixed)
    {
        EXPECT_NEAR(amp->filters[k].frequency, hz, 1e-3) << k;
        EXPECT_NEAR(amp->filters[k].gainDb, db, 1e-4) << k;
        EXPECT_NEAR(amp->filters[k].level, std::exp(levelDb / 8.656), 1e-5) << k;
    }
}

// The reverb knob: the stored mix, the wet level 0.09^(1 - d) and whether the springs play; 0.2
// stores the float 0.02, below the double 0.02: off. Before a prepare only the block changes.
TYPED_TEST(Lumen15, ReverbAmount)
{
    auto amp = this->created();
    amp->setFloat(162, 50.0f);
    EXPECT_EQ(amp->springReverb.convolver(), nullptr);
    amp->prepare();
    ASSERT_TRUE(amp->springReverb.loaded()) << "Amps/Lumen 15 spring.ewav among the factory reverbs";
    EXPECT_NEAR(TestFixture::wetOf(*amp), 0.3, 1e-6) << "the stored amount applied at the prepare";
    struct Amount
    {
        float knob, mix, wet;
        bool plays;
    };
    const Amount amounts[] = {{0, 0, 0.09f, false},          {0.2f, 0.02f, -1, false}, {0.21f, 0.021f, 0.0905f, true},
                              {50, 5, 0.3f, true},           {100, 10, 1, true},       {150, 15, 1, true},
                              {kNan, kNan, 0.1015f, true},   {1e-39f, 1e-40f, 0.09f, false}};
    for (const Amount& a : amounts)
    {
        SCOPED_TRACE(a.knob);
        amp->setFloat(162, a.knob);
        const float stored = amp->presetBlock().springReverb.mix;
        if (std::isnan(a.mix))
            EXPECT_TRUE(std::isnan(stored));
        else
            EXPECT_FLOAT_EQ(stored, a.mix);
        EXPECT_EQ(amp->springReverb.convolver()->m_bEnabled, a.plays);
        if (a.wet >= 0)
        {
            EXPECT_NEAR(TestFixture::wetOf(*amp), a.wet, 2e-4);
        }
    }
}

TYPED_TEST(Lumen15, SpringImpulseIsReadOnceAndKept)
{
    auto amp = this->created();
    amp->prepare();
    const auto* convolver = amp->springReverb.convolver();
    ASSERT_NE(convolver, nullptr);
    EXPECT_EQ(convolver->m_iOrder, 9);
    EXPECT_EQ(amp->springReverb.readCount(), 1);
    amp->unprepare();
    amp->prepare();
    EXPECT_EQ(amp->springReverb.convolver(), convolver);
    EXPECT_EQ(amp->springReverb.readCount(), 1) << "a preparation that keeps the impulse reads no file";
}

TYPED_TEST(Lumen15, AMissingImpulseLeavesTheAmpDryWithOneLogLine)
{
    const auto run = [&](const char* name, float amount, int* logLines) {
        auto amp = this->created();
        if (name)
        {
            Lumen15PresetBlock block = amp->presetBlock();
            block.springReverb.writeName(name);
            amp->setPresetBlock(reinterpret_cast<const unsigned char*>(&block), 1948);
        }
        amp->setFloat(162, amount);
        std::vector<float> out;
        {
            ovxTraceCapture capture;
            amp->prepare();
            for (int i = 0; i < 8192; i += 256)
            {
                const auto part = ovxRunModule(*amp, ovxTestSignals::pluck(110.0, 0.3, 48000.0, 256), 256);
                out.insert(out.end(), part.begin(), part.end());
            }
            amp->unprepare();
            amp->prepare();
            if (logLines)
                *logLines = capture.count("not loaded");
        }
        EXPECT_EQ(this->rig.boxes.boxes().size(), 0u) << "no box";
        return out;
    };
    const auto dry = run(nullptr, 0.0f, nullptr);
    int lines = 0;
    const auto missing = run("Amps/No such spring.ewav", 40.0f, &lines);
    EXPECT_EQ(missing, dry);
    EXPECT_EQ(lines, 1) << "one line, and none when prepared again with the same name";
    EXPECT_NE(run(nullptr, 40.0f, nullptr), dry) << "the springs play";
}

TYPED_TEST(Lumen15, ElevenTweakPages)
{
    auto amp = this->created();
    tweakModuleDialog dialog;
    ASSERT_TRUE(amp->buildTweakPages(&dialog));
    const auto& pages = dialog.pages();
    ASSERT_EQ(pages.size(), 11u);
    const auto& b = amp->presetBlock();
    const std::tuple<const char*, int, const char*> expected[] = {
        {"Input stage (V1)", 0, "tweak_tube_v2.png"},  {"Gain stage (V2)", 1, "tweak_tube_v2.png"},
        {"", 2, "tweak_arrow_right.png"},              {"Tonestack", 3, "tweak_tonestack.png"},
        {"", 4, "tweak_arrow_right.png"},              {"Phase inverter (P)", 5, "tweak_tube_v2.png"},
        {"Phase inverter (N)", 5, "tweak_tube_v2.png"}, {"Power tubes", 6, "tweak_pentode.png"},
        {"Power supply", -1, "tweak_powersupply35.png"}, {"Output transformer", -1, "tweak_transformer.png"},
        {"Signal input / output", -1, "tweak_signalio.png"}};
    for (std::size_t i = 0; i < 11; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].caption, std::get<0>(expected[i]));
        EXPECT_EQ(pages[i].picture, std::get<2>(expected[i]));
        if (std::get<1>(expected[i]) >= 0)
        {
            EXPECT_EQ(pages[i].column, std::get<1>(expected[i]));
        }
    }
    EXPECT_EQ(pages[0].tubeRecord, &b.tubeV1);
    EXPECT_EQ(pages[0].tube, static_cast<Sn_ovxcTube*>(&amp->inputStage));
    EXPECT_EQ(pages[6].tubeRecord, &b.tubePhaseInverterN);
    EXPECT_EQ(pages[3].tonestackRecord, &b.tonestack);
    EXPECT_EQ(pages[9].transformerRecord, &b.transformer);
}

// A 110 Hz sine, reverb off: clean at low gain, distorted at full gain, the harmonics rising with
// the gain and with the volume (which drives the output pair).
TYPED_TEST(Lumen15, GainAndVolumeRaiseTheHarmonics)
{
    const auto thd = [](float gain, float volume, double amplitude = 0.1) {
        return harmonicRatio(playSine<TypeParam>(
                                 "amp_velkorLumen15",
                                 [&](Module<TypeParam>& m) {
                                     m.setFloat(0, gain);
                                     m.setFloat(23, volume);
                                 },
                                 110.0, amplitude, 0.5),
                             110.0, 48000.0);
    };
    const double low = thd(1, 7), mid = thd(5, 7), high = thd(10, 7);
    EXPECT_LT(low, mid);
    EXPECT_LT(mid, high);
    EXPECT_LT(low, 0.03) << "clean at low gain";
    EXPECT_GT(thd(10, 7, 0.3), 0.2) << "a strong note distorts at full gain";
    EXPECT_LT(thd(5, 2), thd(5, 10));
}

// Nothing happens for no frames or no channels; two buffers play one after the other, each with a
// state of its own, so the same input gives (nearly) the same output on both.
TYPED_TEST(Lumen15, EmptyCallsAndTwoChannels)
{
    auto amp = this->created();
    amp->setFloat(162, 40.0f);
    amp->prepare();
    EXPECT_NEAR(amp->transformer.m_sagDepth, 1.0, 1e-7);
    ovxcSampleBuffer<TypeParam> buffers[2];
    buffers[0].grow(16);
    buffers[1].grow(16);
    for (int i = 0; i < 16; ++i)
        buffers[0].data[i] = buffers[1].data[i] = TypeParam(0.25);
    amp->processBlock(buffers, 0, 1);
    amp->processBlock(buffers, 16, 0);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(buffers[0].data[i], TypeParam(0.25)) << i;
    EXPECT_EQ(amp->filters[7].y1[0], TypeParam(0));

    const std::vector<double> in = ovxTestSignals::pluck(110.0, 0.3, 48000.0, 4096);
    const auto out = ovxRunModuleChannels<TypeParam, ovxQualityMode<TypeParam>>(*amp, {in, in}, 256);
    // The stages' rest points are taken once for both slots, so the second channel's first moments
    // differ a little; then they play alike.
    const double loudest = peak(std::vector<float>(out[0].begin(), out[0].end()));
    EXPECT_GT(loudest, 0.01);
    for (std::size_t i = 512; i < out[0].size(); ++i)
        ASSERT_NEAR(double(out[0][i]), double(out[1][i]), 0.05 * loudest) << i;
}

TYPED_TEST(Lumen15, BlockSurvivesProgramChunkAndBank)
{
    auto amp = this->created();
    ovxBytes block = ovxPresetBlockOf(*amp);
    ovxPutFloat(block, 1476, 3.25f);
    ovxPutFloat(block, 1748, 2.5f);
    block[1130] = 7;
    block[1900] = 9;
    ovxExpectBlockSurvivesChunkAndBank<TypeParam, ovxQualityMode<TypeParam>>("amp_velkorLumen15", block, "Amps", 68);
}

TYPED_TEST(Lumen15, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("amp_velkorLumen15", "", {}, 1e-4, "amps_a", true));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "amp_velkorLumen15", "reverb",
        [](Module<TypeParam>& m) {
            m.setFloat(162, 60.0f);
            m.setFloat(0, 9.0f);
        },
        1e-4, "amps_a", true));
}

TYPED_TEST(Lumen15, HostileBlocksGiveFiniteBoundedSound)
{
    std::vector<std::size_t> offsets = {900, 904, 908, 916, 1048, 1052, 1056, 1088, 1120, 1232, 1476, 1480,
                                        1740, 1744, 1748, 1756, 1760};
    for (std::size_t record : {0u, 180u, 360u, 720u})
        for (std::size_t field : {0u, 24u, 40u, 60u, 88u, 96u, 116u})
            offsets.push_back(record + field);
    for (std::size_t field : {0u, 4u, 8u, 12u, 16u, 20u})
        offsets.push_back(1156 + field);
    expectHostileBlocksStayFinite<TypeParam>("amp_velkorLumen15", offsets, kHostileBound);
}

TYPED_TEST(Lumen15, DefaultCabinetIsAFactoryImpulse)
{
    auto amp = this->created();
    const wxString cabinet = amp->getDefaultCabinetFile();
    EXPECT_EQ(cabinet, "Velkor Collection/Lumen 15 1x12 combo/R121 2ft/Cone (b).ewav");
    EXPECT_TRUE(wxFileExists(this->rig.installation.file("impulses/" + cabinet))) << cabinet;
}
