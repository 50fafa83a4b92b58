// The KRQ amp model: its block and defaults, the parameters with the channel they address, the
// worked numbers of its laws, what a prepare computes (the feedback half the preamp's), the channel
// a stored block prepares into, the tweak pages, the cabinet it names, the channels heard, gain
// raising the harmonics, stereo buffers, the block through programs and banks, golden outputs and
// damaged blocks.

#include "amp_d_test_support.h"
#include "amp_velkorKRQ.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

using namespace amp_test;

namespace
{
constexpr const char* kName = "amp_velkorKRQ";

template <typename T>
class AmpKRQ : public ThreeChannelAmp<amp_velkorKRQ<T, ovxQualityMode<T>>, T>
{
protected:
    const char* name() const override { return kName; }
};
TYPED_TEST_SUITE(AmpKRQ, ovxSampleTypes);
}  // namespace

TYPED_TEST(AmpKRQ, ANewModuleHoldsItsDefaultBlock)
{
    auto amp = this->create();
    ASSERT_NE(amp, nullptr);
    const ovxBytes b = expectAmpIdentity(*amp, 2720, kName, "Velkor Collection/KRQ 4x12/bo bm3 (b).ewav");
    expectFields(b, {
        i32(0, 2006),
        // V1A (v3.5), V1B, V2A, V2B, V3A, V3B.
        f32(4 + 24, 15.0), f32(4 + 40, 340.0), f32(4 + 88, 1.5), f32(4 + 92, 22.0), f32(4 + 96, 150.0),
        f32(4 + 112, 50.0), i32(4 + 152, 35), i32(4, 1),
        f32(184 + 24, 140.0), f32(184 + 92, 0.47), f32(184 + 96, 100.0), f32(184 + 112, 50.0), i32(184 + 152, 0),
        f32(364 + 24, 20.0), f32(364 + 96, 150.0), f32(364 + 112, 1.0),
        f32(544 + 24, 80.0), f32(544 + 112, 260.0), f32(544 + 116, -4.0),
        f32(724 + 24, 5.0), f32(724 + 112, 1.0),
        f32(904 + 24, 30.0), f32(904 + 92, 0.01), f32(904 + 116, 0.0),
        // The phase inverter and the push-pull EL34 pair.
        f32(1084 + 24, 19.5), f32(1084 + 40, 480.0), f32(1084 + 72, 0.0), f32(1084 + 84, 1.0), f32(1084 + 88, 1.0),
        f32(1084 + 96, 82.0), f32(1084 + 112, 27.0), f32(1084 + 116, -12.0), i32(1084 + 124, 2006),
        f32(1264 + 24, 10.5), f32(1264 + 84, 1.0), f32(1264 + 96, 100.0), f32(1264 + 116, -12.0), i32(1264 + 124, 2006),
        i32(1444, 15), f32(1444 + 40, 480.0), f32(1444 + 56, 0.99), i32(1444 + 60, 2), f32(1444 + 88, 0.0),
        f32(1444 + 92, 0.01), f32(1444 + 96, 4.0),
        // Tone stacks Clean, Crunch, Ultra.
        f32(1624, 10.0), f32(1628, 7.0), f32(1632, 10.0), i32(1640, 17),
        f32(1772, 10.0), f32(1776, 6.0), f32(1780, 10.0), i32(1788, 16),
        f32(1920, 10.0), f32(1924, 6.0), f32(1928, 10.0), i32(1936, 15),
        // Knobs, supply, feedback, level, transformer, channel and shift words.
        f32(2068, 10.0), f32(2072, 5.0), f32(2076, 5.0), f32(2080, 5.0), f32(2084, 5.0), f32(2088, 10.0),
        f32(2092, 5.0), f32(2096, 10.0),
        i32(2100, 4), f32(2100 + 8, 0.02), f32(2100 + 12, 0.0008), f32(2100 + 16, 5.0), i32(2100 + 20, 2006),
        f32(2100 + 24, 0.1), f32(2180, 1.0), f32(2184, 0.0),
        i32(2188, -1), f32(2192, 10.0), f32(2196, 12000.0), f32(2200, 0.05), f32(2204, 0.5), f32(2208, 0.0003),
        i32(2264, 2006), i32(2268, 0), i32(2272, 0), i32(2276, 2006), i32(2280, 2006),
        // Harmonic converger, gate, signal stage.
        f32(2284, 6500.0), f32(2288, 0.7), f32(2292, -5.0), f32(2296, 1.0),
        f32(2300, 1680000.0), f32(2304, 1000000.0), f32(2308, 3.0), f32(2312, 1e-9), f32(2320, 1000.0), f32(2324, 10.0),
        f32(2348, 0.2), i32(2348 + 220, 0),
    });
}

