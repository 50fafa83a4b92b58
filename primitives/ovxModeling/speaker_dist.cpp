#include "speaker_dist.h"

#include "ovxVectorUnit.h"
#include "ovxcFilterHistory.h"
#include "ovxcLaneLoops.h"
#include "ovxcLanePairs.h"
#include "ovxcLutLanes.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

constexpr float kBypassBelow = 0.03f;      // a stress below this leaves its stage's curve straight
constexpr float kHighPassFactorA = 20.0f;  // stage A corner factor when the record gives none
constexpr float kHighPassFactorB = 30.0f;
constexpr float kLowestCorner = 5.0f;      // Hz, the lowest high-pass corner of either stage
constexpr float kLowPassCorner = 15000.0f; // Hz, the differentiator-integrators' low pass

// A stored corner factor is used when it is a finite number of at least 1.
float cornerFactor(float stored, float fallback) noexcept
{
    return std::isfinite(stored) && stored >= 1.0f ? stored : fallback;
}

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
speaker_dist<tFLOAT, tQUALITYMODE>::speaker_dist()
{
}

template <typename tFLOAT, int tQUALITYMODE>
float speaker_dist<tFLOAT, tQUALITYMODE>::usableStress(float stored) noexcept
{
    return ovxcClampValue(ovxCrackers::fixFloat(stored), 0.0f, kMaxStress);
}

template <typename tFLOAT, int tQUALITYMODE>
tFLOAT speaker_dist<tFLOAT, tQUALITYMODE>::transfer(T x)
{
    if (m_bypass)
        return x;
    if (m_logMode)
        return std::log(T(1) + m_k * x) * m_g;
    return std::atan(m_k * x) * m_g;
}

template <typename tFLOAT, int tQUALITYMODE>
void speaker_dist<tFLOAT, tQUALITYMODE>::prepareStage1(T sampleRate, const speakerDistRecord* settings)
{
    m_logMode = true;
    const float a = usableStress(settings->stressA);
    m_bypass = a < kBypassBelow;
    m_k = T(3) * T(a);
    m_g = T(2.71f) / (T(3) * T(a) + T(1));
    m_tableA.build(T(0), T(2), *this, false, 0);

    const float factor = cornerFactor(settings->highPassFactorA, kHighPassFactorA);
    const float corner = std::max(factor * a * 0.5f, kLowestCorner);
    m_diffA.setup(T(2) * sampleRate, T(corner), T(kLowPassCorner));
    resetShared(sampleRate, settings);
}

template <typename tFLOAT, int tQUALITYMODE>
void speaker_dist<tFLOAT, tQUALITYMODE>::prepareStage2(T sampleRate, const speakerDistRecord* settings)
{
    m_logMode = false;
    const float b = usableStress(settings->stressB);
    m_bypass = b < kBypassBelow;
    m_k = T(b) * T(0.5f) * T(0.01f);
    m_g = T(100) / (T(30) * m_k + T(0.2f));
    m_tableB.build(T(0), T(100), *this, false, 0);

    const float factor = cornerFactor(settings->highPassFactorB, kHighPassFactorB);
    const float corner = std::max(factor * b / 2.5f, kLowestCorner);
    m_diffB.setup(T(2) * sampleRate, T(corner), T(kLowPassCorner));
    resetShared(sampleRate, settings);
}

template <typename tFLOAT, int tQUALITYMODE>
void speaker_dist<tFLOAT, tQUALITYMODE>::resetShared(T sampleRate, const speakerDistRecord* settings)
{
    m_prevInput[0] = m_prevInput[1] = 0;
    // Designed for the owner's rate with the corner at a quarter of it: run on the doubled stream
    // the corner falls at half the owner's rate. The histories start from silence as well, so a
    // preparation also clears whatever a damaged block left in them.
    ovxcClearHistory(m_antiAliasFilter);
    m_antiAliasFilter.initLowPass(sampleRate, T(0.25f) * sampleRate, T(0.7f));
    ovxcClearHistory(m_decimationFilter);
    m_decimationFilter.initLowPass(sampleRate, T(0.25f) * sampleRate, T(0.7f));

    const float a = usableStress(settings->stressA);
    const float b = usableStress(settings->stressB);
    const float levelDb = -(a + 2.0f * b) * 6.0f / 20.0f;
    m_outputGain = T(ovxDbToLinear(levelDb));
}

// ---- the bends, lane by lane ---------------------------------------------------------------------------

namespace {

// The last lane of `before`, then lanes 0 .. n - 2 of v.
OVX_TARGET_AVX2 inline ovxcWideLanes<float>::V shiftedIn(ovxcWideLanes<float>::V v,
                                                        ovxcWideLanes<float>::V before) noexcept
{
    const __m256 up = _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6));
    const __m256 last = _mm256_permutevar8x32_ps(before, _mm256_set1_epi32(7));
    return _mm256_blend_ps(up, last, 1);
}

