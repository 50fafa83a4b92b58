#pragma once
// The tube tables' near read (ovxcAutoLut::lookupNearRelative) on the lanes of a 16-byte vector,
// each lane reading its own table around its own anchor, for stages stepped side by side (the
// pairs of one model, the two channels of one stage). Each lane gives the bits of its own
// lookupNearRelative; where any lane would leave the direct path, the caller reads lane by lane.
// Only the x86-64 baseline's instructions, so kernels of every vector unit may use it. Audio
// thread; no allocation.

#include "ovxcGenfilter.h"

#include <emmintrin.h>

// Lane masks (all ones or zero, as the compare instructions leave them), their uses, and lanes of
// one value, for the 16-byte lanes of a sample type.
template <typename tFLOAT>
struct ovxcLaneMath
{
    using Lanes = typename ovxcLanes<tFLOAT>::type;
    static constexpr int kLanes = ovxcLanes<tFLOAT>::kCount;

    static ovxFloatLanes less(ovxFloatLanes a, ovxFloatLanes b) noexcept { return _mm_cmplt_ps(a, b); }
    static ovxDoubleLanes less(ovxDoubleLanes a, ovxDoubleLanes b) noexcept { return _mm_cmplt_pd(a, b); }
    static ovxFloatLanes notLess(ovxFloatLanes a, ovxFloatLanes b) noexcept { return _mm_cmpge_ps(a, b); }
    static ovxDoubleLanes notLess(ovxDoubleLanes a, ovxDoubleLanes b) noexcept { return _mm_cmpge_pd(a, b); }
    static ovxFloatLanes both(ovxFloatLanes m, ovxFloatLanes v) noexcept { return _mm_and_ps(m, v); }
    static ovxDoubleLanes both(ovxDoubleLanes m, ovxDoubleLanes v) noexcept { return _mm_and_pd(m, v); }
    static ovxFloatLanes bothNot(ovxFloatLanes m, ovxFloatLanes v) noexcept { return _mm_andnot_ps(m, v); }
    static ovxDoubleLanes bothNot(ovxDoubleLanes m, ovxDoubleLanes v) noexcept { return _mm_andnot_pd(m, v); }
    // Toward zero to a whole number, for lanes below 2^31 in magnitude.
    static ovxFloatLanes truncate(ovxFloatLanes v) noexcept { return _mm_cvtepi32_ps(_mm_cvttps_epi32(v)); }
    static ovxDoubleLanes truncate(ovxDoubleLanes v) noexcept { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(v)); }
    // Bit k set where lane k of the mask is.
    static int mask(ovxFloatLanes m) noexcept { return _mm_movemask_ps(m); }
    static int mask(ovxDoubleLanes m) noexcept { return _mm_movemask_pd(m); }
    static ovxFloatLanes equal(ovxFloatLanes a, ovxFloatLanes b) noexcept { return _mm_cmpeq_ps(a, b); }
    static ovxDoubleLanes equal(ovxDoubleLanes a, ovxDoubleLanes b) noexcept { return _mm_cmpeq_pd(a, b); }
    static ovxFloatLanes either(ovxFloatLanes a, ovxFloatLanes b) noexcept { return _mm_or_ps(a, b); }
    static ovxDoubleLanes either(ovxDoubleLanes a, ovxDoubleLanes b) noexcept { return _mm_or_pd(a, b); }
    // a where the mask is set, else b: either lane's bits as they are.
    static Lanes choose(Lanes m, Lanes a, Lanes b) noexcept { return either(both(m, a), bothNot(m, b)); }

    static Lanes all(tFLOAT v) noexcept
    {
        if constexpr (kLanes == 4)
            return Lanes{v, v, v, v};
        else
            return Lanes{v, v};
    }
};

