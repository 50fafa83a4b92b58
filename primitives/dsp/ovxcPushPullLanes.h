#pragma once
// Several push-pull output pairs (ovxcTube3 of the push-pull circuit kind) that take the same two
// inputs and supply level, stepped side by side: one pair a lane of a 16-byte vector (four pairs a
// group in single precision, two in double), the pairs' filters on the lanes and the table reads
// lane by lane as the pair's own. For AVX2 kernels, 32-byte vectors: of doubles (tLANES =
// ovxDoubleWideLanes, four pairs a group), or of floats (ovxFloatWideLanes), where the two halves'
// pre-emphasis and table reads of four pairs share one vector (lanes 0-3 the positive halves, 4-7
// the negative ones) and the plate filters run on 16-byte lanes. Each lane gives the bits of the
// pair's processPushPull, and the filter histories put back are the ones that processPushPull leaves.
//
// Use: take() copies one channel slot's sections of the pairs (after any configure), step() runs
// one sample (stepWide() on the 32-byte lanes, where the processor has AVX2), put() writes the
// histories back. Audio thread; no allocation.

#include "ovxVectorUnit.h"
#include "ovxcGenfilter.h"
#include "ovxcTube3.h"

#include <immintrin.h>

#include <cstdint>
#include <limits>
#include <type_traits>

// Four doubles or eight floats in a 32-byte register, for stepWide (built for AVX2).
typedef double ovxDoubleWideLanes __attribute__((vector_size(32)));
typedef float ovxFloatWideLanes __attribute__((vector_size(32)));
// Their lanes as whole numbers.
typedef std::int32_t ovxcWideWhole8 __attribute__((vector_size(32)));
typedef std::int32_t ovxcWideWhole4 __attribute__((vector_size(16)));

// The 32-byte lanes pass from the helpers below that are built for the baseline to the AVX2 ones
// only inside stepWide, which inlines them all (flatten): no call with them crosses the two ABIs,
// which g++ warns of at each such call as written.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

template <typename tFLOAT, int tQUALITYMODE, int tPAIRS, typename tLANES = typename ovxcLanes<tFLOAT>::type>
class ovxcPushPullLanes
{
public:
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;
    using Filter = typename Tube::Filter;
    using Lanes = tLANES;
    static constexpr int kLanes = static_cast<int>(sizeof(Lanes) / sizeof(tFLOAT));
    // The halves of a pair on two lanes of one vector (floats on 32-byte lanes), or each half's
    // sections on a vector of its own.
    static constexpr bool kSplit = std::is_same_v<tFLOAT, float> && sizeof(Lanes) == 32;
    static constexpr int kPairLanes = kSplit ? kLanes / 2 : kLanes;   // pairs a group
    static constexpr int kGroups = (tPAIRS + kPairLanes - 1) / kPairLanes;
    // The lanes of the plate filters (air, coupling, de-emphasis): one pair a lane.
    using PlateLanes = std::conditional_t<kSplit, ovxFloatLanes, Lanes>;

    // True when every pair is of the push-pull kind, the only one the lanes run.
    static bool runs(const Tube* pairs) noexcept
    {
        for (int k = 0; k < tPAIRS; ++k)
            if (pairs[k].m_circuitKind != OVX_TUBE_PUSH_PULL)
                return false;
        return true;
    }

