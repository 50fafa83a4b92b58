// Golden outputs of the modulation primitives in both engine instances. The signal is
// ovxTestSignals::pluck(110 Hz, amplitude 0.8, 44.1 kHz, 8192 frames, seed 7); the settings are
// in each test. Regenerate with OVX_REGENERATE_GOLDEN=1 after a deliberate change of sound.

#include "ovxcChorus.h"
#include "ovxcModDelay.h"
#include "ovxcPhaser.h"
#include "ovxcReverbchannel.h"
#include "ovxcSimpleCompressor.h"
#include "ovxcTremolo.h"
#include "modulation_records.h"

#include "ovxDspInstances.h"
#include "ovxGolden.h"
#include "ovxTestSignals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

template <typename T>
class ModulationGolden : public ::testing::Test
{
public:
    static constexpr int M = ovxQualityMode<T>;
    static std::string name(const std::string& stage) { return "dsp/" + stage + (sizeof(T) == 4 ? "_float" : "_double"); }
    static std::vector<double> input() { return ovxTestSignals::pluck(110, 0.8, 44100, 8192); }

    template <typename Step>
    static std::vector<T> run(Step step)
    {
        std::vector<T> out;
        for (double x : input())
            out.push_back(step(T(x)));
        return out;
    }
};
TYPED_TEST_SUITE(ModulationGolden, ovxSampleTypes);

// The vibrato's factory record (3 Hz, depth 3, shaped, colouring stage) in the tracked step with
// decay 2, and a plain voice (5 Hz, depth 8, sine).
TYPED_TEST(ModulationGolden, ModDelay)
{
    using T = TypeParam;
    ovxcModDelay<T, TestFixture::M> shaped, plain;
    ovxcModDelayRecord r;
    r.rate = 3;
    r.depth = 3;
    r.decay = 2;
    r.shape = 2006;
    shaped.setup(44100, r);
    r.rate = 5;
    r.depth = 8;
    r.decay = 0;
    r.shape = 0;
    plain.setup(44100, r);
    EXPECT_TRUE(ovxMatchesGolden(TestFixture::name("moddelay_shaped"),
                                 TestFixture::run([&](T x) { return shaped.processTracked(x, 0); }), 1e-5));
    EXPECT_TRUE(ovxMatchesGolden(TestFixture::name("moddelay_plain"),
                                 TestFixture::run([&](T x) { return plain.process(x, 0); }), 1e-5));
}

// Channel 1 of a reverb of size 2 with its voice at 1.2 Hz, depth 2; full and reduced steps.
TYPED_TEST(ModulationGolden, Reverbchannel)
{
    using T = TypeParam;
    ovxcReverbchannel<T, TestFixture::M> full, reduced;
    full.setup(44100, 2, 1);
    reduced.setup(44100, 2, 1);
    ovxcModDelayRecord r;
    r.rate = 1.2f;
    r.depth = 2;
    full.m_voice.setup(44100, r);
    EXPECT_TRUE(ovxMatchesGolden(TestFixture::name("reverb_full"), TestFixture::run([&](T x) { return full.process(x); }),
                                 1e-5));
    EXPECT_TRUE(ovxMatchesGolden(TestFixture::name("reverb_reduced"),
                                 TestFixture::run([&](T x) { return reduced.processReduced(x); }), 1e-5));
}

// The chorus pedal's settings at speed 3, depth 4 (chorus step), and the flanger's voice A
// (flanger step, tone stack "Tweed guitar" 7/4/8).
TYPED_TEST(ModulationGolden, Chorus)
{
    using T = TypeParam;
    ovxcChorusRecord r = chorusPedalDefaults();
    r.speed = 3;
    r.depth = 4;
    ovxcChorus<T, TestFixture::M> chorus;
    chorus.setup(44100, r, 0);
    EXPECT_TRUE(ovxMatchesGolden(TestFixture::name("chorus"),
                                 TestFixture::run([&](T x) { return chorus.processChorus(x); }), 1e-5));

    r.speed = 0.5f;
    r.depth = 6;
    r.feedback = 6;
    r.delayMs = 5;
    r.mixPercent = 100;
    r.tonestackSettings.typeId = 1;
    r.tonestackSettings.bass = 7;
    r.tonestackSettings.middle = 4;
    r.tonestackSettings.treble = 8;
    ovxcChorus<T, TestFixture::M> flanger;
    flanger.setup(44100, r, 0);
    EXPECT_TRUE(ovxMatchesGolden(TestFixture::name("flanger"),
                                 TestFixture::run([&](T x) { return flanger.processFlanger(x); }), 1e-5));
}

// The tremolo pedal's factory record (6 Hz, depth 7) in tube mode, and digital mode with speed up
// 3 and speed down 6.
TYPED_TEST(ModulationGolden, Tremolo)
{
    using T = TypeParam;
    ovxcTremoloRecord r;
    r.speed = 6;
    r.depth = 7;
    r.mode = 2006;
    ovxcTremolo<T, TestFixture::M> tube, digital;
    tube.setup(44100, r);
    tube.setChannelCount(1);
    r.mode = 0;
    r.speedUp = 3;
    r.speedDown = 6;
    digital.setup(44100, r);
    digital.setChannelCount(1);
    EXPECT_TRUE(ovxMatchesGolden(TestFixture::name("tremolo_tube"),
                                 TestFixture::run([&](T x) { return tube.process(x, 0); }), 1e-5));
    EXPECT_TRUE(ovxMatchesGolden(TestFixture::name("tremolo_digital"),
                                 TestFixture::run([&](T x) { return digital.process(x, 0); }), 1e-5));
}

// The phaser pedal's factory block (150 to 1500 Hz, 1 Hz, feedback 5, depth 7), sine and ramp.
TYPED_TEST(ModulationGolden, Phaser)
{
    using T = TypeParam;
    ovxcPhaserRecord r;
    r.lowFrequency = 150;
    r.highFrequency = 1500;
    r.feedback = 5;
    r.mix = 7;
    r.stereoOffset = 5;
    for (int shape : {0, 1})
    {
        r.shape = shape;
        ovxcPhaser<T, TestFixture::M> phaser;
        phaser.setup(44100, r);
        phaser.beginBlock(1);
        EXPECT_TRUE(ovxMatchesGolden(TestFixture::name(shape ? "phaser_ramp" : "phaser_sine"),
                                     TestFixture::run([&](T x) { return phaser.process(x, 0); }), 1e-5));
    }
}

// The compressor stomp box's defaults (-48 dB, knee 500, 100 ms) on the pluck x 3.
TYPED_TEST(ModulationGolden, SimpleCompressor)
{
    using T = TypeParam;
    ovxcSimpleCompressor<T, TestFixture::M> c;
    ovxcSimpleCompressorRecord r;
    r.thresholdDb = -48;
    r.knee = 500;
    r.smoothingMs = 100;
    c.setup(44100, r, true);
    EXPECT_TRUE(ovxMatchesGolden(TestFixture::name("simplecompressor"),
                                 TestFixture::run([&](T x) { return c.processSample(T(3) * x); }), 1e-5));
}

} // namespace
