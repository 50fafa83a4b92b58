// What the amp tests of this folder measure the same way: a module alone in an engine's chain, a
// steady sine through it, and the level of each harmonic of its output.
#pragma once

#include "stompbox_test_support.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace amp_test
{
using namespace stompbox_test;

// The amplitude of harmonic k of f0 in `out` (a direct DFT over a whole number of periods at the
// end of the signal, where the amplifier has settled).
inline double harmonic(const std::vector<float>& out, double f0, double rate, int k)
{
    const int period = static_cast<int>(std::lround(rate / f0));
    const int periods = static_cast<int>(out.size() / 2) / period;
    const std::size_t n = static_cast<std::size_t>(periods * period);
    const std::size_t from = out.size() - n;
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double phase = 2.0 * std::numbers::pi * k * f0 * static_cast<double>(i) / rate;
        re += out[from + i] * std::cos(phase);
        im += out[from + i] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(n);
}

// Harmonic content: the level of harmonics 2 to 10 against the fundamental.
inline double distortion(const std::vector<float>& out, double f0, double rate)
{
    double sum = 0;
    for (int k = 2; k <= 10; ++k)
        sum += std::pow(harmonic(out, f0, rate, k), 2);
    return std::sqrt(sum) / harmonic(out, f0, rate, 1);
}

// The module alone in the chain of an engine of build T at 48 kHz, set up by `setup`, playing
// `seconds` of a sine of f0 and `amplitude` (host blocks of 256); the output.
template <typename T>
std::vector<float> playSine(const std::string& name, const std::function<void(Module<T>&)>& setup, double f0,
                            double amplitude, double seconds = 1.0)
{
    Rig<T> rig(48000.0f);
    Module<T>* module = rig.template insert<Module<T>>(name);
    EXPECT_NE(module, nullptr);
    if (module == nullptr)
        return {};
    if (setup)
        setup(*module);
    rig.play(std::vector<double>(24000, 0.0), 256);
    return rig.play(ovxTestSignals::sine(f0, amplitude, 48000.0, static_cast<std::size_t>(48000.0 * seconds)), 256);
}

inline double peak(const std::vector<float>& out)
{
    double p = 0;
    for (float v : out)
        p = std::max(p, static_cast<double>(std::fabs(v)));
    return p;
}

// Peak of each `window`-sample stretch, for seeing an envelope.
inline std::vector<double> envelope(const std::vector<float>& out, std::size_t window)
{
    std::vector<double> e;
    for (std::size_t at = 0; at + window <= out.size(); at += window)
        e.push_back(peak(std::vector<float>(out.begin() + static_cast<std::ptrdiff_t>(at),
                                            out.begin() + static_cast<std::ptrdiff_t>(at + window))));
    return e;
}
}  // namespace amp_test
