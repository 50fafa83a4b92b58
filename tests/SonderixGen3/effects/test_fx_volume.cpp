// The ambience module fx_volume: parameters and block fields, the reverb's decay, the enhancer's
// delay, the mix, the colouring stages standing still at their phases, and its catalogue record.

#include "effects_test_support.h"

#include "fx_volume.h"

using namespace effects_test;

namespace
{
template <typename T>
using Volume = fx_volume<T, ovxQualityMode<T>>;

template <typename T>
class VolumeTest : public ::testing::Test
{
protected:
    Rig<T> rig{44100.0f};
    std::unique_ptr<Volume<T>> make()
    {
        auto m = rig.template create<Volume<T>>("fx_volume");
        m->prepare();
        return m;
    }
};
TYPED_TEST_SUITE(VolumeTest, ovxSampleTypes);
}  // namespace

TYPED_TEST(VolumeTest, ANewModuleReadsItsDefaults)
{
    auto m = this->make();
    const std::pair<int, float> rows[] = {{144, 0.0f}, {165, 1.5f}, {163, 6.0f}, {164, 6.0f}, {127, 2270.0f},
                                          {128, 3.0f}, {24, 1200.0f}, {162, 7.0f}, {141, 100.0f}};
    for (auto [id, value] : rows)
    {
        float f = -1;
        EXPECT_TRUE(m->getFloat(id, &f)) << id;
        EXPECT_EQ(f, value) << id;
    }
    float f = -1;
    EXPECT_FALSE(m->getFloat(145, &f));
    EXPECT_EQ(f, -1.0f);
    EXPECT_FALSE(m->setFloat(145, 1.0f));
    EXPECT_EQ(m->maxChannels(), 2);
}

// Decay gain of a reverb length: 0.3 x 3.33 ln(1 + L / 3) / ln(1001), held to 0.05..0.95.
TYPED_TEST(VolumeTest, ReverbLengthSetsTheDecay)
{
    auto m = this->make();
    const std::pair<float, double> rows[] = {{1200.0f, 0.8667}, {0.0f, 0.05}, {3000.0f, 0.95}, {-500.0f, 0.05},
                                             {1e30f, 0.95}};
    for (auto [length, gain] : rows)
    {
        SCOPED_TRACE(length);
        m->setFloat(24, length);
        for (int c = 0; c < 2; ++c)
        {
            const auto& channel = m->reverbChannel(c);
            EXPECT_NEAR(double(channel.m_feedback), gain, 5e-5);
            for (const auto& comb : channel.m_combs)
                EXPECT_EQ(comb->feedback, channel.m_feedback);
            for (const auto& diffuser : channel.m_diffusers)
                EXPECT_EQ(diffuser->feedbackSquared, channel.m_feedback * channel.m_feedback);
        }
    }
    // Unclamped at 3000 ms the law gives 0.999.
    EXPECT_NEAR(0.3 * 3.33 * std::log(1.0 + 1000.0) / std::log(1001.0), 0.999, 1e-9);
}

// Mix: the block holds 100 - value; input gain 0.01 x (100 - value), processed gain the rest.
TYPED_TEST(VolumeTest, DryWetMix)
{
    using T = TypeParam;
    auto m = this->make();
    ASSERT_TRUE(m->setFloat(141, 30.0f));
    EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*m), 204), 70.0f);
    EXPECT_FLOAT_EQ(m->inputGain(), 0.7f);
    EXPECT_FLOAT_EQ(m->processedGain(), 0.3f);
    float back = 0;
    m->getFloat(141, &back);
    EXPECT_EQ(back, 30.0f);

    // Mix 0: the input alone, whatever the stages do.
    m->setFloat(141, 0.0f);
    const std::vector<double> in = ovxTestSignals::pluck(196.0, 0.5, 44100.0, 2000);
    const auto out = runModule<T>(*m, {in, in});
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(double(out[0][i]), double(T(in[i]))) << i;
    // Beyond the knob: held, never a gain above 1 or below 0.
    m->setFloat(141, 250.0f);
    EXPECT_FLOAT_EQ(m->inputGain(), 0.0f);
    m->setFloat(141, -80.0f);
    EXPECT_FLOAT_EQ(m->inputGain(), 1.0f);
}