OVX_TARGET_AVX2 inline ovxcWideLanes<double>::V shiftedIn(ovxcWideLanes<double>::V v,
                                                        ovxcWideLanes<double>::V before) noexcept
{
    const __m256d up = _mm256_permute4x64_pd(v, _MM_SHUFFLE(2, 1, 0, 3));
    return _mm256_blend_pd(up, _mm256_permute4x64_pd(before, _MM_SHUFFLE(3, 3, 3, 3)), 1);
}

// s[j] = (s[j] - s[j - 1]) x r, s[-1] being `before`; the last input is returned.
template <typename T>
T differencesBaseline(T* s, int count, T before, T r) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        const T v = s[j];
        s[j] = (v - before) * r;
        before = v;
    }
    return before;
}

template <typename T>
OVX_TARGET_AVX2 T differencesAvx2(T* s, int count, T before, T r) noexcept
{
    using W = ovxcWideLanes<T>;
    using V = typename W::V;
    constexpr int kLanes = W::kCount;
    V last = W::all(before);
    int j = 0;
    for (; j + kLanes <= count; j += kLanes)
    {
        const V v = W::load(s + j);
        W::store(s + j, (v - shiftedIn(v, last)) * r);
        last = v;
    }
    const T carried = last[kLanes - 1];
    // The upper halves of the wide registers cleared before scalar code runs on: the compiler
    // leaves them dirty before a tail call, and the processor then slows every scalar operation.
    _mm256_zeroupper();
    return differencesBaseline(s + j, count - j, carried, r);
}

// s[j] = sign(s[j]) x table(|s[j]| [/ r] x invStep): the bend of either stage (stage B divides
// by r first), the table read by its own lookup rule.
template <typename Table, typename T, bool tDIVIDE>
void bendBaseline(const Table& table, T* s, int count, T r) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        const T v = s[j];
        const T m = tDIVIDE ? std::fabs(v) / r : std::fabs(v);
        s[j] = (v > T(0) ? T(1) : T(-1)) * table.lookupPosition(m * table.m_invStep, 0);
    }
}

// The bend of either stage on every lane of a wide register; the table must exist and r be above 0
// (the table positions are then 0 or more).
template <typename Table, typename T, bool tDIVIDE>
[[gnu::always_inline]] OVX_TARGET_AVX2 inline typename ovxcWideLanes<T>::V bentLanes(const Table& table,
                                                                                    typename ovxcWideLanes<T>::V v,
                                                                                    T r) noexcept
{
    using W = ovxcWideLanes<T>;
    using V = typename W::V;
    const V m = W::magnitude(v);
    const V position = (tDIVIDE ? m / r : m) * table.m_invStep;
    const V value = ovxcLookupPositionLanes<Table, T, true>(table, position);
    return (v > T(0) ? W::all(T(1)) : W::all(T(-1))) * value;
}

// The bend lane by lane over a run; the table must exist.
template <typename Table, typename T, bool tDIVIDE>
OVX_TARGET_AVX2 void bendAvx2(const Table& table, T* s, int count, T r) noexcept
{
    using W = ovxcWideLanes<T>;
    constexpr int kLanes = W::kCount;
    int j = 0;
    for (; j + kLanes <= count; j += kLanes)
        W::store(s + j, bentLanes<Table, T, tDIVIDE>(table, W::load(s + j), r));
    _mm256_zeroupper();
    bendBaseline<Table, T, tDIVIDE>(table, s + j, count - j, r);
}

template <bool tDIVIDE, typename Table, typename T>
void bend(const Table& table, T* s, int count, T r) noexcept
{
    if (ovxVectorUnit::useAvx2() && table.hasTable(0) && r > T(0))
        bendAvx2<Table, T, tDIVIDE>(table, s, count, r);
    else
        bendBaseline<Table, T, tDIVIDE>(table, s, count, r);
}

template <typename T>
T differences(T* s, int count, T before, T r) noexcept
{
    return ovxVectorUnit::useAvx2() ? differencesAvx2(s, count, before, r) : differencesBaseline(s, count, before, r);
}

// Lanes of 16 bytes and the shuffles the doubling and the averaging take them apart and together
// with: lane k of `v` after the last lane of `before`; the lower and upper lanes of two registers
// taken in turn; their even and odd lanes.
template <typename T>
struct Pairs;
template <>
struct Pairs<float>
{
    using V = ovxFloatLanes;
    static V after(V before, V v) noexcept { return __builtin_shufflevector(before, v, 3, 4, 5, 6); }
    static V lower(V a, V b) noexcept { return __builtin_shufflevector(a, b, 0, 4, 1, 5); }
    static V upper(V a, V b) noexcept { return __builtin_shufflevector(a, b, 2, 6, 3, 7); }
    static V even(V a, V b) noexcept { return __builtin_shufflevector(a, b, 0, 2, 4, 6); }
    static V odd(V a, V b) noexcept { return __builtin_shufflevector(a, b, 1, 3, 5, 7); }
};
template <>
struct Pairs<double>
{
    using V = ovxDoubleLanes;
    static V after(V before, V v) noexcept { return __builtin_shufflevector(before, v, 1, 2); }
    static V lower(V a, V b) noexcept { return __builtin_shufflevector(a, b, 0, 2); }
    static V upper(V a, V b) noexcept { return __builtin_shufflevector(a, b, 1, 3); }
    static V even(V a, V b) noexcept { return __builtin_shufflevector(a, b, 0, 2); }
    static V odd(V a, V b) noexcept { return __builtin_shufflevector(a, b, 1, 3); }
};