// Defaults written again over a used block keep every byte that no default names.
TYPED_TEST(AmpKRQ, DefaultsKeepTheBytesTheyDoNotName)
{
    auto amp = this->create();
    ovxBytes block = ovxPresetBlockOf(*amp);
    const std::size_t kept[] = {2600, 2719, 2300 + 40, 1624 + 12, 1920 + 100, 2188 + 40, 2100 + 60};
    for (std::size_t at : kept)
        block[at] = 0x5a;
    ovxPutFloat(block, 2088, 3.0f);
    ovxPutInt(block, 2272, 2006);
    amp->setPresetBlock(block.data(), static_cast<int>(block.size()));
    amp->setPresetBlock(nullptr, 0);
    const ovxBytes after = ovxPresetBlockOf(*amp);
    for (std::size_t at : kept)
        EXPECT_EQ(after[at], 0x5a) << at;
    EXPECT_EQ(ovxFloatAt(after, 2088), 10.0f);
    EXPECT_EQ(ovxIntAt(after, 2272), 0);

    // A longer block loads its first 2720 bytes; a shorter one only its own length.
    ovxBytes longer(3000, 0x11);
    amp->setPresetBlock(longer.data(), static_cast<int>(longer.size()));
    EXPECT_EQ(ovxPresetBlockOf(*amp), ovxBytes(2720, 0x11));
    amp->setPresetBlock(block.data(), 8);
    EXPECT_EQ(ovxIntAt(ovxPresetBlockOf(*amp), 4), ovxIntAt(block, 4));
    EXPECT_EQ(ovxPresetBlockOf(*amp)[8], 0x11);
}

TYPED_TEST(AmpKRQ, ParametersRoundTripAndAddressTheSelectedChannel)
{
    auto amp = this->prepared();
    expectUnknownIds(*amp, {114, 275, 4, 0, 19, 108, 184, 999});
    // Each float id reads back what it stored (Ultra selected).
    expectFloatIdsRoundTrip(*amp, {{1, 1920}, {2, 1924}, {3, 1928}, {244, 1920}, {245, 1924},
                                                  {246, 1928}, {106, 2076}, {107, 2084}, {23, 2088}, {247, 2092},
                                                  {261, 2096}, {28, 2184}, {248, 2184}, {205, 2308}});
    // Crunch: id 1 reaches only Crunch's bass; Clean reads its own.
    amp->setBool(181, true);
    amp->setFloat(1, 3.0f);
    EXPECT_EQ(amp->presetBlock().tonestackCrunch.bass, 3.0f);
    EXPECT_EQ(amp->presetBlock().tonestackUltra.bass, 3.5f);
    EXPECT_EQ(floatOf(*amp, 1), 3.0f);
    amp->setBool(182, true);
    EXPECT_EQ(floatOf(*amp, 1), 10.0f);
    EXPECT_FALSE(boolOf(*amp, 180) || boolOf(*amp, 181));
    // Clean has no volume: 107 stores nothing and reads 0; 183 is not Clean's.
    const ovxBytes clean = ovxPresetBlockOf(*amp);
    amp->setFloat(107, 9.0f);
    amp->setBool(183, false);
    EXPECT_EQ(ovxPresetBlockOf(*amp), clean);
    EXPECT_EQ(floatOf(*amp, 107), 0.0f);
    // Clean released: no channel, all three words 0 and the Crunch path plays.
    amp->setBool(182, false);
    EXPECT_FALSE(boolOf(*amp, 180) || boolOf(*amp, 181) || boolOf(*amp, 182));
    EXPECT_FALSE(amp->cleanActive);
    EXPECT_FALSE(amp->ultraActive);
    // Shift: with Ultra selected it stores into ultraShift and moves the high pass.
    amp->setBool(180, true);
    amp->setBool(183, false);
    EXPECT_EQ(amp->presetBlock().ultraFat, 0);
    EXPECT_EQ(amp->presetBlock().crunchFat, 2006);
    EXPECT_NEAR(double(amp->fatHighPass.frequency), 1480.0, 1e-3);
    amp->setBool(183, true);
    EXPECT_EQ(amp->presetBlock().ultraFat, 2006);
    EXPECT_NEAR(double(amp->fatHighPass.frequency), 714.0, 1e-3);
    // A value that is not a number is stored as it came and used (and read) as 0.5.
    amp->setFloat(23, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(amp->presetBlock().master));
    EXPECT_EQ(floatOf(*amp, 23), 0.5f);
    EXPECT_NEAR(double(amp->driveFactor), std::pow(0.3, 1.9), 1e-6);
}

