#pragma once
// The tube tables' near read (ovxcAutoLut::lookupNearRelative) on the lanes of a 16-byte vector,
// each lane reading its own table around its own anchor, for stages stepped side by side (the
// pairs of one model, the stages of one channel, the two channels of one stage). Each lane gives
// the bits of its own lookupNearRelative: ovxcNearLanes between the anchors' neighbours only (the
// caller reads lane by lane where any lane leaves them), ovxcNearLanesEverywhere wherever the
// read lands.
// Only the x86-64 baseline's instructions, so kernels of every vector unit may use it. Audio
// thread; no allocation.

#include "ovxcGenfilter.h"

#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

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
    static Lanes choose(Lanes m, Lanes a, Lanes b) noexcept { return either(both(m, a), bothNot(m, b)); }
    static ovxFloatLanes equal(ovxFloatLanes a, ovxFloatLanes b) noexcept { return _mm_cmpeq_ps(a, b); }
    static ovxDoubleLanes equal(ovxDoubleLanes a, ovxDoubleLanes b) noexcept { return _mm_cmpeq_pd(a, b); }
    static bool allSet(ovxFloatLanes m) noexcept { return _mm_movemask_ps(m) == 0xF; }
    static bool allSet(ovxDoubleLanes m) noexcept { return _mm_movemask_pd(m) == 0x3; }
    // Bit k set where lane k of the mask is.
    static int mask(ovxFloatLanes m) noexcept { return _mm_movemask_ps(m); }
    static int mask(ovxDoubleLanes m) noexcept { return _mm_movemask_pd(m); }

    static Lanes all(tFLOAT v) noexcept
    {
        if constexpr (kLanes == 4)
            return Lanes{v, v, v, v};
        else
            return Lanes{v, v};
    }
};

// Whole numbers on 32-bit integer lanes, one a sample lane (in double precision the first two):
// from the lanes as numbers (whole, below 2^31 in magnitude), back to them, and each as an int.
inline __m128i ovxcWholeLanes(ovxFloatLanes v) noexcept { return _mm_cvttps_epi32(v); }
inline __m128i ovxcWholeLanes(ovxDoubleLanes v) noexcept { return _mm_cvttpd_epi32(v); }
template <typename tFLOAT>
typename ovxcLanes<tFLOAT>::type ovxcLanesOfWhole(__m128i w) noexcept
{
    if constexpr (sizeof(tFLOAT) == 4)
        return _mm_cvtepi32_ps(w);
    else
        return _mm_cvtepi32_pd(w);
}
template <int tLANE>
[[gnu::always_inline]] inline int ovxcWholeLane(__m128i w) noexcept
{
    return _mm_cvtsi128_si32(_mm_shuffle_epi32(w, _MM_SHUFFLE(tLANE, tLANE, tLANE, tLANE)));
}

// Where the lanes' positions r lie around their anchors (index, as numbers): `within` where
// |r| < tSIZE (not NaN), the whole steps taken off as the table's wholeSteps takes them (r plus
// 1.5 x 2^(mantissa bits) lands on an integer next to r and holds it in its low bits, one step
// down where that lies above r: std::floor, +0 for a position in [0, 1), -0 included), what is
// left (f, r itself where not within), the entry reached (32-bit integer lanes, with index's),
// and `inside` where that entry has a neighbour above it in the table (as sample lanes and as
// integer lanes).
template <int tSIZE, typename tFLOAT>
struct ovxcNearPlace
{
    using M = ovxcLaneMath<tFLOAT>;
    using Lanes = typename M::Lanes;
    Lanes within, f, inside;
    __m128i entry, insideWhole;

