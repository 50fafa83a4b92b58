// The Glowcrest combo amp_velkorGlowcrest: its block and defaults, the controls addressing the
// selected channel, the knob laws at their worked values (the lead divider, the levels, the
// texture), what a prepare computes and keeps, the tweak pages, the channels, switches and springs
// heard, gain raising the harmonics, the block through programs and banks, golden outputs and
// damaged blocks.

#include "../amps_c/combo_amp_test_support.h"
#include "amp_velkorGlowcrest.h"
#include "ovxTweakPages.h"

#include <cmath>
#include <limits>

using namespace amp_test;

namespace
{
// Fixture run once for each sample type in ovxSampleTypes, with the quality mode that
// ovxQualityMode pairs with that type. A fresh rig is built for each test, and its constructor
// links the factory content first, so a module made by either helper can find the spring impulse
// its default block names.
template <typename T>
class GlowcrestAmp : public ::testing::Test
{
protected:
    using Amp = amp_velkorGlowcrest<T, ovxQualityMode<T>>;
    Rig<T> rig{48000.0f};
    GlowcrestAmp() { rig.installation.linkFactoryContent(); }
    // Gives a module that has not been prepared, for tests that read or replace the stored block
    // or call prepare themselves. The word template is needed because the type of rig depends on
    // T.
    std::unique_ptr<Amp> created() { return rig.template create<Amp>("amp_velkorGlowcrest"); }
    // Gives a prepared module. The optional edit receives the preset block as raw bytes, which
    // lets a test reach values through their offsets, such as the texture at 1856, that a prepare
    // then turns into gains.
    std::unique_ptr<Amp> prepared(const std::function<void(ovxBytes&)>& edit = nullptr)
    {
        return preparedAmp<Amp>(rig, "amp_velkorGlowcrest", edit);
    }
    static std::vector<T> pluck(Amp& amp) { return pluckThrough<T>(amp); }
};
TYPED_TEST_SUITE(GlowcrestAmp, ovxSampleTypes);

template <typename T>
double thdOf(const std::function<void(Module<T>&)>& setup)
{
    return thdThrough<T>("amp_velkorGlowcrest", setup);
}
}  // namespace

