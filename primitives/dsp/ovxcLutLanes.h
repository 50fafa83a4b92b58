#pragma once
// An ovxcAutoLut read a 32-byte register of lanes at a time, for AVX2 and AVX-512 kernels only
// (functions built with OVX_TARGET_AVX2 or OVX_TARGET_AVX512, which inline these): every lane
// takes each path of lookupPosition and its own case picks, so each lane gives the bits of the
// single lookup. Lanes outside the table read entry 0, never beyond it. The table must exist.

#include "ovxVectorUnit.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

// One 32-byte register of samples, and the whole numbers of its lanes' table positions.
template <typename T>
struct ovxcWideLanes
{
    static constexpr int kCount = 32 / static_cast<int>(sizeof(T));
    typedef T V __attribute__((vector_size(32)));
    typedef std::int32_t I __attribute__((vector_size(4 * kCount)));
    typedef std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t> Lane;
    typedef Lane Bits __attribute__((vector_size(32)));

    [[gnu::always_inline]] OVX_TARGET_AVX2 static V load(const T* p) noexcept
    {
        V v;
        std::memcpy(&v, p, sizeof(V));
        return v;
    }
    [[gnu::always_inline]] OVX_TARGET_AVX2 static void store(T* p, V v) noexcept { std::memcpy(p, &v, sizeof(V)); }
    // Every lane v (as given: a sum with zero would turn -0 into +0).
    [[gnu::always_inline]] OVX_TARGET_AVX2 static V all(T v) noexcept
    {
        V lanes;
        for (int k = 0; k < kCount; ++k)
            lanes[k] = v;
        return lanes;
    }
    // |v| as fabs gives it: the sign bit cleared, whatever the lane holds.
    [[gnu::always_inline]] OVX_TARGET_AVX2 static V magnitude(V v) noexcept
    {
        return reinterpret_cast<V>(reinterpret_cast<Bits>(v) & ~reinterpret_cast<Bits>(all(T(-0.0))));
    }
};

// {first[0], first[1], second[0], second[1]}, of floats or of doubles. The floats' form takes only
// the x86-64 baseline, so kernels of any unit may use it. A pair of floats lies on any 4-byte
// boundary: each half is loaded by a form that takes any address (movq, movhps), never by reading
// a double it is not (as _mm_load_sd does in g++'s headers).
[[gnu::always_inline]] inline __m128 ovxcEntryPairs(const float* first, const float* second) noexcept
{
    const __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first)));
    return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(second));
}

[[gnu::always_inline]] OVX_TARGET_AVX2 inline __m256d ovxcEntryPairs(const double* first, const double* second) noexcept
{
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(first)), _mm_loadu_pd(second), 1);
}

// Entries i and i + 1 of a table for every lane, each pair read by a load of its own and the
// pairs taken apart by shuffles. The processor's gather instructions read the same entries, but
// they are slow wherever the microcode guards them against leaking data (every recent Intel core
// from the sixth generation on, and the kernels here ran slower with them than with plain loads).
template <typename T>
[[gnu::always_inline]] OVX_TARGET_AVX2 inline void ovxcGatherNeighbours(const T* p, typename ovxcWideLanes<T>::I i,
                                                                         typename ovxcWideLanes<T>::V& at,
                                                                         typename ovxcWideLanes<T>::V& next) noexcept
{
    using V = typename ovxcWideLanes<T>::V;
    // Unsigned, so the addresses take them without a sign extension: every index is 0 or more.
    alignas(32) std::uint32_t index[ovxcWideLanes<T>::kCount];
    std::memcpy(index, &i, sizeof index);
    if constexpr (std::is_same_v<T, float>)
    {
        const __m128 p01 = ovxcEntryPairs(p + index[0], p + index[1]), p23 = ovxcEntryPairs(p + index[2], p + index[3]);
        const __m128 p45 = ovxcEntryPairs(p + index[4], p + index[5]), p67 = ovxcEntryPairs(p + index[6], p + index[7]);
        const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(p01), p45, 1);
        const __m256 high = _mm256_insertf128_ps(_mm256_castps128_ps256(p23), p67, 1);
        // {e0, e1, e2, e3 | e4, e5, e6, e7} of either kind.
        at = reinterpret_cast<V>(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
        next = reinterpret_cast<V>(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    else
    {
        const __m256d p02 = ovxcEntryPairs(p + index[0], p + index[2]);
        const __m256d p13 = ovxcEntryPairs(p + index[1], p + index[3]);
        at = reinterpret_cast<V>(_mm256_unpacklo_pd(p02, p13));
        next = reinterpret_cast<V>(_mm256_unpackhi_pd(p02, p13));
    }
}

// Where each lane's position c falls: the entry at or below it (entry 0 for a lane outside the
// table), with f the fraction past it. tNONNEGATIVE: every position is 0 or more, or NaN (a
// magnitude times positive scales), and the test for a negative one is left out.
template <typename Table, typename T, bool tNONNEGATIVE = false>
[[gnu::always_inline]] OVX_TARGET_AVX2 inline typename ovxcWideLanes<T>::I ovxcLookupEntries(
    typename ovxcWideLanes<T>::V c, typename ovxcWideLanes<T>::V& f) noexcept
{
    using W = ovxcWideLanes<T>;
    const auto below = c < T(Table::kSize - 1);
    const auto inside = tNONNEGATIVE ? below : c >= T(0) && below;
    const typename W::I i = __builtin_convertvector(inside ? c : W::all(T(0)), typename W::I);
    f = c - __builtin_convertvector(i, typename W::V);
    return i;
}

// table.lookupPosition(c, 0) in every lane, given the entries at and after each lane's one;
// tNONNEGATIVE as for ovxcLookupEntries, which leaves out the line below the table too.
template <typename Table, typename T, bool tNONNEGATIVE = false>
[[gnu::always_inline]] OVX_TARGET_AVX2 inline typename ovxcWideLanes<T>::V ovxcLookupBetween(
    const Table& table, typename ovxcWideLanes<T>::V c, typename ovxcWideLanes<T>::V f,
    typename ovxcWideLanes<T>::V at, typename ovxcWideLanes<T>::V next) noexcept
{
    using V = typename ovxcWideLanes<T>::V;
    const T* entries = table.table(0);
    const T top = T(Table::kSize - 1);
    const V interpolated = (T(1) - f) * at + f * next;
    V value = c;  // NaN
    value = c >= top ? entries[Table::kSize - 1] + (c - top) * table.m_highSlope : value;
    if constexpr (tNONNEGATIVE)
        return c < top ? interpolated : value;
    value = c < T(0) ? entries[0] + c * table.m_lowSlope : value;
    return c >= T(0) && c < top ? interpolated : value;
}

// table.lookupPosition(c, 0) in every lane; tNONNEGATIVE as for ovxcLookupEntries.
template <typename Table, typename T, bool tNONNEGATIVE = false>
[[gnu::always_inline]] OVX_TARGET_AVX2 inline typename ovxcWideLanes<T>::V ovxcLookupPositionLanes(
    const Table& table, typename ovxcWideLanes<T>::V c) noexcept
{
    typename ovxcWideLanes<T>::V f, at, next;
    ovxcGatherNeighbours(table.table(0), ovxcLookupEntries<Table, T, tNONNEGATIVE>(c, f), at, next);
    return ovxcLookupBetween<Table, T, tNONNEGATIVE>(table, c, f, at, next);
}