    [[gnu::always_inline]] ovxcNearPlace(Lanes index, Lanes r) noexcept
    {
        constexpr bool kSingle = sizeof(tFLOAT) == 4;
        constexpr tFLOAT kShift = kSingle ? tFLOAT(12582912.0) : tFLOAT(6755399441055744.0);
        within = M::both(M::less(M::all(-tFLOAT(tSIZE)), r), M::less(r, M::all(tFLOAT(tSIZE))));
        const Lanes safe = M::both(within, r);
        const Lanes shifted = safe + M::all(kShift);
        const Lanes nearest = shifted - M::all(kShift);
        const Lanes above = M::less(safe, nearest);
        f = r - (nearest - M::both(above, M::all(tFLOAT(1))));
        __m128i steps;
        if constexpr (kSingle)
            steps = _mm_add_epi32(_mm_sub_epi32(_mm_castps_si128(shifted), _mm_set1_epi32(std::bit_cast<std::int32_t>(kShift))),
                                  _mm_castps_si128(above));
        else
            steps = _mm_shuffle_epi32(
                _mm_add_epi64(_mm_sub_epi64(_mm_castpd_si128(shifted), _mm_set1_epi64x(std::bit_cast<std::int64_t>(kShift))),
                              _mm_castpd_si128(above)),
                _MM_SHUFFLE(2, 0, 2, 0));
        entry = _mm_add_epi32(ovxcWholeLanes(index), steps);
        const __m128i from = _mm_cmpgt_epi32(entry, _mm_set1_epi32(-1));
        const __m128i below = _mm_cmplt_epi32(entry, _mm_set1_epi32(tSIZE - 1));
        __m128i reached = _mm_and_si128(from, below);
        if constexpr (kSingle)
            inside = M::both(within, _mm_castsi128_ps(reached));
        else
            inside = M::both(within, _mm_castsi128_pd(_mm_shuffle_epi32(reached, _MM_SHUFFLE(1, 1, 0, 0))));
        // The same mask on the integer lanes.
        if constexpr (kSingle)
            insideWhole = _mm_castps_si128(inside);
        else
            insideWhole = _mm_shuffle_epi32(_mm_castpd_si128(inside), _MM_SHUFFLE(2, 0, 2, 0));
    }
};

// Each lane's table at entry[lane] and the one above it, for the first `used` lanes (entries on
// 32-bit integer lanes, inside their tables; the other lanes read 0): each lane's two neighbours
// are read in one load, and the lanes are built from the pairs by two interleaves each way.
template <typename tFLOAT, int tLANES>
[[gnu::always_inline]] inline void ovxcNearPair(const tFLOAT* const (&table)[tLANES], __m128i entry, int used,
                                                typename ovxcLanes<tFLOAT>::type& at,
                                                typename ovxcLanes<tFLOAT>::type& next) noexcept
{
    const int whole[4] = {ovxcWholeLane<0>(entry), ovxcWholeLane<1>(entry), ovxcWholeLane<2>(entry),
                          ovxcWholeLane<3>(entry)};
    if constexpr (sizeof(tFLOAT) == 4)
    {
        static_assert(tLANES == 4);
        // Lane k's pair {e[0], e[1]} in the low half of p[k], nothing above it.
        __m128 p[4];
#pragma GCC unroll 4
        for (int lane = 0; lane < 4; ++lane)
        {
            double pair = 0.0;
            if (lane < used)
                std::memcpy(&pair, table[lane] + whole[lane], sizeof pair);
            p[lane] = _mm_castpd_ps(_mm_set_sd(pair));
        }
        const __m128 low = _mm_unpacklo_ps(p[0], p[1]);    // a0 a1 b0 b1
        const __m128 high = _mm_unpacklo_ps(p[2], p[3]);   // a2 a3 b2 b3
        at = _mm_movelh_ps(low, high);
        next = _mm_movehl_ps(high, low);
    }
    else
    {
        static_assert(tLANES == 2);
        __m128d p[2];
#pragma GCC unroll 2
        for (int lane = 0; lane < 2; ++lane)
            p[lane] = lane < used ? _mm_loadu_pd(table[lane] + whole[lane]) : _mm_setzero_pd();
        at = _mm_unpacklo_pd(p[0], p[1]);
        next = _mm_unpackhi_pd(p[0], p[1]);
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
    // lookupPosition(c) less its value at the anchor's entry, where a lane leaves: between the
    // entries of its table there, the entry below c read in the same pass as the other lanes'.
    const Lanes c = M::choose(place.within, ovxcLanesOfWhole<tFLOAT>(place.entry) + place.f, index + r);
    const Lanes between = M::both(M::notLess(c, Lanes{}), M::less(c, M::all(tFLOAT(tSIZE - 1))));
    const Lanes safe = M::both(between, c);
    const __m128i whole = ovxcWholeLanes(safe);
    const Lanes f = safe - ovxcLanesOfWhole<tFLOAT>(whole);
    ovxcNearPair(table, _mm_or_si128(_mm_and_si128(place.insideWhole, place.entry), _mm_andnot_si128(place.insideWhole, whole)),
                 used, at, next);
    const Lanes near = (at - base) + place.f * (next - at);
    const Lanes inner = (M::all(tFLOAT(1)) - f) * at + f * next;
    const Lanes below = ends.first + c * ends.lowSlope;
    const Lanes above = ends.last + (c - M::all(tFLOAT(tSIZE - 1))) * ends.highSlope;
    const Lanes low = M::less(c, Lanes{});
    const Lanes high = M::notLess(c, M::all(tFLOAT(tSIZE - 1)));
    // NaN is none of the three and stays c.
    const Lanes position = M::choose(between, inner, M::choose(low, below, M::choose(high, above, c)));
    return M::choose(place.inside, near, position - ends.atAnchor);
}