// s[2i] = (y[i - 1] + y[i]) / 2 and s[2i + 1] = y[i] for i < n, y[-1] being `previous`, a register
// at a time and the rest one by one; the last input is returned.
template <typename T>
[[gnu::always_inline]] inline T doubled(const T* y, int n, T previous, T* s) noexcept
{
    using P = Pairs<T>;
    using V = typename P::V;
    constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(T));
    V before{};
    before[kLanes - 1] = previous;
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
    {
        V v;
        std::memcpy(&v, y + i, sizeof v);
        const V mid = (P::after(before, v) + v) / T(2);
        const V low = P::lower(mid, v), high = P::upper(mid, v);
        std::memcpy(s + 2 * i, &low, sizeof low);
        std::memcpy(s + 2 * i + kLanes, &high, sizeof high);
        before = v;
    }
    previous = before[kLanes - 1];
    for (; i < n; ++i)
    {
        s[2 * i] = (previous + y[i]) / T(2);
        s[2 * i + 1] = y[i];
        previous = y[i];
    }
    return previous;
}

// s[i] = s[i] / r for i < n in place.
template <typename T>
void divided(T* s, int n, T r) noexcept
{
    ovxcInLanes<T>(n, [&]<typename L>(int i, L) { ovxcStore(s + i, ovxcLoad<L>(s + i) / r); });
}

// {x, y}, on the lowest lanes of a register, the others zero; loads the compiler would otherwise
// follow by a needless clearing of the upper lanes.
inline ovxFloatLanes lowPair(const float* x, const float* y) noexcept
{
    return _mm_unpacklo_ps(_mm_load_ss(x), _mm_load_ss(y));
}

inline ovxDoubleLanes lowPair(const double* x, const double* y) noexcept
{
    return _mm_unpacklo_pd(_mm_load_sd(x), _mm_load_sd(y));
}

// out[i] = (s[2i] + s[2i + 1]) / 2 x gain for i < n, a register at a time and the rest one by one.
template <typename T>
[[gnu::always_inline]] inline void averaged(const T* s, int n, T gain, T* out) noexcept
{
    using P = Pairs<T>;
    using V = typename P::V;
    constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(T));
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
    {
        V a, b;
        std::memcpy(&a, s + 2 * i, sizeof a);
        std::memcpy(&b, s + 2 * i + kLanes, sizeof b);
        const V v = (P::even(a, b) + P::odd(a, b)) / T(2) * gain;
        std::memcpy(out + i, &v, sizeof v);
    }
    for (; i < n; ++i)
        out[i] = (s[2 * i] + s[2 * i + 1]) / T(2) * gain;
}

// One channel's four stages on a whole run of single-precision samples, on the four lanes of one
// vector: the anti-alias filter in lane 0, the decimation in lane 1, stage A's and B's high passes
// in lanes 2 and 3, each after its integrator (on the same lanes of another vector, whose lanes 0
// and 1 idle at zero). Each stage's run is read four samples at a time, turned into the lanes of
// four steps, and their results turned back.
struct WholeRunLanes
{
    ovxcFloatSectionLanes sections;
    __m128 integrators{};
    __m128 leaks{};

    // The four stages' sections and integrators from their locals; all share the integrators' leak.
    template <typename tBIQUAD, typename tFIRSTORDER>
    [[gnu::always_inline]] void take(const tBIQUAD& antiAlias, const tBIQUAD& decimation, const tFIRSTORDER& highPassA,
              const tFIRSTORDER& highPassB, float integratorA, float integratorB, float leak) noexcept
    {
        sections.take(0, antiAlias), sections.take(1, decimation);
        sections.take(2, highPassA), sections.take(3, highPassB);
        integrators = ovxFloatLanes{0.0f, 0.0f, integratorA, integratorB};
        leaks = ovxFloatLanes{0.0f, 0.0f, leak, leak};
    }

    // `count` samples (a multiple of 4) of each stage's run in place of their results.
    template <typename tFLUSH = ovxcInChainFlush>
    [[gnu::always_inline]] void stepRuns(float* a, float* d, float* ia, float* ib, int count,
                                         tFLUSH flush = {}) noexcept
    {
        for (int j = 0; j < count; j += 4)
        {
            __m128 sa = _mm_loadu_ps(a + j), sd = _mm_loadu_ps(d + j);
            __m128 sia = _mm_loadu_ps(ia + j), sib = _mm_loadu_ps(ib + j);
            stepFour(sa, sd, sia, sib, flush);
            _mm_storeu_ps(a + j, sa), _mm_storeu_ps(d + j, sd);
            _mm_storeu_ps(ia + j, sia), _mm_storeu_ps(ib + j, sib);
        }
    }

