// Vibrato pedal: the block byte for byte, the voice's worked numbers (ring, depth factor, tables,
// recovery), live changes, the read kept inside the ring for any stored value, two channels half a
// period apart, golden outputs and damaged blocks.

#include "stompbox_test_support.h"
#include "vibrato.h"

#include <algorithm>
#include <cmath>

using namespace stompbox_test;

namespace
{
template <typename T>
class Vibrato : public ::testing::Test
{
protected:
    using Pedal = vibrato<T, ovxQualityMode<T>>;

    std::unique_ptr<Pedal> prepared(Rig<T>& rig)
    {
        auto module = rig.template create<Pedal>("vibrato");
        module->prepare();
        return module;
    }
    static double rate(double host) { return ovxQualityMode<T> == 1 ? 4 * host : host; }
    // Relative precision of a value the build computes in its sample type.
    static double precision() { return ovxQualityMode<T> == 1 ? 1e-12 : 1e-6; }
};
TYPED_TEST_SUITE(Vibrato, ovxSampleTypes);
}  // namespace

TYPED_TEST(Vibrato, ANewModuleHoldsItsDefaultBlock)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<typename TestFixture::Pedal>("vibrato");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->presetDataSize(), 64);
    EXPECT_EQ(module->maxChannels(), 1);
    EXPECT_EQ(module->moduleCategory(), 5);
    ovxBytes expected(64, 0);
    ovxPutFloat(expected, 0, 3.0f);
    ovxPutFloat(expected, 4, 3.0f);
    ovxPutInt(expected, 12, 2006);
    EXPECT_EQ(ovxPresetBlockOf(*module), expected);
    // Without data the four defaults return; bytes 16 to 63 keep theirs.
    ovxBytes pattern(64, 0x33);
    module->setPresetBlock(pattern.data(), 64);
    module->setPresetBlock(nullptr, 0);
    ovxBytes reset = pattern;
    ovxPutFloat(reset, 0, 3.0f);
    ovxPutFloat(reset, 4, 3.0f);
    ovxPutFloat(reset, 8, 0.0f);
    ovxPutInt(reset, 12, 2006);
    EXPECT_EQ(ovxPresetBlockOf(*module), reset);
}

// Defaults at 44.1 kHz: a ring of 1102 samples, depth factor 0.144 in the tube voicing and 0.072 in
// the digital one; Speed 0 and Depth 10: 0.6 digital, capped at 1 in the tube voicing.
TYPED_TEST(Vibrato, DepthFactorAndRingOfTheWorkedExamples)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const auto& voice = module->voice();
    EXPECT_EQ(voice.m_length, static_cast<int>(TestFixture::rate(44100.0) / 40.0));
    const struct
    {
        float speed, depth;
        bool tube;
        double factor;
    } rows[] = {
        {3.0f, 3.0f, true, 0.144},
        {3.0f, 3.0f, false, 0.072},
        {0.0f, 10.0f, false, 0.6},
        {0.0f, 10.0f, true, 1.0},
        {10.0f, 0.0f, true, 0.0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.speed << " " << row.depth << " " << row.tube);
        module->setFloat(Pedal::kSpeed, row.speed);
        module->setFloat(Pedal::kDepth, row.depth);
        module->setBool(Pedal::kVoicing, row.tube);
        EXPECT_NEAR(double(voice.m_amount), row.factor, 1e-6);
        const double increment = 256.0 * row.speed / TestFixture::rate(44100.0);
        EXPECT_NEAR(double(voice.m_increment), increment, increment * TestFixture::precision());
    }
}

// The two oscillator shapes: the tube table starts at 0 and reaches -1 at entry 121; the digital one
// is a sine (1 at entry 64). A block whose switch word is not 2006 plays the digital voicing.
TYPED_TEST(Vibrato, OscillatorTablesOfBothVoicings)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const auto& table = module->voice().m_lfo.table;
    EXPECT_NEAR(double(table[0]), 0.0, 1e-7);
    EXPECT_EQ(std::min_element(std::begin(table), std::end(table)) - std::begin(table), 121);
    EXPECT_NEAR(double(table[121]), -1.0, 1e-6);

    ovxBytes block = ovxPresetBlockOf(*module);
    ovxPutInt(block, 12, 1);
    module->unprepare();
    module->setPresetBlock(block.data(), 64);
    module->prepare();
    EXPECT_FALSE(module->voice().m_shaped);
    EXPECT_NEAR(double(table[64]), 1.0, 1e-7);
    bool tube = true;
    EXPECT_TRUE(module->getBool(Pedal::kVoicing, &tube));
    EXPECT_FALSE(tube);
    EXPECT_TRUE(module->setBool(Pedal::kVoicing, true));
    EXPECT_EQ(ovxIntAt(ovxPresetBlockOf(*module), 12), 2006);
}

