#pragma once
// One tube stage of the first model generation: a triode plate follower, one half of a push-pull
// pentode pair, a single-ended output stage or one half of a long-tailed pair. Configure tabulates
// the plate curve twice, at the full supply voltage (table 0) and at the sagged one (table 1); per
// sample the stage mixes the two by the supply level the owner passes, shifts its bias dynamically
// from its own output and runs its grid and plate filters. Returns the negated plate signal, as a
// common-cathode stage inverts.
//
// Threads: configure and setupLongTailedPair run in the owner's configuration, serialised with its
// processing; the process operations and getGain run on the audio thread, allocation- and lock-free.
// Members are public for the owners and the tube editor, as the filters' are.

#include "Sn_ovxcTube.h"
#include "ovxcAutoLut.h"
#include "ovxcGenfilter.h"
#include "ovxcTubeRecord.h"

#include <algorithm>
#include <cstdint>

template <typename tFLOAT, int tQUALITYMODE>
class ovxcTube3 : public ovxcLutTransferFunction<tFLOAT, tQUALITYMODE>, public Sn_ovxcTube
{
public:
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tables = ovxcAutoLut<4096, 2, tFLOAT, tQUALITYMODE>;

    // Unconfigured: no tables (every lookup gives 0), default filters, no partner.
    ovxcTube3();
    ~ovxcTube3() override = default;
    ovxcTube3(const ovxcTube3&) = delete;
    ovxcTube3& operator=(const ovxcTube3&) = delete;

    // Copies the record, builds both tables and designs all filters. Writes 25 Hz into the caller's
    // bias-shift corner when it is 0, subnormal or a finite value of at most 0.02 (NaN stays). A record
    // without a usable curve configures a bypassed stage and says so in the session log.
    // Configuration only; allocates the tables on the first call only.
    using Sn_ovxcTube::configure;
    void configure(float sampleRate, ovxcTubeRecord* record) override;
    // The same, where `built` may be a stage configured with this record at this rate, unchanged
    // since but for its processing (a voice's colouring stage beside an earlier voice's): when its
    // record, rate and curve are this configure's, its two tables and what they give (operating
    // points, limits, gains) are taken entry for entry instead of tabulating the plate curve again,
    // which gives the same values. Any other `built`, or none, tabulates. Configuration only.
    void configure(float sampleRate, ovxcTubeRecord* record, const ovxcTube3* built);
    // How many times a stage (of either precision) has tabulated its plate curve since the process
    // started. Any thread.
    static long curveTabulations() noexcept;

    // The v3 defaults of a tube type. Any thread.
    static void setDefaultRecord(std::int32_t type, ovxcTubeRecord& record) noexcept;
    void setDefaultRecord(std::int32_t type, ovxcTubeRecord* record) override
    {
        if (record)
            setDefaultRecord(type, *record);
    }
    static bool isTriode(std::int32_t type) noexcept { return ovxcTubeRecord::isTriode(type); }
    bool isTriode() const noexcept { return ovxcTubeRecord::isTriode(m_record.tubeType); }

    float getMillerFrequency() override { return static_cast<float>(m_millerFrequency); }
    float getBypassCutFrequency() override { return ovxcShownBypassCut(m_record, double(m_bypassCutFrequency)); }
    float getBypassGainDb() override { return ovxcShownBypassGainDb(m_record, double(m_bypassGainDb)); }

    // Plate current (A) at grid voltage x and plate voltage m_plateVoltage. Configuration only.
    tFLOAT transfer(tFLOAT x) override;
    // The same equations evaluated in precision U (transfer is U = tFLOAT). Configuration only.
    template <typename U>
    U plateCurrent(U x) const noexcept;

    // Steepest rise of table m_tableIndex per volt of input. Configuration only.
    tFLOAT maxSlope() const noexcept;

    // One stage at the sample rate; s is the supply level (1 = table 0 only, 0 = table 1 only; not
    // clamped). Audio thread.
    tFLOAT process(tFLOAT x, tFLOAT s, int c) noexcept { return processFromGrid(gridStep(x, c), s, c); }

