// The three-channel amplifier amp_09: its block and defaults, the parameters at their worked values,
// the output level law over the loudest volume, the tremolo table and speed, the tweak pages, the
// channels and the tremolo heard, gain raising the harmonics, the block through programs and
// banks, golden outputs and damaged blocks.

#include "amp_09.h"
#include "amp_test_support.h"
#include "ovxTweakPages.h"

#include <algorithm>
#include <cmath>

using namespace amp_test;

namespace
{
// Fixture run once for each sample type in ovxSampleTypes. The quality mode is derived from the
// sample type, so a test names only TypeParam and the engine variant follows from it.
template <typename T>
class Amp09 : public ::testing::Test
{
protected:
    using Amp = amp_09<T, ovxQualityMode<T>>;

    // The caller owns the amp but the rig must outlive it, so each test declares the rig first and
    // the amp is destroyed before it.
    std::unique_ptr<Amp> created(Rig<T>& rig) { return rig.template create<Amp>("amp_09"); }
};
TYPED_TEST_SUITE(Amp09, ovxSampleTypes);

// Start offsets of the ten tube records in the preset block. They lie 180 bytes apart, from 12 up
// to the byte before 1812, so a field is addressed as record + field: 372 + 88 is field 88 of the
// third record.
const std::size_t kTubeRecords[] = {12, 192, 372, 552, 732, 912, 1092, 1272, 1452, 1632};
}  // namespace

TYPED_TEST(Amp09, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    ASSERT_NE(amp, nullptr);
    // The block size is part of the stored format: the offsets used throughout these tests only
    // hold while the layout adds up to 2492 bytes.
    EXPECT_EQ(amp->presetDataSize(), 2492);
    EXPECT_STREQ(amp->moduleName(), "amp_09");
    EXPECT_EQ(amp->moduleCategory(), 4);
    EXPECT_EQ(amp->getDefaultCabinetFile(), "Misc/Wren 2x12 AlNiCo.ewav");
    const ovxBytes b = ovxPresetBlockOf(*amp);
    // Pairs of byte offset and expected float. Offsets inside a record are left as sums, so the
    // record and the field can both be read off. The comparison is exact, hence the float
    // literals.
    const std::pair<std::size_t, float> floats[] = {
        {0, 3.0f}, {4, 7.0f}, {8, 10.0f}, {1892, 0.0f}, {1972, 5.0f}, {1976, 5.0f}, {1980, 5.0f}, {1984, 5.0f},
        {2120, 0.0f}, {2124, 0.0f}, {2128, 0.0f}, {2132, 0.125f},
        {12 + 40, 320.0f}, {12 + 88, 3.0f}, {12 + 92, 22.0f}, {12 + 96, 220.0f}, {12 + 84, 1.0f}, {12 + 4, 103.44f},
        {192 + 24, 720.0f}, {372 + 88, 1.5f}, {372 + 112, 1.0f}, {552 + 88, 2.2f}, {552 + 92, 25.0f},
        {732 + 92, 0.01f}, {732 + 116, -20.0f}, {732 + 72, 3.0f}, {912 + 96, 70.0f}, {912 + 116, -12.0f},
        {1272 + 40, 340.0f}, {1272 + 116, -3.0f}, {1632 + 40, 350.0f}, {1632 + 88, 0.26f}, {1632 + 92, 25.0f},
        {1632 + 112, 2.0f}, {1632 + 56, 0.75f},
        {1812 + 8, 0.001f}, {1812 + 12, 0.0008f}, {1812 + 16, 15.0f}, {1812 + 24, 0.1f}, {1896 + 8, 12000.0f},
    };
    for (const auto& [at, value] : floats)
        EXPECT_EQ(ovxFloatAt(b, at), value) << "byte " << at;
    // Integer fields are kept apart from the floats because the same four bytes read as the other
    // type would give a meaningless value.
    const std::pair<std::size_t, std::int32_t> ints[] = {
        {1988, 8}, {372 + 28, 3}, {912 + 124, 2006}, {1092 + 124, 2006}, {1632, 8}, {1632 + 28, 5},
        {1632 + 60, 2}, {1812, 5}, {1812 + 20, 2006}, {1896, 5}, {12 + 152, 35}, {372 + 152, 0},
    };
    for (const auto& [at, value] : ints)
        EXPECT_EQ(ovxIntAt(b, at), value) << "byte " << at;
    // The records at 1272 and 1452 start out identical over all 180 bytes, so checking single
    // fields of the first covers the second as well.
    EXPECT_TRUE(std::equal(b.begin() + 1272, b.begin() + 1452, b.begin() + 1452));
    // The last 116 bytes, 2376 to 2491, must be zero in a new block.
    EXPECT_TRUE(std::all_of(b.begin() + 2376, b.end(), [](unsigned char c) { return c == 0; }));
}