    // Four samples of each stage's inputs (anti-alias, decimation, stage A's integrator, B's) in
    // place of their results; `flush` is the sections' in-chain flush.
    template <typename tFLUSH>
    [[gnu::always_inline]] void stepFour(__m128& a, __m128& d, __m128& ia, __m128& ib, tFLUSH flush) noexcept
    {
        _MM_TRANSPOSE4_PS(a, d, ia, ib);
        a = stepOne(a, flush), d = stepOne(d, flush), ia = stepOne(ia, flush), ib = stepOne(ib, flush);
        _MM_TRANSPOSE4_PS(a, d, ia, ib);
    }

    template <typename tFLUSH>
    [[gnu::always_inline]] __m128 stepOne(__m128 s, tFLUSH flush) noexcept
    {
        integrators = (integrators + s) * leaks;
        return sections.stepWith(_mm_shuffle_ps(s, integrators, _MM_SHUFFLE(3, 2, 1, 0)), flush);
    }
};

// Frames of a run of the one-channel kernel below: 8, and 4 in a block of fewer than kShortBlock
// frames. The pipeline fills and drains in seven steps a block whatever its length; shorter runs
// halve what that costs, and from 64 frames on they add as much of their own as they save.
constexpr int kOneChannelRun = 8;
constexpr int kShortBlockRun = 4;
constexpr int kShortBlock = 64;

// One channel of single-precision samples on the wide unit, the first tFRAMES x runs frames of a
// block, both tables built. The four recursive stages stay on the lanes of one vector (as in
// WholeRunLanes) from the block's first frame to its last, over short runs, each stage two runs
// behind the one before it: between two recursive stages a run waits a step, in which the bend,
// the scaling, or the bend and its differences take it a register at a time, off the chain the
// recursions wait on. While the pipeline fills and drains, a stage without a run steps on samples
// of no run; its history is taken afresh for its first run and put back after its last.
template <int tFRAMES, typename tDIST, typename tFLUSH>
[[gnu::always_inline]] OVX_TARGET_AVX2 inline void oneChannelOnLanes(tDIST& dist, float* x, int runs, int c,
                                                                      tFLUSH flush) noexcept
{
    using W = ovxcWideLanes<float>;
    using V = W::V;
    constexpr int kFrames = tFRAMES;
    constexpr int kSamples = 2 * kFrames;   // doubled samples of a run
    // A run is doubled at step t, goes through the anti-alias filter at t, its bend at t + 1,
    // stage A's integrator at t + 2, the scaling at t + 3, stage B's integrator at t + 4, its bend
    // at t + 5, the decimation at t + 6 and the averaging at t + 7; it keeps one slot throughout.
    constexpr int kLast = 7;
    constexpr int kSlots = 8;
    static_assert(kSlots > kLast && (kSlots & (kSlots - 1)) == 0);
    alignas(32) float ring[kSlots][kSamples] = {};
    const auto slot = [&ring](int k) { return ring[k & (kSlots - 1)]; };
    using TableA = decltype(dist.m_tableA);
    using TableB = decltype(dist.m_tableB);

    const float r = dist.m_diffA.rateRatio;
    const float gain = dist.m_outputGain;
    auto antiAlias = dist.m_antiAliasFilter.biquadLocal(c);
    auto highPassA = dist.m_diffA.highPass.firstOrderLocal(c);
    auto highPassB = dist.m_diffB.highPass.firstOrderLocal(c);
    auto decimation = dist.m_decimationFilter.biquadLocal(c);
    WholeRunLanes lanes;
    lanes.take(antiAlias, decimation, highPassA, highPassB, dist.m_diffA.integratorState[c],
               dist.m_diffB.integratorState[c], dist.m_diffA.leakShort);
    float previous = dist.m_prevInput[c];
    V rate = W::all(dist.m_diffA.previousInput[c]);
    V excursion = W::all(dist.m_diffB.previousInput[c]);

    for (int t = 0; t < runs + kLast; ++t)
    {
        // Run t - 1 out of the anti-alias filter: the rate of change, bent.
        if (t >= 1 && t - 1 < runs)
        {
            float* s = slot(t - 1);
            for (int j = 0; j < kSamples; j += W::kCount)
            {
                const V v = W::load(s + j);
                W::store(s + j, bentLanes<TableA, float, false>(dist.m_tableA, (v - shiftedIn(v, rate)) * r, r));
                rate = v;
            }
        }
        // Run t - 3 out of stage A's high pass, scaled for stage B's integrator.
        if (t >= 3 && t - 3 < runs)
            for (int j = 0; j < kSamples; j += W::kCount)
                W::store(slot(t - 3) + j, W::load(slot(t - 3) + j) / r);
        // Run t - 5 out of stage B's high pass: the excursion bent, and its differences.
        if (t >= 5 && t - 5 < runs)
        {
            float* s = slot(t - 5);
            for (int j = 0; j < kSamples; j += W::kCount)
            {
                const V z = bentLanes<TableB, float, true>(dist.m_tableB, W::load(s + j), r);
                W::store(s + j, (z - shiftedIn(z, excursion)) * r);
                excursion = z;
            }
        }
        // Run t - 7 out of the decimation, back to the rate: pairs averaged.
        if (t >= kLast)
            averaged(slot(t - kLast), kFrames, gain, x + kFrames * (t - kLast));
        if (t >= runs + kLast - 1)
            break;
        // Run t doubled: each sample preceded by its midpoint with the one before; no run, silence.
        float* in = slot(t);
        if (t < runs)
            previous = doubled(x + kFrames * t, kFrames, previous, in);
        else
            std::memset(in, 0, sizeof ring[0]);

        // A stage's first run: its history as the block found it.
        if (t == 2)
        {
            lanes.sections.take(2, highPassA);
            lanes.integrators[2] = dist.m_diffA.integratorState[c];
        }
        else if (t == 4)
        {
            lanes.sections.take(3, highPassB);
            lanes.integrators[3] = dist.m_diffB.integratorState[c];
        }
        else if (t == 6)
            lanes.sections.take(1, decimation);

        lanes.stepRuns(in, slot(t - 6), slot(t - 2), slot(t - 4), kSamples, flush);

        // A stage's last run: its history back.
        if (t == runs - 1)
            lanes.sections.put(0, antiAlias);
        if (t == runs + 1)
        {
            lanes.sections.put(2, highPassA);
            dist.m_diffA.integratorState[c] = lanes.integrators[2];
        }
        if (t == runs + 3)
        {
            lanes.sections.put(3, highPassB);
            dist.m_diffB.integratorState[c] = lanes.integrators[3];
        }
        if (t == runs + 5)
            lanes.sections.put(1, decimation);
    }
    dist.m_prevInput[c] = previous;
    dist.m_diffA.previousInput[c] = rate[W::kCount - 1];
    dist.m_diffB.previousInput[c] = excursion[W::kCount - 1];
    dist.m_antiAliasFilter.put(antiAlias, c);
    dist.m_diffA.highPass.put(highPassA, c);
    dist.m_diffB.highPass.put(highPassB, c);
    dist.m_decimationFilter.put(decimation, c);
    _mm256_zeroupper();
}

