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

// `peak` x sin(2 pi hz t) through the module alone (set up by `setup`, then prepared) at the rate
// it runs at in an engine at a 48 kHz host (192 kHz in the mix-down engine), after `settle` seconds,
// `measure` seconds long.
struct SineRun
{
    std::vector<double> y;
    double rate = 48000.0;
    std::size_t first = 0;  // the index of y[0] in the whole run
};

template <typename T>
SineRun sineThrough(const std::string& name, double hz, double peak, double settle, double measure,
                    const std::function<void(Module<T>&)>& setup)
{
    Rig<T> rig(48000.0f);
    auto module = rig.create(name);
    if (setup)
        setup(*module);
    module->prepare();
    SineRun run;
    run.rate = module->getHostSampleRate();
    run.first = std::size_t(settle * run.rate);
    std::vector<double> in(run.first + std::size_t(measure * run.rate));
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = peak * std::sin(2.0 * M_PI * hz * double(i) / run.rate);
    const std::vector<T> out = ovxRunModule(*module, in, 256);
    run.y.assign(out.begin() + std::ptrdiff_t(run.first), out.end());
    return run;
}

// The amplitude of the component at `hz` in a run.
inline double amplitudeAt(const SineRun& run, double hz)
{
    double re = 0, im = 0;
    for (std::size_t i = 0; i < run.y.size(); ++i)
    {
        const double phase = 2.0 * M_PI * hz * double(run.first + i) / run.rate;
        re += run.y[i] * std::cos(phase);
        im += run.y[i] * std::sin(phase);
    }
    return std::sqrt(re * re + im * im) * 2.0 / double(run.y.size());
}

// The harmonics of a 110 Hz sine at `peak`, measured over 0.5 s after 1 s of settling.
template <typename T>
Harmonics harmonicsOf(const std::string& name, double peak, const std::function<void(Module<T>&)>& setup)
{
    const SineRun run = sineThrough<T>(name, 110.0, peak, 1.0, 0.5, setup);
    Harmonics h;
    for (int k = 0; k <= 8; ++k)
        h.amplitude[k] = amplitudeAt(run, 110.0 * k) * (k ? 1.0 : 0.5);
    return h;
}

// The module's response in dB to a sine at `hz` of peak 0.01, well below any breakup.
template <typename T>
double responseDb(const std::string& name, double hz, const std::function<void(Module<T>&)>& setup)
{
    const SineRun run = sineThrough<T>(name, hz, 0.01, 0.5, 0.5, setup);
    return 20.0 * std::log10(amplitudeAt(run, hz) / 0.01);
}
}  // namespace preamp_test
