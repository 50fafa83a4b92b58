#pragma once
// Tube stages (ovxcTube35) stepped side by side, one channel slot of one stage a lane of a 16-byte
// vector (up to four in single precision, two in double): the stages' filters on the lanes and
// their table reads on the lanes as each stage reads its own. A stage's per-sample chain is
// latency-bound on its bias-shift loop; several such loops on one chain of vector instructions
// cost barely more than one. The lanes may be the stages of a series, each a few samples behind
// the one before it, or the two channel slots of one stage. Each lane gives the bits of its
// stage's process(x, s, c), and put() leaves each stage's filter histories and bias shifts, and
// its operating point, as the lanes' samples through process would leave them (for two lanes on
// one stage: the first lane's samples, then the second's).
//
// Use: take() each lane's stage and slot (after any configure), step() one sample of every lane,
// put() the histories back. Audio thread; no allocation.

#include "ovxcGenfilter.h"
#include "ovxcLanePairs.h"
#include "ovxcNearLanes.h"
#include "ovxcStageLaneSet.h"
#include "ovxcTube35.h"

#include <cassert>
#include <initializer_list>
#include <limits>
#include <type_traits>

template <typename tFLOAT, int tQUALITYMODE>
class ovxcTube35Lanes
{
public:
    using Stage = ovxcTube35<tFLOAT, tQUALITYMODE>;
    using Filter = typename Stage::Filter;
    using Lanes = typename ovxcLanes<tFLOAT>::type;
    static constexpr int kLanes = ovxcLanes<tFLOAT>::kCount;

    // The lanes not taken belong to no stage: given finite inputs they step finite numbers (their
    // sections hold 1, their table reads give 0), which the owner throws away; so their results
    // never come near the filters' flush of tiny values, whose test keeps to its quick path.
    ovxcTube35Lanes() noexcept
    {
        for (int lane = 0; lane < kLanes; ++lane)
        {
            m_tables[lane] = kZeros;
            for (BiquadLanes* b : {&m_preEmphasis, &m_deEmphasis, &m_air})
                ovxcHoldLane(*b, lane);
            for (FirstOrderLanes* f : {&m_miller, &m_biasShiftFilter, &m_bypassLowPass, &m_bypassHighPass, &m_coupling})
                ovxcHoldLane(*f, lane);
        }
        m_pointSupply = M::all(std::numeric_limits<tFLOAT>::quiet_NaN());
    }

    int lanes() const noexcept { return m_used; }

    // Any stage can be taken (its step has no first sample of its own).
    static bool canTake(const Stage&) noexcept { return true; }

    // take() onto `lane`, which is the next lane.
    void takeLane([[maybe_unused]] int lane, Stage& stage, int slot) noexcept
    {
        assert(lane == m_used);
        take(stage, slot);
    }

    // Puts channel slot `slot` of the stage on the next lane (at most kLanes): its filter histories,
    // its bias shift and the numbers its step reads.
    void take(Stage& stage, int slot) noexcept
    {
        const int k = m_used++;
        m_stages[k] = &stage;
        m_slots[k] = slot;
        ovxcSectionIntoLane(m_preEmphasis, k, stage.m_preEmphasis.biquadLocal(slot));
        ovxcSectionIntoLane(m_miller, k, stage.m_millerFilter.firstOrderLocal(slot));
        ovxcSectionIntoLane(m_biasShiftFilter, k, stage.m_biasShiftFilter.firstOrderLocal(slot));
        ovxcSectionIntoLane(m_bypassLowPass, k, stage.m_bypassLowPass.firstOrderLocal(slot));
        ovxcSectionIntoLane(m_bypassHighPass, k, stage.m_bypassHighPass.firstOrderLocal(slot));
        ovxcSectionIntoLane(m_coupling, k, stage.m_couplingFilter.firstOrderLocal(slot));
        ovxcSectionIntoLane(m_deEmphasis, k, stage.m_deEmphasis.biquadLocal(slot));
        ovxcSectionIntoLane(m_air, k, stage.m_airFilter.biquadLocal(slot));
        m_biasShift[k] = stage.m_biasShift[slot];

        m_limitInput[k] = stage.m_limitInput;
        m_gridDivider[k] = stage.m_gridDivider;
        m_invStageGain[k] = stage.m_invStageGain;
        m_supplyVoltage[k] = stage.m_supplyVoltage;
        m_restPlate[k] = stage.m_restPlate;
        m_couplingOffset[k] = stage.m_couplingOffset;
        m_restAboveEntry[k] = stage.m_restAboveEntry;
        m_invStep[k] = stage.m_table.m_invStep;
        m_anchorOffset[k] = stage.m_anchor.offset;
        m_inputOffset[k] = stage.m_fullSupplyBias - stage.m_anchorInput;

        // The table read on the lanes where every stage has its table and its anchor inside it;
        // otherwise each stage reads its own.
        const tFLOAT* table = stage.m_table.table(0);
        const int index = stage.m_anchor.index;
        if (table == nullptr || index < 0 || index >= kSize - 1)
        {
            m_direct = false;
            return;
        }
        m_tables[k] = table;
        m_index[k] = tFLOAT(index);
        m_base[k] = table[index];
        m_ends.first[k] = table[0];
        m_ends.last[k] = table[kSize - 1];
        m_ends.lowSlope[k] = stage.m_table.m_lowSlope;
        m_ends.highSlope[k] = stage.m_table.m_highSlope;
        m_ends.atAnchor[k] = stage.m_table.lookupPosition(tFLOAT(index), 0);
    }