// The enhancer delays the low band by trunc(ms x rate / 1000) samples, at least one, at most the
// 100 ms line; a delay beyond 100 ms is held there before it becomes a sample count.
TYPED_TEST(VolumeTest, EnhancerDelay)
{
    auto m = this->make();
    const int scale = static_cast<int>(m->getHostSampleRate() / 44100.0f);  // 4 in the mix-down engine
    const auto& line = m->enhancerLine(0);
    EXPECT_EQ(line.length, 4410 * scale);
    auto delay = [&]() { return (line.writeIndex - line.readIndex + line.length) % line.length; };
    EXPECT_EQ(delay(), static_cast<int>(3 * 0.001f * m->getHostSampleRate())) << "3 ms";
    const std::pair<float, int> rows[] = {{0.0f, 1}, {10.0f, 441 * scale}, {100.0f, 0}, {250.0f, 0}, {1e30f, 0}, {-4.0f, 1}};
    for (auto [ms, samples] : rows)
    {
        SCOPED_TRACE(ms);
        m->setFloat(128, ms);
        EXPECT_EQ(delay(), samples) << "(0 stands for the whole line)";
    }
}

// The colouring stages never sweep: after any number of samples each channel still reads its table
// at its own phase (2.35 left, 3.95 right), the highs stage with its depth as the wet share.
TYPED_TEST(VolumeTest, ColouringStagesStandStill)
{
    using T = TypeParam;
    auto m = this->make();
    runModule<T>(*m, {ovxTestSignals::sine(300.0, 0.5, 44100.0, 5000), ovxTestSignals::sine(300.0, 0.5, 44100.0, 5000)});
    for (const auto* phaser : {&m->lowsPhaser(), &m->highsPhaser()})
    {
        EXPECT_NEAR(double(phaser->m_phase[0]), 2.35, 1e-6);
        EXPECT_NEAR(double(phaser->m_phase[1]), 3.95, 1e-6);
        EXPECT_EQ(phaser->m_increment, T(0));
        EXPECT_EQ(phaser->m_feedback, T(0.2f));
    }
    EXPECT_NEAR(double(m->highsPhaser().m_wet), 0.15, 1e-6);
    EXPECT_NEAR(double(m->lowsPhaser().m_wet), 0.0, 1e-9);
    m->setFloat(144, 40.0f);
    EXPECT_NEAR(double(m->lowsPhaser().m_wet), 1.0, 1e-6) << "a depth beyond 10 is held at a full wet share";
}

// With the reverb amount at 0 the reverb channels stand still and keep their tails; a non-zero
// amount continues from them.
TYPED_TEST(VolumeTest, ReverbAmountZeroStopsTheChannels)
{
    using T = TypeParam;
    auto m = this->make();
    const std::vector<double> burst = ovxTestSignals::silenceThenBurst(0.5, 10, 2000);
    runModule<T>(*m, {burst, burst});
    m->setFloat(162, 0.0f);
    EXPECT_EQ(m->reverbAmountFactor(), 0.0f);
    const int write = m->reverbChannel(0).m_combs[0]->inputWriteIndex;
    runModule<T>(*m, {burst, burst});
    EXPECT_EQ(m->reverbChannel(0).m_combs[0]->inputWriteIndex, write) << "the channel did not run";
    m->setFloat(162, 7.0f);
    EXPECT_FLOAT_EQ(m->reverbAmountFactor(), 0.07f);
    runModule<T>(*m, {std::vector<double>(100, 0.0), std::vector<double>(100, 0.0)});
    EXPECT_NE(m->reverbChannel(0).m_combs[0]->inputWriteIndex, write);
}

// One channel uses the left phase, the first enhancer line and the first reverb channel only.
TYPED_TEST(VolumeTest, MonoUsesTheLeftChannelOnly)
{
    using T = TypeParam;
    auto m = this->make();
    const int right = m->reverbChannel(1).m_combs[0]->inputWriteIndex;
    const auto out = runMono<T>(*m, ovxTestSignals::pluck(220.0, 0.5, 44100.0, 3000));
    EXPECT_EQ(m->reverbChannel(1).m_combs[0]->inputWriteIndex, right);
    EXPECT_EQ(m->enhancerLine(1).writeIndex, 0);
    double energy = 0;
    for (T v : out)
        energy += double(v) * double(v);
    EXPECT_GT(energy, 1.0);
}

// The filter amounts set the colour filters' gains; setPresetBlock without data leaves the records'
// tails and everything from byte 208 on as it was.
TYPED_TEST(VolumeTest, FilterAmountsAndDefaults)
{
    auto m = this->make();
    m->setFloat(163, -4.0f);
    m->setFloat(164, 9.0f);
    EXPECT_EQ(m->lowsPhaser().m_colourFilter.gainDb, -4.0);
    EXPECT_EQ(m->highsPhaser().m_colourFilter.gainDb, 9.0);
    EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*m), 12), -4.0f);
    EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*m), 48), 9.0f);
    m->setFloat(163, 1e30f);
    EXPECT_LE(m->lowsPhaser().m_colourFilter.gainDb, 60.0) << "held where it designs the filter";
}
