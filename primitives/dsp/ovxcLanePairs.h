#pragma once
// Two channel slots of generic filters (the two channels of a stereo effect, one filter or two) as
// one section on the lanes of a vector, lane 0 the first slot and lane 1 the second, the other
// lanes zero: copied in, stepped with the section's own step (each lane the scalar step's bits),
// and put back. Audio thread; no allocation.

#include "ovxcGenfilter.h"

template <typename tFLOAT, int tQUALITYMODE>
using ovxcBiquadLanePair =
    typename ovxcGenfilter<tFLOAT, tQUALITYMODE>::template BiquadLocalOf<typename ovxcLanes<tFLOAT>::type>;

template <typename tFLOAT, int tQUALITYMODE>
ovxcBiquadLanePair<tFLOAT, tQUALITYMODE> ovxcTakeBiquadPair(const ovxcGenfilter<tFLOAT, tQUALITYMODE>& first,
                                                            int firstChannel,
                                                            const ovxcGenfilter<tFLOAT, tQUALITYMODE>& second,
                                                            int secondChannel) noexcept
{
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using V = typename ovxcLanes<tFLOAT>::type;
    ovxcBiquadLanePair<tFLOAT, tQUALITYMODE> pair{};
    typename Filter::BiquadLocal a = first.biquadLocal(firstChannel), b = second.biquadLocal(secondChannel);
    Filter::BiquadLocal::withFields(pair, [](V& lane, tFLOAT x, tFLOAT y) { lane = V{x, y}; }, a, b);
    return pair;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPutBiquadPair(const ovxcBiquadLanePair<tFLOAT, tQUALITYMODE>& pair,
                       ovxcGenfilter<tFLOAT, tQUALITYMODE>& first, int firstChannel,
                       ovxcGenfilter<tFLOAT, tQUALITYMODE>& second, int secondChannel) noexcept
{
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using V = typename ovxcLanes<tFLOAT>::type;
    typename Filter::BiquadLocal a{}, b{};
    Filter::BiquadLocal::withFields(pair, [](const V& lane, tFLOAT& x, tFLOAT& y) { x = lane[0], y = lane[1]; }, a, b);
    first.put(a, firstChannel);
    second.put(b, secondChannel);
}
