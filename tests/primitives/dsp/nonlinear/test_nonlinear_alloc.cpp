// The per-sample operations of every nonlinear stage never reach the heap; neither does a
// reconfiguration once a stage has its tables (they are rebuilt in place), so a parameter change
// under the engine lock costs no allocator call.

#include "nonlinear_test_support.h"

#include "ovxAllocGuard.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"

#include <gtest/gtest.h>

namespace {

template <typename I>
class NonlinearAllocation : public ::testing::Test
{
};
TYPED_TEST_SUITE(NonlinearAllocation, nonlinear_test::EngineInstances);

TYPED_TEST(NonlinearAllocation, TubeStagesProcessAndReconfigureWithoutTheHeap)
{
    using T = typename TypeParam::T;
    constexpr int M = TypeParam::M;
    ovxcTube35<T, M> a, b;
    ovxcTube35<double, M> input;
    ovxcTube3<T, M> c, d, e;
    ovxcTubeRecord triode, pentode;
    ovxcTube35<T, M>::setDefaultRecord(16, triode);
    ovxcTube3<T, M>::setDefaultRecord(15, pentode);
    a.configure(44100.0f, triode);
    b.configure(44100.0f, triode);
    input.configure(44100.0f, triode);
    c.configure(44100.0f, triode);
    d.configure(44100.0f, triode);
    e.configure(44100.0f, pentode);
    const std::vector<double> x = ovxTestSignals::pluck(110.0, 2.0, 44100.0, 2048);

    ovxAllocGuard guard;
    a.setupLongTailedPair(&b, T(18000));
    c.setupLongTailedPair(&d, T(16000));
    T sink = 0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const T v = T(x[n]);
        const int ch = int(n & 1);
        T p, q;
        a.processLongTailedPair(v, T(0), &p, &q, T(0.95), ch);
        sink += p + q + a.process(v, T(1), ch) + a.processWithoutSupply(v, ch);
        sink += T(input.processInputStage(double(v), ch));
        sink += c.processLongTailedPair(v, T(0), &p, &q, T(0.9), ch);
        sink += c.process(v, T(0.9), ch) + c.processOversampled(v, T(1), ch) + c.processOversampledFlushed(v, T(1), ch);
        sink += e.processPushPull(T(20) * v, T(-20) * v, T(0.8), ch) + c.getGain();
    }
    // A reconfiguration with other values, and default records, rebuild in place.
    triode.plateLoad = 220.0f;
    triode.character = 2;
    a.configure(48000.0f, triode);
    c.configure(48000.0f, triode);
    e.configure(48000.0f, triode);
    ovxcTube35<T, M>::setDefaultRecord(3, pentode);
    ovxcTube3<T, M>::setDefaultRecord(3, pentode);
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(guard.frees(), 0u);
    EXPECT_TRUE(std::isfinite(double(sink)));
}

} // namespace
