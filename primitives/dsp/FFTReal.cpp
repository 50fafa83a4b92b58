#include "FFTReal.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfSqrt2 = 0.7071067811865476;
constexpr int kLongestBitCount = 30;  // N = 2^30 is the longest length an int32 can count

// Four floats or two doubles per operation (16-byte vectors, any x86-64 or ARM64 target).
template <typename T>
struct Lanes;

template <>
struct Lanes<float>
{
    typedef float Vec __attribute__((vector_size(16)));
    static constexpr std::int32_t width = 4;
    static Vec reversed(Vec v) noexcept { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }
};

template <>
struct Lanes<double>
{
    typedef double Vec __attribute__((vector_size(16)));
    static constexpr std::int32_t width = 2;
    static Vec reversed(Vec v) noexcept { return __builtin_shufflevector(v, v, 1, 0); }
};

// Unaligned loads and stores of lanes, forward or mirrored.
template <typename T>
struct LaneIo : Lanes<T>
{
    using Vec = typename Lanes<T>::Vec;
    using Lanes<T>::width;
    using Lanes<T>::reversed;

    static Vec load(const T* p) noexcept
    {
        Vec v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(T* p, Vec v) noexcept { std::memcpy(p, &v, sizeof v); }
    // Lane k holds p[-k].
    static Vec loadReversed(const T* p) noexcept { return reversed(load(p - (width - 1))); }
    // Lane k goes to p[-k].
    static void storeReversed(T* p, Vec v) noexcept { store(p - (width - 1), reversed(v)); }
};

// Runs chunk(i) over i = 1 .. half - 1 in steps of the lane width. The last chunk ends at
// half - 1 and may overlap the one before it, which only recomputes the same outputs.
template <typename T, typename Chunk>
void forEachChunk(std::int32_t half, Chunk chunk) noexcept
{
    for (std::int32_t i = 1; i + LaneIo<T>::width < half; i += LaneIo<T>::width)
        chunk(i);
    chunk(half - LaneIo<T>::width);
}

// cos and sin of i pi / 2^level for one pass: from the level's block of the cosine table (the sine
// of i is the cosine of half - i) or, for the longest passes, from the level's oscillator.
template <typename T>
struct PassTwiddles
{
    const T* cosines = nullptr;
    FFTRealOscillator<T>* oscillator = nullptr;
    std::int32_t half = 0;

    bool vectorised() const noexcept { return cosines && half > LaneIo<T>::width; }
    typename LaneIo<T>::Vec cosLanes(std::int32_t i) const noexcept { return LaneIo<T>::load(cosines + i); }
    typename LaneIo<T>::Vec sinLanes(std::int32_t i) const noexcept { return LaneIo<T>::loadReversed(cosines + half - i); }

    // The oscillator starts each block at angle 0 and steps before each use.
    void restart() noexcept
    {
        if (oscillator)
            oscillator->reset();
    }
    void next(std::int32_t i, T& c, T& s) noexcept
    {
        if (cosines)
        {
            c = cosines[i];
            s = cosines[half - i];
            return;
        }
        oscillator->step();
        c = oscillator->cos;
        s = oscillator->sin;
    }
};

template <typename T>
PassTwiddles<T> passTwiddles(FFTReal<T>& fft, int level) noexcept
{
    PassTwiddles<T> twiddles;
    twiddles.half = std::int32_t(1) << (level - 1);
    if (level <= FFTReal<T>::kLastTableLevel)
        twiddles.cosines = fft.cosTable.data + (twiddles.half - 4);  // level blocks start at 2^(L-1) - 4
    else
        twiddles.oscillator = &fft.oscillators[level - (FFTReal<T>::kLastTableLevel + 1)];
    return twiddles;
}

bool isPowerOfTwo(int n)
{
    return n >= 1 && (n & (n - 1)) == 0;
}

// Number of bits needed to write n - 1.
int bitsOf(int n)
{
    unsigned value = n > 0 ? static_cast<unsigned>(n - 1) : 0u;
    int bits = 0;
    while (value > 0xFFFFu)
    {
        value >>= 16;
        bits += 16;
    }
    while (value > 15u)
    {
        value >>= 4;
        bits += 4;
    }
    while (value > 0u)
    {
        value >>= 1;
        bits += 1;
    }
    return bits;
}

} // namespace