TYPED_TEST(AmpKRQ, WorkedNumbersOfTheLaws)
{
    auto amp = this->prepared();
    for (auto [db, gain] : {std::pair{0.0f, 0.00174}, std::pair{32.0f, 0.0702}, std::pair{-32.0f, 4.31e-5}})
    {
        amp->setFloat(248, db);
        EXPECT_NEAR(double(amp->outputFactor), gain, gain * 2e-3) << db;
    }
    for (auto [knob, drive] : {std::pair{0.0f, 0.09}, std::pair{10.0f, 1.0}})
    {
        amp->setFloat(23, knob);
        EXPECT_NEAR(double(amp->driveFactor), drive, 1e-6) << knob;
    }
    struct Resonance
    {
        float knob;
        double hz, db;
    };
    for (const Resonance& r : {Resonance{10, 43.6, -17.0}, Resonance{0, 697.0, -0.065}})
    {
        amp->setFloat(261, r.knob);
        EXPECT_NEAR(double(amp->resonanceFilter.frequency), r.hz, r.hz * 2e-3) << r.knob;
        EXPECT_NEAR(double(amp->resonanceFilter.gainDb), r.db, 0.01) << r.knob;
    }
    // "Crunch & Ultra Gain": Ultra at 5 and 10.
    struct Pot
    {
        float gain;
        double hz, level;
    };
    for (const Pot& p : {Pot{5, 14468.6, 0.18519}, Pot{10, 3268.8, 0.8197}})
    {
        amp->setFloat(106, p.gain);
        EXPECT_NEAR(double(amp->gainLowPass.frequency), p.hz, p.hz * 1e-3) << p.gain;
        EXPECT_NEAR(double(amp->gainLowPass.level), p.level, p.level * 1e-3) << p.gain;
    }
    for (auto [volume, factor] : {std::pair{10.0f, 1.0}, std::pair{5.0f, 0.2}, std::pair{0.0f, 0.04}})
    {
        amp->setFloat(107, volume);
        EXPECT_NEAR(double(amp->volumeFactor), factor, 1e-6) << volume;
    }
}

// The feedback of the amp is half the preamp's loop: 0.9 x 1.5 x 0.5 over the power section's gain
// times the coefficient; with every stage of the section at unity gain (G = 2), 0.3375 of it.
TYPED_TEST(AmpKRQ, PrepareWritesTheSupplyRatioAndTheFeedbackFactor)
{
    auto amp = this->prepared();
    expectSupplyRatioWritten(ovxPresetBlockOf(*amp));
    const float g = float(amp->stageOutput.getGain()) *
                    (float(amp->stageLtpPositive.getGain()) + float(amp->stageLtpNegative.getGain()));
    EXPECT_NEAR(double(amp->feedbackScale), 0.675 / double(g), 1e-6 / double(g));

    for (float coefficient : {1.0f, -2.0f, 0.0f})
    {
        SCOPED_TRACE(coefficient);
        auto unity = this->prepared(unityPowerSection(coefficient));
        EXPECT_NEAR(double(unity->feedbackScale), 0.3375 * coefficient, 1e-6);
        EXPECT_EQ(unity->feedbackState[0], TypeParam(0));
    }
}

TYPED_TEST(AmpKRQ, AStoredBlockPreparesIntoItsChannelCleanOverCrunchOverUltra)
{
    for (const StoredChannels& c : kStoredChannelCases)
    {
        SCOPED_TRACE(c.prepared);
        auto amp = expectPreparedChannel<TypeParam>(*this, c.words, c.prepared);
        EXPECT_EQ(amp->cleanActive, c.prepared == 2);
        EXPECT_EQ(amp->ultraActive, c.prepared == 0);
    }
}

TYPED_TEST(AmpKRQ, ABlockWithNoChannelOnPlaysTheMiddleOneWhateverPlayedBefore)
{
    expectNoStoredChannelPlaysTheMiddleOne<TypeParam>(*this);
}