    // Copies the sections of channel slot c of pairs[0 .. tPAIRS - 1] and where their tables are
    // read; the spare lanes are sections of zeros on a table of zeros (they give +0 throughout).
    void take(Tube* pairs, int c) noexcept
    {
        m_pairs = pairs;
        m_channel = c;
        for (Group& g : m_groups)
        {
            g = Group{};
            for (int t = 0; t < 2; ++t)
                for (int lane = 0; lane < kLanes; ++lane)
                    g.table[t][lane] = kZeros;
        }
        for (int k = 0; k < tPAIRS; ++k)
        {
            Group& g = m_groups[k / kPairLanes];
            const int lane = k % kPairLanes;
            Tube& tube = pairs[k];
            takeLane(g.preEmphasis[0], lane, tube.m_preEmphasis[0].biquadLocal(c));
            if constexpr (kSplit)
                takeLane(g.preEmphasis[0], lane + kPairLanes, tube.m_preEmphasis[1].biquadLocal(c));
            else
                takeLane(g.preEmphasis[1], lane, tube.m_preEmphasis[1].biquadLocal(c));
            takeLane(g.air, lane, tube.m_airFilter.biquadLocal(c));
            takeLane(g.coupling, lane, tube.m_couplingFilter.firstOrderLocal(c));
            takeLane(g.deEmphasis, lane, tube.m_deEmphasis[0].biquadLocal(c));
            // The grid side's lanes: the pair's one, and in the split form its negative half's too.
            for (int grid = lane; grid < kLanes; grid += kPairLanes)
            {
                g.restBiasShift[grid] = tube.m_restBiasShift;
                g.invStep[grid] = tube.m_tables.m_invStep;
                for (int t = 0; t < 2; ++t)
                {
                    const tFLOAT* table = tube.m_tables.table(t);
                    const int index = tube.m_anchor[t][c].index;
                    // A table that is not there, or an anchor outside it, leaves the reads to the pair.
                    if (table == nullptr || index < 0 || index >= kSize - 1)
                    {
                        g.direct[t] = false;
                        continue;
                    }
                    g.table[t][grid] = table;
                    g.index[t][grid] = tFLOAT(index);
                    g.offset[t][grid] = tube.m_anchor[t][c].offset;
                    g.base[t][grid] = table[index];
                }
                if (!kSplit)
                    break;
            }
        }
    }

    // Writes the histories back into the pairs take() copied them from.
    void put() noexcept
    {
        for (int k = 0; k < tPAIRS; ++k)
        {
            const Group& g = m_groups[k / kPairLanes];
            const int lane = k % kPairLanes;
            Tube& t = m_pairs[k];
            putLane(g.preEmphasis[0], lane, t.m_preEmphasis[0]);
            if constexpr (kSplit)
                putLane(g.preEmphasis[0], lane + kPairLanes, t.m_preEmphasis[1]);
            else
                putLane(g.preEmphasis[1], lane, t.m_preEmphasis[1]);
            putLane(g.air, lane, t.m_airFilter);
            putLane(g.coupling, lane, t.m_couplingFilter);
            putLane(g.deEmphasis, lane, t.m_deEmphasis[0]);
        }
    }

    // out[k] = pairs[k].processPushPull(a, b, s, c) for every pair, in bits.
    [[gnu::always_inline]] void step(tFLOAT a, tFLOAT b, tFLOAT s, tFLOAT (&out)[tPAIRS]) noexcept
    {
        // Every lane a, b, s or 1 - s (x - +0 is x itself, -0 and NaN included).
        const Lanes aLanes = a - Lanes{};
        const Lanes bLanes = b - Lanes{};
        const PlateLanes sLanes = s - PlateLanes{};
        const PlateLanes restLanes = (tFLOAT(1) - s) - PlateLanes{};
#pragma GCC unroll 2
        for (int group = 0; group < kGroups; ++group)
        {
            Group& g = m_groups[group];
            PlateLanes d0;
            PlateLanes d1;
            if constexpr (kSplit)
            {
                // Lanes 0-3 a, 4-7 b through the pre-emphasis and the tables; each half's reads
                // then meet lane by lane.
                const Lanes ab = __builtin_shufflevector(aLanes, bLanes, 0, 1, 2, 3, 12, 13, 14, 15);
                Lanes q;
                stepSection(g.preEmphasis[0], ab, q);
                q = (q + g.restBiasShift) * g.invStep;
                Lanes q0, q1;
                near(g, group, 0, q, q0);
                near(g, group, 1, q, q1);
                d0 = __builtin_shufflevector(q0, q0, 0, 1, 2, 3) - __builtin_shufflevector(q0, q0, 4, 5, 6, 7);
                d1 = __builtin_shufflevector(q1, q1, 0, 1, 2, 3) - __builtin_shufflevector(q1, q1, 4, 5, 6, 7);
            }
            else
            {
                Lanes p;
                Lanes n;
                stepSection(g.preEmphasis[0], aLanes, p);
                stepSection(g.preEmphasis[1], bLanes, n);
                p = (p + g.restBiasShift) * g.invStep;
                n = (n + g.restBiasShift) * g.invStep;
                Lanes p0, n0, p1, n1;
                near(g, group, 0, p, p0);
                near(g, group, 0, n, n0);
                near(g, group, 1, p, p1);
                near(g, group, 1, n, n1);
                d0 = p0 - n0;
                d1 = p1 - n1;
            }
            PlateLanes z;
            stepSection(g.air, sLanes * d0 + restLanes * d1, z);
            stepSection(g.coupling, PlateLanes(z), z);
            stepSection(g.deEmphasis, PlateLanes(z), z);
            for (int lane = 0; lane < kPairLanes && group * kPairLanes + lane < tPAIRS; ++lane)
                out[group * kPairLanes + lane] = -z[lane];
        }
    }

