// The stereo delay: one sample by default, the delay line of 150 ms at the engine's rate, delays
// held to it, the read position jumping without clearing, the ambiance's gain and corner, levels,
// one channel.

#include "effects_test_support.h"

#include "stereo_delay.h"

using namespace effects_test;

namespace
{
template <typename T>
using Delay = stereo_delay<T, ovxQualityMode<T>>;

template <typename T>
class StereoDelay : public ::testing::Test
{
protected:
    Rig<T> rig{44100.0f};
    std::unique_ptr<Delay<T>> make()
    {
        auto m = rig.template create<Delay<T>>("stereo_delay");
        m->prepare();
        return m;
    }
};
TYPED_TEST_SUITE(StereoDelay, ovxSampleTypes);

template <typename T>
int delayOf(const ovxcDelayline<T, ovxQualityMode<T>>& line)
{
    const int d = (line.writeIndex - line.readIndex + line.length) % line.length;
    return d == 0 ? line.length : d;
}
}  // namespace

// A new module delays each channel by one sample at unity level; ambiance on at 15 kHz with gain 1.
TYPED_TEST(StereoDelay, ANewModuleDelaysByOneSample)
{
    using T = TypeParam;
    auto m = this->make();
    const double rate = m->getHostSampleRate();
    EXPECT_EQ(m->delayLine(0).length, static_cast<int>(float(rate) * 0.15f));
    EXPECT_EQ(delayOf<T>(m->delayLine(0)), 1);
    EXPECT_EQ(m->ambianceGain(0), T(1));
    EXPECT_EQ(m->ambianceFilter(1).frequency, T(std::min(15000.0, 0.49 * rate)));
    bool on = false;
    EXPECT_TRUE(m->getBool(19, &on));
    EXPECT_TRUE(on);
    m->setBool(19, false);
    std::vector<double> in(64, 0.0);
    in[10] = 0.5;
    const auto out = runModule<T>(*m, {in, in});
    EXPECT_EQ(out[0][11], T(0.5));
    EXPECT_EQ(out[1][11], T(0.5));
    EXPECT_EQ(out[0][10], T(0));
}

// trunc(ms x rate / 1000) samples: 100 ms reads 4410 samples back at 44.1 kHz (four times that in
// the mix-down engine), 200 ms is held at the line's 150 ms, a negative delay at one sample.
TYPED_TEST(StereoDelay, DelaysAreHeldToTheLine)
{
    using T = TypeParam;
    auto m = this->make();
    const int scale = static_cast<int>(m->getHostSampleRate() / 44100.0f);
    EXPECT_EQ(m->delayLine(0).length, 6615 * scale);
    const std::pair<float, int> rows[] = {{100.0f, 4410}, {200.0f, 6615}, {1e30f, 6615}, {0.01f, 1}};
    for (auto [ms, samples] : rows)
    {
        ASSERT_TRUE(m->setFloat(140, ms));
        EXPECT_EQ(delayOf<T>(m->delayLine(0)), samples == 1 ? 1 : samples * scale) << ms;
    }
    m->setFloat(232, -50.0f);
    EXPECT_EQ(delayOf<T>(m->delayLine(1)), 1);
    EXPECT_EQ(m->ambianceGain(1), T(1)) << "a negative delay does not raise the ambiance above unity";
    EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*m), 12), -50.0f);
}

// Ambiance: gain e^(-0.03 ms) and the corner 15 kHz times it; off, the delayed signal passes at its
// level only.
TYPED_TEST(StereoDelay, Ambiance)
{
    using T = TypeParam;
    auto m = this->make();
    m->setFloat(140, 100.0f);
    EXPECT_NEAR(double(m->ambianceGain(0)), std::exp(-3.0), 1e-6);
    EXPECT_NEAR(double(m->ambianceFilter(0).frequency), 15000.0 * std::exp(-3.0), 0.01);
    EXPECT_NEAR(double(m->ambianceFilter(0).frequency), 747.0, 0.5);
    // DC through the line and the low pass settles at the ambiance gain.
    std::vector<double> dc(20000, 0.25);
    auto out = runMono<T>(*m, dc);
    EXPECT_NEAR(double(out.back()), 0.25 * std::exp(-3.0), 1e-5);
    m->setBool(19, false);
    out = runMono<T>(*m, dc);
    EXPECT_EQ(out.back(), T(0.25));
}

