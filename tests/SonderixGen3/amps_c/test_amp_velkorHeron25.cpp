// The Heron 25 combo amp_velkorHeron25: its block and defaults, the knob laws at their worked
// values, what a prepare computes and keeps (the spring convolver, the feedback factor), the tweak
// pages, the channels, boost and springs heard, gain raising the harmonics, the block through
// programs and banks, golden outputs and damaged blocks.

#include "amp_velkorHeron25.h"
#include "combo_amp_test_support.h"
#include "ovxTweakPages.h"

#include <cmath>

using namespace amp_test;

namespace
{
// Runs each test once per type in ovxSampleTypes. The rig stands at 48 kHz, the rate the test
// signals are made for, and the constructor links the factory content before a test body starts,
// so that a prepare finds the springs' impulse. created() hands out a module that has not been
// prepared: a test that reads derived values such as tapers, filters or the convolver must call
// prepare() itself.
template <typename T>
class Heron25Amp : public ::testing::Test
{
protected:
    using Amp = amp_velkorHeron25<T, ovxQualityMode<T>>;
    Rig<T> rig{48000.0f};
    Heron25Amp() { rig.installation.linkFactoryContent(); }
    std::unique_ptr<Amp> created() { return rig.template create<Amp>("amp_velkorHeron25"); }
};
TYPED_TEST_SUITE(Heron25Amp, ovxSampleTypes);

// Byte offsets of the seven tube records in the block. They lie 180 bytes apart, except that the
// int at 376 sits between the second and the third (196 + 180 = 376, next record at 380). Added to
// a field's offset they reach that field in each tube, as in record + 36 for the supply ratio.
constexpr std::size_t kTubeRecords[] = {16, 196, 380, 560, 740, 920, 1100};

template <typename T>
double thdOf(const std::function<void(Module<T>&)>& setup)
{
    return thdThrough<T>("amp_velkorHeron25", setup);
}
}  // namespace

TYPED_TEST(Heron25Amp, ANewModuleHoldsItsDefaultBlock)
{
    auto amp = this->created();
    ASSERT_NE(amp, nullptr);
    expectComboIdentity(*amp, "amp_velkorHeron25", 2300, "Velkor Collection/Heron 2x12/md421.ewav");
    const ovxBytes b = ovxPresetBlockOf(*amp);
    // Offsets are written as record + field, so 196 + 40 is the field at 40 of the second tube
    // record. A switch that is on is stored as 2006 and one that is off as 0, so the 2006 at
    // offset 0 starts a new module in the clean channel.
    expectFields(b, {
                        i32(0, 2006), f32(4, 5), f32(8, 5), f32(12, 5), i32(376, 0),
                        // V1A (the v3.5 defaults of type 16), V1B, V2A, V2B, V3A, the driver, the output pair.
                        i32(16, 16), i32(16 + 152, 35), f32(16 + 24, 4), f32(16 + 40, 260), f32(16 + 88, 1.5),
                        f32(16 + 92, 22), f32(16 + 96, 150), f32(16 + 112, 68),
                        i32(196, 16), f32(196 + 40, 275), f32(196 + 92, 22), f32(196 + 96, 150), f32(196 + 112, 190),
                        i32(196 + 152, 0), f32(380 + 24, 150), f32(380 + 40, 260), f32(380 + 92, 0.47),
                        f32(380 + 112, 0), f32(560 + 40, 275), f32(560 + 88, 1), f32(560 + 96, 100),
                        f32(740 + 96, 100), i32(740 + 124, 2006), f32(920 + 24, 30), f32(920 + 96, 68),
                        i32(920 + 124, 2006), i32(920 + 144, 2006), i32(1100, 8), f32(1100 + 36, 0.75),
                        f32(1100 + 40, 332), f32(1100 + 56, 0.99), i32(1100 + 60, 2), f32(1100 + 88, 0),
                        f32(1100 + 92, 0.01), f32(1100 + 96, 1),
                        // Tone stack, supply (type 4, 5 uF), feedback, level, transformer.
                        f32(1280, 7), f32(1284, 5), f32(1288, 7), i32(1296, 12), i32(1428, 4), f32(1428 + 8, 0.02),
                        f32(1428 + 12, 0.0008), f32(1428 + 16, 5), i32(1428 + 20, 2006), f32(1428 + 24, 0.1),
                        f32(1508, 1), f32(1512, 0), i32(1516, 5), f32(1520, 10), f32(1524, 12000), f32(1528, 0.05),
                        f32(1532, -1), f32(1536, 0.0003),
                        // The springs: path mode, half rate, mix 0, the shaping corners; the input level.
                        i32(1592 + 256, 2006), i32(1592 + 260, 2006), f32(1592 + 264, 0), f32(1592 + 276, 750),
                        f32(1592 + 284, 330), f32(1592 + 292, 730), f32(1928, 0.17),
                    });
    // Compared as a C string, so the name must end with a zero inside its 256 bytes; the path mode
    // follows directly at 1592 + 256.
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 1592), "Amps/Heron 25 spring.ewav");
    for (std::size_t at = 2172; at < 2300; ++at)
        EXPECT_EQ(b[at], 0) << at;
}

