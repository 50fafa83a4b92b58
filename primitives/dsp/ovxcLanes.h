#pragma once
// Independent signals side by side in the lanes of one 16-byte vector (two channels of a stereo
// effect, or consecutive samples of a section that reads its ring a whole delay back). Every lane
// takes the same operations in the same order as the scalar step it stands for, and the build
// contracts no multiply-add, so each lane gives the scalar result bit for bit.
//
// Threads: plain values; the steps are audio-thread code (no allocation, no locks).

#include "ovxcGenfilter.h"

#include <cstdint>
#include <cstring>

#include <emmintrin.h>

template <typename T>
struct ovxcLaneTypes;
template <>
struct ovxcLaneTypes<float>
{
    typedef float Vector __attribute__((vector_size(16)));
};
template <>
struct ovxcLaneTypes<double>
{
    typedef double Vector __attribute__((vector_size(16)));
};

template <typename T>
using ovxcLaneVector = typename ovxcLaneTypes<T>::Vector;

template <typename T>
inline constexpr int ovxcLaneCount = static_cast<int>(16 / sizeof(T));

// ovxFlushTiny on every lane: a lane whose biased exponent is 0 (float) or 0 or 1 (double) becomes
// +0. The same test as a comparison of magnitudes, in the floating-point domain so that a recursion
// through it pays no bypass between the integer and float units: below the smallest kept magnitude
// means flushed, and a NaN, unordered, is kept.
inline ovxcLaneVector<float> ovxFlushTinyLanes(ovxcLaneVector<float> y) noexcept
{
    const __m128 magnitude = _mm_and_ps((__m128)y, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const __m128 keep = _mm_cmpnlt_ps(magnitude, _mm_set1_ps(0x1p-126f));
    return (ovxcLaneVector<float>)_mm_and_ps(keep, (__m128)y);
}

inline ovxcLaneVector<double> ovxFlushTinyLanes(ovxcLaneVector<double> y) noexcept
{
    const __m128d magnitude = _mm_and_pd((__m128d)y, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll)));
    const __m128d keep = _mm_cmpnlt_pd(magnitude, _mm_set1_pd(0x1p-1021));
    return (ovxcLaneVector<double>)_mm_and_pd(keep, (__m128d)y);
}

// The same flush on lanes 0 and 1 only (the lanes of a pair), behind a branch that is almost never
// taken: a recursion through it waits for no mask.
inline ovxcLaneVector<float> ovxFlushTinyPair(ovxcLaneVector<float> y) noexcept
{
    const __m128 magnitude = _mm_and_ps((__m128)y, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const __m128 tiny = _mm_cmplt_ps(magnitude, _mm_set1_ps(0x1p-126f));
    if (__builtin_expect((_mm_movemask_ps(tiny) & 3) != 0, 0))
        return (ovxcLaneVector<float>)_mm_andnot_ps(tiny, (__m128)y);
    return y;
}

inline ovxcLaneVector<double> ovxFlushTinyPair(ovxcLaneVector<double> y) noexcept
{
    const __m128d magnitude = _mm_and_pd((__m128d)y, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll)));
    const __m128d tiny = _mm_cmplt_pd(magnitude, _mm_set1_pd(0x1p-1021));
    if (__builtin_expect(_mm_movemask_pd(tiny) != 0, 0))
        return (ovxcLaneVector<double>)_mm_andnot_pd(tiny, (__m128d)y);
    return y;
}

