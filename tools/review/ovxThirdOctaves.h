#pragma once
// What the probes that measure a response share: the third octaves from 20 Hz to 20 kHz, the power
// mean of a band of them, stepped sines at each with the span that is measured, and a sine's gain
// in a span of a signal by correlation.
//
// Not for the audio thread: everything here allocates.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace ovxReview
{

// 1000 x 2^(k/3) Hz, k = -17 .. 13: 31 third octaves from 19.7 Hz to 20.2 kHz.
inline std::vector<double> thirdOctaves()
{
    std::vector<double> f;
    for (int k = -17; k <= 13; ++k)
        f.push_back(1000.0 * std::pow(2.0, k / 3.0));
    return f;
}

// The power mean, in dB, of the finite gains (dB, one a third octave) from lo to hi Hz; NaN where
// none lies there.
inline double thirdOctaveMeanDb(const std::vector<double>& bands, double lo, double hi)
{
    const std::vector<double> f = thirdOctaves();
    double sum = 0;
    int count = 0;
    for (std::size_t k = 0; k < f.size() && k < bands.size(); ++k)
        if (f[k] > lo * 0.99 && f[k] < hi * 1.01 && std::isfinite(bands[k]))
        {
            sum += std::pow(10.0, bands[k] / 10.0);
            ++count;
        }
    return count > 0 ? 10.0 * std::log10(std::max(sum / count, 1e-30)) : NAN;
}

// A second of silence (what a preparation set going settles over), then a sine at each third
// octave, held 5 periods or 50 ms to settle and measured over whole periods, 4 or at least 50 ms:
// the input and, for each frequency, the span that is measured.
struct SineSteps
{
    std::vector<float> input;
    std::vector<std::pair<std::size_t, std::size_t>> spans;   // first sample, count
};

inline SineSteps sineSteps(double rate, double amplitude)
{
    constexpr double kPi = 3.141592653589793;
    constexpr double kSettleSeconds = 0.05, kMeasureSeconds = 0.05;
    constexpr int kSettlePeriods = 5, kMeasurePeriods = 4;
    SineSteps s;
    s.input.assign(static_cast<std::size_t>(rate), 0.0f);
    for (double f : thirdOctaves())
    {
        const double period = rate / f;
        const std::size_t settle =
            static_cast<std::size_t>(std::ceil(std::max(kSettleSeconds * rate, kSettlePeriods * period)));
        const double periods = std::ceil(std::max(kMeasureSeconds * rate, kMeasurePeriods * period) / period);
        const std::size_t measured = static_cast<std::size_t>(std::lround(periods * period));
        const std::size_t begin = s.input.size();
        for (std::size_t i = 0; i < settle + measured; ++i)
            s.input.push_back(static_cast<float>(amplitude * std::sin(2.0 * kPi * f * static_cast<double>(i) / rate)));
        s.spans.emplace_back(begin + settle, measured);
    }
    return s;
}

// The amplitude of the sine of frequency f in y[from .. from + count) (whole periods), by
// correlation; NaN where a sample is not finite.
template <typename tSAMPLE>
double sineAmplitude(const std::vector<tSAMPLE>& y, std::size_t from, std::size_t count, double f, double rate)
{
    constexpr double kPi = 3.141592653589793;
    std::complex<double> sum = 0.0;
    bool finite = true;
    for (std::size_t i = from; i < from + count; ++i)
    {
        const double v = static_cast<double>(y[i]);
        finite = finite && std::isfinite(v);
        const double ph = 2.0 * kPi * f * static_cast<double>(i - from) / rate;
        sum += v * std::complex<double>(std::cos(ph), -std::sin(ph));
    }
    return finite ? 2.0 * std::abs(sum) / static_cast<double>(count) : NAN;
}

} // namespace ovxReview
