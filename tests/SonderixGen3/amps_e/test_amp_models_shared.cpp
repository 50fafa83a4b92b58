// What the numbered amps share: the model-side output law at its worked values and under values no
// control gives, the tone-control ids, the base, tiny values in any field, the audio thread's
// allocations, the power section's transformer taking its direct share held, and filters in
// series written out (snd3FirstOrders, and over a run: snd3FirstOrdersRun).

#include "Snd3AmpModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
double dbGain(double db) { return std::exp(db / 8.656); }
}  // namespace

TEST(AmpModelsShared, OutputLawAtItsWorkedValues)
{
    struct Case
    {
        float level, offset, gain, perStep;
        double expected;
    };
    const Case cases[] = {
        {0.0f, -40.0f, 5.0f, 0.5f, dbGain(-42.5)},   // level 0, gain 5, the -40 dB model
        {0.0f, -40.0f, 10.0f, 0.5f, dbGain(-45.0)},  // each gain step lowers it by 0.5 dB
        {0.0f, -20.0f, 5.0f, 0.5f, 0.07432},         // a -20 dB clean voicing
        {0.0f, -32.0f, 5.0f, 0.5f, 0.01858},         // a -32 dB drive voicing
        {32.0f, -32.0f, 0.0f, 0.0f, 1.0},            // full level on a -32 dB model
        {0.0f, -36.0f, 0.0f, 0.5f, dbGain(-36.0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.level << " dB, offset " << c.offset << ", gain " << c.gain);
        EXPECT_NEAR(snd3AmpOutputGain(c.level, c.offset, c.gain, c.perStep), c.expected, c.expected * 2e-4);
    }
    // A NaN level reads 0.5 dB; the silent level mutes.
    EXPECT_NEAR(snd3AmpOutputGain(std::numeric_limits<float>::quiet_NaN(), -40.0f, 5.0f, 0.5f), dbGain(-42.0), 1e-7);
    EXPECT_EQ(snd3AmpOutputGain(-FLT_MAX, -40.0f, 5.0f, 0.5f), 0.0f);
}

// No stored level or gain knob, however damaged, gives an infinite or NaN gain.
TEST(AmpModelsShared, OutputLawStaysFiniteForEveryStoredValue)
{
    const float hostile[] = {FLT_MAX, -FLT_MAX, 1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                             1e-40f, 0.0f, 1000.0f, -1000.0f};
    for (float level : hostile)
        for (float gain : hostile)
        {
            const float g = snd3AmpOutputGain(level, -40.0f, gain, 0.5f);
            EXPECT_TRUE(std::isfinite(g)) << level << " dB, gain " << gain;
            EXPECT_LE(g, 1.0f) << level << " dB, gain " << gain;
            EXPECT_GE(g, 0.0f);
            EXPECT_TRUE(std::isfinite(snd3AmpKnobGain(gain, 32.0f))) << gain;
        }
    EXPECT_NEAR(snd3AmpKnobGain(5.0f, 32.0f), 71.8, 0.05);
    EXPECT_NEAR(snd3AmpKnobGain(0.0f, 32.0f), 40.3, 0.05);
}

TEST(AmpModelsShared, ToneControlIds)
{
    EXPECT_EQ(snd3AmpToneKnob(1), 0);
    EXPECT_EQ(snd3AmpToneKnob(244), 0);
    EXPECT_EQ(snd3AmpToneKnob(2), 1);
    EXPECT_EQ(snd3AmpToneKnob(245), 1);
    EXPECT_EQ(snd3AmpToneKnob(3), 2);
    EXPECT_EQ(snd3AmpToneKnob(246), 2);
    EXPECT_EQ(snd3AmpToneKnob(247), -1);
    EXPECT_EQ(snd3AmpToneKnob(106), -1);
    ovxcTonestackRecord record;
    snd3AmpToneField(record, 1) = 7.0f;
    EXPECT_EQ(record.middle, 7.0f);
    EXPECT_EQ(std::string(kSnd3DefaultCabinetFile), "Default 4x12.ewav");
}

namespace
{
struct TinyBlock
{
    float level;
    std::uint8_t reserved[12];
};

template <typename tFLOAT, int tQUALITYMODE>
class TinyAmp : public snd3NumberedAmp<tFLOAT, tQUALITYMODE, TinyBlock>
{
public:
    using snd3NumberedAmp<tFLOAT, tQUALITYMODE, TinyBlock>::snd3NumberedAmp;
    const char* moduleName() override { return "tiny_amp"; }
    void writeDefaults() override { this->m_preset.level = 0.0f; }
};
}  // namespace

// Every numbered amp answers as an amp of one channel that names the default cabinet.
TEST(AmpModelsShared, TheBaseAnswersAsAnAmp)
{
    TinyAmp<float, 0> amp(nullptr);
    EXPECT_EQ(amp.moduleCategory(), OVX_CATEGORY_AMPS);
    EXPECT_EQ(amp.maxChannels(), 1);
    EXPECT_EQ(amp.getDefaultCabinetFile(), "Default 4x12.ewav");
    EXPECT_EQ(amp.presetDataSize(), 16);
}

#include "stompbox_test_support.h"

// A tiny value in any one field of a block (a tube record's Koren exponent of 2e-35 makes a stage
// swing in the thousands, and a chain of them overflowed the real-time build into inf): the amp's
// output stays finite, in both builds.
template <typename T>
class AmpModelsSharedTyped : public ::testing::Test
{
};
TYPED_TEST_SUITE(AmpModelsSharedTyped, ovxSampleTypes);

TYPED_TEST(AmpModelsSharedTyped, ATinyValueInAnyFieldKeepsTheOutputFinite)
{
    using namespace stompbox_test;
    const std::vector<double> pluck = ovxTestSignals::pluck(82.4, 0.8, 48000.0, 1024);
    for (const char* name : {"amp_01", "amp_03", "amp_04", "amp_05"})
    {
        Rig<TypeParam> rig(44100.0f);
        const ovxBytes intact = ovxPresetBlockOf(*rig.template create<Module<TypeParam>>(name));
        for (std::size_t at = 0; at + 4 <= intact.size(); at += 4)
        {
            SCOPED_TRACE(testing::Message() << name << ", field at " << at);
            auto module = rig.template create<Module<TypeParam>>(name);
            ovxBytes block = intact;
            ovxPutFloat(block, at, 2.04634e-35f);
            module->setPresetBlock(block.data(), static_cast<int>(block.size()));
            module->prepare();
            const auto out = ovxRunModule(*module, pluck, 64);
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_TRUE(std::isfinite(double(out[i]))) << "sample " << i;
        }
    }
}

// What the audio thread may ask of a numbered amp once it is prepared: its first block and every
// parameter write (a host's automation arrives on the audio thread) allocate nothing, in both
// engines, at the lowest and the highest host rate.
TYPED_TEST(AmpModelsSharedTyped, TheFirstBlockAndParameterWritesAllocateNothing)
{
    using namespace stompbox_test;
    for (float host : {44100.0f, 192000.0f})
        for (const char* name : {"amp_01", "amp_03", "amp_04", "amp_05"})
        {
            SCOPED_TRACE(testing::Message() << name << " at " << host << " Hz");
            Rig<TypeParam> rig(host);
            auto module = rig.template create<Module<TypeParam>>(name);
            module->prepare();
            ovxcSampleBuffer<TypeParam> buffers[2];
            buffers[0].grow(512);
            const auto pluck = ovxTestSignals::pluck(196.0, 0.3, 48000.0, 512);
            for (int i = 0; i < 512; ++i)
                buffers[0].data[i] = TypeParam(pluck[static_cast<std::size_t>(i)]);
            int answered = 0;
            ovxAllocGuard armed;
            module->processBlock(buffers, 512, 1);
            for (int id = 0; id < 512; ++id)
            {
                float f = 0.0f;
                bool b = false;
                if (id == 114 || id == 275)
                    continue;
                if (module->getFloat(id, &f))
                {
                    ++answered;
                    module->setFloat(id, 0.7f * f + 1.0f);
                    module->setFloat(id, f);
                }
                if (module->getBool(id, &b))
                {
                    module->setBool(id, !b);
                    module->setBool(id, b);
                }
            }
            EXPECT_EQ(armed.allocations(), 0u);
            EXPECT_GE(answered, 10);
        }
}

// The models whose input stages run a run ahead of the stages that read the supply: blocks shorter
// than a run, one either side of it and longer ones give the bits of blocks of 256 frames. Mono, as
// the engine plays them (the start ramp of some is one for both channels, so their stereo output
// follows the block size).
TYPED_TEST(AmpModelsSharedTyped, InputStagesAheadKeepTheBitsOfEveryBlockSize)
{
    using namespace stompbox_test;
    for (const char* name :
         {"amp_01", "amp_03", "amp_04", "amp_05", "amp_06", "amp_07", "amp_08", "amp_09", "amp_velkorHeron25",
          "amp_velkorLumen15", "amp_ostrelW15", "amp_ostrelPK12", "amp_velkorOpaline40", "amp_velkorGlowcrest",
          "pre_velkorTorrent", "amp_velkorTorrent", "amp_velkorTorrentplus", "amp_cobaltQR25", "amp_velkorKRQ"})
    {
        SCOPED_TRACE(name);
        Rig<TypeParam> rig(48000.0f);
        ovxExpectBlockSizesKeepTheBits(
            [&] {
                auto module = rig.template create<Module<TypeParam>>(name);
                module->prepare();
                return module;
            },
            {1, 2, 63, 64, 65, 127, 129, 700}, 1);
    }
}

#include "amp_03.h"
#include "amp_05.h"
#include "amp_06.h"
#include "amp_07.h"
#include "amp_08.h"
#include "amp_09.h"
#include "amp_10.h"

namespace
{
// A block whose transformer record holds a share of the direct signal no editor gives: the amp's
// transformer runs with the share held to 0..1, and the block keeps what it was given.
template <typename tAMP, typename T>
void expectTheDirectShareHeld(stompbox_test::Rig<T>& rig, const char* name, std::size_t transformerAt)
{
    SCOPED_TRACE(name);
    auto amp = rig.template create<tAMP>(name);
    ASSERT_NE(amp, nullptr);
    for (auto [stored, held] : {std::pair{1e30f, 1.0f}, std::pair{-3.0f, 0.0f}, std::pair{0.05f, 0.05f}})
    {
        SCOPED_TRACE(stored);
        ovxBytes block = ovxPresetBlockOf(*amp);
        const std::size_t at = transformerAt + offsetof(ovxcTransformerRecord, directContribution);
        ovxPutFloat(block, at, stored);
        amp->setPresetBlock(block.data(), static_cast<int>(block.size()));
        amp->unprepare();
        amp->prepare();
        EXPECT_EQ(amp->powerSection().transformer.m_directContribution, T(held));
        EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*amp), at), stored);
    }
}
}  // namespace

