#include "FFTReal.h"

#include "ovxVectorUnit.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfSqrt2 = 0.7071067811865476;
constexpr int kLongestBitCount = 30;  // N = 2^30 is the longest length an int32 can count

// Registers of tBYTES bytes: 16 (four floats or two doubles, any x86-64 or ARM64 target) or 32
// (inlined into the AVX2 body only). Elementwise arithmetic on them rounds each lane as the scalar
// operation does, so every width gives the same bits. The helpers pass registers by reference, so
// none crosses a call of a function compiled for a narrower unit.
template <typename T, int tBYTES>
struct LaneIo
{
    typedef T Vec __attribute__((vector_size(tBYTES)));
    static constexpr std::int32_t width = tBYTES / static_cast<std::int32_t>(sizeof(T));

    [[gnu::always_inline]] static void load(Vec& v, const T* p) noexcept { std::memcpy(&v, p, sizeof v); }
    [[gnu::always_inline]] static void store(T* p, const Vec& v) noexcept { std::memcpy(p, &v, sizeof v); }
    // Lane k takes lane from(k) of v.
    template <typename From, std::size_t... K>
    [[gnu::always_inline]] static void permute(Vec& v, From from, std::index_sequence<K...>) noexcept
    {
        v = __builtin_shufflevector(v, v, from(static_cast<std::int32_t>(K))...);
    }
    [[gnu::always_inline]] static void reverse(Vec& v) noexcept
    {
        permute(v, [](std::int32_t k) constexpr { return width - 1 - k; }, std::make_index_sequence<width>());
    }
    // Lane k takes lane k + 1, the last lane keeping its own (a spare one).
    [[gnu::always_inline]] static void moveDown(Vec& v) noexcept
    {
        permute(v, [](std::int32_t k) constexpr { return k + 1 < width ? k + 1 : k; }, std::make_index_sequence<width>());
    }
    // Lane k takes lane k - 1, the first lane keeping its own (a spare one).
    [[gnu::always_inline]] static void moveUp(Vec& v) noexcept
    {
        permute(v, [](std::int32_t k) constexpr { return k > 0 ? k - 1 : k; }, std::make_index_sequence<width>());
    }
    // Lane k holds p[-k].
    [[gnu::always_inline]] static void loadReversed(Vec& v, const T* p) noexcept
    {
        load(v, p - (width - 1));
        reverse(v);
    }
    // Lane k goes to p[-k].
    [[gnu::always_inline]] static void storeReversed(T* p, const Vec& v) noexcept
    {
        Vec r = v;
        reverse(r);
        store(p - (width - 1), r);
    }
};

template <typename T>
constexpr std::int32_t kNarrowWidth = LaneIo<T, 16>::width;

// Runs chunk(i) over i = 1 .. half - 1 in steps of L's width. The last chunk ends at half - 1 and
// may overlap the one before it, which only recomputes the same outputs.
template <typename L, typename Chunk>
[[gnu::always_inline]] inline void forEachChunk(std::int32_t half, Chunk&& chunk) noexcept
{
    std::int32_t i = 1;
    for (; i + L::width < half; i += L::width)
        chunk(i);
    chunk(half - L::width);
}

