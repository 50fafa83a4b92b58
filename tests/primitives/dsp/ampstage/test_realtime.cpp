// The per-sample steps of the amp-stage primitives, and the knob setters that owners run on the
// audio path's parameter changes, never reach the heap.

#include "ovxcPowerSupply.h"
#include "ovxcPresence.h"
#include "ovxcSignalIO.h"
#include "ovxcSignalSplit.h"
#include "ovxcTonestack.h"

#include "ovxAllocGuard.h"
#include "ovxDspInstances.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs the tonestack, signal stage, power supply, signal split and presence network together for
// 2000 samples and counts heap allocations meanwhile. Everything is configured first, then the
// guard starts, and from there only per-sample calls and knob setters run.
template <typename T>
class AmpStageRealtime : public ::testing::Test
{
};
TYPED_TEST_SUITE(AmpStageRealtime, ovxSampleTypes);

TYPED_TEST(AmpStageRealtime, StepsAndKnobSettersNeverAllocate)
{
    using T = TypeParam;
    constexpr int M = ovxQualityMode<T>;
    ovxcTonestack<T, M> stacks[2];
    ovxcTonestackRecord tr;
    tr.typeId = 16;
    stacks[0].configure(48000, tr);
    tr.typeId = 0;
    stacks[1].configure(48000, tr);
    ovxcSignalIO<T, M> io;
    ovxcSignalIORecord ior;
    io.setDefaultRecord(&ior);
    // Switches on one filter on each side, so that both filter paths run; with the default record
    // the stage would only scale the input.
    ior.inputShapingEnable[0] = ior.outputShapingEnable[1] = 2006;
    io.prepare(48000, &ior);
    ovxcPowerSupply<T, M> supply;
    ovxcPowerSupplyRecord sr;
    supply.setDefaultRecord(4, &sr);
    supply.configure(48000, &sr);
    ovxcSignalSplit<T, M> split;
    split.setupDefault(48000, T(0.5), true, 0);
    ovxcPresence<T, M> presence;
    presence.sampleRate = 48000;
    presence.presenceResistance = 1350;

    // Counting starts after the setup calls, so whatever configure and prepare allocate is not
    // held against the per-sample steps.
    ovxAllocGuard guard;
    // Collects every output. A NaN or infinity from any step stays in the sum, so one check at the
    // end covers them all.
    T sink = 0;
    for (int n = 0; n < 2000; ++n)
    {
        const int c = n & 1;
        const T x = T(std::sin(n * 0.01));
        // True at n = 0, 500, 1000 and 1500, where the bass knob gets 0, 5, 10 and 4.
        if (n % 500 == 0)
        {
            for (auto& s : stacks)
            {
                s.setBass(T(n % 11));
                s.setMiddle(T(3));
                s.setTreble(T(7));
                s.setSwitch(0, 1);
            }
            split.setPosition10(T(n % 10));
            presence.setPresence(float(n % 10));
            presence.setResonance(3);
            io.setRecord(&ior);
        }
        sink += stacks[0].process(x, c) + stacks[1].process(x, c);
        sink += io.processOutput(io.processInput(x, c), c);
        for (int stage = 0; stage < 4; ++stage)
            sink += supply.getStageSupply(stage, c);
        supply.processSample(x, c);
        supply.recover(c);
        sink += split.process(x, c) + split.processWeighted(x, c) + split.processBlend(x, c);
        sink += presence.process(x, c);
    }
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(double(sink)));
}

} // namespace
