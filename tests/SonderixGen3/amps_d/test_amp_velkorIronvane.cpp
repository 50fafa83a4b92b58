// The Ironvane amp model: its block and defaults, the parameters with the channel they address, the
// worked numbers of its laws (the master and output level held to their knobs' ranges), what a
// prepare computes, the channel a stored block prepares into, the tweak pages, the cabinet it
// names, the channels heard, gain raising the harmonics, stereo buffers, the block through
// programs and banks, golden outputs, damaged blocks, and the power section at rest in silence.

#include "amp_d_test_support.h"
#include "amp_velkorIronvane.h"
#include "ovxSilenceFloor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

using namespace amp_test;

namespace
{
constexpr const char* kName = "amp_velkorIronvane";

template <typename T>
class AmpIronvane : public ThreeChannelAmp<amp_velkorIronvane<T, ovxQualityMode<T>>, T>
{
protected:
    const char* name() const override { return kName; }
};
TYPED_TEST_SUITE(AmpIronvane, ovxSampleTypes);
}  // namespace

TYPED_TEST(AmpIronvane, ANewModuleHoldsItsDefaultBlock)
{
    auto amp = this->create();
    ASSERT_NE(amp, nullptr);
    const ovxBytes b = expectAmpIdentity(*amp, 2696, kName, "Velkor Collection/Iron Vane 4x12/md441 (a).ewav");
    expectFields(b, {
        i32(0, 2006),
        // V1A, V1B (v3.5), V2A, V2B, V3A, V3B.
        i32(4, 1), f32(4 + 24, 17.0), f32(4 + 40, 340.0), f32(4 + 76, 1.4), f32(4 + 88, 1.5), f32(4 + 92, 1.25),
        f32(4 + 96, 100.0), f32(4 + 112, 1.0), i32(4 + 152, 0),
        i32(184, 1), f32(184 + 24, 15.0), f32(184 + 40, 340.0), f32(184 + 92, 22.0), f32(184 + 96, 150.0),
        f32(184 + 112, 1.0), i32(184 + 152, 35),
        f32(364 + 24, 78.0), f32(364 + 92, 22.0), f32(364 + 96, 100.0), f32(364 + 112, 500.0),
        f32(544 + 24, 10.0), f32(544 + 96, 150.0), f32(544 + 112, 1.0),
        f32(724 + 24, 30.0), f32(724 + 92, 0.022), f32(724 + 96, 100.0),
        f32(904 + 24, 5.0), f32(904 + 92, 22.0), f32(904 + 96, 100.0),
        // The phase inverter and the push-pull EL34 pair.
        f32(1084 + 24, 19.5), f32(1084 + 40, 380.0), f32(1084 + 72, 0.0), f32(1084 + 88, 1.0), f32(1084 + 96, 82.0),
        f32(1084 + 112, 27.0), f32(1084 + 116, -6.0), i32(1084 + 124, 2006),
        f32(1264 + 24, 10.5), f32(1264 + 40, 380.0), f32(1264 + 88, 1.0), f32(1264 + 96, 100.0),
        f32(1264 + 112, 27.0), f32(1264 + 116, -6.0), i32(1264 + 124, 2006),
        i32(1444, 15), f32(1444 + 40, 480.0), f32(1444 + 56, 0.99), i32(1444 + 60, 2), f32(1444 + 88, 0.0),
        f32(1444 + 92, 0.01), f32(1444 + 96, 1.0), i32(1444 + 152, 0),
        // Tone stacks Clean, Crunch, Lead.
        f32(1624, 5.0), f32(1628, 5.0), f32(1632, 5.0), i32(1640, 22),
        f32(1772, 5.0), f32(1776, 5.0), f32(1780, 5.0), i32(1788, 20),
        f32(1920, 5.5), f32(1924, 4.0), f32(1928, 7.0), i32(1936, 20),
        // Knobs and spares, supply, feedback, level, transformer, channel words, gate, signal stage.
        f32(2068, 10.0), f32(2072, 5.0), f32(2076, 10.0), f32(2080, 7.0), f32(2084, 9.0), f32(2088, 5.0),
        f32(2092, 5.0), f32(2096, 5.0),
        i32(2100, 4), i32(2104, 0), f32(2108, 0.02), f32(2112, 0.0008), f32(2116, 5.0), i32(2120, 2006),
        f32(2124, 0.1), f32(2180, 1.0), f32(2184, 0.0),
        i32(2188, 5), f32(2192, 10.0), f32(2196, 12000.0), f32(2200, 0.05), f32(2204, -1.0), f32(2208, 0.0003),
        i32(2264, 0), i32(2268, 2006), i32(2272, 0),
        f32(2276, 1680000.0), f32(2280, 1000000.0), f32(2284, 3.0), f32(2288, 1e-9), f32(2296, 1000.0),
        f32(2300, 10.0), i32(2308, 0), i32(2320, 0),
        f32(2324, 0.3), i32(2324 + 220, 0),
    });
}