TYPED_TEST(Heron25Amp, DefaultsKeepUnnamedBytesAndBlocksCopyAtMostTheirSize)
{
    auto amp = this->created();
    ovxBytes block = ovxPresetBlockOf(*amp);
    // Byte 2200 lies in the tail from 2172 to 2299, which the default block leaves at zero, so it
    // can show whether a later call touches bytes that no default names.
    block[2200] = 7;
    ovxPutFloat(block, 4, 9.0f);
    // The 100 extra bytes hold 0x55, and the block read back must equal the 2300 bytes before
    // them: the surplus is dropped and the call still succeeds.
    ovxBytes longer = block;
    longer.resize(2400, 0x55);
    EXPECT_TRUE(amp->setPresetBlock(longer.data(), static_cast<int>(longer.size())));
    EXPECT_EQ(ovxPresetBlockOf(*amp), block);
    // A short block changes only its own bytes.
    const float gain = 2.0f;
    // Eight bytes reach just past the normal gain at offset 4, so the pre gain behind it must keep
    // its 5.
    ovxBytes head(block.begin(), block.begin() + 8);
    ovxPutFloat(head, 4, gain);
    EXPECT_TRUE(amp->setPresetBlock(head.data(), 8));
    EXPECT_EQ(amp->presetBlock().normalGain, 2.0f);
    EXPECT_EQ(amp->presetBlock().preGain, 5.0f);
    // The defaults rewrite their fields; a byte no default names keeps its content.
    EXPECT_TRUE(amp->setPresetBlock(nullptr, 0));
    EXPECT_EQ(amp->presetBlock().normalGain, 5.0f);
    // The 7 came in with the overlong block and has outlived both the short block and the
    // defaults.
    EXPECT_EQ(ovxPresetBlockOf(*amp)[2200], 7);
}

