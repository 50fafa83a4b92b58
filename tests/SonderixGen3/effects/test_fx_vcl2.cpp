// The tube leveling amplifier fx_vcl2: its LDR tables and their lookup, the control tapers, the
// needles, the feedback leveller at work, and what damaged values and samples do to it.

#include "effects_test_support.h"

#include "fx_vcl2.h"

using namespace effects_test;

namespace
{
template <typename T>
using Vcl2 = fx_vcl2<T, ovxQualityMode<T>>;

template <typename T>
class Vcl2Test : public ::testing::Test
{
protected:
    Rig<T> rig{44100.0f};
    std::unique_ptr<Vcl2<T>> make()
    {
        auto m = rig.template create<Vcl2<T>>("fx_vcl2");
        m->prepare();
        return m;
    }
};
TYPED_TEST_SUITE(Vcl2Test, ovxSampleTypes);

double dB(double gain) { return 20.0 * std::log10(gain); }
}  // namespace

// The worked numbers of the tables at 44.1 kHz (the slopes scale with the engine's rate: the
// mix-down engine runs at four times the host's).
TYPED_TEST(Vcl2Test, LdrTablesAt44100)
{
    auto m = this->make();
    const double perSample = 44100.0 / double(m->getHostSampleRate());
    EXPECT_NEAR(m->resistanceRow(0), 380.6, 0.1);
    EXPECT_NEAR(m->attenuatorRow(0), 0.0130, 0.00005);
    EXPECT_NEAR(dB(m->attenuatorRow(0)), -37.7, 0.05);
    EXPECT_NEAR(m->modeRow(0), 0.150, 0.0005);
    EXPECT_NEAR(dB(m->modeRow(0)), -16.5, 0.05);
    EXPECT_NEAR(m->slopeRow(0), 1.528 * perSample, 0.001);
    EXPECT_EQ(m->slopeRow(0), m->slopeRow(1));
    EXPECT_NEAR(m->slopeRow(1), (m->resistanceRow(1) - m->resistanceRow(0)) / 441.0 * perSample, 1e-3);
    EXPECT_NEAR(m->resistanceRow(23), 2.535e6, 0.001e6);
    EXPECT_NEAR(m->attenuatorRow(23), 0.98876, 0.00002);
    for (int k = 1; k < 24; ++k)
    {
        EXPECT_GT(m->resistanceRow(k), m->resistanceRow(k - 1)) << k;
        EXPECT_GT(m->attenuatorRow(k), m->attenuatorRow(k - 1)) << k;
        EXPECT_GT(m->modeRow(k), m->attenuatorRow(k)) << "4.7 kOhm in series attenuates less, row " << k;
    }
    // An open LDR would give exactly unity: 50000 / 118000 x 2.36.
    EXPECT_NEAR(50000.0 / 118000.0 * 2.36, 1.0, 1e-12);
}

TYPED_TEST(Vcl2Test, TableLookupInterpolatesBetweenRowsAndHoldsTheEnds)
{
    using T = TypeParam;
    auto m = this->make();
    T J, K, M;
    for (int k : {0, 5, 11, 23})
    {
        m->lookup(m->resistanceRow(k), J, K, M);
        EXPECT_EQ(K, m->attenuatorRow(k)) << "a resistance at row " << k << " reads that row";
        EXPECT_EQ(J, m->slopeRow(k));
        EXPECT_EQ(M, m->modeRow(k));
    }
    m->lookup(T(1), J, K, M);
    EXPECT_EQ(K, m->attenuatorRow(0));
    m->lookup(T(1e9), J, K, M);
    EXPECT_EQ(K, m->attenuatorRow(23));
    const T mid = (m->resistanceRow(6) + m->resistanceRow(7)) / 2;
    m->lookup(mid, J, K, M);
    EXPECT_NEAR(K, (m->attenuatorRow(6) + m->attenuatorRow(7)) / 2, 1e-6);
    // Not a number: a fixed row, never a walk past the table.
    m->lookup(std::numeric_limits<T>::quiet_NaN(), J, K, M);
    EXPECT_EQ(K, m->attenuatorRow(23));
}