template <typename E>
void FFTRealArray<E>::allocate(std::int32_t n)
{
    release();
    if (n <= 0)
        return;
    data = new E[static_cast<std::size_t>(n)]();
    length = n;
}

template <typename T>
FFTReal<T>::FFTReal(int N) : length(N), bitCount(bitsOf(N))
{
    if (!isUsable())
        return;
    buffer.allocate(N);

    // Bit reversal by counting backwards from the top bit: toggle bits downward until one is set.
    bitReverse.allocate(std::int32_t(1) << bitCount);
    std::int32_t r = 0;
    bitReverse[0] = 0;
    for (std::int32_t i = 1; i < bitReverse.length; ++i)
    {
        std::int32_t bit = std::int32_t(1) << (bitCount - 1);
        r ^= bit;
        while ((r & bit) == 0)
        {
            bit >>= 1;
            r ^= bit;
        }
        bitReverse[i] = r;
    }

    // Level L holds cos(i pi / 2^L), i < 2^(L-1), from index 2^(L-1) - 4.
    if (bitCount > 3)
    {
        cosTable.allocate((std::int32_t(1) << (bitCount - 1)) - 4);
        for (int level = 3; level < bitCount; ++level)
        {
            const std::int32_t levelLength = std::int32_t(1) << (level - 1);
            T* cosines = cosTable.data + (levelLength - 4);
            const double angle = kPi / static_cast<double>(levelLength * 2);
            for (std::int32_t i = 0; i < levelLength; ++i)
                cosines[i] = static_cast<T>(std::cos(static_cast<double>(i) * angle));
        }
    }

    if (bitCount > kLastTableLevel)
    {
        oscillators.allocate(bitCount - kLastTableLevel);
        for (std::int32_t i = 0; i < oscillators.length; ++i)
        {
            const double angle = kPi / static_cast<double>(std::int64_t(1) << (kLastTableLevel + 1 + i));
            oscillators[i].stepCos = static_cast<T>(std::cos(angle));
            oscillators[i].stepSin = static_cast<T>(std::sin(angle));
        }
    }
}

template <typename T>
bool FFTReal<T>::isUsable() const noexcept
{
    return isPowerOfTwo(length) && bitCount <= kLongestBitCount;
}

template <typename T>
void FFTReal<T>::forwardTransform(T* spectrum, const T* signal) noexcept
{
    if (!isUsable())
    {
        if (length > 0)
            std::memset(spectrum, 0, sizeof(T) * static_cast<std::size_t>(length));
        return;
    }
    if (bitCount > 2)
    {
        // The passes alternate between the output and the scratch buffer; start so that the last
        // one lands in the output.
        T* df = buffer.data;
        T* sf = spectrum;
        if ((bitCount & 1) != 0)
            std::swap(df, sf);
        forwardFirstEightPoint(df, signal);
        for (int level = 3; level < bitCount; ++level)
        {
            std::swap(df, sf);
            forwardPass(df, sf, level);
        }
    }
    else if (bitCount == 2)
    {
        const T sum02 = signal[0] + signal[2];
        const T sum13 = signal[1] + signal[3];
        spectrum[0] = sum02 + sum13;
        spectrum[1] = signal[0] - signal[2];
        spectrum[2] = sum02 - sum13;
        spectrum[3] = signal[1] - signal[3];
    }
    else if (bitCount == 1)
    {
        spectrum[0] = signal[0] + signal[1];
        spectrum[1] = signal[0] - signal[1];
    }
    else
    {
        spectrum[0] = signal[0];
    }
}