TYPED_TEST(Heron25Amp, KnobLawsAtTheirWorkedValues)
{
    auto amp = this->created();
    amp->prepare();
    // The clean volume: taper, shelf corner and gain.
    const std::tuple<float, double, double, double> clean[] = {
        {0, 0.09, 496.8, -32.71}, {5, 0.3, 606, -23.27}, {10, 1, 970, -14.85}};
    // The taper is 0.3^(2 * (1 - knob / 10)): 0.09 at 0, 0.3 at 5 and 1 at 10. The three corners
    // follow it as 450 + 520 * taper, for instance 450 + 520 * 0.3 = 606 Hz.
    for (const auto& [knob, taper, hz, db] : clean)
    {
        amp->setFloat(106, knob);
        EXPECT_NEAR(amp->cleanGainTaper, taper, 1e-6) << knob;
        EXPECT_NEAR(amp->cleanGainShelf.frequency, hz, 0.05) << knob;
        EXPECT_NEAR(amp->cleanGainShelf.gainDb, db, 0.005) << knob;
        // The level is 1.2 dB turned into a factor by exp(dB / 8.656), about 1.149, and stays the
        // same wherever the knob stands.
        EXPECT_NEAR(amp->cleanGainShelf.level, std::exp(1.2 / 8.656), 1e-6) << knob;
    }
    // The pre gain's divider and its low pass (held to 0.49 of the rate where the network's corner
    // lies beyond it).
    const std::tuple<float, double, double> pre[] = {{0, 0.002497, -1}, {5, 0.048943, 7282.9},
                                                     {10, 1.0, -1}};
    for (const auto& [knob, divider, hz] : pre)
    {
        amp->setFloat(107, knob);
        // The tolerance is relative because the divider runs from about 0.0025 to 1; a fixed one
        // that suits the top would hide an error at the bottom.
        EXPECT_NEAR(amp->preGainDivider, divider, divider * 1e-4) << knob;
        // A negative corner in the table marks a row where the limit applies: 0.49 * 48000 = 23520
        // Hz. Only the middle setting leaves the network's own 7282.9 Hz in force.
        const double corner = hz < 0 ? 0.49 * amp->getHostSampleRate() : hz;
        EXPECT_NEAR(amp->preGainLowPass.frequency, corner, 0.1) << knob;
        // The high pass does not move with the knob: its corner stays at 190 Hz and its level at
        // -7.6 dB, a factor of about 0.416.
        EXPECT_NEAR(amp->preGainHighPass.frequency, 190, 1e-3) << knob;
        EXPECT_NEAR(amp->preGainHighPass.level, std::exp(-7.6 / 8.656), 1e-6) << knob;
    }
    // Relies on the loop having ended with the knob at 10. The comparison is exact, where the one
    // in the loop allows a small deviation.
    EXPECT_EQ(amp->preGainDivider, TypeParam(1)) << "exactly 1 at the top";
    // The post gain's 0.3 taper and the output level.
    amp->setFloat(250, 5.0f);
    EXPECT_NEAR(amp->postGainTaper, 0.3, 1e-6);
    // The gain is exp((dB - 20) / 8.656), so 20 gives 1 and 0 gives exp(-2.3105) = 0.0992. Above
    // 32 it is held: 1000 gives the same 4.0001 as 32. For the lowest float the expected gain is 0
    // and so is the tolerance, so the result must be exactly 0.
    const std::pair<float, double> levels[] = {{-32, 0.00246}, {0, 0.0992}, {20, 1.0}, {32, 4.0001},
                                               {-3.4028235e38f, 0.0}, {1000, 4.0001}};
    for (const auto& [db, gain] : levels)
    {
        amp->setFloat(248, db);
        EXPECT_NEAR(amp->outputGain, gain, gain * 1e-3) << db;
        // Limits act on the derived gain only; the block keeps even 1000 or the lowest float.
        EXPECT_EQ(amp->presetBlock().outputAdjust, db) << "stored as received";
    }
}

TYPED_TEST(Heron25Amp, ReverbAmountStoresATenthAndSwitchesTheSprings)
{
    auto amp = this->created();
    amp->setFloat(162, 40.0f);
    EXPECT_FLOAT_EQ(amp->presetBlock().springReverb.mix, 4.0f) << "stored before any prepare";
    amp->prepare();
    // Stops the test here if there is no convolver, because expectReverbAmounts dereferences the
    // pointer without checking it.
    ASSERT_NE(springConvolverOf<TypeParam>(amp->springReverb), nullptr);
    ASSERT_TRUE(amp->springReverb.loaded()) << "Amps/Heron 25 spring.ewav among the factory reverbs";
    expectReverbAmounts<TypeParam>(*amp, amp->presetBlock().springReverb);
    // 37 is stored as about 3.7 and read back times ten, so the comparison allows for float
    // rounding.
    amp->setFloat(162, 37.0f);
    EXPECT_FLOAT_EQ(floatOf(*amp, 162), 37.0f);
}