TYPED_TEST(Amp09, ParametersAtTheirWorkedValues)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    // The ids 106, 107 and 108 return the floats stored at bytes 0, 4 and 8. The f = -1 set before
    // each read matches none of these defaults, so a getter that leaves it untouched is noticed.
    const std::pair<int, float> defaults[] = {{106, 3}, {107, 7}, {108, 10}, {1, 5}, {244, 5}, {3, 5}, {246, 5},
                                              {199, 0}, {247, 0}, {28, 0},   {248, 0}, {166, 0}, {167, 0}};
    for (const auto& [id, value] : defaults)
    {
        float f = -1;
        EXPECT_TRUE(amp->getFloat(id, &f)) << id;
        EXPECT_EQ(f, value) << id;
    }
    // These ids must be refused in both directions, by the getter and by the setter.
    for (int id : {2, 245, 205})
    {
        float f = 0;
        EXPECT_FALSE(amp->getFloat(id, &f)) << id;
        EXPECT_FALSE(amp->setFloat(id, 1.0f)) << id;
    }

    amp->setFloat(248, 0.0f);
    EXPECT_NEAR(amp->m_outputGain, 0.004384, 1e-6);
    // Raising 106 to 8 leaves the gain alone because 108 still stands at 10 and only the loudest
    // volume counts.
    amp->setFloat(106, 8.0f);
    EXPECT_NEAR(amp->m_outputGain, 0.004384, 1e-6);
    amp->setFloat(106, 3.0f);
    // With 108 down at 2 the loudest volume is 107 at 7, and the gain rises from 0.004384 to
    // 0.005214: a lower loudest volume is partly made up by the output.
    amp->setFloat(108, 2.0f);
    EXPECT_NEAR(amp->m_outputGain, 0.005214, 1e-6);
    // Volume 108 goes back to 10 so that the two level checks start from 0.004384 again. Level 32
    // multiplies that by exp(32 / 8.656), about 40.3, giving 0.1768, and level -32 divides by the
    // same factor.
    amp->setFloat(108, 10.0f);
    amp->setFloat(248, 32.0f);
    EXPECT_NEAR(amp->m_outputGain, 0.1768, 1e-4);
    amp->setFloat(248, -32.0f);
    EXPECT_NEAR(amp->m_outputGain, 0.0001087, 1e-7);

    amp->prepare();
    amp->setFloat(247, 10.0f);
    EXPECT_NEAR(amp->m_toneCutA.gainDb, -6.0, 1e-5);
    EXPECT_NEAR(amp->m_toneCutB.gainDb, -6.0, 1e-5);

    // The value that is not a number stays in the block as it was set, while the getter reports
    // 0.5 for it. Writing through 246 and reading through 3 also shows that both ids reach the
    // same treble field.
    amp->setFloat(246, std::nanf(""));
    EXPECT_TRUE(std::isnan(amp->presetBlock().tonestack.treble));
    float f = 0;
    amp->getFloat(3, &f);
    EXPECT_EQ(f, 0.5f);

    // Volume positions: 10 gives 1, 5 gives 0.1, 0.02 about 0.0101 and still on, 0.01 off.
    const std::tuple<float, double, bool> volumes[] = {{10, 1.0, true}, {5, 0.1, true}, {0.02f, 0.0101, true},
                                                       {0.01f, 0, false}};
    // The gains follow 0.01 ^ (1 - volume / 10): volume 5 gives 0.01 ^ 0.5 = 0.1. The tolerance
    // scales with the gain, since a fixed one would be too loose for the value near 0.01.
    for (const auto& [volume, gain, on] : volumes)
    {
        amp->setFloat(106, volume);
        EXPECT_EQ(!amp->m_normalVolume.m_atZero, on) << volume;
        if (on)
        {
            EXPECT_NEAR(amp->m_normalVolume.m_mix, gain, gain * 1e-3) << volume;
        }
    }
}