    // process in two steps: the grid side, which reads neither the supply level nor anything the
    // plate side leaves (an owner may run it ahead over several samples), and the plate side from
    // its result. Audio thread.
    tFLOAT gridStep(tFLOAT x, int c) noexcept { return gridNetwork(ovxFlushTiny(x), c); }
    tFLOAT processFromGrid(tFLOAT v, tFLOAT s, int c) noexcept
    {
        tFLOAT line;
        tFLOAT full;
        const tFLOAT y = tubeStep(v, s, c, line, full);
        const tFLOAT d = m_biasShiftLowPass[0].processFirstOrder((y - line) * m_invStageGain - m_restTangentGap, c);
        takeRestOutput(s, c);
        const tFLOAT w = fromRest(y, s, c);
        const tFLOAT e = m_bypassHighPass[0].processFirstOrder(m_bypassLowPass[0].processFirstOrder(w, c), c);
        m_biasShift[c] = e - d;
        tFLOAT z = m_couplingFilter.processFirstOrder(w, c);
        z = m_deEmphasis[0].processBiquad(z, c);
        z = m_airFilter.processBiquad(z, c);
        return -z;
    }

    // The tube and its bias shift at twice the sample rate, the grid and plate filters at the
    // sample rate. x is used as it is. Audio thread.
    tFLOAT processOversampled(tFLOAT x, tFLOAT s, int c) noexcept
    {
        return processOversampledFromGrid(oversampledGridStep(x, c), s, c);
    }

    // processOversampled in two steps, as process: the grid side gives the two grid signals at
    // twice the rate. Audio thread.
    struct OversampledGrid
    {
        tFLOAT half[2];
    };
    OversampledGrid oversampledGridStep(tFLOAT x, int c) noexcept
    {
        const tFLOAT v = gridNetwork(x, c);
        const tFLOAT mid = (m_oversamplingState[2 + c] + v) * tFLOAT(0.5);
        m_oversamplingState[2 + c] = v;
        return {{m_decimationFilter[0].processBiquad(mid, c), m_decimationFilter[0].processBiquad(v, c)}};
    }
    tFLOAT processOversampledFromGrid(const OversampledGrid& grid, tFLOAT s, int c) noexcept
    {
        const tFLOAT(&half)[2] = grid.half;
        const tFLOAT sag = saggedRest(s, c);
        tFLOAT out[2];
        // The two inner samples written out: a loop kept here costs its count, its branch and the
        // array between its steps at every sample.
#pragma GCC unroll 2
        for (int k = 0; k < 2; ++k)
        {
            tFLOAT line;
            tFLOAT full;
            const tFLOAT y = tubeStep(half[k], s, c, line, full);
            const tFLOAT d = m_biasShiftLowPass[1].processFirstOrder((y - line) * m_invStageGain - m_restTangentGap, c);
            takeRestOutput(s, c);
            const tFLOAT w = fromRest(y, sag);
            const tFLOAT e = m_bypassHighPass[1].processFirstOrder(m_bypassLowPass[1].processFirstOrder(w, c), c);
            m_biasShift[c] = e - d;
            out[k] = -w;
        }
        tFLOAT z = (m_decimationFilter[1].processBiquad(out[0], c) + m_decimationFilter[1].processBiquad(out[1], c)) *
                   tFLOAT(0.5);
        z = m_couplingFilter.processFirstOrder(z, c);
        z = m_deEmphasis[0].processBiquad(z, c);
        return m_airFilter.processBiquad(z, c);
    }

    tFLOAT processOversampledFlushed(tFLOAT x, tFLOAT s, int c) noexcept
    {
        return processOversampled(ovxFlushTiny(x), s, c);
    }

    // A push-pull pair of output tubes in one stage: a is the positive-phase input, b the negative.
    // Other circuit kinds run one half on a and ignore b. Audio thread.
    tFLOAT processPushPull(tFLOAT a, tFLOAT b, tFLOAT s, int c) noexcept
    {
        const tFLOAT P = m_tables.m_invStep;
        if (m_circuitKind == OVX_TUBE_PUSH_PULL)
        {
            // The halves' difference: the values at the operating point cancel before they are formed.
            // The tables are read at the bias itself (the anchors lie at the rest shift, 0 for this
            // kind).
            const tFLOAT p = (m_preEmphasis[0].processBiquad(a, c) + m_restBiasShift) * P;
            const tFLOAT n = (m_preEmphasis[1].processBiquad(b, c) + m_restBiasShift) * P;
            const tFLOAT d0 = tableNear(0, c, p) - tableNear(0, c, n);
            const tFLOAT d1 = tableNear(1, c, p) - tableNear(1, c, n);
            tFLOAT z = m_airFilter.processBiquad(s * d0 + (tFLOAT(1) - s) * d1, c);
            z = m_couplingFilter.processFirstOrder(z, c);
            z = m_deEmphasis[0].processBiquad(z, c);
            return -z;
        }
        // This kind's shift is its cathode path's alone (no tangent term; its rest shift is 0 for a
        // single-ended stage), which takes the plate itself here.
        const tFLOAT v = gridNetwork(a, c);
        const tFLOAT drive = (v - m_biasShift[c]) * P;
        const tFLOAT y = s * tableNear(0, c, drive) + (tFLOAT(1) - s) * tableNear(1, c, drive) + anchorValue(s, c);
        m_biasShift[c] =
            m_bypassHighPass[0].processFirstOrder(m_bypassLowPass[0].processFirstOrder(y, c), c) - m_restBiasShift;
        tFLOAT z = m_couplingFilter.processFirstOrder(y, c);
        z = m_deEmphasis[0].processBiquad(z, c);
        z = m_airFilter.processBiquad(z, c);
        return -z;
    }