TYPED_TEST(Heron25Amp, ParametersRoundTripAndSanitise)
{
    auto amp = this->created();
    amp->prepare();
    expectIdConventions(*amp, {4, 106, 107, 162, 180, 244, 245, 246, 248, 250});
    // Ids that are not this amp's parameters must be refused through the return value.
    for (int id : {1, 2, 3, 23, 28, 181, 247, 261})
        EXPECT_FALSE(amp->setParameter(id, 1.0f, 0, true)) << id;
    const std::pair<int, float> knobs[] = {{106, 2.5f}, {107, 7.5f}, {250, 1.0f}, {244, 3.0f},
                                           {245, 4.0f}, {246, 6.0f}, {248, -6.0f}};
    for (const auto& [id, value] : knobs)
    {
        amp->setFloat(id, value);
        EXPECT_EQ(floatOf(*amp, id), value) << id;
    }
    // The knob has to arrive in two places: the stored block, seen here for the bass, and the
    // running stage's own record, seen next for the treble.
    EXPECT_EQ(amp->presetBlock().tonestack.bass, 3.0f);
    EXPECT_EQ(float(amp->tonestackStage.record.treble), 6.0f);
    // A NaN stays in the block and acts, and reads, as 0.5.
    amp->setFloat(106, std::nanf(""));
    EXPECT_TRUE(std::isnan(amp->presetBlock().normalGain));
    EXPECT_EQ(floatOf(*amp, 106), 0.5f);
    // With the knob taken as 0.5 the exponent is 2 * (1 - 0.05) = 1.9, which gives a taper of
    // about 0.1015.
    EXPECT_NEAR(amp->cleanGainTaper, std::pow(0.3, 2 * 0.95), 1e-6);
    // The channel through the float setter carries false: the gain channel.
    amp->setFloat(4, 1.0f);
    EXPECT_FALSE(amp->cleanChannelOn);
    EXPECT_EQ(amp->presetBlock().normalChannel, 0);
    amp->setBool(4, true);
    EXPECT_TRUE(amp->cleanChannelOn);
    EXPECT_TRUE(boolOf(*amp, 4));
    amp->setBool(180, true);
    EXPECT_EQ(amp->presetBlock().boost, 2006);
    EXPECT_TRUE(boolOf(*amp, 180));
    // The boost acts through the tone stack: besides the stored 2006, the stage's first switch
    // must have been set.
    EXPECT_NE(amp->tonestackStage.switches[0], 0);
}

TYPED_TEST(Heron25Amp, PrepareWritesTheSupplyRatioKeepsTheSpringsAndRestartsTheLoop)
{
    auto amp = this->created();
    amp->prepare();
    const ovxBytes b = ovxPresetBlockOf(*amp);
    // Prepare writes 0.95 into the block itself, in every tube record. The output pair shows it
    // best, as its default there is 0.75.
    for (std::size_t record : kTubeRecords)
        EXPECT_EQ(ovxFloatAt(b, record + 36), 0.95f) << record;
    EXPECT_EQ(amp->driverTubeV3B.getGain(), 1.0) << "the driver reports unity";
    // Gain around the loop: the output pair, the driver's 1, a factor of 2 and V3A. The expected
    // factor is its reciprocal times 0.9 * 0.75 * 3.5 = 2.3625, and the tolerance is scaled by 1 /
    // loop to stay relative.
    const float loop = float(amp->outputTube.getGain()) * 1.0f * 2.0f * float(amp->tubeV3A.getGain());
    EXPECT_NEAR(amp->nfbFactor, (1.0 / loop) * double(0.9f) * 0.75 * 3.5, 1e-6 / loop);
    // The feedback runs while the amp plays; a second prepare keeps the convolver and its impulse
    // (no file read) and restarts the loop and the supply.
    const std::vector<std::vector<double>> in(1, ovxTestSignals::sine(110.0, 0.3, 48000.0, 2000));
    // Sound has to run first: without a feedback sample other than zero, the zero expected after
    // the second prepare would prove nothing.
    ovxRunModuleChannels<TypeParam, ovxQualityMode<TypeParam>>(*amp, in, 256);
    EXPECT_NE(amp->feedbackSample[0], TypeParam(0));
    EXPECT_EQ(amp->feedbackSample[1], TypeParam(0)) << "one channel: channel 1 untouched";
    const auto* convolver = amp->springReverb.convolver();
    // The count is kept beside the pointer because an unchanged convolver could still have had its
    // impulse read again.
    const int reads = amp->springReverb.readCount();
    amp->unprepare();
    amp->prepare();
    EXPECT_EQ(amp->springReverb.convolver(), convolver);
    EXPECT_EQ(amp->springReverb.readCount(), reads);
    EXPECT_EQ(amp->feedbackSample[0], TypeParam(0));
    EXPECT_EQ(amp->supply.getSupplyState(), 0.0f);
}

