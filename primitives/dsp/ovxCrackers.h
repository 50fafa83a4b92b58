#pragma once
// Number checks and level conventions shared by every primitive, record reader and stage set-up.
//
// Conventions held here:
//  - silence in dB is the lowest finite float (-3.4028235e38), and converts back to linear 0;
//  - dB <-> linear uses 8.656 (not 20/ln 10 = 8.6859), the product's historic constant;
//  - a record switch word is on exactly when it holds 2006.
// All functions are allocation-free and safe on any thread.

#include <bit>
#include <cstdint>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// dB value of silence: the lowest finite single-precision number.
inline constexpr float ovxSilenceDb = std::numeric_limits<float>::lowest();

namespace ovxCrackers {

// The value to use in place of a float taken from a record, preset or host: a subnormal reads
// as 0, an infinite or NaN value as 0.5, anything else (zeros included) unchanged.
inline float fixFloat(const float& value) noexcept
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t exponent = bits & 0x7F800000u;
    if (exponent == 0x7F800000u)
        return 0.5f;                       // infinity or NaN
    if (exponent == 0 && (bits & 0x007FFFFFu) != 0)
        return 0.0f;                       // subnormal
    return value;
}

} // namespace ovxCrackers

// A 32-bit on/off word inside a stored record: 2006 is on, anything else off.
// Exactly four bytes with no other state, so it can stand in a packed record layout.
struct ovxcRecordSwitch
{
    static constexpr std::int32_t kOn = 2006;

    std::int32_t word;

    // For records that hold the switch as a raw int32 field.
    static constexpr bool isOn(const std::int32_t& field) noexcept { return field == kOn; }
    static constexpr bool isOn(const ovxcRecordSwitch& field) noexcept { return field.word == kOn; }

    // Stores 2006 for on and 0 for off; yields the stored word.
    constexpr std::int32_t operator=(bool on) noexcept
    {
        word = on ? kOn : 0;
        return word;
    }
};
static_assert(sizeof(ovxcRecordSwitch) == 4);

// 1 / (1/a + 1/b) in single precision; 1 when either resistance is not positive (or NaN).
float ovxParallelResistance(float a, float b) noexcept;

// 8.656 x ln(x) dB; ovxSilenceDb for x <= 0 or NaN.
float ovxLinearToDb(float x) noexcept;

// expf(dB / 8.656) in single precision; 0 for ovxSilenceDb and for NaN. The argument is taken
// as a float on purpose: the double engines narrow dB values before converting them.
float ovxDbToLinear(float db) noexcept;

// Zeroes results too small to keep in a recursive history, by an exact exponent test (no reliance
// on the processor's flush-to-zero mode): a float whose biased exponent is 0 (below 2^-126), a
// double whose biased exponent is 0 or 1 (below 2^-1021).
inline float ovxFlushTiny(float y) noexcept
{
    return (std::bit_cast<std::uint32_t>(y) & 0x7F800000u) != 0 ? y : 0.0f;
}

inline double ovxFlushTiny(double y) noexcept
{
    return (std::bit_cast<std::uint64_t>(y) & 0x7FE0000000000000ull) != 0 ? y : 0.0;
}

// Lanes of 16 bytes for sample loops that run independent recursions side by side (channels of one
// filter, say): elementwise arithmetic on them gives each lane the bits of the scalar operation.
typedef float ovxFloatLanes __attribute__((vector_size(16)));
typedef double ovxDoubleLanes __attribute__((vector_size(16)));

// ovxFlushTiny on every lane, without a branch: a lane below the smallest kept magnitude (or zero)
// becomes +0, any other (infinities and NaN included) passes unchanged, exactly as the exponent
// test above decides. The mask is made and applied in the floating-point domain, where the value
// comes from and goes to.
inline ovxFloatLanes ovxFlushTiny(ovxFloatLanes y) noexcept
{
#ifdef __SSE2__
    const __m128 magnitude = _mm_and_ps(y, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const __m128 tiny = _mm_cmplt_ps(magnitude, _mm_set1_ps(std::numeric_limits<float>::min()));   // false for NaN
    return _mm_andnot_ps(tiny, y);
#else
    typedef std::int32_t Bits __attribute__((vector_size(16)));
    const Bits bits = reinterpret_cast<Bits>(y);
    const ovxFloatLanes magnitude = reinterpret_cast<ovxFloatLanes>(bits & 0x7FFFFFFF);
    const Bits tiny = magnitude < std::numeric_limits<float>::min();   // false for NaN
    return reinterpret_cast<ovxFloatLanes>(bits & ~tiny);
#endif
}

inline ovxDoubleLanes ovxFlushTiny(ovxDoubleLanes y) noexcept
{
    // 2^-1021: the least double whose biased exponent is 2.
#ifdef __SSE2__
    const __m128d magnitude = _mm_and_pd(y, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll)));
    const __m128d tiny = _mm_cmplt_pd(magnitude, _mm_set1_pd(0x1p-1021));   // false for NaN
    return _mm_andnot_pd(tiny, y);
