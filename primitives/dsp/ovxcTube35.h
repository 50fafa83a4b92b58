#pragma once
// One tube stage of the second model generation: a triode or pentode with its plate load, cathode
// network and grid circuit after Koren's tube equations. All of the nonlinearity is precomputed by
// configure: a 4096-point table from grid voltage to stage output and a 100-point table that moves
// the operating point with the supply level. Per sample the stage runs a short chain of filters and
// table lookups: no allocation, no lock, no transcendental function.
//
// Threads: configure (and setupLongTailedPair) run in the owner's configuration, serialised with its
// processing; the process operations run on the audio thread. Members are public as the filters'
// are: owners and the tube editor read the operating point, tables and gains, and some owners inline
// a step of their own on them.

#include "Sn_ovxcTube.h"
#include "ovxcAutoLut.h"
#include "ovxcGenfilter.h"
#include "ovxcTubeRecord.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

template <typename tFLOAT, int tQUALITYMODE>
class ovxcTube35Lanes;

template <typename tFLOAT, int tQUALITYMODE>
class ovxcTube35 : public ovxcLutTransferFunction<tFLOAT, tQUALITYMODE>, public Sn_ovxcTube
{
public:
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Table = ovxcAutoLut<4096, 1, tFLOAT, tQUALITYMODE>;
    static constexpr int kSupplyPoints = 100;

    // Inert until configured: no table (every lookup gives 0), zero supply table, default filters.
    ovxcTube35();
    ~ovxcTube35() override = default;
    ovxcTube35(const ovxcTube35&) = delete;
    ovxcTube35& operator=(const ovxcTube35&) = delete;

    // Rebuilds table, operating point and filters from the record and keeps a copy. Writes 25 Hz into
    // the caller's bias-shift corner when it is 0, NaN, subnormal or at most 0.02. A record without a
    // usable curve configures a bypassed stage and says so in the session log. Configuration only;
    // allocates the table on the first call only.
    using Sn_ovxcTube::configure;
    void configure(float sampleRate, ovxcTubeRecord* record) override;

    // The v3.5 defaults of a tube type. Any thread.
    static void setDefaultRecord(std::int32_t type, ovxcTubeRecord& record) noexcept;
    void setDefaultRecord(std::int32_t type, ovxcTubeRecord* record) override
    {
        if (record)
            setDefaultRecord(type, *record);
    }
    static bool isTriode(std::int32_t type) noexcept { return ovxcTubeRecord::isTriode(type); }

    float getMillerFrequency() override { return static_cast<float>(m_millerFrequency); }
    float getBypassCutFrequency() override { return ovxcShownBypassCut(m_record, double(m_bypassCutFrequency)); }
    float getBypassGainDb() override { return ovxcShownBypassGainDb(m_record, double(m_bypassGainDb)); }

    // Plate current (A) at grid voltage x and plate voltage m_plateVoltage. Configuration only.
    tFLOAT transfer(tFLOAT x) override;
    // The same equations evaluated in precision U (transfer is U = tFLOAT). Configuration only.
    template <typename U>
    U plateCurrent(U x) const noexcept;

    // Steepest rise of the table per volt of input. Configuration only.
    tFLOAT maxSlope() const noexcept;

    // Nominal voltage gain as the last configure computed it: 1 for a unity-gain stage, else stage
    // gain times attenuation (an owner's negative-feedback loop divides by it). Any thread.
    tFLOAT getGain() const noexcept
    {
        return ovxcRecordSwitch::isOn(m_record.unityGain) ? tFLOAT(1) : m_stageGain * m_attenuation;
    }

    // Operating-point offset at supply level s (1 = full rail). Audio thread.
    tFLOAT supplyTableLookup(tFLOAT s) const noexcept
    {
        const tFLOAT p = tFLOAT(100) * s;
        if (!(p < tFLOAT(kSupplyPoints - 1)))
            return m_supplyTable[kSupplyPoints - 1];
        if (!(p >= tFLOAT(1)))
            return m_supplyTable[0];
        const int i = static_cast<int>(p);
        const tFLOAT f = p - tFLOAT(i);
        return m_supplyTable[i] * (tFLOAT(1) - f) + m_supplyTable[i + 1] * f;
    }