TYPED_TEST(GlowcrestAmp, ANewModuleHoldsItsDefaultBlock)
{
    auto amp = this->created();
    ASSERT_NE(amp, nullptr);
    expectComboIdentity(*amp, "amp_velkorGlowcrest", 2696, "Velkor Collection/Glowcrest 4x12/sm57 (b).ewav");
    const ovxBytes b = ovxPresetBlockOf(*amp);
    // The first 1440 bytes are eight tube records of 180 bytes, so 180 + 24 is the field at 24 in
    // the second record. The output stage's record starts at 1260, the channel word follows at
    // 1440, and the two tone stacks start at 1444 and 1600.
    expectFields(b, {
                        // V1A (v3.5 type 1), V1B without and with its capacitor, V2A, V2B, V3A, V3B, output.
                        i32(0, 1), i32(152, 35), f32(24, 17), f32(40, 380), f32(88, 1.5), f32(92, 22), f32(96, 150),
                        f32(112, 50), i32(180, 1), f32(180 + 24, 12), f32(180 + 88, 2.2), f32(180 + 112, 1),
                        i32(180 + 124, 2006), f32(360 + 92, 0.47), i32(360 + 124, 0), f32(540 + 24, 5),
                        i32(540 + 124, 2006), f32(720 + 24, 25), f32(720 + 40, 420), f32(720 + 112, 260),
                        f32(900 + 24, 2), f32(900 + 96, 220), f32(1080 + 88, 40), i32(1080 + 124, 2006),
                        i32(1080 + 144, 2006), i32(1260, 10), f32(1260 + 40, 480), f32(1260 + 56, 0.99),
                        i32(1260 + 60, 2), f32(1260 + 88, 0), f32(1260 + 92, 0.01), f32(1260 + 96, 4),
                        // Channels, tone stacks, knobs, switches.
                        i32(1440, 2006), f32(1444, 8), f32(1448, 4), f32(1452, 6), i32(1460, 18), i32(1592, 2006),
                        f32(1596, 2), f32(1600, 6), f32(1604, 4), f32(1608, 7), i32(1616, 19), f32(1748, 5),
                        f32(1752, 5), i32(1756, 0), i32(1760, 0), f32(1764, 10), f32(1768, 10),
                        // Supply, feedback, texture, level, transformer, gate, input level, springs.
                        i32(1772, 4), i32(1776, 0), f32(1780, 0.005), f32(1784, 0.0008), f32(1788, 15),
                        i32(1792, 2006), f32(1796, 0), f32(1852, 1), f32(1856, 1), f32(1860, 0), i32(1864, 5),
                        f32(1868, 10), f32(1872, 10000), f32(1876, 0.05), f32(1880, 0.31), f32(1884, 0.0003),
                        f32(1940, 1680000), f32(1944, 1000000), f32(1948, 5), f32(1952, 1e-9), f32(1956, 0),
                        f32(1960, 1000), f32(1964, 10), f32(1968, -3.5), f32(1988, 0.08), i32(2232 + 256, 2006),
                        i32(2232 + 260, 2006), f32(2232 + 264, 5), f32(2232 + 276, 750), f32(2232 + 284, 330),
                        f32(2232 + 292, 730),
                    });
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 2232), "Amps/Glowcrest.ewav");
    // V1B with its capacitor is V1B without it but for bytes 92 and 124.
    ovxBytes noCap(b.begin() + 180, b.begin() + 360), cap(b.begin() + 360, b.begin() + 540);
    // The record without the capacitor is patched with the other's two differing values, 0.47 for
    // 22 and 0 for 2006. Whole-record equality then proves that no other byte differs, including
    // fields the list above does not name.
    ovxPutFloat(noCap, 92, 0.47f);
    ovxPutInt(noCap, 124, 0);
    EXPECT_EQ(noCap, cap);
    for (std::size_t at = 2568; at < 2696; ++at)
        EXPECT_EQ(b[at], 0) << at;
}

TYPED_TEST(GlowcrestAmp, DefaultsKeepUnnamedBytesAndBlocksCopyAtMostTheirSize)
{
    auto amp = this->created();
    ovxBytes block = ovxPresetBlockOf(*amp);
    // Offset 2600 lies in the tail from 2568 to 2695 that no default names, so this byte shows
    // whether a load or a return to defaults disturbs it.
    block[2600] = 7;
    ovxPutInt(block, 1460, 3);
    ovxBytes longer = block;
    // The 104 bytes of 0x55 past the block's 2696 must be ignored: comparing with the unextended
    // block would fail if the size followed the caller's length.
    longer.resize(2800, 0x55);
    EXPECT_TRUE(amp->setPresetBlock(longer.data(), static_cast<int>(longer.size())));
    EXPECT_EQ(ovxPresetBlockOf(*amp), block) << "taken byte for byte, tone-stack type included";
    // A null pointer with size 0 asks for the defaults. The type id goes from the 3 loaded above
    // back to 18, while the byte at 2600 keeps its 7, so defaults are written field by field over
    // the current block rather than over a cleared one.
    EXPECT_TRUE(amp->setPresetBlock(nullptr, 0));
    EXPECT_EQ(amp->presetBlock().cleanTonestack.typeId, 18);
    EXPECT_EQ(ovxPresetBlockOf(*amp)[2600], 7) << "reserved bytes keep what the loaded data held";
}

