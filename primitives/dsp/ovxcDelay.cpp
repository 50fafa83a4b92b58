#include "ovxcDelay.h"

#include "ovxVectorUnit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

// Registers of tBYTES bytes of T: loads, stores and the flush of tiny values, lane by lane exactly
// as ovxFlushTiny decides (a lane below the smallest kept magnitude, or zero, becomes +0).
template <typename T, int tBYTES>
struct Lanes
{
    static constexpr int kCount = tBYTES / static_cast<int>(sizeof(T));
    typedef T V __attribute__((vector_size(tBYTES)));
    using Bits = std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>;
    typedef Bits I __attribute__((vector_size(tBYTES)));

    // (Registers by reference only: a wide one passed by value would cross the baseline's ABI.)
    [[gnu::always_inline]] static void load(V& v, const T* p) noexcept { std::memcpy(&v, p, sizeof v); }
    [[gnu::always_inline]] static void store(T* p, const V& v) noexcept { std::memcpy(p, &v, sizeof v); }
    [[gnu::always_inline]] static void flush(V& y) noexcept
    {
        constexpr T kSmallest = sizeof(T) == 4 ? T(std::numeric_limits<float>::min()) : T(0x1p-1021);
        const I bits = reinterpret_cast<I>(y);
        const V magnitude = reinterpret_cast<V>(bits & std::numeric_limits<Bits>::max());
        const I tiny = magnitude < kSmallest;  // false for NaN
        y = reinterpret_cast<V>(bits & ~tiny);
    }
};

// The comb's steps: from sample i on a register of tBYTES at a time while a whole one is left
// (lanes), and one by one to the end (tail).
template <typename T>
struct CombSteps
{
    template <int tBYTES>
    [[gnu::always_inline]] static int lanes(int i, const T* delayedOutput, const T* delayedInput, const T* x, T* sum,
                                            T* input, T* output, int count, T g) noexcept
    {
        using L = Lanes<T, tBYTES>;
        using V = typename L::V;
        const V gv = V{} + g;
        for (; i + L::kCount <= count; i += L::kCount)
        {
            V out, in, total, now;
            L::load(out, delayedOutput + i);
            L::load(in, delayedInput + i);
            V v = gv * out + in;
            L::flush(v);
            L::load(total, sum + i);
            L::store(sum + i, total + v);
            L::load(now, x + i);
            L::store(input + i, now);
            L::store(output + i, v);
        }
        return i;
    }
    [[gnu::always_inline]] static void tail(int i, const T* delayedOutput, const T* delayedInput, const T* x, T* sum,
                                            T* input, T* output, int count, T g) noexcept
    {
        for (; i < count; ++i)
        {
            const T v = ovxFlushTiny(T(g * delayedOutput[i] + delayedInput[i]));
            sum[i] += v;
            input[i] = x[i];
            output[i] = v;
        }
    }
};

// The all-pass's steps, as the comb's.
template <typename T>
struct AllpassSteps
{
    template <int tBYTES>
    [[gnu::always_inline]] static int lanes(int i, const T* delayedOutput, const T* delayedInput, T* x, T* input,
                                            T* output, int count, T g, T rest) noexcept
    {
        using L = Lanes<T, tBYTES>;
        using V = typename L::V;
        const V gv = V{} + g, restv = V{} + rest;
        for (; i + L::kCount <= count; i += L::kCount)
        {
            V in, out, back;
            L::load(in, x + i);
            L::load(out, delayedOutput + i);
            L::load(back, delayedInput + i);
            const V delayed = gv * out + back;
            V v = -gv * in + restv * delayed;
            L::flush(v);
            L::store(x + i, v);
            L::store(input + i, in);
            L::store(output + i, v);
        }
        return i;
    }
    [[gnu::always_inline]] static void tail(int i, const T* delayedOutput, const T* delayedInput, T* x, T* input,
                                            T* output, int count, T g, T rest) noexcept
    {
        for (; i < count; ++i)
        {
            const T in = x[i];
            const T delayed = g * delayedOutput[i] + delayedInput[i];
            const T v = ovxFlushTiny(T(-g * in + rest * delayed));
            x[i] = v;
            input[i] = in;
            output[i] = v;
        }
    }
};

// The wide unit's body: 32-byte registers, then 16-byte ones, then one by one.
template <typename tSTEPS, typename... A>
OVX_TARGET_AVX2 void spanAvx2(A... a) noexcept
{
    int i = tSTEPS::template lanes<32>(0, a...);
    i = tSTEPS::template lanes<16>(i, a...);
    tSTEPS::tail(i, a...);
}