// Defaults written again over a used block keep every byte that no default names; a longer block
// loads its first 2696 bytes.
// The chain runs in runs of 64 frames inside a block, and the drive path's oversampled stages
// of a block of 24 frames or more step side by side on lanes, 8 frames apart, over groups of up to
// 256 frames (in single precision with the power section 32 frames behind them, a sample beside
// each of theirs), the frames after the last whole 8 on their own: blocks shorter than a skewed
// block (1, 7, 23: the chain a run at a time, each stage on its own, as every block ran before
// the lanes), either side of the run lengths and the group, and longer ones give the same bits,
// on the Crunch channel (the default), the Lead one with its gain and volume up, and the Clean one.
TYPED_TEST(AmpIronvane, TheHostsBlockSizesLeaveTheOutputAsItIs)
{
    ovxExpectBlockSizesKeepTheBits([&] { return this->prepared(); },
                                   {1, 7, 8, 9, 23, 24, 25, 63, 64, 65, 100, 255, 257, 511, 700});
    ovxExpectBlockSizesKeepTheBits(
        [&] {
            auto amp = this->prepared();
            amp->setBool(180, true);  // Lead
            amp->setFloat(106, 10.0f);
            amp->setFloat(107, 10.0f);
            return amp;
        },
        {1, 9, 24, 31, 257, 700});
    ovxExpectBlockSizesKeepTheBits(
        [&] {
            auto amp = this->prepared();
            amp->setBool(182, true);  // Clean
            return amp;
        },
        {1, 64, 65});
}

// Long blocks, one channel or two, loud enough to drive every stage off its tables, with the
// stages configured again in mid-stream (each then takes its first sample again): blocks of up
// to 4096 frames give the bits of blocks of one frame, which run each stage on its own.
TYPED_TEST(AmpIronvane, LongBlocksKeepTheBitsOfTheStagesOnTheirOwn)
{
    using T = TypeParam;
    constexpr std::size_t kFrames = 9000;
    for (const int channels : {1, 2})
        for (const bool lead : {false, true})
        {
            SCOPED_TRACE(testing::Message() << channels << " channel(s), " << (lead ? "Lead" : "Crunch"));
            std::vector<std::vector<double>> in(static_cast<std::size_t>(channels), std::vector<double>(kFrames));
            std::uint32_t state = 4242u;
            for (std::size_t c = 0; c < in.size(); ++c)
                for (std::size_t i = 0; i < kFrames; ++i)
                {
                    state = state * 1664525u + 1013904223u;
                    const double noise = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
                    const double swell = std::pow(10.0, 2.0 * std::sin(0.0011 * static_cast<double>(i)));
                    in[c][i] = 0.3 * swell * (std::sin(0.02 * static_cast<double>(i) + static_cast<double>(c)) + 0.3 * noise);
                }
            in[0][5000] = 0.0;
            in[0][5001] = -0.0;
            in[0][5002] = std::numeric_limits<double>::denorm_min();
            in[0][6003] = std::numeric_limits<double>::quiet_NaN();
            in[channels - 1][7004] = -std::numeric_limits<double>::infinity();
            const auto run = [&](int block) {
                auto amp = this->prepared();
                if (lead)
                {
                    amp->setBool(180, true);
                    amp->setFloat(106, 9.0f);
                }
                const std::size_t half = 4000;
                std::vector<std::vector<double>> first(in.size()), second(in.size());
                for (std::size_t c = 0; c < in.size(); ++c)
                {
                    first[c].assign(in[c].begin(), in[c].begin() + static_cast<std::ptrdiff_t>(half));
                    second[c].assign(in[c].begin() + static_cast<std::ptrdiff_t>(half), in[c].end());
                }
                auto out = ovxRunModuleChannels(*amp, first, block);
                amp->prepare();  // every stage configured again
                const auto rest = ovxRunModuleChannels(*amp, second, block);
                for (std::size_t c = 0; c < out.size(); ++c)
                    out[c].insert(out[c].end(), rest[c].begin(), rest[c].end());
                return out;
            };
            const auto expected = run(1);
            EXPECT_TRUE(std::isnan(expected[0][6003]));
            for (const int block : {4096, 1000, 264, 24})
            {
                const auto out = run(block);
                for (std::size_t c = 0; c < out.size(); ++c)
                {
                    std::size_t differing = 0, first = kFrames;
                    for (std::size_t i = 0; i < kFrames; ++i)
                        if (std::memcmp(&out[c][i], &expected[c][i], sizeof(T)) != 0)
                        {
                            ++differing;
                            first = std::min(first, i);
                        }
                    EXPECT_EQ(differing, 0u) << "blocks of " << block << ", channel " << c << ", first at " << first;
                }
            }
        }
}

