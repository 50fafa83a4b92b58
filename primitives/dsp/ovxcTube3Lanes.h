#pragma once
// ovxcTube3 steps side by side on the lanes of a 16-byte vector (4 in single precision, 2 in
// double), each lane one channel slot of any stage: the two channels of one stage, or several
// stages of one model, each with its own constants, filter coefficients and histories, bias
// shift, oversampling state and table reads around its own anchors. Each lane gives the bits of
// its stage's own process (step) or processOversampled (stepOversampled) on its slot, and the
// histories put back are the ones those leave.
//
// Use: clear() for one kind of step, takeLane() copies a stage's slot (after any configure) onto
// a lane, the steps run one sample a lane each, putLane() writes a lane back and clears it;
// take()/put() do that for both slots of one stage on lanes 0 and 1. A cleared lane belongs to no
// stage: given finite inputs it steps finite numbers (its filters hold 1, its table reads give 0),
// which the owner throws away. A stage whose first sample
// after a configure is still to come (it takes its rest output from that sample, whichever
// channel it is) is not taken: the owner runs it on its own for that block. Audio thread; no
// allocation.

#include "ovxcGenfilter.h"
#include "ovxcLanePairs.h"
#include "ovxcNearLanes.h"
#include "ovxcStageLaneSet.h"
#include "ovxcTube3.h"

#include <initializer_list>

template <typename tFLOAT, int tQUALITYMODE>
class ovxcTube3Lanes
{
public:
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;
    using Stage = Tube;
    using Filter = typename Tube::Filter;
    using Lanes = typename ovxcLanes<tFLOAT>::type;
    using Math = ovxcLaneMath<tFLOAT>;
    static constexpr int kLanes = ovxcLanes<tFLOAT>::kCount;

    // Every lane cleared, for steps at the sample rate: a copy of the cleared set made once at
    // the program's start (clearing the lanes one by one takes some hundreds of instructions a
    // lane, at every block where an owner makes or clears a set).
    ovxcTube3Lanes() noexcept : ovxcTube3Lanes(s_cleared) {}
    ovxcTube3Lanes(const ovxcTube3Lanes&) noexcept = default;
    ovxcTube3Lanes& operator=(const ovxcTube3Lanes&) noexcept = default;

    // Copies both channel slots of `stage` onto lanes 0 and 1 (the others cleared) for step
    // (oversampled false) or stepOversampled (true). False, nothing taken, while the stage has
    // not taken its rest output yet.
    bool take(Tube& stage, bool oversampled) noexcept
    {
        if (!stage.m_restOutputSet)
            return false;
        clear(oversampled);
        takeLane(0, stage, 0);
        takeLane(1, stage, 1);
        return true;
    }

    // Writes every taken lane back into its stage.
    void put() noexcept
    {
        for (int lane = 0; lane < kLanes; ++lane)
            putLane(lane);
    }

    // Every lane cleared, for steps of one kind (oversampled or not). Takes nothing back.
    void clear(bool oversampled) noexcept
    {
        *this = s_cleared;
        m_oversampled = oversampled;
    }

    // Whether takeLane would take the stage: not while its rest output is still to come.
    static bool canTake(const Tube& stage) noexcept { return stage.m_restOutputSet; }

