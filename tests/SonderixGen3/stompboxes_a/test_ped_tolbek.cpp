// Two-stage distortion: the gain tables, the corners after a prepare (the same as after touching the
// gain), mix and level, the sanitiser, the tweak pages, the block in both builds, golden outputs and
// damaged blocks.

#include "ovxTweakPages.h"
#include "ped_tolbek.h"
#include "stompbox_test_support.h"

#include <cmath>
#include <cstddef>

using namespace stompbox_test;

namespace
{
template <typename T>
class PedTolbek : public ::testing::Test
{
protected:
    using Pedal = ped_tolbek<T, ovxQualityMode<T>>;

    std::unique_ptr<Pedal> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Pedal>("ped_tolbek");
        module->prepare();
        return module;
    }
};
TYPED_TEST_SUITE(PedTolbek, ovxSampleTypes);

double dbGain(double db) { return std::exp(db / 8.656); }
}  // namespace

TYPED_TEST(PedTolbek, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Pedal>("ped_tolbek");
    const ovxBytes block = ovxPresetBlockOf(*module);
    ASSERT_EQ(block.size(), 404u);
    struct Record
    {
        std::size_t at;
        float frequency, q;
        std::int32_t type;
    };
    for (const Record& r : {Record{0, 723.0f, 0.5f, 5}, Record{40, 1023.0f, 0.5f, 4}, Record{76, 100.0f, 0.5f, 5},
                            Record{112, 190.0f, 0.5f, 2}, Record{148, 783.0f, 0.5f, 5}})
    {
        SCOPED_TRACE(r.at);
        EXPECT_EQ(ovxFloatAt(block, r.at), r.frequency);
        EXPECT_EQ(ovxFloatAt(block, r.at + 4), 0.0f);
        EXPECT_EQ(ovxFloatAt(block, r.at + 8), r.q);
        EXPECT_EQ(ovxFloatAt(block, r.at + 12), 0.0f);
        EXPECT_EQ(ovxIntAt(block, r.at + 16), r.type);
        EXPECT_TRUE(std::all_of(block.begin() + static_cast<std::ptrdiff_t>(r.at + 20),
                                block.begin() + static_cast<std::ptrdiff_t>(r.at + 36), [](unsigned char b) { return b == 0; }));
    }
    EXPECT_EQ(ovxFloatAt(block, 36), 3.0f);
    EXPECT_EQ(ovxFloatAt(block, 184), 5.0f);
    EXPECT_EQ(ovxFloatAt(block, 188), 5.0f);
    EXPECT_EQ(ovxFloatAt(block, 192), 5.0f);
    EXPECT_EQ(ovxIntAt(block, 196), 0);
    EXPECT_EQ(ovxIntAt(block, 200), 2);
    EXPECT_TRUE(std::all_of(block.begin() + 204, block.begin() + 332, [](unsigned char b) { return b == 0; }));
    EXPECT_EQ(ovxFloatAt(block, 332), 0.0f);
    EXPECT_EQ(ovxFloatAt(block, 336), 100.0f);
    EXPECT_TRUE(std::all_of(block.begin() + 340, block.end(), [](unsigned char b) { return b == 0; }));
}

// The gain tables: corners of the coupling high pass and the inter-stage low pass, held at the
// ends, while the input factor follows the gain.
TYPED_TEST(PedTolbek, GainTablesAtTheirWorkedValues)
{
    struct Case
    {
        float gain;
        double coupling, interStage, inputFactor;
    };
    const Case cases[] = {
        {3.0f, 180.0, 1480.0, 19.2}, {5.0f, 200.0, 1600.0, 32.0},  {10.0f, 570.0, 3500.0, 64.0},
        {8.5f, 450.0, 2750.0, 54.4}, {12.0f, 570.0, 3500.0, 76.8}, {-2.0f, 150.0, 1300.0, -12.8},
        {0.0f, 150.0, 1300.0, 0.0},
    };
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gain);
        module->setFloat(c.gain > 4 ? OVX_PARAM_TOLBEK_GAIN : OVX_PARAM_TOLBEK_GAIN_OLD, c.gain);
        EXPECT_NEAR(module->couplingFilter.frequency, c.coupling, 1e-3);
        EXPECT_NEAR(module->interStageFilter.frequency, c.interStage, 1e-3);
        EXPECT_NEAR(module->inputFactor, c.inputFactor, 1e-5);
    }
}