TYPED_TEST(AmpIronvane, DefaultsKeepTheBytesTheyDoNotName)
{
    auto amp = this->create();
    ovxBytes block = ovxPresetBlockOf(*amp);
    const std::size_t kept[] = {2600, 2695, 2276 + 40, 1624 + 12, 1772 + 100, 2188 + 40, 2100 + 60};
    for (std::size_t at : kept)
        block[at] = 0x5a;
    ovxPutFloat(block, 2088, 3.0f);
    ovxPutInt(block, 2264, 2006);
    amp->setPresetBlock(block.data(), static_cast<int>(block.size()));
    amp->setPresetBlock(nullptr, 0);
    const ovxBytes after = ovxPresetBlockOf(*amp);
    for (std::size_t at : kept)
        EXPECT_EQ(after[at], 0x5a) << at;
    EXPECT_EQ(ovxFloatAt(after, 2088), 5.0f);
    EXPECT_EQ(ovxIntAt(after, 2264), 0);
    ovxBytes longer(3000, 0x22);
    amp->setPresetBlock(longer.data(), static_cast<int>(longer.size()));
    EXPECT_EQ(ovxPresetBlockOf(*amp), ovxBytes(2696, 0x22));
}

TYPED_TEST(AmpIronvane, ParametersRoundTripAndAddressTheSelectedChannel)
{
    auto amp = this->prepared();
    expectUnknownIds(*amp, {114, 275, 4, 0, 183, 205, 247, 261, 999});
    // Each float id reads back what it stored (Crunch selected).
    expectFloatIdsRoundTrip(*amp, {{1, 1772}, {2, 1776}, {3, 1780}, {244, 1772}, {245, 1776},
                                                  {246, 1780}, {106, 2072}, {107, 2084}, {23, 2088}, {28, 2184},
                                                  {248, 2184}});
    EXPECT_EQ(amp->presetBlock().tonestackLead.bass, 5.5f);
    // Lead after Clean: its switch alone, its flag, its voicing and tone stack.
    amp->setBool(182, true);
    EXPECT_TRUE(amp->cleanSelected);
    EXPECT_EQ(floatOf(*amp, 1), 5.0f);
    amp->setBool(180, true);
    EXPECT_EQ(amp->presetBlock().leadChannel, 2006);
    EXPECT_EQ(amp->presetBlock().crunchChannel, 0);
    EXPECT_EQ(amp->presetBlock().cleanChannel, 0);
    EXPECT_TRUE(amp->leadSelected);
    EXPECT_FALSE(amp->cleanSelected || amp->crunchSelected);
    EXPECT_EQ(amp->driveVoicing1.type, OVX_FILTER_LOW_SHELF);
    EXPECT_NEAR(double(amp->driveVoicing1.frequency), 500.0, 1e-3);
    EXPECT_NEAR(double(amp->driveVoicing1.level), std::exp(-2.7 / 8.656), 1e-6);
    EXPECT_EQ(amp->driveVoicing3.type, OVX_FILTER_HIGH_PASS);
    EXPECT_EQ(floatOf(*amp, 1), 5.5f);
    // Clean: no volume; 107 stores nothing, returns true and reads 0.
    amp->setBool(182, true);
    const ovxBytes clean = ovxPresetBlockOf(*amp);
    EXPECT_TRUE(amp->setFloat(107, 9.0f));
    EXPECT_EQ(ovxPresetBlockOf(*amp), clean);
    EXPECT_EQ(floatOf(*amp, 107), 0.0f);
    // Crunch released: no channel; the Crunch branch plays and the knobs address Crunch.
    amp->setBool(181, false);
    EXPECT_FALSE(boolOf(*amp, 180) || boolOf(*amp, 181) || boolOf(*amp, 182));
    EXPECT_FALSE(amp->cleanSelected || amp->crunchSelected || amp->leadSelected);
    EXPECT_EQ(amp->driveVoicing1.type, OVX_FILTER_HIGH_PASS);
    EXPECT_NEAR(double(amp->driveVoicing1.frequency), 380.0, 1e-3);
    amp->setFloat(3, 4.0f);
    EXPECT_EQ(amp->presetBlock().tonestackCrunch.treble, 4.0f);
    EXPECT_EQ(floatOf(*amp, 3), 4.0f);
}