    // Binds the partner of a long-tailed pair and adjusts both stages' cathode shelves and air
    // filters (until their next configure). Configuration only.
    void setupLongTailedPair(ovxcTube3* partner, tFLOAT frequency);

    // A long-tailed-pair phase splitter: signal a, feedback b; returns the value written to out2.
    // Without a partner only this half runs and out2 is 0. Audio thread.
    tFLOAT processLongTailedPair(tFLOAT a, tFLOAT b, tFLOAT* out1, tFLOAT* out2, tFLOAT s, int c) noexcept
    {
        *out1 = pairOutput(process(pairInput(a, b), s, c));
        *out2 = m_partner ? m_partner->process(partnerInput(a, b), s, c) : tFLOAT(0);
        return *out2;
    }
    // The pair's halves: this stage's input and the partner's from signal a and feedback b, and
    // this stage's output as the pair gives it. Audio thread.
    static tFLOAT pairInput(tFLOAT a, tFLOAT b) noexcept { return (a - b - b) * tFLOAT(0.157f); }
    static tFLOAT partnerInput(tFLOAT a, tFLOAT b) noexcept { return b - a; }
    static tFLOAT pairOutput(tFLOAT y) noexcept { return tFLOAT(6.35f) * y; }

    // Forgets every sample the stage has seen: filter histories and oversampling state zero, the
    // bias shift and the paths that settle it at rest as after a long silence at full supply (as
    // configure leaves them), the rest output taken again from the next sample. Tables and design
    // stay. Owner's configuration (a fault reset); no allocation.
    void clearHistory() noexcept;

    // What the stage gives channel c for a silent input at rest at full supply, as configure and
    // clearHistory leave it: 0 through a coupling high pass, the resting plate through a
    // single-ended stage's low pass (an owner settles what it feeds on it). Any thread outside the
    // stage's configure; no allocation.
    tFLOAT restingOutput(int c) const noexcept { return m_restingOutput[c]; }

    // Channel c's cathode path and plate filters settled on a plate voltage that enters them as it
    // stands (a single-ended stage's plate, or the plate as an owner's own step holds it), as a long
    // run of it leaves them; returns the stage's output there. Owner's configuration; no allocation.
    tFLOAT settlePlateFilters(int c, double plate) noexcept;

    // Nominal voltage gain: 1 for a unity-gain stage, else stage gain times attenuation. Any thread.
    tFLOAT getGain() const noexcept
    {
        return ovxcRecordSwitch::isOn(m_record.unityGain) ? tFLOAT(1) : m_stageGain * m_attenuation;
    }

    // The grid voltage of the operating point: the record's bias adjustment (sanitised) plus the
    // grid bias configure computed. Any thread outside the stage's configure; no allocation.
    tFLOAT getBias() const noexcept
    {
        return tFLOAT(ovxCrackers::fixFloat(m_record.biasAdjust.value)) + m_biasVoltage;
    }

    // Table 0 at a grid voltage, looked up as the process step looks it up. Any thread outside the
    // stage's configure; no allocation.
    tFLOAT transferAt(tFLOAT gridVoltage) const noexcept
    {
        return m_tables.lookupPosition((gridVoltage - m_tables.m_low) * m_tables.m_invStep, 0);
    }

    // Table t of channel c at `drive` table steps from the rest point m_bias[t][c] - m_restBiasShift,
    // less the table's value at the point's anchor (m_anchorValue): a small drive keeps its bits in
    // both the position and the value. Audio thread.
    tFLOAT tableNear(int t, int c, tFLOAT drive) const noexcept
    {
        return m_tables.lookupNearRelative(m_anchor[t][c].index, m_anchor[t][c].offset + drive, t);
    }

    // The two anchors' table values mixed by the supply level s: what tableNear leaves out.
    tFLOAT anchorValue(tFLOAT s, int c) const noexcept
    {
        return s * m_anchorValue[0][c] + (tFLOAT(1) - s) * m_anchorValue[1][c];
    }