// After a prepare the two inter-stage corners are the gain table's, exactly as after touching the
// gain: the records' own corners (1023 Hz and 100 Hz) never sound. Their Q, type and level do.
TYPED_TEST(PedTolbek, APresetSoundsTheSameBeforeAndAfterTouchingTheGain)
{
    Rig<TypeParam> rig(48000.0f);
    auto loaded = this->prepared(rig);
    EXPECT_NEAR(loaded->couplingFilter.frequency, 180.0, 1e-3);
    EXPECT_NEAR(loaded->interStageFilter.frequency, 1480.0, 1e-3);
    EXPECT_EQ(loaded->interStageFilter.type, OVX_FILTER_LOW_PASS);
    EXPECT_EQ(loaded->couplingFilter.type, OVX_FILTER_HIGH_PASS);

    auto touched = this->prepared(rig);
    touched->setFloat(OVX_PARAM_TOLBEK_GAIN, 3.0f);
    const auto in = ovxTestSignals::pluck(110.0, 0.5, 48000.0, 6000);
    EXPECT_EQ(ovxRunModule(*loaded, in), ovxRunModule(*touched, in));
}

TYPED_TEST(PedTolbek, PrepareSetsTheFixedStagesFromTheRate)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const double fs = ovxQualityMode<TypeParam> ? 176400.0 : 44100.0;
    EXPECT_NEAR(module->dcBlock.frequency, 15.0, 1e-5);
    for (auto* f : {&module->bandLimitA, &module->bandLimitB, &module->bandLimitC})
    {
        EXPECT_NEAR(f->frequency, 0.375 * fs, 0.01);
        EXPECT_NEAR(f->q, 0.7, 1e-6);
    }
    EXPECT_NEAR(module->preShapeFilter.frequency, 723.0, 1e-3);
    EXPECT_EQ(module->preShapeFilter.type, OVX_FILTER_HIGH_PASS);
    EXPECT_NEAR(module->postFilter.frequency, 190.0, 1e-3);
    EXPECT_EQ(module->postFilter.type, OVX_FILTER_LOW_SHELF);
    EXPECT_NEAR(module->diode.m_threshold, 1.6, 1e-6);
    EXPECT_EQ(module->tonestack.record.typeId, 2);
    EXPECT_NEAR(module->outputFactor, dbGain(-19.0), 1e-6);
}

TYPED_TEST(PedTolbek, MixAndOutputLevel)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    module->setFloat(OVX_PARAM_TOLBEK_OUTPUT, 19.0f);
    EXPECT_NEAR(module->outputFactor, 1.0, 1e-7);
    module->setFloat(OVX_PARAM_TOLBEK_OUTPUT_OLD, -3.4028235e38f);
    EXPECT_EQ(module->outputFactor, TypeParam(0));
    module->setFloat(OVX_PARAM_TOLBEK_MIX_OLD, 50.0f);
    EXPECT_NEAR(module->wet, 0.5, 1e-7);
    EXPECT_NEAR(module->dry, 0.5, 1e-7);

    // Mix 0 at 0 dB: 10 x the input x e^(-19 / 8.656), about 1.114 times the input.
    module->setFloat(OVX_PARAM_TOLBEK_OUTPUT, 0.0f);
    module->setFloat(OVX_PARAM_TOLBEK_MIX, 0.0f);
    const auto in = ovxTestSignals::sine(330.0, 0.5, 48000.0, 2000);
    const auto out = ovxRunModule(*module, in);
    EXPECT_NEAR(10.0 * dbGain(-19.0), 1.114, 1e-3);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(double(out[i]), double(TypeParam(in[i])) * 10.0 * double(module->outputFactor), 1e-6);
}