TYPED_TEST(AmpIronvane, WorkedNumbersOfTheLaws)
{
    auto amp = this->prepared();
    // Output level: +32 dB on the knob plays at 1; a level beyond the knob is held to it.
    for (auto [db, gain] : {std::pair{32.0f, 1.0}, std::pair{0.0f, 0.0248013}, std::pair{40.0f, 1.0}})
    {
        amp->setFloat(28, db);
        EXPECT_NEAR(double(amp->outputGain), gain, gain * 1e-5) << db;
        EXPECT_EQ(amp->presetBlock().outputLevelDb, db);
    }
    // Master: a tenth of the knob, held to the knob's 0..10 at use (the block keeps the value).
    const std::pair<float, double> masters[] = {{5.0f, 0.5}, {0.0f, 0.0}, {12.0f, 1.0}, {-3.0f, 0.0},
                                                {std::numeric_limits<float>::quiet_NaN(), 0.05}};
    for (const auto& [knob, factor] : masters)
    {
        amp->setFloat(23, knob);
        EXPECT_NEAR(double(amp->masterFactor), factor, 1e-7) << knob;
    }
    EXPECT_TRUE(std::isnan(amp->presetBlock().masterVolume));
    EXPECT_EQ(floatOf(*amp, 23), 0.5f);
    amp->setFloat(23, 12.0f);
    EXPECT_EQ(floatOf(*amp, 23), 12.0f);
    // Gain and volume tapers: Crunch 0.15, Lead 0.3, Clean's pot 0.2.
    amp->setFloat(107, 8.0f);
    EXPECT_NEAR(double(amp->crunchLeadVolumeFactor), std::pow(0.15, 0.4), 1e-6);
    EXPECT_EQ(amp->presetBlock().leadVolume, 7.0f);
    struct Gain
    {
        int channel;
        float knob;
        double factor;
    };
    for (const Gain& g : {Gain{181, 0, 0.0225}, Gain{181, 10, 1.0}, Gain{180, 0, 0.09}, Gain{180, 10, 1.0},
                          Gain{180, 15, 1.0}})
    {
        amp->setBool(g.channel, true);
        amp->setFloat(106, g.knob);
        EXPECT_NEAR(double(amp->crunchLeadGainFactor), g.factor, 1e-6) << g.channel << " " << g.knob;
    }
    amp->setBool(182, true);
    amp->setFloat(106, 0.0f);
    ovxcSignalSplit<TypeParam, ovxQualityMode<TypeParam>> reference;
    reference.setup(TypeParam(48000), TypeParam(1470000), TypeParam(1.8e-10), TypeParam(1), TypeParam(-1), false, 0);
    reference.setPosition(TypeParam(0.04f));
    EXPECT_NEAR(double(amp->cleanGainPot.m_mix), double(reference.m_mix), 1e-6);
}

