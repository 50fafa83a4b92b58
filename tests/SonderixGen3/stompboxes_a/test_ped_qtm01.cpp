// Tube distortion pedal: the block with its tube records, the derived gains at the defaults and at
// the worked settings, the Muffler kept above -1, the tweak pages, golden outputs and damaged blocks.

#include "ovxTweakPages.h"
#include "ped_qtm01.h"
#include "stompbox_test_support.h"

#include <cmath>

using namespace stompbox_test;

namespace
{
// Every test runs once for each type in ovxSampleTypes. The quality mode is derived from the
// sample type, so Pedal always names a matching pair and a test body that differs by mode branches
// on ovxQualityMode.
template <typename T>
class PedQtm01 : public ::testing::Test
{
protected:
    using Pedal = ped_qtm01<T, ovxQualityMode<T>>;

    // Tests that read derived values start here, while the ones that look at the bare block or the
    // reset create the module without preparing it. The caller owns the module and declares its
    // rig first, so the module is destroyed before the rig.
    std::unique_ptr<Pedal> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Pedal>("ped_qtm01");
        module->prepare();
        return module;
    }
};
TYPED_TEST_SUITE(PedQtm01, ovxSampleTypes);

// The divisor is part of the expected values: -0.5 dB gives 0.94387 here, while the exact decibel
// formula gives 0.94406. That gap is far wider than the 1e-6 tolerance of the check that uses it.
double dbGain(double db) { return std::exp(db / 8.656); }

// A tube record as the pedal stores it: the type's defaults, then 50 V, clip softness 1 and the
// stage's attenuation.
ovxBytes tubeRecord(int type, float attenuationDb)
{
    // The defaults are filled first and the three fields overwritten afterwards, since the other
    // order would lose them. The result is the record's full 180 bytes, so a comparison with a
    // slice of the block also covers fields the tests never name.
    ovxcTubeRecord record;
    ovxcTube3<float, 0>::setDefaultRecord(type, record);
    record.supplyVoltage = 50.0f;
    record.clipSoftness = 1.0f;
    record.attenuationDb = attenuationDb;
    ovxBytes bytes(180);
    record.writeTo(bytes.data());
    return bytes;
}
}  // namespace

