#include "AnalysisWindow.h"

#include <cmath>
#include <cstring>

namespace {
constexpr std::align_val_t kTableAlignment{32};
constexpr double kTwoPi = 6.283185307179586;
} // namespace

template <typename T>
void AnalysisWindow<T>::AlignedTable::allocate(std::int32_t n)
{
    release();
    if (n <= 0)
        return;
    const std::size_t bytes = sizeof(T) * static_cast<std::size_t>(n);
    data = static_cast<T*>(::operator new(bytes, kTableAlignment));
    std::memset(data, 0, bytes);
    capacity = n;
}

template <typename T>
void AnalysisWindow<T>::AlignedTable::release() noexcept
{
    if (data)
        ::operator delete(data, kTableAlignment);
    data = nullptr;
    capacity = 0;
}

template <typename T>
AnalysisWindow<T>::AnalysisWindow(int N)
{
    table.allocate(N);
    count = table.capacity;  // a negative length leaves an empty window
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
