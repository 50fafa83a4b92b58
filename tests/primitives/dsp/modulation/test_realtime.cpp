// The per-sample steps of the modulation primitives, their per-block calls and the live setters
// that the pedals run from parameter changes never reach the heap.

#include "ovxcChorus.h"
#include "ovxcModDelay.h"
#include "ovxcPhaser.h"
#include "ovxcReverbchannel.h"
#include "ovxcSimpleCompressor.h"
#include "ovxcTremolo.h"

#include "ovxAllocGuard.h"
#include "ovxDspInstances.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The fixture holds no state; it exists so that the test body below is built and run once for each
// sample type in the list.
template <typename T>
class ModulationRealtime : public ::testing::Test
{
};
TYPED_TEST_SUITE(ModulationRealtime, ovxSampleTypes);

TYPED_TEST(ModulationRealtime, StepsAndLiveSettersNeverAllocate)
{
    using T = TypeParam;
    constexpr int M = ovxQualityMode<T>;
    // Everything that allocates is built first, as the owners do in their preparation.
    ovxcModDelay<T, M> voice;
    ovxcModDelayRecord mr;
    mr.rate = 3;
    mr.depth = 3;
    // A decay below 0.01 makes the tracked step give the plain step's output, so 1 is used to keep
    // the tracking at work.
    mr.decay = 1;
    mr.shape = 2006;
    voice.setup(48000, mr);
    ovxcReverbchannel<T, M> reverb;
    reverb.setup(48000, 2, 1);
    reverb.m_voice.setup(48000, mr);
    ovxcChorus<T, M> chorus;
    ovxcChorusRecord cr;
    cr.bufferLength = 200;
    cr.depth = 3;
    cr.speed = 2;
    cr.mixPercent = 50;
    cr.tonestackSettings.typeId = 1;
    chorus.setup(48000, cr, 1);
    ovxcTremolo<T, M> tremolo;
    ovxcTremoloRecord tr;
    tr.speed = 6;
    tr.depth = 7;
    tr.mode = 2006;
    tremolo.setup(48000, tr);
    ovxcPhaser<T, M> phaser;
    ovxcPhaserRecord pr;
    // A pre-delay above 0 makes the phaser create its delay lines; at the default 0 there would be
    // none to step through.
    pr.preDelayMs = 3;
    phaser.setup(48000, pr);
    ovxcSimpleCompressor<T, M> compressor;
    ovxcSimpleCompressorRecord sr;
    sr.thresholdDb = -20;
    sr.knee = 50;
    sr.smoothingMs = 20;
    compressor.setup(48000, sr, true);

    // Constructed after the setups above, so that what they allocate stays out of the count.
    ovxAllocGuard guard;
    T sink = 0;
    for (int block = 0; block < 8; ++block)
    {
        // Alternates 1, 2, 1, 2, so each block after the first changes the channel count.
        const int channels = 1 + (block & 1);
        voice.reset(channels, T(0.5));
        tremolo.setChannelCount(channels);
        phaser.beginBlock(channels);
        // The live setters of the pedals' parameters.
        voice.setDepth(T(block));
        // Runs from 0 to 7 x 0.4 = 2.8, from the feedback's floor to just short of its upper
        // limit.
        reverb.setSize(T(block) * T(0.4));
        chorus.setDepth(float(block));
        chorus.setSpeed(float(block));
        chorus.setWidth(float(block));
        tremolo.setSpeed(float(block));
        tremolo.setDepth(float(block));
        // Off in blocks 0, 3 and 6, on in the others, so the switch is made in both directions.
        tremolo.setTubeMode(block % 3 != 0);
        phaser.setRate(float(block));
        phaser.setFeedback(float(block));
        phaser.setStereoOffset(float(block));
        phaser.setLowFrequency(100.0f + 10 * block, true);
        phaser.setShape(block & 1, true);
        compressor.setSmoothingTime(T(10 + block));
        // Unlike the other setups this one repeats under the guard, with the same rate and record
        // as the first.
        compressor.setup(48000, sr, false);
        for (int n = 0; n < 256; ++n)
            for (int c = 0; c < channels; ++c)
            {
                const T x = T(std::sin(n * 0.05 + c));
                sink += voice.processTracked(x, c) + voice.process(x, c);
                // These steps take no channel, so in two-channel blocks one instance gets both
                // channels' samples in turn.
                sink += reverb.process(x) + reverb.processReduced(x);
                sink += chorus.processChorus(x) + chorus.processFlanger(x);
                sink += tremolo.process(x, c) + tremolo.nextLfo(x, c) + tremolo.nextShapedLfo(c);
                sink += phaser.process(x, c);
                sink += compressor.processSample(x) + compressor.gainAt(T(0.125));
            }
    }
    EXPECT_EQ(guard.allocations(), 0u);
    // A NaN or infinity from any step stays in the running sum, so one check at the end covers
    // them all.
    EXPECT_TRUE(std::isfinite(double(sink)));
}

} // namespace