template <typename T>
void FFTReal<T>::inverseTransform(const T* spectrum, T* signal) noexcept
{
    if (!isUsable())
    {
        if (length > 0)
            std::memset(signal, 0, sizeof(T) * static_cast<std::size_t>(length));
        return;
    }
    if (bitCount > 2)
    {
        // The spectrum is only read. The passes alternate between the output and the scratch
        // buffer so that the last of them lands in the scratch buffer, from which the final
        // 8-point step writes the output.
        const T* sf = spectrum;
        T* df = buffer.data;
        T* other = signal;
        if (((bitCount - 3) & 1) == 0)
            std::swap(df, other);
        for (int level = bitCount - 1; level >= 3; --level)
        {
            inversePass(df, sf, level);
            sf = df;
            std::swap(df, other);
        }
        inverseLastEightPoint(signal, sf);
    }
    else if (bitCount == 2)
    {
        const T sum = spectrum[0] + spectrum[2];
        const T difference = spectrum[0] - spectrum[2];
        signal[0] = sum + spectrum[1] * T(2);
        signal[2] = sum - spectrum[1] * T(2);
        signal[1] = difference + spectrum[3] * T(2);
        signal[3] = difference - spectrum[3] * T(2);
    }
    else if (bitCount == 1)
    {
        signal[0] = spectrum[0] + spectrum[1];
        signal[1] = spectrum[0] - spectrum[1];
    }
    else
    {
        signal[0] = spectrum[0];
    }
}

// Reads the input in bit-reversed order and builds the 8-point blocks (two 4-point blocks each).
template <typename T>
void FFTReal<T>::forwardFirstEightPoint(T* df, const T* x) const noexcept
{
    const T halfSqrt2 = static_cast<T>(kHalfSqrt2);
    const std::int32_t* reverse = bitReverse.data;
    for (std::int32_t index = 0; index < length; index += 8)
    {
        const std::int32_t* r = reverse + index;
        T s[8];
        for (int pair = 0; pair < 8; pair += 4)
        {
            const T x0 = x[r[pair]];
            const T x1 = x[r[pair + 1]];
            const T x2 = x[r[pair + 2]];
            const T x3 = x[r[pair + 3]];
            s[pair + 1] = x0 - x1;
            s[pair + 3] = x2 - x3;
            const T sum01 = x0 + x1;
            const T sum23 = x2 + x3;
            s[pair] = sum01 + sum23;
            s[pair + 2] = sum01 - sum23;
        }
        T* d = df + index;
        d[0] = s[0] + s[4];
        d[4] = s[0] - s[4];
        d[2] = s[2];
        d[6] = s[6];
        T v = (s[5] - s[7]) * halfSqrt2;
        d[1] = s[1] + v;
        d[3] = s[1] - v;
        v = (s[5] + s[7]) * halfSqrt2;
        d[5] = v + s[3];
        d[7] = v - s[3];
    }
}

// Joins blocks of 2^level values into blocks of 2^(level+1) with the angles i pi / 2^level.
template <typename T>
void FFTReal<T>::forwardPass(T* df, const T* sf, int level) noexcept
{
    PassTwiddles<T> twiddles = passTwiddles(*this, level);
    const std::int32_t count = std::int32_t(1) << level;
    const std::int32_t half = twiddles.half;

    for (std::int32_t block = 0; block < length; block += 2 * count)
    {
        const T* __restrict sf1r = sf + block;
        const T* __restrict sf2r = sf1r + count;
        const T* __restrict sf1i = sf1r + half;
        const T* __restrict sf2i = sf2r + half;
        T* __restrict dfr = df + block;
        T* __restrict dfi = dfr + count;

        dfr[0] = sf1r[0] + sf2r[0];
        dfi[0] = sf1r[0] - sf2r[0];
        dfr[half] = sf1r[half];
        dfi[half] = sf2r[half];

        if (twiddles.vectorised())
        {
            using L = LaneIo<T>;
            forEachChunk<T>(half, [&](std::int32_t i) {
                const typename L::Vec c = twiddles.cosLanes(i), s = twiddles.sinLanes(i);
                const typename L::Vec a1r = L::load(sf1r + i), a1i = L::load(sf1i + i);
                const typename L::Vec a2r = L::load(sf2r + i), a2i = L::load(sf2i + i);
                const typename L::Vec v = a2r * c - a2i * s;
                L::store(dfr + i, a1r + v);
                L::storeReversed(dfr + count - i, a1r - v);
                const typename L::Vec w = a2r * s + a2i * c;
                L::store(dfi + i, w + a1i);
                L::storeReversed(dfi + count - i, w - a1i);
            });
            continue;
        }
        twiddles.restart();
        for (std::int32_t i = 1; i < half; ++i)
        {
            T c, s;
            twiddles.next(i, c, s);
            T v = sf2r[i] * c - sf2i[i] * s;
            dfr[i] = sf1r[i] + v;
            dfi[-i] = sf1r[i] - v;
            v = sf2r[i] * s + sf2i[i] * c;
            dfi[i] = v + sf1i[i];
            dfi[count - i] = v - sf1i[i];
        }
    }
}

