// What the amp tests of this folder measure the same way besides the numbered amps' common checks
// (harmonic levels, fields of a block): a module alone in an engine's chain playing a steady sine,
// and the envelope of what it plays.
#pragma once

#include "../amps_e/amp_test_support.h"
#include "stompbox_test_support.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace amp_test
{
using namespace stompbox_test;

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
