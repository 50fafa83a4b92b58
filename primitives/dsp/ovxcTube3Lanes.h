#pragma once
// The two channel slots of one ovxcTube3 stage stepped side by side: channel 0 on lane 0 and
// channel 1 on lane 1 of a 16-byte vector (in single precision lanes 2 and 3 are spare zeros), the
// stage's filters, bias shift and oversampling state on the lanes, the table reads lane by lane
// around each channel's own anchors. Each lane gives the bits of the stage's own process (step) or
// processOversampled (stepOversampled) on its channel, and the histories put back are the ones
// those leave.
//
// Use: take() copies the stage's per-channel state (after any configure) for one kind of step,
// the steps run one frame each, put() writes the state back. A stage whose first sample after a
// configure is still to come (it takes its rest output from that sample, whichever channel it
// is) is not taken: the owner runs it channel by channel for that block. Audio thread; no
// allocation.

#include "ovxcGenfilter.h"
#include "ovxcNearLanes.h"
#include "ovxcTube3.h"

template <typename tFLOAT, int tQUALITYMODE>
class ovxcTube3Lanes
{
public:
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;
    using Filter = typename Tube::Filter;
    using Lanes = typename ovxcLanes<tFLOAT>::type;
    using Math = ovxcLaneMath<tFLOAT>;

    // Copies both channel slots of `stage` for step (oversampled false) or stepOversampled (true).
    // False, nothing taken, while the stage has not taken its rest output yet.
    bool take(Tube& stage, bool oversampled) noexcept
    {
        if (!stage.m_restOutputSet)
            return false;
        m_stage = &stage;
        m_oversampled = oversampled;
        const int k = oversampled ? 1 : 0;
        m_preEmphasis = pair(stage.m_preEmphasis[0], &Filter::biquadLocal);
        m_bypassShelf = pair(stage.m_bypassShelf, &Filter::firstOrderLocal);
        m_miller = pair(stage.m_millerFilter[1], &Filter::firstOrderLocal);
        m_biasShiftLowPass = pair(stage.m_biasShiftLowPass[k], &Filter::firstOrderLocal);
        m_bypassLowPass = pair(stage.m_bypassLowPass[k], &Filter::firstOrderLocal);
        m_bypassHighPass = pair(stage.m_bypassHighPass[k], &Filter::firstOrderLocal);
        m_coupling = pair(stage.m_couplingFilter, &Filter::firstOrderLocal);
        m_deEmphasis = pair(stage.m_deEmphasis[0], &Filter::biquadLocal);
        m_air = pair(stage.m_airFilter, &Filter::biquadLocal);
        if (oversampled)
        {
            m_decimation[0] = pair(stage.m_decimationFilter[0], &Filter::biquadLocal);
            m_decimation[1] = pair(stage.m_decimationFilter[1], &Filter::biquadLocal);
            m_state = Lanes{stage.m_oversamplingState[2], stage.m_oversamplingState[3]};
        }
        m_biasShift = Lanes{stage.m_biasShift[0], stage.m_biasShift[1]};
        m_invStep = twoLanes(stage.m_tables.m_invStep);
        m_gridDivider = twoLanes(stage.m_gridDivider);
        m_invStageGain = twoLanes(stage.m_invStageGain);
        m_restTangentGap = twoLanes(stage.m_restTangentGap);
        m_restRelative = twoLanes(stage.m_restRelative);
        m_anchorGap = Lanes{stage.m_anchorValue[0][0] - stage.m_anchorValue[1][0],
                            stage.m_anchorValue[0][1] - stage.m_anchorValue[1][1]};
        for (int t = 0; t < 2; ++t)
        {
            m_limitInput[t] = twoLanes(stage.m_limitInput[t]);
            m_lineSlope[t] = twoLanes(stage.m_lineSlope[t]);
            m_lineAtAnchor[t] = Lanes{stage.m_lineAtAnchor[t][0], stage.m_lineAtAnchor[t][1]};
            m_offset[t] = Lanes{stage.m_anchor[t][0].offset, stage.m_anchor[t][1].offset};
            // A table that is not there, or an anchor outside it, leaves the reads to the stage.
            const tFLOAT* table = stage.m_tables.table(t);
            m_direct[t] = table != nullptr;
            for (int c = 0; c < 2; ++c)
            {
                const int index = stage.m_anchor[t][c].index;
                m_direct[t] = m_direct[t] && index >= 0 && index < kSize - 1;
            }
            m_table[t][0] = m_table[t][1] = table;
            if (m_direct[t])
                for (int c = 0; c < 2; ++c)
                {
                    const int index = stage.m_anchor[t][c].index;
                    m_index[t][c] = tFLOAT(index);
                    m_base[t][c] = table[index];
                    m_anchorPosition[t][c] = stage.m_tables.lookupPosition(tFLOAT(index), t);
                }
        }
        return true;
    }