    // Writes the histories and bias shifts back into the stages, lane by lane, and each stage's
    // operating point as its lanes' samples one after the other would have left it.
    void put() noexcept
    {
        for (int k = 0; k < m_used; ++k)
        {
            Stage& stage = *m_stages[k];
            const int c = m_slots[k];
            ovxcSectionOutOfLane(m_preEmphasis, k, stage.m_preEmphasis, c);
            ovxcSectionOutOfLane(m_miller, k, stage.m_millerFilter, c);
            ovxcSectionOutOfLane(m_biasShiftFilter, k, stage.m_biasShiftFilter, c);
            ovxcSectionOutOfLane(m_bypassLowPass, k, stage.m_bypassLowPass, c);
            ovxcSectionOutOfLane(m_bypassHighPass, k, stage.m_bypassHighPass, c);
            ovxcSectionOutOfLane(m_coupling, k, stage.m_couplingFilter, c);
            ovxcSectionOutOfLane(m_deEmphasis, k, stage.m_deEmphasis, c);
            ovxcSectionOutOfLane(m_air, k, stage.m_airFilter, c);
            stage.m_biasShift[c] = m_biasShift[k];
            // The lane's first sample keeps the point it finds where its supply compares equal to
            // that point's (+0 and -0 do), and so does every later one equal to the one before.
            if (m_stepped[k] && (m_moved[k] || !(m_firstSupply[k] == stage.m_pointSupply)))
            {
                const tFLOAT s = m_pointSupply[k];
                const typename Stage::OperatingPoint point = stage.operatingPoint(s);
                stage.m_pointSupply = s;
                stage.m_pointBias = point.bias;
                stage.m_pointValue = point.value;
                stage.m_pointSlope = point.slope;
            }
        }
    }

    // process(x[k], supply[k], slot) of every lane's stage, in bits; the lanes not taken give
    // nothing of use.
    [[gnu::always_inline]] Lanes step(Lanes x, Lanes supply) noexcept
    {
        return stepLanes(x, supply, (1 << m_used) - 1);
    }

    // step() on the lanes whose bit is set in `active` (lane 0 the lowest bit); the others keep
    // their histories, bias shifts and operating points as they were, and give nothing of use.
    [[gnu::noinline]] Lanes step(Lanes x, Lanes supply, int active) noexcept
    {
        const State before = state();
        const Lanes y = stepLanes(x, supply, active & ((1 << m_used) - 1));
        restore(before, laneMask(~active));
        return y;
    }

    // processInputStage(x[k], slot) of every lane's stage (the double-precision input stages), in
    // bits; the lanes not taken give nothing of use.
    [[gnu::always_inline]] Lanes stepInputStage(Lanes x) noexcept
        requires std::is_same_v<tFLOAT, double>
    {
        const Lanes g = m_miller.step(-ovxFlushTiny(x));
        const Lanes read = plateNear((g - m_biasShift) + m_inputOffset);
        // plate > limit ? limit : plate (a NaN plate passes).
        const Lanes limit = m_supplyVoltage - m_restPlate;
        const Lanes plate = M::choose(M::less(limit, read), limit, read);
        m_biasShift = m_bypassHighPass.step(m_bypassLowPass.step(plate));
        return m_air.step(m_coupling.step(plate + m_couplingOffset));
    }

private:
    using M = ovxcLaneMath<tFLOAT>;
    using BiquadLanes = typename Filter::template BiquadLocalOf<Lanes>;
    using FirstOrderLanes = typename Filter::template FirstOrderLocalOf<Lanes>;
    static constexpr int kSize = Stage::Table::kSize;
    static constexpr tFLOAT kZeros[2] = {};

