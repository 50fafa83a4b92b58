// Diode overdrive: gains and mix at their worked values, the tone curve, the two id families of bass
// and mid, the germanium switch, the guard words and what the destructor does with them, the block,
// golden outputs and damaged blocks.

#include "ovxTraceCapture.h"
#include "ped_dravel.h"
#include "stompbox_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

using namespace stompbox_test;

namespace
{
template <typename T>
class PedDravel : public ::testing::Test
{
protected:
    using Drive = ped_dravel<T, ovxQualityMode<T>>;

    std::unique_ptr<Drive> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Drive>("ped_dravel");
        module->prepare();
        return module;
    }

    // Prepared, and with `driven` at a driven setting with the mix and the mid moved.
    std::unique_ptr<Drive> prepared(Rig<T>& rig, bool driven)
    {
        auto module = prepared(rig);
        if (driven)
        {
            module->setFloat(OVX_PARAM_DRAVEL_DRIVE, 7.0f);
            module->setFloat(OVX_PARAM_DRAVEL_TONE, 3.0f);
            module->setFloat(OVX_PARAM_DRAVEL_MIX, 70.0f);
            module->setFloat(OVX_PARAM_DRAVEL_MID_DB, -2.0f);
        }
        return module;
    }
};
TYPED_TEST_SUITE(PedDravel, ovxSampleTypes);

double dbGain(double db) { return std::exp(db / 8.656); }
}  // namespace

TYPED_TEST(PedDravel, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Drive>("ped_dravel");
    ovxBytes expected(92, 0);
    ovxPutFloat(expected, 0, 2.0f);
    ovxPutFloat(expected, 4, 5.0f);
    ovxPutFloat(expected, 16, 100.0f);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
    EXPECT_EQ(module->maxChannels(), 1);
}

TYPED_TEST(PedDravel, TheDefaultPresetAfterPrepare)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    EXPECT_EQ(module->inputGain, TypeParam(30));
    EXPECT_NEAR(module->outputGain, 0.148645, 1e-6);
    EXPECT_EQ(module->wet, TypeParam(1));
    EXPECT_EQ(module->dry, TypeParam(0));
    EXPECT_NEAR(module->toneFilter.frequency, 36.0, 1e-4);
    EXPECT_EQ(module->toneFilter.gainDb, TypeParam(0));
    EXPECT_EQ(module->toneFilter.type, OVX_FILTER_HIGH_SHELF);
    EXPECT_NEAR(module->toneFilter.slope, 1.0, 1e-9);
    EXPECT_EQ(module->inputFilter.frequency, TypeParam(720.4840087890625));
    EXPECT_EQ(module->clipFilter.frequency, TypeParam(723.4310302734375));
    EXPECT_NEAR(module->bassFilter.frequency, 190.0, 1e-4);
    EXPECT_NEAR(module->midFilter.frequency, 450.0, 1e-4);
    EXPECT_NEAR(module->midFilter.q, 0.5, 1e-7);
    EXPECT_NEAR(module->diode.m_threshold, 0.48, 1e-7);
}

// The tone curve: flat at 5, the shelf at 3200 Hz with -14 or +14 dB at the ends, held beyond them.
TYPED_TEST(PedDravel, ToneCurveAtItsWorkedValues)
{
    struct Case
    {
        float tone;
        double frequency, gainDb, tolerance;
    };
    const Case cases[] = {
        {5.0f, 36.0, 0.0, 1e-4},     {0.0f, 3200.0, -14.0, 1e-3}, {10.0f, 3200.0, 14.0, 1e-3},
        {7.5f, 699.4, 5.0, 0.1},      {12.0f, 3200.0, 14.0, 1e-3}, {-5.0f, 3200.0, -14.0, 1e-3},
        {2.5f, 699.4, -5.0, 0.1},
    };
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tone);
        EXPECT_TRUE(module->setFloat(c.tone < 6 ? OVX_PARAM_DRAVEL_TONE : OVX_PARAM_DRAVEL_TONE_OLD, c.tone));
        EXPECT_NEAR(module->toneFilter.frequency, c.frequency, c.tolerance * std::max(1.0, c.frequency / 10));
        EXPECT_NEAR(module->toneFilter.gainDb, c.gainDb, c.tolerance * 10);
    }
}