// Thresholds and gains: 0.04 at 0, 0.2 at 5, 1 at 10 (gains 0.01 above); held to 0..10; a NaN is
// stored as received, read back as 0.5 and acts as 0.5.
TYPED_TEST(Vcl2Test, ControlTapers)
{
    auto m = this->make();
    struct Row
    {
        float value, threshold;
    };
    const Row rows[] = {{0.0f, 0.04f}, {5.0f, 0.2f}, {10.0f, 1.0f}, {-3.0f, 0.04f}, {25.0f, 1.0f}, {0.5f, 0.046985f}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.value);
        ASSERT_TRUE(m->setFloat(276, r.value));
        ASSERT_TRUE(m->setFloat(279, r.value));
        EXPECT_NEAR(m->thresholdGain(0), r.threshold, 2e-5);
        EXPECT_NEAR(m->audioGain(1), r.threshold + 0.01f, 2e-5);
        float back = 0;
        EXPECT_TRUE(m->getFloat(276, &back));
        EXPECT_EQ(back, r.value);
    }
    EXPECT_NEAR(dB(m->thresholdTaper(0.0f)), -27.96, 0.01);
    m->setFloat(277, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(ovxFloatAt(ovxPresetBlockOf(*m), 804)));
    float back = 0;
    m->getFloat(277, &back);
    EXPECT_EQ(back, 0.5f);
    EXPECT_NEAR(m->thresholdGain(1), 0.047, 0.0005);
}