TYPED_TEST(Heron25Amp, FeedbackCoefficientScalesAndInvertsTheLoop)
{
    // Each row holds the coefficient, the matching value and the expected multiple of the default
    // factor. The last row keeps the factor at its default and opens the loop through matching 0
    // alone, so the factor by itself does not tell whether feedback runs.
    const std::tuple<float, int, double> cases[] = {{0.0f, 5, 0.0}, {-1.0f, 5, -1.0}, {1.0f, 0, 1.0}};
    double reference = 0;
    {
        // The reference comes from an untouched block, whose coefficient is 1 and matching 5. The
        // scope ends this module before the cases build theirs.
        auto amp = preparedAmp<typename TestFixture::Amp>(this->rig, "amp_velkorHeron25");
        reference = double(amp->nfbFactor);
    }
    for (const auto& [coefficient, matching, sign] : cases)
    {
        // The values are copied through named captures because a lambda cannot capture structured
        // bindings directly before C++20.
        auto write = [coefficient = coefficient, matching = matching](ovxBytes& block) {
            ovxPutFloat(block, 1508, coefficient);
            ovxPutInt(block, 1516, matching);
        };
        auto amp = preparedAmp<typename TestFixture::Amp>(this->rig, "amp_velkorHeron25", write);
        EXPECT_NEAR(double(amp->nfbFactor), sign * reference, 1e-9) << coefficient;
        const std::vector<std::vector<double>> in(1, ovxTestSignals::sine(110.0, 0.3, 48000.0, 2000));
        ovxRunModuleChannels<TypeParam, ovxQualityMode<TypeParam>>(*amp, in, 256);
        if (coefficient == 0.0f || matching == 0)
        {
            EXPECT_EQ(amp->feedbackSample[0], TypeParam(0)) << "the loop is open";
        }
    }
}

TYPED_TEST(Heron25Amp, EighteenTweakPages)
{
    auto amp = this->created();
    tweakModuleDialog dialog;
    // The column is advanced once before the pages are built, and the first page is expected in
    // column 1.
    dialog.advanceColumn();
    ASSERT_TRUE(amp->buildTweakPages(&dialog));
    const auto& pages = dialog.pages();
    // An assertion that ends the test, since the loop below indexes 18 pages.
    ASSERT_EQ(pages.size(), 18u);
    // Order counts: pages are compared by index. An arrow page has no caption and shares its
    // column with the page after it. Column 10 holds no page, and the last four share column 12.
    const std::tuple<const char*, int, const char*> expected[] = {
        {"Input stage V1A", 1, "tweak_tube_v2.png"}, {"Clean gain", 2, "tweak_gain.png"},
        {"Pre gain", 2, "tweak_gain.png"},           {"", 3, "tweak_arrow_right.png"},
        {"Stage V2A", 3, "tweak_tube_v2.png"},        {"", 4, "tweak_arrow_right.png"},
        {"Stage V2B", 4, "tweak_tube_v2.png"},        {"", 5, "tweak_arrow_right.png"},
        {"Post gain", 5, "tweak_gain.png"},           {"Stage V1B", 6, "tweak_tube_v2.png"},
        {"Tonestack", 7, "tweak_tonestack.png"},      {"Stage V3A", 8, "tweak_tube_v2.png"},
        {"Driver stage V3B", 9, "tweak_tube_v2.png"}, {"Output stage", 11, "tweak_pentode.png"},
        {"Power supply", 12, "tweak_rectifier.png"},  {"Output transformer", 12, "tweak_transformer.png"},
        {"Feedback loop (NFB)", 12, "tweak_nfb.png"}, {"Signal input / output", 12, "tweak_signalio.png"},
    };
    for (std::size_t i = 0; i < 18; ++i)
    {
        EXPECT_EQ(pages[i].caption, std::get<0>(expected[i])) << i;
        EXPECT_EQ(pages[i].column, std::get<1>(expected[i])) << i;
        EXPECT_EQ(pages[i].picture, std::get<2>(expected[i])) << i;
    }
    // Pages hold addresses inside the module, not copies, so the module must outlive the dialog's
    // use of them; here amp is declared first and therefore destroyed last.
    EXPECT_EQ(pages[0].tubeRecord, &amp->presetBlock().tubeV1A);
    // The cast gives the base class address, which is what the page stores and which may differ
    // from that of the whole stage object.
    EXPECT_EQ(pages[0].tube, static_cast<Sn_ovxcTube*>(&amp->inputTube));
    EXPECT_EQ(pages[12].tubeRecord, &amp->presetBlock().tubeV3B);
    EXPECT_EQ(pages[16].feedback, &amp->presetBlock().feedbackAmount);
}

