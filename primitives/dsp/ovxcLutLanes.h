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

// Entries i and i + 1 of a table for every lane. Two neighbouring floats are read as one 8-byte
// element: a gather of four such pairs costs about what one of four floats costs.
[[gnu::always_inline]] OVX_TARGET_AVX2 inline void ovxcGatherNeighbours(const float* p, ovxcWideLanes<float>::I i,
                                                                         ovxcWideLanes<float>::V& at,
                                                                         ovxcWideLanes<float>::V& next) noexcept
{
    const __m256i lanes = reinterpret_cast<__m256i>(i);
    const long long* pairs = reinterpret_cast<const long long*>(p);
    // Lanes 0 to 3, then 4 to 7: {e0, e0+1, e1, e1+1 | e2, e2+1, e3, e3+1}.
    const __m256 low = _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_castsi256_si128(lanes), 4));
    const __m256 high = _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_extracti128_si256(lanes, 1), 4));
    // {e0, e1, e4, e5 | e2, e3, e6, e7} of either kind, then its middle halves exchanged.
    const __m256 even = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 odd = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    at = reinterpret_cast<ovxcWideLanes<float>::V>(
        _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(even), 0xD8)));
    next = reinterpret_cast<ovxcWideLanes<float>::V>(
        _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(odd), 0xD8)));
}

[[gnu::always_inline]] OVX_TARGET_AVX2 inline void ovxcGatherNeighbours(const double* p, ovxcWideLanes<double>::I i,
                                                                         ovxcWideLanes<double>::V& at,
                                                                         ovxcWideLanes<double>::V& next) noexcept
{
    // The masked form with every lane taken: the plain one starts from a register the compiler
    // warns is not set.
    const __m128i lanes = reinterpret_cast<__m128i>(i);
    const __m256d every = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    at = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), p, lanes, every, 8);
    next = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), p + 1, lanes, every, 8);
}

// The pairs of entries of ovxcGatherNeighbours in one 64-byte gather, for AVX-512 kernels (built
// with OVX_TARGET_AVX512): the same entries, so the same bits. Doubles keep their two gathers.
[[gnu::always_inline]] OVX_TARGET_AVX512 inline void ovxcGatherNeighboursWide(const float* p,
                                                                             ovxcWideLanes<float>::I i,
                                                                             ovxcWideLanes<float>::V& at,
                                                                             ovxcWideLanes<float>::V& next) noexcept
{
    // {e0, e0+1, e1, e1+1, ..., e7, e7+1}, then its even lanes and its odd ones each to a lower
    // half. The masked forms with every lane taken: the plain ones start from a register the
    // compiler warns is not set.
    const __m512 pairs = _mm512_castsi512_ps(
        _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), 0xFF, reinterpret_cast<__m256i>(i), p, 4));
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 0, 0, 0, 0, 0, 0, 0, 0);
    // Lower halves taken by a copy (the cast the library offers warns as the gather would).
    const __m512 atLanes = _mm512_maskz_permutexvar_ps(0xFF, even, pairs);
    const __m512 nextLanes = _mm512_maskz_permutexvar_ps(0xFF, odd, pairs);
    std::memcpy(&at, &atLanes, sizeof(at));
    std::memcpy(&next, &nextLanes, sizeof(next));
}

[[gnu::always_inline]] OVX_TARGET_AVX512 inline void ovxcGatherNeighboursWide(const double* p,
                                                                             ovxcWideLanes<double>::I i,
                                                                             ovxcWideLanes<double>::V& at,
                                                                             ovxcWideLanes<double>::V& next) noexcept
{
    ovxcGatherNeighbours(p, i, at, next);
}

// Where each lane's position c falls: the entry at or below it (entry 0 for a lane outside the
// table), with f the fraction past it.
template <typename Table, typename T>
[[gnu::always_inline]] OVX_TARGET_AVX2 inline typename ovxcWideLanes<T>::I ovxcLookupEntries(
    typename ovxcWideLanes<T>::V c, typename ovxcWideLanes<T>::V& f) noexcept
{
    using W = ovxcWideLanes<T>;
    const auto inside = c >= T(0) && c < T(Table::kSize - 1);
    const typename W::I i = __builtin_convertvector(inside ? c : W::all(T(0)), typename W::I);
    f = c - __builtin_convertvector(i, typename W::V);
    return i;
}

// table.lookupPosition(c, 0) in every lane, given the entries at and after each lane's one.
template <typename Table, typename T>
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
    value = c < T(0) ? entries[0] + c * table.m_lowSlope : value;
    return c >= T(0) && c < top ? interpolated : value;
}

// table.lookupPosition(c, 0) in every lane.
template <typename Table, typename T>
[[gnu::always_inline]] OVX_TARGET_AVX2 inline typename ovxcWideLanes<T>::V ovxcLookupPositionLanes(
    const Table& table, typename ovxcWideLanes<T>::V c) noexcept
{
    typename ovxcWideLanes<T>::V f, at, next;
    ovxcGatherNeighbours(table.table(0), ovxcLookupEntries<Table, T>(c, f), at, next);
    return ovxcLookupBetween<Table, T>(table, c, f, at, next);
}
