// Wah: the sweep tables at their ends, the four position sources and their timing (the same in
// seconds in both engines), the shared ids, the block, golden outputs and damaged blocks.

#include "ovxcFilterRecord.h"
#include "stompbox_test_support.h"
#include "wah.h"

#include <cmath>

using namespace stompbox_test;

namespace
{
template <typename T>
class Wah : public ::testing::Test
{
protected:
    using Pedal = wah<T, ovxQualityMode<T>>;
    using Filter = ovxcGenfilter<T, ovxQualityMode<T>>;

    std::unique_ptr<Pedal> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Pedal>("wah");
        module->prepare();
        return module;
    }
    static double rate(double host) { return ovxQualityMode<T> ? 4.0 * host : host; }

    // The coefficients a filter of this build designs from a record.
    static std::vector<double> design(double fs, float frequency, float q, float levelDb, int type)
    {
        ovxcFilterRecord record;
        record.frequency = frequency;
        record.q = q;
        record.levelDb = levelDb;
        record.type = type;
        Filter f(1, 44100);
        f.setFromRecord(T(fs), &record);
        T c[5];
        f.copyBiquad(c);
        return {double(c[0]), double(c[1]), double(c[2]), double(c[3]), double(c[4])};
    }
    static std::vector<double> entry(const T (&c)[5])
    {
        return {double(c[0]), double(c[1]), double(c[2]), double(c[3]), double(c[4])};
    }
    // Samples until the position has run from one end to the other in the current mode.
    static int samplesToReach(Pedal& module, double target, int limit)
    {
        ovxcSampleBuffer<T> buffer[2];
        buffer[0].grow(1);
        buffer[1].grow(1);
        for (int n = 1; n <= limit; ++n)
        {
            buffer[0].data[0] = T(0.25);
            module.processBlock(buffer, 1, 1);
            if (std::fabs(double(module.position[0]) - target) < 1e-3)
                return n;
        }
        return -1;
    }
};
TYPED_TEST_SUITE(Wah, ovxSampleTypes);

void expectCoefficients(const std::vector<double>& got, const std::vector<double>& expected, double tolerance)
{
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(got[i], expected[i], tolerance) << "coefficient " << i;
}
}  // namespace

TYPED_TEST(Wah, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Pedal>("wah");
    ovxBytes expected(112, 0);
    ovxPutFloat(expected, 0, 200.0f);
    ovxPutFloat(expected, 4, 1.5f);
    ovxPutFloat(expected, 8, 1500.0f);
    ovxPutFloat(expected, 12, 1.6f);
    ovxPutFloat(expected, 24, 2.0f);
    ovxPutFloat(expected, 32, 2.0f);
    ovxPutFloat(expected, 36, 7.0f);
    ovxPutFloat(expected, 44, 100.0f);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
}

// Defaults: a low pass from 200 Hz with Q 2.35 (entry 0) to 1498.7 Hz with Q 2.4399 (entry 999),
// level -3 dB; the overtones band pass at twice the frequency; a band pass quarters both Q; a type
// outside 0..2 is flat.
TYPED_TEST(Wah, SweepTablesAtTheirEnds)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const double fs = TestFixture::rate(44100.0);
    const double tolerance = ovxQualityMode<TypeParam> ? 1e-9 : 2e-5;
    expectCoefficients(TestFixture::entry(module->tableA[0]), TestFixture::design(fs, 200.0f, 2.35f, -3.0f, 4), tolerance);
    expectCoefficients(TestFixture::entry(module->tableA[999]),
                       TestFixture::design(fs, 1498.7f, 2.44f - 0.09f * 0.001f, -3.0f, 4), 1e-4);
    expectCoefficients(TestFixture::entry(module->tableB[0]), TestFixture::design(fs, 400.0f, 2.35f, -3.0f, 7), tolerance);

    module->setInt(OVX_PARAM_WAH_TYPE, 1);
    expectCoefficients(TestFixture::entry(module->tableA[0]), TestFixture::design(fs, 200.0f, 0.5875f, 0.0f, 7), tolerance);
    expectCoefficients(TestFixture::entry(module->tableA[999]),
                       TestFixture::design(fs, 1498.7f, 0.61f - 0.0225f * 0.001f, 0.0f, 7), 1e-4);
    module->setInt(OVX_PARAM_WAH_TYPE, 2);
    expectCoefficients(TestFixture::entry(module->tableA[500]),
                       TestFixture::design(fs, 850.0f, 2.35f + 0.045f, -3.0f, 5), 1e-4);
    module->setInt(OVX_PARAM_WAH_TYPE, 3);
    expectCoefficients(TestFixture::entry(module->tableA[0]), TestFixture::entry(module->tableA[999]), 0.0);
    // Flat: the wet path carries the input (the overtones path is off).
    const auto in = ovxTestSignals::pluck(147.0, 0.5, 44100.0, 2000);
    const auto out = ovxRunModule(*module, in);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(double(out[i]), double(TypeParam(in[i])), 1e-6) << i;
}

