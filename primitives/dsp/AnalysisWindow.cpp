#include "AnalysisWindow.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace {
constexpr double kTwoPi = 6.283185307179586;
} // namespace

template <typename T>
AnalysisWindow<T>::AnalysisWindow(int N, int type, T fill)
{
    if (type == 2 || type == 3)
        throw std::invalid_argument("analysis window shape " + std::to_string(type) + " is reserved");
    if (N > 0)
    {
        table.reallocate(N);
        inverseTable.reallocate(N);
    }
    count = table.capacity;  // a length below 1 leaves an empty window
    windowType = type;
    for (std::int32_t i = 0; i < count; ++i)
        table[i] = fill;
    shape(type);
    T sum = T(0);
    for (std::int32_t i = 0; i < count; ++i)
    {
        inverseTable[i] = table[i] != T(0) && !std::isnan(table[i]) ? T(1) / table[i] : T(1);
        sum += table[i];
    }
    // An empty window or weights that sum to 0 leave a gain that is not finite: nothing the
    // measurements build.
    gain = static_cast<T>(count) * fill / sum;
}

template <typename T>
void AnalysisWindow<T>::shape(int type)
{
    const std::int32_t n = count;
    switch (type)
    {
    case ANALYSIS_WINDOW_HAMMING:
        // The cosine and its product in double precision, narrowed before the subtraction.
        for (std::int32_t i = 0; i < n; ++i)
        {
            const double cosine = n > 1 ? std::cos(kTwoPi * static_cast<double>(i) / static_cast<double>(n - 1)) : 1.0;
            table[i] *= T(0.54) - static_cast<T>(0.46 * cosine);
        }
        break;
    case ANALYSIS_WINDOW_HANN:
        fillHann();
        break;
    case ANALYSIS_WINDOW_SKEWED:
    {
        // Written from the end backward: 0 at the last weight, rising to a peak of about 1 near two
        // thirds of the way and decaying to about 0.05 at the first.
        const T r = static_cast<T>(-std::log(0.01) / (static_cast<double>(n) * static_cast<double>(n)));
        for (std::int32_t i = 0; i < n; ++i)
        {
            const T x = static_cast<T>(i);
            table[n - 1 - i] *= T(5) * (x / static_cast<T>(n)) * std::exp(-x * x * r);
        }
        break;
    }
    case ANALYSIS_WINDOW_TRIANGLE:
    {
        const T step = T(1) / (static_cast<T>(n) * T(0.5));
        const std::int32_t half = n / 2;
        T v = T(0);
        for (std::int32_t i = 0; i < n; ++i)
        {
            table[i] *= v;
            v = i < half ? v + step : v - step;
        }
        break;
    }
    default:
        // Flat: the straight-line removal (it works in apply) and the rectangle.
        break;
    }
}

template <typename T>
void AnalysisWindow<T>::fillHann()
{
    // The cosine and its half in double precision, narrowed to T before the subtraction.
    // A single weight has no span to run over; it passes the sample unchanged.
    if (count < 2)
        return;
    // The second half mirrors the first, so the table is exactly symmetric in every precision.
    const double span = static_cast<double>(count - 1);
    for (std::int32_t i = 0; i <= (count - 1) / 2; ++i)
    {
        const T halfCosine = static_cast<T>(0.5 * std::cos(kTwoPi * static_cast<double>(i) / span));
        table[i] *= T(0.5) - halfCosine;
        table[count - 1 - i] = table[i];
    }
}

template class AnalysisWindow<float>;
template class AnalysisWindow<double>;