// Gain 0 still distorts: the ungained input reaches the second stage, which multiplies by 68; and
// silence leaves silence once the bias of both stages has settled out of the high passes.
TYPED_TEST(PedTolbek, GainZeroStillDistortsAndSilenceSettles)
{
    Rig<TypeParam> rig(48000.0f);
    auto module = this->prepared(rig);
    module->setFloat(OVX_PARAM_TOLBEK_GAIN, 0.0f);
    const auto silence = ovxRunModule(*module, std::vector<double>(96000, 0.0));
    for (std::size_t i = 90000; i < silence.size(); ++i)
        ASSERT_LT(std::fabs(double(silence[i])), 1e-6) << i;
    const auto quiet = ovxRunModule(*module, ovxTestSignals::sine(220.0, 0.01, 48000.0, 9600));
    const auto loud = ovxRunModule(*module, ovxTestSignals::sine(220.0, 0.5, 48000.0, 9600));
    double peakQuiet = 0, peakLoud = 0;
    for (std::size_t i = 4800; i < quiet.size(); ++i)
    {
        peakQuiet = std::max(peakQuiet, std::fabs(double(quiet[i])));
        peakLoud = std::max(peakLoud, std::fabs(double(loud[i])));
    }
    EXPECT_GT(peakQuiet, 1e-3);
    EXPECT_LT(peakLoud / peakQuiet, 10.0) << "50 times the input is clipped well below 50 times the output";
}

// Both stages rest on their 4.5 V bias, and the filters that take it start settled on it: a pedal
// just prepared plays silence as silence from its first sample, at any gain (its bias stepped into
// them gave 0.06 of full scale within a millisecond, a thump at every prepare).
TYPED_TEST(PedTolbek, APreparedPedalPlaysSilenceAsSilenceFromItsFirstSample)
{
    for (float gain : {0.0f, 5.0f, 10.0f})
    {
        SCOPED_TRACE(gain);
        Rig<TypeParam> rig(48000.0f);
        auto module = rig.template create<typename TestFixture::Pedal>("ped_tolbek");
        module->setFloat(OVX_PARAM_TOLBEK_GAIN, gain);
        module->prepare();
        const auto silence = ovxRunModule(*module, std::vector<double>(24000, 0.0));
        double loudest = 0;
        for (TypeParam v : silence)
            loudest = std::max(loudest, std::fabs(double(v)));
        EXPECT_LT(loudest, 1e-4);  // -80 dBFS
    }
}

TYPED_TEST(PedTolbek, ParametersStoreRawValuesAndUseSanitisedOnes)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    module->setFloat(OVX_PARAM_TOLBEK_GAIN, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isinf(module->presetBlock().gain));
    float read = 0.0f;
    EXPECT_TRUE(module->getFloat(OVX_PARAM_TOLBEK_GAIN_OLD, &read));
    EXPECT_EQ(read, 0.5f);
    EXPECT_NEAR(module->inputFactor, 3.2, 1e-6);
    module->setFloat(OVX_PARAM_TOLBEK_TREBLE, 1e-40f);
    EXPECT_EQ(module->tonestack.record.treble, 0.0f);
    EXPECT_TRUE(module->getFloat(OVX_PARAM_TOLBEK_TREBLE_OLD, &read));
    EXPECT_EQ(read, 0.0f);
    module->setFloat(OVX_PARAM_TOLBEK_BASS_OLD, 8.0f);
    EXPECT_EQ(module->tonestack.record.bass, 8.0f);
    EXPECT_EQ(module->presetBlock().tonestack.bass, 8.0f);
    // A stored gain of 1e38 keeps the input factor finite.
    module->setFloat(OVX_PARAM_TOLBEK_GAIN, 1e38f);
    EXPECT_TRUE(std::isfinite(double(module->inputFactor)));
    // 235 and 240 belong to other pedals.
    for (int id : {235, 240})
    {
        read = 9.0f;
        EXPECT_FALSE(module->getFloat(id, &read)) << id;
        EXPECT_EQ(read, 9.0f);
        EXPECT_FALSE(module->setFloat(id, 1.0f)) << id;
    }
}