// Where lookupNearRelative(index[lane], r[lane], t) reads a table of tSIZE entries, lane by lane:
// the entry (a whole number) and the fraction f past it on the path that reads between the
// anchor's neighbours (the position within the table, its whole steps taken off as std::floor
// takes them: below 2^23 in magnitude the truncation less one step where it lies above), and in
// `where` the lanes that stay on that path (bit k for lane k). Off it, entry + f is the position
// lookupNear goes on to read. index holds each lane's anchor entry as a number.
template <typename tFLOAT>
struct ovxcNearPosition
{
    typename ovxcLanes<tFLOAT>::type entry, f;
    int where;
    typename ovxcLanes<tFLOAT>::type inside;  // `where` as a lane mask
};

template <int tSIZE, typename tFLOAT>
[[gnu::always_inline]] inline ovxcNearPosition<tFLOAT> ovxcNearPositionOf(typename ovxcLanes<tFLOAT>::type index,
                                                                        typename ovxcLanes<tFLOAT>::type r) noexcept
{
    using M = ovxcLaneMath<tFLOAT>;
    using Lanes = typename M::Lanes;
    const Lanes within = M::both(M::less(M::all(-tFLOAT(tSIZE)), r), M::less(r, M::all(tFLOAT(tSIZE))));  // not NaN
    const Lanes safe = M::both(within, r);
    const Lanes truncated = M::truncate(safe);
    const Lanes whole = truncated - M::both(M::less(safe, truncated), M::all(tFLOAT(1)));
    // The whole steps taken off: none for a position in [0, 1) (where r - +0 is r itself, -0
    // included), the floor elsewhere.
    const Lanes unit = M::both(M::notLess(r, Lanes{}), M::less(r, M::all(tFLOAT(1))));
    const Lanes taken = M::bothNot(unit, whole);
    const Lanes entry = index + taken;  // whole numbers, exact
    const Lanes inside = M::both(within, M::both(M::notLess(entry, Lanes{}), M::less(entry, M::all(tFLOAT(tSIZE - 1)))));
    return {entry, r - taken, M::mask(inside), inside};
}

// The reads at those positions of table[lane] less each lane's entry at its anchor (base), for
// the first `used` lanes; tALL: every lane stays on the path, else only the lanes of p.where
// are read (what the others hold is not a read). The first `used` tables must be there.
template <bool tALL, typename tFLOAT, int tLANES>
[[gnu::always_inline]] inline typename ovxcLanes<tFLOAT>::type ovxcNearReads(const tFLOAT* const (&table)[tLANES],
                                                                            const ovxcNearPosition<tFLOAT>& p,
                                                                            typename ovxcLanes<tFLOAT>::type base,
                                                                            int used) noexcept
{
    using Lanes = typename ovxcLanes<tFLOAT>::type;
    static_assert(tLANES == ovxcLanes<tFLOAT>::kCount, "one table a lane");
    Lanes at{};
    Lanes next{};
#pragma GCC unroll 4
    for (int lane = 0; lane < tLANES; ++lane)
        if (lane < used && (tALL || (p.where >> lane & 1) != 0))
        {
            const tFLOAT* e = table[lane] + static_cast<int>(p.entry[lane]);
            at[lane] = e[0];
            next[lane] = e[1];
        }
    return (at - base) + p.f * (next - at);
}

// lookupNearRelative(index[lane], r[lane], t) of table[lane] for the first `used` lanes, given
// each lane's entry at its anchor in base: true, with the reads in out, when every lane stays on
// the path that reads between its anchor's neighbours; false, out untouched, when any would leave
// it. The first `used` tables must be there.
template <int tSIZE, typename tFLOAT, int tLANES = ovxcLanes<tFLOAT>::kCount>
[[gnu::always_inline]] inline bool ovxcNearLanes(const tFLOAT* const (&table)[tLANES],
                                                 typename ovxcLanes<tFLOAT>::type index,
                                                 typename ovxcLanes<tFLOAT>::type base,
                                                 typename ovxcLanes<tFLOAT>::type r, int used,
                                                 typename ovxcLanes<tFLOAT>::type& out) noexcept
{
    const ovxcNearPosition<tFLOAT> p = ovxcNearPositionOf<tSIZE, tFLOAT>(index, r);
    if (p.where != (1 << tLANES) - 1)
        return false;
    out = ovxcNearReads<true>(table, p, base, used);
    return true;
}