TYPED_TEST(Amp09, TremoloTableAndSpeed)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    amp->prepare();
    amp->setFloat(166, 0.0f);
    // At depth 0 the table must be exactly 1 throughout, so that the tremolo leaves the level
    // untouched rather than nearly so.
    for (TypeParam v : amp->m_tremolo.lfo.table)
        EXPECT_EQ(v, TypeParam(1));
    amp->setFloat(166, 10.0f);
    // Full depth swings the table over the whole range from 0 to 1 and never lifts the signal
    // above its undisturbed level.
    const auto [lo, hi] = std::minmax_element(std::begin(amp->m_tremolo.lfo.table), std::end(amp->m_tremolo.lfo.table));
    EXPECT_NEAR(*lo, 0.0, 1e-6);
    EXPECT_NEAR(*hi, 1.0, 1e-6);
    amp->setFloat(166, 5.0f);
    std::vector<TypeParam> once(std::begin(amp->m_tremolo.lfo.table), std::end(amp->m_tremolo.lfo.table));
    // Setting the same depth twice must give the same table. A rebuild that scaled the existing
    // entries instead of starting afresh would deepen the tremolo at each call.
    amp->setFloat(166, 5.0f);
    EXPECT_TRUE(std::equal(once.begin(), once.end(), std::begin(amp->m_tremolo.lfo.table)));

    const double fs = amp->getHostSampleRate();
    amp->setFloat(167, 0.0f);
    // The increment is the number of table steps per host sample, with 256 steps to a cycle. The
    // speed runs linearly from 2 Hz at 0 to 7 Hz at 10; at 44.1 kHz, 2 Hz makes 512 / 44100, about
    // 0.0116.
    EXPECT_NEAR(amp->m_tremolo.increment, 256.0 * 2.0 / fs, 1e-6);
    amp->setFloat(167, 10.0f);
    EXPECT_NEAR(amp->m_tremolo.increment, 256.0 * 7.0 / fs, 1e-6);

    // A speed that is not a number prepares as 0.5: 2.25 Hz.
    amp->unprepare();
    ovxBytes block = ovxPresetBlockOf(*amp);
    // Byte 2124 holds the speed. It is written into the block directly, so the value is met by
    // prepare and not by the parameter setter. On the 0 to 10 scale 0.5 means 2 + 0.5 * 0.5 = 2.25
    // Hz.
    ovxPutFloat(block, 2124, std::nanf(""));
    amp->setPresetBlock(block.data(), static_cast<int>(block.size()));
    amp->prepare();
    EXPECT_NEAR(amp->m_tremolo.increment, 256.0 * 2.25 / fs, 1e-6);
    // Preparing again leaves the supply ratio in the records as it was.
    const ovxBytes first = ovxPresetBlockOf(*amp);
    amp->unprepare();
    amp->prepare();
    EXPECT_EQ(ovxPresetBlockOf(*amp), first);
    for (std::size_t record : kTubeRecords)
        EXPECT_EQ(ovxFloatAt(first, record + 36), 0.95f) << record;
}