// Levels: e^(dB / 8.656), the silent level mutes; one channel uses the left settings only.
TYPED_TEST(StereoDelay, LevelsAndOneChannel)
{
    using T = TypeParam;
    auto m = this->make();
    m->setFloat(129, -6.0f);
    m->setFloat(130, -3.4028235e38f);
    EXPECT_NEAR(double(m->levelGain(0)), std::exp(-6.0 / 8.656), 1e-6);
    EXPECT_EQ(m->levelGain(1), T(0));
    m->setBool(19, false);
    std::vector<double> in(32, 0.0);
    in[3] = 1.0;
    const auto both = runModule<T>(*m, {in, in});
    EXPECT_NEAR(double(both[0][4]), std::exp(-6.0 / 8.656), 1e-6);
    for (T v : both[1])
        ASSERT_EQ(v, T(0));
    const int right = m->delayLine(1).writeIndex;
    runMono<T>(*m, in);
    EXPECT_EQ(m->delayLine(1).writeIndex, right);
    float f = 0;
    EXPECT_TRUE(m->getFloat(129, &f));
    EXPECT_EQ(f, -6.0f);
    int i = 0;
    EXPECT_FALSE(m->getInt(300, &i));
}

// A delay change while audio runs moves the read position without clearing: older samples in the
// line play at once. Preparing again clears the line.
TYPED_TEST(StereoDelay, ChangesJumpAndPreparesClear)
{
    using T = TypeParam;
    auto m = this->make();
    m->setBool(19, false);
    std::vector<double> ramp(500);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = double(i + 1) / 1000.0;
    runMono<T>(*m, ramp);
    m->setFloat(140, 300.5f * 1000.0f / m->getHostSampleRate());  // 300 samples
    const auto out = runMono<T>(*m, std::vector<double>(1, 0.0));
    EXPECT_NEAR(double(out[0]), double(T(ramp[500 - 300])), 2e-6);
    m->unprepare();
    m->prepare();
    m->setFloat(140, 5.0f);
    for (T v : runMono<T>(*m, std::vector<double>(300, 0.0)))
        ASSERT_EQ(v, T(0));
}

// Switched off right after an impulse and on again later, nothing played meanwhile, the module
// plays nothing of that impulse (its lines held it while the chain passed it over); one played
// after the switch comes out on each side at that side's delay. Through the switch parameter and as
// the panel's button sets it.
TYPED_TEST(StereoDelay, SwitchedOnAgainItPlaysNothingOfBeforeTheSwitchOff)
{
    using T = TypeParam;
    constexpr double kHost = 48000.0;
    auto samples = [](double ms) { return static_cast<std::size_t>(ms * kHost / 1000.0); };
    for (const bool button : {false, true})
    {
        SCOPED_TRACE(button ? "the panel's button" : "the switch parameter");
        Rig<T> rig(static_cast<float>(kHost));
        auto* m = rig.template insert<Delay<T>>("stereo_delay");
        ASSERT_NE(m, nullptr);
        m->setBool(19, false);
        m->setFloat(140, 100.0f);
        m->setFloat(232, 50.0f);
        auto switchTo = [&](bool on) {
            if (button)
                m->setEnabledRaw(on);
            else
                EXPECT_TRUE(m->setBool(OVX_PARAM_MODULE_ENABLE, on));
        };
        std::vector<double> click(samples(30.0), 0.0);
        click[10] = 0.5;
        rig.play(click, 256);
        switchTo(false);
        rig.play(std::vector<double>(samples(1000.0), 0.0), 256);
        switchTo(true);
        const std::vector<double> silence(samples(300.0), 0.0);
        const auto after = rig.play(silence, silence, 256);
        for (int side = 0; side < 2; ++side)
        {
            float stale = 0.0f;
            for (float v : after[static_cast<std::size_t>(side)])
                stale = std::max(stale, std::fabs(v));
            EXPECT_LT(stale, 1e-6f) << "side " << side << ": the impulse played before the switch-off";
        }

        std::vector<double> again(samples(200.0), 0.0);
        again[10] = 0.5;
        const auto out = rig.play(again, again, 256);
        for (int side = 0; side < 2; ++side)
        {
            const std::size_t at = 10 + samples(side == 0 ? 100.0 : 50.0);
            float echo = 0.0f;
            for (std::size_t i = at - 8; i < at + 8; ++i)
                echo = std::max(echo, std::fabs(out[static_cast<std::size_t>(side)][i]));
            EXPECT_GT(echo, 0.25f) << "side " << side << ": the impulse played after the switch-on";
        }
    }
}