    // The stage's process on the lanes; `lanes` (a bit a lane) those whose operating point counts.
    [[gnu::always_inline]] Lanes stepLanes(Lanes x, Lanes supply, int lanes) noexcept
    {
        updateOperatingPoint(supply, lanes);
        const Lanes clip = m_supplyVoltage * supply - m_restPlate;
        const Lanes u = -ovxFlushTiny(x);
        const Lanes f = m_preEmphasis.step(u);
        const Lanes g = m_miller.step(f);
        const Lanes drive = g - m_biasShift;
        // std::max(g - limit, 0): 0 only where the difference lies below 0 (a NaN or -0 passes).
        const Lanes over = g - m_limitInput;
        const Lanes conduction = M::bothNot(M::less(over, Lanes{}), over) * m_gridDivider;
        const Lanes v = plateNear(drive + m_pointOffset) - conduction;
        // v <= clip ? v : clip (a NaN plate gives the clip).
        const Lanes w = M::choose(M::notLess(clip, v), v, clip);
        const Lanes q = m_pointValue + m_pointSlope * drive;
        const Lanes e = m_biasShiftFilter.step((w - q) * m_invStageGain);
        const Lanes j = m_bypassHighPass.step(m_bypassLowPass.step(w));
        m_biasShift = heldGridShift(j - e);
        const Lanes n = m_coupling.step(w + m_couplingOffset);
        const Lanes o = m_deEmphasis.step(n);
        return m_air.step(o);
    }

    // All bits set in the lanes whose bit is set in `bits`.
    static Lanes laneMask(int bits) noexcept
    {
        const auto set = [bits](int k) { return (bits >> k) & 1 ? -1 : 0; };
        if constexpr (kLanes == 4)
            return _mm_castsi128_ps(_mm_set_epi32(set(3), set(2), set(1), set(0)));
        else
            return _mm_castsi128_pd(_mm_set_epi64x(set(1), set(0)));
    }

    // The stage's updateOperatingPoint on each lane's own memo: a lane whose supply compares
    // unequal to its last one takes the point of the new level.
    [[gnu::always_inline]] void updateOperatingPoint(Lanes supply, int lanes) noexcept
    {
        if (__builtin_expect((M::mask(M::equal(supply, m_pointSupply)) & lanes) != lanes, 0))
            movePoint(supply, lanes);
    }

    [[gnu::noinline]] void movePoint(Lanes supply, int lanes) noexcept
    {
        for (int k = 0; k < m_used; ++k)
        {
            const tFLOAT s = supply[k];
            if (!(lanes & (1 << k)) || s == m_pointSupply[k])
                continue;
            // The memo starts as a NaN, which no supply equals: a lane's first step comes here.
            if (m_stepped[k])
                m_moved[k] = true;
            else
                m_firstSupply[k] = s;
            m_stepped[k] = true;
            const Stage& stage = *m_stages[k];
            const typename Stage::OperatingPoint point = stage.operatingPoint(s);
            m_pointSupply[k] = s;
            m_pointOffset[k] = point.bias - stage.m_anchorInput;
            m_pointValue[k] = point.value;
            m_pointSlope[k] = point.slope;
        }
    }

    // Each stage's plateNear on the lanes, wherever its read lands (ovxcNearLanesEverywhere); a
    // stage without its table, or with its anchor outside it, reads its own.
    [[gnu::always_inline]] Lanes plateNear(Lanes drive) const noexcept
    {
        if (!m_direct)
            return readEach(drive);
        return ovxcNearLanesEverywhere<kSize, tFLOAT>(m_tables, m_index, m_base, m_ends, m_anchorOffset + drive * m_invStep,
                                                     m_used) -
               m_restAboveEntry;
    }