    // step() built for AVX2 with every step it takes inlined: the form for 32-byte lanes, which only
    // an AVX2 processor runs.
    OVX_TARGET_AVX2 __attribute__((flatten)) void stepWide(tFLOAT a, tFLOAT b, tFLOAT s, tFLOAT (&out)[tPAIRS]) noexcept
    {
        step(a, b, s, out);
    }

private:
    using BiquadLanes = typename Filter::template BiquadLocalOf<Lanes>;
    using PlateBiquad = typename Filter::template BiquadLocalOf<PlateLanes>;
    using PlateFirstOrder = typename Filter::template FirstOrderLocalOf<PlateLanes>;
    static constexpr int kSize = Tube::Tables::kSize;
    static constexpr tFLOAT kZeros[2] = {};

    struct Group
    {
        BiquadLanes preEmphasis[2]{};   // the split form holds both halves in the first
        PlateBiquad air{};
        PlateFirstOrder coupling{};
        PlateBiquad deEmphasis{};
        Lanes restBiasShift{};
        Lanes invStep{};
        // Per table: each lane's entries, its anchor (index, offset) and the entry there.
        const tFLOAT* table[2][kLanes]{};
        Lanes index[2]{};   // as numbers
        Lanes offset[2]{};
        Lanes base[2]{};
        bool direct[2] = {true, true};
    };

    // tableNear(t, c, drive) of every pair of the group, lane by lane. The lanes take the path
    // of lookupNearRelative that reads the table between the anchor's neighbours (the position
    // within the table, its whole steps taken off as std::floor takes them: below 2^23 in
    // magnitude the truncation less one step where it lies above); when any lane would leave
    // that path, each pair reads its own.
    [[gnu::always_inline]] void near(const Group& g, int group, int t, const Lanes& drive, Lanes& out) const noexcept
    {
        if (g.direct[t])
        {
            const Lanes r = g.offset[t] + drive;
            const Lanes within = both(less((-tFLOAT(kSize) - Lanes{}), r), less(r, (tFLOAT(kSize) - Lanes{})));   // not NaN
            const Lanes safe = both(within, r);
            const Lanes truncated = truncate(safe);
            const Lanes whole = truncated - both(less(safe, truncated), (tFLOAT(1) - Lanes{}));
            // The whole steps taken off: none for a position in [0, 1) (where r - +0 is r itself,
            // -0 included), the floor elsewhere.
            const Lanes unit = both(notLess(r, Lanes{}), less(r, (tFLOAT(1) - Lanes{})));
            const Lanes taken = bothNot(unit, whole);
            const Lanes f = r - taken;
            const Lanes entry = g.index[t] + taken;   // whole numbers, exact
            const Lanes inside =
                both(within, both(notLess(entry, Lanes{}), less(entry, (tFLOAT(kSize - 1) - Lanes{}))));
            if (allSet(inside))
            {
                Lanes at{};
                Lanes next{};
#pragma GCC unroll 8
                for (int lane = 0; lane < kLanes; ++lane)
                    if (group * kPairLanes + lane % kPairLanes < tPAIRS)
                    {
                        const tFLOAT* e = g.table[t][lane] + static_cast<int>(entry[lane]);
                        at[lane] = e[0];
                        next[lane] = e[1];
                    }
                out = (at - g.base[t]) + f * (next - at);
                return;
            }
        }
        out = Lanes{};
        for (int lane = 0; lane < kLanes; ++lane)
            if (group * kPairLanes + lane % kPairLanes < tPAIRS)
                out[lane] = m_pairs[group * kPairLanes + lane % kPairLanes].tableNear(t, m_channel, drive[lane]);
    }