// The module is deliberately left unprepared, so these bytes come from its construction alone. The
// offsets are literal because the layout itself is under test: a field that moves inside the block
// fails here even if its value is right.
TYPED_TEST(PedQtm01, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Pedal>("ped_qtm01");
    const ovxBytes block = ovxPresetBlockOf(*module);
    ASSERT_EQ(block.size(), 1144u);
    struct Record
    {
        std::size_t at;
        float frequency, gainDb, q;
        std::int32_t type;
    };
    // A filter record takes 36 bytes, of which the first 20 are checked: three floats, a float
    // that is 0 and the type. The second record starts at 40 and not at 36 because the Gain knob's
    // float lies between the first two.
    for (const Record& r : {Record{0, 723.0f, 0.0f, 0.5f, 5}, Record{40, 2323.0f, 0.0f, 0.25f, 1},
                            Record{76, 5.0f, 0.0f, 0.5f, 5}, Record{112, 2340.0f, 4.0f, 0.25f, 1}})
    {
        SCOPED_TRACE(r.at);
        EXPECT_EQ(ovxFloatAt(block, r.at), r.frequency);
        EXPECT_EQ(ovxFloatAt(block, r.at + 4), r.gainDb);
        EXPECT_EQ(ovxFloatAt(block, r.at + 8), r.q);
        EXPECT_EQ(ovxFloatAt(block, r.at + 12), 0.0f);
        EXPECT_EQ(ovxIntAt(block, r.at + 16), r.type);
    }
    // Single values between the records: Gain at 36, then the tone stack's three knobs from 148
    // and its type at 164. That type is the 3 which the next test expects in the tone stack after
    // a prepare.
    EXPECT_EQ(ovxFloatAt(block, 36), 3.0f);
    EXPECT_EQ(ovxFloatAt(block, 148), 5.0f);
    EXPECT_EQ(ovxFloatAt(block, 152), 5.0f);
    EXPECT_EQ(ovxFloatAt(block, 156), 5.0f);
    EXPECT_EQ(ovxIntAt(block, 160), 0);
    EXPECT_EQ(ovxIntAt(block, 164), 3);
    // Level is at 296. Records of 76 bytes start at 300, 376 and 1000, each with two leading
    // words, an integer and a 64-byte tail. Muffler and Cool follow at 452 and 456.
    EXPECT_EQ(ovxFloatAt(block, 296), 0.0f);
    EXPECT_EQ(ovxFloatAt(block, 300), 1.5f);
    EXPECT_EQ(ovxFloatAt(block, 304), 0.5f);
    EXPECT_EQ(ovxIntAt(block, 308), 2);
    EXPECT_EQ(ovxFloatAt(block, 376), 4.5f);
    EXPECT_EQ(ovxFloatAt(block, 380), 0.5f);
    EXPECT_EQ(ovxIntAt(block, 384), 0);
    EXPECT_EQ(ovxFloatAt(block, 452), 2.0f);
    EXPECT_EQ(ovxFloatAt(block, 456), 0.5f);
    // The three tube records lie back to back, 180 bytes each: 460 to 640, 640 to 820 and 820 to
    // 1000. They differ in tube type and attenuation only.
    EXPECT_EQ(ovxBytes(block.begin() + 460, block.begin() + 640), tubeRecord(2, -6.0f));
    EXPECT_EQ(ovxBytes(block.begin() + 640, block.begin() + 820), tubeRecord(2, -3.0f));
    EXPECT_EQ(ovxBytes(block.begin() + 820, block.begin() + 1000), tubeRecord(1, -7.0f));
    EXPECT_EQ(ovxIntAt(block, 1000), 0);
    EXPECT_EQ(ovxFloatAt(block, 1004), 0.5f);
    EXPECT_EQ(ovxIntAt(block, 1008), 1);
    EXPECT_EQ(ovxFloatAt(block, 1076), 100.0f);
    EXPECT_TRUE(std::all_of(block.begin() + 1080, block.end(), [](unsigned char b) { return b == 0; }));
    // The module reports its defaults before it was ever prepared.
    float read = 0.0f;
    EXPECT_TRUE(module->getFloat(OVX_PARAM_QTM01_MUFFLER, &read));
    EXPECT_EQ(read, 2.0f);
}

TYPED_TEST(PedQtm01, DerivedGainsAtTheDefaults)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    // Drive is a tenth of the Gain knob, so the default 3 gives 0.3. The input and output corners
    // fall by 250 Hz for each unit of gain: 8500 - 3 * 250 = 7750.
    EXPECT_NEAR(module->driveScale, 0.3, 1e-7);
    EXPECT_NEAR(module->inputLowPass.frequency, 7750.0, 1e-3);
    EXPECT_NEAR(module->outputLowPass.frequency, 7750.0, 1e-3);
    EXPECT_NEAR(module->interStageLowPass.frequency, 5000.0, 1e-3);
    EXPECT_NEAR(module->outputScale, 0.0992, 1e-4);
    EXPECT_EQ(module->wet, TypeParam(1));
    EXPECT_EQ(module->dry, TypeParam(0));
    // The drive is (Muffler + 1) / 10, so the default 2 gives 0.3. The gain after the transformer
    // is its reciprocal, 3.3333, which takes the drive back out of a quiet signal.
    EXPECT_NEAR(module->transformerDrive, 0.3, 1e-7);
    EXPECT_NEAR(module->transformerRestore, 3.3333, 1e-4);
    // Cool stands at 0.5 here. The peak gets 1.5 times the knob in dB and is lowered by the knob's
    // own value in dB, while the two shelves get 0.5 and -0.25 times the knob.
    EXPECT_NEAR(module->coolPeak.gainDb, 0.75, 1e-6);
    EXPECT_NEAR(module->coolPeak.level, dbGain(-0.5), 1e-6);
    EXPECT_NEAR(module->coolPeak.frequency, 550.0, 1e-3);
    EXPECT_NEAR(module->coolPeak.q, 0.35, 1e-6);
    EXPECT_NEAR(module->coolShelf.gainDb, 0.25, 1e-6);
    EXPECT_NEAR(module->topShelf.gainDb, -0.125, 1e-6);
    EXPECT_EQ(module->tonestack.record.typeId, 3);
    EXPECT_NEAR(module->tubes[0].m_record.supplyVoltage, 50.0f, 0.0);
    EXPECT_NEAR(module->tubes[2].m_record.attenuationDb, -7.0f, 0.0);
    // Index 3 is the record at byte 112 of the block, the one the post-filter tweak page edits.
    EXPECT_NEAR(module->postFilters[3].frequency, 2340.0, 1e-3);
}