#else
    typedef std::int64_t Bits __attribute__((vector_size(16)));
    const Bits bits = reinterpret_cast<Bits>(y);
    const ovxDoubleLanes magnitude = reinterpret_cast<ovxDoubleLanes>(bits & 0x7FFFFFFFFFFFFFFFll);
    const Bits tiny = magnitude < 0x1p-1021;
    return reinterpret_cast<ovxDoubleLanes>(bits & ~tiny);
#endif
}

// ovxFlushTiny for the result of a recursive step, which the next step waits on: the lanes pass
// as they are unless one would change (a tiny lane other than +0, or the spare lanes of a pair,
// zero, would not), a test the processor predicts, so the flush keeps off the chain of dependent
// steps. The bits are those of ovxFlushTiny.
inline float ovxFlushTinyInChain(float y) noexcept
{
    return ovxFlushTiny(y);
}

inline double ovxFlushTinyInChain(double y) noexcept
{
    return ovxFlushTiny(y);
}

inline ovxFloatLanes ovxFlushTinyInChain(ovxFloatLanes y) noexcept
{
#ifdef __SSE2__
    const __m128 magnitude = _mm_and_ps(y, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const __m128 tiny = _mm_cmplt_ps(magnitude, _mm_set1_ps(std::numeric_limits<float>::min()));
    // Most steps have no tiny lane at all: the +0 lanes are told apart only where one is.
    if (__builtin_expect(_mm_movemask_ps(tiny) != 0, 0))
    {
        const __m128 positiveZero = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(y), _mm_setzero_si128()));
        if (_mm_movemask_ps(_mm_andnot_ps(positiveZero, tiny)) != 0)
            return _mm_andnot_ps(tiny, y);
    }
    return y;
#else
    return ovxFlushTiny(y);
#endif
}

inline ovxDoubleLanes ovxFlushTinyInChain(ovxDoubleLanes y) noexcept
{
#ifdef __SSE2__
    const __m128d magnitude = _mm_and_pd(y, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll)));
    const __m128d tiny = _mm_cmplt_pd(magnitude, _mm_set1_pd(0x1p-1021));
    if (__builtin_expect(_mm_movemask_pd(tiny) != 0, 0))
    {
        // +0 where both halves of a lane are zero.
        const __m128i zeroHalves = _mm_cmpeq_epi32(_mm_castpd_si128(y), _mm_setzero_si128());
        const __m128d positiveZero =
            _mm_castsi128_pd(_mm_and_si128(zeroHalves, _mm_shuffle_epi32(zeroHalves, _MM_SHUFFLE(2, 3, 0, 1))));
        if (_mm_movemask_pd(_mm_andnot_pd(positiveZero, tiny)) != 0)
            return _mm_andnot_pd(tiny, y);
    }
    return y;
#else
    return ovxFlushTiny(y);
#endif
}

// ovxFlushTiny over `n` samples from `in` to `out` (the same array, or arrays that do not
// overlap), a vector of lanes at a time and the rest one by one: every sample as the single
// flush gives it.
template <typename T>
inline void ovxFlushTinyRun(const T* in, T* out, int n) noexcept
{
    typedef T Lanes __attribute__((vector_size(16)));
    constexpr int kLanes = static_cast<int>(sizeof(Lanes) / sizeof(T));
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
    {
        Lanes v;
        __builtin_memcpy(&v, in + i, sizeof v);
        v = ovxFlushTiny(v);
        __builtin_memcpy(out + i, &v, sizeof v);
    }
    for (; i < n; ++i)
        out[i] = ovxFlushTiny(in[i]);
}