TYPED_TEST(AmpModelsSharedTyped, ThePowerSectionHoldsTheTransformersDirectShare)
{
    constexpr int q = ovxQualityMode<TypeParam>;
    stompbox_test::Rig<TypeParam> rig(48000.0f);
    expectTheDirectShareHeld<amp_03<TypeParam, q>>(rig, "amp_03", offsetof(Amp03PresetBlock, transformerRecord));
    expectTheDirectShareHeld<amp_05<TypeParam, q>>(rig, "amp_05", offsetof(Amp05PresetBlock, transformerRecord));
    expectTheDirectShareHeld<amp_06<TypeParam, q>>(rig, "amp_06", offsetof(Amp06PresetBlock, transformer));
    expectTheDirectShareHeld<amp_07<TypeParam, q>>(rig, "amp_07", offsetof(Amp07PresetBlock, transformer));
    expectTheDirectShareHeld<amp_08<TypeParam, q>>(rig, "amp_08", offsetof(Amp08PresetBlock, transformer));
    expectTheDirectShareHeld<amp_09<TypeParam, q>>(rig, "amp_09", offsetof(Amp09PresetBlock, transformer));
    expectTheDirectShareHeld<amp_10<TypeParam, q>>(rig, "amp_10", offsetof(Amp10PresetBlock, transformer));
}