TYPED_TEST(PedQtm01, KnobsAtTheirWorkedValues)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    // The module is not prepared again between the steps, so each setFloat has to update both
    // corners and the drive by itself.
    for (auto [gain, corner] : {std::pair{0.0f, 8500.0}, std::pair{3.0f, 7750.0}, std::pair{10.0f, 6000.0}})
    {
        module->setFloat(OVX_PARAM_QTM01_GAIN, gain);
        EXPECT_NEAR(module->inputLowPass.frequency, corner, 1e-3) << gain;
        EXPECT_NEAR(module->outputLowPass.frequency, corner, 1e-3) << gain;
        EXPECT_NEAR(module->driveScale, 0.1 * gain, 1e-6);
    }
    // Level scales the 0.0992 of level 0 by e^(dB / 8.656). At 32 dB that factor is about 40.3,
    // which gives 4.0; at -32 dB it is about 0.0248, which gives 0.00246.
    module->setFloat(OVX_PARAM_QTM01_LEVEL, -32.0f);
    EXPECT_NEAR(module->outputScale, 0.00246, 1e-5);
    module->setFloat(OVX_PARAM_QTM01_LEVEL, 32.0f);
    EXPECT_NEAR(module->outputScale, 4.0001, 1e-3);
    // Cool 0 has to be exactly neutral, with 0 dB in each filter and a level of 1, so these checks
    // use equality and no tolerance.
    module->setFloat(OVX_PARAM_QTM01_COOL, 0.0f);
    EXPECT_EQ(module->coolPeak.gainDb, TypeParam(0));
    EXPECT_EQ(module->coolPeak.level, TypeParam(1));
    EXPECT_EQ(module->coolShelf.gainDb, TypeParam(0));
    EXPECT_EQ(module->topShelf.gainDb, TypeParam(0));
    module->setFloat(OVX_PARAM_QTM01_TREBLE, 2.0f);
    EXPECT_EQ(module->tonestack.record.treble, 2.0f);
}

// Mix 0 at level 0: -0.992 times the input (the clean part is the input, subtracted).
TYPED_TEST(PedQtm01, MixZeroGivesTheInvertedInput)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    module->setFloat(OVX_PARAM_QTM01_MIX, 0.0f);
    const auto in = ovxTestSignals::pluck(82.4, 0.5, 48000.0, 3000);
    const auto out = ovxRunModule(*module, in);
    EXPECT_NEAR(10.0 * double(module->outputScale), 0.992, 1e-3);
    // Input and output are compared at the same index, so the clean path may not add any delay.
    // The input is cast to the sample type first, so that rounding to that type does not count as
    // an error.
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(double(out[i]), -double(TypeParam(in[i])) * 10.0 * double(module->outputScale), 1e-6) << i;
}

// Gain 0: the second stage receives silence, so with Mix 100 the pedal falls silent once its stages
// have settled.
TYPED_TEST(PedQtm01, GainZeroSilencesTheDistortedPath)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    module->setFloat(OVX_PARAM_QTM01_GAIN, 0.0f);
    // The higher quality mode runs at four times the host rate, so it needs four times the samples
    // to settle for the same second. The output of this silent run is dropped; only the state it
    // leaves matters.
    const std::size_t n = ovxQualityMode<TypeParam> ? 4 * 48000 : 48000;
    ovxRunModule(*module, std::vector<double>(n, 0.0));
    const auto out = ovxRunModule(*module, ovxTestSignals::sine(220.0, 0.5, 48000.0, 4800));
    for (auto v : out)
        ASSERT_LT(std::fabs(double(v)), 1e-4);
}

