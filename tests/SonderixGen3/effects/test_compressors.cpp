// The studio compressors compressor2 (RMS) and compressor_tube: the gain law against a naive
// reference, settled gains, the linked stereo detector, the meter (the reduction applied, never
// negative), the output levels, the tube compressor's drive, bass cut and mu guard.

#include "effects_test_support.h"

#include "compressor2.h"
#include "compressor_tube.h"

using namespace effects_test;

namespace
{
template <typename T>
using Rms = compressor2<T, ovxQualityMode<T>>;
template <typename T>
using Tube = compressor_tube<T, ovxQualityMode<T>>;

template <typename T>
class Compressors : public ::testing::Test
{
protected:
    Rig<T> rig{48000.0f};
    template <typename M>
    std::unique_ptr<M> make(const char* name)
    {
        auto m = rig.template create<M>(name);
        m->prepare();
        return m;
    }
};
TYPED_TEST_SUITE(Compressors, ovxSampleTypes);

// The gain law written out in double precision: RMS over 5 ms, level above the threshold,
// attack/release envelope, gain e^(E (1/ratio - 1) ln 10 / 20).
struct ReferenceCompressor
{
    double rate, attack, release, threshold, ratio;
    double ms = 1e-25, envelope = 1e-25;
    double gain(double power)
    {
        const double p = power + 1e-25;
        const double a = std::exp(-1000.0 / (5.0 * rate));
        ms = p + (ms - p) * a;
        const double level = 8.685889638065037 * std::log(std::fabs(std::sqrt(ms)) + 1e-25) - threshold;
        const double over = std::max(level, 0.0) + 1e-25;
        const double k = envelope < over ? std::exp(-1000.0 / (attack * rate)) : std::exp(-1000.0 / (release * rate));
        envelope = over + (envelope - over) * k;
        const double slope = 1.0 / std::max(ratio, 0.01);
        return std::exp((envelope - 1e-25) * (slope - 1.0) * 0.11512925464970228);
    }
};

double dB(double gain) { return 20.0 * std::log10(gain); }
}  // namespace

TYPED_TEST(Compressors, NewModulesReadTheirDefaults)
{
    for (const char* name : {"compressor2", "compressor_tube"})
    {
        auto m = this->template make<Module<TypeParam>>(name);
        const std::pair<int, float> rows[] = {{206, 10.0f}, {207, 100.0f}, {111, -24.0f}, {110, 4.0f}, {113, 0.0f}};
        for (auto [id, value] : rows)
        {
            float f = -1;
            EXPECT_TRUE(m->getFloat(id, &f)) << name << " " << id;
            EXPECT_EQ(f, value) << name << " " << id;
        }
        EXPECT_EQ(m->maxChannels(), 1);
    }
    auto tube = this->template make<Tube<TypeParam>>("compressor_tube");
    float f = -1;
    tube->getFloat(208, &f);
    EXPECT_EQ(f, 0.0f);
    bool cut = false;
    EXPECT_TRUE(tube->getBool(19, &cut));
    EXPECT_TRUE(cut);
}

// compressor2 against the reference, sample for sample, on a pluck and a burst.
TYPED_TEST(Compressors, RmsCompressorFollowsItsGainLaw)
{
    using T = TypeParam;
    auto m = this->template make<Rms<T>>("compressor2");
    m->setFloat(206, 3.0f);
    m->setFloat(207, 80.0f);
    m->setFloat(111, -30.0f);
    m->setFloat(110, 6.0f);
    m->setFloat(113, 2.5f);
    const double rate = m->getHostSampleRate();
    ReferenceCompressor reference{rate, 3.0, 80.0, -30.0, 6.0};
    std::vector<double> in = ovxTestSignals::pluck(110.0, 0.7, rate, 6000);
    const std::vector<double> tail = ovxTestSignals::silenceThenBurst(0.3, 500, 3000);
    in.insert(in.end(), tail.begin(), tail.end());
    const auto out = runMono<T>(*m, in);
    const double level = std::exp(2.5 / 8.656);
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        const double expected = in[i] * reference.gain(2.0 * in[i] * in[i]) * level;
        ASSERT_NEAR(double(out[i]), expected, 1e-4 * std::max(1.0, std::fabs(expected))) << i;
    }
}