// snd3FirstOrders(v, c, a, b, d): each filter's first-order step in turn, the first given first,
// on the sample and channel slot given: the bits of the steps one by one and the histories they
// leave, on both slots, with a subnormal, -0, a huge value, an infinity or a NaN amid whispers and
// full-scale samples (each on filters of its own, since the last three stay in the histories).
// snd3FirstOrdersRun gives the same over runs of the samples of one slot (here 7, the slots taking
// turns, and a last run of 1).
TYPED_TEST(AmpModelsSharedTyped, FirstOrdersInSeriesGiveTheBitsOfTheStepsOneByOne)
{
    using T = TypeParam;
    constexpr int M = std::is_same_v<T, float> ? 0 : 1;
    using Filter = ovxcGenfilter<T, M>;
    const auto sameBits = [](T a, T b) { return std::memcmp(&a, &b, sizeof(T)) == 0; };
    const T specials[] = {T(0.25), std::numeric_limits<T>::denorm_min(), -T(0), T(1e30),
                          -std::numeric_limits<T>::infinity(), std::numeric_limits<T>::quiet_NaN()};
    for (const T special : specials)
    {
        SCOPED_TRACE(testing::Message() << "special " << special);
        const auto design = [](Filter(&f)[3]) {
            f[0].initHighShelfCentred(T(48000), T(700), T(6), T(0.5f));
            f[1].initLowShelfCentred(T(48000), T(150), T(-4), T(0.5f));
            f[2].initHighShelfCentred(T(48000), T(5200), T(-9), T(0.5f));
        };
        Filter plain[3], folded[3], runs[3];
        design(plain);
        design(folded);
        design(runs);
        constexpr int kSamples = 400, kRun = 7;
        T expected[kSamples], run[kSamples];
        for (int i = 0; i < kSamples; ++i)
        {
            const int c = (i / kRun) % 2;
            T x = T(0.9 * std::sin(0.05 * i) * std::pow(10.0, -4.0 * ((i / 50) % 2)));
            if (i == 200)
                x = special;
            run[i] = x;
            T y = x;
            for (Filter& f : plain)
                y = f.processFirstOrder(y, c);
            expected[i] = y;
            const T z = snd3FirstOrders(x, c, folded[0], folded[1], folded[2]);
            ASSERT_TRUE(sameBits(y, z)) << "sample " << i << ": " << z << " for " << y;
        }
        for (int start = 0; start < kSamples; start += kRun)
            snd3FirstOrdersRun(run + start, std::min(kRun, kSamples - start), (start / kRun) % 2, runs[0], runs[1],
                               runs[2]);
        for (int i = 0; i < kSamples; ++i)
            ASSERT_TRUE(sameBits(expected[i], run[i])) << "sample " << i << " of the runs: " << run[i];
        for (int k = 0; k < 3; ++k)
            for (int s = 0; s < 2; ++s)
                for (const Filter* other : {&folded[k], &runs[k]})
                {
                    EXPECT_TRUE(sameBits(plain[k].x1[s], other->x1[s])) << "filter " << k << ", slot " << s;
                    EXPECT_TRUE(sameBits(plain[k].y1[s], other->y1[s])) << "filter " << k << ", slot " << s;
                }
    }
}