// Delay: the recovery factor 1.0001^((11 - Delay) x 0.5 x 44100 / fs); below 0.01 the oscillator
// runs at full speed, above it starts nearly still until an attack.
TYPED_TEST(Vibrato, DelayKnobSetsTheRecovery)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const auto& voice = module->voice();
    EXPECT_TRUE(voice.m_trackingOff);
    const double ratio = 44100.0 / TestFixture::rate(44100.0);
    for (float d : {0.01f, 5.0f, 10.0f})
    {
        SCOPED_TRACE(d);
        EXPECT_TRUE(module->setFloat(Pedal::kDelay, d));
        EXPECT_FALSE(voice.m_trackingOff);
        const double expected = std::pow(double(1.0001f), (11.0 - double(d)) * 0.5 * ratio);
        EXPECT_NEAR(double(voice.m_decayFactor), expected, expected * TestFixture::precision());
    }
    module->setFloat(Pedal::kDelay, 0.005f);
    EXPECT_TRUE(voice.m_trackingOff);

    // Delay on from the preparation: the multiplier starts at 0.001, the phase barely moves.
    module->setFloat(Pedal::kDelay, 5.0f);
    module->setFloat(Pedal::kSpeed, 10.0f);
    module->unprepare();
    module->prepare();
    ovxRunModule(*module, std::vector<double>(1000, 0.0));
    const double perSample = 256.0 * 10.0 / TestFixture::rate(44100.0);
    EXPECT_LT(double(module->voice().m_phase[0]), 1000 * perSample * 0.01);
}

// NaN speed and depth act as 0.5; the block keeps the NaN.
TYPED_TEST(Vibrato, NotANumberActsAsOneHalf)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    module->setFloat(Pedal::kSpeed, NAN);
    module->setFloat(Pedal::kDepth, NAN);
    EXPECT_TRUE(std::isnan(ovxFloatAt(ovxPresetBlockOf(*module), 0)));
    EXPECT_NEAR(double(module->voice().m_increment), 256.0 * 0.5 / TestFixture::rate(44100.0), 1e-7);
    EXPECT_NEAR(double(module->voice().m_depth), 0.5 * double(0.03f), 1e-8);
    float f = 0.0f;
    EXPECT_TRUE(module->getFloat(Pedal::kSpeed, &f));
    EXPECT_EQ(f, 0.5f);
    for (int id : {140, 141, 142, 145, 166})
        EXPECT_FALSE(module->setFloat(id, 1.0f)) << id;
}

// Whatever speed and depth a block or a host holds (a negative depth, a speed of -2 Hz that once
// made the divisor 0, huge values), the delay stays inside 0 .. 0.9 of the ring.
TYPED_TEST(Vibrato, TheReadStaysInsideTheRing)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    const float values[] = {-1e30f, -10.0f, -2.0f, -1.0f, 0.0f, 10.0f, 1e30f};
    const std::vector<double> in = ovxTestSignals::pluck(196.0, 0.5, TestFixture::rate(44100.0), 2048);
    for (float speed : values)
        for (float depth : values)
        {
            SCOPED_TRACE(testing::Message() << speed << " " << depth);
            module->setFloat(Pedal::kSpeed, speed);
            module->setFloat(Pedal::kDepth, depth);
            EXPECT_GE(double(module->voice().m_amount), 0.0);
            EXPECT_LE(double(module->voice().m_amount), 1.0);
            for (TypeParam v : ovxRunModule(*module, in))
                ASSERT_TRUE(std::isfinite(double(v)));
        }
}

