#pragma once
// The tube tables' near read (ovxcAutoLut::lookupNearRelative) on the lanes of a 16-byte vector,
// each lane reading its own table around its own anchor, for stages stepped side by side (the
// pairs of one model, the two channels of one stage). Each lane gives the bits of its own
// lookupNearRelative; where any lane would leave the direct path, the caller reads lane by lane.
// Only the x86-64 baseline's instructions, so kernels of every vector unit may use it. Audio
// thread; no allocation.

#include "ovxcGenfilter.h"

#include <emmintrin.h>

#include <cstdint>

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
    static ovxFloatLanes either(ovxFloatLanes a, ovxFloatLanes b) noexcept { return _mm_or_ps(a, b); }
    static ovxDoubleLanes either(ovxDoubleLanes a, ovxDoubleLanes b) noexcept { return _mm_or_pd(a, b); }
    // a where the mask is set, b elsewhere (every bit as it is: signed zeros and NaNs kept).
    static Lanes select(Lanes m, Lanes a, Lanes b) noexcept { return either(both(m, a), bothNot(m, b)); }
    // Toward zero to a whole number, for lanes below 2^31 in magnitude.
    static ovxFloatLanes truncate(ovxFloatLanes v) noexcept { return _mm_cvtepi32_ps(_mm_cvttps_epi32(v)); }
    static ovxDoubleLanes truncate(ovxDoubleLanes v) noexcept { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(v)); }
    static bool allSet(ovxFloatLanes m) noexcept { return _mm_movemask_ps(m) == 0xF; }
    static bool allSet(ovxDoubleLanes m) noexcept { return _mm_movemask_pd(m) == 0x3; }

    static Lanes all(tFLOAT v) noexcept
    {
        if constexpr (kLanes == 4)
            return Lanes{v, v, v, v};
        else
            return Lanes{v, v};
    }
};

// Where the lanes' positions r lie around their anchors (index, as numbers): `within` where
// |r| < tSIZE (not NaN), the whole steps `taken` off as std::floor takes them (below 2^23 in
// magnitude the truncation less one step where it lies above; none for a position in [0, 1),
// where r - +0 is r itself, -0 included), what is left (f), the entry reached, and `inside` where
// that entry has a neighbour above it in the table.
template <int tSIZE, typename tFLOAT>
struct ovxcNearPlace
{
    using M = ovxcLaneMath<tFLOAT>;
    using Lanes = typename M::Lanes;
    Lanes within, taken, f, entry, inside;

    [[gnu::always_inline]] ovxcNearPlace(Lanes index, Lanes r) noexcept
    {
        within = M::both(M::less(M::all(-tFLOAT(tSIZE)), r), M::less(r, M::all(tFLOAT(tSIZE))));
        const Lanes safe = M::both(within, r);
        const Lanes truncated = M::truncate(safe);
        const Lanes whole = truncated - M::both(M::less(safe, truncated), M::all(tFLOAT(1)));
        const Lanes unit = M::both(M::notLess(r, Lanes{}), M::less(r, M::all(tFLOAT(1))));
        taken = M::bothNot(unit, whole);
        f = r - taken;
        entry = index + taken;  // whole numbers, exact
        inside = M::both(within, M::both(M::notLess(entry, Lanes{}), M::less(entry, M::all(tFLOAT(tSIZE - 1)))));
    }
};

// Each lane's table at entry[lane] and the one above it, for the first `used` lanes (entries
// whole numbers inside their tables; the other lanes read 0). The entries are converted
// together, each lane's pair is read as two numbers and the lanes are built from them at once.
template <typename tFLOAT, int tLANES>
[[gnu::always_inline]] inline void ovxcNearPair(const tFLOAT* const (&table)[tLANES], typename ovxcLanes<tFLOAT>::type entry,
                                                int used, typename ovxcLanes<tFLOAT>::type& at,
                                                typename ovxcLanes<tFLOAT>::type& next) noexcept
{
    alignas(16) std::int32_t whole[4];
    if constexpr (tLANES == 4)
        _mm_store_si128(reinterpret_cast<__m128i*>(whole), _mm_cvttps_epi32(entry));
    else
        _mm_store_si128(reinterpret_cast<__m128i*>(whole), _mm_cvttpd_epi32(entry));
    tFLOAT a[tLANES] = {}, b[tLANES] = {};
#pragma GCC unroll 4
    for (int lane = 0; lane < tLANES; ++lane)
        if (lane < used)
        {
            const tFLOAT* e = table[lane] + whole[lane];
            a[lane] = e[0];
            b[lane] = e[1];
        }
    if constexpr (tLANES == 4)
    {
        at = typename ovxcLanes<tFLOAT>::type{a[0], a[1], a[2], a[3]};
        next = typename ovxcLanes<tFLOAT>::type{b[0], b[1], b[2], b[3]};
    }
    else
    {
        at = typename ovxcLanes<tFLOAT>::type{a[0], a[1]};
        next = typename ovxcLanes<tFLOAT>::type{b[0], b[1]};
    }
}