    // A section's step: its own on 16-byte lanes; on 32-byte lanes the same sums, left to right,
    // and the same flush, built for AVX2.
    template <typename tSECTION, typename V>
    [[gnu::always_inline]] static void stepSection(tSECTION& section, const V& x, V& y) noexcept
    {
        if constexpr (sizeof(V) == 32)
            y = wideStep(section, x);
        else
            y = section.step(x);
    }

    template <typename tSECTION, typename V>
    OVX_TARGET_AVX2 static V wideStep(tSECTION& f, V x) noexcept
    {
        V y;
        if constexpr (requires { f.h2; })
        {
            y = wideFlush(f.c0 * x + f.c1 * f.h1 + f.c2 * f.h2 - f.c3 * f.o1 - f.c4 * f.o2);
            f.h2 = f.h1;
            f.o2 = f.o1;
        }
        else
            y = wideFlush(f.g0 * x + f.g1 * f.h1 + f.p * f.o1);
        f.h1 = x;
        f.o1 = y;
        return y;
    }

    // ovxFlushTinyInChain on 32-byte lanes: the bits of ovxFlushTiny in every lane.
    OVX_TARGET_AVX2 static ovxFloatWideLanes wideFlush(ovxFloatWideLanes y) noexcept
    {
        const __m256 magnitude = _mm256_and_ps(y, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
        const __m256 tiny = _mm256_cmp_ps(magnitude, _mm256_set1_ps(std::numeric_limits<float>::min()), _CMP_LT_OQ);
        const __m256 positiveZero = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_castps_si256(y), _mm256_setzero_si256()));
        if (__builtin_expect(_mm256_movemask_ps(_mm256_andnot_ps(positiveZero, tiny)) != 0, 0))
            return _mm256_andnot_ps(tiny, y);
        return y;
    }
    OVX_TARGET_AVX2 static ovxDoubleWideLanes wideFlush(ovxDoubleWideLanes y) noexcept
    {
        const __m256d magnitude = _mm256_and_pd(y, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll)));
        const __m256d tiny = _mm256_cmp_pd(magnitude, _mm256_set1_pd(0x1p-1021), _CMP_LT_OQ);
        const __m256d positiveZero =
            _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_castpd_si256(y), _mm256_setzero_si256()));
        if (__builtin_expect(_mm256_movemask_pd(_mm256_andnot_pd(positiveZero, tiny)) != 0, 0))
            return _mm256_andnot_pd(tiny, y);
        return y;
    }

    // Lane masks (all ones or zero, as the compare instructions leave them) and their uses.
    static ovxFloatLanes less(ovxFloatLanes a, ovxFloatLanes b) noexcept { return _mm_cmplt_ps(a, b); }
    static ovxDoubleLanes less(ovxDoubleLanes a, ovxDoubleLanes b) noexcept { return _mm_cmplt_pd(a, b); }
    static ovxFloatLanes notLess(ovxFloatLanes a, ovxFloatLanes b) noexcept { return _mm_cmpge_ps(a, b); }
    static ovxDoubleLanes notLess(ovxDoubleLanes a, ovxDoubleLanes b) noexcept { return _mm_cmpge_pd(a, b); }
    static ovxFloatLanes both(ovxFloatLanes m, ovxFloatLanes v) noexcept { return _mm_and_ps(m, v); }
    static ovxDoubleLanes both(ovxDoubleLanes m, ovxDoubleLanes v) noexcept { return _mm_and_pd(m, v); }
    static ovxFloatLanes bothNot(ovxFloatLanes m, ovxFloatLanes v) noexcept { return _mm_andnot_ps(m, v); }
    static ovxDoubleLanes bothNot(ovxDoubleLanes m, ovxDoubleLanes v) noexcept { return _mm_andnot_pd(m, v); }
    // Toward zero to a whole number, for lanes below 2^31 in magnitude.
    static ovxFloatLanes truncate(ovxFloatLanes v) noexcept { return _mm_cvtepi32_ps(_mm_cvttps_epi32(v)); }
    static ovxDoubleLanes truncate(ovxDoubleLanes v) noexcept { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(v)); }
    static bool allSet(ovxFloatLanes m) noexcept { return _mm_movemask_ps(m) == 0xF; }
    static bool allSet(ovxDoubleLanes m) noexcept { return _mm_movemask_pd(m) == 0x3; }
    // The same on 32-byte lanes of either kind, for stepWide.
    typedef std::int64_t WideBits __attribute__((vector_size(32)));
    template <int tPREDICATE, typename V>
    OVX_TARGET_AVX2 static V compare(V a, V b) noexcept
    {
        if constexpr (std::is_same_v<V, ovxFloatWideLanes>)
            return _mm256_cmp_ps(a, b, tPREDICATE);
        else
            return _mm256_cmp_pd(a, b, tPREDICATE);
    }
    template <typename V, typename = std::enable_if_t<sizeof(V) == 32>>
    OVX_TARGET_AVX2 static V less(V a, V b) noexcept { return compare<_CMP_LT_OQ>(a, b); }
    template <typename V, typename = std::enable_if_t<sizeof(V) == 32>>
    OVX_TARGET_AVX2 static V notLess(V a, V b) noexcept { return compare<_CMP_GE_OQ>(a, b); }
    template <typename V, typename = std::enable_if_t<sizeof(V) == 32>>
    OVX_TARGET_AVX2 static V both(V m, V v) noexcept
    {
        return reinterpret_cast<V>(reinterpret_cast<WideBits>(m) & reinterpret_cast<WideBits>(v));
    }
    template <typename V, typename = std::enable_if_t<sizeof(V) == 32>>
    OVX_TARGET_AVX2 static V bothNot(V m, V v) noexcept
    {
        return reinterpret_cast<V>(~reinterpret_cast<WideBits>(m) & reinterpret_cast<WideBits>(v));
    }
    template <typename V, typename = std::enable_if_t<sizeof(V) == 32>>
    OVX_TARGET_AVX2 static V truncate(V v) noexcept
    {
        using Whole = std::conditional_t<std::is_same_v<V, ovxFloatWideLanes>, ovxcWideWhole8, ovxcWideWhole4>;
        return __builtin_convertvector(__builtin_convertvector(v, Whole), V);
    }
    template <typename V, typename = std::enable_if_t<sizeof(V) == 32>>
    OVX_TARGET_AVX2 static bool allSet(V m) noexcept
    {
        return _mm256_testc_si256(reinterpret_cast<__m256i>(m), _mm256_set1_epi32(-1)) != 0;
    }

    template <typename tSECTION, typename tLOCAL>
    static void takeLane(tSECTION& lanes, int lane, const tLOCAL& local) noexcept
    {
        tLOCAL::withFields(lanes, [lane](auto& l, tFLOAT v) { l[lane] = v; }, local);
    }

    template <typename tSECTION>
    void putLane(const tSECTION& lanes, int lane, Filter& filter) const noexcept
    {
        using Local = typename tSECTION::template Rebind<tFLOAT>;
        Local local{};
        Local::withFields(lanes, [lane](const auto& l, tFLOAT& v) { v = l[lane]; }, local);
        filter.put(local, m_channel);
    }

    Group m_groups[kGroups];
    Tube* m_pairs = nullptr;
    int m_channel = 0;
};

#pragma GCC diagnostic pop