    // Copies channel slot `slot` of `stage` onto a cleared `lane`, for the kind clear() set.
    // False, nothing taken, while the stage has not taken its rest output yet.
    bool takeLane(int lane, Tube& stage, int slot) noexcept
    {
        if (!canTake(stage))
            return false;
        m_stage[lane] = &stage;
        m_slot[lane] = slot;
        const int c = slot;
        const int k = m_oversampled ? 1 : 0;
        ovxcSectionIntoLane(m_preEmphasis, lane, stage.m_preEmphasis[0].biquadLocal(c));
        ovxcSectionIntoLane(m_bypassShelf, lane, stage.m_bypassShelf.firstOrderLocal(c));
        ovxcSectionIntoLane(m_miller, lane, stage.m_millerFilter[1].firstOrderLocal(c));
        ovxcSectionIntoLane(m_biasShiftLowPass, lane, stage.m_biasShiftLowPass[k].firstOrderLocal(c));
        ovxcSectionIntoLane(m_bypassLowPass, lane, stage.m_bypassLowPass[k].firstOrderLocal(c));
        ovxcSectionIntoLane(m_bypassHighPass, lane, stage.m_bypassHighPass[k].firstOrderLocal(c));
        ovxcSectionIntoLane(m_coupling, lane, stage.m_couplingFilter.firstOrderLocal(c));
        ovxcSectionIntoLane(m_deEmphasis, lane, stage.m_deEmphasis[0].biquadLocal(c));
        ovxcSectionIntoLane(m_air, lane, stage.m_airFilter.biquadLocal(c));
        if (m_oversampled)
        {
            ovxcSectionIntoLane(m_decimation[0], lane, stage.m_decimationFilter[0].biquadLocal(c));
            ovxcSectionIntoLane(m_decimation[1], lane, stage.m_decimationFilter[1].biquadLocal(c));
            m_state[lane] = stage.m_oversamplingState[2 + c];
        }
        m_biasShift[lane] = stage.m_biasShift[c];
        m_invStep[lane] = stage.m_tables.m_invStep;
        m_gridDivider[lane] = stage.m_gridDivider;
        m_invStageGain[lane] = stage.m_invStageGain;
        m_restTangentGap[lane] = stage.m_restTangentGap;
        m_restRelative[lane] = stage.m_restRelative;
        m_anchorGap[lane] = stage.m_anchorValue[0][c] - stage.m_anchorValue[1][c];
        for (int t = 0; t < 2; ++t)
        {
            m_limitInput[t][lane] = stage.m_limitInput[t];
            m_lineSlope[t][lane] = stage.m_lineSlope[t];
            m_lineAtAnchor[t][lane] = stage.m_lineAtAnchor[t][c];
            m_offset[t][lane] = stage.m_anchor[t][c].offset;
            // A table that is not there, or an anchor outside it, leaves the reads to the stage.
            const tFLOAT* table = stage.m_tables.table(t);
            const int index = stage.m_anchor[t][c].index;
            m_outside[t][lane] = table == nullptr || index < 0 || index >= kSize - 1;
            m_table[t][lane] = m_outside[t][lane] ? kZeros : table;
            m_index[t][lane] = m_outside[t][lane] ? tFLOAT(0) : tFLOAT(index);
            m_base[t][lane] = m_outside[t][lane] ? tFLOAT(0) : table[index];
            ovxcNearEnds<tFLOAT>& ends = m_ends[t];
            ends.first[lane] = m_outside[t][lane] ? tFLOAT(0) : table[0];
            ends.last[lane] = m_outside[t][lane] ? tFLOAT(0) : table[kSize - 1];
            ends.lowSlope[lane] = m_outside[t][lane] ? tFLOAT(0) : stage.m_tables.m_lowSlope;
            ends.highSlope[lane] = m_outside[t][lane] ? tFLOAT(0) : stage.m_tables.m_highSlope;
            ends.atAnchor[lane] = m_outside[t][lane] ? tFLOAT(0) : stage.m_tables.lookupPosition(tFLOAT(index), t);
        }
        settleDirect();
        return true;
    }

    // Writes `lane` back into the stage takeLane() copied it from and clears it; a cleared lane
    // stays as it is.
    void putLane(int lane) noexcept
    {
        if (m_stage[lane] == nullptr)
            return;
        Tube& stage = *m_stage[lane];
        const int c = m_slot[lane];
        const int k = m_oversampled ? 1 : 0;
        ovxcSectionOutOfLane(m_preEmphasis, lane, stage.m_preEmphasis[0], c);
        ovxcSectionOutOfLane(m_bypassShelf, lane, stage.m_bypassShelf, c);
        ovxcSectionOutOfLane(m_miller, lane, stage.m_millerFilter[1], c);
        ovxcSectionOutOfLane(m_biasShiftLowPass, lane, stage.m_biasShiftLowPass[k], c);
        ovxcSectionOutOfLane(m_bypassLowPass, lane, stage.m_bypassLowPass[k], c);
        ovxcSectionOutOfLane(m_bypassHighPass, lane, stage.m_bypassHighPass[k], c);
        ovxcSectionOutOfLane(m_coupling, lane, stage.m_couplingFilter, c);
        ovxcSectionOutOfLane(m_deEmphasis, lane, stage.m_deEmphasis[0], c);
        ovxcSectionOutOfLane(m_air, lane, stage.m_airFilter, c);
        if (m_oversampled)
        {
            ovxcSectionOutOfLane(m_decimation[0], lane, stage.m_decimationFilter[0], c);
            ovxcSectionOutOfLane(m_decimation[1], lane, stage.m_decimationFilter[1], c);
            stage.m_oversamplingState[2 + c] = m_state[lane];
        }
        stage.m_biasShift[c] = m_biasShift[lane];
        clearLane(lane);
    }

    // The steps are out of line with everything they call inlined: one copy serves every stage
    // an owner steps (a copy inlined at each of a path's stages crowds the instruction cache).

