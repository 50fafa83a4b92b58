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

template <typename T>
struct ovxcLaneTypes;
template <>
struct ovxcLaneTypes<float>
{
    typedef float Vector __attribute__((vector_size(16)));
    typedef std::int32_t Bits __attribute__((vector_size(16)));
};
template <>
struct ovxcLaneTypes<double>
{
    typedef double Vector __attribute__((vector_size(16)));
    typedef std::int64_t Bits __attribute__((vector_size(16)));
};

template <typename T>
using ovxcLaneVector = typename ovxcLaneTypes<T>::Vector;

template <typename T>
inline constexpr int ovxcLaneCount = static_cast<int>(16 / sizeof(T));

// ovxFlushTiny on every lane: the same exponent test, a tiny lane becomes +0.
inline ovxcLaneVector<float> ovxFlushTinyLanes(ovxcLaneVector<float> y) noexcept
{
    using Bits = ovxcLaneTypes<float>::Bits;
    const Bits bits = (Bits)y;
    const Bits keep = (bits & 0x7F800000) != 0;
    const Bits flushed = bits & keep;
    return (ovxcLaneVector<float>)flushed;
}

inline ovxcLaneVector<double> ovxFlushTinyLanes(ovxcLaneVector<double> y) noexcept
{
    using Bits = ovxcLaneTypes<double>::Bits;
    const Bits bits = (Bits)y;
    const Bits keep = (bits & 0x7FE0000000000000ll) != 0;
    const Bits flushed = bits & keep;
    return (ovxcLaneVector<double>)flushed;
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

    ovxcBiquadPair(const Filter& first, int firstChannel, const Filter& second, int secondChannel) noexcept
    {
        take(0, first, firstChannel);
        take(1, second, secondChannel);
    }

    // The same sum, left to right, and the same flush as processBiquad.
    V step(V x) noexcept
    {
        V y = c0 * x + c1 * h1 + c2 * h2 - c3 * o1 - c4 * o2;
        y = ovxFlushTinyLanes(y);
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
