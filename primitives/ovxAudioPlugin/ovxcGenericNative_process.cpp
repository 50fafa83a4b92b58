// Block processing: host blocks in and out, x4 resampling of the mix-down build, start and end
// ramps, anti-denormal noise, skip sections, and the chain pass with its levels, normalisers,
// meters and output limiter. Everything here runs on the audio thread and allocates only when a
// block is longer than any before it while no host reserved a length ahead (reserveHostFrames,
// which runs elsewhere while no block runs; a block longer than reserved plays in pieces of that
// length). The thread that resets faulty modules (runFaultResets) also runs here.

#include "ovxcGenericNative.h"

#include "ovxCrackers.h"
#include "ovxTrace.h"
#include "ovxVectorUnit.h"
#include "ovxcBlockPieces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace
{
constexpr const char* kSource = "primitives/ovxAudioPlugin/ovxcGenericNative";
// Longer host blocks are refused: four times the length must still be a valid int.
constexpr int kMaxHostFrames = 1 << 24;
// A host's block peak above this, before the input gain, is a broken block rather than a loud one.
constexpr float kBrokenInputPeak = 100.0f;
// A module's or the chain's block peak above this (120 dB above full scale) has blown up: the user's
// gains before the output level and the limiter (the input level, a level tool and each module's
// output level, tens of decibels each) lift a loud signal far above full scale, but not there.
constexpr float kBrokenChainPeak = 1e6f;

// The resampler's low-pass: 8th-order Butterworth, bilinear transform, corner at an eighth of the
// oversampled rate; zeros at z = -1 give the binomial numerator.
constexpr double kResamplerDcGain = 9266.871417;
constexpr double kResamplerFeedback[8] = {-0.0155076153, 0.1863424777, -1.0016965796, 3.1560252607,
                                          -6.4001540603, 8.5998150648, -7.5362341101, 3.9837842732};

// Sixteen bytes of samples side by side (and 32 or 64 for the peaks on the wider units): the block
// loops below take whole vectors and then the rest one by one. Each lane does what the one-by-one
// step does, and a peak is a maximum, which no order of comparison changes, so every result is
// the same to the bit.
template <typename T>
struct BlockLanes;
template <>
struct BlockLanes<float>
{
    typedef float V __attribute__((vector_size(16)));
    typedef float Wide __attribute__((vector_size(32)));
    typedef float Widest __attribute__((vector_size(64)));
};
template <>
struct BlockLanes<double>
{
    typedef double V __attribute__((vector_size(16)));
    typedef double Wide __attribute__((vector_size(32)));
    typedef double Widest __attribute__((vector_size(64)));
};
template <typename T>
using Lanes = typename BlockLanes<T>::V;
template <typename T>
constexpr int kLanes = static_cast<int>(sizeof(Lanes<T>) / sizeof(T));

template <typename T>
Lanes<T> loadLanes(const T* p)
{
    Lanes<T> v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

template <typename T>
void storeLanes(T* p, Lanes<T> v)
{
    std::memcpy(p, &v, sizeof(v));
}

// The largest absolute sample, a sample that is not a number passed over; `notANumber` tells
// whether there was one. A register of V at a time: the largest is the largest in any order, so
// every width gives the same number.
template <typename T, typename V>
[[gnu::always_inline]] inline T peakOfLanes(const T* x, int n, bool& notANumber) noexcept
{
    constexpr int kCount = static_cast<int>(sizeof(V) / sizeof(T));
    V peaks{};
    V nan{};
    int i = 0;
    for (; i + kCount <= n; i += kCount)
    {
        V v;
        std::memcpy(&v, x + i, sizeof v);
        const V a = v < V{} ? -v : v;
        peaks = a > peaks ? a : peaks;
        nan = a != a ? V{} + T(1) : nan;
    }
    T peak = 0;
    bool anyNan = false;
    for (int k = 0; k < kCount; ++k)
    {
        peak = peaks[k] > peak ? peaks[k] : peak;
        anyNan |= nan[k] != T(0);
    }
    for (; i < n; ++i)
    {
        const T a = std::fabs(x[i]);
        peak = a > peak ? a : peak;
        anyNan |= a != a;
    }
    notANumber = anyNan;
    return peak;
}

template <typename T>
OVX_TARGET_AVX512 T peakOfAvx512(const T* x, int n, bool& notANumber) noexcept
{
    return peakOfLanes<T, typename BlockLanes<T>::Widest>(x, n, notANumber);
}

template <typename T>
OVX_TARGET_AVX2 T peakOfAvx2(const T* x, int n, bool& notANumber) noexcept
{
    return peakOfLanes<T, typename BlockLanes<T>::Wide>(x, n, notANumber);
}

template <typename T>
T peakOf(const T* x, int n, bool& notANumber)
{
    if (ovxVectorUnit::useAvx512())
        return peakOfAvx512(x, n, notANumber);
    if (ovxVectorUnit::useAvx2())
        return peakOfAvx2(x, n, notANumber);
    return peakOfLanes<T, Lanes<T>>(x, n, notANumber);
}

template <typename T>
T peakOf(const T* x, int n)
{
    bool notANumber = false;
    return peakOf(x, n, notANumber);
}

// The largest absolute sample, or NaN when a sample is not a number (an infinity is simply the
// largest).
template <typename T>
T guardedPeakOf(const T* x, int n)
{
    bool notANumber = false;
    const T peak = peakOf(x, n, notANumber);
    return notANumber ? std::numeric_limits<T>::quiet_NaN() : peak;
}

// A peak that marks a broken block: not a number, infinite or far above the limit.
template <typename T>
bool isBrokenPeak(T peak, float limit = kBrokenChainPeak)
{
    return !(peak <= static_cast<T>(limit));
}

template <typename T>
void silence(T* x, int n)
{
    std::memset(x, 0, sizeof(T) * static_cast<std::size_t>(n));
}

template <typename T>
void scale(T* x, int n, T gain)
{
    int i = 0;
    for (; i + kLanes<T> <= n; i += kLanes<T>)
        storeLanes(x + i, loadLanes(x + i) * gain);
    for (; i < n; ++i)
        x[i] *= gain;
}

// x[i] += y[i].
template <typename T>
void addInto(T* x, const T* y, int n)
{
    int i = 0;
    for (; i + kLanes<T> <= n; i += kLanes<T>)
        storeLanes(x + i, loadLanes(x + i) + loadLanes(y + i));
    for (; i < n; ++i)
        x[i] += y[i];
}

// Whole vectors of host samples into x (a sample that is not finite as 0, and `invalid` set);
// returns how many samples it took, the rest left to the caller.
template <typename T>
int copyFiniteLanes(const float* in, T* x, int n, bool& invalid)
{
    using F = Lanes<float>;
    F bad{};
    int i = 0;
    for (; i + kLanes<float> <= n; i += kLanes<float>)
    {
        const F v = loadLanes(in + i);
        // Finite: the magnitude is at most the largest float (false for infinities and NaN).
        const auto finite = (v < F{} ? -v : v) <= std::numeric_limits<float>::max();
        const F kept = finite ? v : F{};
        bad = finite ? bad : F{} + 1.0f;
        for (int k = 0; k < kLanes<float>; ++k)
            x[i + k] = static_cast<T>(kept[k]);
    }
    for (int k = 0; k < kLanes<float>; ++k)
        invalid |= bad[k] != 0.0f;
    return i;
}

template <typename T>
void foldToMono(ovxcSampleBuffer<T>* channels, int n)
{
    T* left = channels[0].data;
    const T* right = channels[1].data;
    int i = 0;
    for (; i + kLanes<T> <= n; i += kLanes<T>)
        storeLanes(left + i, (loadLanes(left + i) + loadLanes(right + i)) * T(0.5));
    for (; i < n; ++i)
        left[i] = (left[i] + right[i]) * T(0.5);
}

template <typename T>
void copyChannel(ovxcSampleBuffer<T>* channels, int n)
{
    std::memcpy(channels[1].data, channels[0].data, sizeof(T) * static_cast<std::size_t>(n));
}

// Stores a ramp the block advanced, unless another thread reset it meanwhile.
template <typename T>
void storeRamp(std::atomic<T>& ramp, T seen, T advanced)
{
    ramp.compare_exchange_strong(seen, advanced);
}
}  // namespace

namespace
{
// Samples per pass of the resampler's runs.
constexpr int kResamplerChunk = 64;

// The binomial numerator of a section's nine newest scaled inputs s[0] (the oldest) to s[8]: for
// one section (double), two side by side (ovxDoubleLanes), or the lanes of a wider register, each
// double summed in the same order. Through pointers, so no wide register crosses a call.
template <typename U>
[[gnu::always_inline]] inline void resamplerNumerator(const U* s, U* out) noexcept
{
    *out = (s[0] + s[8]) + 8.0 * (s[1] + s[7]) + 28.0 * (s[2] + s[6]) + 56.0 * (s[3] + s[5]) + 70.0 * s[4];
}

// The passes of a section's run that wait on no output, over the doubles of its samples (`lanes`
// doubles a sample, `count` doubles in all): the inputs scaled by the DC gain into `scaled` after
// the nine kept there, then each sample's numerator of the nine scaled inputs up to it. Samples
// are independent here, so several go on the lanes of one register L, each double as the plain
// step gives it.
template <typename L>
[[gnu::always_inline]] inline void resamplerInputPassesBody(const double* u, double* scaled, double* numerators,
                                                            int count, int lanes) noexcept
{
    constexpr int kLanes = static_cast<int>(sizeof(L) / sizeof(double));
    double* in = scaled + 9 * lanes;
    int j = 0;
    for (; j + kLanes <= count; j += kLanes)
    {
        L v;
        std::memcpy(&v, u + j, sizeof v);
        v = v / kResamplerDcGain;
        std::memcpy(in + j, &v, sizeof v);
    }
    for (; j < count; ++j)
        in[j] = u[j] / kResamplerDcGain;
    // Sample i's oldest input is the one after its own slot: scaled + lanes.
    const double* s = scaled + lanes;
    j = 0;
    for (; j + kLanes <= count; j += kLanes)
    {
        L t[9], v;
#pragma GCC unroll 9
        for (int k = 0; k < 9; ++k)
            std::memcpy(&t[k], s + j + k * lanes, sizeof(L));
        resamplerNumerator(t, &v);
        std::memcpy(numerators + j, &v, sizeof v);
    }
    for (; j < count; ++j)
    {
        double t[9];
#pragma GCC unroll 9
        for (int k = 0; k < 9; ++k)
            t[k] = s[j + k * lanes];
        resamplerNumerator(t, numerators + j);
    }
}

OVX_TARGET_AVX512 void resamplerInputPassesAvx512(const double* u, double* scaled, double* numerators, int count,
                                                  int lanes) noexcept
{
    resamplerInputPassesBody<BlockLanes<double>::Widest>(u, scaled, numerators, count, lanes);
}

OVX_TARGET_AVX2 void resamplerInputPassesAvx2(const double* u, double* scaled, double* numerators, int count,
                                              int lanes) noexcept
{
    resamplerInputPassesBody<BlockLanes<double>::Wide>(u, scaled, numerators, count, lanes);
}

void resamplerInputPasses(const double* u, double* scaled, double* numerators, int count, int lanes) noexcept
{
    if (ovxVectorUnit::useAvx512())
        resamplerInputPassesAvx512(u, scaled, numerators, count, lanes);
    else if (ovxVectorUnit::useAvx2())
        resamplerInputPassesAvx2(u, scaled, numerators, count, lanes);
    else
        resamplerInputPassesBody<ovxDoubleLanes>(u, scaled, numerators, count, lanes);
}

// A section's histories as named locals: written out, the shifts are register renames once the
// step is inlined into a loop (as arrays, the compiler keeps them in memory and calls memmove).
// U is double for one section, or ovxDoubleLanes for two sections side by side, one a lane, each
// lane stepped exactly as the single section.
template <typename U>
struct ResamplerHistory
{
    U x0, x1, x2, x3, x4, x5, x6, x7, x8;
    U y0, y1, y2, y3, y4, y5, y6, y7, y8;

    // One section a lane.
    template <typename... tSECTIONS>
    explicit ResamplerHistory(const tSECTIONS&... s) noexcept
        : x0{s.x[0]...}, x1{s.x[1]...}, x2{s.x[2]...}, x3{s.x[3]...}, x4{s.x[4]...}, x5{s.x[5]...},
          x6{s.x[6]...}, x7{s.x[7]...}, x8{s.x[8]...}, y0{s.y[0]...}, y1{s.y[1]...}, y2{s.y[2]...},
          y3{s.y[3]...}, y4{s.y[4]...}, y5{s.y[5]...}, y6{s.y[6]...}, y7{s.y[7]...}, y8{s.y[8]...}
    {
    }
    template <typename... tSECTIONS>
    void store(tSECTIONS&... s) const noexcept
    {
        int lane = 0;
        ((storeLane(s, lane++)), ...);
    }

    // f(field of a, the same field of each of b...) for every history value in turn.
    template <typename A, typename F, typename... B>
    static void withFields(A& a, F&& f, B&... b) noexcept
    {
        f(a.x0, b.x0...), f(a.x1, b.x1...), f(a.x2, b.x2...), f(a.x3, b.x3...), f(a.x4, b.x4...);
        f(a.x5, b.x5...), f(a.x6, b.x6...), f(a.x7, b.x7...), f(a.x8, b.x8...);
        f(a.y0, b.y0...), f(a.y1, b.y1...), f(a.y2, b.y2...), f(a.y3, b.y3...), f(a.y4, b.y4...);
        f(a.y5, b.y5...), f(a.y6, b.y6...), f(a.y7, b.y7...), f(a.y8, b.y8...);
    }

    // The section's step: shift, take the input, the binomial numerator, then the feedback in
    // order, oldest output first.
    U step(U u) noexcept
    {
        x0 = x1, x1 = x2, x2 = x3, x3 = x4, x4 = x5, x5 = x6, x6 = x7, x7 = x8;
        x8 = u / kResamplerDcGain;
        const U inputs[9] = {x0, x1, x2, x3, x4, x5, x6, x7, x8};
        U sum;
        resamplerNumerator(inputs, &sum);
        feedback(sum);
        return sum;
    }

    // m <= kResamplerChunk steps, out[i] the step of u[i], in two passes: the numerators of the
    // whole run first (they depend on the inputs alone, so none of them waits for an output), then
    // the feedback, its outputs held in registers from one sample to the next.
    [[gnu::always_inline]] void run(const U* u, U* out, int m) noexcept
    {
        U scaled[9 + kResamplerChunk];  // the inputs of the last nine steps, then the run's
        U numerators[kResamplerChunk];
        const U kept[9] = {x0, x1, x2, x3, x4, x5, x6, x7, x8};
        std::copy(kept, kept + 9, scaled);
        constexpr int kLanes = static_cast<int>(sizeof(U) / sizeof(double));
        resamplerInputPasses(reinterpret_cast<const double*>(u), reinterpret_cast<double*>(scaled),
                             reinterpret_cast<double*>(numerators), kLanes * m, kLanes);
        const U* last = scaled + m;
        x0 = last[0], x1 = last[1], x2 = last[2], x3 = last[3], x4 = last[4];
        x5 = last[5], x6 = last[6], x7 = last[7], x8 = last[8];
        // A copy the stores to out cannot touch, so its outputs stay in registers.
        ResamplerHistory local = *this;
        for (int i = 0; i < m; ++i)
        {
            U sum = numerators[i];
            local.feedback(sum);
            out[i] = sum;
        }
        *this = local;
    }

private:
    // Shifts the outputs, adds the feedback to the numerator in `out` and keeps the result as the
    // newest (in place, so no wide register crosses a call).
    [[gnu::always_inline]] void feedback(U& out) noexcept
    {
        y0 = y1, y1 = y2, y2 = y3, y3 = y4, y4 = y5, y5 = y6, y6 = y7, y7 = y8;
        out += kResamplerFeedback[0] * y0;
        out += kResamplerFeedback[1] * y1;
        out += kResamplerFeedback[2] * y2;
        out += kResamplerFeedback[3] * y3;
        out += kResamplerFeedback[4] * y4;
        out += kResamplerFeedback[5] * y5;
        out += kResamplerFeedback[6] * y6;
        out += kResamplerFeedback[7] * y7;
        y8 = out;
    }

    static double lane(U v, int k) noexcept
    {
        if constexpr (std::is_same_v<U, double>)
        {
            static_cast<void>(k);
            return v;
        }
        else
            return v[k];
    }
    void storeLane(ovxcResamplerSection& s, int k) const noexcept
    {
        const double x[9] = {lane(x0, k), lane(x1, k), lane(x2, k), lane(x3, k), lane(x4, k),
                             lane(x5, k), lane(x6, k), lane(x7, k), lane(x8, k)};
        const double y[9] = {lane(y0, k), lane(y1, k), lane(y2, k), lane(y3, k), lane(y4, k),
                             lane(y5, k), lane(y6, k), lane(y7, k), lane(y8, k)};
        std::memcpy(s.x, x, sizeof x);
        std::memcpy(s.y, y, sizeof y);
    }
};

// The linear steps of ovxcInterpolate4 in place, before its sections.
template <typename T>
void interpolateSteps(T* x, int frames, double& lastSample) noexcept
{
    for (int k = frames - 1; k >= 0; --k)
        x[4 * k + 3] = x[k];
    double prev = lastSample;
    lastSample = static_cast<double>(x[4 * frames - 1]);
    for (int k = 0; k < frames; ++k)
    {
        const double b = static_cast<double>(x[4 * k + 3]);
        const double m = (prev + b) * 0.5;
        x[4 * k] = static_cast<T>((prev + m) * 0.5);
        x[4 * k + 1] = static_cast<T>(m);
        x[4 * k + 2] = static_cast<T>((b + m) * 0.5);
        prev = b;
    }
}

// The means of ovxcDecimate4, after its sections.
template <typename T>
int decimateMeans(T* x, int n) noexcept
{
    const int frames = n / 4;
    for (int k = 0; k < frames; ++k)
        x[k] = (x[4 * k] + x[4 * k + 1] + x[4 * k + 2] + x[4 * k + 3]) * T(0.25);
    return frames;
}

using FourLanes = BlockLanes<double>::Wide;

// The two sections of both channels on the four lanes of one register (the first section's
// channels, then the second's), for `count` steps: the first takes in[i] into next[i] while the
// second takes mid[i] into done[i]. Each lane steps exactly as its own section alone.
OVX_TARGET_AVX2 void runSectionsSideBySideAvx2(ResamplerHistory<FourLanes>& both, const ovxDoubleLanes* in,
                                               const ovxDoubleLanes* mid, ovxDoubleLanes* next, ovxDoubleLanes* done,
                                               int count) noexcept
{
    FourLanes u[kResamplerChunk];
    for (int i = 0; i < count; ++i)
        u[i] = __builtin_shufflevector(in[i], mid[i], 0, 1, 2, 3);
    both.run(u, u, count);
    for (int i = 0; i < count; ++i)
    {
        next[i] = __builtin_shufflevector(u[i], u[i], 0, 1);
        done[i] = __builtin_shufflevector(u[i], u[i], 2, 3);
    }
}

// The first section's steps in[i] -> next[i] (m of them) and the second's mid[i] -> done[i]
// (pending of them), side by side where the processor has the wide unit.
void runSectionsSkewed(ResamplerHistory<ovxDoubleLanes>& first, ResamplerHistory<ovxDoubleLanes>& second,
                       const ovxDoubleLanes* in, int m, const ovxDoubleLanes* mid, int pending, ovxDoubleLanes* next,
                       ovxDoubleLanes* done) noexcept
{
    const int common = ovxVectorUnit::useAvx2() ? std::min(m, pending) : 0;
    if (common > 0)
    {
        ResamplerHistory<FourLanes> both;
        ResamplerHistory<FourLanes>::withFields(
            both, [](FourLanes& j, const ovxDoubleLanes& a, const ovxDoubleLanes& b) {
                j = __builtin_shufflevector(a, b, 0, 1, 2, 3);
            },
            first, second);
        runSectionsSideBySideAvx2(both, in, mid, next, done, common);
        ResamplerHistory<FourLanes>::withFields(
            both, [](const FourLanes& j, ovxDoubleLanes& a, ovxDoubleLanes& b) {
                a = __builtin_shufflevector(j, j, 0, 1);
                b = __builtin_shufflevector(j, j, 2, 3);
            },
            first, second);
    }
    first.run(in + common, next + common, m - common);
    second.run(mid + common, done + common, pending - common);
}

} // namespace

// `n` samples through two sections in a row, in place: the same operations in the same order as
// n calls of second.process(first.process(u)), with the histories held in locals for the whole
// run instead of being stored and shifted in memory at every sample.
template <typename T>
void ovxcRunResampler(ovxcResamplerSection& first, ovxcResamplerSection& second, T* samples, int n) noexcept
{
    ResamplerHistory<double> a(first), b(second);
    double between[kResamplerChunk];
    for (int at = 0; at < n; at += kResamplerChunk)
    {
        const int m = n - at < kResamplerChunk ? n - at : kResamplerChunk;
        T* x = samples + at;
        for (int i = 0; i < m; ++i)
            between[i] = static_cast<double>(x[i]);
        a.run(between, between, m);
        b.run(between, between, m);
        for (int i = 0; i < m; ++i)
            x[i] = static_cast<T>(between[i]);
    }
    a.store(first);
    b.store(second);
}

// Both channels' sections in the two lanes of one vector. The second section goes a chunk behind
// the first: while the first takes chunk k, the second takes the first's outputs of chunk k - 1,
// so the two (no longer waiting on each other) can step side by side.
template <typename T>
void ovxcRunResamplerPair(ovxcResamplerSection (&left)[2], ovxcResamplerSection (&right)[2], T* a, T* b,
                          int n) noexcept
{
    using V = ovxDoubleLanes;
    ResamplerHistory<V> first(left[0], right[0]), second(left[1], right[1]);
    V in[kResamplerChunk], outputs[2][kResamplerChunk], done[kResamplerChunk];
    V* mid = outputs[0];   // the first section's outputs of the chunk before
    V* next = outputs[1];  // and of this one
    int pending = 0;       // samples in mid, their places at `before`
    int before = 0;
    for (int at = 0; at < n || pending > 0;)
    {
        const int m = at < n ? std::min(n - at, kResamplerChunk) : 0;
        T* x = a + at;
        T* y = b + at;
        int i = 0;
        if constexpr (std::is_same_v<T, double>)
            for (; i + 2 <= m; i += 2)
            {
                // Two samples of each channel at a time, into and out of the lanes whole.
                const V u = loadLanes(x + i), v = loadLanes(y + i);
                in[i] = __builtin_shufflevector(u, v, 0, 2);
                in[i + 1] = __builtin_shufflevector(u, v, 1, 3);
            }
        for (; i < m; ++i)
            in[i] = V{static_cast<double>(x[i]), static_cast<double>(y[i])};
        runSectionsSkewed(first, second, in, m, mid, pending, next, done);
        x = a + before;
        y = b + before;
        i = 0;
        if constexpr (std::is_same_v<T, double>)
            for (; i + 2 <= pending; i += 2)
            {
                storeLanes(x + i, __builtin_shufflevector(done[i], done[i + 1], 0, 2));
                storeLanes(y + i, __builtin_shufflevector(done[i], done[i + 1], 1, 3));
            }
        for (; i < pending; ++i)
        {
            x[i] = static_cast<T>(done[i][0]);
            y[i] = static_cast<T>(done[i][1]);
        }
        std::swap(mid, next);
        pending = m;
        before = at;
        at += m;
    }
    first.store(left[0], right[0]);
    second.store(left[1], right[1]);
}

template <typename T>
void ovxcInterpolate4(T* x, int frames, double& lastSample, ovxcResamplerSection (&sections)[2]) noexcept
{
    if (frames <= 0)
        return;
    interpolateSteps(x, frames, lastSample);
    ovxcRunResampler(sections[0], sections[1], x, 4 * frames);
}

template <typename T>
void ovxcInterpolate4Pair(T* left, T* right, int frames, double (&lastSample)[2],
                          ovxcResamplerSection (&sections)[2][2]) noexcept
{
    if (frames <= 0)
        return;
    interpolateSteps(left, frames, lastSample[0]);
    interpolateSteps(right, frames, lastSample[1]);
    ovxcRunResamplerPair(sections[0], sections[1], left, right, 4 * frames);
}

template <typename T>
int ovxcDecimate4(T* x, int n, ovxcResamplerSection (&sections)[2]) noexcept
{
    ovxcRunResampler(sections[0], sections[1], x, n);
    return decimateMeans(x, n);
}

template <typename T>
int ovxcDecimate4Pair(T* left, T* right, int n, ovxcResamplerSection (&sections)[2][2]) noexcept
{
    ovxcRunResamplerPair(sections[0], sections[1], left, right, n);
    decimateMeans(left, n);
    return decimateMeans(right, n);
}

template void ovxcRunResampler<float>(ovxcResamplerSection&, ovxcResamplerSection&, float*, int) noexcept;
template void ovxcRunResampler<double>(ovxcResamplerSection&, ovxcResamplerSection&, double*, int) noexcept;
template void ovxcRunResamplerPair<float>(ovxcResamplerSection (&)[2], ovxcResamplerSection (&)[2], float*, float*,
                                          int) noexcept;
template void ovxcRunResamplerPair<double>(ovxcResamplerSection (&)[2], ovxcResamplerSection (&)[2], double*,
                                           double*, int) noexcept;
template void ovxcInterpolate4<float>(float*, int, double&, ovxcResamplerSection (&)[2]) noexcept;
template void ovxcInterpolate4<double>(double*, int, double&, ovxcResamplerSection (&)[2]) noexcept;
template void ovxcInterpolate4Pair<float>(float*, float*, int, double (&)[2], ovxcResamplerSection (&)[2][2]) noexcept;
template void ovxcInterpolate4Pair<double>(double*, double*, int, double (&)[2],
                                           ovxcResamplerSection (&)[2][2]) noexcept;
template int ovxcDecimate4<float>(float*, int, ovxcResamplerSection (&)[2]) noexcept;
template int ovxcDecimate4<double>(double*, int, ovxcResamplerSection (&)[2]) noexcept;
template int ovxcDecimate4Pair<float>(float*, float*, int, ovxcResamplerSection (&)[2][2]) noexcept;
template int ovxcDecimate4Pair<double>(double*, double*, int, ovxcResamplerSection (&)[2][2]) noexcept;

double ovxcResamplerSection::process(double u)
{
    ResamplerHistory<double> history(*this);
    const double out = history.step(u);
    history.store(*this);
    return out;
}

// ---- skip sections ----------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::doSkipProcessing(bool quickFadeIn, bool fadeInFromZero)
{
    if (quickFadeIn)
        m_bSkipQuickStep = true;
    if (fadeInFromZero)
        m_bSkipFromZero = true;
    const int count = ++m_iSkipProcessing;
    resetRamps();
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "doSkipProcessing = %d", count);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::dontSkipProcessing()
{
    const int count = --m_iSkipProcessing;
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "dontSkipProcessing = %d", count);
}

