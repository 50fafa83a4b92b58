#pragma once
// Setting a filter's per-channel history from outside its sample steps: clearing it, or presetting
// it to a settled state (input history x, output history y) so a stage starts at rest.
// Owner's configuration; no allocation.

#include "ovxcGenfilter.h"

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPresetHistory(ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter, tFLOAT x, tFLOAT y) noexcept
{
    for (int channel = 0; channel < 2; ++channel)
    {
        filter.x1[channel] = filter.x2[channel] = x;
        filter.y1[channel] = filter.y2[channel] = y;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcClearHistory(ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter) noexcept
{
    ovxcPresetHistory(filter, tFLOAT(0), tFLOAT(0));
}
