#pragma once
// Two channel slots of generic filters (the two channels of a stereo effect, one filter or two) as
// one section on the lanes of a vector, lane 0 the first slot and lane 1 the second, the other
// lanes zero: copied in, stepped with the section's own step (each lane the scalar step's bits),
// and put back. Two sections held in locals (biquad or first-order ones, see ovxcGenfilter) go
// onto the lanes and back the same way. Audio thread; no allocation.

#include "ovxcGenfilter.h"

template <typename tFLOAT, int tQUALITYMODE>
using ovxcBiquadLanePair =
    typename ovxcGenfilter<tFLOAT, tQUALITYMODE>::template BiquadLocalOf<typename ovxcLanes<tFLOAT>::type>;

// Two sections of one kind, lane 0 the first and lane 1 the second, and back.
template <typename tFLOAT, typename tLOCAL>
typename tLOCAL::template Rebind<typename ovxcLanes<tFLOAT>::type> ovxcJoinLanePair(const tLOCAL& first,
                                                                                     const tLOCAL& second) noexcept
{
    using V = typename ovxcLanes<tFLOAT>::type;
    typename tLOCAL::template Rebind<V> pair{};
    tLOCAL::withFields(pair, [](V& lane, tFLOAT x, tFLOAT y) { lane = V{x, y}; }, first, second);
    return pair;
}

template <typename tFLOAT, typename tLOCAL>
void ovxcSplitLanePair(const typename tLOCAL::template Rebind<typename ovxcLanes<tFLOAT>::type>& pair, tLOCAL& first,
                       tLOCAL& second) noexcept
{
    using V = typename ovxcLanes<tFLOAT>::type;
    tLOCAL::withFields(pair, [](const V& lane, tFLOAT& x, tFLOAT& y) { x = lane[0], y = lane[1]; }, first, second);
}

template <typename tFLOAT, int tQUALITYMODE>
ovxcBiquadLanePair<tFLOAT, tQUALITYMODE> ovxcTakeBiquadPair(const ovxcGenfilter<tFLOAT, tQUALITYMODE>& first,
                                                            int firstChannel,
                                                            const ovxcGenfilter<tFLOAT, tQUALITYMODE>& second,
                                                            int secondChannel) noexcept
{
    return ovxcJoinLanePair<tFLOAT>(first.biquadLocal(firstChannel), second.biquadLocal(secondChannel));
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPutBiquadPair(const ovxcBiquadLanePair<tFLOAT, tQUALITYMODE>& pair,
                       ovxcGenfilter<tFLOAT, tQUALITYMODE>& first, int firstChannel,
                       ovxcGenfilter<tFLOAT, tQUALITYMODE>& second, int secondChannel) noexcept
{
    typename ovxcGenfilter<tFLOAT, tQUALITYMODE>::BiquadLocal a{}, b{};
    ovxcSplitLanePair<tFLOAT>(pair, a, b);
    first.put(a, firstChannel);
    second.put(b, secondChannel);
}