    // process(x[l], s[l], slot of l) of each lane's stage (cleared with oversampled false).
    [[gnu::noinline, gnu::flatten]] Lanes step(Lanes x, Lanes s) noexcept
    {
        const Lanes v = gridNetwork(ovxFlushTiny(x));
        Lanes line;
        const Lanes y = tubeStep(v, s, line);
        const Lanes d = m_biasShiftLowPass.step((y - line) * m_invStageGain - m_restTangentGap);
        const Lanes w = (y - m_restRelative) + saggedRest(s);
        const Lanes e = m_bypassHighPass.step(m_bypassLowPass.step(w));
        m_biasShift = e - d;
        Lanes z = m_coupling.step(w);
        z = m_deEmphasis.step(z);
        z = m_air.step(z);
        return -z;
    }

    // processOversampled(x[l], s[l], slot of l) of each lane's stage (cleared with oversampled true).
    [[gnu::noinline, gnu::flatten]] Lanes stepOversampled(Lanes x, Lanes s) noexcept
    {
        const Lanes v = gridNetwork(x);
        const Lanes mid = (m_state + v) * Math::all(tFLOAT(0.5));
        m_state = v;
        const Lanes half[2] = {m_decimation[0].step(mid), m_decimation[0].step(v)};
        const Lanes sag = saggedRest(s);
        Lanes out[2];
#pragma GCC unroll 2
        for (int k = 0; k < 2; ++k)
        {
            Lanes line;
            const Lanes y = tubeStep(half[k], s, line);
            const Lanes d = m_biasShiftLowPass.step((y - line) * m_invStageGain - m_restTangentGap);
            const Lanes w = (y - m_restRelative) + sag;
            const Lanes e = m_bypassHighPass.step(m_bypassLowPass.step(w));
            m_biasShift = e - d;
            out[k] = -w;
        }
        const Lanes first = m_decimation[1].step(out[0]);
        const Lanes second = m_decimation[1].step(out[1]);
        Lanes z = (first + second) * Math::all(tFLOAT(0.5));
        z = m_coupling.step(z);
        z = m_deEmphasis.step(z);
        return m_air.step(z);
    }

    // processOversampledFlushed of each lane's stage.
    [[gnu::always_inline]] Lanes stepOversampledFlushed(Lanes x, Lanes s) noexcept
    {
        return stepOversampled(ovxFlushTiny(x), s);
    }

private:
    using Biquad = typename Filter::template BiquadLocalOf<Lanes>;
    using FirstOrder = typename Filter::template FirstOrderLocalOf<Lanes>;
    static constexpr int kSize = Tube::Tables::kSize;
    // What a cleared lane, or one whose table or anchor the stage reads itself, reads.
    static constexpr tFLOAT kZeros[2] = {tFLOAT(0), tFLOAT(0)};

    // `lane` of no stage: its sections holding 1, every other field zero, its reads of zeros.
    void clearLane(int lane) noexcept
    {
        const auto zero = [lane](Lanes& l) { l[lane] = tFLOAT(0); };
        // Every section of a cleared lane holds 1 (its output its last output, whatever comes
        // in): the lane's results never come near the filters' flush of tiny values.
        for (Biquad* b : {&m_preEmphasis, &m_decimation[0], &m_decimation[1], &m_deEmphasis, &m_air})
            ovxcHoldLane(*b, lane);
        for (FirstOrder* f : {&m_bypassShelf, &m_miller, &m_biasShiftLowPass, &m_bypassLowPass, &m_bypassHighPass,
                              &m_coupling})
            ovxcHoldLane(*f, lane);
        for (Lanes* l : {&m_state, &m_biasShift, &m_invStep, &m_gridDivider, &m_invStageGain, &m_restTangentGap,
                         &m_restRelative, &m_anchorGap})
            zero(*l);
        for (int t = 0; t < 2; ++t)
        {
            ovxcNearEnds<tFLOAT>& ends = m_ends[t];
            for (Lanes* l : {&m_limitInput[t], &m_lineSlope[t], &m_lineAtAnchor[t], &m_offset[t], &m_index[t], &m_base[t],
                             &ends.first, &ends.last, &ends.lowSlope, &ends.highSlope, &ends.atAnchor})
                zero(*l);
            m_table[t][lane] = kZeros;
            m_outside[t][lane] = false;
        }
        m_stage[lane] = nullptr;
        m_slot[lane] = 0;
        settleDirect();
    }

    // A table is read on the lanes while no lane's stage reads it itself.
    void settleDirect() noexcept
    {
        for (int t = 0; t < 2; ++t)
        {
            m_direct[t] = true;
            for (int lane = 0; lane < kLanes; ++lane)
                m_direct[t] = m_direct[t] && !m_outside[t][lane];
        }
    }

    [[gnu::always_inline]] Lanes gridNetwork(Lanes x) noexcept
    {
        return m_miller.step(m_bypassShelf.step(m_preEmphasis.step(x)));
    }

