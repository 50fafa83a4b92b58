// Limiter pedal: the block byte for byte, the curve's worked numbers, the knee held as the knob
// holds it (a stored negative knee included), the compression read inside its knob's range, the
// attack corner, the gain-reduction reading, unlinked channels, gain tables built aside (the same
// tables, nothing allocated on the audio thread), golden outputs and damaged blocks.

#include "limiter.h"
#include "stompbox_test_support.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace stompbox_test;

namespace
{
template <typename T>
class Limiter : public ::testing::Test
{
protected:
    using Pedal = limiter<T, ovxQualityMode<T>>;

    std::unique_ptr<Pedal> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Pedal>("limiter");
        module->prepare();
        return module;
    }
    static double rate(double host) { return ovxQualityMode<T> == 1 ? 4 * host : host; }
};
TYPED_TEST_SUITE(Limiter, ovxSampleTypes);

double dbOf(double gain) { return 8.656 * std::log(gain); }

template <typename C>
void expectSameTable(const C& a, const C& b)
{
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(a.gainTable.table(0)[i], b.gainTable.table(0)[i]) << i;
}
}  // namespace

TYPED_TEST(Limiter, ANewModuleHoldsItsDefaultBlock)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<Pedal>("limiter");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->presetDataSize(), 80);
    EXPECT_EQ(module->maxChannels(), 1);
    ovxBytes expected(80, 0);
    ovxPutFloat(expected, 0, -16.0f);
    ovxPutFloat(expected, 4, 5000.0f);
    ovxPutFloat(expected, 8, 50.0f);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
    // The knee of 5000 reads as the compression knob at its end, inside the knob's 0..10.
    float f = 0.0f;
    EXPECT_TRUE(module->getFloat(Pedal::kCompression, &f));
    EXPECT_EQ(f, 10.0f);
    // Before the first preparation the reduction reads 0 dB.
    EXPECT_TRUE(module->getFloat(Pedal::kGainReduction, &f));
    EXPECT_EQ(f, 0.0f);
}

// The defaults' curve: threshold 0.1575, and a detected level of 1, 0.2 and 20 reduced by about
// 15.9, 2.0 and 41.8 dB; levels at or below the threshold pass at unity.
TYPED_TEST(Limiter, CurveOfTheWorkedExample)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const auto& c = module->compressor(0);
    EXPECT_NEAR(double(c.threshold), std::exp(-16.0 / 8.656), 1e-6);
    EXPECT_EQ(double(c.knee), 5000.0);
    const struct
    {
        double level, db;
    } rows[] = {{1.0, -15.9}, {0.2, -2.0}, {20.0, -41.8}, {0.1, 0.0}, {0.0, 0.0}};
    for (const auto& row : rows)
        EXPECT_NEAR(dbOf(double(c.gainAt(TypeParam(row.level)))), row.db, 0.06) << row.level;
    // Attack 50 ms: the smoother's corner at 20 Hz.
    EXPECT_NEAR(double(c.levelSmoother.frequency), 20.0, 1e-4);
    EXPECT_EQ(double(module->outputGain()), 1.0);
}

// The compression knob stores 100 x its value, at least 1; a stored knee below 1 (also a negative
// one, which would leave the curve's logarithm without a value) plays as the knob's lowest.
TYPED_TEST(Limiter, KneeIsHeldAsTheKnobHoldsIt)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const struct
    {
        float knob, stored;
        double read;
    } rows[] = {{0.0f, 1.0f, 0.01}, {0.005f, 1.0f, 0.01}, {2.5f, 250.0f, 2.5}, {10.0f, 1000.0f, 10.0},
                {50.0f, 5000.0f, 10.0}, {-3.0f, 1.0f, 0.01}, {NAN, 1.0f, 0.01}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.knob);
        EXPECT_TRUE(module->setFloat(Pedal::kCompression, row.knob));
        EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*module), 4), row.stored);
        EXPECT_EQ(double(module->compressor(1).knee), double(row.stored));
        float f = 0.0f;
        EXPECT_TRUE(module->getFloat(Pedal::kCompression, &f));
        EXPECT_NEAR(f, row.read, 1e-6);
    }
    for (float stored : {-5000.0f, -1.0f, 0.25f, -1e30f})
    {
        SCOPED_TRACE(stored);
        auto damaged = rig.template create<Pedal>("limiter");
        ovxBytes block = ovxPresetBlockOf(*damaged);
        ovxPutFloat(block, 4, stored);
        damaged->setPresetBlock(block.data(), 80);
        damaged->prepare();
        EXPECT_EQ(double(damaged->compressor(0).knee), 1.0);
        for (int i = 0; i < 2048; ++i)
            ASSERT_TRUE(std::isfinite(double(damaged->compressor(0).gainTable.table(0)[i]))) << i;
        float f = -1.0f;
        EXPECT_TRUE(damaged->getFloat(Pedal::kCompression, &f));
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 10.0f);
    }
}

// Attack 0 or less reads as 10 ms; one so short that 1000 / ms passes 0.49 x the rate stops there.
TYPED_TEST(Limiter, AttackCorners)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const double fs = TestFixture::rate(44100.0);
    const struct
    {
        float ms;
        double hz;
    } rows[] = {{0.0f, 100.0}, {-5.0f, 100.0}, {10.0f, 100.0}, {500.0f, 2.0}, {1e-4f, 0.49 * fs}};
    for (const auto& row : rows)
    {
        module->setFloat(Pedal::kAttack, row.ms);
        EXPECT_NEAR(double(module->compressor(0).levelSmoother.frequency), row.hz, row.hz * 1e-5) << row.ms;
    }
}

