// The speaker module: its preset block byte for byte, the parameters it answers (the read-only
// ones included), what a damaged or shorter stored block leaves, and that the speaker, cabinet
// and microphone settings reach the sound at the next preparation.

#include "cabinetTestSupport.h"
#include "speaker_01.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace cabtest;

namespace {

// The type parameter picks both the sample type and, through ovxQualityMode, the engine mode, so
// each test below runs once for each entry of ovxSampleTypes.
template <typename T>
class SpeakerModuleTest : public ::testing::Test
{
protected:
    using Module = speaker_01<T, ovxQualityMode<T>>;
    // Nothing is checked at run time: the core must have been created as "speaker_01" by a Rig of
    // the same sample type, or the cast is undefined behaviour.
    static Module* cast(ovxcModuleCore<T, ovxQualityMode<T>>* core) { return static_cast<Module*>(core); }
};
TYPED_TEST_SUITE(SpeakerModuleTest, ovxSampleTypes);

// The expected bytes are appended in layout order, so every offset used in this file follows from
// it: speaker type at 0, cabinet at 20 to 36, microphone at 52 to 72, bass at 88, treble at 92,
// and the last named float ending at 112. The 136 zeros at the end bring it to 248. Inserting or
// widening a field moves the literal offsets in the tests below.
std::vector<unsigned char> defaultBlock()
{
    std::vector<unsigned char> b;
    appendLe(b, std::int32_t(4));   // speaker type
    b.insert(b.end(), 16, 0);
    appendLe(b, 0.55f);             // height, width, depth
    appendLe(b, 0.4f);
    appendLe(b, 0.22f);
    appendLe(b, std::int32_t(1));
    b.insert(b.end(), 16, 0);
    appendLe(b, 0.15f);             // distance, position, angle
    appendLe(b, 0.05f);
    appendLe(b, 0.0f);
    appendLe(b, std::int32_t(1));   // on
    appendLe(b, std::int32_t(1));   // model
    b.insert(b.end(), 16, 0);
    appendLe(b, 0.0f);              // bass, treble
    appendLe(b, 0.0f);
    appendLe(b, 1.2f);              // stresses, corner factors
    appendLe(b, 2.4f);
    appendLe(b, 0.0f);
    appendLe(b, 0.0f);
    b.insert(b.end(), 8 + 128, 0);
    return b;
}

TYPED_TEST(SpeakerModuleTest, ANewModuleHoldsTheDefaultBlockAndAnswersItsParameters)
{
    Rig<TypeParam> rig;
    auto core = rig.create("speaker_01");
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->presetDataSize(), 248);
    // Format 10 puts 8 bytes in front of the 248-byte block, which is why the blobs in
    // StoredBlocksOfOtherSizes start with 8 bytes; format 11 adds 44.
    EXPECT_EQ(core->getModulePresetSize(10), 256);
    EXPECT_EQ(core->getModulePresetSize(11), 292);
    EXPECT_EQ(blockOf(*core), defaultBlock());
    EXPECT_EQ(core->maxChannels(), 2);
    EXPECT_EQ(core->moduleCategory(), 3);
    struct Case
    {
        int id;
        double value;
    };
    // The cabinet is stored as fractions and read back times 100: width 0.4 gives 40, height 0.55
    // gives 55. Id 254 is the width although the height comes first in the block.
    for (const Case& c : {Case{254, 40}, Case{255, 55}, Case{256, 22}, Case{173, 1.2}, Case{174, 2.4}, Case{150, 0},
                          Case{152, 0}})
    {
        // No case expects -1, so a getter that returned true without writing its output would fail
        // too.
        float f = -1;
        EXPECT_TRUE(core->getFloat(c.id, &f)) << c.id;
        EXPECT_NEAR(f, c.value, 1e-5) << c.id;
    }
    int count = 0, model = 0;
    EXPECT_TRUE(core->getInt(251, &count));
    EXPECT_TRUE(core->getInt(252, &model));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(model, 1);
    bool on = false;
    EXPECT_TRUE(core->getBool(253, &on));
    EXPECT_TRUE(on);
}