    // Configuration steps the tube editor can also reach.
    tFLOAT computeMillerFrequency(tFLOAT analyticGain) const noexcept;
    void setCharacter(tFLOAT fs, std::int32_t character);
    void prepareSupply() noexcept;
    void setPlateVoltage() noexcept;

    Tables m_tables;
    ovxcTubeRecord m_record;
    int m_tableIndex;
    tFLOAT m_bias[2][2];  // [table][channel]
    typename Tables::Anchor m_anchor[2][2];  // [table][channel]: m_bias - m_restBiasShift as a table position
    tFLOAT m_anchorValue[2][2];              // the table's value at each anchor's entry
    tFLOAT m_lineAtAnchor[2][2];             // the tangent line there, less that value
    Filter m_couplingFilter;       //  1
    Filter m_preEmphasis[2];       //  2, 3
    Filter m_bypassShelf;          //  4
    Filter m_deEmphasis[2];        //  5, 6
    Filter m_bypassLowPass[2];     //  7, 8 (8 at twice the rate)
    Filter m_millerFilter[3];      //  9, 10, 11 (11 at twice the rate)
    Filter m_bypassHighPass[2];    // 12, 13 (13 at twice the rate)
    Filter m_airFilter;            // 14
    Filter m_biasShiftLowPass[2];  // 15, 16 (16 at twice the rate)
    Filter m_biasHighPass;         // 17
    Filter m_biasLowPass;          // 18
    Filter m_biasShiftHighPass;    // 19
    tFLOAT m_biasShiftDepth;
    Filter m_slowLowPass;          // 20
    Filter m_tiltShelf[2];         // 21, 22
    tFLOAT m_oversamplingState[8];  // [2 + channel]: previous grid signal of the oversampled step
    Filter m_decimationFilter[3];  // 23, 24, 25
    bool m_restOutputSet;
    tFLOAT m_restOutput;            // shared by both channels
    tFLOAT m_restRelative;          // the rest at full supply less m_anchorValue[0][channel]
    tFLOAT m_biasShift[2];          // audio thread: per-channel dynamic bias, less m_restBiasShift
    tFLOAT m_restBiasShift;         // the dynamic bias the stage settles to at rest (configure)
    tFLOAT m_restTangentGap;        // (y - line) x m_invStageGain there
    tFLOAT m_restingOutput[2];      // restingOutput, per channel
    // What the plate filters' histories are held relative to since the first sample after a
    // configure: the cathode paths' inputs (the plate at rate and twice the rate), the coupling
    // filter's input. Not held so (each 0) before that sample.
    double m_plateHistoryShift[3];
    bool m_plateHistoryHeld;
    int m_circuitKind;
    bool m_singleEnded;
    bool m_pushPull;
    tFLOAT m_tableLow;
    tFLOAT m_tableHigh;
    bool m_disabled;
    tFLOAT m_mu;
    tFLOAT m_invMu;
    tFLOAT m_leakCoefficient;
    tFLOAT m_factorOverMu;
    ovxFlogger m_probes[3];
    tFLOAT m_sampleRate;
    tFLOAT m_limitInput[2];
    tFLOAT m_gridDivider;
    ovxcTube3* m_partner;
    tFLOAT m_pentodeGain;
    tFLOAT m_attenuation;
    bool m_isTriode;
    bool m_isPentode;
    tFLOAT m_plateVoltage;
    tFLOAT m_currentEstimate;
    tFLOAT m_idleCurrent;
    tFLOAT m_biasVoltage;
    tFLOAT m_supplyVoltage;
    tFLOAT m_currentLimit;
    Filter m_pairFilter;           // 26
    tFLOAT m_feedbackGain;
    tFLOAT m_lineSlope[2];
    tFLOAT m_lineOffset[2];
    tFLOAT m_stageGain;
    tFLOAT m_invStageGain;
    tFLOAT m_maxSlope;
    tFLOAT m_invMaxSlope;
    tFLOAT m_bypassGainDb;
    tFLOAT m_bypassCutFrequency;
    tFLOAT m_millerFrequency;
    bool m_bypassed;               // disabled by the record, or the record has no usable curve
    bool m_curveTabulated;         // the last configure's tables are its record's curve, not a stand-in

private:
    // Pre-emphasis, cathode-bypass shelf and Miller low pass.
    tFLOAT gridNetwork(tFLOAT x, int c) noexcept
    {
        const tFLOAT g = m_bypassShelf.processFirstOrder(m_preEmphasis[0].processBiquad(x, c), c);
        return m_millerFilter[1].processFirstOrder(g, c);
    }