// Inputs of 20 and more are detected as 20; the output level silences at the lowest float; the
// reading of a fully reduced, settled signal is the curve's gain at 20.
TYPED_TEST(Limiter, LoudInputsOutputLevelAndTheReading)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(8000.0f);
    auto module = this->prepared(rig);
    ovxRunModule(*module, std::vector<double>(20000, 50.0));
    EXPECT_NEAR(double(module->compressor(0).smoothedLevel), 20.0, 1e-3);
    float reduction = 0.0f;
    EXPECT_TRUE(module->getFloat(Pedal::kGainReduction, &reduction));
    EXPECT_NEAR(reduction, -41.8, 0.06);
    EXPECT_FALSE(module->setFloat(Pedal::kGainReduction, 3.0f));

    // Threshold and compression keep the detector running; a preparation clears it.
    module->setFloat(Pedal::kThreshold, -20.0f);
    module->setFloat(Pedal::kCompression, 4.0f);
    EXPECT_NEAR(double(module->compressor(0).smoothedLevel), 20.0, 1e-3);
    module->unprepare();
    module->prepare();
    EXPECT_EQ(double(module->compressor(0).smoothedLevel), 0.0);

    module->setFloat(Pedal::kOutputLevel, -3.4028235e38f);
    for (TypeParam v : ovxRunModule(*module, ovxTestSignals::pluck(110, 0.5, 8000, 1024)))
        ASSERT_EQ(double(v), 0.0);
    module->setFloat(Pedal::kOutputLevel, 1e30f);
    EXPECT_NEAR(double(module->outputGain()), std::exp(32.0 / 8.656), 1e-3);
}

// In channel mode 2 a loud channel 1 does not reduce channel 0, and the reading follows channel 0.
TYPED_TEST(Limiter, ChannelsAreLimitedApart)
{
    Rig<TypeParam> rig(8000.0f);
    auto module = this->prepared(rig);
    ovxcSampleBuffer<TypeParam> buffers[2];
    buffers[0].grow(4096);
    buffers[1].grow(4096);
    for (int i = 0; i < 4096; ++i)
    {
        buffers[0].data[i] = TypeParam(0.05);
        buffers[1].data[i] = TypeParam(5.0);
    }
    module->processBlock(buffers, 4096, 2);
    EXPECT_NEAR(double(buffers[0].data[4095]), 0.05, 1e-6);
    EXPECT_LT(double(buffers[1].data[4095]), 1.0);
    float reduction = -1.0f;
    module->getFloat(TestFixture::Pedal::kGainReduction, &reduction);
    EXPECT_NEAR(reduction, 0.0f, 1e-4);
}

// Threshold and compression build their tables aside: the tables of a preparation with the same
// settings, also when turned from another thread while the audio runs (which allocates nothing).
TYPED_TEST(Limiter, GainTablesBuiltAside)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(48000.0f);
    Pedal* module = rig.template insert<Pedal>("limiter");
    ASSERT_NE(module, nullptr);
    std::atomic<bool> done{false};
    std::thread knobs([&] {
        for (int k = 0; k < 100; ++k)
        {
            module->setFloat(Pedal::kThreshold, -1.0f - 0.4f * static_cast<float>(k));
            module->setFloat(Pedal::kCompression, 0.1f * static_cast<float>(k % 90));
        }
        done = true;
    });
    std::vector<double> block(256, 0.0);
    ovxTestSignals::Noise noise(9);
    while (!done)
    {
        for (double& v : block)
            v = 0.5 * noise.next();
        for (float v : rig.play(block, 256))
            ASSERT_TRUE(std::isfinite(v));
    }
    knobs.join();
    auto stored = rig.template create<Pedal>("limiter");
    const ovxBytes block2 = ovxPresetBlockOf(*module);
    EXPECT_EQ(ovxFloatAt(block2, 0), -1.0f - 0.4f * 99.0f);
    stored->setPresetBlock(block2.data(), 80);
    stored->prepare();
    for (int c = 0; c < 2; ++c)
        expectSameTable(module->compressor(c), stored->compressor(c));
}

TYPED_TEST(Limiter, BlockSurvivesProgramChunkAndBank)
{
    ovxBytes block(80, 0);
    for (std::size_t at = 0; at < 80; ++at)
        block[at] = static_cast<unsigned char>(at * 13 + 7);
    ovxPutFloat(block, 0, -24.0f);
    ovxPutFloat(block, 4, 300.0f);
    ovxPutFloat(block, 8, 12.0f);
    ovxPutFloat(block, 44, -6.0f);
    expectBlockSurvivesChunkAndBank<TypeParam>("limiter", block);
}

// Golden outputs: the golden signal through the limiter in the chain at the defaults, and at a
// threshold of -30 dB, compression 2, attack 5 ms, output +6 dB.
TYPED_TEST(Limiter, GoldenOutputs)
{
    using Pedal = typename TestFixture::Pedal;
    EXPECT_TRUE(matchesGolden<TypeParam>("limiter", "", nullptr, 1e-4, "stompboxes_b"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "limiter", "set",
        [](Module<TypeParam>& m) {
            m.setFloat(Pedal::kThreshold, -30.0f);
            m.setFloat(Pedal::kCompression, 2.0f);
            m.setFloat(Pedal::kAttack, 5.0f);
            m.setFloat(Pedal::kOutputLevel, 6.0f);
        },
        1e-4, "stompboxes_b"));
}

TYPED_TEST(Limiter, DamagedBlocksStayFinite)
{
    expectHostileBlocksStayFinite<TypeParam>("limiter", {0, 4, 8, 44}, 100.0);
}