// While the level stays D dB above the threshold the gain settles at (1/ratio - 1) D dB: -18 dB for
// 24 dB at ratio 4. A mono sine of peak A is detected at 20 log10(A) (its power counted twice); the
// meter reads the reduction applied.
TYPED_TEST(Compressors, SettledGainAndMeter)
{
    using T = TypeParam;
    auto m = this->template make<Rms<T>>("compressor2");
    const double rate = m->getHostSampleRate();
    const double amplitude = std::pow(10.0, 0.0 / 20.0);  // 0 dB: 24 dB above -24
    const auto out = runMono<T>(*m, ovxTestSignals::sine(1000.0, amplitude, rate, static_cast<std::size_t>(rate)));
    double peak = 0;
    for (std::size_t i = out.size() * 3 / 4; i < out.size(); ++i)
        peak = std::max(peak, std::fabs(double(out[i])));
    EXPECT_NEAR(dB(peak / amplitude), -18.0, 0.3);
    float meter = -1;
    EXPECT_FALSE(m->getFloat(120, &meter)) << "a meter, not a parameter";
    EXPECT_NEAR(meter, 18.0, 0.3);
    // Below the threshold: no gain change and a meter at 0.
    auto quiet = this->template make<Rms<T>>("compressor2");
    const auto soft = runMono<T>(*quiet, ovxTestSignals::sine(1000.0, 0.01, rate, 20000));
    EXPECT_NEAR(double(soft[19000]), 0.01 * std::sin(2.0 * M_PI * 1000.0 * 19000 / rate), 1e-7);
    quiet->getFloat(120, &meter);
    EXPECT_NEAR(meter, 0.0f, 1e-6);
    // A ratio below 1 raises the level above the threshold, at most by 12 dB: the meter stays 0.
    m->setFloat(110, 0.0f);
    const auto raised = runMono<T>(*m, ovxTestSignals::sine(1000.0, amplitude, rate, static_cast<std::size_t>(rate / 2)));
    peak = 0;
    for (std::size_t i = raised.size() / 2; i < raised.size(); ++i)
        peak = std::max(peak, std::fabs(double(raised[i])));
    EXPECT_NEAR(dB(peak / amplitude), 12.0, 0.1);
    m->getFloat(120, &meter);
    EXPECT_EQ(meter, 0.0f);
    // Ratio 1: unity at every level.
    m->setFloat(110, 1.0f);
    const auto unity = runMono<T>(*m, ovxTestSignals::sine(1000.0, amplitude, rate, 2000));
    EXPECT_NEAR(double(unity[1500]), amplitude * std::sin(2.0 * M_PI * 1000.0 * 1500 / rate), 1e-6);
}

// The same signal on both channels of a stereo buffer gets, sample for sample, the gain that one
// channel gets; both channels always share one gain.
TYPED_TEST(Compressors, StereoDetectorIsLinked)
{
    using T = TypeParam;
    for (const char* name : {"compressor2", "compressor_tube"})
    {
        SCOPED_TRACE(name);
        auto mono = this->template make<Module<T>>(name);
        auto stereo = this->template make<Module<T>>(name);
        stereo->setChannelMode(2);
        const std::vector<double> in = ovxTestSignals::pluck(98.0, 0.6, 48000.0, 6000);
        const auto one = runMono<T>(*mono, in);
        const auto two = runModule<T>(*stereo, {in, in});
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_NEAR(double(two[0][i]), double(one[i]), 1e-6) << i;
            ASSERT_EQ(two[0][i], two[1][i]) << i;
        }
    }
}