TYPED_TEST(PedDravel, GainsFollowDriveVolumeAndMix)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    // Raising the drive by 4 lowers the output by 1 dB and writes the volume back sanitised.
    module->setFloat(OVX_PARAM_DRAVEL_VOLUME, 1e-40f);
    module->setFloat(OVX_PARAM_DRAVEL_DRIVE, 6.0f);
    EXPECT_EQ(module->inputGain, TypeParam(70));
    EXPECT_NEAR(module->outputGain, dbGain(-17.5), 1e-6);
    EXPECT_EQ(module->presetBlock().volume, 0.0f);
    module->setFloat(OVX_PARAM_DRAVEL_DRIVE_OLD, 10.0f);
    EXPECT_EQ(module->inputGain, TypeParam(110));
    module->setFloat(OVX_PARAM_DRAVEL_VOLUME_OLD, 8.0f);
    EXPECT_NEAR(module->outputGain, dbGain(8.0 - 16.0 - 2.5), 1e-6);
    // The silence value mutes.
    module->setFloat(OVX_PARAM_DRAVEL_VOLUME, -3.4028235e38f);
    EXPECT_EQ(module->outputGain, TypeParam(0));

    module->setFloat(OVX_PARAM_DRAVEL_MIX, 50.0f);
    EXPECT_NEAR(module->wet, 0.5, 1e-7);
    EXPECT_NEAR(module->dry, 0.5, 1e-7);

    // A NaN drive: stored as NaN, read and used as 0.5; a prepare writes 0.5 back.
    module->setFloat(OVX_PARAM_DRAVEL_DRIVE, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(module->presetBlock().drive));
    float read = 0.0f;
    EXPECT_TRUE(module->getFloat(OVX_PARAM_DRAVEL_DRIVE_OLD, &read));
    EXPECT_EQ(read, 0.5f);
    EXPECT_EQ(module->inputGain, TypeParam(15));
    module->unprepare();
    module->prepare();
    EXPECT_EQ(module->presetBlock().drive, 0.5f);
}

// Mix 0: the output is 10 times the input times the output gain, whatever tone, bass, mid and the
// switch do.
TYPED_TEST(PedDravel, MixZeroPassesTheDryPathOnly)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    module->setFloat(OVX_PARAM_DRAVEL_MIX, 0.0f);
    module->setFloat(OVX_PARAM_DRAVEL_TONE, 9.0f);
    module->setFloat(OVX_PARAM_DRAVEL_BASS, 10.0f);
    module->setBool(OVX_PARAM_DRAVEL_GERMANIUM, true);
    const auto in = ovxTestSignals::pluck(196.0, 0.6, 48000.0, 4000);
    const auto out = ovxRunModule(*module, in);
    const double factor = 10.0 * double(module->outputGain);
    EXPECT_NEAR(factor, 1.4865, 1e-4);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(double(out[i]), double(TypeParam(in[i])) * factor, 1e-6) << i;
}

TYPED_TEST(PedDravel, BassAndMidAnswerADbIdAndAKnobId)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    float read = 0.0f;
    module->setFloat(OVX_PARAM_DRAVEL_BASS, 5.0f);
    EXPECT_EQ(module->presetBlock().bassDb, 0.0f);
    EXPECT_TRUE(module->getFloat(OVX_PARAM_DRAVEL_BASS, &read));
    EXPECT_EQ(read, 5.0f);
    EXPECT_TRUE(module->getFloat(OVX_PARAM_DRAVEL_BASS_DB, &read));
    EXPECT_EQ(read, 0.0f);
    module->setFloat(OVX_PARAM_DRAVEL_BASS, 0.0f);
    EXPECT_EQ(module->presetBlock().bassDb, -8.0f);
    EXPECT_NEAR(module->bassFilter.gainDb, -8.0, 1e-6);
    module->setFloat(OVX_PARAM_DRAVEL_MID_DB, 4.0f);
    EXPECT_TRUE(module->getFloat(OVX_PARAM_DRAVEL_MID, &read));
    EXPECT_EQ(read, 7.5f);
    EXPECT_NEAR(module->midFilter.gainDb, 4.0, 1e-6);
    // A stored gain beyond the controls' +-24 dB is held there.
    module->setFloat(OVX_PARAM_DRAVEL_MID_DB, 900.0f);
    EXPECT_NEAR(module->midFilter.gainDb, 24.0, 1e-6);
    EXPECT_EQ(module->presetBlock().midDb, 900.0f);
}

