// What the named-preamp tests share: the four modules, running one alone, and the harmonics of a
// 110 Hz sine through it.
#pragma once

#include "stompbox_test_support.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace preamp_test
{
using stompbox_test::Module;
using stompbox_test::Rig;

inline const std::vector<std::string>& namedPreamps()
{
    static const std::vector<std::string> names = {"pre_velkorTorrent", "pre_velkorGlowcrest", "pre_velkorHeron25",
                                                   "pre_velkorKRQ"};
    return names;
}

// The amplitudes of DC and the harmonics 1 to 8 of a 110 Hz sine at `peak` through the module (set
// up by `setup`, then prepared) at 48 kHz, measured over 0.5 s after 1 s of settling.
struct Harmonics
{
    double amplitude[9] = {};
    double thd() const
    {
        double sum = 0;
        for (int k = 2; k <= 8; ++k)
            sum += amplitude[k] * amplitude[k];
        return std::sqrt(sum) / amplitude[1];
    }
};

template <typename T>
Harmonics harmonicsOf(const std::string& name, double peak, const std::function<void(Module<T>&)>& setup)
{
    Rig<T> rig(48000.0f);
    auto module = rig.create(name);
    if (setup)
        setup(*module);
    module->prepare();
    constexpr double rate = 48000.0;
    constexpr int settle = 48000, measure = 24000;
    std::vector<double> in(settle + measure);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = peak * std::sin(2.0 * M_PI * 110.0 * double(i) / rate);
    const std::vector<T> out = ovxRunModule(*module, in, 256);
    Harmonics h;
    for (int k = 0; k <= 8; ++k)
    {
        double re = 0, im = 0;
        for (int i = settle; i < settle + measure; ++i)
        {
            const double phase = 2.0 * M_PI * 110.0 * k * double(i) / rate;
            re += double(out[std::size_t(i)]) * std::cos(phase);
            im += double(out[std::size_t(i)]) * std::sin(phase);
        }
        h.amplitude[k] = std::sqrt(re * re + im * im) * (k ? 2.0 : 1.0) / measure;
    }
    return h;
}

// The module's response in dB to a sine at `hz` (peak 0.01, well below any breakup), as above.
template <typename T>
double responseDb(const std::string& name, double hz, const std::function<void(Module<T>&)>& setup)
{
    Rig<T> rig(48000.0f);
    auto module = rig.create(name);
    if (setup)
        setup(*module);
    module->prepare();
    constexpr double rate = 48000.0;
    constexpr int settle = 24000, measure = 24000;
    std::vector<double> in(settle + measure);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.01 * std::sin(2.0 * M_PI * hz * double(i) / rate);
    const std::vector<T> out = ovxRunModule(*module, in, 256);
    double re = 0, im = 0;
    for (int i = settle; i < settle + measure; ++i)
    {
        re += double(out[std::size_t(i)]) * std::cos(2.0 * M_PI * hz * double(i) / rate);
        im += double(out[std::size_t(i)]) * std::sin(2.0 * M_PI * hz * double(i) / rate);
    }
    return 20.0 * std::log10(std::sqrt(re * re + im * im) * 2.0 / measure / 0.01);
}
}  // namespace preamp_test