TYPED_TEST(SpeakerModuleTest, ReadOnlyIdsChangeNothingAndStoredValuesAreSanitisedOnReading)
{
    Rig<TypeParam> rig;
    auto core = rig.create("speaker_01");
    auto* m = TestFixture::cast(core.get());
    m->prepare();
    const std::vector<unsigned char> before = blockOf(*m);
    // Ids 251 to 256 can be read, some of them as int or bool, but a float write is refused and
    // must leave the block byte for byte as it was.
    for (int id = 251; id <= 256; ++id)
        EXPECT_FALSE(m->setFloat(id, 3.0f)) << id;
    EXPECT_EQ(blockOf(*m), before);
    // 151 lies between the two tone ids and is refused as well: the ids are not a continuous
    // range.
    EXPECT_FALSE(m->setFloat(151, 1.0f));

    // The block keeps the value exactly as it came, and the replacement is made where it is used:
    // a NaN bass stays NaN in the block while filter and getter both give 0.5 dB. Treble has its
    // own fallback: 2000 stays stored and the filter runs at 0 dB.
    EXPECT_TRUE(m->setFloat(150, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(std::isnan(m->block().bassDb));
    EXPECT_NEAR(double(m->bassFilter().gainDb), 0.5, 1e-6);
    float read = 0;
    EXPECT_TRUE(m->getFloat(150, &read));
    EXPECT_EQ(read, 0.5f);
    EXPECT_TRUE(m->setFloat(152, 2000.0f));
    EXPECT_EQ(m->block().trebleDb, 2000.0f);
    EXPECT_NEAR(double(m->trebleFilter().gainDb), 0.0, 1e-9);
    // A stress as small as 0.02 switches the distortion stage to bypass at once, without another
    // preparation.
    EXPECT_TRUE(m->setFloat(173, 0.02f));
    EXPECT_TRUE(m->model().m_dist.m_bypass);
}

TYPED_TEST(SpeakerModuleTest, AnyWordButZeroIsAMicrophoneInUse)
{
    Rig<TypeParam> rig;
    auto core = rig.create("speaker_01");
    auto* m = TestFixture::cast(core.get());
    m->editableBlock().microphone.on = 2;
    bool on = false;
    EXPECT_TRUE(m->getBool(253, &on));
    EXPECT_TRUE(on);
    m->prepare();
    EXPECT_FALSE(m->model().m_miking.m_bypass);
    // The getter reads the block itself, so the change shows without a preparation.
    m->editableBlock().microphone.on = 0;
    EXPECT_TRUE(m->getBool(253, &on));
    EXPECT_FALSE(on);
}

TYPED_TEST(SpeakerModuleTest, DefaultsWithoutDataKeepTheOtherBytes)
{
    Rig<TypeParam> rig;
    auto core = rig.create("speaker_01");
    // A fill byte that no default field contains throughout shows which bytes the reset writes and
    // which it leaves.
    std::vector<unsigned char> changed(248, 0x33);
    core->setPresetBlock(changed.data(), 248);
    core->setPresetBlock(nullptr, 0);
    std::vector<unsigned char> expected = defaultBlock();
    // Half-open byte ranges: 0 to 3 are rewritten, 4 to 19 keep 0x33. From 104 to the end nothing
    // is written either, so a reset after foreign data differs from a new module, whose bytes
    // there are 0.
    const std::pair<int, int> named[] = {{0, 4},  {20, 36}, {52, 72}, {88, 104}};   // fields the defaults write
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        bool written = false;
        for (const auto& [from, to] : named)
            written = written || (static_cast<int>(i) >= from && static_cast<int>(i) < to);
        if (!written)
            expected[i] = 0x33;
    }
    EXPECT_EQ(blockOf(*core), expected);
}

TYPED_TEST(SpeakerModuleTest, StoredBlocksOfOtherSizes)
{
    // Shorter: the defaults (older blocks are not taken). Longer: the defaults, then its first
    // 248 bytes.
    Rig<TypeParam> rig;
    std::vector<unsigned char> blob(8, 0);
    blob[0] = 0xD6;
    blob[1] = 0x07;
    std::vector<unsigned char> data(200, 0x44);
    blob.insert(blob.end(), data.begin(), data.end());
    auto shorter = rig.create("speaker_01");
    // Moves the bass off its default first; otherwise a preset call that did nothing would pass as
    // well.
    shorter->setFloat(150, 5.0f);
    shorter->setModulePreset(blob.data(), static_cast<int>(blob.size()), 10);
    EXPECT_EQ(blockOf(*shorter), defaultBlock());

    std::vector<unsigned char> longBlob(8, 0);
    std::vector<unsigned char> longData = defaultBlock();
    longData[88] = 0;   // bass 0 dB stays; a different type
    longData[0] = 6;
    // 348 bytes in all: the 100 bytes of 0x55 must be cut off and reach no field.
    longData.insert(longData.end(), 100, 0x55);
    longBlob.insert(longBlob.end(), longData.begin(), longData.end());
    auto longer = rig.create("speaker_01");
    longer->setModulePreset(longBlob.data(), static_cast<int>(longBlob.size()), 10);
    std::vector<unsigned char> expected = defaultBlock();
    expected[0] = 6;
    EXPECT_EQ(blockOf(*longer), expected);
}

TYPED_TEST(SpeakerModuleTest, TheModelChangesAtTheNextPreparationAndTheToneAtOnce)
{
    using T = TypeParam;
    Rig<T> rig;
    auto core = rig.create("speaker_01");
    auto* m = TestFixture::cast(core.get());
    m->prepare();
    const double rate = rig.engine.getSampleRate();
    const std::vector<double> in = ovxTestSignals::sine(3000.0, 0.5, rate, 4096);
    // The speaker type is taken over in prepare(), so the module is unprepared first to make it
    // load again.
    auto level = [&] {
        m->unprepare();
        m->prepare();
        return rms(run<T>(*m, in, 256, 2), 2048);
    };
    const double type4 = level();
    m->editableBlock().speaker.type = 8;   // the 15-inch: far less at 3 kHz
    // The block already says type 8, but the model still plays type 4, hence the same level within
    // 2 %.
    const double beforePrepare = rms(run<T>(*m, in, 256, 2), 2048);
    EXPECT_NEAR(beforePrepare, type4, 0.02 * type4);
    const double type8 = level();
    EXPECT_LT(type8, 0.5 * type4);
    // The treble adjustment is heard without a preparation.
    m->setFloat(152, 12.0f);
    // Measured against type8, the speaker now loaded. 12 dB is about four times the amplitude at
    // full effect; 1.5 times leaves room for the filter's slope at 3 kHz.
    const double brighter = rms(run<T>(*m, in, 256, 2), 2048);
    EXPECT_GT(brighter, 1.5 * type8);
}

TYPED_TEST(SpeakerModuleTest, AMissingModelFileLeavesTheResponseBandsOut)
{
    using T = TypeParam;
    Rig<T> rig;
    auto core = rig.create("speaker_01");
    auto* m = TestFixture::cast(core.get());
    // No model file exists for type 42: one message, every band off, and the module must still
    // pass sound.
    m->editableBlock().speaker.type = 42;
    m->prepare();
    EXPECT_EQ(rig.boxes.count(), 1u);
    for (bool on : m->model().m_bandOn)
        EXPECT_FALSE(on);
    const std::vector<double> out = run<T>(*m, ovxTestSignals::sine(500.0, 0.5, rig.engine.getSampleRate(), 4096), 128, 2);
    EXPECT_GT(rms(out, 2048), 1e-4);
    for (double v : out)
        ASSERT_TRUE(std::isfinite(v));
    // "None" is a file of its own: no bands, no message.
    rig.boxes.clear();
    // The boxes were cleared before this, so the count covers only the second preparation.
    m->editableBlock().speaker.type = 0;
    m->unprepare();
    m->prepare();
    EXPECT_EQ(rig.boxes.count(), 0u);
    for (bool on : m->model().m_bandOn)
        EXPECT_FALSE(on);
}

TYPED_TEST(SpeakerModuleTest, HostileGeometryGivesABoundedSound)
{
    using T = TypeParam;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Rig<T> rig;
    // NaN, both huge signs, zero and a subnormal, each in a fresh module so that no filter state
    // carries over from the value before.
    for (float v : {nan, 1e30f, -1e30f, 0.0f, 1e-40f})
    {
        SCOPED_TRACE(v);
        auto core = rig.create("speaker_01");
        auto* m = TestFixture::cast(core.get());
        speaker01PresetBlock& b = m->editableBlock();
        // All six lengths and angles take the bad value together, so any division or ratio between
        // them meets it on both sides.
        b.cabinet.width = b.cabinet.height = b.cabinet.depth = v;
        b.microphone.distance = b.microphone.position = b.microphone.angle = v;
        b.cabinet.speakerCount = 3;
        b.microphone.model = 99;
        m->prepare();
        const std::vector<double> out = run<T>(*m, ovxTestSignals::sine(200.0, 0.9, 48000.0, 4096), 256, 2);
        for (double x : out)
        {
            ASSERT_TRUE(std::isfinite(x));
            // The input peaks at 0.9, so the bound allows roughly elevenfold gain but no runaway.
            ASSERT_LT(std::fabs(x), 10.0);
        }
    }
}

} // namespace