// The Muffler is kept to its knob's 0..10, so the drive into the transformer never reaches 0 and
// the make-up gain after it stays bounded, whatever a preset holds.
TYPED_TEST(PedQtm01, MufflerNeverReachesMinusOne)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    // Unclamped, -1 would give a drive of 0 and an infinite make-up gain, and -0.999 a make-up
    // gain of 10000. Held to 0, each value gives (0 + 1) / 10 = 0.1 and its reciprocal 10.
    for (float muffler : {-1.0f, -1e30f, -5.0f, -0.999f})
    {
        SCOPED_TRACE(muffler);
        module->setFloat(OVX_PARAM_QTM01_MUFFLER, muffler);
        EXPECT_NEAR(module->transformerDrive, 0.1, 1e-7);
        EXPECT_NEAR(module->transformerRestore, 10.0, 1e-5);
        // The clamp applies to the derived gains only. The block keeps the number as it was set,
        // so saving a preset does not change it.
        EXPECT_EQ(module->presetBlock().muffler, muffler);
    }
    // Muffler 9 gives (9 + 1) / 10 = 1. The sound is run on the same module that took the
    // out-of-range values, so anything non-finite they had left in its state would show up here.
    module->setFloat(OVX_PARAM_QTM01_MUFFLER, 9.0f);
    EXPECT_NEAR(module->transformerDrive, 1.0, 1e-7);
    const auto out = ovxRunModule(*module, ovxTestSignals::sine(110.0, 0.8, 48000.0, 4800));
    for (auto v : out)
        ASSERT_TRUE(std::isfinite(double(v)));
}

TYPED_TEST(PedQtm01, ParametersStoreRawValuesAndReadSanitisedOnes)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    // A NaN stays in the block, but both getFloat and the tone stack see 0.5. That is the
    // replacement for an unusable number and not the knob's default, which is 5.
    module->setFloat(OVX_PARAM_QTM01_MID, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(module->presetBlock().tonestack.middle));
    float read = 0.0f;
    EXPECT_TRUE(module->getFloat(OVX_PARAM_QTM01_MID, &read));
    EXPECT_EQ(read, 0.5f);
    EXPECT_EQ(module->tonestack.record.middle, 0.5f);
    // 1e-40 is a denormal float. It has to count as exactly 0, hence the equality.
    module->setFloat(OVX_PARAM_QTM01_GAIN, 1e-40f);
    EXPECT_EQ(module->driveScale, TypeParam(0));
    // These ids do not belong to the pedal. A refused read must leave the caller's variable alone,
    // which the 6 put there beforehand makes visible.
    for (int id : {235, 240, 242, 1, 28})
    {
        read = 6.0f;
        EXPECT_FALSE(module->getFloat(id, &read)) << id;
        EXPECT_EQ(read, 6.0f);
        EXPECT_FALSE(module->setFloat(id, 1.0f)) << id;
    }
}