TYPED_TEST(AmpKRQ, ThirtyTweakPagesInSeventeenColumns)
{
    auto amp = this->create();
    const std::vector<ovxTweakPage> pages = tweakPagesOf(*amp);
    expectPages(pages, {{
        {"Triode (V1A)", 1}, {"Tonestack Clean", 2}, {"Crunch & Ultra Gain", 2}, {"Clean Gain", 3}, {"", 3},
        {"Triode (V1B)", 4}, {"", 5}, {"Triode (V2A)", 5}, {"", 6}, {"", 6}, {"", 7}, {"Triode (V2B)", 7}, {"", 8},
        {"Tonestack Ultra", 8}, {"", 9}, {"Tonestack Crunch", 9}, {"", 10}, {"Ultra & Crunch Volume", 10}, {"", 11},
        {"Triode (V3A)", 11}, {"Channel merge", 12}, {"Triode (V3B)", 13}, {"Master Volume", 14},
        {"LTP (Positive input)", 15}, {"LTP (Negative input)", 15}, {"Output stage", 16}, {"Power supply", 17},
        {"Output transformer", 17}, {"Feedback loop (NFB)", 17}, {"Signal input / output", 17},
    }, 9, 1, 9});
    EXPECT_EQ(pages[25].tubeRecord, &amp->presetBlock().tubeOutput);
    EXPECT_EQ(pages[13].tonestackRecord, &amp->presetBlock().tonestackUltra);
    EXPECT_EQ(pages[20].picture, "tweak_add_2.png");
    EXPECT_EQ(pages[28].feedback, &amp->presetBlock().nfbCoefficient);
}

TYPED_TEST(AmpKRQ, TheCabinetItNamesIsAFactoryImpulse)
{
    const std::string file = amp_velkorKRQ<TypeParam, ovxQualityMode<TypeParam>>::kDefaultCabinetFile;
    EXPECT_TRUE(isFactoryImpulse(file)) << file;
}

// Each channel heard on a 110 Hz sine: Clean stays clean at low gain, Ultra is the hottest, and in
// every channel the harmonics rise with the gain.
TYPED_TEST(AmpKRQ, ChannelsHeardAndGainRaisesTheHarmonics)
{
    expectChannelsHeard<TypeParam>(kName, 0.05);
}

// Two buffers run the whole path each with its own state: each equals a mono run.
TYPED_TEST(AmpKRQ, TwoChannelBuffersRunWithTheirOwnState)
{
    expectChannelsRunApart<TypeParam>(
        [this] { return this->prepared(); });
}

// The input triode and the filters before the second one run a run of frames ahead of the rest:
// in each channel (Clean, Crunch with the fat switch off and the gain up, Ultra) blocks shorter
// than a run, either side of it and longer ones give the bits of blocks of 256. Mono.
TYPED_TEST(AmpKRQ, EveryChannelKeepsTheBitsOfEveryBlockSize)
{
    for (int channel : {182, 181, 180})
    {
        SCOPED_TRACE(channel);
        ovxExpectBlockSizesKeepTheBits(
            [&] {
                auto amp = this->prepared();
                amp->setBool(channel, true);
                if (channel == 181)
                {
                    amp->setBool(183, false);
                    amp->setFloat(106, 8.0f);
                }
                return amp;
            },
            {1, 2, 63, 64, 65, 127, 129, 700}, 1);
    }
}

TYPED_TEST(AmpKRQ, BlockSurvivesProgramChunkAndBank)
{
    auto amp = this->create();
    ovxBytes block = ovxPresetBlockOf(*amp);
    ovxPutFloat(block, 2068, 3.25f);
    ovxPutInt(block, 2268, 2006);
    ovxPutInt(block, 2264, 0);
    block[2650] = 9;
    for (std::size_t record : kThreeChannelTubes)
        ovxPutFloat(block, record + 36, 0.95f);
    ovxExpectBlockSurvivesChunkAndBank<TypeParam, ovxQualityMode<TypeParam>>(kName, block, "Amps", 75);
}

TYPED_TEST(AmpKRQ, GoldenOutput)
{
    using stompbox_test::matchesGolden;
    EXPECT_TRUE(matchesGolden<TypeParam>(kName, "", {}, 1e-4, "amps_d"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        kName, "clean", [](Module<TypeParam>& m) { m.setBool(182, true); }, 1e-4, "amps_d"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        kName, "crunch_unshifted",
        [](Module<TypeParam>& m) {
            m.setBool(181, true);
            m.setBool(183, false);
            m.setFloat(106, 8.0f);
        },
        1e-4, "amps_d"));
}

TYPED_TEST(AmpKRQ, HostileBlocksGiveFiniteBoundedSound)
{
    const std::vector<std::size_t> offsets = threeChannelHostileOffsets({4, 364, 1084, 1444}, {2092, 2096, 2276, 2280, 2284, 2308, 2348});
    expectHostileBlocksStayFinite<TypeParam>(kName, offsets, kHostileBound);
}
