// Golden outputs of every nonlinear stage in every instance, so that an optimisation proves it
// changed no sample and a change of sound shows at once.
//
// How the files were made: each test below runs nonlinear_test::goldenSignal (a 1 kHz sine at four
// levels, then a plucked string; the scale each test names) through a freshly constructed stage
// configured as the test says, at 44100 Hz, and stored the output with OVX_REGENERATE_GOLDEN=1
// (tests/golden/dsp/nonlinear/<name>.f32). The double instances of one stage share one file.

#include "nonlinear_test_support.h"

#include "ovxGolden.h"
#include "ovxcDiode.h"
#include "ovxcDiodeGate.h"
#include "ovxcOversampler.h"
#include "ovxcPowerSupply35.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using nonlinear_test::goldenSignal;
using nonlinear_test::goldenTolerance;

constexpr double kRate = 44100.0;

template <typename T>
std::string goldenName(const std::string& stage)
{
    return "dsp/nonlinear/" + stage + (std::is_same_v<T, float> ? "_float" : "_double");
}

// Runs the golden signal through `step` and compares with the stored output.
template <typename T>
void expectGolden(const std::string& stage, double scale, const std::function<T(T, int)>& step)
{
    const std::vector<double> input = goldenSignal(kRate, scale);
    std::vector<T> output(input.size());
    for (std::size_t n = 0; n < input.size(); ++n)
        output[n] = step(T(input[n]), int(n));
    EXPECT_TRUE(ovxMatchesGolden(goldenName<T>(stage), output, goldenTolerance(output)));
}

template <typename Stage>
void configure(Stage& stage, int type, const std::function<void(ovxcTubeRecord&)>& edit = {})
{
    ovxcTubeRecord r;
    Stage::setDefaultRecord(type, r);
    if (edit)
        edit(r);
    stage.configure(float(kRate), r);
}

// A supply that sags and recovers slowly over the signal, as a loaded power supply would.
template <typename T>
T sagging(int n)
{
    return T(0.9 + 0.1 * std::cos(double(n) * 0.0015));
}

template <typename I>
class NonlinearGolden : public ::testing::Test
{
};
using AllInstances = ::testing::Types<nonlinear_test::RealTime, nonlinear_test::MixDown, nonlinear_test::DoubleRealTime>;
TYPED_TEST_SUITE(NonlinearGolden, AllInstances);

// 12AX7 plate follower (type 16 defaults), input scale 1 V, supply sagging.
TYPED_TEST(NonlinearGolden, Tube35Triode)
{
    using T = typename TypeParam::T;
    ovxcTube35<T, TypeParam::M> stage;
    configure(stage, 16);
    expectGolden<T>("tube35_triode", 1.0, [&](T x, int n) { return stage.process(x, sagging<T>(n), 0); });
}

// EL34 push-pull half (type 15 defaults), input scale 20 V, full supply.
TYPED_TEST(NonlinearGolden, Tube35Pentode)
{
    using T = typename TypeParam::T;
    ovxcTube35<T, TypeParam::M> stage;
    configure(stage, 15);
    expectGolden<T>("tube35_pentode", 20.0, [&](T x, int) { return stage.process(x, T(1), 1); });
}

// Two 12AX7 stages (type 1 defaults) as a long-tailed pair, feedback 0.1 x input; the output is
// the difference of the two halves. Input scale 1 V.
TYPED_TEST(NonlinearGolden, Tube35LongTailedPair)
{
    using T = typename TypeParam::T;
    ovxcTube35<T, TypeParam::M> first, second;
    configure(first, 1);
    configure(second, 1);
    first.setupLongTailedPair(&second, T(18000));
    expectGolden<T>("tube35_pair", 1.0, [&](T x, int n) {
        T plus, minus;
        first.processLongTailedPair(x, T(0.1) * x, &plus, &minus, sagging<T>(n), 0);
        return plus - minus;
    });
}

// The double-precision input stage and the gate's step (type 1 defaults), input scale 1 V.
TYPED_TEST(NonlinearGolden, Tube35ReducedSteps)
{
    using T = typename TypeParam::T;
    if constexpr (std::is_same_v<T, double>)
    {
        ovxcTube35<double, TypeParam::M> input, gate;
        configure(input, 1);
        configure(gate, 1);
        expectGolden<double>("tube35_input_stage", 1.0, [&](double x, int) { return input.processInputStage(x, 0); });
        expectGolden<double>("tube35_without_supply", 1.0, [&](double x, int) { return gate.processWithoutSupply(x, 0); });
    }
}

template <typename I>
class NonlinearGoldenEngine : public ::testing::Test
{
};
TYPED_TEST_SUITE(NonlinearGoldenEngine, nonlinear_test::EngineInstances);

// 12AX7 (type 16 defaults) in the v3 model, input scale 1 V, supply sagging.
TYPED_TEST(NonlinearGoldenEngine, Tube3Triode)
{
    using T = typename TypeParam::T;
    ovxcTube3<T, TypeParam::M> stage;
    configure(stage, 16);
    expectGolden<T>("tube3_triode", 1.0, [&](T x, int n) { return stage.process(x, sagging<T>(n), 0); });
}