// The switches answer as handled parameters; the needles are meters (written, answered false).
TYPED_TEST(Vcl2Test, SwitchesAndNeedles)
{
    using T = TypeParam;
    auto m = this->make();
    runMono<T>(*m, std::vector<double>(64, 0.0));  // the attenuator follows the dark LDR
    float needle = -1;
    EXPECT_FALSE(m->getFloat(251, &needle));
    EXPECT_NEAR(needle, 0.647, 0.001) << "unlit LDR: attenuator gain about 0.98876";
    ASSERT_TRUE(m->setBool(253, true));
    EXPECT_EQ(ovxIntAt(ovxPresetBlockOf(*m), 816), 2006);
    m->getFloat(251, &needle);
    EXPECT_EQ(needle, 0.0f) << "no output yet: level below the first row";
    EXPECT_FALSE(m->modeOn(0));
    ASSERT_TRUE(m->setBool(255, true));
    EXPECT_TRUE(m->modeOn(0));
    EXPECT_EQ(ovxIntAt(ovxPresetBlockOf(*m), 824), 2006);
    bool on = false;
    EXPECT_TRUE(m->getBool(255, &on));
    EXPECT_TRUE(on);
    EXPECT_FALSE(m->setFloat(251, 0.5f)) << "a needle is read only";
    EXPECT_FALSE(m->setFloat(300, 1.0f));

    // The needle tables, with the -4 dB row midway between its neighbours.
    using V = Vcl2<TypeParam>;
    EXPECT_FLOAT_EQ(V::levelNeedle(-4.0f), 0.35f);
    EXPECT_FLOAT_EQ(V::levelNeedle(-4.5f), (0.288f + 0.35f) / 2);
    EXPECT_FLOAT_EQ(V::levelNeedle(-30.0f), 0.0f);
    EXPECT_FLOAT_EQ(V::levelNeedle(10.0f), 1.0f);
    EXPECT_FLOAT_EQ(V::levelNeedle(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_FLOAT_EQ(V::gainNeedle(0.55f), (0.25f + 0.32f) / 2);
    EXPECT_FLOAT_EQ(V::gainNeedle(2.0f), 0.656f);
    float previous = -1;
    for (float db = -25; db <= 5; db += 0.25f)
    {
        const float p = V::levelNeedle(db);
        EXPECT_GE(p, previous) << db;
        previous = p;
    }
}

// A prepare leaves the LDR dark (10 MOhm, beyond the last row). In silence the audio chain stays
// silent and the side chain too, its tube stages and filters starting at rest: the panel stays
// dark and the attenuator at the last row's gain. (Started away from rest, the side chain lit the
// panel at every prepare and pulled the LDR down to about 1 MOhm.)
TYPED_TEST(Vcl2Test, SilenceKeepsTheLdrDark)
{
    using T = TypeParam;
    auto m = this->make();
    EXPECT_EQ(m->ldrResistance(0), T(1e7));
    const auto out = runMono<T>(*m, std::vector<double>(88200, 0.0), 4410);
    for (T v : out)
        ASSERT_EQ(v, T(0));
    EXPECT_GE(double(m->ldrResistance(0)), 1e7);
    EXPECT_EQ(m->attenuatorGain(0), m->attenuatorRow(23));
}

// An LDR left in the dark stops at the darkest it gets (20 MOhm, twice where a prepare puts it):
// past the recovery curve's last row (2.5 MOhm, 20 s) it climbs at that row's slope, 19 kOhm a
// second at the default fall and 640 at the fastest, and would climb for as long as the silence
// lasts (to 80 MOhm in an hour at the default, 1.7 GOhm in a day), so that the first loud note
// after a long silence took the light longer to pull it down into the curve and passed unleveled
// for longer (4.7 dB of reduction 20 ms into a note after a prepare, none after a day: it came 15
// ms later). At the fastest fall, a note after two minutes of silence is leveled as the same note
// after half a minute, both from the darkest resistance.
TYPED_TEST(Vcl2Test, ANoteAfterALongSilenceIsLeveledAsAfterAShortOne)
{
    using T = TypeParam;
    // At the module's own rate (the mix-down build runs at four times the host's), 100 ms of the
    // tone in steps of 10 ms.
    auto attenuation = [&](double silentSeconds) {
        auto m = this->rig.template create<Vcl2<T>>("fx_vcl2");
        ovxBytes block = ovxPresetBlockOf(*m);
        ovxPutFloat(block, 792, 100.0f);
        m->setPresetBlock(block.data(), static_cast<int>(block.size()));
        m->prepare();
        EXPECT_FLOAT_EQ(m->fallCoefficient(), 100.0f);
        const double fs = double(m->getHostSampleRate());
        const std::size_t step = static_cast<std::size_t>(fs / 100.0);
        runMono<T>(*m, std::vector<double>(static_cast<std::size_t>(silentSeconds * fs), 0.0), 4096);
        EXPECT_LE(double(m->ldrResistance(0)), 2e7) << "after " << silentSeconds << " s of silence";
        const std::vector<double> tone = ovxTestSignals::sine(440.0, 0.8, fs, 10 * step);
        std::vector<double> gains;
        for (std::size_t at = 0; at < tone.size(); at += step)
        {
            runMono<T>(*m, std::vector<double>(tone.begin() + static_cast<std::ptrdiff_t>(at),
                                               tone.begin() + static_cast<std::ptrdiff_t>(at + step)), 256);
            gains.push_back(double(m->attenuatorGain(0)));
        }
        return gains;
    };
    const std::vector<double> soon = attenuation(30.0);
    ASSERT_LT(soon.back(), 0.9 * 0.98876) << "the tone should be leveled within its 100 ms";
    const std::vector<double> late = attenuation(120.0);
    for (std::size_t k = 0; k < soon.size(); ++k)
        EXPECT_NEAR(late[k], soon[k], 1e-6) << "at " << 10 * (k + 1) << " ms of the tone";
}

// A low note dying into the engine's anti-denormal noise (256 values within 5.12e-18, the same every
// block) for half a minute, the chain held running: the output falls to about 1e-20, where its
// square, the double stages' results narrowed to a float and the side chain's light times the
// rise would be subnormals at every sample, each taken in by the next step (many processors take
// a slow path for each); the output and the needle's meter end at 0 or in the normal range, and
// the needle rests (its scale starts at -20 dB).
TYPED_TEST(Vcl2Test, ANoteDyingIntoTheNoiseFloorLeavesNoSubnormalInTheOutputOrTheMeter)
{
    using T = TypeParam;
    ovxModuleRig<T, ovxQualityMode<T>> rig48{48000.0f};
    auto m = rig48.template create<Vcl2<T>>("fx_vcl2");
    m->prepare();
    const double fs = double(m->getHostSampleRate());
    std::vector<double> note(static_cast<std::size_t>(fs));
    for (std::size_t n = 0; n < note.size(); ++n)
        note[n] = 0.5 * (2.0 * std::fmod(110.0 * double(n) / fs, 1.0) - 1.0);
    runMono<T>(*m, note, 256);
    std::vector<double> table(256);
    std::uint32_t state = 2463534242u;
    for (double& v : table)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        v = double(float(int(state % 1024u) - 512) * 1e-20f);
    }
    std::vector<double> floor(static_cast<std::size_t>(30.0 * fs));
    for (std::size_t n = 0; n < floor.size(); ++n)
        floor[n] = table[n % table.size()];
    const std::vector<T> out = runMono<T>(*m, floor, 256);
    const auto normalOrZero = [](T v) { return v == T(0) || std::fpclassify(v) == FP_NORMAL; };
    std::size_t subnormal = 0;
    for (T v : out)
        subnormal += normalOrZero(v) ? 0 : 1;
    EXPECT_EQ(subnormal, 0u) << "subnormal output samples of " << out.size();
    const auto& meter = m->meterFilter();
    for (T product : {meter.gain0 * meter.x1[0], meter.gain1 * meter.x1[0], meter.pole * meter.y1[0]})
        EXPECT_PRED1(normalOrZero, product) << "meter input " << double(meter.x1[0]) << ", output " << double(meter.y1[0]);
    ASSERT_TRUE(m->setBool(253, true));  // the first needle shows the level
    float needle = 1.0f;
    m->getFloat(251, &needle);
    EXPECT_EQ(needle, 0.0f) << "the needle rests";
}

// A loud signal lights the panel and pulls the LDR down: the gain reduction grows with the
// threshold, and the mode switch (the side chain fed through 4.7 kOhm more) deepens it.
TYPED_TEST(Vcl2Test, LoudSignalsAreLeveledAndTheModeDeepensIt)
{
    using T = TypeParam;
    const std::vector<double> tone = ovxTestSignals::sine(440.0, 0.8, 44100.0, 44100);
    auto reduction = [&](float threshold, bool mode) {
        auto m = this->make();
        m->setFloat(276, threshold);
        m->setBool(255, mode);
        runMono<T>(*m, tone);
        return double(m->attenuatorGain(0));
    };
    const double gentle = reduction(3.0f, false);
    const double hard = reduction(9.0f, false);
    const double hardMode = reduction(9.0f, true);
    EXPECT_LT(gentle, 0.98876);
    EXPECT_LT(hard, gentle);
    EXPECT_LT(hardMode, hard);
    EXPECT_GT(hardMode, 0.0);
}

// Rise and fall coefficients act within the pages' range 0.01..100: a damaged negative rise (which
// would make the LDR grow without bound) acts as 0.01.
TYPED_TEST(Vcl2Test, CoefficientsAreHeldToTheirPagesRange)
{
    using T = TypeParam;
    auto m = this->rig.template create<Vcl2<T>>("fx_vcl2");
    ovxBytes block = ovxPresetBlockOf(*m);
    ovxPutFloat(block, 796, -50.0f);
    ovxPutFloat(block, 792, 1e9f);
    m->setPresetBlock(block.data(), static_cast<int>(block.size()));
    m->prepare();
    EXPECT_FLOAT_EQ(m->riseCoefficient(), 0.01f);
    EXPECT_FLOAT_EQ(m->fallCoefficient(), 100.0f);
    EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*m), 796), -50.0f) << "the block keeps what it holds";
    const auto out = runMono<T>(*m, ovxTestSignals::sine(220.0, 0.9, 44100.0, 20000));
    for (T v : out)
        ASSERT_TRUE(std::isfinite(double(v)));
    EXPECT_TRUE(std::isfinite(double(m->ldrResistance(0))));
}