TYPED_TEST(PedDravel, GermaniumSwitchReplacesTheDiodeAtOnce)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const TypeParam siliconAtOne = module->diode.process(TypeParam(1));
    EXPECT_TRUE(module->setBool(OVX_PARAM_DRAVEL_GERMANIUM, true));
    EXPECT_EQ(module->presetBlock().germanium, 2006);
    EXPECT_NEAR(module->diode.m_threshold, 0.07, 1e-7);
    EXPECT_LT(module->diode.process(TypeParam(1)), siliconAtOne);
    bool on = false;
    EXPECT_TRUE(module->getBool(OVX_PARAM_DRAVEL_GERMANIUM, &on));
    EXPECT_TRUE(on);
    module->setBool(OVX_PARAM_DRAVEL_GERMANIUM, false);
    EXPECT_EQ(module->presetBlock().germanium, 0);
    EXPECT_EQ(module->diode.process(TypeParam(1)), siliconAtOne);

    // A stored word other than 2006 reads as off and selects the silicon diode.
    ovxBytes block = ovxPresetBlockOf(*module);
    ovxPutInt(block, 12, 1);
    module->setPresetBlock(block.data(), 92);
    module->unprepare();
    module->prepare();
    EXPECT_TRUE(module->getBool(OVX_PARAM_DRAVEL_GERMANIUM, &on));
    EXPECT_FALSE(on);
    EXPECT_NEAR(module->diode.m_threshold, 0.48, 1e-7);
}

// The clipper gives nothing at 0, and an input above the table's 30 continues its last straight
// line, so it never clips flat.
TYPED_TEST(PedDravel, TheClipperCurveContinuesBeyondItsTable)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    EXPECT_EQ(module->diode.process(TypeParam(0)), TypeParam(0));
    const TypeParam at30 = module->diode.process(TypeParam(29.99));
    const TypeParam at40 = module->diode.process(TypeParam(40));
    const TypeParam at50 = module->diode.process(TypeParam(50));
    EXPECT_GT(at40, at30);
    EXPECT_NEAR(double(at50 - at40), double(at40 - at30) * 10.0 / 10.01, 1e-5);
}

TYPED_TEST(PedDravel, ShortBlocksReplaceOnlyTheirBytes)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Drive>("ped_dravel");
    const ovxBytes before = ovxPresetBlockOf(*module);
    ovxBytes part(8);
    ovxPutFloat(part, 0, 9.0f);
    ovxPutFloat(part, 4, 1.0f);
    module->setPresetBlock(part.data(), 8);
    ovxBytes expected = before;
    std::copy(part.begin(), part.end(), expected.begin());
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
    // The reset writes the seven fields and keeps the reserved bytes.
    ovxBytes marked(92, 0x33);
    module->setPresetBlock(marked.data(), 92);
    module->setPresetBlock(nullptr, 0);
    const ovxBytes reset = ovxPresetBlockOf(*module);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 28, reset.begin()));
    EXPECT_TRUE(std::all_of(reset.begin() + 28, reset.end(), [](unsigned char b) { return b == 0x33; }));
}

// A corrupt guard word found when the module is deleted goes to the session log; no box appears.
TYPED_TEST(PedDravel, ACorruptGuardFoundOnDeletionIsLoggedWithoutABox)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Drive>("ped_dravel");
    module->prepare();
    module->m_guardEnd = 0x12345678u;
    rig.boxes.clear();
    ovxTraceCapture trace;
    module.reset();
    EXPECT_TRUE(trace.contains("pCheckGuardBytes03 != OVX_GUARD_BYTES => 0x12345678"));
    EXPECT_TRUE(trace.contains("had corrupt guard bytes when it was deleted"));
    EXPECT_EQ(rig.boxes.count(), 0u);

    // Intact guards say nothing; the core's checks elsewhere still show their box.
    auto intact = rig.template create<typename TestFixture::Drive>("ped_dravel");
    trace.clear();
    intact.reset();
    EXPECT_FALSE(trace.contains("corrupt guard bytes"));
    auto corrupt = rig.template create<typename TestFixture::Drive>("ped_dravel");
    corrupt->m_guardStart = 0;
    corrupt->prepare();
    EXPECT_EQ(rig.boxes.count(), 1u);
    corrupt->m_guardStart = OVX_GUARD_BYTES;
}