// ---- host blocks ------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::reserveBlockFrames(int internalFrames)
{
    m_channelBuffers[0].grow(internalFrames);
    m_channelBuffers[1].grow(internalFrames);
    // The branches are sized with the channel buffers, at the first block of a new length: never
    // later, when the chain first has sound to route after a silence.
    for (CHAIN_BUFFERS<tFLOAT>* branch : {&m_branchA, &m_branchB})
    {
        if (branch->frames < internalFrames)
        {
            branch->frames = internalFrames;
            branch->channel[0].reallocate(internalFrames);
            branch->channel[1].reallocate(internalFrames);
        }
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::reserveNoiseFrames(int internalFrames)
{
    if (m_noise.capacity < internalFrames)
        buildNoiseTable(internalFrames);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::reserveHostFrames(int frames)
{
    if (frames <= 0 || frames > kMaxHostFrames)
        return;
    const int internalFrames = tQUALITYMODE == 1 ? 4 * frames : frames;
    reserveBlockFrames(internalFrames);
    // The table a block of this length would build on the audio thread: its generator moves on
    // only when it is built, so the values are the same ones.
    reserveNoiseFrames(internalFrames);
    // The coming blocks' length is decided here: the word for it is written here, and their first
    // block finds it said.
    if (m_iChunkSize.exchange(internalFrames) != internalFrames)
        traceChunkSize(internalFrames);
    // The engine's buffers never shrink: they hold the longest length reserved, and a longer
    // block is played in pieces of that.
    if (frames > m_iReservedHostFrames.load())
        m_iReservedHostFrames.store(frames);
    m_bLongBlockSaid = false;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::traceChunkSize(int internalFrames)
{
    trace(kSource, __LINE__, OVX_LOG_TEXTDUMP, "Chunk size is now %d samples", internalFrames);
}

template <typename tFLOAT, int tQUALITYMODE>
template <typename tREAD>
int ovxcGenericNative<tFLOAT, tQUALITYMODE>::readHostBlock(tREAD&& readSample, const bool present[2], int frames,
                                                          const float* const* channels)
{
    const int internalFrames = tQUALITYMODE == 1 ? 4 * frames : frames;
    reserveBlockFrames(internalFrames);

    const int active = present[1] ? 2 : (present[0] ? 1 : 0);
    bool invalid = false;
    for (int c = 0; c < active; ++c)
    {
        tFLOAT* x = m_channelBuffers[c].data;
        if (!present[c])
        {
            std::fill_n(x, frames, tFLOAT(0));
            continue;
        }
        int i = 0;
        if (channels != nullptr)
            i = copyFiniteLanes(channels[c], x, frames, invalid);
        for (; i < frames; ++i)
        {
            const float v = readSample(c, i);
            // A non-finite sample never reaches the resampler or a module's state.
            if (std::isfinite(v))
                x[i] = static_cast<tFLOAT>(v);
            else
            {
                x[i] = 0;
                invalid = true;
            }
        }
    }
    m_bBlockInvalid = invalid;
    m_iBlockChannels = active;
    m_iChannels = active;
    return active;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcGenericNative<tFLOAT, tQUALITYMODE>::isLongerThanReserved(int frames)
{
    const int reserved = m_iReservedHostFrames.load(std::memory_order_relaxed);
    if (reserved <= 0 || frames <= reserved)
        return false;
    // Said once for each reservation, from the thread that logs the audio thread's words.
    if (!m_bLongBlockSaid.load(std::memory_order_relaxed))
    {
        m_bLongBlockSaid.store(true, std::memory_order_relaxed);
        m_iLongBlockToReport.store(frames);
        ++m_iAudioWordWakes;
        m_faultWakeUp.post();
    }
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::handTraceRowsOver()
{
    // The rows traced in the block wait in the trace queue: the fault thread writes them, one
    // wake for as many blocks as pass before it has.
    if (hasDeferredTraceRows() && !m_bTraceRowsAsked.exchange(true))
    {
        ++m_iAudioWordWakes;
        m_faultWakeUp.post();
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::processReplacing(float** inputs, float** outputs, int frames)
{
    // Rows traced while the block plays are written off this thread.
    const ovxAudioThreadRows audioRows;
    playHostBlock(inputs, outputs, frames);
    handTraceRowsOver();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::playHostBlock(float** inputs, float** outputs, int frames)
{
    if (inputs == nullptr || frames < 0 || frames > kMaxHostFrames)
        return;
    if (!isLongerThanReserved(frames))
    {
        processHostBlock(inputs, outputs, frames);
        return;
    }
    // A host that announced shorter blocks than it hands: the block plays in pieces of the length
    // the engine was sized for, as if the host had handed them, and nothing grows here.
    const bool second = inputs[1] != nullptr;
    const int piece = m_iReservedHostFrames.load(std::memory_order_relaxed);
    ovxcInPieces(frames, piece, [&](int at, int count) {
        m_bShortLastPiece = count < piece;
        float* in[2] = {inputs[0] ? inputs[0] + at : nullptr, second ? inputs[1] + at : nullptr};
        float* out[2] = {nullptr, nullptr};
        if (outputs != nullptr)
        {
            out[0] = outputs[0] ? outputs[0] + at : nullptr;
            out[1] = second && outputs[1] ? outputs[1] + at : nullptr;
        }
        processHostBlock(in, outputs ? out : nullptr, count);
    });
    m_bShortLastPiece = false;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::processHostBlock(float** inputs, float** outputs, int frames)
{
    const bool present[2] = {inputs[0] != nullptr, inputs[1] != nullptr};
    const int active = readHostBlock([inputs](int c, int i) { return inputs[c][i]; }, present, frames, inputs);
    if (active == 0)
        return;
    processInternalBlock(frames);
    // A block of no frames hands nothing back: before any other block its buffers are not made.
    if (outputs == nullptr || frames == 0)
        return;
    for (int c = 0; c < active; ++c)
    {
        if (!outputs[c])
            continue;
        const tFLOAT* x = m_channelBuffers[c].data;
        if constexpr (std::is_same_v<tFLOAT, float>)
            std::memmove(outputs[c], x, sizeof(float) * static_cast<std::size_t>(frames));
        else
            for (int i = 0; i < frames; ++i)
                outputs[c][i] = static_cast<float>(x[i]);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::processInterleaved(float* buffer, int frames, int channels)
{
    if (buffer == nullptr || frames < 0 || frames > kMaxHostFrames || channels <= 0)
        return;
    // Rows traced while the block plays are written off this thread.
    const ovxAudioThreadRows audioRows;
    if (!isLongerThanReserved(frames))
        processInterleavedBlock(buffer, frames, channels);
    else
    {
        // In pieces of the reserved length, as processReplacing plays such a block.
        const int piece = m_iReservedHostFrames.load(std::memory_order_relaxed);
        ovxcInPieces(frames, piece, [&](int at, int count) {
            m_bShortLastPiece = count < piece;
            processInterleavedBlock(buffer + static_cast<std::size_t>(at) * static_cast<std::size_t>(channels), count,
                                    channels);
        });
        m_bShortLastPiece = false;
    }
    handTraceRowsOver();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::processInterleavedBlock(float* buffer, int frames, int channels)
{
    // Only the first two of more channels are processed; the others stay as they are.
    const bool present[2] = {true, channels >= 2};
    const int active = readHostBlock(
        [buffer, channels](int c, int i) { return buffer[static_cast<std::size_t>(i) * channels + c]; }, present, frames);
    processInternalBlock(frames);
    for (int c = 0; c < active; ++c)
    {
        const tFLOAT* x = m_channelBuffers[c].data;
        for (int i = 0; i < frames; ++i)
            buffer[static_cast<std::size_t>(i) * channels + c] = static_cast<float>(x[i]);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::processInternalBlock(int frames)
{
    const int active = activeChannels();
    // Digital silence from the host, looked at before the converter overwrites it.
    const bool silentBlock = tQUALITYMODE == 1 && isDigitalSilence(frames);
    bool restedOnSilence = false;
    int n = frames;
    if constexpr (tQUALITYMODE == 1)
        n = upsample4(frames);

    if (m_iCriticalThreadId.load() == OVX_NO_THREAD)
    {
        const std::uint32_t id = ovxGetCurrentThreadId();
        m_iCriticalThreadId = id;
        // Logged by the thread that logs the audio thread's words, as the block length is.
        m_iThreadIdToReport.store(id);
        ++m_iAudioWordWakes;
        m_faultWakeUp.post();
    }
    // The shorter last piece of a long block is no length of the host's: were it said, every such
    // block would say two new lengths, the piece's and then the reserved one again.
    if (n != m_iChunkSize.load(std::memory_order_relaxed) && !m_bShortLastPiece)
    {
        // A length nobody announced: the word goes to the session log from the thread that
        // resets faulty modules, never from here (the log takes its lock and writes a file).
        m_iChunkSize.store(n, std::memory_order_relaxed);
        m_iChunkSizeToReport.store(n);
        ++m_iAudioWordWakes;
        m_faultWakeUp.post();
    }

    // A block of no frames ends here: no time passed, so no meter, hold, ramp or module steps for
    // it, and before any other block the buffers the chain works on are not made yet.
    if (n == 0)
        return;

    if (m_iSkipProcessing.load() > 0)
    {
        for (int c = 0; c < active; ++c)
            m_channelBuffers[c].clear();
        resetRamps();
    }
    else
    {
        tFLOAT* x[2] = {m_channelBuffers[0].data, m_channelBuffers[1].data};

        const tFLOAT startSeen = m_startRamp.load();
        tFLOAT ramp = startSeen;
        if (ramp != tFLOAT(1))
        {
            for (int i = 0; i < n && ramp < tFLOAT(1); ++i)
            {
                for (int c = 0; c < active; ++c)
                    x[c][i] *= ramp;
                ramp += static_cast<tFLOAT>(0.001f);
                if (ramp >= tFLOAT(1))
                    ramp = 1;
            }
            storeRamp(m_startRamp, startSeen, ramp);
        }

        reserveNoiseFrames(n);
        const tFLOAT* noise = m_noise.data;
        for (int c = 0; c < active; ++c)
            addInto(x[c], noise, n);

        m_bChainRested = false;
        m_engineLock.Enter();
        processChain(n);
        m_engineLock.Leave();
        restedOnSilence = silentBlock && m_bChainRested;
        // A broken block left the chain silenced; whatever of it reached the resampler goes too,
        // so that the next good block plays.
        if (m_bClearResampler)
        {
            m_bClearResampler = false;
            if constexpr (tQUALITYMODE == 1)
                clearResampler();
        }

        const tFLOAT endSeen = m_endRamp.load();
        ramp = endSeen;
        if (ramp != tFLOAT(1))
        {
            const tFLOAT step = static_cast<tFLOAT>(m_bSkipQuickStep.load() ? 0.05f : 0.0001f);
            for (int i = 0; i < n && ramp < tFLOAT(1); ++i)
            {
                const tFLOAT gain = ramp > tFLOAT(0) ? ramp : tFLOAT(0);
                for (int c = 0; c < active; ++c)
                    x[c][i] *= gain;
                ramp += step;
                if (ramp >= tFLOAT(1))
                {
                    ramp = 1;
                    m_bSkipQuickStep = false;
                    m_bSkipFromZero = false;
                }
            }
            storeRamp(m_endRamp, endSeen, ramp);
        }
    }

    if constexpr (tQUALITYMODE == 1)
    {
        downsample4(frames);
        // Idling on digital silence, the converter's sections carry nothing but the anti-denormal
        // noise, whose history runs through a cycle of states that repeats every few blocks: the
        // first sound after the silence would start from whichever state the silence's length
        // left, and a take rendered twice would differ by a float step now and then. At rest they
        // are cleared, so every sound after a silence starts from the same state.
        if (restedOnSilence)
            clearResampler();
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcGenericNative<tFLOAT, tQUALITYMODE>::isDigitalSilence(int frames) const
{
    for (int c = 0; c < activeChannels(); ++c)
    {
        const tFLOAT* x = m_channelBuffers[c].data;
        for (int i = 0; i < frames; ++i)
            if (x[i] != tFLOAT(0))
                return false;
    }
    return true;
}

// ---- x4 resampling (mix-down build) ---------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
int ovxcGenericNative<tFLOAT, tQUALITYMODE>::upsample4(int frames)
{
    const int active = activeChannels();
    for (int c = 0; c < active; ++c)
        m_channelBuffers[c].grow(4 * frames);
    if (active == 2)
        ovxcInterpolate4Pair(m_channelBuffers[0].data, m_channelBuffers[1].data, frames, m_lastInputSample,
                             m_upsampler);
    else if (active == 1)
        ovxcInterpolate4(m_channelBuffers[0].data, frames, m_lastInputSample[0], m_upsampler[0]);
    flushResamplerHistories(m_upsampler);
    return 4 * frames;
}

void ovxcResamplerSection::flushTinyHistory() noexcept
{
    for (int k = 0; k < 9; ++k)
    {
        x[k] = ovxFlushTiny(x[k]);
        y[k] = ovxFlushTiny(y[k]);
    }
}

// The converter's sections once a block: the host's exact zeros after a note (the end of every
// song, a muted input) take the upsampler's histories down into subnormals that would stay.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::flushResamplerHistories(ovxcResamplerSection (&sections)[2][2]) noexcept
{
    for (int c = 0; c < activeChannels(); ++c)
        for (ovxcResamplerSection& section : sections[c])
            section.flushTinyHistory();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::clearResampler()
{
    for (int c = 0; c < 2; ++c)
    {
        for (int s = 0; s < 2; ++s)
        {
            m_upsampler[c][s] = ovxcResamplerSection{};
            m_downsampler[c][s] = ovxcResamplerSection{};
        }
        m_lastInputSample[c] = 0.0;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
int ovxcGenericNative<tFLOAT, tQUALITYMODE>::downsample4(int frames)
{
    const int active = activeChannels();
    if (active == 2)
        ovxcDecimate4Pair(m_channelBuffers[0].data, m_channelBuffers[1].data, 4 * frames, m_downsampler);
    else if (active == 1)
        ovxcDecimate4(m_channelBuffers[0].data, 4 * frames, m_downsampler[0]);
    flushResamplerHistories(m_downsampler);
    return frames;
}

// ---- the chain pass -------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::normalize(bool input, int frames)
{
    const int active = activeChannels();
    std::atomic<tFLOAT>& peakField = input ? m_inputPeak : m_outputPeak;
    tFLOAT peak = peakField.load();
    for (int c = 0; c < active; ++c)
        peak = std::max(peak, peakOf(m_channelBuffers[c].data, frames));
    peakField = peak;
    if (!(peak > static_cast<tFLOAT>(1e-5f)))
        return;
    const float p = logf(static_cast<float>(peak)) * 4.328f * 2.0f;
    const tFLOAT level = input ? m_inputLevelDb : m_outputLevelDb;
    tFLOAT g = (tFLOAT(-3) - static_cast<tFLOAT>(p)) * static_cast<tFLOAT>(0.1f) + level * static_cast<tFLOAT>(0.9f);
    if (!(g <= tFLOAT(16)))
        g = 16;
    setEngineLevelDb(g, input, true);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::applyLimiter(int n, tFLOAT outputPeak)
{
    const int active = activeChannels();
    if (!m_bOutputLimiter.load())
    {
        m_limiterActivity = 0;
        m_limiterGain = 1;
        return;
    }
    const tFLOAT d = m_limiterRelease.load();
    const tFLOAT g0 = m_limiterGain.load();
    const tFLOAT threshold = static_cast<tFLOAT>(0.75f);
    const bool loud = outputPeak > threshold;
    if (loud)
        m_limiterActivity = 1;
    else
    {
        m_limiterActivity = m_limiterActivity.load() * d;
        if (g0 >= tFLOAT(1))
        {
            m_limiterGain = 1;
            return;
        }
    }

    tFLOAT* left = m_channelBuffers[0].data;
    tFLOAT* right = m_channelBuffers[1].data;
    int w = n - 1;
    tFLOAT q = static_cast<tFLOAT>(0.7425f);
    if (loud)
    {
        tFLOAT best = -1;
        for (int i = 0; i < n; ++i)
        {
            tFLOAT v = std::fabs(left[i]);
            if (active >= 2)
                v = std::max(v, std::fabs(right[i]));
            if (v > best)
            {
                best = v;
                w = i;
            }
        }
        q = best;
    }
    const tFLOAT t = threshold / g0;
    if (!(q >= t))
        q = q * (tFLOAT(1) - d) + t * d;
    tFLOAT target = threshold / q;
    if (target >= tFLOAT(1))
        target = 1;

    const tFLOAT step = w == 0 ? tFLOAT(0) : static_cast<tFLOAT>(3.1415f) / static_cast<tFLOAT>(w);
    tFLOAT phase = 0;
    tFLOAT gain = g0;
    for (int i = 0; i < n; ++i)
    {
        if (i < w)
        {
            const tFLOAT c = (std::cos(phase) + tFLOAT(1)) * tFLOAT(0.5);
            gain = g0 * c + (tFLOAT(1) - c) * target;
            phase += step;
        }
        else
            gain = target;
        left[i] *= gain;
        if (active >= 2)
            right[i] *= gain;
    }
    if (n > 0)
        m_limiterGain = gain;
}

// ---- blown-up blocks and faulty modules ---------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::dropBlownUpBlock(int n, tFLOAT peak, bool inAModule)
{
    const int active = activeChannels();
    for (int c = 0; c < active; ++c)
        silence(m_channelBuffers[c].data, n);
    // A branch keeps its samples between blocks; a merge without splitters would mix them again.
    for (CHAIN_BUFFERS<tFLOAT>* branch : {&m_branchA, &m_branchB})
        for (Buffer& channel : branch->channel)
            channel.clear();
    m_limiterGain = 1;
    m_limiterActivity = 0;
    m_bClearResampler = true;
    if (!m_bCheckModules)
        m_bFaultNamed = false;
    m_bCheckModules = true;
    if (!m_bOutputFaultReported)
    {
        m_bOutputFaultReported = true;
        if (inAModule)
            trace(kSource, __LINE__, OVX_LOG_ERROR,
                  "A module's output is not finite or far above full scale (peak %g): block silenced, the modules "
                  "are checked on the next blocks",
                  static_cast<double>(peak));
        else
            trace(kSource, __LINE__, OVX_LOG_ERROR,
                  "The chain's output is not finite or far above full scale (peak %g): block silenced, the modules "
                  "are checked on the next blocks",
                  static_cast<double>(peak));
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcGenericNative<tFLOAT, tQUALITYMODE>::checkModuleOutput(int position, Module* module, Buffer* channels,
                                                               int channelCount, int n, tFLOAT& brokenPeak)
{
    const int count = std::clamp(channelCount, 0, 2);
    tFLOAT peak = 0;
    for (int c = 0; c < count; ++c)
    {
        const tFLOAT p = guardedPeakOf(channels[c].data, n);
        peak = std::isnan(p) || p > peak ? p : peak;
        if (std::isnan(peak))
            break;
    }
    if (!isBrokenPeak(peak))
        return false;
    // The modules after it get silence instead, so that nothing of it settles in their state.
    for (int c = 0; c < count; ++c)
        silence(channels[c].data, n);
    if (!isBrokenPeak(brokenPeak))
        brokenPeak = peak;
    // The first broken block names nobody: a module is at fault once it breaks again on the next.
    if (!m_bCheckModules)
        return true;
    m_bFaultNamed = true;
    switch (module->noteFault())
    {
    case Module::FaultAction::reset:
        trace(kSource, __LINE__, OVX_LOG_ERROR,
              "Module %d of the chain (%s) gave a non-finite or overloaded output (peak %g): it is silenced and reset",
              position + 1, module->moduleName(), static_cast<double>(peak));
        m_faultWakeUp.post();
        break;
    case Module::FaultAction::switchOff:
        trace(kSource, __LINE__, OVX_LOG_ERROR,
              "Module %d of the chain (%s) still fails after %d resets: it is switched off", position + 1,
              module->moduleName(), OVX_FAULT_RESETS);
        m_faultWakeUp.post();
        break;
    case Module::FaultAction::none:
    case Module::FaultAction::prepare:  // a module's own ask, never a fault's answer
        break;
    }
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcGenericNative<tFLOAT, tQUALITYMODE>::runFaultResets()
{
    for (;;)
    {
        m_faultWakeUp.wait();
        if (m_bStopFaultResets.load())
            return;
        // A wake of the audio thread's for a word of its own (its thread, a new block length, a
        // block longer than reserved): the word, without the engine lock.
        if (m_iAudioWordWakes.load() > 0)
        {
            --m_iAudioWordWakes;
            // The rows the audio thread traced come first: they were traced before its words.
            m_bTraceRowsAsked.store(false);
            flushDeferredTraceRows();
            if (const std::uint32_t id = m_iThreadIdToReport.exchange(OVX_NO_THREAD); id != OVX_NO_THREAD)
                trace(kSource, __LINE__, OVX_LOG_STATUS, "Our critical thread id is %d", static_cast<int>(id));
            if (const int n = m_iChunkSizeToReport.exchange(0); n > 0)
                traceChunkSize(n);
            if (const int n = m_iLongBlockToReport.exchange(0); n > 0)
                trace(kSource, __LINE__, OVX_LOG_WARNING,
                      "The host handed a block of %d frames, longer than the %d it announced: such blocks play "
                      "in pieces of %d frames",
                      n, m_iReservedHostFrames.load(), m_iReservedHostFrames.load());
            continue;
        }
        ovxCriticalSectionLocker lock(m_engineLock);
        const int count = static_cast<int>(m_modules.size());
        for (int position = 0; position < count; ++position)
        {
            Module* module = m_modules[static_cast<std::size_t>(position)];
            if (module->pendingFaultAction() == Module::FaultAction::none)
                continue;
            const typename Module::FaultAction action = module->handleFault();
            if (action == Module::FaultAction::prepare)
                trace(kSource, __LINE__, OVX_LOG_STATUS, "Module %d of the chain (%s) was prepared again at its own request",
                      position + 1, module->moduleName());
            if (action == Module::FaultAction::reset)
            {
                // Logged before it is counted: whoever waits for the count finds the line written.
                trace(kSource, __LINE__, OVX_LOG_WARNING,
                      "Module %d of the chain (%s) was reset after a non-finite or overloaded output", position + 1,
                      module->moduleName());
                ++m_iFaultResets;
            }
        }
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcGenericNative<tFLOAT, tQUALITYMODE>::processChain(int n)
{
    ovxCriticalSectionLocker lock(m_engineLock);
    const int active = activeChannels();
    Buffer* const channelBuffers = m_channelBuffers;

    if (n != m_iLastBlockLength)
    {
        m_iLastBlockLength = n;
        m_limiterRelease = static_cast<tFLOAT>(std::pow(static_cast<tFLOAT>(0.99f), static_cast<tFLOAT>(n / 64 + 1)));
    }

    if (m_bNormalizeInput.load())
        normalize(true, n);

    tFLOAT inputPeak = 0;
    for (int c = 0; c < active; ++c)
        inputPeak = std::max(inputPeak, peakOf(channelBuffers[c].data, n));
    // A gain of 1 leaves every sample as it is: the block holds only finite samples here.
    const tFLOAT inputGain = m_inputGain;
    if (inputGain != tFLOAT(1))
        for (int c = 0; c < active; ++c)
            scale(channelBuffers[c].data, n, inputGain);

    // Each meter takes a tenth of its block's peak and nine tenths of what it read. The input meters
    // show every block within range, also one the engine drops for a sample that is no number (a
    // broken plug-in before us), whose finite rest they read, rather than standing at the last
    // sound block's readings for as long as such blocks come; a block far above full scale leaves
    // them as they are.
    const tFLOAT tenth = static_cast<tFLOAT>(0.1f);
    const tFLOAT nineTenths = static_cast<tFLOAT>(0.9f);
    const bool overloaded = isBrokenPeak(inputPeak, kBrokenInputPeak);
    if (!overloaded)
    {
        m_inputMeter = tenth * inputPeak + nineTenths * m_inputMeter.load();
        m_inputGainMeter = tenth * inputPeak * inputGain + nineTenths * m_inputGainMeter.load();
    }

    // A broken block (far above full scale, or not numbers at all) is not passed on: it would
    // reach the speakers and settle in the modules' state.
    if (overloaded || m_bBlockInvalid)
    {
        for (int c = 0; c < active; ++c)
            silence(channelBuffers[c].data, n);
        // What went out is silence: the output meter falls as on a silent block.
        if (!overloaded)
            m_outputMeter = nineTenths * m_outputMeter.load();
        m_bClearResampler = true;
        if (!m_bOverloadReported)
        {
            m_bOverloadReported = true;
            trace(kSource, __LINE__, OVX_LOG_WARNING, "Input overload (peak %f): block silenced",
                  static_cast<double>(inputPeak));
        }
        return true;
    }
    m_bOverloadReported = false;

    const float meterAsFloat = static_cast<float>(m_outputMeter.load());
    if (meterAsFloat != 0.0f && std::fpclassify(meterAsFloat) != FP_NORMAL)
        m_outputMeter = 0;

    // Silence in and out: the modules are not called. Not at once, though: a module may still hold
    // a sound it gives back later while its output is silent meanwhile (a delay's echo of a soft
    // note, a convolver's latency), so the chain runs on until it has been quiet for a while; and
    // a note played to it starts that while anew, for a module that sounds notes from nothing.
    if (m_bNoteWakes.exchange(false, std::memory_order_relaxed))
        m_quietFrames = 0;
    if (inputPeak * inputGain < m_silenceThreshold && m_outputMeter.load() < m_silenceThreshold)
    {
        const double held = static_cast<double>(m_quietFrames) / static_cast<double>(getSampleRate());
        if (!(held < kQuietHoldSeconds))
        {
            m_bChainRested = true;
            return true;
        }
        m_quietFrames += n;
    }
    else
    {
        m_quietFrames = 0;
    }

    // The host handed one channel and hands two again: a module that plays two was handed one
    // meanwhile, and its second channel stood still since (see awaitSecondChannel).
    if (active == 2 && m_iModulesRanChannels == 1)
    {
        bool asked = false;
        for (Module* module : m_modules)
            if (module->isActive() && module->routingKind() == 0 && module->getChannelMode() == 2)
            {
                module->awaitSecondChannel();
                asked = true;
            }
        if (asked)
            m_faultWakeUp.post();
    }
    m_iModulesRanChannels = active;

    m_mainPath.frames = n;
    m_mainPath.channels = active;
    for (int c = 0; c < 2; ++c)
        m_mainPath.channel[c].attach(channelBuffers[c].data, n);

    CHAIN_BUFFERS<tFLOAT>* current = &m_mainPath;
    // Whether each branch's splitter copied this block into it. A branch it did not reach (its
    // splitter off, missing or behind the merge) still holds an earlier block, which the merge would
    // play again and again (a splitter switched off left its last block buzzing on after the note),
    // or feed back through the modules between it and the splitters (a merge moved in front of them
    // kept the chain ringing with nothing played): such a branch goes into the mix silent, as it is
    // before it first holds anything.
    bool branchFilled[2] = {false, false};
    // Every module's output is looked at: one that holds a broken block it took in (a clipper, a
    // muted stage) would keep it in its state while its own output stayed sound. On the blocks
    // after a broken one the modules that break again are named and reset.
    const bool checkModules = m_bCheckModules;
    bool moduleFault = false;
    tFLOAT brokenPeak = 0;
    const int moduleCount = static_cast<int>(m_modules.size());
    for (int position = 0; position < moduleCount; ++position)
    {
        Module* module = m_modules[static_cast<std::size_t>(position)];
        if (!module->isActive())
            continue;
        const int kind = module->routingKind();
        if (kind == 1 || kind == 2)
        {
            CHAIN_BUFFERS<tFLOAT>& branch = kind == 1 ? m_branchA : m_branchB;
            branch.channels = m_mainPath.channels;
            for (int c = 0; c < 2; ++c)
                if (m_mainPath.channel[c].capacity > 0)
                    std::memcpy(branch.channel[c].data, m_mainPath.channel[c].data, sizeof(tFLOAT) * static_cast<std::size_t>(n));
            branchFilled[kind - 1] = true;
            current = &branch;
        }
        if (kind == 3)
        {
            current = &m_mainPath;
            for (int b = 0; b < 2; ++b)
                if (!branchFilled[b])
                    for (Buffer& channel : (b == 0 ? m_branchA : m_branchB).channel)
                        silence(channel.data, n);
            int k = 2;
            if (active == 1)
            {
                k = 1;
                for (CHAIN_BUFFERS<tFLOAT>* branch : {&m_branchA, &m_branchB})
                    if (branch->channels == 2)
                        foldToMono(branch->channel, n);
            }
            else
            {
                for (CHAIN_BUFFERS<tFLOAT>* branch : {&m_branchA, &m_branchB})
                    if (branch->channels == 1)
                        copyChannel(branch->channel, n);
            }
            module->mergeBranches(m_branchA.channel, m_branchB.channel, m_mainPath.channel, n, k);
            m_mainPath.channels = k;
            moduleFault |= checkModuleOutput(position, module, m_mainPath.channel, k, n, brokenPeak);
            continue;
        }

        int m = module->getChannelMode();
        if (active == 1)
            m = 1;
        if (m == 1 && current->channels == 2)
            foldToMono(current->channel, n);
        else if (m == 2 && current->channels == 1)
            copyChannel(current->channel, n);
        module->applyFades(current->channel, n, m, true);
        module->processBlock(current->channel, n, m);
        if (m == 2 && module->isSecondChannelPending())
            copyChannel(current->channel, n);
        if (module->takePreparationAsk())
            m_faultWakeUp.post();
        if (module->isOutputLevelActive())
        {
            const tFLOAT gain = module->getOutputGain();
            for (int c = 0; c < m && c < 2; ++c)
                scale(current->channel[c].data, n, gain);
        }
        module->applyFades(current->channel, n, m, false);
        current->channels = m;
        moduleFault |= checkModuleOutput(position, module, current->channel, m, n, brokenPeak);
    }

    // The block's output is the main path, also where a branch is current at the end (the merge
    // off or missing): one channel there plays on both sides, not beside what the host gave on the
    // right and a mono stage before the split left there.
    if (m_mainPath.channels == 1 && active == 2)
        copyChannel(m_mainPath.channel, n);
    m_mainPath.channel[0].release();
    m_mainPath.channel[1].release();

    // The chain's output is checked before it reaches the normaliser, the limiter, the resampler
    // and the host: a block that is not finite or far above full scale is dropped whole.
    tFLOAT chainPeak = guardedPeakOf(channelBuffers[0].data, n);
    if (active >= 2)
    {
        const tFLOAT right = guardedPeakOf(channelBuffers[1].data, n);
        chainPeak = std::isnan(right) || right > chainPeak ? right : chainPeak;
    }
    if (moduleFault && !checkModules)
    {
        dropBlownUpBlock(n, brokenPeak, true);
        return true;
    }
    if (isBrokenPeak(chainPeak))
    {
        dropBlownUpBlock(n, chainPeak, false);
        return true;
    }
    if (checkModules && !moduleFault)
    {
        // A block passed with every module sound: the checks end.
        m_bCheckModules = false;
        m_bOutputFaultReported = false;
        for (Module* module : m_modules)
            module->clearFaults();
        if (!m_bFaultNamed)
            trace(kSource, __LINE__, OVX_LOG_WARNING,
                  "The chain plays again; no module repeated the broken output on the next block");
    }

    const bool normalizeOutput = m_bNormalizeOutput.load();
    if (normalizeOutput)
        normalize(false, n);

    // Unscaled (a gain of 1 on finite samples), the block's peak is the one just taken.
    const tFLOAT outputGain = m_outputGain;
    tFLOAT outputPeak = chainPeak;
    if (normalizeOutput || outputGain != tFLOAT(1))
    {
        for (int c = 0; c < active; ++c)
            scale(channelBuffers[c].data, n, outputGain);
        outputPeak = peakOf(channelBuffers[0].data, n);
        if (active >= 2)
            outputPeak = std::max(outputPeak, peakOf(channelBuffers[1].data, n));
    }
    m_outputMeter = tenth * outputPeak + nineTenths * m_outputMeter.load();

    applyLimiter(n, outputPeak);
    return true;
}

template class ovxcGenericNative<float, 0>;
template class ovxcGenericNative<double, 1>;
