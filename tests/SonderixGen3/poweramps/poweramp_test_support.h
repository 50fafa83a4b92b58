// What the power-amp tests share: the modules of the catalogue by name, a prepared module, the
// golden outputs of this folder, and the harmonics of a sine through a module.
#pragma once

#include "Snd3PowerAmp.h"
#include "stompbox_test_support.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace poweramp_test
{
using stompbox_test::Module;
using stompbox_test::Rig;

// The power amps in catalogue order, with their stock indices.
struct Entry
{
    const char* name;
    int stockIndex;
};
inline const std::vector<Entry>& poweramps()
{
    static const std::vector<Entry> entries = {
        {"power_01", 28}, {"power_02", 29}, {"power_03", 30},
        {"power_04", 31}, {"power_05", 32}, {"power_06", 33},
    };
    return entries;
}

// A module of the catalogue, prepared, owned by the caller.
template <typename tMODULE, typename T>
std::unique_ptr<tMODULE> prepared(Rig<T>& rig, const std::string& name)
{
    auto module = rig.template create<tMODULE>(name);
    if (module)
        module->prepare();
    return module;
}

// Golden outputs of this folder.
template <typename T>
::testing::AssertionResult matchesGolden(const std::string& name, const std::string& variant,
                                         const std::function<void(Module<T>&)>& setup, double tolerance = 1e-4)
{
    return stompbox_test::matchesGolden<T>(name, variant, setup, tolerance, "poweramps");
}

// The amplitude of harmonic k of f0 in a signal, by a direct DFT over whole periods.
inline double harmonic(const std::vector<double>& x, double f0, double rate, int k)
{
    const double w = 2.0 * M_PI * f0 * k / rate;
    double re = 0.0;
    double im = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        re += x[i] * std::cos(w * static_cast<double>(i));
        im += x[i] * std::sin(w * static_cast<double>(i));
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(x.size());
}

// Harmonics 1..count of a sine of f0 Hz at `amplitude` through a prepared module (the module's own
// rate), measured over the last 0.5 s of 1.5 s: index 0 holds the fundamental.
template <typename T, int q>
std::vector<double> harmonicsOf(ovxcModuleCore<T, q>& module, double f0, double amplitude, int count)
{
    const double rate = module.getHostSampleRate();
    const std::size_t settle = static_cast<std::size_t>(rate);
    const std::size_t span = static_cast<std::size_t>(rate / f0 * std::floor(0.5 * f0));
    const auto out = ovxRunModule(module, ovxTestSignals::sine(f0, amplitude, rate, settle + span));
    const std::vector<double> tail(out.end() - static_cast<std::ptrdiff_t>(span), out.end());
    std::vector<double> h;
    for (int k = 1; k <= count; ++k)
        h.push_back(harmonic(tail, f0, rate, k));
    return h;
}

// The odd harmonics 3 to 9 against the fundamental.
inline double oddDistortion(const std::vector<double>& h)
{
    double odd = 0.0;
    for (std::size_t k = 2; k < h.size(); k += 2)
        odd += h[k] * h[k];
    return std::sqrt(odd) / h[0];
}
}  // namespace poweramp_test
