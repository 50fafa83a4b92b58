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

// Two local sections of one kind (BiquadLocal or FirstOrderLocal) as one on the lanes, and back.
template <typename tLOCAL>
auto ovxcTakeSectionPair(const tLOCAL& a, const tLOCAL& b) noexcept
{
    using T = decltype(a.o1);
    using V = typename ovxcLanes<T>::type;
    typename tLOCAL::template Rebind<V> pair{};
    tLOCAL::withFields(pair, [](V& lane, T x, T y) { lane = V{x, y}; }, a, b);
    return pair;
}

template <typename tPAIR, typename tLOCAL>
void ovxcPutSectionPair(const tPAIR& pair, tLOCAL& a, tLOCAL& b) noexcept
{
    using T = decltype(a.o1);
    using V = typename ovxcLanes<T>::type;
    tLOCAL::withFields(pair, [](const V& lane, T& x, T& y) { x = lane[0], y = lane[1]; }, a, b);
}

template <typename tFLOAT, int tQUALITYMODE>
ovxcBiquadLanePair<tFLOAT, tQUALITYMODE> ovxcTakeBiquadPair(const ovxcGenfilter<tFLOAT, tQUALITYMODE>& first,
                                                            int firstChannel,
                                                            const ovxcGenfilter<tFLOAT, tQUALITYMODE>& second,
                                                            int secondChannel) noexcept
{
    return ovxcTakeSectionPair(first.biquadLocal(firstChannel), second.biquadLocal(secondChannel));
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPutBiquadPair(const ovxcBiquadLanePair<tFLOAT, tQUALITYMODE>& pair,
                       ovxcGenfilter<tFLOAT, tQUALITYMODE>& first, int firstChannel,
                       ovxcGenfilter<tFLOAT, tQUALITYMODE>& second, int secondChannel) noexcept
{
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    typename Filter::BiquadLocal a{}, b{};
    ovxcPutSectionPair(pair, a, b);
    first.put(a, firstChannel);
    second.put(b, secondChannel);
}