// Mode 0 sweeps at (speed + 0.1) x 1e-5 per sample at 44.1 kHz: at speed 2 one sweep takes about
// 1.08 s, at speed 0 about 22.7 s and at speed 10 about 0.22 s, in both engines.
TYPED_TEST(Wah, SweepSpeedInSeconds)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const double fs = TestFixture::rate(44100.0);
    EXPECT_NEAR(module->sweepStep * fs / 44100.0, 0.000021, 1e-9);
    const int sweep = TestFixture::samplesToReach(*module, 1.0, static_cast<int>(2 * fs));
    EXPECT_NEAR(sweep / fs, 1.08, 0.01);
    // It turns at the top and comes back down.
    TestFixture::samplesToReach(*module, 2.0, static_cast<int>(0.01 * fs));
    EXPECT_LT(module->direction[0], TypeParam(0));
    EXPECT_LT(module->position[0], TypeParam(1));
    for (float speed : {0.0f, 10.0f})
    {
        module->setFloat(OVX_PARAM_WAH_AMOUNT, speed);
        EXPECT_NEAR(module->sweepStep * fs / 44100.0, (speed + 0.1) * 1e-5, 1e-10) << speed;
    }
}

// At fast host rates (176.4 to 768 kHz; the mix-down engine at four times a 176.4 and a 192 kHz
// host) a slow sweep still takes its time: at amount 0.2 the position moves (0.2 + 0.1) x 0.00001
// a 44.1 kHz sample and runs from the heel to the toe in 7.56 s, within 0.25 % (moved on in single
// precision, a step of 3.4e-7 at 384 kHz, 5.8 units of the position's last place near the toe,
// rounded each time and the sweep took 1.4 to 3.1 % off its time).
TYPED_TEST(Wah, ASlowSweepTakesItsTimeAtFastHostRates)
{
    const double seconds = 1.0 / ((0.2 + 0.1) * 0.00001 * 44100.0);
    const std::vector<double> hosts = ovxQualityMode<TypeParam> == 1
                                          ? std::vector<double>{176400.0, 192000.0}
                                          : std::vector<double>{176400.0, 192000.0, 352800.0, 384000.0, 768000.0};
    for (double host : hosts)
    {
        SCOPED_TRACE(host);
        Rig<TypeParam> rig(static_cast<float>(host));
        auto module = this->prepared(rig);
        module->setFloat(OVX_PARAM_WAH_AMOUNT, 0.2f);
        const double fs = TestFixture::rate(host);
        constexpr int kBlock = 256;
        ovxcSampleBuffer<TypeParam> buffer[2];
        buffer[0].grow(kBlock);
        buffer[1].grow(kBlock);
        long blocks = 0;
        const long limit = static_cast<long>(1.1 * seconds * fs) / kBlock;
        // Up to the block in which it turns at the toe.
        while (module->direction[0] > TypeParam(0) && blocks < limit)
        {
            std::fill(buffer[0].data, buffer[0].data + kBlock, TypeParam(0.25));
            module->processBlock(buffer, kBlock, 1);
            ++blocks;
        }
        EXPECT_NEAR(double(blocks * kBlock) / fs, seconds, 0.0025 * seconds);
    }
}