// 12AU7 (type 2 defaults, character 3 "Round") run oversampled, input scale 2 V.
TYPED_TEST(NonlinearGoldenEngine, Tube3Oversampled)
{
    using T = typename TypeParam::T;
    ovxcTube3<T, TypeParam::M> stage;
    configure(stage, 2, [](ovxcTubeRecord& r) { r.character = 3; });
    expectGolden<T>("tube3_oversampled", 2.0, [&](T x, int) { return stage.processOversampledFlushed(x, T(1), 1); });
}

// 6L6GC push-pull pair (type 10 defaults) driven by x and -x, input scale 25 V, supply sagging.
TYPED_TEST(NonlinearGoldenEngine, Tube3PushPull)
{
    using T = typename TypeParam::T;
    ovxcTube3<T, TypeParam::M> stage;
    configure(stage, 10);
    expectGolden<T>("tube3_push_pull", 25.0, [&](T x, int n) { return stage.processPushPull(x, -x, sagging<T>(n), 0); });
}

// 12AT7 long-tailed pair (type 5 defaults, set up at 16 kHz), feedback 0.05 x input; output
// out1 - out2. Input scale 1 V.
TYPED_TEST(NonlinearGoldenEngine, Tube3LongTailedPair)
{
    using T = typename TypeParam::T;
    ovxcTube3<T, TypeParam::M> first, second;
    configure(first, 5);
    configure(second, 5);
    first.setupLongTailedPair(&second, T(16000));
    expectGolden<T>("tube3_pair", 1.0, [&](T x, int) {
        T out1, out2;
        first.processLongTailedPair(x, T(0.05) * x, &out1, &out2, T(1), 0);
        return out1 - out2;
    });
}

// Transformer of matching integer 3 (setDefaultRecord), sag depth 1, supply sagging; input scale
// 2000 (the loudest sine drives the core about six times past its scale).
TYPED_TEST(NonlinearGoldenEngine, Transformer)
{
    using T = typename TypeParam::T;
    ovxcTransformer<T, TypeParam::M> stage;
    ovxcTransformerRecord r;
    ovxcTransformer<T, TypeParam::M>::setDefaultRecord(3, r);
    stage.configure(T(kRate), r, false, 1.0f);
    expectGolden<T>("transformer", 2000.0, [&](T x, int n) { return stage.process(x, 0, sagging<T>(n), nullptr); });
}

// Supply of type 1 ("Tube sagging") with 4 nodes loaded by the signal at scale 20; the outputs
// are the levels of node 0 and of node 1 on channel 0.
TYPED_TEST(NonlinearGoldenEngine, PowerSupply35)
{
    using T = typename TypeParam::T;
    for (int node : {0, 1})
    {
        ovxcPowerSupply35<T, TypeParam::M> supply;
        ovxcPowerSupply35Record r;
        ovxcPowerSupply35<T, TypeParam::M>::setDefaultRecord(1, r, 4);
        supply.configure(T(kRate), r);
        expectGolden<T>("powersupply35_node" + std::to_string(node), 20.0, [&](T x, int) {
            supply.process(x, 0);
            return supply.nodeLevel(node, 0);
        });
    }
}

// Oversampler round trip around the soft clip s / (1 + |s|), input scale 2.
TYPED_TEST(NonlinearGoldenEngine, Oversampler)
{
    using T = typename TypeParam::T;
    ovxcOversampler<T, TypeParam::M> os;
    expectGolden<T>("oversampler", 2.0, [&](T x, int) {
        T s = os.push(x, 1);
        T y = 0;
        while (os.pull(&y, 1))
        {
            os.store(s / (T(1) + std::fabs(s)), 1);
            s = os.secondSample(1);
        }
        return y;
    });
}

// Diode clipper of type 8 (threshold 1.6, sharpness 25), smoothed, input scale 1.
TYPED_TEST(NonlinearGoldenEngine, Diode)
{
    using T = typename TypeParam::T;
    ovxcDiode<T, TypeParam::M> diode;
    ovxcDiodeRecord r;
    ovxcDiode<T, TypeParam::M>::setDefaultRecord(8, ovxcDiode<T, TypeParam::M>::clearRecord(&r));
    diode.configure(T(kRate), &r, true);
    expectGolden<T>("diode", 1.0, [&](T x, int) { return diode.process(x); });
}

// Diode gate with the default record at gate level 5, the signal as its own sidechain, input
// scale 0.5.
TYPED_TEST(NonlinearGoldenEngine, DiodeGate)
{
    using T = typename TypeParam::T;
    ovxcDiodeGate<T, TypeParam::M> gate;
    ovxcDiodeGateRecord r;
    ovxcDiodeGate<T, TypeParam::M>::setDefaultRecord(&r, -1);
    r.gateLevel = 5.0f;
    gate.configure(float(kRate), &r);
    expectGolden<T>("diodegate", 0.5, [&](T x, int) { return gate.process(x, x, 0); });
}

} // namespace