// Output levels: e^(dB / 8.656); the tube compressor adds 12 dB; the silent level mutes; a NaN is
// stored, read as 0.5 and applied as 0.5 dB; beyond the engine's level range the level is held.
TYPED_TEST(Compressors, OutputLevels)
{
    using T = TypeParam;
    auto rms = this->template make<Rms<T>>("compressor2");
    EXPECT_EQ(rms->outputGain(), T(1));
    rms->setFloat(113, 8.656f);
    EXPECT_NEAR(double(rms->outputGain()), std::exp(1.0), 1e-5);
    rms->setFloat(113, -3.4028235e38f);
    EXPECT_EQ(rms->outputGain(), T(0));
    rms->setFloat(113, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(ovxFloatAt(ovxPresetBlockOf(*rms), 16)));
    float f = 0;
    rms->getFloat(113, &f);
    EXPECT_EQ(f, 0.5f);
    EXPECT_NEAR(double(rms->outputGain()), std::exp(0.5 / 8.656), 1e-6);
    rms->setFloat(113, 1e30f);
    EXPECT_NEAR(dB(double(rms->outputGain())), 32.0 * 20.0 / 8.656 / std::log(10.0), 0.01);

    auto tube = this->template make<Tube<T>>("compressor_tube");
    EXPECT_NEAR(double(tube->outputGain()), 4.0001, 1e-4);
    tube->setFloat(113, -12.0f);
    EXPECT_EQ(tube->outputGain(), T(1));
    tube->setFloat(113, -3.4028235e38f);
    EXPECT_EQ(tube->outputGain(), T(0));
}

// Saturation: drive value + 0.1 in front of each stage, its inverse behind; held to the knob's
// 0..10, so the drive is never 0. Bass cut: the detector's high pass at 200 Hz, else 10 Hz.
TYPED_TEST(Compressors, TubeDriveAndBassCut)
{
    using T = TypeParam;
    auto m = this->template make<Tube<T>>("compressor_tube");
    EXPECT_EQ(m->drive(), T(0.1f));
    EXPECT_EQ(m->inverseDrive(), T(1) / T(0.1f));
    m->setFloat(208, 5.0f);
    EXPECT_EQ(m->drive(), T(5.1f));
    m->setFloat(208, -0.1f);
    EXPECT_EQ(m->drive(), T(0.1f)) << "a drive of 0 would make its inverse infinite";
    m->setFloat(208, 1e30f);
    EXPECT_EQ(m->drive(), T(10.1f));
    EXPECT_EQ(m->sideChainFilter().frequency, T(200));
    m->setBool(19, false);
    EXPECT_EQ(m->sideChainFilter().frequency, T(10));
    EXPECT_EQ(ovxIntAt(ovxPresetBlockOf(*m), 456), 0);
    m->setBool(19, true);
    EXPECT_EQ(m->sideChainFilter().frequency, T(200));
    // A NaN ratio is stored, read back as 0.5 and applied as 0.5.
    m->setFloat(110, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(ovxFloatAt(ovxPresetBlockOf(*m), 12)));
    float f = 0;
    m->getFloat(110, &f);
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(m->compressor().compressor().ratio, T(2));
}

// The saturation knob moved in one set while a note sounds (a host's automation, a preset's
// controller, a quick turn): the output stays within 3 dB of the louder of the two steady peaks,
// where the stages' memories of a louder drive once left them times the inverse of the new one
// (from 10 to 0: a burst 30 dB over the note). The new drive is reached: a second later the level
// is that of the knob held there.
TYPED_TEST(Compressors, TubeSaturationMovedAtOnceBringsNoBurst)
{
    using T = TypeParam;
    const double rate = 48000.0;
    const std::size_t half = static_cast<std::size_t>(rate / 2);
    const std::vector<double> note = ovxTestSignals::sine(220.0, 0.1, rate, 4 * half);
    const std::vector<double> before(note.begin(), note.begin() + static_cast<std::ptrdiff_t>(half));
    const std::vector<double> after(note.begin() + static_cast<std::ptrdiff_t>(half), note.end());
    auto peakOf = [](const std::vector<T>& y, std::size_t from, std::size_t to) {
        double p = 0;
        for (std::size_t i = from; i < to; ++i)
            p = std::max(p, std::fabs(double(y[i])));
        return p;
    };
    auto levelOf = [](const std::vector<T>& y, std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i)
            sum += double(y[i]) * double(y[i]);
        return dB(std::sqrt(sum / double(to - from)));
    };
    const std::pair<float, float> moves[] = {{10.0f, 0.0f}, {5.0f, 0.0f}, {10.0f, 2.0f}, {0.0f, 10.0f}};
    for (auto [from, to] : moves)
    {
        SCOPED_TRACE(::testing::Message() << "saturation " << from << " to " << to);
        auto held = [&](float saturation) {
            auto m = this->template make<Tube<T>>("compressor_tube");
            m->setFloat(208, saturation);
            return runMono<T>(*m, note);
        };
        const std::vector<T> heldFrom = held(from), heldTo = held(to);
        const double steady = std::max(peakOf(heldFrom, half / 2, half), peakOf(heldTo, 3 * half, 4 * half));

        auto m = this->template make<Tube<T>>("compressor_tube");
        m->setFloat(208, from);
        runMono<T>(*m, before);
        m->setFloat(208, to);
        const std::vector<T> moved = runMono<T>(*m, after);
        EXPECT_LT(dB(peakOf(moved, 0, half / 5) / steady), 3.0);
        EXPECT_NEAR(levelOf(moved, 2 * half, 3 * half), levelOf(heldTo, 3 * half, 4 * half), 0.5);
    }
}