// cos and sin of i pi / 2^level for one pass: from the level's block of the cosine table (the sine
// of i is the cosine of half - i) or, for the longest passes, from the level's oscillator.
template <typename T>
struct PassTwiddles
{
    const T* cosines = nullptr;
    FFTRealOscillator<T>* oscillator = nullptr;
    std::int32_t half = 0;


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

// The cosines and sines of a level whose half is one register of L, lane j at i = j + 1 (the
// last lane, i = half, spare), read once for every block of the pass.
template <typename L, typename T>
[[gnu::always_inline]] inline void oneRegisterAngles(const PassTwiddles<T>& twiddles, typename L::Vec& c,
                                                     typename L::Vec& s) noexcept
{
    L::load(c, twiddles.cosines);
    s = c;
    L::moveDown(c);
    L::reverse(s);
}

// One forward pass over every block, on registers of tBYTES (the twiddles' level vectorised at that
// width, or one register a block where the level's half is one register) or, with tBYTES 0, one
// value at a time: blocks of 2^level values joined into blocks of 2^(level+1).
template <int tBYTES, bool tONE, typename T>
[[gnu::always_inline]] inline void forwardBlocks(T* df, const T* sf, std::int32_t length, std::int32_t count,
                                                 PassTwiddles<T>& twiddles) noexcept
{
    using L = LaneIo<T, tBYTES == 0 ? 16 : tBYTES>;   // unused by the one-value form
    using V = typename L::Vec;
    const std::int32_t half = twiddles.half;
    const T* cosines = twiddles.cosines;   // the sine of i is the cosine of half - i
    V cOne{}, sOne{};
    if constexpr (tONE)
        oneRegisterAngles<L>(twiddles, cOne, sOne);
    for (std::int32_t block = 0; block < length; block += 2 * count)
    {
        const T* __restrict sf1r = sf + block;
        const T* __restrict sf2r = sf1r + count;
        const T* __restrict sf1i = sf1r + half;
        const T* __restrict sf2i = sf2r + half;
        T* __restrict dfr = df + block;
        T* __restrict dfi = dfr + count;

        if constexpr (tBYTES == 0)
        {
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
        else if constexpr (tONE)
        {
            // Every read stays in the block (sf2i's register is read from its start and moved
            // down); the spare lane lands on the places of i = half, written below.
            V a1r, a1i, a2r, a2i;
            L::load(a1r, sf1r + 1);
            L::load(a1i, sf1i + 1);
            L::load(a2r, sf2r + 1);
            L::load(a2i, sf2i);
            L::moveDown(a2i);
            const V v = a2r * cOne - a2i * sOne;
            L::store(dfr + 1, a1r + v);
            L::storeReversed(dfr + count - 1, a1r - v);
            const V w = a2r * sOne + a2i * cOne;
            L::store(dfi + 1, w + a1i);
            L::storeReversed(dfi + count - 1, w - a1i);
        }
        else
        {
            // i = 1 .. half - 1 a register at a time.
            forEachChunk<L>(half, [&](std::int32_t i) __attribute__((always_inline)) {
                V c, s, a1r, a1i, a2r, a2i;
                L::load(c, cosines + i);
                L::loadReversed(s, cosines + half - i);
                L::load(a1r, sf1r + i);
                L::load(a1i, sf1i + i);
                L::load(a2r, sf2r + i);
                L::load(a2i, sf2i + i);
                const V v = a2r * c - a2i * s;
                L::store(dfr + i, a1r + v);
                L::storeReversed(dfr + count - i, a1r - v);
                const V w = a2r * s + a2i * c;
                L::store(dfi + i, w + a1i);
                L::storeReversed(dfi + count - i, w - a1i);
            });
        }
        // The places of i = 0 and i = half, after every register's stores.
        dfr[0] = sf1r[0] + sf2r[0];
        dfi[0] = sf1r[0] - sf2r[0];
        dfr[half] = sf1r[half];
        dfi[half] = sf2r[half];
    }
}

// One inverse pass over every block, in the forms of the forward pass: blocks of 2^(level+1)
// values split back into two blocks of 2^level.
template <int tBYTES, bool tONE, typename T>
[[gnu::always_inline]] inline void inverseBlocks(T* df, const T* sf, std::int32_t length, std::int32_t count,
                                                 PassTwiddles<T>& twiddles) noexcept
{
    using L = LaneIo<T, tBYTES == 0 ? 16 : tBYTES>;   // unused by the one-value form
    using V = typename L::Vec;
    const std::int32_t half = twiddles.half;
    const T* cosines = twiddles.cosines;   // the sine of i is the cosine of half - i
    V cOne{}, sOne{};
    if constexpr (tONE)
        oneRegisterAngles<L>(twiddles, cOne, sOne);
    for (std::int32_t block = 0; block < length; block += 2 * count)
    {
        const T* __restrict sfr = sf + block;
        const T* __restrict sfi = sfr + count;
        T* __restrict df1r = df + block;
        T* __restrict df2r = df1r + count;
        T* __restrict df1i = df1r + half;
        T* __restrict df2i = df2r + half;

        if constexpr (tBYTES == 0)
        {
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
        else if constexpr (tONE)
        {
            // Lane j is i = j + 1, the last lane spare; df2i's register is moved up to start at
            // df2i[0], so that every store stays in the block and each spare lane lands on a
            // place written below.
            V r, rMirror, m, mMirror;
            L::load(r, sfr + 1);
            L::loadReversed(rMirror, sfi - 1);
            L::load(m, sfi + 1);
            L::loadReversed(mMirror, sfi + count - 1);
            L::store(df1r + 1, r + rMirror);
            L::store(df1i + 1, m - mMirror);
            const V vr = r - rMirror;
            const V vi = m + mMirror;
            L::store(df2r + 1, vr * cOne + vi * sOne);
            V im = vi * cOne - vr * sOne;
            L::moveUp(im);
            L::store(df2i, im);
        }
        else
        {
            // As in the forward pass: i = 1 .. half - 1 a register at a time.
            forEachChunk<L>(half, [&](std::int32_t i) __attribute__((always_inline)) {
                V r, rMirror, m, mMirror, c, s;
                L::load(r, sfr + i);
                L::loadReversed(rMirror, sfi - i);
                L::load(m, sfi + i);
                L::loadReversed(mMirror, sfi + count - i);
                L::store(df1r + i, r + rMirror);
                L::store(df1i + i, m - mMirror);
                L::load(c, cosines + i);
                L::loadReversed(s, cosines + half - i);
                const V vr = r - rMirror;
                const V vi = m + mMirror;
                L::store(df2r + i, vr * c + vi * s);
                L::store(df2i + i, vi * c - vr * s);
            });
        }
        // The places of i = 0 and i = half, after every register's stores.
        df1r[0] = sfr[0] + sfi[0];
        df2r[0] = sfr[0] - sfi[0];
        df1r[half] = sfr[half] * T(2);
        df2r[half] = sfi[half] * T(2);
    }
}

// A forward (tFORWARD) or inverse pass over every block in the form of its registers, one
// register a block where the level's half is exactly one.
template <bool tFORWARD, int tBYTES, typename T>
[[gnu::always_inline]] inline void passLanes(T* df, const T* sf, std::int32_t length, std::int32_t count,
                                             PassTwiddles<T>& twiddles) noexcept
{
    const bool one = tBYTES != 0 && twiddles.half == LaneIo<T, tBYTES == 0 ? 16 : tBYTES>::width;
    if constexpr (tFORWARD)
        one ? forwardBlocks<tBYTES, true>(df, sf, length, count, twiddles)
            : forwardBlocks<tBYTES, false>(df, sf, length, count, twiddles);
    else
        one ? inverseBlocks<tBYTES, true>(df, sf, length, count, twiddles)
            : inverseBlocks<tBYTES, false>(df, sf, length, count, twiddles);
}

template <bool tFORWARD, typename T>
OVX_TARGET_AVX2 void passAvx2(T* df, const T* sf, std::int32_t length, std::int32_t count,
                              PassTwiddles<T>& twiddles) noexcept
{
    passLanes<tFORWARD, 32>(df, sf, length, count, twiddles);
}

// Which form a pass takes: the widest registers of which the level holds at least one between
// its ends (one a block where it holds exactly one), on the AVX2 body where the unit is there.
enum class PassForm
{
    avx2,
    narrow,
    scalar,
};

std::atomic<bool> g_oneValueAtATime{false};

template <typename T>
PassForm passForm(const PassTwiddles<T>& twiddles) noexcept
{
    if (twiddles.cosines == nullptr || g_oneValueAtATime.load(std::memory_order_relaxed))
        return PassForm::scalar;
    if (ovxVectorUnit::useAvx2() && twiddles.half >= LaneIo<T, 32>::width)
        return PassForm::avx2;
    return twiddles.half >= kNarrowWidth<T> ? PassForm::narrow : PassForm::scalar;
}

// One pass of a level in the form passForm gives it.
template <bool tFORWARD, typename T>
void runPass(FFTReal<T>& fft, T* df, const T* sf, int level) noexcept
{
    PassTwiddles<T> twiddles = passTwiddles(fft, level);
    const std::int32_t count = std::int32_t(1) << level;
    switch (passForm(twiddles))
    {
    case PassForm::avx2: return passAvx2<tFORWARD>(df, sf, fft.length, count, twiddles);
    case PassForm::narrow: return passLanes<tFORWARD, 16>(df, sf, fft.length, count, twiddles);
    case PassForm::scalar: break;
    }
    passLanes<tFORWARD, 0>(df, sf, fft.length, count, twiddles);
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
void FFTReal<T>::forceOneValueAtATime(bool force) noexcept
{
    g_oneValueAtATime.store(force, std::memory_order_relaxed);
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
    runPass<true>(*this, df, sf, level);
}

// Splits blocks of 2^(level+1) values back into two blocks of 2^level.
template <typename T>
void FFTReal<T>::inversePass(T* df, const T* sf, int level) noexcept
{
    runPass<false>(*this, df, sf, level);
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