    // Each lane's stage's own plateNear.
    [[gnu::noinline]] Lanes readEach(Lanes drive) const noexcept
    {
        Lanes plate{};
        for (int k = 0; k < m_used; ++k)
            plate[k] = m_stages[k]->plateNear(drive[k]);
        return plate;
    }

    // The stage's heldGridShift: a shift within the ceiling passes as it is; others are held
    // lane by lane.
    [[gnu::always_inline]] Lanes heldGridShift(Lanes shift) const noexcept
    {
        const Lanes ceiling = M::all(Stage::kGridShiftCeiling);
        const Lanes within = M::both(M::notLess(ceiling, shift), M::notLess(shift, -ceiling));
        if (__builtin_expect(M::mask(within) == (1 << kLanes) - 1, 1))
            return shift;
        return holdEach(shift);
    }

    [[gnu::noinline]] static Lanes holdEach(Lanes shift) noexcept
    {
        Lanes out = shift;
        for (int k = 0; k < kLanes; ++k)
            out[k] = Stage::heldGridShift(shift[k]);
        return out;
    }

    // What a step changes.
    struct State
    {
        BiquadLanes preEmphasis, deEmphasis, air;
        FirstOrderLanes miller, biasShiftFilter, bypassLowPass, bypassHighPass, coupling;
        Lanes biasShift;
    };
    State state() const noexcept
    {
        return {m_preEmphasis, m_deEmphasis, m_air, m_miller, m_biasShiftFilter, m_bypassLowPass, m_bypassHighPass,
                m_coupling, m_biasShift};
    }
    void restore(const State& s, Lanes keep) noexcept
    {
        const auto back = [keep](Lanes& now, const Lanes& was) { now = M::choose(keep, was, now); };
        BiquadLanes::withFields(m_preEmphasis, back, s.preEmphasis);
        BiquadLanes::withFields(m_deEmphasis, back, s.deEmphasis);
        BiquadLanes::withFields(m_air, back, s.air);
        FirstOrderLanes::withFields(m_miller, back, s.miller);
        FirstOrderLanes::withFields(m_biasShiftFilter, back, s.biasShiftFilter);
        FirstOrderLanes::withFields(m_bypassLowPass, back, s.bypassLowPass);
        FirstOrderLanes::withFields(m_bypassHighPass, back, s.bypassHighPass);
        FirstOrderLanes::withFields(m_coupling, back, s.coupling);
        back(m_biasShift, s.biasShift);
    }

    BiquadLanes m_preEmphasis{};
    FirstOrderLanes m_miller{};
    FirstOrderLanes m_biasShiftFilter{};
    FirstOrderLanes m_bypassLowPass{};
    FirstOrderLanes m_bypassHighPass{};
    FirstOrderLanes m_coupling{};
    BiquadLanes m_deEmphasis{};
    BiquadLanes m_air{};
    Lanes m_biasShift{};
    Lanes m_limitInput{}, m_gridDivider{}, m_invStageGain{}, m_supplyVoltage{}, m_restPlate{}, m_couplingOffset{};
    Lanes m_restAboveEntry{}, m_invStep{}, m_anchorOffset{};
    // The input stage's table input at full supply less the anchor's.
    Lanes m_inputOffset{};
    // Each lane's table, its anchor's entry (as a number) and the value there.
    const tFLOAT* m_tables[kLanes]{};
    Lanes m_index{}, m_base{};
    // Each lane's table ends as lookupPosition continues them, and its value at the anchor's entry.
    ovxcNearEnds<tFLOAT> m_ends{};
    bool m_direct = true;
    // Each lane's operating-point memo: its supply level, the point's table input less the
    // anchor's, its value and slope; the supply of the lane's first step, whether it stepped and
    // whether a later step moved the point.
    Lanes m_pointSupply{}, m_pointOffset{}, m_pointValue{}, m_pointSlope{};
    tFLOAT m_firstSupply[kLanes]{};
    bool m_stepped[kLanes]{};
    bool m_moved[kLanes]{};
    Stage* m_stages[kLanes]{};
    int m_slots[kLanes]{};
    int m_used = 0;
};

// A long-tailed pair of these stages steps on these lanes.
template <typename tFLOAT, int tQUALITYMODE>
ovxcLongTailedPairLanes(ovxcTube35<tFLOAT, tQUALITYMODE>&)
    -> ovxcLongTailedPairLanes<ovxcTube35Lanes<tFLOAT, tQUALITYMODE>>;