// A stretch on the wide unit where the processor has it and the rings reach back a wide register,
// else on 16-byte registers where they reach back one, else one by one.
template <typename T, typename tSTEPS, typename... A>
void span(int reach, A... a) noexcept
{
    if (reach >= 32 / static_cast<int>(sizeof(T)) && ovxVectorUnit::useAvx2())
    {
        spanAvx2<tSTEPS>(a...);
        return;
    }
    const int i = reach >= 16 / static_cast<int>(sizeof(T)) ? tSTEPS::template lanes<16>(0, a...) : 0;
    tSTEPS::tail(i, a...);
}

// |n| without the overflow of the most negative int.
int magnitude(int n)
{
    if (n == INT_MIN)
        return INT_MAX;
    return n < 0 ? -n : n;
}

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcDelayline<tFLOAT, tQUALITYMODE>::ovxcDelayline(int n)
{
    setLength(n);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcDelayline<tFLOAT, tQUALITYMODE>::setLength(int n)
{
    length = magnitude(n);
    // At least four elements, so a line of 0 to 3 samples still has valid storage.
    const std::int32_t elements = length < 4 ? 4 : length;
    if (buffer && capacity >= elements)
        clear();
    else
    {
        buffer.reset();
        capacity = 0;
        buffer.reset(new tFLOAT[static_cast<std::size_t>(elements)]());
        capacity = elements;
    }
    writeIndex = 0;
    readIndex = 0;  // writeIndex - length wrapped into the ring: the delay equals the length
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcDelayline<tFLOAT, tQUALITYMODE>::setLengthKeepingNewest(int n)
{
    const std::int32_t wanted = magnitude(n);
    const std::int32_t elements = wanted < 4 ? 4 : wanted;
    if (!buffer || capacity < elements)
    {
        setLength(n);
        return;
    }
    tFLOAT* const line = buffer.get();
    // The samples written last sit just before the write index: oldest first from 0 on.
    if (length > 0)
        std::rotate(line, line + writeIndex, line + length);
    const std::int32_t kept = wanted < length ? wanted : length;
    if (kept > 0)
        std::memmove(line + (wanted - kept), line + (length - kept), sizeof(tFLOAT) * static_cast<std::size_t>(kept));
    for (std::int32_t i = 0; i < wanted - kept; ++i)
        line[i] = 0;
    length = wanted;
    writeIndex = 0;
    readIndex = 0;  // the oldest sample is read before its place is written: a delay of the length
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcDelayline<tFLOAT, tQUALITYMODE>::reserve(int n)
{
    const std::int32_t wanted = magnitude(n);
    if (buffer && capacity >= wanted)
        return;
    const std::int32_t current = length;
    buffer.reset();
    capacity = 0;
    const std::int32_t elements = wanted < 4 ? 4 : wanted;
    buffer.reset(new tFLOAT[static_cast<std::size_t>(elements)]());
    capacity = elements;
    length = current <= capacity ? current : capacity;
    writeIndex = 0;
    readIndex = 0;
}

template <typename tFLOAT, int tQUALITYMODE>
ovxcAllpass<tFLOAT, tQUALITYMODE>::ovxcAllpass(tFLOAT baseLength)
{
    // The delay is baseLength + 30, truncated. A base length that would leave no delay (or is not
    // a number) gets the shortest ring instead of read indices outside it.
    const double wanted = static_cast<double>(baseLength + tFLOAT(30));
    constexpr int kLongest = INT_MAX - 10;
    int delay = 1;
    if (wanted >= kLongest)
        delay = kLongest;
    else if (wanted >= 1.0)
        delay = static_cast<int>(wanted);
    size = delay + 10;
    inputs.reset(new tFLOAT[static_cast<std::size_t>(size)]());
    outputs.reset(new tFLOAT[static_cast<std::size_t>(size)]());
    inputWriteIndex = outputWriteIndex = 0;
    inputReadIndex = outputReadIndex = size - delay;
}

template <typename T>
void ovxcCombSpan(const T* delayedOutput, const T* delayedInput, const T* x, T* sum, T* input, T* output, int count,
                  T g, int reach) noexcept
{
    span<T, CombSteps<T>>(reach, delayedOutput, delayedInput, x, sum, input, output, count, g);
}

template <typename T>
void ovxcAllpassSpan(const T* delayedOutput, const T* delayedInput, T* x, T* input, T* output, int count, T g,
                     T rest, int reach) noexcept
{
    span<T, AllpassSteps<T>>(reach, delayedOutput, delayedInput, x, input, output, count, g, rest);
}

#define OVX_DELAY_SPANS(T)                                                                                        \
    template void ovxcCombSpan<T>(const T*, const T*, const T*, T*, T*, T*, int, T, int) noexcept;               \
    template void ovxcAllpassSpan<T>(const T*, const T*, T*, T*, T*, int, T, T, int) noexcept;
OVX_DELAY_SPANS(float)
OVX_DELAY_SPANS(double)
#undef OVX_DELAY_SPANS

template class ovxcDelayline<float, 0>;
template class ovxcDelayline<double, 1>;
template class ovxcAllpass<float, 0>;
template class ovxcAllpass<double, 1>;