// Splits blocks of 2^(level+1) values back into two blocks of 2^level.
template <typename T>
void FFTReal<T>::inversePass(T* df, const T* sf, int level) noexcept
{
    PassTwiddles<T> twiddles = passTwiddles(*this, level);
    const std::int32_t count = std::int32_t(1) << level;
    const std::int32_t half = twiddles.half;

    for (std::int32_t block = 0; block < length; block += 2 * count)
    {
        const T* __restrict sfr = sf + block;
        const T* __restrict sfi = sfr + count;
        T* __restrict df1r = df + block;
        T* __restrict df2r = df1r + count;
        T* __restrict df1i = df1r + half;
        T* __restrict df2i = df2r + half;

        df1r[0] = sfr[0] + sfi[0];
        df2r[0] = sfr[0] - sfi[0];
        df1r[half] = sfr[half] * T(2);
        df2r[half] = sfi[half] * T(2);

        if (twiddles.vectorised())
        {
            using L = LaneIo<T>;
            forEachChunk<T>(half, [&](std::int32_t i) {
                const typename L::Vec r = L::load(sfr + i), rMirror = L::loadReversed(sfi - i);
                const typename L::Vec m = L::load(sfi + i), mMirror = L::loadReversed(sfi + count - i);
                L::store(df1r + i, r + rMirror);
                L::store(df1i + i, m - mMirror);
                const typename L::Vec c = twiddles.cosLanes(i), s = twiddles.sinLanes(i);
                const typename L::Vec vr = r - rMirror;
                const typename L::Vec vi = m + mMirror;
                L::store(df2r + i, vr * c + vi * s);
                L::store(df2i + i, vi * c - vr * s);
            });
            continue;
        }
        twiddles.restart();
        for (std::int32_t i = 1; i < half; ++i)
        {
            df1r[i] = sfr[i] + sfi[-i];
            df1i[i] = sfi[i] - sfi[count - i];
            T c, s;
            twiddles.next(i, c, s);
            const T vr = sfr[i] - sfi[-i];
            const T vi = sfi[i] + sfi[count - i];
            df2r[i] = vr * c + vi * s;
            df2i[i] = vi * c - vr * s;
        }
    }
}

// Splits the 8-point blocks into 4-point blocks and writes them out through the bit-reversal table.
template <typename T>
void FFTReal<T>::inverseLastEightPoint(T* x, const T* sf) const noexcept
{
    const T halfSqrt2 = static_cast<T>(kHalfSqrt2);
    const std::int32_t* reverse = bitReverse.data;
    for (std::int32_t index = 0; index < length; index += 8)
    {
        const T* s = sf + index;
        T d[8];
        d[0] = s[0] + s[4];
        d[4] = s[0] - s[4];
        d[2] = s[2] * T(2);
        d[6] = s[6] * T(2);
        d[1] = s[1] + s[3];
        d[3] = s[5] - s[7];
        const T vr = s[1] - s[3];
        const T vi = s[5] + s[7];
        d[5] = (vr + vi) * halfSqrt2;
        d[7] = (vi - vr) * halfSqrt2;

        const std::int32_t* r = reverse + index;
        for (int pair = 0; pair < 8; pair += 4)
        {
            const T b0 = d[pair] + d[pair + 2];
            const T b2 = d[pair] - d[pair + 2];
            const T b1 = d[pair + 1] * T(2);
            const T b3 = d[pair + 3] * T(2);
            x[r[pair]] = b0 + b1;
            x[r[pair + 1]] = b0 - b1;
            x[r[pair + 2]] = b2 + b3;
            x[r[pair + 3]] = b2 - b3;
        }
    }
}

template struct FFTRealArray<std::int32_t>;
template struct FFTRealArray<float>;
template struct FFTRealArray<double>;
template struct FFTRealArray<FFTRealOscillator<float>>;
template struct FFTRealArray<FFTRealOscillator<double>>;
template class FFTReal<float>;
template class FFTReal<double>;
