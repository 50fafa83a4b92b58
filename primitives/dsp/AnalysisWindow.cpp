#include "AnalysisWindow.h"

#include <cmath>

namespace {
constexpr double kTwoPi = 6.283185307179586;
} // namespace

template <typename T>
AnalysisWindow<T>::AnalysisWindow(int N)
{
    if (N > 0)
        table.reallocate(N);
    count = table.capacity;  // a length below 1 leaves an empty window
    fillHann();
}

template <typename T>
void AnalysisWindow<T>::fillHann()
{
    // The cosine and its half in double precision, narrowed to T before the subtraction.
    // A single weight has no span to run over; it passes the sample unchanged.
    if (count < 1)
        return;
    if (count == 1)
    {
        table[0] = T(1);
        return;
    }
    // The second half mirrors the first, so the table is exactly symmetric in every precision.
    const double span = static_cast<double>(count - 1);
    for (std::int32_t i = 0; i <= (count - 1) / 2; ++i)
    {
        const T halfCosine = static_cast<T>(0.5 * std::cos(kTwoPi * static_cast<double>(i) / span));
        table[i] = T(0.5) - halfCosine;
        table[count - 1 - i] = table[i];
    }
}

template class AnalysisWindow<float>;
template class AnalysisWindow<double>;
