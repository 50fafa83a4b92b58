// Every stored record of the amp-stage and modulation primitives, filled with random bytes (a
// damaged preset, a preset of another version), configures its primitive without a crash and
// gives finite output. Fixed seeds; each record is tried many times.

#include "ovxcChorus.h"
#include "ovxcHarmonicConverger.h"
#include "ovxcModDelay.h"
#include "ovxcPhaser.h"
#include "ovxcPowerSupply.h"
#include "ovxcSignalIO.h"
#include "ovxcSimpleCompressor.h"
#include "ovxcTonestack.h"
#include "ovxcTremolo.h"

#include "ovxDspInstances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace {

// Each test body below runs once per type in ovxSampleTypes. M pairs the sample type with its
// quality mode, and the primitives under test are built as <T, M>.
template <typename T>
class DamagedRecords : public ::testing::Test
{
public:
    static constexpr int M = ovxQualityMode<T>;
};
TYPED_TEST_SUITE(DamagedRecords, ovxSampleTypes);

// Random bytes, with a share of special floats (NaN, infinities, huge, subnormal, negative) and
// of the switch word 2006, so that every field meets its worst values.
template <typename Record>
Record damaged(std::mt19937& generator)
{
    // Record has to be plain data, because its bytes are overwritten in place and a pointer or
    // container member would be destroyed. Bytes after the last whole 4-byte word keep what
    // construction gave them.
    Record r;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&r);
    const float specials[] = {NAN, INFINITY, -INFINITY, 3.4e38f, -3.4e38f, 1e-40f, -1, 0, 1e9f, -1e9f, 0.5f, 20000};
    for (std::size_t at = 0; at + 4 <= sizeof(Record); at += 4)
    {
        // About a quarter of the words become a special float, a quarter the switch word, and half
        // raw random bits. A raw word costs a second draw, so changing the size of one record
        // shifts the contents of the records drawn after it.
        const std::uint32_t pick = generator();
        if (pick % 4 == 0)
        {
            // The shift takes the index from bits that the branch has not fixed: pick % 4 is 0
            // here, so with 12 specials pick % 12 could only give 0, 4 or 8.
            const float v = specials[(pick >> 8) % (sizeof(specials) / sizeof(float))];
            std::memcpy(bytes + at, &v, 4);
        }
        else if (pick % 4 == 1)
        {
            const std::int32_t on = 2006;
            // Copied as an integer bit pattern: a float field that receives it reads a subnormal
            // near 2.8e-42, not 2006.
            std::memcpy(bytes + at, &on, 4);
        }
        else
        {
            const std::uint32_t v = generator();
            std::memcpy(bytes + at, &v, 4);
        }
    }
    return r;
}

// Even samples go to channel 0 and odd ones to channel 1, so 300 frames give each channel 150
// samples. The run stops at the first NaN or infinity, and the returned AssertionResult lets the
// caller append the primitive and the trial number.
template <typename T, typename Step>
::testing::AssertionResult finiteOver(int frames, Step step)
{
    for (int n = 0; n < frames; ++n)
    {
        const double y = double(step(T(0.8 * std::sin(n * 0.05)), n & 1));
        if (!std::isfinite(y))
            return ::testing::AssertionFailure() << "sample " << n << " is " << y;
    }
    return ::testing::AssertionSuccess();
}

TYPED_TEST(DamagedRecords, AmpStages)
{
    using T = TypeParam;
    constexpr int M = TestFixture::M;
    // The generator lives across the trials while the primitives are built anew in each, so
    // repeating one failing trial needs the draws of the trials before it.
    std::mt19937 generator(2006);
    for (int trial = 0; trial < 200; ++trial)
    {
        ovxcTonestack<T, M> stack;
        auto tr = damaged<ovxcTonestackRecord>(generator);
        stack.configure(48000, tr);
        stack.setSwitch(0, 1);
        EXPECT_TRUE(finiteOver<T>(300, [&](T x, int c) { return stack.process(x, c); })) << "tone stack " << trial;

        ovxcSignalIO<T, M> io;
        auto ior = damaged<ovxcSignalIORecord>(generator);
        io.prepare(48000, &ior);
        EXPECT_TRUE(finiteOver<T>(300, [&](T x, int c) { return io.processOutput(io.processInput(x, c), c); }))
            << "signal io " << trial;

        ovxcPowerSupply<T, M> supply;
        auto sr = damaged<ovxcPowerSupplyRecord>(generator);
        supply.configure(48000, &sr);
        EXPECT_TRUE(std::isfinite(supply.getVoltageRatio()) && std::isfinite(supply.getSagDepth()));
        EXPECT_TRUE(finiteOver<T>(300, [&](T x, int c) {
            T level = 0;
            // The supplies are read before this sample updates them. One non-finite stage is
            // enough to fail the sum, since even infinity plus minus infinity gives NaN.
            for (int stage = 0; stage < 4; ++stage)
                level += supply.getStageSupply(stage, c);
            supply.processSample(x, c);
            supply.recover(c);
            return level;
        })) << "power supply " << trial;
    }
}

TYPED_TEST(DamagedRecords, ModulationStages)
{
    using T = TypeParam;
    constexpr int M = TestFixture::M;
    std::mt19937 generator(1984);
    for (int trial = 0; trial < 60; ++trial)
    {
        ovxcModDelay<T, M> voice;
        voice.setup(48000, damaged<ovxcModDelayRecord>(generator));
        voice.reset(2, T(0.5));
        EXPECT_TRUE(finiteOver<T>(500, [&](T x, int c) { return voice.processTracked(x, c); })) << "voice " << trial;

        ovxcChorus<T, M> chorus;
        // Even trials set the voice up as channel 0, odd ones as channel 1. The step ignores the
        // alternating channel, so a single voice takes both the chorus and the flanger step in
        // every frame.
        chorus.setup(48000, damaged<ovxcChorusRecord>(generator), trial & 1);
        EXPECT_TRUE(finiteOver<T>(500, [&](T x, int) { return chorus.processChorus(x) + chorus.processFlanger(x); }))
            << "chorus " << trial;

        ovxcTremolo<T, M> tremolo;
        tremolo.setup(48000, damaged<ovxcTremoloRecord>(generator));
        // finiteOver alternates between channels 0 and 1, so two channels are announced before the
        // first sample, here and for the phaser.
        tremolo.setChannelCount(2);
        EXPECT_TRUE(finiteOver<T>(500, [&](T x, int c) { return tremolo.process(x, c); })) << "tremolo " << trial;

        ovxcPhaser<T, M> phaser;
        phaser.setup(48000, damaged<ovxcPhaserRecord>(generator));
        phaser.beginBlock(2);
        EXPECT_TRUE(finiteOver<T>(500, [&](T x, int c) { return phaser.process(x, c); })) << "phaser " << trial;

        ovxcSimpleCompressor<T, M> compressor;
        compressor.setup(48000, damaged<ovxcSimpleCompressorRecord>(generator), true);
        EXPECT_TRUE(finiteOver<T>(500, [&](T x, int) { return compressor.processSample(x); })) << "compressor " << trial;

        ovxcHarmonicConverger<T, M> converger;
        converger.configure(48000, damaged<ovxcHarmonicConvergerRecord>(generator));
        // Only the configured values are checked; no sample passes through the converger.
        EXPECT_TRUE(std::isfinite(double(converger.gain)) && std::isfinite(double(converger.inverseDrive)));
    }
}

} // namespace
