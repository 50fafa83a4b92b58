/*
 * Fills the sine table once at construction and again on request, with fillInto doing the
 * arithmetic for both.
 */
#include "ovxcZine.h"

template <int N, typename tFLOAT, int tQUALITYMODE>
ovxcZine<N, tFLOAT, tQUALITYMODE>::ovxcZine()
{
    // Derived overrides cannot run during base construction, so the table always starts as the
    // plain sine.
    ovxcZine::fillTable(tFLOAT(1), tFLOAT(0));
}

template <int N, typename tFLOAT, int tQUALITYMODE>
void ovxcZine<N, tFLOAT, tQUALITYMODE>::fillTable(tFLOAT amplitude, tFLOAT offset)
{
    fillInto(table, amplitude, offset);
}

template <int N, typename tFLOAT, int tQUALITYMODE>
void ovxcZine<N, tFLOAT, tQUALITYMODE>::fillInto(tFLOAT* values, tFLOAT amplitude, tFLOAT offset) noexcept
{
    // The angle and its sine in the instance's own precision, from the single-precision step.
    const tFLOAT angleStep = static_cast<tFLOAT>(step);
    // Multiplying by i keeps rounding errors from adding up.
    for (int i = 0; i < N; ++i)
        values[i] = offset + amplitude * std::sin(static_cast<tFLOAT>(i) * angleStep);
}

template class ovxcZine<256, float, 0>;
template class ovxcZine<256, double, 1>;
template class ovxcZine<512, float, 0>;
template class ovxcZine<512, double, 1>;