    // Both tables at the grid signal v with bias shift and grid current, mixed by the supply level;
    // also the tangent line through each table's steepest step, mixed alike, and in `full` table 0's
    // value alone (the stage at full supply). All are given less anchorValue(s, c) (`full` less
    // m_anchorValue[0][c]): the tables are read around the rest point (tableNear), and the line is
    // taken from its value at each anchor's entry, so that no sum of a small signal is formed beside
    // the point's hundreds of steps or volts.
    tFLOAT tubeStep(tFLOAT v, tFLOAT s, int c, tFLOAT& line, tFLOAT& full) const noexcept
    {
        const tFLOAT drive = (v - m_biasShift[c]) * m_tables.m_invStep;
        const tFLOAT r0 = m_anchor[0][c].offset + drive;
        const tFLOAT r1 = m_anchor[1][c].offset + drive;
        const tFLOAT y0 = m_tables.lookupNearRelative(m_anchor[0][c].index, r0, 0) -
                          std::max(v - m_limitInput[0], tFLOAT(0)) * m_gridDivider;
        const tFLOAT y1 = m_tables.lookupNearRelative(m_anchor[1][c].index, r1, 1) -
                          std::max(v - m_limitInput[1], tFLOAT(0)) * m_gridDivider;
        const tFLOAT rest = tFLOAT(1) - s;
        line = s * (m_lineAtAnchor[0][c] + m_lineSlope[0] * r0) + rest * (m_lineAtAnchor[1][c] + m_lineSlope[1] * r1);
        full = y0;
        return s * y0 + rest * y1;
    }

    // The first sample after a configure sets the rest output that the plate side removes: the
    // mixed table value a silent grid gives at that sample's supply level (tubeStep's, as y and
    // full are), whatever the sample brings, so that a note or an earlier stage's output already
    // there is played as signal and not taken for the rest (which both channels share). A plate
    // follower's coupling capacitor was charged to the operating point for the operations that
    // feed it the plate signal itself; fed the signal less its rest, it starts charged to 0
    // instead, so a reconfiguration does not thump. From then on the plate filters are fed the
    // plate less its rest at full supply (holdPlateFromRest), where an owner's supply settles.
    // The test stays in the sample step; what it guards runs once a configure, out of line, so
    // that the step's own code is laid out as if it were not there.
    void takeRestOutput(tFLOAT s, int c) noexcept
    {
        if (!m_restOutputSet)
            takeFirstRestOutput(s, c);
    }

    // The plate signal less its rest at full supply (m_restRelative + m_anchorValue[0][c]), from
    // tubeStep's y: the two plate values are never formed, only their difference.
    tFLOAT fromRest(tFLOAT y, tFLOAT s, int c) const noexcept { return fromRest(y, saggedRest(s, c)); }
    // The same with its supply term given (saggedRest), which takeRestOutput leaves as it is.
    tFLOAT fromRest(tFLOAT y, tFLOAT sag) const noexcept { return (y - m_restRelative) + sag; }
    tFLOAT saggedRest(tFLOAT s, int c) const noexcept
    {
        return (s - tFLOAT(1)) * (m_anchorValue[0][c] - m_anchorValue[1][c]);
    }

    [[gnu::cold, gnu::noinline]] void takeFirstRestOutput(tFLOAT s, int c) noexcept;
    void holdPlateFromRest(tFLOAT y, tFLOAT full, tFLOAT s, int c) noexcept;
    void startAtRest() noexcept;
    void settleCathodePaths(tFLOAT s) noexcept;
    void holdPlateAbsolute() noexcept;
    void holdTangentGap(double by) noexcept;

    bool buildTable(int t, const ovxcTubeValues& v, float analyticGain);
    bool takesTablesOf(const ovxcTube3* built, bool curve) const noexcept;
    void takeTables(const ovxcTube3& built);
    void anchorTables() noexcept;
    double tangentGapAt(double input) const noexcept;
    void measureTable(int t) noexcept;
    void designFilters(tFLOAT fs, const ovxcTubeValues& v, float analyticGain, float bypassedGain, float unbypassedGain,
                       float biasShiftHz);

    // Sanitised model constants of the current curve (transfer runs thousands of times).
    tFLOAT m_kMu, m_kEx, m_kKg1, m_kKp, m_kKvb;
    ovxcTubeValues m_values;
    ovxcTubeRandom m_random;
};

extern template class ovxcTube3<float, 0>;
extern template class ovxcTube3<double, 1>;