TYPED_TEST(GlowcrestAmp, ControlsAddressTheSelectedChannel)
{
    auto amp = this->created();
    // The reverb amount is stored on a scale ten times smaller than its control: the block holds 5
    // at 2232 + 264 and id 162 reads 50.
    EXPECT_EQ(floatOf(*amp, 162), 50.0f);
    EXPECT_TRUE(boolOf(*amp, 4));
    EXPECT_EQ(floatOf(*amp, 106), 2.0f);
    EXPECT_EQ(floatOf(*amp, 107), 5.0f);
    amp->prepare();
    expectIdConventions(*amp, {1, 2, 3, 4, 19, 20, 21, 28, 106, 107, 162, 244, 245, 246, 247, 248, 261});
    // Id 1 follows the channel switch, id 4. With the clean channel on, the write lands in the
    // clean stack, whose bass goes from 8 to 3, and the lead stack keeps its 6.
    amp->setFloat(1, 3.0f);
    EXPECT_EQ(amp->presetBlock().cleanTonestack.bass, 3.0f);
    EXPECT_EQ(amp->presetBlock().leadTonestack.bass, 6.0f);
    // After the switch the same ids read the lead stack: 1 and 244 both give its bass of 6. Ids
    // 244, 245 and 246 reach the same bass, middle and treble as 1, 2 and 3.
    amp->setBool(4, false);
    EXPECT_EQ(floatOf(*amp, 1), 6.0f);
    EXPECT_EQ(floatOf(*amp, 244), 6.0f);
    amp->setFloat(106, 8.0f);
    EXPECT_EQ(amp->presetBlock().leadFirstGain, 8.0f);
    EXPECT_EQ(amp->presetBlock().cleanGain, 2.0f);
    // Going back to the clean channel must show the values left there, 3 for the bass and 2 for
    // the gain. This proves that switching only changes which fields the ids address and copies
    // nothing between the channels.
    amp->setBool(4, true);
    EXPECT_EQ(floatOf(*amp, 1), 3.0f);
    EXPECT_EQ(floatOf(*amp, 106), 2.0f);
    // A NaN is stored as it comes and reads 0.5; a denormal reads 0.
    amp->setFloat(245, std::nanf(""));
    EXPECT_TRUE(std::isnan(amp->presetBlock().cleanTonestack.middle));
    EXPECT_EQ(floatOf(*amp, 2), 0.5f);
    // Written through id 3 and read through 246, so this also checks that both ids share one
    // field.
    amp->setFloat(3, std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(floatOf(*amp, 246), 0.0f);
    // A switch through the float setter stores 0.
    amp->setFloat(19, 1.0f);
    EXPECT_EQ(amp->presetBlock().bright, 0);
    EXPECT_FALSE(amp->cleanBrightOn);
    for (int id : {19, 20, 21})
    {
        amp->setBool(id, true);
        EXPECT_TRUE(boolOf(*amp, id)) << id;
    }
    EXPECT_TRUE(amp->cleanBrightOn);
    EXPECT_TRUE(amp->leadCapOn) << "the gain boost's flag follows its switch";
    amp->setFloat(247, 3.0f);
    amp->setFloat(261, 4.0f);
    EXPECT_EQ(floatOf(*amp, 247), 3.0f);
    EXPECT_EQ(floatOf(*amp, 261), 4.0f);
}

TYPED_TEST(GlowcrestAmp, LevelsReverbAndTextureAtTheirWorkedValues)
{
    auto amp = this->prepared();
    // The law is exp((dB - 26) / 8.656): 26 dB gives 1, and 0 dB gives exp(-3.0037), about 0.0496.
    // A NaN counts as 0.5 dB, and the most negative float underflows to a gain of 0.
    const std::pair<float, double> levels[] = {
        {0, 0.0496}, {26, 1.0}, {std::nanf(""), std::exp((0.5 - 26) / 8.656)}, {-3.4028235e38f, 0.0}};
    for (const auto& [db, gain] : levels)
    {
        amp->setFloat(248, db);
        // The relative tolerance vanishes when the expected gain is 0, so 1e-9 is added to leave
        // that row a margin.
        EXPECT_NEAR(amp->masterGain, gain, gain * 1e-3 + 1e-9) << db;
    }
    amp->setFloat(28, 6.0f);
    EXPECT_EQ(floatOf(*amp, 248), 6.0f);

    // Asserted rather than expected, because the reverb amounts checked below need a loaded
    // convolver.
    ASSERT_NE(springConvolverOf<TypeParam>(amp->springReverb), nullptr);
    ASSERT_TRUE(amp->springReverb.loaded()) << "Amps/Glowcrest.ewav among the factory reverbs";
    expectReverbAmounts<TypeParam>(*amp, amp->presetBlock().springReverb);

    // The texture: the output pair's second phase and the feedback normalisation. Values beyond the
    // coefficient's 0..1 are held there.
    const double base = double(amp->outputStage.getGain()) * amp->tubeV3A.getGain() * amp->tubeV3B.getGain() * 2.11896;
    // Columns are texture, phase mix and normalisation factor. With c the texture held to 0..1,
    // the mix is 0.082 + 0.918 c and the factor 1 + c. A NaN counts as 0.5, giving 0.541 and 1.5;
    // -1 gives the row of 0, and 3 the row of 1.
    const std::tuple<float, double, double> textures[] = {
        {1.0f, 1.0, 2.0}, {0.0f, 0.082, 1.0}, {std::nanf(""), 0.541, 1.5}, {-1.0f, 0.082, 1.0}, {3.0f, 1.0, 2.0}};
    for (const auto& [texture, mix, factor] : textures)
    {
        // The texture is captured by a copy under its own name because a structured binding cannot
        // be captured by reference before C++20.
        auto t = this->prepared([&, texture = texture](ovxBytes& block) { ovxPutFloat(block, 1856, texture); });
        EXPECT_NEAR(t->textureMix, mix, 1e-6) << texture;
        EXPECT_NEAR(t->feedbackGain, 2.88 / (base * factor), 1e-5 / (base * factor)) << texture;
    }
    // Offset 1852 holds the feedback coefficient. At 0 the loop gain must be exactly 0, not merely
    // small, so the comparison has no tolerance.
    auto open = this->prepared([](ovxBytes& block) { ovxPutFloat(block, 1852, 0.0f); });
    EXPECT_EQ(open->feedbackGain, TypeParam(0));
}

TYPED_TEST(GlowcrestAmp, LeadDividerAndGainsAtTheirWorkedValues)
{
    auto amp = this->prepared();
    // The lead channel is selected before ids 106 and 107 are written, because id 106 goes to the
    // gain of whichever channel is on.
    amp->setBool(4, false);
    // Second gain pot, volume boost: the divider's ratio and the resistance driving the lead stack.
    const std::tuple<float, bool, double, double> divider[] = {
        {0, false, 0.024421, 801164.4}, {5, false, 0.097038, 772894.7}, {5, true, 0.176691, 847670.1},
        {10, false, 0.999992, 130435.8}};
    for (const auto& [knob, boost, ratio, ohms] : divider)
    {
        amp->setBool(20, boost);
        amp->setFloat(107, knob);
        EXPECT_NEAR(amp->leadLevelRatio, ratio, 2e-6) << knob << " " << boost;
        EXPECT_NEAR(amp->leadTonestack.loadResistance, ohms, 0.2) << knob << " " << boost;
    }
    amp->setBool(20, false);
    amp->setFloat(106, 5.0f);
    EXPECT_NEAR(amp->leadGain, 0.3, 1e-6);
    EXPECT_EQ(amp->lead[16].gainDb, TypeParam(0)) << "voicing 2 passes the signal without the volume boost";
    EXPECT_EQ(amp->lead[16].level, TypeParam(1));
    amp->setBool(20, true);
    EXPECT_NEAR(amp->lead[15].frequency, 220, 1e-3);
    EXPECT_NEAR(amp->lead[17].frequency, 2200, 1e-3);
    // Clean volume with the bright switch off: a plain gain of the 0.15 taper.
    amp->setBool(4, true);
    amp->setBool(19, false);
    EXPECT_NEAR(amp->cleanVolumeGain, 0.0480558, 1e-6);
    // With the bright switch off, the volume stage's mix equals the plain gain, so no separate
    // treble path alters the level.
    EXPECT_NEAR(amp->cleanVolume.m_mix, 0.0480558, 1e-6);
}

TYPED_TEST(GlowcrestAmp, PrepareWritesTheSupplyRatioAndKeepsTheSprings)
{
    auto amp = this->prepared();
    const ovxBytes b = ovxPresetBlockOf(*amp);
    // Offset 36 of each of the eight records is written by the prepare. The ratio is exactly 1
    // here, so the comparison needs no tolerance.
    for (std::size_t record = 0; record < 1440; record += 180)
        EXPECT_EQ(ovxFloatAt(b, record + 36), 1.0f) << "influence 0: ratio 1, record " << record;
    EXPECT_EQ(amp->tubeV3B.getGain(), 1.0) << "V3B reports unity";
    // The loop runs while the amp plays; a second prepare keeps the convolver (no file read),
    // restarts the taps and the supply.
    this->pluck(*amp);
    // The taps are kept per channel. The pluck moves the first one and leaves the second at its
    // starting 0.
    EXPECT_NE(amp->feedbackTap[0], TypeParam(0));
    EXPECT_EQ(amp->feedbackTap[1], TypeParam(0));
    // Both are taken before the unprepare. An equal pointer alone could come from a new convolver
    // placed at the same address, so the count of file reads is compared as well.
    const auto* convolver = amp->springReverb.convolver();
    const int reads = amp->springReverb.readCount();
    amp->unprepare();
    amp->prepare();
    EXPECT_EQ(amp->springReverb.convolver(), convolver);
    EXPECT_EQ(amp->springReverb.readCount(), reads);
    EXPECT_EQ(amp->feedbackTap[0], TypeParam(0));
    EXPECT_EQ(amp->supply.getSupplyState(), 0.0f);
    // A plain transformer writes no tap: nothing comes back through the loop.
    auto plain = this->prepared([](ovxBytes& block) { ovxPutInt(block, 1864, 0); });
    // Offset 1864 set to 0, in place of the default 5, selects the plain transformer. The tap must
    // still be 0 after a pluck that moves it in the default amp.
    this->pluck(*plain);
    EXPECT_EQ(plain->feedbackTap[0], TypeParam(0));
}

TYPED_TEST(GlowcrestAmp, NothingToProcessLeavesBuffersAndState)
{
    auto amp = this->prepared();
    ovxcSampleBuffer<TypeParam> buffer;
    buffer.grow(64);
    std::fill(buffer.data, buffer.data + 64, TypeParam(0.25));
    // First no frames, then no channels. Each must return before touching the samples, and the
    // supply state must stay at the 0 a prepare leaves, so an empty call does not advance the
    // power section.
    amp->processBlock(&buffer, 0, 1);
    amp->processBlock(&buffer, 64, 0);
    EXPECT_EQ(std::vector<TypeParam>(buffer.data, buffer.data + 64), std::vector<TypeParam>(64, TypeParam(0.25)));
    EXPECT_EQ(amp->supply.getSupplyState(), 0.0f);
}

TYPED_TEST(GlowcrestAmp, TwentyThreeTweakPages)
{
    auto amp = this->created();
    tweakModuleDialog dialog;
    dialog.advanceColumn();
    ASSERT_TRUE(amp->buildTweakPages(&dialog));
    const auto& pages = dialog.pages();
    // Asserted because the loop and the indexed checks below read up to page 22.
    ASSERT_EQ(pages.size(), 23u);
    // The order is part of the contract, since the checks below pick pages by index. Arrow pages
    // have an empty caption, and "Lead Gain" in column 3 and "Lead gain" in column 8 are different
    // pages told apart by case.
    const std::tuple<const char*, int, const char*> expected[] = {
        {"Triode (V1A)", 1, "tweak_tube_v2.png"},
        {"Clean tonestack", 2, "tweak_tonestack.png"},
        {"", 2, "tweak_arrow_right.png"},
        {"Clean Gain", 3, "tweak_gain.png"},
        {"Lead Gain", 3, "tweak_gain.png"},
        {"Triode (V1B No Cap)", 4, "tweak_tube_v2.png"},
        {"Triode (V1B Cap)", 4, "tweak_tube_v2.png"},
        {"", 5, "tweak_arrow_right.png"},
        {"Triode (V2A)", 5, "tweak_tube_v2.png"},
        {"", 6, "tweak_arrow_right.png"},
        {"Triode (V2B)", 6, "tweak_tube_v2.png"},
        {"", 7, "tweak_arrow_right.png"},
        {"Tonestack Lead", 7, "tweak_tonestack.png"},
        {"", 8, "tweak_arrow_right.png"},
        {"Lead gain", 8, "tweak_gain.png"},
        {"Triode (V3A)", 9, "tweak_tube_v2.png"},
        {"Triode (V3B)", 10, "tweak_tube_v2.png"},
        {"Texture (Class A <-> B)", 10, "tweak_coeff.png"},
        {"Output stage", 11, "tweak_pentode.png"},
        {"Power supply", 12, "tweak_rectifier.png"},
        {"Output transformer", 12, "tweak_transformer.png"},
        {"Feedback loop (NFB)", 12, "tweak_nfb.png"},
        {"Signal input / output", 12, "tweak_signalio.png"},
    };
    for (std::size_t i = 0; i < 23; ++i)
    {
        EXPECT_EQ(pages[i].caption, std::get<0>(expected[i])) << i;
        EXPECT_EQ(pages[i].column, std::get<1>(expected[i])) << i;
        EXPECT_EQ(pages[i].picture, std::get<2>(expected[i])) << i;
    }
    // The pages must hold addresses inside this module and its live block, not copies, so an edit
    // made in the dialog reaches the amp. The cast gives the base-class address that the page
    // stores.
    EXPECT_EQ(pages[0].tube, static_cast<Sn_ovxcTube*>(&amp->tubeV1A));
    EXPECT_EQ(pages[12].tonestackRecord, &amp->presetBlock().leadTonestack);
    EXPECT_EQ(pages[17].coefficient, &amp->presetBlock().texture);
    EXPECT_EQ(pages[17].low, 0.0f);
    EXPECT_EQ(pages[17].high, 1.0f);
    EXPECT_EQ(pages[21].feedback, &amp->presetBlock().feedbackCoefficient);
}

TYPED_TEST(GlowcrestAmp, DefaultCabinetAndSpringsAreFactoryContent)
{
    expectFactoryFiles(TestFixture::Amp::kDefaultCabinet, GlowcrestPresetBlock::kSpringImpulse);
}

// The clean channel is clean at a low volume and breaks up at the top; the lead channel distorts
// from its lowest gain and more with each step; each switch changes its channel's sound.
TYPED_TEST(GlowcrestAmp, ChannelsAndSwitchesHeardAndGainRaisesTheHarmonics)
{
    using M = Module<TypeParam>;
    // The reverb is turned off so that the spring's tail does not enter the distortion
    // measurement. The gain is captured by value because the returned function outlives this call.
    const auto clean = [](float gain) {
        return [=](M& m) {
            m.setFloat(162, 0.0f);
            m.setFloat(106, gain);
        };
    };
    const auto lead = [](float gain) {
        return [=](M& m) {
            m.setFloat(162, 0.0f);
            // The channel must be switched before the gain is written; in the other order, id 106
            // would change the clean volume and the lead gain would stay at its default.
            m.setBool(4, false);
            m.setFloat(106, gain);
        };
    };
    const double cleanLow = thdOf<TypeParam>(clean(1.0f));
    const double cleanMid = thdOf<TypeParam>(clean(5.0f));
    const double cleanHigh = thdOf<TypeParam>(clean(10.0f));
    const double leadLow = thdOf<TypeParam>(lead(1.0f));
    const double leadMid = thdOf<TypeParam>(lead(5.0f));
    const double leadHigh = thdOf<TypeParam>(lead(10.0f));
    EXPECT_LT(cleanLow, 0.02);
    EXPECT_LT(cleanLow, cleanMid);
    EXPECT_LT(cleanMid, cleanHigh);
    EXPECT_LT(leadLow, leadMid);
    EXPECT_LT(leadMid, leadHigh);
    EXPECT_GT(leadLow, cleanLow);
    EXPECT_GT(leadHigh, 0.15);

    const auto play = [](const std::function<void(M&)>& setup) {
        return playSine<TypeParam>("amp_velkorGlowcrest", setup, 110.0, 0.05, 0.5);
    };
    const auto dry = [](M& m) { m.setFloat(162, 0.0f); };
    const std::vector<float> plain = play(dry);
    const std::vector<float> leadPlain = play(lead(5.0f));
    // Each entry moves one control away from its default with the reverb off, for example the bass
    // from 8 to 0, so a difference from the plain run can only come from that control.
    const std::pair<const char*, std::function<void(M&)>> cleanSwitches[] = {
        {"bright", [&](M& m) { dry(m); m.setBool(19, false); }},
        {"presence", [&](M& m) { dry(m); m.setFloat(247, 0.0f); }},
        {"resonance", [&](M& m) { dry(m); m.setFloat(261, 0.0f); }},
        {"bass", [&](M& m) { dry(m); m.setFloat(244, 0.0f); }},
    };
    for (const auto& [what, setup] : cleanSwitches)
        EXPECT_NE(play(setup), plain) << what;
    // Exact equality of all samples: a lead switch that leaked into the clean path even slightly
    // would fail here.
    EXPECT_EQ(play([&](M& m) { dry(m); m.setBool(21, true); m.setBool(20, true); }), plain)
        << "the lead switches do not touch the clean channel";
    EXPECT_NE(play([&](M& m) { lead(5.0f)(m); m.setBool(21, true); }), leadPlain) << "gain boost";
    EXPECT_NE(play([&](M& m) { lead(5.0f)(m); m.setBool(20, true); }), leadPlain) << "volume boost";
}

// The channel, the bright switch and the gain boost pick the filters and stages ahead of V1B: each
// voicing gives the bits of blocks of 256 frames in blocks of any size (mono).
TYPED_TEST(GlowcrestAmp, EveryVoicingKeepsTheBitsOfEveryBlockSize)
{
    struct Voicing
    {
        const char* name;
        bool clean, bright, boost;
    };
    const Voicing voicings[] = {
        {"clean, bright", true, true, false},
        {"clean", true, false, false},
        {"lead", false, false, false},
        {"lead, gain boost", false, false, true},
    };
    for (const Voicing& v : voicings)
    {
        SCOPED_TRACE(v.name);
        // The function builds a new amp on each call, so no state carries over between runs. The
        // sizes fall on both sides of 64 and go past the reference block of 256, and the gain is
        // set after the channel so that it reaches the voicing under test.
        ovxExpectBlockSizesKeepTheBits(
            [&] {
                auto amp = this->prepared();
                amp->setBool(4, v.clean);
                amp->setBool(19, v.bright);
                amp->setBool(21, v.boost);
                amp->setFloat(106, 7.0f);
                return amp;
            },
            {1, 63, 65, 700}, 1);
    }
}

TYPED_TEST(GlowcrestAmp, ALeftChannelKeepsItsStateAndAMissingSpringLeavesTheAmpDry)
{
    auto amp = this->prepared();
    this->pluck(*amp);
    // A filter memory value serves as a witness: if the resting path were run or cleared while the
    // other channel plays, this number would change.
    const TypeParam cleanState = amp->clean[1].y1[0];
    amp->setBool(4, false);
    this->pluck(*amp);
    EXPECT_EQ(amp->clean[1].y1[0], cleanState) << "the clean path rests while the lead plays";
    const TypeParam leadState = amp->lead[1].y1[0];
    amp->setBool(4, true);
    this->pluck(*amp);
    EXPECT_EQ(amp->lead[1].y1[0], leadState);

    const auto run = [this](const char* name, float amount) {
        auto a = preparedWithSprings<typename TestFixture::Amp>(this->rig, "amp_velkorGlowcrest", 2232, name);
        a->setFloat(162, amount);
        return this->pluck(*a);
    };
    // The amp with the amount at 0 is the reference. The factory spring at 50 must differ from it,
    // which proves the reverb is audible, and only then does equality for the missing file show
    // that it adds nothing.
    const auto dry = run("Amps/Glowcrest.ewav", 0.0f);
    EXPECT_NE(run("Amps/Glowcrest.ewav", 50.0f), dry);
    EXPECT_EQ(run("Amps/No such spring.ewav", 50.0f), dry);
}

TYPED_TEST(GlowcrestAmp, BlockSurvivesProgramChunkAndBank)
{
    auto amp = this->created();
    ovxBytes block = ovxPresetBlockOf(*amp);
    ovxPutFloat(block, 1596, 3.25f);
    ovxPutInt(block, 1440, 0);
    ovxPutFloat(block, 2232 + 264, 2.5f);
    block[2650] = 9;
    // The supply ratio is set to the 1 that a prepare writes at offset 36, so a prepare during the
    // round trip leaves these bytes equal to the block compared.
    for (std::size_t record = 0; record < 1440; record += 180)
        ovxPutFloat(block, record + 36, 1.0f);
    ovxExpectBlockSurvivesChunkAndBank<TypeParam, ovxQualityMode<TypeParam>>("amp_velkorGlowcrest", block, "Amps", 66);
}

TYPED_TEST(GlowcrestAmp, GoldenOutput)
{
    using M = Module<TypeParam>;
    EXPECT_TRUE(matchesGolden<TypeParam>("amp_velkorGlowcrest", "", {}, 1e-4, "amps_d"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "amp_velkorGlowcrest", "lead",
        [](M& m) {
            m.setBool(4, false);
            m.setFloat(106, 7.0f);
            m.setBool(21, true);
        },
        1e-4, "amps_d"));
}

TYPED_TEST(GlowcrestAmp, HostileBlocksGiveFiniteBoundedSound)
{
    std::vector<std::size_t> offsets = {1440, 1444, 1460, 1592, 1596, 1600, 1616, 1748, 1752, 1756, 1760,
                                        1764, 1768, 1852, 1856, 1860, 1948, 1988, 2232 + 264};
    // A step of 360 takes every second tube record: V1A, V1B with its capacitor, V2B and V3B. With
    // eleven fields each, this adds 44 offsets to the 19 listed above.
    for (std::size_t record = 0; record < 1440; record += 360)
        for (std::size_t field : {0u, 4u, 24u, 36u, 40u, 60u, 88u, 96u, 116u, 128u, 144u})
            offsets.push_back(record + field);
    for (std::size_t field : {0u, 8u, 12u, 16u, 24u})
        offsets.push_back(1772 + field);
    for (std::size_t field : {0u, 4u, 8u, 12u, 16u, 20u})
        offsets.push_back(1864 + field);
    expectHostileBlocksStayFinite<TypeParam>("amp_velkorGlowcrest", offsets, kHostileBound);
}