TYPED_TEST(PedTolbek, ResetKeepsTheBytesWithoutADefault)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Pedal>("ped_tolbek");
    const ovxBytes defaults = ovxPresetBlockOf(*module);
    module->setPresetBlock(ovxBytes(404, 0xee).data(), 404);
    module->setPresetBlock(nullptr, 0);
    const ovxBytes reset = ovxPresetBlockOf(*module);
    for (std::size_t i = 0; i < 404; ++i)
    {
        bool recordRest = false;
        for (std::size_t start : {0u, 40u, 76u, 112u, 148u})
            recordRest = recordRest || (i >= start + 20 && i < start + 36);
        const bool tonestackRest = (i >= 196 && i < 200) || (i >= 204 && i < 332);
        const bool reserved = i >= 340;
        if (recordRest || tonestackRest || reserved)
            ASSERT_EQ(reset[i], 0xee) << i;
        else
            ASSERT_EQ(reset[i], defaults[i]) << i;
    }
}

TYPED_TEST(PedTolbek, TweakPagesStandInFiveColumns)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    tweakModuleDialog dialog;
    EXPECT_TRUE(module->buildTweakPages(&dialog));
    const auto& pages = dialog.pages();
    ASSERT_EQ(pages.size(), 5u);
    const int filterKind = ovxQualityMode<TypeParam> ? OVX_TWEAK_GENFILTER_DOUBLE : OVX_TWEAK_GENFILTER_FLOAT;
    const int kinds[5] = {filterKind, OVX_TWEAK_PICTURE, OVX_TWEAK_TONESTACK, OVX_TWEAK_PICTURE, filterKind};
    const char* captions[5] = {"Stage 1 pre-shape filter", "", "Tonestack", "", "Post filter"};
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[static_cast<std::size_t>(i)].kind, kinds[i]);
        EXPECT_EQ(pages[static_cast<std::size_t>(i)].column, i);
        EXPECT_EQ(pages[static_cast<std::size_t>(i)].caption, captions[i]);
    }
    EXPECT_EQ(pages[1].picture, "tweak_arrow_right.png");
    EXPECT_EQ(pages[1].x, -1);
    EXPECT_EQ(dialog.column(), 5);
    auto& block = const_cast<PED_TOLBEK_DATA&>(module->presetBlock());
    EXPECT_EQ(pages[0].filterRecord, &block.preShape);
    EXPECT_EQ(pages[4].filterRecord, &block.post);
    EXPECT_EQ(pages[2].tonestackRecord, &block.tonestack);
    EXPECT_EQ(pages[0].filterCount, 1);
    EXPECT_EQ(pages[0].lockFlags, 0);
    if constexpr (ovxQualityMode<TypeParam> == 1)
    {
        EXPECT_EQ(pages[0].doubleFilter, &module->preShapeFilter);
        EXPECT_EQ(pages[4].doubleFilter, &module->postFilter);
    }
    else
    {
        EXPECT_EQ(pages[0].floatFilter, &module->preShapeFilter);
        EXPECT_EQ(pages[4].floatFilter, &module->postFilter);
    }
}

// Both builds write the same block bytes for the same settings.
TEST(PedTolbekBuilds, BothBuildsStoreTheSameBlock)
{
    Rig<float> fast(48000.0f);
    Rig<double> exact(48000.0f);
    auto a = fast.create<Module<float>>("ped_tolbek");
    auto b = exact.create<Module<double>>("ped_tolbek");
    for (Sn_miscCoreAccess* m : {static_cast<Sn_miscCoreAccess*>(a.get()), static_cast<Sn_miscCoreAccess*>(b.get())})
    {
        m->prepare();
        m->setFloat(OVX_PARAM_TOLBEK_GAIN, 7.25f);
        m->setFloat(OVX_PARAM_TOLBEK_OUTPUT_OLD, -4.5f);
        m->setFloat(OVX_PARAM_TOLBEK_MID, 1.5f);
        m->setFloat(OVX_PARAM_TOLBEK_MIX_OLD, 33.0f);
    }
    EXPECT_EQ(ovxPresetBlockOf(*a), ovxPresetBlockOf(*b));
}

