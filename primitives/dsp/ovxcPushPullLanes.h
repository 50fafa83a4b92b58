#pragma once
// Several push-pull output pairs (ovxcTube3 of the push-pull circuit kind) that take the same two
// inputs and supply level, stepped side by side: one pair a lane of a 16-byte vector (four pairs a
// group in single precision, two in double) or, for AVX2 kernels, of a 32-byte vector of doubles
// (tLANES = ovxDoubleWideLanes: four pairs a group), the pairs' filters on the lanes and the table
// reads lane by lane as the pair's own. Each lane gives the bits of the pair's processPushPull, and
// the filter histories put back are the ones that processPushPull leaves.
//
// Use: take() copies one channel slot's sections of the pairs (after any configure), step() runs
// one sample (stepWide() on the 32-byte lanes, where the processor has AVX2), put() writes the
// histories back. Audio thread; no allocation.

#include "ovxVectorUnit.h"
#include "ovxcGenfilter.h"
#include "ovxcTube3.h"

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

// Four lanes of doubles in a 32-byte register, for stepWide (built for AVX2).
typedef double ovxDoubleWideLanes __attribute__((vector_size(32)));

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
    static constexpr int kGroups = (tPAIRS + kLanes - 1) / kLanes;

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
            Group& g = m_groups[k / kLanes];
            const int lane = k % kLanes;
            Tube& tube = pairs[k];
            takeLane(g.preEmphasis[0], lane, tube.m_preEmphasis[0].biquadLocal(c));
            takeLane(g.preEmphasis[1], lane, tube.m_preEmphasis[1].biquadLocal(c));
            takeLane(g.air, lane, tube.m_airFilter.biquadLocal(c));
            takeLane(g.coupling, lane, tube.m_couplingFilter.firstOrderLocal(c));
            takeLane(g.deEmphasis, lane, tube.m_deEmphasis[0].biquadLocal(c));
            g.restBiasShift[lane] = tube.m_restBiasShift;
            g.invStep[lane] = tube.m_tables.m_invStep;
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
                g.table[t][lane] = table;
                g.index[t][lane] = tFLOAT(index);
                g.offset[t][lane] = tube.m_anchor[t][c].offset;
                g.base[t][lane] = table[index];
            }
        }
    }

    // Writes the histories back into the pairs take() copied them from.
    void put() noexcept
    {
        for (int k = 0; k < tPAIRS; ++k)
        {
            const Group& g = m_groups[k / kLanes];
            const int lane = k % kLanes;
            Tube& t = m_pairs[k];
            putLane(g.preEmphasis[0], lane, t.m_preEmphasis[0]);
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
        const Lanes sLanes = s - Lanes{};
        const Lanes restLanes = (tFLOAT(1) - s) - Lanes{};
#pragma GCC unroll 2
        for (int group = 0; group < kGroups; ++group)
        {
            Group& g = m_groups[group];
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
            const Lanes d0 = p0 - n0;
            const Lanes d1 = p1 - n1;
            Lanes z;
            stepSection(g.air, sLanes * d0 + restLanes * d1, z);
            stepSection(g.coupling, Lanes(z), z);
            stepSection(g.deEmphasis, Lanes(z), z);
            for (int lane = 0; lane < kLanes && group * kLanes + lane < tPAIRS; ++lane)
                out[group * kLanes + lane] = -z[lane];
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
    using FirstOrderLanes = typename Filter::template FirstOrderLocalOf<Lanes>;
    static constexpr int kSize = Tube::Tables::kSize;
    static constexpr tFLOAT kZeros[2] = {};

    struct Group
    {
        BiquadLanes preEmphasis[2]{};
        BiquadLanes air{};
        FirstOrderLanes coupling{};
        BiquadLanes deEmphasis{};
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
#pragma GCC unroll 4
                for (int lane = 0; lane < kLanes; ++lane)
                    if (group * kLanes + lane < tPAIRS)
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
        for (int lane = 0; lane < kLanes && group * kLanes + lane < tPAIRS; ++lane)
            out[lane] = m_pairs[group * kLanes + lane].tableNear(t, m_channel, drive[lane]);
    }

    static constexpr bool kWideLanes = sizeof(Lanes) == 32;

    // A section's step: its own on 16-byte lanes; on 32-byte lanes the same sums, left to right,
    // and the same flush, built for AVX2.
    template <typename tSECTION>
    [[gnu::always_inline]] static void stepSection(tSECTION& section, const Lanes& x, Lanes& y) noexcept
    {
        if constexpr (kWideLanes)
            y = wideStep(section, x);
        else
            y = section.step(x);
    }

    template <typename tSECTION>
    OVX_TARGET_AVX2 static ovxDoubleWideLanes wideStep(tSECTION& f, ovxDoubleWideLanes x) noexcept
    {
        ovxDoubleWideLanes y;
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

    // ovxFlushTinyInChain on four lanes of doubles: the bits of ovxFlushTiny in every lane.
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
    // The same on 32-byte lanes, for stepWide.
    OVX_TARGET_AVX2 static ovxDoubleWideLanes less(ovxDoubleWideLanes a, ovxDoubleWideLanes b) noexcept
    {
        return _mm256_cmp_pd(a, b, _CMP_LT_OQ);
    }
    OVX_TARGET_AVX2 static ovxDoubleWideLanes notLess(ovxDoubleWideLanes a, ovxDoubleWideLanes b) noexcept
    {
        return _mm256_cmp_pd(a, b, _CMP_GE_OQ);
    }
    OVX_TARGET_AVX2 static ovxDoubleWideLanes both(ovxDoubleWideLanes m, ovxDoubleWideLanes v) noexcept
    {
        return _mm256_and_pd(m, v);
    }
    OVX_TARGET_AVX2 static ovxDoubleWideLanes bothNot(ovxDoubleWideLanes m, ovxDoubleWideLanes v) noexcept
    {
        return _mm256_andnot_pd(m, v);
    }
    OVX_TARGET_AVX2 static ovxDoubleWideLanes truncate(ovxDoubleWideLanes v) noexcept
    {
        return _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(v));
    }
    OVX_TARGET_AVX2 static bool allSet(ovxDoubleWideLanes m) noexcept { return _mm256_movemask_pd(m) == 0xF; }

    template <typename tSECTION, typename tLOCAL>
    static void takeLane(tSECTION& lanes, int lane, const tLOCAL& local) noexcept
    {
        tLOCAL::withFields(lanes, [lane](Lanes& l, tFLOAT v) { l[lane] = v; }, local);
    }

    template <typename tSECTION>
    void putLane(const tSECTION& lanes, int lane, Filter& filter) const noexcept
    {
        using Local = typename tSECTION::template Rebind<tFLOAT>;
        Local local{};
        Local::withFields(lanes, [lane](const Lanes& l, tFLOAT& v) { v = l[lane]; }, local);
        filter.put(local, m_channel);
    }

    Group m_groups[kGroups];
    Tube* m_pairs = nullptr;
    int m_channel = 0;
};

#pragma GCC diagnostic pop
