#pragma once
// Real-input FFT of a power-of-two length N (radix-2 with precomputed bit-reversal and cosine
// tables; the twiddles of passes longer than 4096 points come from recursive oscillators).
//
// Spectrum layout (N values): entries 0..N/2 hold the real parts of bins 0..N/2; entry N/2 + k,
// k = 1..N/2 - 1, holds the imaginary part of bin k with its sign reversed, bin k being
// sum x[n] e^(-2 pi i k n / N). Neither direction scales: inverse(forward(x)) = N x.
//
// Threads: build off the audio thread (allocates). The transforms allocate nothing but use the
// object's scratch, so one object runs one transform at a time.

#include <cstdint>

// A minimal owning array.
template <typename E>
struct FFTRealArray
{
    E* data = nullptr;
    std::int32_t length = 0;

    FFTRealArray() = default;
    ~FFTRealArray() { release(); }
    FFTRealArray(const FFTRealArray&) = delete;
    FFTRealArray& operator=(const FFTRealArray&) = delete;

    void allocate(std::int32_t n);  // n zeroed elements (none for n <= 0); drops the old ones
    void release() noexcept
    {
        delete[] data;
        data = nullptr;
        length = 0;
    }

    E& operator[](std::int32_t i) noexcept { return data[i]; }
    const E& operator[](std::int32_t i) const noexcept { return data[i]; }
};

// A running rotation (cos, sin) advanced by a fixed step angle.
template <typename T>
struct FFTRealOscillator
{
    T cos = 1, sin = 0;
    T stepCos = 1, stepSin = 0;

    void reset() noexcept
    {
        cos = 1;
        sin = 0;
    }
    void step() noexcept
    {
        const T c = cos;
        cos = c * stepCos - sin * stepSin;
        sin = c * stepSin + sin * stepCos;
    }
};

template <typename T>
class FFTReal
{
public:
    // Builds the tables for a transform of N points. N must be a power of two of at least 1; for
    // any other N the transforms write N zeros (or nothing when N < 1). Allocates.
    explicit FFTReal(int N);
    virtual ~FFTReal() = default;

    FFTReal(const FFTReal&) = delete;
    FFTReal& operator=(const FFTReal&) = delete;

    // N samples in, N spectrum values out (layout above). The arrays must not overlap.
    void forwardTransform(T* spectrum, const T* signal) noexcept;
    // N spectrum values in, N samples out, unscaled. The arrays must not overlap.
    void inverseTransform(const T* spectrum, T* signal) noexcept;

    int getLength() const noexcept { return length; }

    // For tests: every pass takes its values one at a time (true), the steps that the passes on
    // registers of every vector unit must give bit for bit; false gives the registers back. Any
    // thread, between transforms; no allocation.
    static void forceOneValueAtATime(bool force) noexcept;

    std::int32_t length;
    std::int32_t bitCount;                      // bits needed to write N - 1
    FFTRealArray<std::int32_t> bitReverse;      // 2^bitCount entries
    FFTRealArray<T> cosTable;                   // cos(i pi / 2^L) per level L = 3 .. bitCount - 1
    FFTRealArray<T> buffer;                     // N values of scratch
    FFTRealArray<FFTRealOscillator<T>> oscillators;  // one per level from 13 on

    // Passes up to this level read their twiddles from cosTable; longer ones use an oscillator.
    static constexpr int kLastTableLevel = 12;

private:
    bool isUsable() const noexcept;

    void forwardFirstEightPoint(T* df, const T* x) const noexcept;
    void forwardPass(T* df, const T* sf, int level) noexcept;
    void inversePass(T* df, const T* sf, int level) noexcept;
    void inverseLastEightPoint(T* x, const T* sf) const noexcept;
};

extern template class FFTReal<float>;
extern template class FFTReal<double>;
