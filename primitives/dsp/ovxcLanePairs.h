#pragma once
// Two channel slots of generic filters (the two channels of a stereo effect, one filter or two) as
// one section on the lanes of a vector, lane 0 the first slot and lane 1 the second, the other
// lanes holding 1 (ovxcHoldLane): copied in, stepped with the section's own step (each lane the
// scalar step's bits), and put back. Two sections held in locals (biquad or first-order ones, see
// ovxcGenfilter) go onto the lanes and back the same way. Audio thread; no allocation.

#include "ovxVectorUnit.h"
#include "ovxcGenfilter.h"

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

template <typename tFLOAT, int tQUALITYMODE>
using ovxcBiquadLanePair =
    typename ovxcGenfilter<tFLOAT, tQUALITYMODE>::template BiquadLocalOf<typename ovxcLanes<tFLOAT>::type>;

// Lane `lane` of a section on lanes (biquad or first-order) made to hold 1: every coefficient and
// history zero but the weight of the last output and that output itself, so the lane's output stays
// 1 whatever finite input comes in. For a lane that belongs to no stage: its results never come near
// the filters' flush of tiny values, whose test then keeps to its quick path for the other lanes.
template <typename tLANES>
void ovxcHoldLane(tLANES& lanes, int lane) noexcept
{
    using V = decltype(lanes.o1);
    using T = std::decay_t<decltype(lanes.o1[0])>;
    tLANES::withFields(lanes, [lane](V& l) { l[lane] = T(0); });
    if constexpr (requires { lanes.c3; })
        lanes.c3[lane] = T(-1);   // a biquad subtracts a1 y1
    else
        lanes.p[lane] = T(1);
    lanes.o1[lane] = T(1);
}

// Two local sections of one kind (BiquadLocal or FirstOrderLocal) as one on the lanes, and back.
// Lanes past the pair (floats have four) hold 1.
template <typename tLOCAL>
auto ovxcTakeSectionPair(const tLOCAL& a, const tLOCAL& b) noexcept
{
    using T = decltype(a.o1);
    using V = typename ovxcLanes<T>::type;
    typename tLOCAL::template Rebind<V> pair{};
    tLOCAL::withFields(pair, [](V& lane, T x, T y) { lane = V{x, y}; }, a, b);
    for (int lane = 2; lane < ovxcLanes<T>::kCount; ++lane)
        ovxcHoldLane(pair, lane);
    return pair;
}

template <typename tPAIR, typename tLOCAL>
void ovxcPutSectionPair(const tPAIR& pair, tLOCAL& a, tLOCAL& b) noexcept
{
    using T = decltype(a.o1);
    using V = typename ovxcLanes<T>::type;
    tLOCAL::withFields(pair, [](const V& lane, T& x, T& y) { x = lane[0], y = lane[1]; }, a, b);
}

// One local section (of a filter's channel slot) onto lane `lane` of a section on lanes, and that
// lane back into a filter's slot: for sections of several filters stepped side by side.
template <typename tLANES, typename tLOCAL>
void ovxcSectionIntoLane(tLANES& lanes, int lane, const tLOCAL& local) noexcept
{
    using T = decltype(local.o1);
    using V = typename ovxcLanes<T>::type;
    tLOCAL::withFields(lanes, [lane](V& l, T x) { l[lane] = x; }, local);
}

template <typename tLANES, typename tFLOAT, int tQUALITYMODE>
void ovxcSectionOutOfLane(const tLANES& lanes, int lane, ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter, int slot) noexcept
{
    using Local = typename tLANES::template Rebind<tFLOAT>;
    using V = typename ovxcLanes<tFLOAT>::type;
    Local local{};
    Local::withFields(lanes, [lane](const V& l, tFLOAT& x) { x = l[lane]; }, local);
    filter.put(local, slot);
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

// The in-chain flush of a step on lanes of floats (ovxFlushTinyInChain's bits) in two forms: as the
// baseline tests for it, and for AVX-512 kernels, the lanes a flush would change (a subnormal or
// -0) found by one classification.
struct ovxcInChainFlush
{
    ovxFloatLanes operator()(ovxFloatLanes y) const noexcept { return ovxFlushTinyInChain(y); }
};

struct ovxcClassifiedFlush
{
    OVX_TARGET_AVX512 ovxFloatLanes operator()(ovxFloatLanes y) const noexcept
    {
        if (__builtin_expect(_mm_fpclass_ps_mask(y, 0x24) != 0, 0))
            return ovxFlushTiny(y);
        return y;
    }
};

// Four local sections of floats, biquads and first-order ones in any mix (BiquadLocal or
// FirstOrderLocal), on the four lanes of one register, each lane its own section. A first-order
// lane runs on the biquad's body with the terms it lacks multiplied out to exact zeros: its second
// coefficients are 0 and its second histories held at +0, its pole taken as the biquad's -a1. The
// sums then differ from the first-order step's only in the sign of a zero, which the flush makes +0
// in both, so every lane gives the bits of its section's own step. Audio thread; no allocation.
struct ovxcFloatSectionLanes
{
    typedef std::int32_t Mask __attribute__((vector_size(16)));
    ovxFloatLanes c0{}, c1{}, c2{}, c3{}, c4{}, h1{}, h2{}, o1{}, o2{};
    Mask keep{};  // all ones on a biquad lane, zero on a first-order one

    template <typename tLOCAL>
    void take(int lane, const tLOCAL& local) noexcept
    {
        if constexpr (requires { local.h2; })
        {
            c0[lane] = local.c0, c1[lane] = local.c1, c2[lane] = local.c2, c3[lane] = local.c3, c4[lane] = local.c4;
            h1[lane] = local.h1, h2[lane] = local.h2, o1[lane] = local.o1, o2[lane] = local.o2;
            keep[lane] = -1;
        }
        else
        {
            c0[lane] = local.g0, c1[lane] = local.g1, c2[lane] = 0.0f, c3[lane] = -local.p, c4[lane] = 0.0f;
            h1[lane] = local.h1, h2[lane] = 0.0f, o1[lane] = local.o1, o2[lane] = 0.0f;
            keep[lane] = 0;
        }
    }

    template <typename tLOCAL>
    void put(int lane, tLOCAL& local) const noexcept
    {
        local.h1 = h1[lane], local.o1 = o1[lane];
        if constexpr (requires { local.h2; })
            local.h2 = h2[lane], local.o2 = o2[lane];
    }

    ovxFloatLanes step(ovxFloatLanes x) noexcept
    {
        return stepWith(x, ovxcInChainFlush{});
    }

    // step with the in-chain flush given as `flush`, one of the two above.
    template <typename tFLUSH>
    [[gnu::always_inline]] ovxFloatLanes stepWith(ovxFloatLanes x, tFLUSH flush) noexcept
    {
        ovxFloatLanes y = c0 * x + c1 * h1 + c2 * h2 - c3 * o1 - c4 * o2;
        y = flush(y);
        h2 = reinterpret_cast<ovxFloatLanes>(reinterpret_cast<Mask>(h1) & keep);
        h1 = x;
        o2 = reinterpret_cast<ovxFloatLanes>(reinterpret_cast<Mask>(o1) & keep);
        o1 = y;
        return y;
    }
};
