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

// A float or switch parameter's answer (the getter must answer).
inline float floatOf(Sn_miscCoreAccess& m, int id)
{
    float v = -1;
    EXPECT_TRUE(m.getFloat(id, &v)) << id;
    return v;
}
inline bool boolOf(Sn_miscCoreAccess& m, int id)
{
    bool v = false;
    EXPECT_TRUE(m.getBool(id, &v)) << id;
    return v;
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

// `peak` x sin(2 pi hz t) through the module (set up by `setup`, then prepared) at 48 kHz: the
// output after `settle` samples, `measure` long.
template <typename T>
std::vector<double> sineThrough(const std::string& name, double hz, double peak, int settle, int measure,
                                const std::function<void(Module<T>&)>& setup)
{
    Rig<T> rig(48000.0f);
    auto module = rig.create(name);
    if (setup)
        setup(*module);
    module->prepare();
    std::vector<double> in(std::size_t(settle + measure));
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = peak * std::sin(2.0 * M_PI * hz * double(i) / 48000.0);
    const std::vector<T> out = ovxRunModule(*module, in, 256);
    return std::vector<double>(out.begin() + settle, out.end());
}

// The amplitude of the component at `hz` in samples taken at 48 kHz from sample `first` of a sine.
inline double amplitudeAt(const std::vector<double>& y, double hz, int first)
{
    double re = 0, im = 0;
    for (std::size_t i = 0; i < y.size(); ++i)
    {
        const double phase = 2.0 * M_PI * hz * double(first + int(i)) / 48000.0;
        re += y[i] * std::cos(phase);
        im += y[i] * std::sin(phase);
    }
    return std::sqrt(re * re + im * im) * 2.0 / double(y.size());
}

// The harmonics of a 110 Hz sine at `peak`, measured over 0.5 s after 1 s of settling.
template <typename T>
Harmonics harmonicsOf(const std::string& name, double peak, const std::function<void(Module<T>&)>& setup)
{
    const std::vector<double> y = sineThrough<T>(name, 110.0, peak, 48000, 24000, setup);
    Harmonics h;
    for (int k = 0; k <= 8; ++k)
        h.amplitude[k] = amplitudeAt(y, 110.0 * k, 48000) * (k ? 1.0 : 0.5);
    return h;
}

// The module's response in dB to a sine at `hz` of peak 0.01, well below any breakup.
template <typename T>
double responseDb(const std::string& name, double hz, const std::function<void(Module<T>&)>& setup)
{
    const std::vector<double> y = sineThrough<T>(name, hz, 0.01, 24000, 24000, setup);
    return 20.0 * std::log10(amplitudeAt(y, hz, 24000) / 0.01);
}
}  // namespace preamp_test