// Mode 1: entering it puts the position at a tenth of the stored amount; afterwards the position
// follows the target by a step that takes a full traverse 2000 samples at 44.1 kHz (45 ms), the
// same time in the mix-down engine.
TYPED_TEST(Wah, SetPositionModeFollowsItsTargetInTheSameTimeInBothEngines)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    module->setFloat(OVX_PARAM_WAH_MIX, 100.0f);
    ovxBytes block = ovxPresetBlockOf(*module);
    ovxPutFloat(block, 28, 3.0f);
    module->setPresetBlock(block.data(), 112);
    EXPECT_TRUE(module->setInt(OVX_PARAM_WAH_MODE, 1));
    EXPECT_NEAR(module->position[0], 0.3, 1e-7);
    EXPECT_NEAR(module->targetPosition, 0.3, 1e-7);
    module->setFloat(OVX_PARAM_WAH_AMOUNT_OLD, 10.0f);
    EXPECT_NEAR(module->position[0], 0.3, 1e-7) << "the position only follows";
    module->setFloat(OVX_PARAM_WAH_AMOUNT, 0.0f);
    module->position[0] = 1;
    const double fs = TestFixture::rate(44100.0);
    const int traverse = TestFixture::samplesToReach(*module, 0.0, static_cast<int>(fs));
    EXPECT_NEAR(traverse / fs, 2000.0 / 44100.0, 0.001);
    // It stops within a step of the target.
    TestFixture::samplesToReach(*module, -1.0, 100);
    EXPECT_LE(std::fabs(double(module->position[0])), double(module->followStep));
}

// Mode 2 in silence: the position falls back by 0.99999 per 44.1 kHz sample, to half in about
// 1.57 s, in both engines; a level pushes it up.
TYPED_TEST(Wah, SmartModeFallsBackInTheSameTimeInBothEngines)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    module->setInt(OVX_PARAM_WAH_MODE, 2);
    EXPECT_EQ(module->position[0], TypeParam(0));
    const double fs = TestFixture::rate(44100.0);
    EXPECT_NEAR(module->sweepSensitivity * fs / 44100.0, 2.0 * 0.0001, 1e-10);
    module->position[0] = TypeParam(0.8);
    ovxRunModule(*module, std::vector<double>(static_cast<std::size_t>(1.5723 * fs), 0.0));
    EXPECT_NEAR(module->position[0], 0.4, 0.005);
    module->position[0] = 0;
    ovxRunModule(*module, ovxTestSignals::sine(440.0, 0.8, fs, static_cast<std::size_t>(0.05 * fs)));
    EXPECT_GT(module->position[0], TypeParam(0.01));
}

// Mode 3 with a loud input and a high sensitivity drives the position above 1; the table index
// holds at 999.
TYPED_TEST(Wah, FollowerModeCanRunPastTheTop)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    module->setInt(OVX_PARAM_WAH_MODE, 3);
    module->setFloat(OVX_PARAM_WAH_AMOUNT, 10.0f);
    EXPECT_EQ(module->followerSensitivity, TypeParam(40));
    const double fs = TestFixture::rate(44100.0);
    const auto out = ovxRunModule(*module, ovxTestSignals::sine(220.0, 0.9, fs, static_cast<std::size_t>(0.5 * fs)));
    EXPECT_GT(module->position[0], TypeParam(1.5));
    for (auto v : out)
        ASSERT_TRUE(std::isfinite(double(v)));
}

TYPED_TEST(Wah, SharedIdsAndTheModesAmount)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    float read = 0.0f;
    module->setFloat(OVX_PARAM_WAH_MIX_OLD, 40.0f);
    EXPECT_TRUE(module->getFloat(OVX_PARAM_WAH_MIX, &read));
    EXPECT_EQ(read, 40.0f);
    EXPECT_NEAR(module->wet, 0.4, 1e-7);
    EXPECT_NEAR(module->dry, 0.6, 1e-7);
    module->setFloat(OVX_PARAM_WAH_AMOUNT, 4.0f);  // mode 0's speed
    module->setInt(OVX_PARAM_WAH_MODE, 3);
    EXPECT_TRUE(module->getFloat(OVX_PARAM_WAH_AMOUNT_OLD, &read));
    EXPECT_EQ(read, 7.0f) << "after a mode change the amount is the new mode's";
    module->setInt(OVX_PARAM_WAH_MODE, 0);
    EXPECT_TRUE(module->getFloat(OVX_PARAM_WAH_AMOUNT, &read));
    EXPECT_EQ(read, 4.0f);
    int i = -1;
    EXPECT_TRUE(module->getInt(OVX_PARAM_WAH_MODE, &i));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(module->getInt(OVX_PARAM_WAH_TYPE, &i));
    EXPECT_EQ(i, 0);
    // A mode outside 0..3 is stored, changes nothing else and passes the signal unchanged.
    EXPECT_TRUE(module->setInt(OVX_PARAM_WAH_MODE, 9));
    read = 123.0f;
    EXPECT_TRUE(module->getFloat(OVX_PARAM_WAH_AMOUNT, &read));
    EXPECT_EQ(read, 123.0f);
    const auto in = ovxTestSignals::pluck(110.0, 0.5, 44100.0, 1000);
    const auto out = ovxRunModule(*module, in);
    for (std::size_t k = 0; k < in.size(); ++k)
        ASSERT_EQ(out[k], TypeParam(in[k]));
    EXPECT_FALSE(module->setFloat(244, 1.0f));
    EXPECT_FALSE(module->getFloat(12, &read));
}