template <int tFRAMES, typename tDIST>
OVX_TARGET_AVX2 void oneChannelOnLanesAvx2(tDIST& dist, float* x, int runs, int c) noexcept
{
    oneChannelOnLanes<tFRAMES>(dist, x, runs, c, ovxcInChainFlush{});
}

template <int tFRAMES, typename tDIST>
OVX_TARGET_AVX512 void oneChannelOnLanesAvx512(tDIST& dist, float* x, int runs, int c) noexcept
{
    oneChannelOnLanes<tFRAMES>(dist, x, runs, c, ovxcClassifiedFlush{});
}

// The one-channel kernel in runs of tFRAMES over the whole runs of n frames; returns the frames
// it took.
template <int tFRAMES, typename tDIST>
int oneChannelRuns(tDIST& dist, float* x, int n, int c) noexcept
{
    const int runs = n / tFRAMES;
    (ovxVectorUnit::useAvx512() ? oneChannelOnLanesAvx512<tFRAMES, tDIST> : oneChannelOnLanesAvx2<tFRAMES, tDIST>)(
        dist, x, runs, c);
    return tFRAMES * runs;
}

// The samples of tCOUNT channels side by side: one channel as its samples, two as pairs of
// samples in a row (channel 0 first) held on the lower lanes of a vector, the others zero.
template <typename T, int tCOUNT>
struct Streams;
template <typename T>
struct Streams<T, 1>
{
    using E = T;
    static E load(const T* s, int j) noexcept { return s[j]; }
    static void store(T* s, int j, E v) noexcept { s[j] = v; }
    static E all(T v) noexcept { return v; }
    static E of(const T* const (&x)[1], int i) noexcept { return x[0][i]; }
    static void put(T* const (&x)[1], int i, E v) noexcept { x[0][i] = v; }
    static E from(const T (&v)[2], int k) noexcept { return v[k]; }
    static void to(E e, T (&v)[2], int k) noexcept { v[k] = e; }
    template <typename tFILTER>
    static auto biquads(const tFILTER& f, int c) noexcept { return f.biquadLocal(c); }
    template <typename tFILTER>
    static auto firstOrders(const tFILTER& f, int c) noexcept { return f.firstOrderLocal(c); }
    template <typename tFILTER, typename tLOCAL>
    static void putBack(tFILTER& f, const tLOCAL& local, int c) noexcept { f.put(local, c); }
};
template <typename T>
struct Streams<T, 2>
{
    using E = typename ovxcLanes<T>::type;
    static E load(const T* s, int j) noexcept
    {
        if constexpr (std::is_same_v<T, float>)
        {
            // Two floats as eight bytes: copied, never read through a double they are not.
            double pair;
            std::memcpy(&pair, s + 2 * j, sizeof pair);
            return _mm_castpd_ps(_mm_load_sd(&pair));
        }
        else
            return _mm_loadu_pd(s + 2 * j);
    }
    static void store(T* s, int j, E v) noexcept
    {
        if constexpr (std::is_same_v<T, float>)
            _mm_storel_pi(reinterpret_cast<__m64*>(s + 2 * j), v);
        else
            _mm_storeu_pd(s + 2 * j, v);
    }
    static E all(T v) noexcept { return E{v, v}; }
    static E of(const T* const (&x)[2], int i) noexcept { return lowPair(x[0] + i, x[1] + i); }
    static void put(T* const (&x)[2], int i, E v) noexcept { x[0][i] = v[0], x[1][i] = v[1]; }
    // Channels k and k + 1 of a field held per channel.
    static E from(const T (&v)[2], int k) noexcept { return E{v[k], v[k + 1]}; }
    static void to(E e, T (&v)[2], int k) noexcept { v[k] = e[0], v[k + 1] = e[1]; }
    template <typename tFILTER>
    static auto biquads(const tFILTER& f, int c) noexcept
    {
        return ovxcTakeSectionPair(f.biquadLocal(c), f.biquadLocal(c + 1));
    }
    template <typename tFILTER>
    static auto firstOrders(const tFILTER& f, int c) noexcept
    {
        return ovxcTakeSectionPair(f.firstOrderLocal(c), f.firstOrderLocal(c + 1));
    }
    template <typename tFILTER, typename tLOCAL>
    static void putBack(tFILTER& f, const tLOCAL& pair, int c) noexcept
    {
        if constexpr (requires { pair.c0; })
            ovxcPutBiquadPair(pair, f, c, f, c + 1);
        else
        {
            auto p = f.firstOrderLocal(c), q = f.firstOrderLocal(c + 1);
            ovxcPutSectionPair(pair, p, q);
            f.put(p, c), f.put(q, c + 1);
        }
    }
};