// lookupNearRelative(index[lane], r[lane], t) of table[lane] (a table of tSIZE entries) for the
// first `used` lanes, given each lane's entry at its anchor in base: true, with the reads in out,
// when every such lane stays on the path that reads between its anchor's neighbours; false, out
// untouched, when any would leave it. index holds each lane's anchor entry as a number, and the
// first `used` tables must be there.
template <int tSIZE, typename tFLOAT, int tLANES = ovxcLanes<tFLOAT>::kCount>
[[gnu::always_inline]] inline bool ovxcNearLanes(const tFLOAT* const (&table)[tLANES],
                                                 typename ovxcLanes<tFLOAT>::type index,
                                                 typename ovxcLanes<tFLOAT>::type base,
                                                 typename ovxcLanes<tFLOAT>::type r, int used,
                                                 typename ovxcLanes<tFLOAT>::type& out) noexcept
{
    using M = ovxcLaneMath<tFLOAT>;
    using Lanes = typename M::Lanes;
    static_assert(tLANES == M::kLanes, "one table a lane");
    const ovxcNearPlace<tSIZE, tFLOAT> place(index, r);
    if (!M::allSet(place.inside))
        return false;
    Lanes at{};
    Lanes next{};
    ovxcNearPair(table, place.entry, used, at, next);
    out = (at - base) + place.f * (next - at);
    return true;
}

// What lookupNearRelative reads beyond the path between an anchor's neighbours, per lane: the
// table's first and last entries, its end slopes (ovxcAutoLut's m_lowSlope and m_highSlope), and
// lookupPosition at the anchor's entry.
template <typename tFLOAT>
struct ovxcNearEnds
{
    using Lanes = typename ovxcLanes<tFLOAT>::type;
    Lanes first{}, last{}, lowSlope{}, highSlope{}, atAnchor{};
};

// lookupNearRelative(index[lane], r[lane], t) of table[lane] for the first `used` lanes (whose
// tables must be there, their anchors inside them), every lane on the lanes: between the anchor's
// neighbours as ovxcNearLanes reads, elsewhere lookupNear less lookupPosition at the anchor's
// entry, as the table reads them there (the position index + r, or the entry reached plus what
// is left, inside the table between its entries, beyond it along the end slopes, NaN as it is).
template <int tSIZE, typename tFLOAT, int tLANES = ovxcLanes<tFLOAT>::kCount>
[[gnu::always_inline]] inline typename ovxcLanes<tFLOAT>::type
ovxcNearLanesEverywhere(const tFLOAT* const (&table)[tLANES], typename ovxcLanes<tFLOAT>::type index,
                        typename ovxcLanes<tFLOAT>::type base, const ovxcNearEnds<tFLOAT>& ends,
                        typename ovxcLanes<tFLOAT>::type r, int used) noexcept
{
    using M = ovxcLaneMath<tFLOAT>;
    using Lanes = typename M::Lanes;
    static_assert(tLANES == M::kLanes, "one table a lane");
    const ovxcNearPlace<tSIZE, tFLOAT> place(index, r);
    Lanes at{};
    Lanes next{};
    if (M::allSet(place.inside))
    {
        ovxcNearPair(table, place.entry, used, at, next);
        return (at - base) + place.f * (next - at);
    }
    // The lanes that leave read their anchor's entry here (a read that is thrown away).
    ovxcNearPair(table, M::select(place.inside, place.entry, index), used, at, next);
    const Lanes near = (at - base) + place.f * (next - at);
    // lookupPosition(c) less its value at the anchor's entry.
    const Lanes c = M::select(place.within, place.entry + place.f, index + r);
    const Lanes between = M::both(M::notLess(c, Lanes{}), M::less(c, M::all(tFLOAT(tSIZE - 1))));
    const Lanes safe = M::both(between, c);
    const Lanes whole = M::truncate(safe);
    const Lanes f = safe - whole;
    ovxcNearPair(table, whole, used, at, next);
    const Lanes inner = (M::all(tFLOAT(1)) - f) * at + f * next;
    const Lanes below = ends.first + c * ends.lowSlope;
    const Lanes above = ends.last + (c - M::all(tFLOAT(tSIZE - 1))) * ends.highSlope;
    const Lanes low = M::less(c, Lanes{});
    const Lanes high = M::notLess(c, M::all(tFLOAT(tSIZE - 1)));
    // NaN is none of the three and stays c.
    const Lanes position = M::select(between, inner, M::select(low, below, M::select(high, above, c)));
    return M::select(place.inside, near, position - ends.atAnchor);
}