// Depth 0 in the digital voicing: no delay, the input only passes the two low passes.
TYPED_TEST(Vibrato, DepthZeroDelaysNothing)
{
    using Pedal = typename TestFixture::Pedal;
    Rig<TypeParam> rig(44100.0f);
    auto module = rig.template create<Pedal>("vibrato");
    module->setFloat(Pedal::kDepth, 0.0f);
    module->setBool(Pedal::kVoicing, false);
    module->prepare();
    std::vector<double> impulse(64, 0.0);
    impulse[10] = 1.0;
    const std::vector<TypeParam> out = ovxRunModule(*module, impulse);
    const auto peak = std::max_element(out.begin(), out.end(), [](TypeParam a, TypeParam b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_LE(peak - out.begin(), 13);
    EXPECT_GE(peak - out.begin(), 10);
}

// The tube voicing's colouring stage is at rest whenever it plays: straight after a prepare, and
// when a pedal prepared in the digital voicing is switched to tube. Silence in gives silence out
// (below -80 dBFS), not the thump of a stage whose bias is still settling (0.6 of full scale).
TYPED_TEST(Vibrato, TheTubeVoicingStartsAtRest)
{
    using Pedal = typename TestFixture::Pedal;
    for (bool preparedAsTube : {true, false})
    {
        SCOPED_TRACE(preparedAsTube ? "prepared as tube" : "prepared digital, then switched to tube");
        Rig<TypeParam> rig(48000.0f);
        auto module = rig.template create<Pedal>("vibrato");
        module->setBool(Pedal::kVoicing, preparedAsTube);
        module->prepare();
        module->setBool(Pedal::kVoicing, true);
        const std::vector<TypeParam> out = ovxRunModule(*module, std::vector<double>(48000, 0.0));
        double loudest = 0;
        for (TypeParam v : out)
            loudest = std::max(loudest, std::fabs(double(v)));
        EXPECT_LT(loudest, 1e-4);
    }
}

// Given two channels, the voice restarts with channel 1's oscillator half a period ahead.
TYPED_TEST(Vibrato, TwoChannelsRunHalfAPeriodApart)
{
    Rig<TypeParam> rig(44100.0f);
    auto module = this->prepared(rig);
    ovxRunModule(*module, std::vector<double>(512, 0.1), 256, 1);
    ovxcSampleBuffer<TypeParam> buffers[2];
    buffers[0].grow(1);
    buffers[1].grow(1);
    buffers[0].data[0] = buffers[1].data[0] = TypeParam(0.1);
    module->processBlock(buffers, 1, 2);
    const auto& voice = module->voice();
    EXPECT_EQ(voice.m_channels, 2);
    EXPECT_NEAR(double(voice.m_phase[1] - voice.m_phase[0]), 128.0, 128.0 * TestFixture::precision());
}

TYPED_TEST(Vibrato, BlockSurvivesProgramChunkAndBank)
{
    ovxBytes block(64, 0);
    ovxPutFloat(block, 0, 4.5f);
    ovxPutFloat(block, 4, 7.25f);
    ovxPutFloat(block, 8, 2.5f);
    ovxPutInt(block, 12, 0);
    for (std::size_t at = 16; at < 64; ++at)
        block[at] = static_cast<unsigned char>(3 * at);
    expectBlockSurvivesChunkAndBank<TypeParam>("vibrato", block);
}

// Golden outputs: the golden signal through the vibrato in the chain at the defaults (tube
// voicing), and in the digital voicing at speed 6, depth 6 with the delay at 5.
TYPED_TEST(Vibrato, GoldenOutputs)
{
    using Pedal = typename TestFixture::Pedal;
    EXPECT_TRUE(matchesGolden<TypeParam>("vibrato", "", nullptr, 1e-4, "stompboxes_b"));
    EXPECT_TRUE(matchesGolden<TypeParam>(
        "vibrato", "digital",
        [](Module<TypeParam>& m) {
            m.setBool(Pedal::kVoicing, false);
            m.setFloat(Pedal::kSpeed, 6.0f);
            m.setFloat(Pedal::kDepth, 6.0f);
            m.setFloat(Pedal::kDelay, 5.0f);
        },
        1e-4, "stompboxes_b"));
}

TYPED_TEST(Vibrato, DamagedBlocksStayFinite)
{
    expectHostileBlocksStayFinite<TypeParam>("vibrato", {0, 4, 8, 12}, 10.0);
}
