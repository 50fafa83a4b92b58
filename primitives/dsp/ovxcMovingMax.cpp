#include "ovxcMovingMax.h"

template <typename tFLOAT, int tQUALITYMODE>
void ovxcMovingMaximum<tFLOAT, tQUALITYMODE>::setLength(int n)
{
    buffer.reset();
    // A window needs one slot at least: push writes before it wraps.
    length = n < 1 ? 1 : n;
    buffer.reset(new tFLOAT[static_cast<std::size_t>(length)]());
    position = 0;
    maximum = 0;
    maximumIndex = -1;
}

template class ovxcMovingMaximum<float, 0>;
template class ovxcMovingMaximum<double, 1>;
