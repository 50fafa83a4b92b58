// The per-sample and per-block steps of the primitives, and the filter set-ups that owners run on
// parameter changes, must never reach the heap. The test binary's counting operator new, armed
// only around those calls, catches any allocation that creeps in.

#include "AnalysisWindow.h"
#include "FFTReal.h"
#include "ovxCompressorRMS.h"
#include "ovxcDelay.h"
#include "ovxcDiffInt.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"
#include "ovxcMovingMax.h"
#include "ovxcZine.h"

#include "ovxAllocGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>


namespace {

template <typename T>
class RealtimeAllocation : public ::testing::Test
{
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(RealtimeAllocation, SampleTypes);

TYPED_TEST(RealtimeAllocation, CheckerSeesAnAllocation)
{
    ovxAllocGuard guard;
    TypeParam* volatile p = new TypeParam(1);  // volatile: the pair cannot be optimised away
    delete p;
    EXPECT_EQ(guard.allocations(), 1);
}

TYPED_TEST(RealtimeAllocation, StepsAndSetUpsNeverAllocate)
{
    using T = TypeParam;
    constexpr int M = std::is_same_v<T, float> ? 0 : 1;
    constexpr int N = 1024;

    // Everything that allocates is built first, as owners do in their preparation.
    ovxcGenfilter<T, M> filter(2, 44100);
    ovxcDelayline<T, M> line(300);
    ovxcAllpass<T, M> section(T(100));
    ovxcZine<256, T, M> zine;
    ovxcMovingMaximum<T, M> maximum;
    maximum.setLength(64);
    ovxCompressorRMS<T, M> compressor;
    ovxcDiffint<T, M> diffint;
    diffint.setup(T(48000), T(20), T(8000));
    FFTReal<T> fft(N);
    FFTReal<T> longFft(16384);
    AnalysisWindow<T> window(N);
    std::vector<T> block(16384, T(0.25)), spectrum(16384);
    ovxcFilterRecord record;
    record.type = 9;
    record.frequency = 3000;
    record.gainDb = -4;
    record.q = 0.8f;

    ovxAllocGuard guard;
    T phase = 0;
    T sink = 0;
    for (int n = 0; n < 512; ++n)
    {
        const T x = T((n % 17) - 8) / T(8);
        sink += filter.processBiquad(x, n & 1);
        sink += filter.processFirstOrder(x, n & 1);
        sink += filter.processFirstOrderShelf(x, 0);
        sink += line.process(x);
        sink += section.processComb(x) + section.processAllpass(x);
        phase += T(1.7);
        sink += zine.read(phase);
        sink += maximum.push(x < 0 ? -x : x);
        sink += compressor.computeGain(x * x * T(2));
        sink += diffint.differentiate(x, 0) + diffint.integrate(x, diffint.leakLong, 1);
        sink += diffint.integrateWithoutDrift(x, diffint.leakShort, 0);
    }
    // Parameter changes between samples.
    filter.setFrequency(T(2500));
    filter.setGainDb(T(-3));
    filter.setQ(T(1.4));
    filter.setLevelDb(T(-2));
    filter.setType(11);
    filter.setSampleRate(T(96000));
    filter.initLowShelfFromLowPass(T(48000), T(400), T(6), T(0.7));
    filter.setFromRecord(T(48000), &record);
    line.setDelay(120);
    section.setDelay(50);
    section.setFeedback(T(0.7));
    compressor.setAttack(T(3));
    compressor.setRelease(T(250));
    compressor.setRatio(T(0.25));
    compressor.setThresholdDb(T(-12));
    compressor.setSampleRate(T(48000));
    compressor.resetState();
    // Block steps.
    window.apply(block.data(), block.data(), 1, 0);
    fft.forwardTransform(spectrum.data(), block.data());
    fft.inverseTransform(spectrum.data(), block.data());
    longFft.forwardTransform(spectrum.data(), block.data());
    longFft.inverseTransform(spectrum.data(), block.data());
    const int allocations = guard.allocations();

    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(std::isfinite(sink));
}

} // namespace
