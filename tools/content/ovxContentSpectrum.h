#pragma once
// Measuring an impulse response: its magnitude at one frequency (a direct Fourier sum, exact at
// any frequency), the mean power over a band on a log scale, and its decay envelope. Used by the
// content tests and by the plots that show the content to a person.

#include <cmath>
#include <cstddef>
#include <vector>

namespace ovxContentSpectrum
{
// |H(f)| in dB of n samples (every `stride`-th value from `x`) at `rate`.
inline double levelDb(const float* x, std::size_t n, std::size_t stride, double f, double rate)
{
    const double w = 2.0 * 3.14159265358979323846 * f / rate;
    double re = 0, im = 0;
    // A running rotation: cheap and exact enough for a few thousand samples.
    const double c = std::cos(w), s = std::sin(w);
    double cr = 1, ci = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double v = x[i * stride];
        re += v * cr;
        im -= v * ci;
        const double t = cr * c - ci * s;
        ci = cr * s + ci * c;
        cr = t;
    }
    const double magnitude = std::sqrt(re * re + im * im);
    return 20.0 * std::log10(magnitude > 1e-30 ? magnitude : 1e-30);
}

// Mean power over [f1, f2] in dB, from `points` frequencies spaced evenly on a log scale.
inline double bandDb(const float* x, std::size_t n, std::size_t stride, double f1, double f2, double rate,
                     int points = 24)
{
    double sum = 0;
    for (int k = 0; k < points; ++k)
    {
        const double f = f1 * std::pow(f2 / f1, (k + 0.5) / points);
        sum += std::pow(10.0, levelDb(x, n, stride, f, rate) / 10.0);
    }
    return 10.0 * std::log10(sum / points);
}

// The energy left after each point in time (Schroeder's backward integration), in dB relative to
// the whole, every `step` samples.
inline std::vector<double> decayCurveDb(const float* x, std::size_t n, std::size_t stride, std::size_t step)
{
    std::vector<double> left(n + 1, 0.0);
    for (std::size_t i = n; i-- > 0;)
        left[i] = left[i + 1] + double(x[i * stride]) * double(x[i * stride]);
    std::vector<double> curve;
    for (std::size_t i = 0; i < n; i += step)
        curve.push_back(10.0 * std::log10(left[i] / left[0] + 1e-30));
    return curve;
}
} // namespace ovxContentSpectrum
