#pragma once
// Shared helpers for the generic-filter tests: analytic responses computed from a filter's
// coefficients, and the filter types under test.

#include "ovxcGenfilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

namespace genfilter_test {

// Magnitude of the normalised biquad at frequency hz.
template <typename F>
double biquadMagnitude(const F& f, double hz, double sampleRate)
{
    const double w = 2.0 * M_PI * hz / sampleRate;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> num = double(f.nb0) + double(f.nb1) * z1 + double(f.nb2) * z1 * z1;
    const std::complex<double> den = 1.0 + double(f.na1) * z1 + double(f.na2) * z1 * z1;
    return std::abs(num / den);
}

// Magnitude of the first-order section y = gain0 x + gain1 x1 + pole y1.
template <typename F>
double firstOrderMagnitude(const F& f, double hz, double sampleRate)
{
    const double w = 2.0 * M_PI * hz / sampleRate;
    const std::complex<double> z1 = std::polar(1.0, -w);
    return std::abs((double(f.gain0) + double(f.gain1) * z1) / (1.0 - double(f.pole) * z1));
}

// Steady-state amplitude of processBiquad on a sine at hz (run long enough to settle).
template <typename F>
double measuredBiquadAmplitude(F& f, double hz, double sampleRate, int settle = 20000, int measure = 4000)
{
    using T = decltype(f.nb0);
    double peak = 0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double y = double(f.processBiquad(T(std::sin(2.0 * M_PI * hz * n / sampleRate)), 0));
        if (n >= settle)
            peak = std::max(peak, std::abs(y));
    }
    return peak;
}

template <typename T>
struct Instance;
template <>
struct Instance<float> { using Filter = ovxcGenfilter<float, 0>; };
template <>
struct Instance<double> { using Filter = ovxcGenfilter<double, 1>; };

// Tolerance for the precision of an instance (float coefficients of low corners are ill-conditioned).
template <typename T>
constexpr double tolerance() { return sizeof(T) == 4 ? 1e-3 : 1e-9; }

inline double dbToLinear8656(double db) { return std::exp(db / 8.656); }

// A filter of a type drawn from five, with a random corner (40 Hz to 12 kHz at 48 kHz), Q and gain.
template <typename F, typename tGENERATOR>
F randomFilter(tGENERATOR& generator)
{
    using T = decltype(F::nb0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int types[] = {OVX_FILTER_EQUALIZER, OVX_FILTER_LOW_PASS, OVX_FILTER_HIGH_SHELF, OVX_FILTER_HIGH_PASS,
                         OVX_FILTER_LOW_SHELF_CENTRED};
    F f(types[generator() % 5], T(48000));
    f.setFrequency(T(40.0 + 12000.0 * unit(generator)));
    f.setQ(T(0.3 + 3.0 * unit(generator)));
    f.setGainDb(T(-12.0 + 24.0 * unit(generator)));
    return f;
}

} // namespace genfilter_test