TYPED_TEST(Amp09, TweakPagesInTheirColumns)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    tweakModuleDialog dialog;
    // The dialog is moved on by one column before the amp adds its pages, and the expected columns
    // below count from 1 on that footing.
    dialog.advanceColumn();
    ASSERT_TRUE(amp->buildTweakPages(&dialog));
    const auto& pages = dialog.pages();
    // The count has to be asserted before the loop, which indexes pages up to 19.
    ASSERT_EQ(pages.size(), 20u);
    // Caption, picture and column in the order the pages are added. Several pages share a column,
    // and the order within it is checked too.
    const std::tuple<const char*, const char*, int> expected[] = {
        {"Brilliant channel", "tweak_tube_v2.png", 1}, {"Tremolo channel", "tweak_tube_v2.png", 1},
        {"Normal channel", "tweak_tube_v2.png", 1},    {"Brilliant channel", "tweak_tube_v2.png", 2},
        {"Tremolo channel", "tweak_tube_v2.png", 2},   {"", "tweak_nothing.png", 2},
        {"Tonestack", "tweak_tonestack.png", 3},       {"Tremolo channel", "tweak_tube_v2.png", 3},
        {"", "tweak_nothing.png", 3},                  {"", "tweak_nothing.png", 4},
        {"Tremolo channel", "tweak_tube_v2.png", 4},   {"", "tweak_nothing.png", 4},
        {"", "tweak_arrow_right.png", 5},              {"LTP (Positive input)", "tweak_tube_v2.png", 6},
        {"LTP (Negative input)", "tweak_tube_v2.png", 6}, {"", "tweak_arrow_right.png", 7},
        {"Output stage", "tweak_pentode.png", 8},      {"Power supply", "tweak_rectifier.png", 9},
        {"Output transformer", "tweak_transformer.png", 9}, {"Signal input / output", "tweak_signalio.png", 9},
    };
    for (std::size_t i = 0; i < 20; ++i)
    {
        EXPECT_EQ(pages[i].caption, std::get<0>(expected[i])) << i;
        EXPECT_EQ(pages[i].picture, std::get<1>(expected[i])) << i;
        EXPECT_EQ(pages[i].column, std::get<2>(expected[i])) << i;
    }
}

// Each channel alone heard on a 110 Hz sine: silent at volume 0, louder and richer in harmonics as
// its volume rises; the Tremolo channel's level swings when its depth is up.
TYPED_TEST(Amp09, ChannelsHeardAndGainRaisesTheHarmonics)
{
    // Plays one channel alone. All three volumes are zeroed before the chosen one is set; the
    // other order would mute the chosen channel, and without the zeroing the defaults 3, 7 and 10
    // would be mixed in.
    const auto play = [](int id, float volume, float depth) {
        return playSine<TypeParam>(
            "amp_09",
            [&](Module<TypeParam>& m) {
                for (int other : {106, 107, 108})
                    m.setFloat(other, 0.0f);
                m.setFloat(id, volume);
                m.setFloat(166, depth);
            },
            110.0, 0.05, 1.0);
    };
    const std::vector<float> none = play(106, 0.0f, 0.0f);
    EXPECT_LT(harmonicAmplitude(none, 110, 48000, 1), 1e-4);
    for (int id : {106, 107, 108})
    {
        // Depth stays at 0 here, so the tremolo cannot alter the level or add sidebands to the
        // harmonics being compared.
        const std::vector<float> low = play(id, 3.0f, 0.0f), high = play(id, 10.0f, 0.0f);
        EXPECT_GT(harmonicAmplitude(high, 110, 48000, 1), harmonicAmplitude(low, 110, 48000, 1)) << id;
        EXPECT_LT(harmonicRatio(low, 110, 48000), harmonicRatio(high, 110, 48000)) << id;
        EXPECT_LT(harmonicRatio(low, 110, 48000), 0.05) << id;
    }
    const std::vector<double> e = envelope(play(107, 10.0f, 10.0f), 2400);
    // The first four envelope values are skipped, because a quiet start could otherwise pass for
    // the trough of the tremolo.
    const auto [lo, hi] = std::minmax_element(e.begin() + 4, e.end());
    EXPECT_LT(*lo, 0.5 * *hi);
}