TYPED_TEST(Heron25Amp, DefaultCabinetAndSpringsAreFactoryContent)
{
    expectFactoryFiles(TestFixture::Amp::kDefaultCabinet, Heron25PresetBlock::kSpringImpulse);
}

// The clean channel is clean at a low volume and the gain channel distorts, more with each gain
// knob; the boost changes the tone; the springs add to the dry sound.
TYPED_TEST(Heron25Amp, ChannelsBoostAndSpringsHeardAndGainRaisesTheHarmonics)
{
    using M = Module<TypeParam>;
    // No channel is chosen here, because a new module starts in the clean one.
    const double cleanLow = thdOf<TypeParam>([](M& m) { m.setFloat(106, 2.0f); });
    const double cleanHigh = thdOf<TypeParam>([](M& m) { m.setFloat(106, 10.0f); });
    // Builds a setup for the gain channel. The inner lambda copies pre and post since it is called
    // after this one has returned, when references to them would dangle.
    const auto gain = [](float pre, float post) {
        return [=](M& m) {
            m.setBool(4, false);
            m.setFloat(107, pre);
            m.setFloat(250, post);
        };
    };
    const double leadLow = thdOf<TypeParam>(gain(2.0f, 5.0f));
    const double leadMid = thdOf<TypeParam>(gain(5.0f, 5.0f));
    const double leadHigh = thdOf<TypeParam>(gain(10.0f, 5.0f));
    // The first three lead figures raise the pre gain with the post gain held at 5; this one holds
    // the pre gain at 10 and raises the post gain, so each knob is judged alone.
    const double leadHighPost = thdOf<TypeParam>(gain(10.0f, 10.0f));
    EXPECT_LT(cleanLow, 0.03);
    EXPECT_LT(cleanLow, cleanHigh);
    EXPECT_LT(leadLow, leadMid);
    EXPECT_LT(leadMid, leadHigh);
    EXPECT_LT(leadHigh, leadHighPost);
    EXPECT_GT(leadHighPost, 0.2);
    EXPECT_GT(leadMid, cleanLow);

    const auto play = [](const std::function<void(M&)>& setup) {
        return playSine<TypeParam>("amp_velkorHeron25", setup, 110.0, 0.05, 0.5);
    };
    // A null setup plays the untouched defaults as the reference for the comparisons below, which
    // are exact, sample by sample.
    const std::vector<float> plain = play(nullptr);
    EXPECT_NE(play([](M& m) { m.setBool(180, true); }), plain) << "the boost";
    EXPECT_NE(play([](M& m) { m.setFloat(244, 0.0f); }), plain) << "the bass";
    // The default mix is already 0, so writing 0 through the knob must not change a single sample.
    EXPECT_EQ(play([](M& m) { m.setFloat(162, 0.0f); }), plain) << "amount 0 is the dry amp";
}

TYPED_TEST(Heron25Amp, SpringsPlayFromTheFactoryImpulseAndAMissingOneLeavesTheAmpDry)
{
    // Replaces the springs' name in the block before the prepare that loads it, and sets the
    // amount afterwards on the prepared module. An amount of 60 is stored as a mix of 6.
    const auto run = [this](const char* name, float amount) {
        auto amp = preparedWithSprings<typename TestFixture::Amp>(this->rig, "amp_velkorHeron25", 1592, name);
        amp->setFloat(162, amount);
        return pluckThrough<TypeParam>(*amp, 0.5, 24000);
    };
    const auto dry = run(Heron25PresetBlock::kSpringImpulse, 0.0f);
    EXPECT_NE(run(Heron25PresetBlock::kSpringImpulse, 60.0f), dry) << "the springs play";
    // The knob stands at 60 here, yet the output must equal the run with amount 0 exactly: a
    // failed load must not even colour the dry path.
    EXPECT_EQ(run("Amps/No such spring.ewav", 60.0f), dry) << "no impulse: the amp plays dry";
}