// Unaligned loads and stores of a whole vector.
template <typename T>
inline ovxcLaneVector<T> ovxcLoadLanes(const T* p) noexcept
{
    ovxcLaneVector<T> v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

template <typename T>
inline void ovxcStoreLanes(T* p, ovxcLaneVector<T> v) noexcept
{
    std::memcpy(p, &v, sizeof(v));
}

// Every lane the same value.
template <typename T>
inline ovxcLaneVector<T> ovxcSplatLanes(T x) noexcept
{
    return ovxcLaneVector<T>{} + x;
}

// Two biquads side by side (two channel slots of one filter, or of two filters), lane k one
// processBiquad of its filter's slot; the lanes beyond the second hold zeros and stay zero. Copy
// the slots in, step, put them back.
template <typename tFLOAT, int tQUALITYMODE>
struct ovxcBiquadPair
{
    using V = ovxcLaneVector<tFLOAT>;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    V c0{}, c1{}, c2{}, c3{}, c4{}, h1{}, h2{}, o1{}, o2{};

    ovxcBiquadPair() = default;
    ovxcBiquadPair(const Filter& first, int firstChannel, const Filter& second, int secondChannel) noexcept
    {
        take(0, first, firstChannel);
        take(1, second, secondChannel);
    }

    // The same sum, left to right, and the same flush as processBiquad.
    V step(V x) noexcept
    {
        V y = c0 * x + c1 * h1 + c2 * h2 - c3 * o1 - c4 * o2;
        y = ovxFlushTinyPair(y);
        h2 = h1;
        h1 = x;
        o2 = o1;
        o1 = y;
        return y;
    }

    void put(Filter& first, int firstChannel, Filter& second, int secondChannel) const noexcept
    {
        give(0, first, firstChannel);
        give(1, second, secondChannel);
    }

private:
    void take(int k, const Filter& f, int channel) noexcept
    {
        c0[k] = f.nb0;
        c1[k] = f.nb1;
        c2[k] = f.nb2;
        c3[k] = f.na1;
        c4[k] = f.na2;
        h1[k] = f.x1[channel];
        h2[k] = f.x2[channel];
        o1[k] = f.y1[channel];
        o2[k] = f.y2[channel];
    }
    void give(int k, Filter& f, int channel) const noexcept
    {
        f.x1[channel] = h1[k];
        f.x2[channel] = h2[k];
        f.y1[channel] = o1[k];
        f.y2[channel] = o2[k];
    }
};

// Biquad pairs in series, run skewed: in one pass of the loop stage k steps sample t - k on what
// stage k - 1 gave in the pass before, so the stages' recursions overlap instead of waiting for one
// another through every sample. Each stage still sees its samples in order, each exactly as in
// series. `input(i)` gives sample i; `output(i, y)` takes the last stage's sample i. Audio thread.
template <typename tFLOAT, int tQUALITYMODE, int tSTAGES, typename tINPUT, typename tOUTPUT>
inline void ovxcRunSkewed(ovxcBiquadPair<tFLOAT, tQUALITYMODE> (&stage)[tSTAGES], int n, tINPUT&& input,
                          tOUTPUT&& output) noexcept
{
    using V = ovxcLaneVector<tFLOAT>;
    // Worked on in a copy: the caller's arrays of samples may alias the originals, which would
    // keep every history in memory.
    ovxcBiquadPair<tFLOAT, tQUALITYMODE> local[tSTAGES];
    for (int k = 0; k < tSTAGES; ++k)
        local[k] = stage[k];
    V carry[tSTAGES] = {};
    // Stage k is busy in passes k .. n - 1 + k; the last stage first, so each reads its
    // predecessor's sample of the pass before.
    const auto pass = [&](int t, int first, int last) noexcept {
        for (int k = last; k >= first; --k)
        {
            const V x = k == 0 ? input(t) : carry[k - 1];
            carry[k] = local[k].step(x);
            if (k == tSTAGES - 1)
                output(t - k, carry[k]);
        }
    };
    const int fill = tSTAGES - 1 < n ? tSTAGES - 1 : n;
    for (int t = 0; t < fill; ++t)
        pass(t, 0, t);
    if (n >= tSTAGES)
        for (int t = tSTAGES - 1; t < n; ++t)
        {
#pragma GCC unroll 8
            for (int k = tSTAGES - 1; k >= 0; --k)
            {
                const V x = k == 0 ? input(t) : carry[k - 1];
                carry[k] = local[k].step(x);
            }
            output(t - (tSTAGES - 1), carry[tSTAGES - 1]);
        }
    for (int t = n > fill ? n : fill; t < n + tSTAGES - 1; ++t)
        pass(t, t - n + 1 > 0 ? t - n + 1 : 0, t < tSTAGES - 1 ? t : tSTAGES - 1);
    for (int k = 0; k < tSTAGES; ++k)
        stage[k] = local[k];
}
