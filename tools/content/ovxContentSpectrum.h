#pragma once
// Measuring an impulse response: its magnitude at one frequency (a direct Fourier sum, exact at
// any frequency), the mean power over a band on a log scale, its decay envelope, its response in
// sixth-octave bands and, for a spring tank, when each band of its first arrival comes. Used by
// the content tests and by the plots that show the content to a person.

#include "ovxcGenfilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace ovxContentSpectrum
{
// |H(f)| in dB of n samples (every `stride`-th value from `x`) at `rate`, at each of the `count`
// frequencies `f` into `db`. A running rotation each: cheap and exact enough for a few thousand
// samples. The frequencies' sums run side by side, each taking the same steps as it would alone.
inline void levelsDb(const float* x, std::size_t n, std::size_t stride, const double* f, int count, double rate,
                     double* db)
{
    constexpr int kSideBySide = 8;
    for (int first = 0; first < count; first += kSideBySide)
    {
        const int m = std::min(kSideBySide, count - first);
        double c[kSideBySide], s[kSideBySide], cr[kSideBySide], ci[kSideBySide], re[kSideBySide], im[kSideBySide];
        for (int k = 0; k < m; ++k)
        {
            const double w = 2.0 * 3.14159265358979323846 * f[first + k] / rate;
            c[k] = std::cos(w);
            s[k] = std::sin(w);
            cr[k] = 1;
            ci[k] = 0;
            re[k] = 0;
            im[k] = 0;
        }
        for (std::size_t i = 0; i < n; ++i)
        {
            const double v = x[i * stride];
            for (int k = 0; k < m; ++k)
            {
                re[k] += v * cr[k];
                im[k] -= v * ci[k];
                const double t = cr[k] * c[k] - ci[k] * s[k];
                ci[k] = cr[k] * s[k] + ci[k] * c[k];
                cr[k] = t;
            }
        }
        for (int k = 0; k < m; ++k)
        {
            const double magnitude = std::sqrt(re[k] * re[k] + im[k] * im[k]);
            db[first + k] = 20.0 * std::log10(magnitude > 1e-30 ? magnitude : 1e-30);
        }
    }
}

inline double levelDb(const float* x, std::size_t n, std::size_t stride, double f, double rate)
{
    double db = 0;
    levelsDb(x, n, stride, &f, 1, rate, &db);
    return db;
}

// Mean power over [f1, f2] in dB, from `points` frequencies spaced evenly on a log scale.
inline double bandDb(const float* x, std::size_t n, std::size_t stride, double f1, double f2, double rate,
                     int points = 24)
{
    std::vector<double> f(static_cast<std::size_t>(points)), db(static_cast<std::size_t>(points));
    for (int k = 0; k < points; ++k)
        f[static_cast<std::size_t>(k)] = f1 * std::pow(f2 / f1, (k + 0.5) / points);
    levelsDb(x, n, stride, f.data(), points, rate, db.data());
    double sum = 0;
    for (int k = 0; k < points; ++k)
        sum += std::pow(10.0, db[static_cast<std::size_t>(k)] / 10.0);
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

// A response as a listener measures it: 1/6-octave bands in 1/24-octave steps from 40 Hz to
// 20 kHz, in dB relative to the band at 1 kHz.
struct Curve
{
    std::vector<double> f, db;

    double at(double frequency) const
    {
        std::size_t best = 0;
        for (std::size_t k = 0; k < f.size(); ++k)
            if (std::fabs(std::log(f[k] / frequency)) < std::fabs(std::log(f[best] / frequency)))
                best = k;
        return db[best];
    }
    // The loudest band from f1 to f2 (inclusive).
    double highest(double f1, double f2) const
    {
        double top = -1e9;
        for (std::size_t k = 0; k < f.size(); ++k)
            if (f[k] >= f1 * 0.999 && f[k] <= f2 * 1.001)
                top = std::max(top, db[k]);
        return top;
    }
    // The largest difference to `other` from f1 to f2, in dB either way, and where it lies.
    double largestDifference(const Curve& other, double f1, double f2, double* where = nullptr) const
    {
        double worst = 0;
        for (std::size_t k = 0; k < f.size(); ++k)
            if (f[k] >= f1 * 0.999 && f[k] <= f2 * 1.001 && std::fabs(db[k] - other.db[k]) >= worst)
            {
                worst = std::fabs(db[k] - other.db[k]);
                if (where != nullptr)
                    *where = f[k];
            }
        return worst;
    }
};

inline Curve sixthOctaves(const float* x, std::size_t n, double rate)
{
    const double sixth = std::pow(2.0, 1.0 / 12.0);
    auto band = [&](double f) { return bandDb(x, n, 1, f / sixth, f * sixth, rate, 8); };
    const double reference = band(1000.0);
    Curve c;
    for (int k = 0; k <= 9 * 24; ++k)
    {
        const double f = 40.0 * std::pow(2.0, k / 24.0);
        if (f > 20001.0)
            break;
        c.f.push_back(f);
        c.db.push_back(band(f) - reference);
    }
    return c;
}
// Where a spring tank's first arrival lies in x (n frames): from 5 ms before the first sample that
// reaches a tenth of the peak, for one and a half transits of the shortest spring, whose second
// arrival comes two transits after its first. The later springs' first arrivals fall inside it.
struct Span
{
    std::size_t onset = 0;           // the first sample that reaches a tenth of the peak
    std::size_t from = 0, length = 0;
};

inline Span firstArrival(const float* x, std::size_t n, std::size_t stride, double shortestTransit, double rate)
{
    double peak = 0;
    for (std::size_t i = 0; i < n; ++i)
        peak = std::max(peak, std::fabs(double(x[i * stride])));
    std::size_t first = 0;
    while (first < n && std::fabs(double(x[first * stride])) < 0.1 * peak)
        ++first;
    Span span;
    span.onset = first;
    const std::size_t lead = static_cast<std::size_t>(0.005 * rate);
    span.from = first > lead ? first - lead : 0;
    span.length = std::min(n - span.from, static_cast<std::size_t>(1.5 * shortestTransit * rate));
    return span;
}

// When the third-octave band around f of x arrives within `span`, in seconds from x's start: the
// energy-weighted time of the band, from the spectrum of the span, sum Re(Y X*) / sum |X|^2 over
// the band, X the spectrum and Y that of n x[n] (their ratio is the group delay at each
// frequency). Unlike a band pass, this adds no delay of its own and no weighting of its skirts.
inline double arrivalSeconds(const float* x, const Span& span, std::size_t stride, double f, double rate)
{
    constexpr int kPoints = 16;
    double weighted = 0, energy = 0;
    for (int k = 0; k < kPoints; ++k)
    {
        const double fk = f * std::pow(2.0, ((k + 0.5) / kPoints - 0.5) / 3.0);
        const double w = 2.0 * 3.14159265358979323846 * fk / rate;
        const double c = std::cos(w), s = std::sin(w);
        double cr = 1, ci = 0;   // e^(-j w n) = cr - j ci
        double xr = 0, xi = 0, yr = 0, yi = 0;
        for (std::size_t n = 0; n < span.length; ++n)
        {
            const double v = x[(span.from + n) * stride];
            xr += v * cr;
            xi -= v * ci;
            yr += double(n) * v * cr;
            yi -= double(n) * v * ci;
            const double t = cr * c - ci * s;
            ci = cr * s + ci * c;
            cr = t;
        }
        weighted += yr * xr + yi * xi;
        energy += xr * xr + xi * xi;
    }
    if (!(energy > 0))
        return NAN;
    return (double(span.from) + weighted / energy) / rate;
}
// When each band of a spring tank's first arrival comes (arrivalSeconds over firstArrival), in
// seconds from x's start, x being one channel of n frames. The lows below the bands a player
// hears are taken out first (a zero-phase high pass at 125 Hz, so no band is delayed): a module's
// slow settling after a click would otherwise reach every band through the edges of the span.
inline std::vector<double> firstArrivals(const float* x, std::size_t n, std::size_t stride, double shortestTransit,
                                         double rate, const std::vector<double>& bands)
{
    std::vector<float> y(n);
    for (std::size_t i = 0; i < n; ++i)
        y[i] = x[i * stride];
    for (int pass = 0; pass < 2; ++pass)
    {
        ovxcGenfilter<double, 1> highPass;
        highPass.initHighPass(rate, 125.0, 0.7071);
        for (float& v : y)
            v = static_cast<float>(highPass.processBiquad(v, 0));
        std::reverse(y.begin(), y.end());
    }
    const Span span = firstArrival(y.data(), n, 1, shortestTransit, rate);
    std::vector<double> seconds;
    for (double f : bands)
        seconds.push_back(arrivalSeconds(y.data(), span, 1, f, rate));
    return seconds;
}
} // namespace ovxContentSpectrum