// The reset writes the listed defaults; other bytes (the tone stack's word at record byte 12, the
// records' further bytes, the spare records' tails) keep what they held.
TYPED_TEST(PedQtm01, ResetWritesOnlyTheListedDefaults)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Pedal>("ped_qtm01");
    const ovxBytes defaults = ovxPresetBlockOf(*module);
    // Filling the block with one nonzero pattern first tells the bytes the reset writes from those
    // it skips. In a fresh module the skipped tails may already be zero and the difference could
    // not be seen. A null block of size 0 asks for the reset.
    module->setPresetBlock(ovxBytes(1144, 0x6b).data(), 1144);
    module->setPresetBlock(nullptr, 0);
    const ovxBytes reset = ovxPresetBlockOf(*module);
    auto kept = [&](std::size_t from, std::size_t to) {
        return std::all_of(reset.begin() + static_cast<std::ptrdiff_t>(from), reset.begin() + static_cast<std::ptrdiff_t>(to),
                           [](unsigned char b) { return b == 0x6b; });
    };
    auto restored = [&](std::size_t from, std::size_t to) {
        return std::equal(reset.begin() + static_cast<std::ptrdiff_t>(from), reset.begin() + static_cast<std::ptrdiff_t>(to),
                          defaults.begin() + static_cast<std::ptrdiff_t>(from));
    };
    // In a filter record the reset writes the 20 bytes of its five fields and leaves the other 16.
    // The next range starts at 36 so that it takes in the Gain knob ahead of the second record.
    EXPECT_TRUE(restored(0, 20) && kept(20, 36));
    EXPECT_TRUE(restored(36, 60) && kept(60, 76));
    EXPECT_TRUE(restored(148, 160) && kept(160, 164) && restored(164, 168) && kept(168, 296));
    EXPECT_TRUE(restored(296, 312) && kept(312, 376));
    // This range runs from Muffler through all three tube records, which are rewritten whole, and
    // on to the 12 leading bytes of the record at 1000, whose tail is kept.
    EXPECT_TRUE(restored(452, 1000) && restored(1000, 1012) && kept(1012, 1076));
    EXPECT_TRUE(restored(1076, 1080) && kept(1080, 1144));
}

TYPED_TEST(PedQtm01, TweakPagesStandInARow)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    tweakModuleDialog dialog;
    ASSERT_TRUE(module->buildTweakPages(&dialog));
    const auto& pages = dialog.pages();
    ASSERT_EQ(pages.size(), 10u);
    // The filter page's kind depends on the sample type because the page holds a pointer to the
    // live filter, and the float and double filters have separate pointers.
    const int filterKind = ovxQualityMode<TypeParam> ? OVX_TWEAK_GENFILTER_DOUBLE : OVX_TWEAK_GENFILTER_FLOAT;
    struct Page
    {
        int kind;
        const char* caption;
        const char* picture;
    };
    const Page expected[10] = {
        {OVX_TWEAK_TUBE, "Input stage tube", "tweak_tube_v2.png"},
        {OVX_TWEAK_PICTURE, "", "tweak_arrow_right.png"},
        {OVX_TWEAK_PICTURE, "", "tweak_gain.png"},
        {OVX_TWEAK_PICTURE, "", "tweak_arrow_right.png"},
        {OVX_TWEAK_TUBE, "Distortion stage tube", "tweak_tube_v2.png"},
        {OVX_TWEAK_TUBE, "Distortion stage tube", "tweak_tube_v2.png"},
        {OVX_TWEAK_PICTURE, "", "tweak_arrow_right.png"},
        {OVX_TWEAK_TONESTACK, "Tonestack", "tweak_tonestack.png"},
        {OVX_TWEAK_PICTURE, "", "tweak_arrow_right.png"},
        {filterKind, "Post filter", "tweak_genfilter.png"},
    };
    for (std::size_t i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].kind, expected[i].kind);
        EXPECT_EQ(pages[i].caption, expected[i].caption);
        EXPECT_EQ(pages[i].picture, expected[i].picture);
        EXPECT_EQ(pages[i].column, static_cast<int>(i));
    }
    // The cast only serves to compare addresses; nothing is written through it. The pages must
    // point into the module's own block, since an edit made on a copy would never reach the
    // preset.
    auto& block = const_cast<PED_QTM01_DATA&>(module->presetBlock());
    EXPECT_EQ(pages[0].tubeRecord, &block.tube1);
    EXPECT_EQ(pages[0].tube, static_cast<Sn_ovxcTube*>(&module->tubes[0]));
    EXPECT_EQ(pages[5].tubeRecord, &block.tube3);
    EXPECT_EQ(pages[7].tonestackRecord, &block.tonestack);
    // The post-filter page edits record 4 and the filter built from it.
    EXPECT_EQ(pages[9].filterRecord, &block.filter4);
    // The branch has to be chosen at compile time: the two page pointers have different types, and
    // only one of them can be compared with this module's filter.
    if constexpr (ovxQualityMode<TypeParam> == 1)
        EXPECT_EQ(pages[9].doubleFilter, &module->postFilters[3]);
    else
        EXPECT_EQ(pages[9].floatFilter, &module->postFilters[3]);
}