// Each channel's input stage runs only while its volume is up: every mix of channels on and off,
// with the tremolo swinging, gives the bits of blocks of 256 frames in blocks of any size (mono).
TYPED_TEST(Amp09, EveryMixOfChannelsKeepsTheBitsOfEveryBlockSize)
{
    struct Volumes
    {
        float normal, tremolo, brilliant;
    };
    // All eight on and off combinations of the three channels, in the order of the struct's
    // fields: 106, 107, 108.
    const Volumes cases[] = {{0, 0, 0}, {6, 0, 0}, {0, 9, 0}, {0, 0, 4}, {6, 9, 0}, {0, 9, 4}, {6, 0, 4}, {6, 9, 4}};
    for (const Volumes& v : cases)
    {
        SCOPED_TRACE(testing::Message() << "volumes " << v.normal << " " << v.tremolo << " " << v.brilliant);
        Rig<TypeParam> rig(48000.0f);
        ovxExpectBlockSizesKeepTheBits(
            [&] {
                auto amp = this->created(rig);
                amp->prepare();
                amp->setFloat(106, v.normal);
                amp->setFloat(107, v.tremolo);
                amp->setFloat(108, v.brilliant);
                amp->setFloat(166, 8.0f);
                amp->setFloat(167, 9.0f);
                return amp;
            },
            {1, 63, 65, 700}, 1);
    }
}

TYPED_TEST(Amp09, BlockSurvivesProgramChunkAndBank)
{
    Rig<TypeParam> rig(44100.0f);
    auto amp = this->created(rig);
    ovxBytes block = ovxPresetBlockOf(*amp);
    ovxPutFloat(block, 4, 2.5f);
    ovxPutFloat(block, 2128, 4.0f);
    // Byte 2400 lies in the tail that is zero by default. Marking it shows that the tail is
    // carried along as well and not cleared.
    block[2400] = 3;
    // The ratio that prepare writes is put in beforehand, so a prepare along the way does not
    // change the block being compared.
    for (std::size_t record : kTubeRecords)
        ovxPutFloat(block, record + 36, 0.95f);
    ovxExpectBlockSurvivesChunkAndBank<TypeParam, ovxQualityMode<TypeParam>>("amp_09", block, "Amps", 67);
}

TYPED_TEST(Amp09, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("amp_09", "", {}, 1e-4, "amps_f"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "amp_09", "tremolo",
        [](Module<TypeParam>& m) {
            m.setFloat(106, 0.0f);
            m.setFloat(108, 0.0f);
            m.setFloat(107, 9.0f);
            m.setFloat(166, 8.0f);
            m.setFloat(167, 6.0f);
        },
        1e-4, "amps_f"));
}

TYPED_TEST(Amp09, HostileBlocksGiveFiniteBoundedSound)
{
    std::vector<std::size_t> offsets = {0, 4, 8, 1892, 1972, 1980, 1988, 2120, 2124, 2128, 2132};
    // Six of the ten tube records are damaged, at the same nine fields each. The record at 1452, a
    // twin of 1272 by default, is among those left out.
    for (std::size_t record : {12u, 372u, 552u, 732u, 1272u, 1632u})
        for (std::size_t field : {0u, 4u, 24u, 36u, 40u, 60u, 88u, 96u, 144u})
            offsets.push_back(record + field);
    for (std::size_t field : {0u, 8u, 12u, 16u, 24u})
        offsets.push_back(1812 + field);
    for (std::size_t field : {0u, 4u, 8u, 12u, 16u, 20u})
        offsets.push_back(1896 + field);
    // As amp_06: a damaged record's attenuation is held by its stage, loud but finite.
    expectHostileBlocksStayFinite<TypeParam>("amp_09", offsets, 1e6);
}