// Overtones add a saturated band pass at twice the wah's frequency; at 0 they add nothing.
TYPED_TEST(Wah, OvertonesAddASaturatedBand)
{
    Rig<TypeParam> rig(48000.0f);
    auto plain = this->prepared(rig);
    auto rich = this->prepared(rig);
    rich->setFloat(OVX_PARAM_WAH_OVERTONES, 6.0f);
    EXPECT_NEAR(rich->overtonesAmount, 0.6, 1e-7);
    const auto in = ovxTestSignals::pluck(110.0, 0.5, 48000.0, 4000);
    const auto a = ovxRunModule(*plain, in);
    const auto b = ovxRunModule(*rich, in);
    double differs = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differs = std::max(differs, std::fabs(double(a[i] - b[i])));
    EXPECT_GT(differs, 0.01);
    EXPECT_LE(differs, 0.6 * M_PI / 2 + 1e-6) << "atan keeps the added band within pi/2 times the amount";
    rich->setFloat(OVX_PARAM_WAH_OVERTONES, 1e30f);
    EXPECT_NEAR(rich->overtonesAmount, 1.0, 1e-7) << "held to the knob's range";
}

TYPED_TEST(Wah, ResetWritesTheTwelveDefaultsOnly)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Pedal>("wah");
    const ovxBytes defaults = ovxPresetBlockOf(*module);
    module->setPresetBlock(ovxBytes(112, 0x4d).data(), 112);
    module->setPresetBlock(nullptr, 0);
    const ovxBytes reset = ovxPresetBlockOf(*module);
    EXPECT_TRUE(std::equal(defaults.begin(), defaults.begin() + 48, reset.begin()));
    EXPECT_TRUE(std::all_of(reset.begin() + 48, reset.end(), [](unsigned char b) { return b == 0x4d; }));
}

TYPED_TEST(Wah, BlockSurvivesProgramChunkAndBank)
{
    ovxBytes block(112);
    for (std::size_t i = 48; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(17 * i);
    const float fields[4] = {350.0f, 2.5f, 2200.0f, 4.0f};
    for (std::size_t i = 0; i < 4; ++i)
        ovxPutFloat(block, 4 * i, fields[i]);
    ovxPutInt(block, 16, 3);
    ovxPutInt(block, 20, 1);
    const float amounts[4] = {1.0f, 6.0f, 3.0f, 8.0f};
    for (std::size_t i = 0; i < 4; ++i)
        ovxPutFloat(block, 24 + 4 * i, amounts[i]);
    ovxPutFloat(block, 40, 2.5f);
    ovxPutFloat(block, 44, 70.0f);
    expectBlockSurvivesChunkAndBank<TypeParam>("wah", block);
}

// Golden: the default auto-sweep, then the level follower (mode 3, sensitivity 5) as a band pass
// with overtones 4 and mix 80.
TYPED_TEST(Wah, GoldenOutput)
{
    EXPECT_TRUE(matchesGolden<TypeParam>("wah", "", nullptr));
    EXPECT_TRUE(matchesGolden<TypeParam>("wah", "follower", [](Module<TypeParam>& m) {
        m.setInt(OVX_PARAM_WAH_MODE, 3);
        m.setFloat(OVX_PARAM_WAH_AMOUNT, 5.0f);
        m.setInt(OVX_PARAM_WAH_TYPE, 1);
        m.setFloat(OVX_PARAM_WAH_OVERTONES, 4.0f);
        m.setFloat(OVX_PARAM_WAH_MIX, 80.0f);
    }));
}

TYPED_TEST(Wah, HostileBlocksGiveFiniteBoundedSound)
{
    expectHostileBlocksStayFinite<TypeParam>("wah", {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48});
}