TYPED_TEST(PedTolbek, BlockSurvivesProgramChunkAndBank)
{
    Rig<TypeParam> rig(48000.0f);
    ovxBytes block = ovxPresetBlockOf(*rig.template create<typename TestFixture::Pedal>("ped_tolbek"));
    for (std::size_t i = 340; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i);
    ovxPutFloat(block, 36, 6.0f);
    ovxPutFloat(block, 184, 2.0f);
    ovxPutInt(block, 200, 7);
    ovxPutFloat(block, 336, 75.0f);
    ovxPutFloat(block, 160, 123.0f);  // record 5: carried only
    expectBlockSurvivesChunkAndBank<TypeParam>("ped_tolbek", block);
}

// Golden: the default pedal, then gain 8, bass 7, mid 3, treble 6, level 6 dB and mix 80.
TYPED_TEST(PedTolbek, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("ped_tolbek", "", nullptr));
    EXPECT_TRUE(matchesGolden<TypeParam>("ped_tolbek", "set", [](Module<TypeParam>& m) {
        m.setFloat(OVX_PARAM_TOLBEK_GAIN, 8.0f);
        m.setFloat(OVX_PARAM_TOLBEK_BASS, 7.0f);
        m.setFloat(OVX_PARAM_TOLBEK_MID, 3.0f);
        m.setFloat(OVX_PARAM_TOLBEK_TREBLE, 6.0f);
        m.setFloat(OVX_PARAM_TOLBEK_OUTPUT, 6.0f);
        m.setFloat(OVX_PARAM_TOLBEK_MIX, 80.0f);
    }));
}

TYPED_TEST(PedTolbek, HostileBlocksGiveFiniteBoundedSound)
{
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at < 348; at += 4)
        offsets.push_back(at);
    expectHostileBlocksStayFinite<TypeParam>("ped_tolbek", offsets, 1000.0);
}

// The coupling record of a stored block, of each type a record holds (0, off, to 11), loaded as a
// module preset: the pedal plays a 220 Hz note at -20 dBFS within 6 dB of the level the high pass
// gives it, and settles to silence after it. The first stage's bias of 4.5 passed every type but the
// two high passes and held the second stage at its rail: the pedal played nothing at all.
TYPED_TEST(PedTolbek, EveryCouplingTypePlaysTheNoteAndSettlesToSilence)
{
    using T = TypeParam;
    for (const float host : {44100.0f, 96000.0f})
    {
        Rig<T> rig(host);
        const std::size_t note = static_cast<std::size_t>(host / 2), quiet = static_cast<std::size_t>(host);
        auto levelsOf = [&](int type, double& noteRms, double& silencePeak) {
            auto module = rig.template create<typename TestFixture::Pedal>("ped_tolbek");
            ovxBytes block = ovxPresetBlockOf(*module);
            ovxPutInt(block, offsetof(PED_TOLBEK_DATA, coupling) + 16, type);
            EXPECT_TRUE(module->setPresetBlock(block.data(), static_cast<int>(block.size())));
            module->prepare();
            std::vector<double> in = ovxTestSignals::sine(220.0, 0.1, host, note);
            in.resize(note + quiet, 0.0);
            const auto out = ovxRunModule(*module, in);
            double sum = 0;
            for (std::size_t i = note / 2; i < note; ++i)
                sum += double(out[i]) * double(out[i]);
            noteRms = std::sqrt(sum / double(note - note / 2));
            silencePeak = 0;
            for (std::size_t i = note + quiet * 3 / 4; i < out.size(); ++i)
                silencePeak = std::max(silencePeak, std::fabs(double(out[i])));
        };
        double highPassRms = 0, highPassSilence = 0;
        levelsOf(OVX_FILTER_HIGH_PASS, highPassRms, highPassSilence);
        ASSERT_GT(highPassRms, 0.01);
        for (int type = 0; type <= 11; ++type)
        {
            SCOPED_TRACE(testing::Message() << host << " Hz, coupling type " << type);
            double rms = 0, silence = 0;
            levelsOf(type, rms, silence);
            EXPECT_LT(std::fabs(20.0 * std::log10(std::max(rms, 1e-12) / highPassRms)), 6.0);
            EXPECT_LT(silence, 1e-4);
        }
    }
}
