// The worked numbers of the numbered preamps as one table: output factors, gain laws, the LFO's
// increment and swing, bright corners, presence corners and the biased diode curve, each measured on
// a prepared module in both builds (host rate 44.1 kHz unless a row says otherwise).

#include "preamp_test_support.h"
#include "pre_01.h"
#include "pre_02.h"
#include "pre_03.h"
#include "pre_04.h"
#include "pre_06.h"
#include "pre_07.h"
#include "pre_08.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace preamp_test;

namespace
{
// Runs a table of expected numbers against real modules, once per sample type. A row names a
// module, a function that turns a knob if needed and reads one value, and the value expected with
// its tolerance. The helpers build those functions and reach the internals by casting the module
// to its concrete class. The test gives each row a new rig and a newly prepared module, so a
// setting made by one row cannot reach another and the order of rows does not matter.
template <typename T>
class WorkedNumbers : public ::testing::Test
{
};
TYPED_TEST_SUITE(WorkedNumbers, ovxSampleTypes);

// Plain aggregate, so a row is written as a brace list in the order of these fields.
template <typename T>
struct Row
{
    const char* module;
    const char* what;
    std::function<double(Module<T>&)> measure;  // sets what the row needs, then reads
    double expected;
    double tolerance;
    // Comes last with a default, which lets a row leave it out; the bright corner row sets 48000.
    float hostRate = 44100.0f;
};

// Callers write as<pre_03>(m): T is deduced from the module and the quality mode follows from T.
// Casting a reference means a row paired with the wrong module throws std::bad_cast instead of
// reading through a null pointer.
template <template <typename, int> class M, typename T>
M<T, ovxQualityMode<T>>& as(Module<T>& m)
{
    return dynamic_cast<M<T, ovxQualityMode<T>>&>(m);
}

// The linear output gain any numbered preamp applies last, through its frame.
template <typename T>
double outputGainOf(Module<T>& m)
{
    // The pointer form of dynamic_cast gives null on a mismatch, so the classes can be tried in
    // turn.
    if (auto* p = dynamic_cast<pre_01<T, ovxQualityMode<T>>*>(&m))
        return double(p->outputGain);
    if (auto* p = dynamic_cast<pre_02<T, ovxQualityMode<T>>*>(&m))
        return double(p->outputGain);
    if (auto* p = dynamic_cast<pre_03<T, ovxQualityMode<T>>*>(&m))
        return double(p->outputGain);
    // One branch covers pre_04 and pre_05, which share this base.
    if (auto* p = dynamic_cast<snd3TwoTriodePreamp<T, ovxQualityMode<T>>*>(&m))
        return double(p->outputGain);
    if (auto* p = dynamic_cast<pre_06<T, ovxQualityMode<T>>*>(&m))
        return double(p->outputGain);
    if (auto* p = dynamic_cast<pre_07<T, ovxQualityMode<T>>*>(&m))
        return double(p->outputGain);
    if (auto* p = dynamic_cast<pre_08<T, ovxQualityMode<T>>*>(&m))
        return double(p->outputGain);
    // Records a failure without stopping, so a value still has to be returned; the 0 is just a
    // filler.
    ADD_FAILURE() << m.moduleName() << " is not a numbered preamp";
    return 0;
}

// The default id of -1 means no write, so the row reads the gain of the default settings. In
// pre_04 the factor falls as gain rises: 0.015624 at 0, 0.011704 by default, 0.008768 at 10, each
// step a factor of about 0.749.
template <typename T>
std::function<double(Module<T>&)> outputAfter(int id = -1, float value = 0)
{
    // Captured by value, because the function runs long after outputAfter has returned.
    return [id, value](Module<T>& m) {
        if (id >= 0)
            m.setFloat(id, value);
        return outputGainOf(m);
    };
}

// Reads the factor made from the first gain knob. The row for knob 10 has tolerance 0, so full
// gain must be exactly 1.
template <typename T>
std::function<double(Module<T>&)> pre02GainLaw(float knob)
{
    return [knob](Module<T>& m) {
        m.setFloat(OVX_PARAM_PREAMP_GAIN_1, knob);
        return double(as<pre_02>(m).gain1Factor);
    };
}

// One helper serves two rows per knob position: gain picks the shelf's gain in dB, otherwise its
// corner in Hz.
template <typename T>
std::function<double(Module<T>&)> presence(float knob, bool gain)
{
    return [knob, gain](Module<T>& m) {
        m.setFloat(OVX_PARAM_PREAMP_PRESENCE, knob);
        const auto& f = as<pre_08>(m).presence;
        return gain ? double(f.gainDb) : double(f.frequency);
    };
}

// The first clipper of pre_02 with its 0.4 bias, at a diode-path value b.
template <typename T>
std::function<double(Module<T>&)> biasedDiode(double b)
{
    // The bias is added before the clipper and taken off after it. For b = 3 the diode sees 3.4
    // and the result is ln(1.06) / 0.02, about 2.913; for b = -0.5 the value passes unchanged.
    return [b](Module<T>& m) { return double(as<pre_02>(m).diode1.process(T(b + 0.4))) - 0.4; };
}

template <typename T>
std::vector<Row<T>> rows()
{
    // Changes one expectation, the LFO increment: 256 * 6 / 44100 = 0.03483 table steps per
    // sample, a quarter of that at the mix-down build's 176400 Hz.
    const bool mixdown = ovxQualityMode<T> == 1;
    // At full depth the lowest table entry must reach 0, so the tremolo closes completely at its
    // trough.
    auto lfoSwing = [](Module<T>& m) {
        m.setFloat(OVX_PARAM_PREAMP_TREMOLO_DEPTH, 10.0f);
        const auto& table = as<pre_03>(m).tremolo.lfo.table;
        return double(*std::min_element(std::begin(table), std::end(table)));
    };
    // No rate is written first, so the 6 Hz of its row is the module's default.
    auto increment = [](Module<T>& m) { return double(as<pre_03>(m).tremolo.increment); };
    auto brightCorner = [](Module<T>& m) {
        return double(dynamic_cast<snd3TwoTriodePreamp<T, ovxQualityMode<T>>&>(m).volume.m_filter.frequency);
    };
    auto headroom = [](Module<T>& m) { return double(as<pre_06>(m).headroom); };
    // Stored apart from headroom, so it gets its own row; the two expected values multiply to 1
    // (0.353546 * 2.828485).
    auto inverse = [](Module<T>& m) { return double(as<pre_06>(m).inverseHeadroom); };
    auto feedback = [](Module<T>& m) { return double(as<pre_06>(m).feedback); };
    return {
        {"pre_01", "output factor, defaults", outputAfter<T>(), 0.017537, 1e-6},
        {"pre_01", "output factor, gain 4", outputAfter<T>(OVX_PARAM_PREAMP_GAIN, 4.0f), 0.017537 * 0.8909, 1e-6},
        {"pre_02", "gain law at 0.5", pre02GainLaw<T>(0.5f), 0.0238, 1e-4},
        {"pre_02", "gain law at 5", pre02GainLaw<T>(5.0f), 0.3008, 1e-4},
        {"pre_02", "gain law at 6", pre02GainLaw<T>(6.0f), 0.3869, 1e-4},
        {"pre_02", "gain law at 10", pre02GainLaw<T>(10.0f), 1.0, 0.0},
        {"pre_02", "output factor, defaults", outputAfter<T>(), 0.1390, 1e-4},
        {"pre_02", "biased diode at -0.5", biasedDiode<T>(-0.5), -0.5, 1e-6},
        {"pre_02", "biased diode at 3", biasedDiode<T>(3.0), std::log(1 + 0.02 * 3.0) / 0.02, 1e-3},
        {"pre_03", "output factor, defaults", outputAfter<T>(), 0.0185799, 1e-7},
        {"pre_03", "LFO increment at 6 Hz", increment, mixdown ? 256 * 6 / 176400.0 : 0.0348299, 1e-7},
        {"pre_03", "LFO trough at depth 10", lfoSwing, 0.0, 1e-6},
        {"pre_04", "output factor, defaults", outputAfter<T>(), 0.011704, 1e-6},
        {"pre_04", "output factor, gain 10", outputAfter<T>(OVX_PARAM_PREAMP_GAIN_1, 10.0f), 0.008768, 1e-6},
        {"pre_04", "output factor, gain 0", outputAfter<T>(OVX_PARAM_PREAMP_GAIN_1, 0.0f), 0.015624, 1e-6},
        {"pre_05", "output factor, defaults", outputAfter<T>(), 0.0117, 1e-4},
        {"pre_05", "bright corner at gain 5 (48 kHz)", brightCorner, 14737.0, 2.0, 48000.0f},
        {"pre_06", "output factor, defaults", outputAfter<T>(), 0.0098422, 1e-7},
        {"pre_06", "diode headroom K", headroom, 0.353546, 1e-6},
        {"pre_06", "its inverse", inverse, 2.828485, 1e-5},
        {"pre_06", "diode feedback factor", feedback, 0.499993, 1e-6},
        {"pre_07", "output factor, 0 dB", outputAfter<T>(), 0.0031, 1e-4},
        {"pre_08", "output factor, 0 dB", outputAfter<T>(), 0.0031, 1e-4},
        {"pre_08", "presence 0: corner", presence<T>(0.0f, false), 2411.4, 1.0},
        {"pre_08", "presence 0: gain", presence<T>(0.0f, true), -10.0, 1e-5},
        {"pre_08", "presence 5: corner", presence<T>(5.0f, false), 1538.0, 1.0},
        {"pre_08", "presence 5: gain", presence<T>(5.0f, true), -7.0, 1e-5},
        {"pre_08", "presence 10: corner", presence<T>(10.0f, false), 1129.0, 1.0},
        {"pre_08", "presence 10: gain", presence<T>(10.0f, true), -4.0, 1e-5},
    };
}
}  // namespace

TYPED_TEST(WorkedNumbers, EveryRowAtItsValue)
{
    // The vector returned by rows lives until the loop ends, so the reference to each row stays
    // valid.
    for (const Row<TypeParam>& row : rows<TypeParam>())
    {
        SCOPED_TRACE(testing::Message() << row.module << ": " << row.what);
        // Built inside the loop because the host rate belongs to the row.
        Rig<TypeParam> rig(row.hostRate);
        auto module = rig.template create<Module<TypeParam>>(row.module);
        ASSERT_NE(module, nullptr);
        // Must precede measure: the functions read gains, tables and corners that are worked out
        // for the rig's rate.
        module->prepare();
        EXPECT_NEAR(row.measure(*module), row.expected, row.tolerance);
    }
}