// Each stage gets the attenuation its mu asks for, 4.328 x 2 ln(2 / mu) dB, in a scratch copy of
// its record; a mu of 0 (or below) gives silence instead of an infinite factor, and the block's
// records are not changed.
TYPED_TEST(Compressors, TubeAttenuationOfMu)
{
    using T = TypeParam;
    EXPECT_NEAR(Tube<T>::attenuationForMu(100.0f), 8.656 * std::log(0.02), 1e-3);
    EXPECT_EQ(Tube<T>::attenuationForMu(0.0f), -3.4028235e38f);
    EXPECT_EQ(Tube<T>::attenuationForMu(-5.0f), -3.4028235e38f);
    EXPECT_EQ(Tube<T>::attenuationForMu(-0.0f), -3.4028235e38f);
    EXPECT_TRUE(std::isfinite(Tube<T>::attenuationForMu(1e-30f)));
    auto m = this->rig.template create<Tube<T>>("compressor_tube");
    ovxBytes block = ovxPresetBlockOf(*m);
    ovxPutFloat(block, 16 + 4, 0.0f);
    ovxPutFloat(block, 196 + 4, 0.0f);
    m->setPresetBlock(block.data(), static_cast<int>(block.size()));
    m->prepare();
    EXPECT_EQ(ovxPresetBlockOf(*m), block) << "the attenuation goes into a scratch record only";
    for (T v : runMono<T>(*m, ovxTestSignals::pluck(110.0, 0.5, 48000.0, 4000)))
        ASSERT_TRUE(std::isfinite(double(v)));
}

// After a prepare the stages have settled: silence in gives silence out (below -80 dBFS), not the
// thump of a cathode bypass charging nor the second-long drift of the stages' bias after it.
TYPED_TEST(Compressors, TubeStartsQuiet)
{
    using T = TypeParam;
    auto m = this->template make<Tube<T>>("compressor_tube");
    double peak = 0;
    for (T v : runMono<T>(*m, std::vector<double>(4800, 0.0)))
        peak = std::max(peak, std::fabs(double(v)));
    EXPECT_LT(peak, 1e-4);
}

// Reset: the defaults of the listed fields; bytes 20..51 (compressor2) and 464..591 and the
// transformer's tail (compressor_tube) stay as they were.
TYPED_TEST(Compressors, DefaultsLeaveReservedBytes)
{
    auto rms = this->template make<Rms<TypeParam>>("compressor2");
    ovxBytes block(52, 0x61);
    rms->setPresetBlock(block.data(), 52);
    rms->setPresetBlock(nullptr, 0);
    ovxBytes reset = ovxPresetBlockOf(*rms);
    EXPECT_EQ(ovxFloatAt(reset, 12), 4.0f);
    for (std::size_t i = 20; i < 52; ++i)
        EXPECT_EQ(reset[i], 0x61) << i;
    auto tube = this->template make<Tube<TypeParam>>("compressor_tube");
    ovxBytes big(592, 0x62);
    tube->setPresetBlock(big.data(), 592);
    tube->setPresetBlock(nullptr, 0);
    reset = ovxPresetBlockOf(*tube);
    EXPECT_EQ(ovxIntAt(reset, 456), 2006);
    EXPECT_EQ(ovxFloatAt(reset, 380), 10.0f);
    for (std::size_t i = 376 + 24; i < 452; ++i)
        EXPECT_EQ(reset[i], 0x62) << i;
    for (std::size_t i = 464; i < 592; ++i)
        EXPECT_EQ(reset[i], 0x62) << i;
}
