// What the amp tests of this folder measure the same way: a module prepared at a rate, a steady
// sine through it and the levels of its harmonics (a direct DFT over whole periods), and the
// golden signal through the chain (the stomp boxes' rig, kept in this folder's golden files).
#pragma once

#include "stompbox_test_support.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace amp_test
{
using stompbox_test::Module;
using stompbox_test::Rig;

// The amplitude of harmonic k of `f0` in the last `periods` whole periods of a signal sampled at
// `rate` (a direct DFT on the exact bin; f0 divides the rate into whole samples for the cases used).
template <typename T>
double harmonicAmplitude(const std::vector<T>& y, double f0, double rate, int k, int periods = 20)
{
    const std::size_t n = static_cast<std::size_t>(std::lround(periods * rate / f0));
    const std::size_t start = y.size() - n;
    double re = 0.0, im = 0.0;
    const double w = 2.0 * std::numbers::pi * f0 * k / rate;
    for (std::size_t i = 0; i < n; ++i)
    {
        re += static_cast<double>(y[start + i]) * std::cos(w * static_cast<double>(i));
        im += static_cast<double>(y[start + i]) * std::sin(w * static_cast<double>(i));
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(n);
}

// Harmonic distortion: the root sum of harmonics 2..10 over the fundamental.
template <typename T>
double harmonicRatio(const std::vector<T>& y, double f0, double rate)
{
    double sum = 0.0;
    for (int k = 2; k <= 10; ++k)
    {
        const double a = harmonicAmplitude(y, f0, rate, k);
        sum += a * a;
    }
    return std::sqrt(sum) / harmonicAmplitude(y, f0, rate, 1);
}

// One second of a sine of amplitude `amplitude` at `f0` through the module, which `setup` sets; the
// module is created from the catalogue and prepared at the host rate (the mix-down build runs at
// four times it). The output at the module's processing rate.
template <typename T, typename tSETUP>
std::vector<T> sineThrough(const std::string& name, double f0, double amplitude, tSETUP setup,
                           float hostRate = 48000.0f)
{
    Rig<T> rig(hostRate);
    std::unique_ptr<Module<T>> module = rig.template create<Module<T>>(name);
    EXPECT_NE(module, nullptr);
    if (!module)
        return {};
    setup(*module);
    module->prepare();
    const double rate = module->getHostSampleRate();
    // The supply charges from empty after a prepare: a second of silence first.
    ovxRunModule(*module, std::vector<double>(static_cast<std::size_t>(rate), 0.0), 512);
    return ovxRunModule(*module, ovxTestSignals::sine(f0, amplitude, rate, static_cast<std::size_t>(rate)), 512);
}

// The processing rate of a build at a host rate.
template <typename T>
double processingRate(float hostRate = 48000.0f)
{
    return ovxQualityMode<T> == 1 ? 4.0 * hostRate : hostRate;
}

template <typename T>
::testing::AssertionResult matchesGolden(const std::string& name, const std::string& variant,
                                         const std::function<void(Module<T>&)>& setup, double tolerance = 1e-4)
{
    return stompbox_test::matchesGolden<T>(name, variant, setup, tolerance, "amps_e");
}
}  // namespace amp_test

namespace amp_test
{
// One stored field of a block and the value it must hold.
struct Field
{
    std::size_t offset;
    bool isInt;
    double value;
};
inline Field f32(std::size_t offset, double value) { return {offset, false, value}; }
inline Field i32(std::size_t offset, std::int32_t value) { return {offset, true, static_cast<double>(value)}; }

// Every listed field holds its value exactly (floats compared as the stored single).
inline void expectFields(const ovxBytes& block, const std::vector<Field>& fields)
{
    for (const Field& f : fields)
    {
        SCOPED_TRACE(testing::Message() << "byte " << f.offset);
        if (f.isInt)
            EXPECT_EQ(ovxIntAt(block, f.offset), static_cast<std::int32_t>(f.value));
        else
            EXPECT_EQ(ovxFloatAt(block, f.offset), static_cast<float>(f.value));
    }
}

// The conventions every numbered amp keeps for ids: the core's own ids and ids the model does not
// know answer false and change no byte; the model answers each of `handled`.
template <typename T>
void expectIdConventions(Module<T>& module, const std::vector<int>& handled)
{
    const ovxBytes before = ovxPresetBlockOf(module);
    for (int id : {114, 275, 999, 300, 205, 0})
    {
        SCOPED_TRACE(id);
        float f = 12.0f;
        int i = 12;
        bool b = true;
        EXPECT_FALSE(module.setParameter(id, 3.0f, 3, true));
        EXPECT_FALSE(module.getParameter(id, &f, &i, &b));
        EXPECT_EQ(f, 12.0f);
    }
    EXPECT_EQ(ovxPresetBlockOf(module), before);
    for (int id : handled)
    {
        float f = 0.0f;
        int i = 0;
        bool b = false;
        EXPECT_TRUE(module.getParameter(id, &f, &i, &b)) << id;
        EXPECT_EQ(i, 0) << id << ": the int output is never written";
    }
}
}  // namespace amp_test

namespace amp_test
{
// The bound of an amp's output under damaged blocks. The stages hold each record field to a range
// where every curve stays finite, and within those ranges records no editor would make (a plate
// load of 100 MOhm, an input level of +1000 dB held to its ceiling, every stage at once) still lift
// the output into the millions: loud, never infinite or NaN.
inline constexpr double kHostileBound = 1e8;
}  // namespace amp_test

namespace amp_test
{
// A module of the catalogue whose default block `edit` changes (when given), then prepared.
template <typename tAMP, typename T>
std::unique_ptr<tAMP> preparedAmp(Rig<T>& rig, const std::string& name,
                                  const std::function<void(ovxBytes&)>& edit = nullptr)
{
    auto module = rig.template create<tAMP>(name);
    if (edit)
    {
        ovxBytes block = ovxPresetBlockOf(*module);
        edit(block);
        module->setPresetBlock(block.data(), static_cast<int>(block.size()));
    }
    module->prepare();
    return module;
}
}  // namespace amp_test