    // Writes the state back into the stage take() copied it from.
    void put() noexcept
    {
        Tube& stage = *m_stage;
        const int k = m_oversampled ? 1 : 0;
        putPair(m_preEmphasis, stage.m_preEmphasis[0]);
        putPair(m_bypassShelf, stage.m_bypassShelf);
        putPair(m_miller, stage.m_millerFilter[1]);
        putPair(m_biasShiftLowPass, stage.m_biasShiftLowPass[k]);
        putPair(m_bypassLowPass, stage.m_bypassLowPass[k]);
        putPair(m_bypassHighPass, stage.m_bypassHighPass[k]);
        putPair(m_coupling, stage.m_couplingFilter);
        putPair(m_deEmphasis, stage.m_deEmphasis[0]);
        putPair(m_air, stage.m_airFilter);
        if (m_oversampled)
        {
            putPair(m_decimation[0], stage.m_decimationFilter[0]);
            putPair(m_decimation[1], stage.m_decimationFilter[1]);
            stage.m_oversamplingState[2] = m_state[0];
            stage.m_oversamplingState[3] = m_state[1];
        }
        stage.m_biasShift[0] = m_biasShift[0];
        stage.m_biasShift[1] = m_biasShift[1];
    }

    // The steps are out of line with everything they call inlined: one copy serves every stage
    // an owner steps (a copy inlined at each of a path's stages crowds the instruction cache).

    // process(x[c], s[c], c) on both lanes (taken with oversampled false).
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