// The feedback factor is 0.9 x 4.5 over the power section's gain times the coefficient; with every
// stage of the section at unity gain (G = 2), 2.025 of it. A transformer in plain mode feeds none back.
TYPED_TEST(AmpIronvane, PrepareWritesTheSupplyRatioAndTheFeedbackFactor)
{
    auto amp = this->prepared();
    expectSupplyRatioWritten(ovxPresetBlockOf(*amp));
    const float g = float(amp->stageOutput.getGain()) *
                    (float(amp->stageLtpPositive.getGain()) + float(amp->stageLtpNegative.getGain()));
    EXPECT_NEAR(double(amp->nfbFactor), 4.05 / double(g), 1e-6 / double(g));
    for (float coefficient : {1.0f, -2.0f, 0.0f})
    {
        SCOPED_TRACE(coefficient);
        auto unity = this->prepared(unityPowerSection(coefficient));
        EXPECT_NEAR(double(unity->nfbFactor), 2.025 * coefficient, 1e-5);
    }
    auto plain = this->prepared([](ovxBytes& block) { ovxPutInt(block, 2188, 0); });
    ovxRunModule(*plain, ovxTestSignals::pluck(110.0, 0.4, 48000.0, 2048), 256);
    EXPECT_EQ(plain->nfbFeedback[0], TypeParam(0));
    ovxRunModule(*amp, ovxTestSignals::pluck(110.0, 0.4, 48000.0, 2048), 256);
    EXPECT_NE(amp->nfbFeedback[0], TypeParam(0));
}

TYPED_TEST(AmpIronvane, AStoredBlockPreparesIntoItsChannelCleanOverCrunchOverLead)
{
    for (const StoredChannels& c : kStoredChannelCases)
    {
        SCOPED_TRACE(c.prepared);
        auto amp = expectPreparedChannel<TypeParam>(*this, c.words, c.prepared);
        EXPECT_EQ(amp->cleanSelected, c.prepared == 2);
        EXPECT_EQ(amp->crunchSelected, c.prepared == 1);
        EXPECT_EQ(amp->leadSelected, c.prepared == 0);
    }
}

TYPED_TEST(AmpIronvane, ABlockWithNoChannelOnPlaysTheMiddleOneWhateverPlayedBefore)
{
    expectNoStoredChannelPlaysTheMiddleOne<TypeParam>(*this);
}

TYPED_TEST(AmpIronvane, ThirtyOneTweakPagesInSeventeenColumns)
{
    auto amp = this->create();
    const std::vector<ovxTweakPage> pages = tweakPagesOf(*amp);
    expectPages(pages, {{
        {"Triode (V1B)", 1}, {"Tonestack Clean", 2}, {"", 2}, {"Clean Gain", 3}, {"Crunch & Lead Gain", 3},
        {"Triode (V1A)", 4}, {"", 5}, {"Triode (V2B)", 5}, {"", 6}, {"", 6}, {"", 7}, {"Triode (V2A)", 7}, {"", 8},
        {"Tonestack Lead", 8}, {"", 9}, {"Tonestack Crunch", 9}, {"", 10}, {"Lead & Crunch Volume", 10}, {"", 11},
        {"Triode (V3B)", 11}, {"Channel merge", 12}, {"", 13}, {"Triode (V3A)", 13}, {"Master Volume", 14},
        {"LTP (Positive input)", 15}, {"LTP (Negative input)", 15}, {"Output stage", 16}, {"Power supply", 17},
        {"Output transformer", 17}, {"Feedback loop (NFB)", 17}, {"Signal input / output", 17},
    }, 9, 1, 10});
    EXPECT_EQ(pages[0].tube, static_cast<Sn_ovxcTube*>(&amp->stageV1B));
    EXPECT_EQ(pages[26].tubeRecord, &amp->presetBlock().outputStage);
    EXPECT_EQ(pages[13].tonestackRecord, &amp->presetBlock().tonestackLead);
    EXPECT_EQ(pages[29].feedback, &amp->presetBlock().nfbCoefficient);
}

TYPED_TEST(AmpIronvane, TheCabinetItNamesIsAFactoryImpulse)
{
    const std::string file = amp_velkorIronvane<TypeParam, ovxQualityMode<TypeParam>>::kDefaultCabinetFile;
    EXPECT_TRUE(isFactoryImpulse(file)) << file;
}

// Each channel heard on a 110 Hz sine: Clean stays clean at low gain even from a hot pickup, Lead is
// the hottest, and in every channel the harmonics rise with the gain. (Clean is measured on a
// signal ten times as strong: from a weak one its bright capacitor, the only part of the pot that
// passes at low gain, outweighs the tubes' own harmonics.)
TYPED_TEST(AmpIronvane, ChannelsHeardAndGainRaisesTheHarmonics)
{
    expectChannelsHeard<TypeParam>(kName, 0.5);
}