TYPED_TEST(PedQtm01, BlockSurvivesProgramChunkAndBank)
{
    Rig<TypeParam> rig(48000.0f);
    ovxBytes block = ovxPresetBlockOf(*rig.template create<typename TestFixture::Pedal>("ped_qtm01"));
    // The tail gets a running pattern, 56 at byte 1080 up to 119 at the end, so lost, cleared or
    // shifted bytes would all be noticed.
    for (std::size_t i = 1080; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i);
    ovxPutFloat(block, 36, 6.5f);
    ovxPutFloat(block, 152, 8.0f);
    ovxPutFloat(block, 296, -6.0f);
    ovxPutFloat(block, 452, 4.0f);
    ovxPutFloat(block, 456, 2.0f);
    ovxPutFloat(block, 460 + 40, 120.0f);  // tube 1 at 120 V
    ovxPutFloat(block, 1076, 90.0f);
    ovxPutInt(block, 1008, 77);  // a spare record's value, carried only
    expectBlockSurvivesChunkAndBank<TypeParam>("ped_qtm01", block);
}

// Golden: the default pedal, then gain 7, bass 6, mid 4, treble 7, level 6 dB, muffler 5, cool 3
// and mix 85.
TYPED_TEST(PedQtm01, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("ped_qtm01", "", nullptr));
    // The second run moves every knob off its default. With Mix at 85 it also brings in the clean
    // path, which has a gain of 0 in the default run.
    EXPECT_TRUE(matchesGolden<TypeParam>("ped_qtm01", "set", [](Module<TypeParam>& m) {
        m.setFloat(OVX_PARAM_QTM01_GAIN, 7.0f);
        m.setFloat(OVX_PARAM_QTM01_BASS, 6.0f);
        m.setFloat(OVX_PARAM_QTM01_MID, 4.0f);
        m.setFloat(OVX_PARAM_QTM01_TREBLE, 7.0f);
        m.setFloat(OVX_PARAM_QTM01_LEVEL, 6.0f);
        m.setFloat(OVX_PARAM_QTM01_MUFFLER, 5.0f);
        m.setFloat(OVX_PARAM_QTM01_COOL, 3.0f);
        m.setFloat(OVX_PARAM_QTM01_MIX, 85.0f);
    }));
}

TYPED_TEST(PedQtm01, HostileBlocksGiveFiniteBoundedSound)
{
    // The knobs, the four filter records, the tone stack's knobs and type, and the fields of the
    // tube records that drive a curve or a gain.
    std::vector<std::size_t> offsets = {36, 296, 452, 456, 1076, 148, 152, 156, 164};
    // Five 4-byte fields in each of four records add 20 offsets to the nine listed above.
    for (std::size_t record : {0u, 40u, 76u, 112u})
        for (std::size_t field = 0; field < 20; field += 4)
            offsets.push_back(record + field);
    // Fields are counted from the start of each tube record: field 40 of the record at 640 is byte
    // 680, the second tube's supply voltage.
    for (std::size_t tube : {460u, 640u, 820u})
        for (std::size_t field : {0u, 4u, 8u, 12u, 16u, 24u, 40u, 48u, 60u, 80u, 84u, 88u, 92u, 96u, 112u, 116u, 128u, 132u})
            offsets.push_back(tube + field);
    // A tube record's attenuation or headroom is held to +-120 dB by the stage itself: at +120 dB the
    // third stage drives the transformer a million times harder, which its saturation keeps finite
    // but far above full scale.
    expectHostileBlocksStayFinite<TypeParam>("ped_qtm01", offsets, 1e6);
}
