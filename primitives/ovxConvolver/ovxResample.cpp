#include "ovxResample.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// 1/24 cut to eleven decimal places; the results carry the difference.
constexpr double kFifth = 0.04166666666;

// The six neighbours y(-2) .. y(3) of index g, each index clamped into 0 .. count - 1.
template <typename T>
void gatherSix(const T* in, std::int32_t count, std::int32_t g, T y[6]) noexcept
{
    for (int k = 0; k < 6; ++k)
    {
        std::int32_t index = g - 2 + k;
        if (index <= 0)
            index = 0;
        else if (index > count - 1)
            index = count - 1;
        y[k] = in[index];
    }
}

// The polynomial through the six samples at fraction x. With narrowSums the six sums and
// differences of two samples are formed in the sample type before they are widened; every
// product of a single sample and everything after it is double.
template <bool narrowSums, typename T>
double interpolateSix(const T y[6], double x) noexcept
{
    const T ym2 = y[0], ym1 = y[1], y0 = y[2], y1 = y[3], y2 = y[4], y3 = y[5];
    const auto pair = [](T a, T b, bool sum) -> double {
        if constexpr (narrowSums)
            return double(sum ? T(a + b) : T(a - b));
        else
            return sum ? double(a) + double(b) : double(a) - double(b);
    };
    const double dm2 = double(ym2), dm1 = double(ym1), d0 = double(y0), d1 = double(y1), d2 = double(y2),
                 d3 = double(y3);
    const double A = 16.0 * pair(y1, ym1, false) + 2.0 * pair(ym2, y2, false);
    const double B = 16.0 * pair(ym1, y1, true) - dm2 - 30.0 * d0 - d2;
    const double C = 66.0 * d1 - 9.0 * dm2 + 39.0 * dm1 - 70.0 * d0 - 33.0 * d2 + 7.0 * d3;
    const double D = 13.0 * dm2 - 64.0 * dm1 + 126.0 * d0 - 124.0 * d1 + 61.0 * d2 - 12.0 * d3;
    const double E = 50.0 * pair(y1, y0, false) + 25.0 * pair(ym1, y2, false) + 5.0 * pair(y3, ym2, false);
    const double cx = kFifth * x;
    return d0 + cx * (A + x * (B + x * (C + x * (D + x * E))));
}

// Fills out[0 .. m - 1] from in[0 .. count - 1]; the input is only read.
template <bool narrowSums, typename T>
void interpolateAll(const T* in, std::int32_t count, T* out, std::int32_t m, float step) noexcept
{
    T y[6];
    for (std::int32_t i = 0; i < m; ++i)
    {
        // Formed afresh in single precision for every output, never accumulated.
        const float p = static_cast<float>(i) * step;
        const float whole = std::floor(p);
        const float fraction = p - whole;   // exact for a single-precision value
        gatherSix(in, count, static_cast<std::int32_t>(whole), y);
        out[i] = static_cast<T>(interpolateSix<narrowSums>(y, static_cast<double>(fraction)));
    }
}

} // namespace

template <typename T, int n>
bool ovxResample<T, n>::keepsRate() const noexcept
{
    if (!(sourceRate == sourceRate) || !(targetRate == targetRate))
        return true;   // a rate that is not a number counts as equal rates
    if (sourceRate == targetRate)
        return true;
    return !(std::isfinite(sourceRate) && std::isfinite(targetRate) && sourceRate > 0.0f && targetRate > 0.0f);
}

template <typename T, int n>
std::int32_t ovxResample<T, n>::resampledLength(std::int32_t count) const noexcept
{
    if (count <= 0)
        return 0;
    if (keepsRate())
        return count;
    const float ratio = targetRate / sourceRate;
    const float length = static_cast<float>(count) * ratio;
    if (!(length < 2147483520.0f))   // the largest float below 2^31
        return count;
    return static_cast<std::int32_t>(length);
}

template <typename T, int n>
void ovxResample<T, n>::resample(ovxcSampleBuffer<T>& samples, std::int32_t count, std::int32_t* outCount) const
{
    if (count < 0)
        count = 0;
    if (count > samples.capacity)
        count = samples.capacity;
    std::int32_t m = resampledLength(count);
    *outCount = m;
    if (m == 0 || keepsRate())
        return;   // equal rates: the samples stay as they are
    std::unique_ptr<T[]> results(new T[static_cast<std::size_t>(m)]);
    interpolateAll<false>(samples.data, count, results.get(), m, 1.0f / (targetRate / sourceRate));
    if (samples.capacity < m)
        samples.grow(m);
    if (samples.capacity < m)   // a buffer over foreign memory never grows
        *outCount = m = samples.capacity;
    std::memcpy(samples.data, results.get(), sizeof(T) * static_cast<std::size_t>(m));
}

template <typename T, int n>
T* ovxResample<T, n>::resampleArray(T* samples, std::int32_t count, std::int32_t* outCount) const
{
    std::unique_ptr<T[]> owned(samples);   // freed on every path, also when an allocation fails
    if (count < 0 || samples == nullptr)
        count = 0;
    const std::int32_t m = resampledLength(count);
    *outCount = m;
    T* result = new T[m > 0 ? static_cast<std::size_t>(m) : 1u];
    if (m > 0)
    {
        if (keepsRate())
            std::memcpy(result, samples, sizeof(T) * static_cast<std::size_t>(m));
        else
            interpolateAll<true>(samples, count, result, m, 1.0f / (targetRate / sourceRate));
    }
    return result;
}

template class ovxResample<float, 0>;
template class ovxResample<double, 1>;