// s[j] = (s[j] - s[j - 1]) x r over the samples of streams side by side, s[-1] being `before`;
// the last input is returned.
template <typename S, typename T>
typename S::E differencesOf(T* s, int count, typename S::E before, T r) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        const typename S::E v = S::load(s, j);
        S::store(s, j, (v - before) * r);
        before = v;
    }
    return before;
}

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
void speaker_dist<tFLOAT, tQUALITYMODE>::bendRateOfChange(T* s, int count, int c) noexcept
{
    const T r = m_diffA.rateRatio;
    m_diffA.previousInput[c] = differences(s, count, m_diffA.previousInput[c], r);
    bend<false>(m_tableA, s, count, r);
}

template <typename tFLOAT, int tQUALITYMODE>
void speaker_dist<tFLOAT, tQUALITYMODE>::bendExcursion(T* s, int count, int c) noexcept
{
    const T r = m_diffA.rateRatio;
    bend<true>(m_tableB, s, count, r);
    m_diffB.previousInput[c] = differences(s, count, m_diffB.previousInput[c], r);
}

template <typename tFLOAT, int tQUALITYMODE>
void speaker_dist<tFLOAT, tQUALITYMODE>::processBlock(T* x, int n, int channel) noexcept
{
    T* const streams[1] = {x};
    processStreams<1>(streams, n, channel);
}

template <typename tFLOAT, int tQUALITYMODE>
void speaker_dist<tFLOAT, tQUALITYMODE>::processPair(T* left, T* right, int n) noexcept
{
    T* const streams[2] = {left, right};
    processStreams<2>(streams, n, 0);
}