// A sample that is not a number passes as it came and settles in no memory: the samples after it
// are those of a twin that never saw it.
TYPED_TEST(Vcl2Test, ANonFiniteSampleLeavesTheStateAlone)
{
    using T = TypeParam;
    std::vector<double> clean = ovxTestSignals::pluck(110.0, 0.7, 44100.0, 4000);
    std::vector<double> broken = clean;
    broken.insert(broken.begin() + 1500, std::numeric_limits<double>::quiet_NaN());
    broken.insert(broken.begin() + 2500, std::numeric_limits<double>::infinity());
    auto a = this->make();
    auto b = this->make();
    const auto reference = runMono<T>(*a, clean, 4001);
    const auto out = runMono<T>(*b, broken, 4002);
    EXPECT_TRUE(std::isnan(double(out[1500])));
    EXPECT_TRUE(std::isinf(double(out[2500])));
    for (std::size_t i = 0; i < clean.size(); ++i)
    {
        const std::size_t j = i < 1500 ? i : (i < 2499 ? i + 1 : i + 2);
        ASSERT_EQ(out[j], reference[i]) << i;
    }
}

// setPresetBlock without data writes the listed defaults and leaves the panel record's gain, both
// records' levels and their tails as they were.
TYPED_TEST(Vcl2Test, DefaultsLeaveTheFieldsThatHaveNone)
{
    auto m = this->make();
    ovxBytes block = ovxPresetBlockOf(*m);
    ovxPutFloat(block, 724, 4.5f);   // EL panel gain
    ovxPutFloat(block, 732, -2.0f);  // EL panel level
    ovxPutFloat(block, 768, -1.0f);  // LDR sensitivity level
    ovxPutFloat(block, 760, 3.0f);   // LDR sensitivity gain: has a default
    ovxPutFloat(block, 800, 9.0f);
    m->setPresetBlock(block.data(), static_cast<int>(block.size()));
    m->setPresetBlock(nullptr, 0);
    const ovxBytes reset = ovxPresetBlockOf(*m);
    EXPECT_EQ(ovxFloatAt(reset, 724), 4.5f);
    EXPECT_EQ(ovxFloatAt(reset, 732), -2.0f);
    EXPECT_EQ(ovxFloatAt(reset, 768), -1.0f);
    EXPECT_EQ(ovxFloatAt(reset, 760), 16.0f);
    EXPECT_EQ(ovxFloatAt(reset, 800), 5.0f);
}

// Prepare re-applies the stored controls through the setters: afterwards the block holds their
// sanitised values and the switch words 2006 or 0.
TYPED_TEST(Vcl2Test, PrepareStoresTheSanitisedControls)
{
    using T = TypeParam;
    auto m = this->rig.template create<Vcl2<T>>("fx_vcl2");
    ovxBytes block = ovxPresetBlockOf(*m);
    ovxPutFloat(block, 808, std::numeric_limits<float>::infinity());
    ovxPutInt(block, 828, 1);
    ovxPutInt(block, 820, 2006);
    m->setPresetBlock(block.data(), static_cast<int>(block.size()));
    m->prepare();
    const ovxBytes after = ovxPresetBlockOf(*m);
    EXPECT_EQ(ovxFloatAt(after, 808), 0.5f);
    EXPECT_EQ(ovxIntAt(after, 828), 0);
    EXPECT_EQ(ovxIntAt(after, 820), 2006);
    EXPECT_FALSE(m->modeOn(1));
}
