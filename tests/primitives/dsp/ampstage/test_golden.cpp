// Golden outputs of the amp-stage primitives, in both engine instances, so that a change that
// alters a single sample is seen. Every signal is ovxTestSignals::pluck(110 Hz, amplitude 0.8,
// 44.1 kHz, 4096 frames, seed 7) unless its test says otherwise; the settings are in each test.
// Regenerate with OVX_REGENERATE_GOLDEN=1 after a deliberate change of sound.

#include "ovxcPowerSupply.h"
#include "ovxcPresence.h"
#include "ovxcSignalIO.h"
#include "ovxcSignalSplit.h"
#include "ovxcTonestack.h"

#include "ovxDspInstances.h"
#include "ovxGolden.h"
#include "ovxTestSignals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

template <typename T>
class AmpStageGolden : public ::testing::Test
{
public:
    static constexpr int M = ovxQualityMode<T>;
    static std::string suffix() { return sizeof(T) == 4 ? "_float" : "_double"; }
    static double tolerance() { return sizeof(T) == 4 ? 1e-6 : 1e-6; }
    static std::vector<double> input() { return ovxTestSignals::pluck(110, 0.8, 44100, 4096); }
};
TYPED_TEST_SUITE(AmpStageGolden, ovxSampleTypes);

// Tone stacks of four kinds (classic, tweed, measured corners, band split), knobs 3/6/8.
TYPED_TEST(AmpStageGolden, Tonestack)
{
    using T = TypeParam;
    for (int id : {11, 1, 2, 16})
    {
        ovxcTonestack<T, TestFixture::M> stack;
        ovxcTonestackRecord r;
        r.typeId = id;
        r.bass = 3;
        r.middle = 6;
        r.treble = 8;
        stack.configure(44100, r);
        std::vector<T> out;
        for (double x : TestFixture::input())
            out.push_back(stack.process(T(x), 0));
        EXPECT_TRUE(ovxMatchesGolden("dsp/tonestack_type" + std::to_string(id) + TestFixture::suffix(), out,
                                     TestFixture::tolerance()));
    }
}

// Input gain 0.3 with a +6 dB low shelf at 160 Hz and a -4 dB peak at 550 Hz switched on; output
// high shelf +3 dB at 4250 Hz switched on. Input side then output side.
TYPED_TEST(AmpStageGolden, SignalIO)
{
    using T = TypeParam;
    ovxcSignalIORecord r;
    ovxcSignalIO<T, TestFixture::M>::setDefaultRecord(&r);
    r.nominalInputLevel = 0.3f;
    r.inputShaping[0].gainDb = 6;
    r.inputShaping[1].gainDb = -4;
    r.outputShaping[2].gainDb = 3;
    r.inputShapingEnable[0] = r.inputShapingEnable[1] = r.outputShapingEnable[2] = 2006;
    ovxcSignalIO<T, TestFixture::M> stage;
    stage.prepare(44100, &r);
    std::vector<T> out;
    for (double x : TestFixture::input())
        out.push_back(stage.processOutput(stage.processInput(T(x), 0), 0));
    EXPECT_TRUE(ovxMatchesGolden("dsp/signalio" + TestFixture::suffix(), out, TestFixture::tolerance()));
}

// Template 3 ("Diode sagging") driven by the pluck x 20: the stage-2 level, sample by sample.
TYPED_TEST(AmpStageGolden, PowerSupply)
{
    using T = TypeParam;
    ovxcPowerSupplyRecord r;
    ovxcPowerSupply<T, TestFixture::M>::setDefaultRecord(3, &r);
    ovxcPowerSupply<T, TestFixture::M> supply;
    supply.configure(44100, &r);
    std::vector<T> out;
    for (double x : TestFixture::input())
    {
        supply.getStageSupply(0, 0);
        supply.getStageSupply(1, 0);
        out.push_back(supply.getStageSupply(2, 0));
        supply.processSample(T(20 * x), 0);
        supply.recover(0);
    }
    EXPECT_TRUE(ovxMatchesGolden("dsp/powersupply" + TestFixture::suffix(), out, TestFixture::tolerance()));
}

// A 1 MOhm log volume pot with 180 pF bright capacitor at 3 of 10.
TYPED_TEST(AmpStageGolden, SignalSplit)
{
    using T = TypeParam;
    ovxcSignalSplit<T, TestFixture::M> split;
    split.setup(44100, 1e6, T(180e-12f), T(0.3), -1, true, 0);
    std::vector<T> out;
    for (double x : TestFixture::input())
        out.push_back(split.process(T(x), 0));
    EXPECT_TRUE(ovxMatchesGolden("dsp/signalsplit" + TestFixture::suffix(), out, TestFixture::tolerance()));
}

// The Torrent feedback network at presence 7, resonance 4.
TYPED_TEST(AmpStageGolden, Presence)
{
    using T = TypeParam;
    ovxcPresence<T, TestFixture::M> net;
    net.sampleRate = 44100;
    net.presenceResistance = 4700;
    net.seriesResistance = 39000;
    net.presencePotResistance = 10000;
    net.presenceCapacitance = T(1.33e-7);
    net.resonancePotResistance = 1000000;
    net.resonanceCapacitance = T(1e-8);
    net.setPresence(7);
    net.setResonance(4);
    std::vector<T> out;
    for (double x : TestFixture::input())
        out.push_back(net.process(T(x), 0));
    EXPECT_TRUE(ovxMatchesGolden("dsp/presence" + TestFixture::suffix(), out, TestFixture::tolerance()));
}

} // namespace
