#pragma once
// Shared pieces of the nonlinear-stage tests: the instances under test as type parameters, the
// golden-output test signal and the special values of the lane tests.

#include "ovxTestSignals.h"

#include <gtest/gtest.h>

#include "ovxcTubeRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace nonlinear_test {

// One engine instance: sample type and quality mode.
template <typename Sample, int Mode>
struct Instance
{
    using T = Sample;
    static constexpr int M = Mode;
    static std::string name() { return std::string(std::is_same_v<Sample, float> ? "float" : "double") + "_" + std::to_string(Mode); }
};
using RealTime = Instance<float, 0>;
using MixDown = Instance<double, 1>;
using DoubleRealTime = Instance<double, 0>;  // the double-precision tube stage of the real-time build

using EngineInstances = ::testing::Types<RealTime, MixDown>;

// The golden-output signal: a 1 kHz sine at 0.01, 0.1, 1 and 4 times `scale`, 512 samples each,
// then a 110 Hz plucked string (ovxTestSignals::pluck, seed 7) peaking at `scale`, 2048 samples.
inline std::vector<double> goldenSignal(double rate, double scale)
{
    std::vector<double> signal;
    for (double level : {0.01, 0.1, 1.0, 4.0})
    {
        const std::vector<double> part = ovxTestSignals::sine(1000.0, level * scale, rate, 512);
        signal.insert(signal.end(), part.begin(), part.end());
    }
    const std::vector<double> pluck = ovxTestSignals::pluck(110.0, scale, rate, 2048);
    signal.insert(signal.end(), pluck.begin(), pluck.end());
    return signal;
}

// Golden tolerance: a small fraction of the output's peak (libm and instruction choices may move
// the last bits of a transcendental at configuration time).
template <typename T>
double goldenTolerance(const std::vector<T>& output, double fraction = 1e-4)
{
    double peak = 0;
    for (T v : output)
        peak = std::max(peak, std::fabs(static_cast<double>(v)));
    return fraction * std::max(peak, 1e-3);
}

// A tube stage configured from the defaults of a tube type, after an optional change to the record.
// How far a stage's output strays from its rest over a second of silence at 44.1 kHz, `silent`
// giving one output sample of it: from 0, or, for a stage that keeps its plate's rest in its output
// (single-ended), from where it ends.
template <typename F>
double farthestFromRest(F&& silent, bool keepsItsRest)
{
    std::vector<double> y(44100);
    for (double& v : y)
        v = silent();
    const double rest = keepsItsRest ? y.back() : 0.0;
    double farthest = 0;
    for (double v : y)
        farthest = std::max(farthest, std::fabs(v - rest));
    return farthest;
}

template <typename Stage>
std::unique_ptr<Stage> makeStage(int type, const std::function<void(ovxcTubeRecord&)>& edit = {},
                                 float rate = 44100.0f)
{
    auto stage = std::make_unique<Stage>();
    ovxcTubeRecord r;
    Stage::setDefaultRecord(type, r);
    if (edit)
        edit(r);
    stage->configure(rate, r);
    return stage;
}

template <typename T>
bool allFinite(const std::vector<T>& v)
{
    return std::all_of(v.begin(), v.end(), [](T x) { return std::isfinite(static_cast<double>(x)); });
}

// The same bits (a NaN's payload and the sign of a zero included).
template <typename T>
bool sameBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// What the lane tests feed stages among a signal, each value in a run of its own (a NaN or an
// infinity stays in the histories): both zeros, subnormals, the least normal number, large and
// huge values, both infinities and NaN.
template <typename T>
std::vector<T> laneSpecials()
{
    const T tiny = std::numeric_limits<T>::denorm_min() * T(3);
    return {T(0), -T(0), tiny, -tiny, std::numeric_limits<T>::min(), T(1e4), T(-3e5), T(1e30),
            std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity(), std::numeric_limits<T>::quiet_NaN()};
}

} // namespace nonlinear_test