TYPED_TEST(Heron25Amp, BlockSurvivesProgramChunkAndBank)
{
    auto amp = this->created();
    // The values written differ from the defaults, so a block that was merely reset on the way
    // would be noticed. Byte 2250 stands for the tail that no default names.
    ovxBytes block = ovxPresetBlockOf(*amp);
    ovxPutFloat(block, 4, 3.25f);
    ovxPutInt(block, 0, 0);
    ovxPutFloat(block, 1592 + 264, 4.5f);
    block[2250] = 9;
    // Prepare writes 0.95 into these fields. Carrying it from the start keeps the comparison valid
    // if the module is prepared on the way; the output pair's default 0.75 would otherwise change.
    for (std::size_t record : kTubeRecords)
        ovxPutFloat(block, record + 36, 0.95f);
    ovxExpectBlockSurvivesChunkAndBank<TypeParam, ovxQualityMode<TypeParam>>("amp_velkorHeron25", block, "Amps", 66);
}

TYPED_TEST(Heron25Amp, GoldenOutput)
{
    using M = Module<TypeParam>;
    EXPECT_TRUE(matchesGolden<TypeParam>("amp_velkorHeron25", "", {}, 1e-4, "amps_c"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "amp_velkorHeron25", "gain",
        [](M& m) {
            // The golden with default settings covers the clean channel, so this one switches to
            // the gain channel, where the pre gain is heard, and adds the boost.
            m.setBool(4, false);
            m.setFloat(107, 7.0f);
            m.setBool(180, true);
        },
        1e-4, "amps_c"));
}

// Mono blocks of any size give the bits of blocks of 256 frames in the gain channel too, whose
// filters before its first triode run ahead in place of the clean channel's.
TYPED_TEST(Heron25Amp, TheGainChannelKeepsTheBitsOfEveryBlockSize)
{
    // The callback builds and prepares a new module on each call, so no filter, supply or feedback
    // state passes from one run to another. The sizes sit on and around 64, next to 128, and at
    // 700, beyond the reference 256 and not a multiple of it.
    ovxExpectBlockSizesKeepTheBits(
        [&] {
            auto module = this->rig.template create<Module<TypeParam>>("amp_velkorHeron25");
            module->setBool(4, false);
            module->setFloat(107, 7.0f);
            module->setBool(180, true);
            module->prepare();
            return module;
        },
        {1, 2, 63, 64, 65, 127, 129, 700}, 1);
}

TYPED_TEST(Heron25Amp, HostileBlocksGiveFiniteBoundedSound)
{
    // Fields of the block outside the tube records, supply and transformer: the ints at 0 and 376,
    // the gains, tone stack, feedback, springs' mix and input level.
    std::vector<std::size_t> offsets = {0, 4, 8, 12, 376, 1280, 1284, 1288, 1296, 1508, 1512, 1592 + 264, 1928};
    // Eleven fields in each of the seven tube records add 77 offsets, among them the ratio at 36
    // that prepare overwrites.
    for (std::size_t record : kTubeRecords)
        for (std::size_t field : {0u, 4u, 24u, 36u, 40u, 60u, 88u, 96u, 116u, 128u, 144u})
            offsets.push_back(record + field);
    // Supply fields, counted from its record at 1428; the switch at 20 is not among them.
    for (std::size_t field : {0u, 8u, 12u, 16u, 24u})
        offsets.push_back(1428 + field);
    // The six fields from 1516 to 1536, starting with the matching value that can open the
    // feedback loop. They bring the list to 101 offsets.
    for (std::size_t field : {0u, 4u, 8u, 12u, 16u, 20u})
        offsets.push_back(1516 + field);
    expectHostileBlocksStayFinite<TypeParam>("amp_velkorHeron25", offsets, kHostileBound);
}