    // The full stage at supply level `supply` (1 = full rail) for channel 0 or 1. Audio thread.
    tFLOAT process(tFLOAT x, tFLOAT supply, int channel) noexcept
    {
        return processFromGrid(gridStep(x, channel), supply, channel);
    }

    // process in two steps: the grid side (pre-emphasis and Miller low pass), which reads neither
    // the supply nor anything the tube step leaves, so an owner may take it ahead over a run, then
    // the tube and plate side from its result. Audio thread.
    tFLOAT gridStep(tFLOAT x, int c) noexcept
    {
        const tFLOAT u = -ovxFlushTiny(x);
        const tFLOAT f = m_preEmphasis.processBiquad(u, c);
        return m_millerFilter.processFirstOrder(f, c);
    }
    tFLOAT processFromGrid(tFLOAT g, tFLOAT supply, int c) noexcept
    {
        // The plate is held less m_restPlate, its value at rest at full supply (and the table
        // read around that point), so that a quiet signal keeps its bits beside the plate's
        // hundreds of volts: the plate itself enters only the coupling filter of a stage whose
        // coupling capacitor does not start charged to it.
        updateOperatingPoint(supply);
        const tFLOAT clip = m_supplyVoltage * supply - m_restPlate;
        const tFLOAT drive = g - m_biasShift[c];
        const tFLOAT conduction = std::max(g - m_limitInput, tFLOAT(0)) * m_gridDivider;
        const tFLOAT v = plateNear(drive + (m_pointBias - m_anchorInput)) - conduction;
        const tFLOAT w = v <= clip ? v : clip;
        // Distance from the tangent at the operating point drives the slow bias shift.
        const tFLOAT q = m_pointValue + m_pointSlope * drive;
        const tFLOAT e = m_biasShiftFilter.processFirstOrder((w - q) * m_invStageGain, c);
        const tFLOAT j = m_bypassHighPass.processFirstOrder(m_bypassLowPass.processFirstOrder(w, c), c);
        m_biasShift[c] = heldGridShift(j - e);
        const tFLOAT n = m_couplingFilter.processFirstOrder(w + m_couplingOffset, c);
        const tFLOAT o = m_deEmphasis.processBiquad(n, c);
        return m_airFilter.processBiquad(o, c);
    }

    // The grid bias as the tube sees it: the record's bias adjustment (sanitised) plus the grid
    // bias configure computed. Any thread outside the stage's configure; no allocation.
    tFLOAT getBias() const noexcept
    {
        return tFLOAT(ovxCrackers::fixFloat(m_record.biasAdjust.value)) + m_biasVoltage;
    }

    // The table input of the operating point at full supply, where process looks up a silent input.
    // Any thread outside the stage's configure; no allocation.
    tFLOAT biasPoint() const noexcept { return supplyTableLookup(tFLOAT(1)); }

    // The table at an offset in volts from the operating point at full supply, looked up as the
    // process step looks it up. Any thread outside the stage's configure; no allocation.
    tFLOAT transferAt(tFLOAT offset) const noexcept
    {
        return m_table.lookupPosition((biasPoint() - m_table.m_low + offset) * m_table.m_invStep, 0);
    }

    // A reduced stage at full supply, without emphasis, conduction term and dynamic bias: the
    // double-precision input stage of the real-time amp models. Audio thread.
    double processInputStage(double x, int channel) noexcept
        requires std::is_same_v<tFLOAT, double>
    {
        const int c = channel;
        const double g = m_millerFilter.processFirstOrder(-ovxFlushTiny(x), c);
        // The plate less m_restPlate, read and held as process holds it.
        double plate = plateNear(g - m_biasShift[c] + (m_fullSupplyBias - m_anchorInput));
        if (plate > m_supplyVoltage - m_restPlate)
            plate = m_supplyVoltage - m_restPlate;
        m_biasShift[c] = m_bypassHighPass.processFirstOrder(m_bypassLowPass.processFirstOrder(plate, c), c);
        const double n = m_couplingFilter.processFirstOrder(plate + m_couplingOffset, c);
        return m_airFilter.processBiquad(n, c);
    }