TYPED_TEST(AmpIronvane, TwoChannelBuffersRunWithTheirOwnState)
{
    expectChannelsRunApart<TypeParam>([this] { return this->prepared(); });
}

TYPED_TEST(AmpIronvane, BlockSurvivesProgramChunkAndBank)
{
    auto amp = this->create();
    ovxBytes block = ovxPresetBlockOf(*amp);
    ovxPutFloat(block, 2092, 3.25f);
    ovxPutInt(block, 2264, 2006);
    ovxPutInt(block, 2268, 0);
    block[2650] = 9;
    for (std::size_t record : kThreeChannelTubes)
        ovxPutFloat(block, record + 36, 0.95f);
    ovxExpectBlockSurvivesChunkAndBank<TypeParam, ovxQualityMode<TypeParam>>(kName, block, "Amps", 76);
}

TYPED_TEST(AmpIronvane, GoldenOutput)
{
    using stompbox_test::matchesGolden;
    EXPECT_TRUE(matchesGolden<TypeParam>(kName, "", {}, 1e-4, "amps_d"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        kName, "clean", [](Module<TypeParam>& m) { m.setBool(182, true); }, 1e-4, "amps_d"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        kName, "lead",
        [](Module<TypeParam>& m) {
            m.setBool(180, true);
            m.setFloat(23, 8.0f);
        },
        1e-4, "amps_d"));
}

TYPED_TEST(AmpIronvane, HostileBlocksGiveFiniteBoundedSound)
{
    const std::vector<std::size_t> offsets = threeChannelHostileOffsets({4, 184, 544, 1084, 1444}, {2284, 2324});
    expectHostileBlocksStayFinite<TypeParam>(kName, offsets, kHostileBound);
}

// With nothing played, and after a note, the power section comes to rest at every rate, in every
// channel and with the feedback the tweak page sets up to one and a half times its stored amount:
// the loop, which closes over the previous sample, does not swing at half the sample rate (at
// 44.1 to 88.2 kHz, where the phase inverter's grids roll off too little there, its gain there was
// 1.52 and 1.02 with the stored feedback: after a note the loop swung at +-2.1 for good under a
// floor of -100 dBFS humming under 100 Hz; at one and a half times the feedback 88.2 and 96 kHz
// did the same at -92 dBFS). Where the feedback is turned up so far that holding the loop at half
// the rate cannot settle it, what it leaves still stays a faint floor. In both engines (the
// mix-down engine at 22.05 and 24 kHz runs at 88.2 and 96 kHz).
TYPED_TEST(AmpIronvane, ThePowerSectionRestsInSilenceAtEveryRate)
{
    using T = TypeParam;
    constexpr int Q = ovxQualityMode<T>;
    struct Setting
    {
        int channel;
        float feedback;
        bool rests;  // else a faint floor
    };
    const Setting settings[] = {{180, 1.0f, true}, {181, 1.0f, true},  {182, 1.0f, true},   {181, 0.1f, true},
                                {181, 1.5f, true}, {181, 3.0f, false}, {181, 10.0f, false}, {182, 10.0f, false}};
    for (float host : ovxSilenceFloorHosts<Q>())
    {
        Rig<T> rig(host);
        for (const Setting& setting : settings)
            for (bool note : {false, true})
            {
                auto amp = rig.template create<amp_velkorIronvane<T, Q>>(kName);
                ovxBytes block = ovxPresetBlockOf(*amp);
                ovxPutFloat(block, offsetof(IronvanePresetBlock, nfbCoefficient), setting.feedback);
                amp->setPresetBlock(block.data(), static_cast<int>(block.size()));
                amp->prepare();
                amp->setBool(setting.channel, true);
                const double db = ovxSilenceFloorDb(*amp, note);
                SCOPED_TRACE(::testing::Message() << "host " << host << " channel " << setting.channel << " feedback "
                                                  << setting.feedback << (note ? " after a note" : " silence"));
                ovxExpectLoopAtRest(db, double(amp->nfbFeedback[0]), setting.rests);
            }
    }
}
