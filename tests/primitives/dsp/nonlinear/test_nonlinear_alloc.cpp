// The per-sample operations of every nonlinear stage never reach the heap; neither does a
// reconfiguration once a stage has its tables (they are rebuilt in place), so a parameter change
// under the engine lock costs no allocator call.

#include "nonlinear_test_support.h"

#include "ovxAllocGuard.h"
#include "ovxcDiode.h"
#include "ovxcDiodeGate.h"
#include "ovxcOversampler.h"
#include "ovxcPowerSupply35.h"
#include "ovxcTransformer.h"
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

TYPED_TEST(NonlinearAllocation, OtherStagesProcessAndReconfigureWithoutTheHeap)
{
    using T = typename TypeParam::T;
    constexpr int M = TypeParam::M;
    ovxcTransformer<T, M> transformer;
    ovxcTransformerRecord transformerRecord;
    ovxcTransformer<T, M>::setDefaultRecord(3, transformerRecord);
    transformer.configure(T(44100), transformerRecord, false, 1.0f);
    ovxcPowerSupply35<T, M> supply;
    ovxcPowerSupply35Record supplyRecord;
    ovxcPowerSupply35<T, M>::setDefaultRecord(4, supplyRecord, 4);
    supply.configure(T(44100), supplyRecord);
    ovxcOversampler<T, M> os;
    ovxcDiode<T, M> diode;
    ovxcDiodeRecord diodeRecord;
    ovxcDiode<T, M>::setDefaultRecord(8, ovxcDiode<T, M>::clearRecord(&diodeRecord));
    diode.configure(T(44100), &diodeRecord, true);
    ovxcDiodeGate<T, M> gate;
    ovxcDiodeGateRecord gateRecord;
    ovxcDiodeGate<T, M>::setDefaultRecord(&gateRecord, -1);
    gate.configure(44100.0f, &gateRecord);
    const std::vector<double> x = ovxTestSignals::pluck(110.0, 2.0, 44100.0, 2048);

    ovxAllocGuard guard;
    T sink = 0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const int ch = int(n & 1);
        supply.process(T(x[n]), ch);
        const T level = supply.nodeLevel(0, ch) + T(supply.getNodeLevel(2)) + T(supply.getSupplyState());
        T e = 0;
        sink += transformer.process(T(500 * x[n]), ch, supply.nodeLevel(0, ch), &e) + e + level;
        T s = os.push(T(x[n]), ch);
        T y = 0;
        while (os.pull(&y, ch))
        {
            os.store(diode.process(s), ch);
            s = os.secondSample(ch);
        }
        sink += y + gate.process(T(x[n]), T(x[n]), ch);
    }
    // Reconfigurations rebuild in place.
    transformerRecord.matchingCoefficient = 0.8f;
    transformer.configure(T(48000), transformerRecord, true, 0.5f);
    supply.configure(T(48000), supplyRecord);
    os.designFilters();
    ovxcDiode<T, M>::setDefaultRecord(6, &diodeRecord);
    diode.configure(T(48000), &diodeRecord, true);
    gate.setGateLevel(8.0f);
    gate.configure(48000.0f, &gateRecord);
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(guard.frees(), 0u);
    EXPECT_TRUE(std::isfinite(double(sink)));
}

} // namespace