TYPED_TEST(PedDravel, BlockSurvivesProgramChunkAndBank)
{
    ovxBytes block(92);
    for (std::size_t i = 28; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(5 * i + 3);
    ovxPutFloat(block, 0, 4.0f);
    ovxPutFloat(block, 4, 6.5f);
    ovxPutFloat(block, 8, -3.0f);
    ovxPutInt(block, 12, 2006);
    ovxPutFloat(block, 16, 80.0f);
    ovxPutFloat(block, 20, 2.4f);
    ovxPutFloat(block, 24, -1.6f);
    expectBlockSurvivesChunkAndBank<TypeParam>("ped_dravel", block);
}

// Golden: the default pedal, then drive 7, tone 3, germanium, mix 70, bass +4 dB and mid -2 dB.
TYPED_TEST(PedDravel, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("ped_dravel", "", nullptr));
    EXPECT_TRUE(matchesGolden<TypeParam>("ped_dravel", "set", [](Module<TypeParam>& m) {
        m.setFloat(OVX_PARAM_DRAVEL_DRIVE, 7.0f);
        m.setFloat(OVX_PARAM_DRAVEL_TONE, 3.0f);
        m.setBool(OVX_PARAM_DRAVEL_GERMANIUM, true);
        m.setFloat(OVX_PARAM_DRAVEL_MIX, 70.0f);
        m.setFloat(OVX_PARAM_DRAVEL_BASS_DB, 4.0f);
        m.setFloat(OVX_PARAM_DRAVEL_MID_DB, -2.0f);
    }));
}

// Two channels at once (the module set to stereo) give each channel the bits it gets alone, in
// blocks of every length around the module's run, at the default and at a driven setting.
TYPED_TEST(PedDravel, TwoChannelsGiveEachChannelItsOwnBits)
{
    using T = TypeParam;
    const std::vector<double> signal = goldenSignal();
    for (const bool driven : {false, true})
    {
        SCOPED_TRACE(driven ? "driven" : "defaults");
        Rig<T> rig(48000.0f);
        auto stereo = this->prepared(rig, driven);
        auto left = this->prepared(rig, driven);
        auto right = this->prepared(rig, driven);
        ovxcSampleBuffer<T> both[2], one[2];
        for (auto* buffers : {both, one})
            for (int c = 0; c < 2; ++c)
                buffers[c].grow(300);
        std::size_t at = 0;
        for (const int frames : {1, 3, 64, 65, 128, 300, 256, 17, 100})
        {
            for (int i = 0; i < frames; ++i, ++at)
            {
                both[0].data[i] = one[0].data[i] = static_cast<T>(signal[at % signal.size()]);
                both[1].data[i] = one[1].data[i] = static_cast<T>(-0.7 * signal[(at * 7 + 11) % signal.size()]);
            }
            stereo->processBlock(both, frames, 2);
            left->processBlock(&one[0], frames, 1);
            right->processBlock(&one[1], frames, 1);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < frames; ++i)
                    ASSERT_EQ(both[c].data[i], one[c].data[i])
                        << "channel " << c << ", frame " << i << " of " << frames;
        }
    }
}

// A signal cut into blocks whose lengths are not multiples of four (so that the module's runs end
// part way through a register of four samples) gives the bits it gives in whole blocks of 256, at
// the default and at a driven setting.
TYPED_TEST(PedDravel, BlocksOfAnyLengthGiveTheSameBits)
{
    using T = TypeParam;
    const std::vector<double> signal = goldenSignal();
    for (const bool driven : {false, true})
    {
        SCOPED_TRACE(driven ? "driven" : "defaults");
        Rig<T> rig(48000.0f);
        auto whole = this->prepared(rig, driven);
        auto cut = this->prepared(rig, driven);
        constexpr int kFrames = 4 * 256;
        std::vector<T> a(kFrames), b(kFrames);
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = b[i] = static_cast<T>(signal[i % signal.size()]);
        ovxcSampleBuffer<T> buffer;
        buffer.grow(256);
        // The blocks' lengths taken in turn, over and over.
        const auto run = [&](Module<T>& m, std::vector<T>& x, std::initializer_list<int> lengths) {
            int at = 0;
            for (std::size_t k = 0; at < kFrames; ++k)
            {
                const int n = std::min(lengths.begin()[k % lengths.size()], kFrames - at);
                std::copy(x.begin() + at, x.begin() + at + n, buffer.data);
                m.processBlock(&buffer, n, 1);
                std::copy(buffer.data, buffer.data + n, x.begin() + at);
                at += n;
            }
        };
        run(*whole, a, {256});
        run(*cut, b, {1, 3, 5, 7, 13, 17, 63, 65, 255, 6});
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(T)), 0) << "frame " << i << ": " << a[i] << " for " << b[i];
    }
}

TYPED_TEST(PedDravel, HostileBlocksGiveFiniteBoundedSound)
{
    expectHostileBlocksStayFinite<TypeParam>("ped_dravel", {0, 4, 8, 12, 16, 20, 24, 28}, 200.0);
}
