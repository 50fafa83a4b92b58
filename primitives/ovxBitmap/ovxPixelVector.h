#pragma once
// Four floats worked on together: the blue, green, red and alpha of one pixel. Each operation is
// the same single-precision operation per lane as the scalar code would make, so results are the
// same to the bit; SSE2 does the four at once where the processor has it.

#include <cstdint>
#include <cstring>

// OVX_PIXEL_VECTOR_SCALAR selects the plain version anywhere (to check that both agree).
#if defined(__SSE2__) && !defined(OVX_PIXEL_VECTOR_SCALAR)
#define OVX_PIXEL_VECTOR_SSE2 1
#include <emmintrin.h>
#endif

namespace ovxPixels
{
#if defined(OVX_PIXEL_VECTOR_SSE2)
struct PixelVector
{
    __m128 v;

    static PixelVector ofBytes(const unsigned char* p)
    {
        std::int32_t word;
        std::memcpy(&word, p, 4);
        const __m128i zero = _mm_setzero_si128();
        const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero);
        return {_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero))};
    }
    static PixelVector splat(float x) { return {_mm_set1_ps(x)}; }
    static PixelVector of(float b, float g, float r, float a) { return {_mm_setr_ps(b, g, r, a)}; }
    PixelVector operator+(PixelVector o) const { return {_mm_add_ps(v, o.v)}; }
    PixelVector operator*(PixelVector o) const { return {_mm_mul_ps(v, o.v)}; }
    PixelVector operator*(float x) const { return {_mm_mul_ps(v, _mm_set1_ps(x))}; }
    float alpha() const { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))); }
    // Blue, green and red truncated toward zero and clamped to 0..255 into p[0..2]; p[3] stays.
    void storeColour(unsigned char* p) const
    {
        // max(x, 0) gives 0 for NaN, as the scalar clamp does.
        const __m128 clamped = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
        alignas(16) std::int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_cvttps_epi32(clamped));
        p[0] = static_cast<unsigned char>(lanes[0]);
        p[1] = static_cast<unsigned char>(lanes[1]);
        p[2] = static_cast<unsigned char>(lanes[2]);
    }
};
#else
struct PixelVector
{
    float f[4];

    static PixelVector ofBytes(const unsigned char* p)
    {
        return {{float(p[0]), float(p[1]), float(p[2]), float(p[3])}};
    }
    static PixelVector splat(float x) { return {{x, x, x, x}}; }
    static PixelVector of(float b, float g, float r, float a) { return {{b, g, r, a}}; }
    PixelVector operator+(PixelVector o) const
    {
        return {{f[0] + o.f[0], f[1] + o.f[1], f[2] + o.f[2], f[3] + o.f[3]}};
    }
    PixelVector operator*(PixelVector o) const
    {
        return {{f[0] * o.f[0], f[1] * o.f[1], f[2] * o.f[2], f[3] * o.f[3]}};
    }
    PixelVector operator*(float x) const { return {{f[0] * x, f[1] * x, f[2] * x, f[3] * x}}; }
    float alpha() const { return f[3]; }
    void storeColour(unsigned char* p) const
    {
        for (int c = 0; c < 3; ++c)
        {
            const float low = 0.0f < f[c] ? f[c] : 0.0f;
            const float both = low < 255.0f ? low : 255.0f;
            p[c] = static_cast<unsigned char>(static_cast<int>(both));
        }
    }
};
#endif
} // namespace ovxPixels