    // The stage at rest without supply, clip or bias shift: input section, curve at the operating
    // point, output section and output biquad (the multiband gate's step). Audio thread.
    tFLOAT processWithoutSupply(tFLOAT x, int channel) noexcept
    {
        const int c = channel;
        const tFLOAT a = m_millerFilter.processFirstOrder(-ovxFlushTiny(x), c);
        const tFLOAT v = plateNear(a + (m_fullSupplyBias - m_anchorInput));
        const tFLOAT d = m_couplingFilter.processFirstOrder(v + m_couplingOffset, c);
        return m_airFilter.processBiquad(d, c);
    }

    // Phase inverter from this stage and its partner: the halves see signal minus feedback with
    // opposite signs. Without a partner only this half runs and outMinus is 0. Audio thread.
    void processLongTailedPair(tFLOAT x, tFLOAT feedback, tFLOAT* outPlus, tFLOAT* outMinus, tFLOAT supply,
                               int channel) noexcept
    {
        *outPlus = pairOutput(process(pairInput(x, feedback), supply, channel));
        *outMinus = m_partner ? m_partner->process(partnerInput(x, feedback), supply, channel) : tFLOAT(0);
    }
    // The pair's halves: this stage's input and the partner's from signal x and feedback, and this
    // stage's output as the pair gives it. Audio thread.
    static tFLOAT pairInput(tFLOAT x, tFLOAT feedback) noexcept { return x - feedback; }
    static tFLOAT partnerInput(tFLOAT x, tFLOAT feedback) noexcept { return feedback - x; }
    static tFLOAT pairOutput(tFLOAT y) noexcept { return y; }

    // Binds the partner and lets both halves' air filters pass unchanged (until their next
    // configure). The frequency is accepted for the owners' sake and not used. Configuration only.
    void setupLongTailedPair(ovxcTube35* partner, tFLOAT frequency);

    // Forgets every sample the stage has seen: every filter's history and the bias shift as a long
    // silence at full supply leaves them, as configure leaves a new stage (a plate follower's
    // filters empty, another circuit's coupling and plate filters settled on its resting plate).
    // Tables and design stay. Owner's configuration (a module switched on again); no allocation.
    void clearHistory() noexcept;

    // The two configuration steps the tube editor can also run on their own.
    void setupCharacterFilters(tFLOAT fs, std::int32_t character);
    void setupMillerFilters();

    // Configuration results and tables.
    Table m_table;
    tFLOAT m_supplyTable[kSupplyPoints];
    tFLOAT m_fullSupplyBias;
    ovxcTubeRecord m_record;

    // Filters, in the order the editor lists them; only one section of each is run.
    Filter m_couplingFilter;
    Filter m_preEmphasis;
    Filter m_deEmphasis;
    Filter m_bypassLowPass;
    Filter m_millerFilter;
    Filter m_bypassHighPass;
    Filter m_airFilter;
    Filter m_biasShiftFilter;

    tFLOAT m_limitInput;
    tFLOAT m_gridDivider;
    ovxcTube35* m_partner;
    bool m_isTriode;
    tFLOAT m_plateVoltage;
    tFLOAT m_idleCurrent;   // A
    tFLOAT m_biasVoltage;   // V
    tFLOAT m_supplyVoltage;
    tFLOAT m_biasShift[2];  // audio thread: per-channel bias shift carried to the next sample
    tFLOAT m_stageGain;
    tFLOAT m_invStageGain;
    tFLOAT m_attenuation;   // linear, of the record's attenuation (1 while bypassed)
    tFLOAT m_bypassGainDb;
    tFLOAT m_bypassCutFrequency;
    tFLOAT m_millerFrequency;
    bool m_bypassed;        // disabled by the record, or the record has no usable curve

