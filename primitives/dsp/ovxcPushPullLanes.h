#pragma once
// Several push-pull output pairs (ovxcTube3 of the push-pull circuit kind) that take the same two
// inputs and supply level, stepped side by side: one pair a lane of a 16-byte vector (four pairs a
// group in single precision, two in double), the pairs' filters on the lanes and the table reads
// lane by lane as the pair's own. Each lane gives the bits of the pair's processPushPull, and the
// filter histories put back are the ones that processPushPull leaves.
//
// Use: take() copies one channel slot's sections of the pairs (after any configure), step() runs
// one sample, put() writes the histories back. Audio thread; no allocation.

#include "ovxcGenfilter.h"
#include "ovxcLanePairs.h"
#include "ovxcNearLanes.h"
#include "ovxcTube3.h"

#include <cstdint>
#include <initializer_list>
#include <type_traits>

template <typename tFLOAT, int tQUALITYMODE, int tPAIRS>
class ovxcPushPullLanes
{
public:
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;
    using Filter = typename Tube::Filter;
    using Lanes = typename ovxcLanes<tFLOAT>::type;
    static constexpr int kLanes = ovxcLanes<tFLOAT>::kCount;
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
    // read. The spare lanes read a table of zeros and their sections hold 1, so their results
    // (thrown away) never come near the filters' flush of tiny values, whose test keeps to its
    // quick path.
    void take(Tube* pairs, int c) noexcept
    {
        m_pairs = pairs;
        m_channel = c;
        for (Group& g : m_groups)
        {
            g = Group{};
            for (int lane = 0; lane < kLanes; ++lane)
            {
                for (int t = 0; t < 2; ++t)
                    g.table[t][lane] = kZeros;
                for (BiquadLanes* b : {&g.preEmphasis[0], &g.preEmphasis[1], &g.air, &g.deEmphasis})
                    ovxcHoldLane(*b, lane);
                ovxcHoldLane(g.coupling, lane);
            }
        }
        for (int k = 0; k < tPAIRS; ++k)
        {
            Group& g = m_groups[k / kLanes];
            const int lane = k % kLanes;
            Tube& tube = pairs[k];
            ovxcSectionIntoLane(g.preEmphasis[0], lane, tube.m_preEmphasis[0].biquadLocal(c));
            ovxcSectionIntoLane(g.preEmphasis[1], lane, tube.m_preEmphasis[1].biquadLocal(c));
            ovxcSectionIntoLane(g.air, lane, tube.m_airFilter.biquadLocal(c));
            ovxcSectionIntoLane(g.coupling, lane, tube.m_couplingFilter.firstOrderLocal(c));
            ovxcSectionIntoLane(g.deEmphasis, lane, tube.m_deEmphasis[0].biquadLocal(c));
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
            ovxcSectionOutOfLane(g.preEmphasis[0], lane, t.m_preEmphasis[0], m_channel);
            ovxcSectionOutOfLane(g.preEmphasis[1], lane, t.m_preEmphasis[1], m_channel);
            ovxcSectionOutOfLane(g.air, lane, t.m_airFilter, m_channel);
            ovxcSectionOutOfLane(g.coupling, lane, t.m_couplingFilter, m_channel);
            ovxcSectionOutOfLane(g.deEmphasis, lane, t.m_deEmphasis[0], m_channel);
        }
    }

    // out[k] = pairs[k].processPushPull(a, b, s, c) for every pair, in bits.
    [[gnu::always_inline]] void step(tFLOAT a, tFLOAT b, tFLOAT s, tFLOAT (&out)[tPAIRS]) noexcept
    {
        const Lanes aLanes = all(a);
        const Lanes bLanes = all(b);
        const Lanes sLanes = all(s);
        const Lanes restLanes = all(tFLOAT(1) - s);
#pragma GCC unroll 2
        for (int group = 0; group < kGroups; ++group)
        {
            Group& g = m_groups[group];
            const Lanes p = (g.preEmphasis[0].step(aLanes) + g.restBiasShift) * g.invStep;
            const Lanes n = (g.preEmphasis[1].step(bLanes) + g.restBiasShift) * g.invStep;
            const Lanes d0 = near(g, group, 0, p) - near(g, group, 0, n);
            const Lanes d1 = near(g, group, 1, p) - near(g, group, 1, n);
            Lanes z = g.air.step(sLanes * d0 + restLanes * d1);
            z = g.coupling.step(z);
            z = g.deEmphasis.step(z);
            for (int lane = 0; lane < kLanes && group * kLanes + lane < tPAIRS; ++lane)
                out[group * kLanes + lane] = -z[lane];
        }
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

    // tableNear(t, c, drive) of every pair of the group, on the lanes where every pair's read
    // stays between its table's ends, else each pair reads its own.
    [[gnu::always_inline]] Lanes near(const Group& g, int group, int t, Lanes drive) const noexcept
    {
        const int used = tPAIRS - group * kLanes;
        Lanes out;
        if (g.direct[t] && ovxcNearLanes<kSize>(g.table[t], g.index[t], g.base[t], g.offset[t] + drive, used, out))
            return out;
        out = Lanes{};
        for (int lane = 0; lane < kLanes && lane < used; ++lane)
            out[lane] = m_pairs[group * kLanes + lane].tableNear(t, m_channel, drive[lane]);
        return out;
    }

    static Lanes all(tFLOAT v) noexcept { return ovxcLaneMath<tFLOAT>::all(v); }

    Group m_groups[kGroups];
    Tube* m_pairs = nullptr;
    int m_channel = 0;
};