    // processOversampled(x[c], s[c], c) on both lanes (taken with oversampled true).
    [[gnu::noinline, gnu::flatten]] Lanes stepOversampled(Lanes x, Lanes s) noexcept
    {
        const Lanes v = gridNetwork(x);
        const Lanes mid = (m_state + v) * Math::all(tFLOAT(0.5));
        m_state = v;
        const Lanes half[2] = {m_decimation[0].step(mid), m_decimation[0].step(v)};
        const Lanes sag = saggedRest(s);
        Lanes out[2];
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

    // processOversampledFlushed on both lanes.
    [[gnu::always_inline]] Lanes stepOversampledFlushed(Lanes x, Lanes s) noexcept
    {
        return stepOversampled(ovxFlushTiny(x), s);
    }

private:
    using Biquad = typename Filter::template BiquadLocalOf<Lanes>;
    using FirstOrder = typename Filter::template FirstOrderLocalOf<Lanes>;
    static constexpr int kSize = Tube::Tables::kSize;

    // One value on lanes 0 and 1 (spare lanes zero, so that they stay zero).
    static Lanes twoLanes(tFLOAT v) noexcept { return Lanes{v, v}; }

    // Channel slots 0 and 1 of one section of `filter` on lanes 0 and 1.
    template <typename tLOCAL>
    static auto pair(const Filter& filter, tLOCAL (Filter::*local)(int) const noexcept) noexcept
    {
        const tLOCAL a = (filter.*local)(0), b = (filter.*local)(1);
        typename tLOCAL::template Rebind<Lanes> lanes{};
        tLOCAL::withFields(lanes, [](Lanes& l, tFLOAT x, tFLOAT y) { l = Lanes{x, y}; }, a, b);
        return lanes;
    }

    template <typename tLANES>
    static void putPair(const tLANES& lanes, Filter& filter) noexcept
    {
        using Local = typename tLANES::template Rebind<tFLOAT>;
        Local a{}, b{};
        Local::withFields(lanes, [](const Lanes& l, tFLOAT& x, tFLOAT& y) { x = l[0], y = l[1]; }, a, b);
        filter.put(a, 0);
        filter.put(b, 1);
    }

    [[gnu::always_inline]] Lanes gridNetwork(Lanes x) noexcept
    {
        return m_miller.step(m_bypassShelf.step(m_preEmphasis.step(x)));
    }

    [[gnu::always_inline]] Lanes saggedRest(Lanes s) const noexcept { return (s - Math::all(tFLOAT(1))) * m_anchorGap; }

    // std::max(d, 0): +0 where d < 0, d itself elsewhere (NaN and -0 included).
    [[gnu::always_inline]] static Lanes atLeastZero(Lanes d) noexcept { return Math::bothNot(Math::less(d, Lanes{}), d); }

    // The stage's tubeStep on both lanes (its `full` is not needed once the rest output is taken).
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

    // tableNear(t, c, drive[c]) on both lanes (r = the anchors' offsets + drive): the lanes' own
    // reads, between the anchors' neighbours or (a lane that leaves the table) on its end slopes;
    // the stage's own read lane by lane where a table is missing or an anchor lies outside it.
    [[gnu::always_inline]] Lanes near(int t, Lanes r, Lanes drive) const noexcept
    {
        if (!m_direct[t])
            return nearOfStage(t, drive);
        const ovxcNearPosition<tFLOAT> p = ovxcNearPositionOf<kSize, tFLOAT>(m_index[t], r);
        if (__builtin_expect((p.where & 3) == 3, 1))
            return ovxcNearReads<true>(m_table[t], p, m_base[t], 2);
        return nearBeyond(t, p);
    }

    // Out of line, so that each step keeps one copy of these rarer paths.
    [[gnu::noinline]] Lanes nearOfStage(int t, Lanes drive) const noexcept
    {
        Lanes out{};
        for (int c = 0; c < 2; ++c)
            out[c] = m_stage->tableNear(t, c, drive[c]);
        return out;
    }

    // A lane off the anchor's neighbourhood lies beyond an end of the table (its anchor inside
    // it): lookupNearRelative gives lookupPosition at entry + f less lookupPosition at the anchor,
    // the first on the end slope of its side (NaN as it is).
    [[gnu::noinline]] Lanes nearBeyond(int t, const ovxcNearPosition<tFLOAT>& p) const noexcept
    {
        const Lanes between = ovxcNearReads<false>(m_table[t], p, m_base[t], 2);
        const tFLOAT* table = m_table[t][0];
        const Lanes c = p.entry + p.f;
        const Lanes top = Math::all(tFLOAT(kSize - 1));
        const Lanes low = Math::all(table[0]) + c * Math::all(m_stage->m_tables.m_lowSlope);
        const Lanes high = Math::all(table[kSize - 1]) + (c - top) * Math::all(m_stage->m_tables.m_highSlope);
        Lanes out = between;
        for (int lane = 0; lane < 2; ++lane)
            if ((p.where >> lane & 1) == 0)
            {
                const tFLOAT at = c[lane] < tFLOAT(0) ? low[lane] : c[lane] >= top[lane] ? high[lane] : c[lane];
                out[lane] = at - m_anchorPosition[t][lane];
            }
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
    // Per table: each lane's entries (the stage's one table, at each channel's anchor).
    const tFLOAT* m_table[2][ovxcLanes<tFLOAT>::kCount]{};
    Lanes m_index[2]{};  // as numbers
    Lanes m_base[2]{};
    tFLOAT m_anchorPosition[2][2]{};  // [table][channel]: lookupPosition at the anchor's entry
    bool m_direct[2] = {false, false};
    Tube* m_stage = nullptr;
    bool m_oversampled = false;
};