    [[gnu::always_inline]] Lanes saggedRest(Lanes s) const noexcept { return (s - Math::all(tFLOAT(1))) * m_anchorGap; }

    // std::max(d, 0): +0 where d < 0, d itself elsewhere (NaN and -0 included).
    [[gnu::always_inline]] static Lanes atLeastZero(Lanes d) noexcept { return Math::bothNot(Math::less(d, Lanes{}), d); }

    // The stage's tubeStep on every lane (its `full` is not needed once the rest output is taken).
    [[gnu::always_inline]] Lanes tubeStep(Lanes v, Lanes s, Lanes& line) const noexcept
    {
        const Lanes drive = (v - m_biasShift) * m_invStep;
        const Lanes r0 = m_offset[0] + drive;
        const Lanes r1 = m_offset[1] + drive;
        const Lanes y0 = near(0, r0, drive) - atLeastZero(v - m_limitInput[0]) * m_gridDivider;
        const Lanes y1 = near(1, r1, drive) - atLeastZero(v - m_limitInput[1]) * m_gridDivider;
        const Lanes rest = Math::all(tFLOAT(1)) - s;
        line = s * (m_lineAtAnchor[0] + m_lineSlope[0] * r0) + rest * (m_lineAtAnchor[1] + m_lineSlope[1] * r1);
        return s * y0 + rest * y1;
    }

    // tableNear(t, slot, drive[l]) of each lane's stage (r = the anchors' offsets + drive): the
    // lanes' own read, within the tables and beyond them, while every lane's table is there with
    // its anchor inside it; else each stage's read lane by lane (a cleared lane reads 0).
    [[gnu::always_inline]] Lanes near(int t, Lanes r, Lanes drive) const noexcept
    {
        if (m_direct[t])
            return ovxcNearLanesEverywhere<kSize, tFLOAT>(m_table[t], m_index[t], m_base[t], m_ends[t], r, kLanes);
        Lanes out{};
        for (int lane = 0; lane < kLanes; ++lane)
            out[lane] = m_stage[lane] ? m_stage[lane]->tableNear(t, m_slot[lane], drive[lane]) : tFLOAT(0);
        return out;
    }

    Biquad m_preEmphasis{};
    FirstOrder m_bypassShelf{};
    FirstOrder m_miller{};
    Biquad m_decimation[2]{};
    FirstOrder m_biasShiftLowPass{};
    FirstOrder m_bypassLowPass{};
    FirstOrder m_bypassHighPass{};
    FirstOrder m_coupling{};
    Biquad m_deEmphasis{};
    Biquad m_air{};
    Lanes m_state{};
    Lanes m_biasShift{};
    Lanes m_invStep{}, m_gridDivider{}, m_invStageGain{}, m_restTangentGap{}, m_restRelative{}, m_anchorGap{};
    Lanes m_limitInput[2]{}, m_lineSlope[2]{}, m_lineAtAnchor[2]{}, m_offset[2]{};
    // Per table: each lane's table (its stage's, or kZeros), its anchor entry (as a number) and
    // the entry's value.
    const tFLOAT* m_table[2][kLanes]{};
    Lanes m_index[2]{};
    Lanes m_base[2]{};
    ovxcNearEnds<tFLOAT> m_ends[2]{};
    bool m_outside[2][kLanes]{};
    bool m_direct[2] = {true, true};
    Tube* m_stage[kLanes]{};
    int m_slot[kLanes]{};
    bool m_oversampled = false;

    // The set with every lane cleared, that the constructor and clear() copy. It is built before
    // main (or as a library holding it is loaded), so no set may be made while other statics are
    // initialised: every owner makes its sets on the audio thread or in its tests.
    struct Blank
    {
    };
    explicit ovxcTube3Lanes(Blank) noexcept
    {
        for (int lane = 0; lane < kLanes; ++lane)
            clearLane(lane);
    }
    static const ovxcTube3Lanes s_cleared;
};

template <typename tFLOAT, int tQUALITYMODE>
const ovxcTube3Lanes<tFLOAT, tQUALITYMODE> ovxcTube3Lanes<tFLOAT, tQUALITYMODE>::s_cleared{
    typename ovxcTube3Lanes<tFLOAT, tQUALITYMODE>::Blank{}};

// A long-tailed pair of these stages steps on these lanes.
template <typename tFLOAT, int tQUALITYMODE>
ovxcLongTailedPairLanes(ovxcTube3<tFLOAT, tQUALITYMODE>&)
    -> ovxcLongTailedPairLanes<ovxcTube3Lanes<tFLOAT, tQUALITYMODE>>;