    // The rate of the last configure. Any thread outside configure.
    tFLOAT sampleRate() const noexcept { return m_sampleRate; }

private:
    // Stages stepped side by side on lanes (ovxcTube35Lanes) read the tables and operating point.
    friend class ovxcTube35Lanes<tFLOAT, tQUALITYMODE>;

    // The operating point (table input, value and slope) for a supply level, recomputed only when
    // the level changes: the common case of a steady supply costs one compare.
    // The point's value is held less m_restPlate.
    void updateOperatingPoint(tFLOAT supply) noexcept
    {
        if (supply == m_pointSupply)
            return;
        const tFLOAT b = supplyTableLookup(supply);
        m_pointSupply = supply;
        m_pointBias = b;
        m_pointValue = plateNear(b - m_anchorInput);
        m_pointSlope = pointSlope(b);
    }
    // The slope is the stage's own coefficient, as the plain plate gives it.
    tFLOAT pointSlope(tFLOAT b) const noexcept
    {
        return (m_table.lookup(b + tFLOAT(0.01), 0) - m_table.lookup(b, 0)) / tFLOAT(0.01);
    }
    // What the memo keeps of a supply level, computed afresh.
    struct OperatingPoint
    {
        tFLOAT bias, value, slope;
    };
    OperatingPoint operatingPoint(tFLOAT supply) const noexcept
    {
        const tFLOAT b = supplyTableLookup(supply);
        return {b, plateNear(b - m_anchorInput), pointSlope(b)};
    }

    void anchorTable() noexcept;
    void startAtRest() noexcept;

    // The dynamic grid shift held within 100 kV (a NaN to 0): only a damaged record (a stage gain
    // near zero or below it, say) drives the shift loop that far, and held there it cannot run away
    // into an infinity that the stage's filters would keep. Valid records never come near.
    static constexpr tFLOAT kGridShiftCeiling = tFLOAT(1e5);
    static tFLOAT heldGridShift(tFLOAT shift) noexcept
    {
        constexpr tFLOAT ceiling = kGridShiftCeiling;
        if (shift <= ceiling && shift >= -ceiling)
            return shift;
        return shift > tFLOAT(0) ? ceiling : shift < tFLOAT(0) ? -ceiling : tFLOAT(0);
    }

    // The table at `drive` volts from the rest input, less m_restPlate (0 at rest, exactly).
    tFLOAT plateNear(tFLOAT drive) const noexcept
    {
        return m_table.lookupNearRelative(m_anchor.index, m_anchor.offset + drive * m_table.m_invStep, 0) -
               m_restAboveEntry;
    }

    bool buildCurve(const ovxcTubeValues& v, float analyticGain, float pentodeGain);
    void designFilters(tFLOAT fs, const ovxcTubeValues& v, float gb, float gu, float attenuation, float pentodeGain,
                       float biasShiftHz);

    // Model constants of the current curve, sanitised (transfer runs thousands of times).
    tFLOAT m_mu, m_ex, m_kg1, m_kp, m_kvb, m_invMu, m_invKg1;
    tFLOAT m_currentLimit;
    float m_analyticGain;
    tFLOAT m_sampleRate;
    ovxcTubeRandom m_random;
    tFLOAT m_pointSupply, m_pointBias, m_pointValue, m_pointSlope;
    typename Table::Anchor m_anchor; // the operating point at full supply (the rest) as a table position
    tFLOAT m_anchorInput;            // its table input
    tFLOAT m_restAboveEntry;         // the table's value there less its value at the anchor's entry
    tFLOAT m_restPlate;              // the table's value there
    tFLOAT m_couplingOffset;         // what the coupling filter adds to the plate held as above
};

extern template class ovxcTube35<float, 0>;
extern template class ovxcTube35<double, 1>;
extern template class ovxcTube35<double, 0>;