template <typename tFLOAT, int tQUALITYMODE>
template <int tCOUNT>
void speaker_dist<tFLOAT, tQUALITYMODE>::processStreams(T* const (&x)[tCOUNT], int n, int firstChannel) noexcept
{
    if (n <= 0)
        return;
    // One channel in single precision on the wide unit: its own kernel, the frames after its last
    // whole run one by one.
    if constexpr (tCOUNT == 1 && std::is_same_v<T, float>)
        if (n >= kShortBlockRun && ovxVectorUnit::useAvx2() && m_tableA.hasTable(0) && m_tableB.hasTable(0) &&
            m_diffA.rateRatio > T(0))
        {
            const int done = n < kShortBlock ? oneChannelRuns<kShortBlockRun>(*this, x[0], n, firstChannel)
                                              : oneChannelRuns<kOneChannelRun>(*this, x[0], n, firstChannel);
            for (int i = done; i < n; ++i)
                x[0][i] = process(x[0][i], firstChannel);
            return;
        }
    using S = Streams<T, tCOUNT>;
    using E = typename S::E;
    const int c = firstChannel;
    const T r = m_diffA.rateRatio;
    const T leak = m_diffA.leakShort;
    const T gain = m_outputGain;
    // The doubled stream goes through four recursions (the anti-alias filter, stage A's
    // integrator with its high pass, stage B's, the decimation filter), each a chain of dependent
    // steps, and two bends without recursion between them. The work goes in runs, each stage a
    // step behind the one before: at step t the bends take runs t - 1 (filtered a step before)
    // and t - 3 (integrated a step before) in passes of their own, then run t meets the
    // anti-alias filter while run t - 1 meets stage A's integrator, run t - 2 stage B's and
    // run t - 3 the decimation, in one loop, so the processor works on the four chains at once
    // and no sample waits long for the one before it in its own chain. One channel on a step with
    // all four runs whole puts its four stages on the four lanes of one vector in single
    // precision, and in double precision the two biquads on the lanes of one vector and the two
    // integrators on another; two channels go side by side on the lanes of every step. Each run
    // in flight keeps its samples (both channels' in turn, for two) in one of four buffers.
    constexpr int kRun = 32;
    constexpr int kInFlight = 4;
    T stream[kInFlight][tCOUNT * 2 * kRun];
    const int runs = (n + kRun - 1) / kRun;
    // Doubled samples of run k (none outside the block).
    const auto length = [&](int k) { return k < 0 || k >= runs ? 0 : 2 * (n - k * kRun < kRun ? n - k * kRun : kRun); };
    const auto buffer = [&](int k) { return stream[(k + kInFlight) % kInFlight]; };

    auto antiAlias = S::biquads(m_antiAliasFilter, c);
    auto highPassA = S::firstOrders(m_diffA.highPass, c);
    auto highPassB = S::firstOrders(m_diffB.highPass, c);
    auto decimation = S::biquads(m_decimationFilter, c);
    E integratorA = S::from(m_diffA.integratorState, c);
    E integratorB = S::from(m_diffB.integratorState, c);
    E previous = S::from(m_prevInput, c);
    E bentRate = S::from(m_diffA.previousInput, c);
    E bentExcursion = S::from(m_diffB.previousInput, c);
    const E leaks = S::all(leak);
    typename ovxcLanes<T>::type leakLanes;
    for (int k = 0; k < ovxcLanes<T>::kCount; ++k)
        leakLanes[k] = leak;
    for (int t = 0; t < runs + kInFlight - 1; ++t)
    {
        T* __restrict a = buffer(t);
        T* __restrict ia = buffer(t - 1);
        T* __restrict ib = buffer(t - 2);
        T* __restrict d = buffer(t - 3);
        const int lengths[4] = {length(t), length(t - 1), length(t - 2), length(t - 3)};

        // Run t doubled: each sample preceded by its midpoint with the one before.
        if constexpr (tCOUNT == 1)
        {
            if (lengths[0] > 0)
                previous = doubled(x[0] + t * kRun, lengths[0] / 2, previous, a);
        }
        else
            for (int i = 0; i < lengths[0] / 2; ++i)
            {
                const E v = S::of(x, t * kRun + i);
                S::store(a, 2 * i, (previous + v) / T(2));
                S::store(a, 2 * i + 1, v);
                previous = v;
            }

        // Runs t - 1 (out of the anti-alias filter a step ago) and t - 3 (out of stage B's
        // integrator) through their bends, the rate of change and the excursion's differences
        // taken stream by stream, the bends sample by sample over all of them.
        if constexpr (tCOUNT == 1)
        {
            bendRateOfChange(ia, lengths[1], c);
            bendExcursion(d, lengths[3], c);
        }
        else
        {
            bentRate = differencesOf<S>(ia, lengths[1], bentRate, r);
            bend<false>(m_tableA, ia, tCOUNT * lengths[1], r);
            bend<true>(m_tableB, d, tCOUNT * lengths[3], r);
            bentExcursion = differencesOf<S>(d, lengths[3], bentExcursion, r);
        }
        // Run t - 2 scaled for stage B's integrator.
        divided(ib, tCOUNT * lengths[2], r);

        // The stages in tSTAGES (bit 0 the anti-alias filter, 1 and 2 the integrators of stages
        // A and B, 3 the decimation) side by side over [from, to).
        const auto together = [&]<int tSTAGES>(int from, int to) {
            for (int j = from; j < to; ++j)
            {
                if constexpr ((tSTAGES & 1) != 0)
                    S::store(a, j, antiAlias.step(S::load(a, j)));
                if constexpr ((tSTAGES & 2) != 0)
                {
                    integratorA = (integratorA + S::load(ia, j)) * leaks;
                    S::store(ia, j, highPassA.step(integratorA));
                }
                if constexpr ((tSTAGES & 4) != 0)
                {
                    integratorB = (integratorB + S::load(ib, j)) * leaks;
                    S::store(ib, j, highPassB.step(integratorB));
                }
                if constexpr ((tSTAGES & 8) != 0)
                    S::store(d, j, decimation.step(S::load(d, j)));
            }
        };
        // Only the last run is short: the runs meet over the shortest, the rest goes alone.
        int common = 2 * kRun;
        int present = 0;
        for (int k = 0; k < 4; ++k)
            if (lengths[k] > 0)
            {
                present |= 1 << k;
                common = std::min(common, lengths[k]);
            }
        // Whole runs of every stage go on wider lanes: one channel's in either precision, two
        // channels' in single precision (four floats to a vector).
        constexpr bool kWholeRunsOnLanes = tCOUNT == 1 || std::is_same_v<T, float>;
        if (kWholeRunsOnLanes && present == 15 && common == 2 * kRun)
        {
            if constexpr (tCOUNT == 2 && std::is_same_v<T, float>)
            {
                // Both channels' stages on a whole run, four lanes a vector: the anti-alias
                // filter of channels 0 and 1, then the decimation's; the integrators with their
                // high passes, stage A's and then B's.
                using W = ovxFloatLanes;
                const auto joined = [](W& both, const W& low, const W& high) {
                    both = __builtin_shufflevector(low, high, 0, 1, 4, 5);
                };
                // The pairs' other lanes keep what they held (1 in a section, see ovxcHoldLane).
                const auto parted = [](const W& both, W& low, W& high) {
                    low = __builtin_shufflevector(both, low, 0, 1, 6, 7);
                    high = __builtin_shufflevector(both, high, 2, 3, 6, 7);
                };
                decltype(antiAlias) filters;
                decltype(highPassA) firstOrders;
                decltype(antiAlias)::withFields(filters, joined, antiAlias, decimation);
                decltype(highPassA)::withFields(firstOrders, joined, highPassA, highPassB);
                W integrators;
                joined(integrators, integratorA, integratorB);
                for (int j = 0; j < 2 * kRun; ++j)
                {
                    const W p = filters.step(ovxcEntryPairs(a + 2 * j, d + 2 * j));
                    _mm_storel_pi(reinterpret_cast<__m64*>(a + 2 * j), p);
                    _mm_storeh_pi(reinterpret_cast<__m64*>(d + 2 * j), p);
                    integrators = (integrators + ovxcEntryPairs(ia + 2 * j, ib + 2 * j)) * leakLanes;
                    const W h = firstOrders.step(integrators);
                    _mm_storel_pi(reinterpret_cast<__m64*>(ia + 2 * j), h);
                    _mm_storeh_pi(reinterpret_cast<__m64*>(ib + 2 * j), h);
                }
                decltype(antiAlias)::withFields(filters, parted, antiAlias, decimation);
                decltype(highPassA)::withFields(firstOrders, parted, highPassA, highPassB);
                parted(integrators, integratorA, integratorB);
            }
            else if constexpr (tCOUNT == 1 && std::is_same_v<T, float>)
            {
                WholeRunLanes lanes;
                lanes.take(antiAlias, decimation, highPassA, highPassB, integratorA, integratorB, leak);
                lanes.stepRuns(a, d, ia, ib, 2 * kRun);
                lanes.sections.put(0, antiAlias), lanes.sections.put(1, decimation);
                lanes.sections.put(2, highPassA), lanes.sections.put(3, highPassB);
                integratorA = lanes.integrators[2];
                integratorB = lanes.integrators[3];
            }
            else if constexpr (tCOUNT == 1)
            {
                // Every stage on a whole run: the two biquads (the anti-alias filter in lane 0,
                // the decimation in lane 1) step on the lanes of one vector, the two integrators
                // with their high passes (stage A in lane 0, B in lane 1) on another, each lane as
                // its own stage's single step.
                using W = typename ovxcLanes<T>::type;
                auto filters = ovxcTakeSectionPair(antiAlias, decimation);
                auto highPasses = ovxcTakeSectionPair(highPassA, highPassB);
                W integrators = {integratorA, integratorB};
                for (int j = 0; j < 2 * kRun; ++j)
                {
                    W p = lowPair(a + j, d + j);
                    p = filters.step(p);
                    a[j] = p[0];
                    d[j] = p[1];
                    const W q = lowPair(ia + j, ib + j);
                    integrators = (integrators + q) * leakLanes;
                    const W h = highPasses.step(integrators);
                    ia[j] = h[0];
                    ib[j] = h[1];
                }
                ovxcPutSectionPair(filters, antiAlias, decimation);
                ovxcPutSectionPair(highPasses, highPassA, highPassB);
                integratorA = integrators[0];
                integratorB = integrators[1];
            }
        }
        else
        {
            [&]<int... tM>(std::integer_sequence<int, tM...>) {
                ((present == tM ? together.template operator()<tM>(0, common) : void()), ...);
            }(std::make_integer_sequence<int, 16>{});
        }
        together.template operator()<1>(common, lengths[0]);
        together.template operator()<2>(common, lengths[1]);
        together.template operator()<4>(common, lengths[2]);
        together.template operator()<8>(common, lengths[3]);

        // Run t - 3 back to the rate: pairs averaged.
        if constexpr (tCOUNT == 1)
        {
            if (lengths[3] > 0)
                averaged(d, lengths[3] / 2, gain, x[0] + (t - 3) * kRun);
        }
        else
            for (int i = 0; i < lengths[3] / 2; ++i)
                S::put(x, (t - 3) * kRun + i, (S::load(d, 2 * i) + S::load(d, 2 * i + 1)) / T(2) * gain);
    }
    S::to(previous, m_prevInput, c);
    if constexpr (tCOUNT == 2)
    {
        S::to(bentRate, m_diffA.previousInput, c);
        S::to(bentExcursion, m_diffB.previousInput, c);
    }
    S::putBack(m_antiAliasFilter, antiAlias, c);
    S::putBack(m_diffA.highPass, highPassA, c);
    S::putBack(m_diffB.highPass, highPassB, c);
    S::putBack(m_decimationFilter, decimation, c);
    S::to(integratorA, m_diffA.integratorState, c);
    S::to(integratorB, m_diffB.integratorState, c);
}

template class speaker_dist<float, 0>;
template class speaker_dist<double, 1>;
