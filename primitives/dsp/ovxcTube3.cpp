#include "ovxcTube3.h"

#include "ovxTrace.h"
#include "ovxcFilterHistory.h"
#include "ovxcTubeStage.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace {

constexpr int kTableSize = 4096;
// The highest a triode's operating point may sit on its curve, as a share of the current limit:
// the curve's slope there is what a quiet signal plays.
constexpr float kHighestRestOfLimit = 0.9f;

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcTube3<tFLOAT, tQUALITYMODE>::ovxcTube3()
    : m_tableIndex(0), m_bias{{0, 0}, {0, 0}}, m_anchorValue{{0, 0}, {0, 0}}, m_lineAtAnchor{{0, 0}, {0, 0}},
      m_biasShiftDepth(0), m_oversamplingState{}, m_restOutputSet(false), m_restOutput(0), m_restRelative(0),
      m_biasShift{0, 0}, m_restBiasShift(0), m_restTangentGap(0), m_restingOutput{0, 0},
      m_plateHistoryShift{0, 0, 0},
      m_plateHistoryHeld(false), m_circuitKind(0), m_singleEnded(false),
      m_pushPull(false), m_tableLow(1), m_tableHigh(0), m_disabled(false), m_mu(1), m_invMu(1), m_leakCoefficient(1), m_factorOverMu(0),
      m_sampleRate(44100), m_limitInput{100, 100}, m_gridDivider(0), m_partner(nullptr), m_pentodeGain(1),
      m_attenuation(1), m_isTriode(false), m_isPentode(true), m_plateVoltage(0), m_currentEstimate(0),
      m_idleCurrent(0), m_biasVoltage(0), m_supplyVoltage(0), m_currentLimit(0), m_feedbackGain(0),
      m_lineSlope{0, 0}, m_lineOffset{0, 0}, m_stageGain(1), m_invStageGain(1), m_maxSlope(1), m_invMaxSlope(1),
      m_bypassGainDb(0), m_bypassCutFrequency(0), m_millerFrequency(-1), m_bypassed(false), m_curveTabulated(false), m_kMu(1), m_kEx(1),
      m_kKg1(1), m_kKp(1), m_kKvb(0), m_values{}
{
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube3<tFLOAT, tQUALITYMODE>::setDefaultRecord(std::int32_t type, ovxcTubeRecord& record) noexcept
{
    ovxcFillTubeDefaults(ovxcTubeFamily::v3, type, record);
}

template <typename tFLOAT, int tQUALITYMODE>
tFLOAT ovxcTube3<tFLOAT, tQUALITYMODE>::transfer(tFLOAT x)
{
    return plateCurrent<tFLOAT>(x);
}

template <typename tFLOAT, int tQUALITYMODE>
template <typename U>
U ovxcTube3<tFLOAT, tQUALITYMODE>::plateCurrent(U x) const noexcept
{
    const U Ep = U(m_plateVoltage);
    if (m_isTriode)
    {
        // 1/mu, 1/kg1 and the power in single precision, as the curves were fitted.
        const U invMu = U(1.0f / static_cast<float>(m_kMu));
        const U invKg1 = U(1.0f / static_cast<float>(m_kKg1));
        const U s = U(1) / std::sqrt(Ep * Ep + U(m_kKvb));
        const U E1 = (Ep / U(m_kKp)) * ovxcSoftKnee(U(m_kKp) * (x * s + invMu));
        const U current = U(std::pow(static_cast<float>(E1), static_cast<float>(m_kEx))) * invKg1;
        return current < U(-10) ? U(-10) : current;
    }
    const U Eg2 = U(0.95f) * Ep;
    const U E1 = (Eg2 / U(m_kKp)) * ovxcSoftKnee(U(m_kKp) * (x / Eg2 + U(1) / U(m_kMu)));
    const U current = (std::pow(E1, U(m_kEx)) / U(m_kKg1)) * std::atan(Ep / U(m_kKvb));
    return current <= U(0) ? U(0) : current;
}

template <typename tFLOAT, int tQUALITYMODE>
tFLOAT ovxcTube3<tFLOAT, tQUALITYMODE>::maxSlope() const noexcept
{
    const int t = m_tableIndex < 2 ? m_tableIndex : 0;
    const tFLOAT* p = m_tables.table(t);
    if (p == nullptr)
        return tFLOAT(0);
    tFLOAT steepest = -1;
    for (int i = 0; i + 1 < kTableSize; ++i)
        steepest = std::max(steepest, p[i + 1] - p[i]);
    return steepest * m_tables.m_invStep;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube3<tFLOAT, tQUALITYMODE>::prepareSupply() noexcept
{
    const ovxcTubeValues& v = m_values;
    const bool fixedBiasOn = ovxcRecordSwitch::isOn(m_record.fixedBiasOn);
    m_supplyVoltage = tFLOAT(v.supplyVoltage);
    if (m_tableIndex == 1)
        m_supplyVoltage *= tFLOAT(v.secondSupplyFactor);
    const float cathode = (v.mu + 1.0f) * v.cathodeResistor * 1000.0f;
    const tFLOAT clip = tFLOAT(v.clipLimit);
    if (m_isTriode)
        m_currentLimit = m_supplyVoltage * clip;
    else if (m_circuitKind == OVX_TUBE_SINGLE_ENDED)
        m_currentLimit = tFLOAT(2) * m_supplyVoltage * clip / tFLOAT(cathode + 100.0f);
    else
        m_currentLimit = tFLOAT(2) * m_supplyVoltage * clip / tFLOAT(cathode + 100.0f + v.plateLoad * 1000.0f);

    const tFLOAT rp = tFLOAT(v.plateResistance), RL = tFLOAT(v.plateLoad), Rk = tFLOAT(v.cathodeResistor);
    const tFLOAT muPlusOne = tFLOAT(v.mu) + tFLOAT(1);
    if (m_circuitKind == OVX_TUBE_PLATE_FOLLOWER)
        m_currentEstimate = m_supplyVoltage / ((rp + RL + muPlusOne * Rk) * tFLOAT(1000));
    else if (m_circuitKind == OVX_TUBE_SINGLE_ENDED && !fixedBiasOn)
        m_currentEstimate = m_supplyVoltage / ((rp + muPlusOne * Rk) * tFLOAT(1000));
    else if (m_circuitKind == OVX_TUBE_SINGLE_ENDED || m_circuitKind == OVX_TUBE_PUSH_PULL)
        m_currentEstimate = tFLOAT(1001);
    else
        m_currentEstimate = tFLOAT(1000);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube3<tFLOAT, tQUALITYMODE>::setPlateVoltage() noexcept
{
    if (m_circuitKind == OVX_TUBE_PLATE_FOLLOWER)
        m_plateVoltage = m_supplyVoltage - tFLOAT(m_values.plateLoad) * m_currentEstimate * tFLOAT(1000);
    else if (m_circuitKind == OVX_TUBE_PUSH_PULL || m_circuitKind == OVX_TUBE_SINGLE_ENDED)
        m_plateVoltage = tFLOAT(0.98f) * m_supplyVoltage;
    else
        m_plateVoltage = tFLOAT(1000);
}

namespace
{
std::atomic<long> g_curveTabulations{0};
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
long ovxcTube3<tFLOAT, tQUALITYMODE>::curveTabulations() noexcept
{
    return g_curveTabulations.load(std::memory_order_relaxed);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube3<tFLOAT, tQUALITYMODE>::configure(float sampleRate, ovxcTubeRecord* record)
{
    configure(sampleRate, record, nullptr);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube3<tFLOAT, tQUALITYMODE>::configure(float sampleRate, ovxcTubeRecord* record, const ovxcTube3* built)
{
    if (record == nullptr)
        return;
    // The filters whose histories the sample steps hold relative to the last configure's rest go
    // back to the plain plate and tangent gap, to be held relative to the new rest.
    holdPlateAbsolute();
    holdTangentGap(-static_cast<double>(m_restTangentGap));
    m_record = *record;
    m_tableIndex = 0;
    m_millerFrequency = -1;
    m_oversamplingState[0] = m_oversamplingState[1] = 0;
    const float biasShiftHz = ovxcRepairBiasShiftFrequency(*record, false);
    const ovxcTubeValues v = ovxcTubeValues::from(m_record);
    m_values = v;
    m_isTriode = isTriode(m_record.tubeType);
    m_isPentode = !m_isTriode;
    m_circuitKind = m_record.circuit;
    m_singleEnded = m_circuitKind == OVX_TUBE_SINGLE_ENDED;
    m_pushPull = m_circuitKind == OVX_TUBE_PUSH_PULL;
    const tFLOAT fs = tFLOAT(sampleRate);
    m_sampleRate = fs;
    m_disabled = ovxcRecordSwitch::isOn(m_record.disabled);

    // Gains in single precision: this stage's, and with the cathode bypassed and unbypassed.
    const float mu = v.mu, RL = v.plateLoad, rp = v.plateResistance, Rk = v.cathodeResistor;
    const bool noCathodeCapacitor = ovxcRecordSwitch::isOn(m_record.noCathodeCapacitor);
    const float cathode = noCathodeCapacitor ? Rk * (mu + 1.0f) : 0.0f;
    const float A = (mu * RL) / ((RL + rp) + cathode);
    const float bypassedGain = mu * RL / (RL + rp);
    const float unbypassedGain = mu * RL / (RL + rp + Rk * (mu + 1.0f));
    m_feedbackGain = tFLOAT(ovxDbToLinear(v.feedbackDb) / A);
    m_pentodeGain = m_isTriode ? tFLOAT(1) : tFLOAT(mu * 0.005f * RL * 1000.0f);

    if (m_isTriode)
        m_tableHigh = tFLOAT(cathode / 300.0f + 1.0f) * tFLOAT(10) * tFLOAT(v.clipLimit * 0.5f + 0.5f) *
                      tFLOAT(100.0f / mu) * tFLOAT(v.supplyVoltage / 250.0f);
    else
        m_tableHigh = tFLOAT(v.supplyVoltage * 2.5f / mu + 150.0f);
    m_attenuation = tFLOAT(ovxDbToLinear(v.attenuationDb));

    m_kMu = tFLOAT(mu);
    m_kEx = tFLOAT(v.ex);
    m_kKg1 = tFLOAT(v.kg1);
    m_kKp = tFLOAT(v.kp);
    m_kKvb = tFLOAT(v.kvb);
    prepareSupply();
    setPlateVoltage();

    bool curve = v.usable && A > 0.0f && std::isfinite(A) && std::isfinite(m_tableHigh);
    m_tableLow = curve ? ovxcCutOffLow<tFLOAT>([this](double x) { return plateCurrent<double>(x); }, false) : tFLOAT(-1);
    curve = curve && m_tableHigh > m_tableLow;

    m_mu = tFLOAT(mu);
    m_invMu = tFLOAT(1) / m_mu;
    m_leakCoefficient = tFLOAT(1) - (tFLOAT(1) - tFLOAT(ovxCrackers::fixFloat(m_record.biasLeak))) *
                                        tFLOAT(44100.0f / static_cast<float>(fs));
    m_tableIndex = 0;
    m_limitInput[0] = m_limitInput[1] = tFLOAT(100);
    m_gridDivider = 0;
    m_factorOverMu = tFLOAT(ovxCrackers::fixFloat(m_record.gridCurrentFactor)) / m_mu;

    if (takesTablesOf(built, curve))
        takeTables(*built);
    else
    {
        if (curve)
            g_curveTabulations.fetch_add(1, std::memory_order_relaxed);
        for (int t = 0; t < 2 && curve; ++t)
        {
            m_tableIndex = t;
            curve = buildTable(t, v, A);
        }
    }
    m_curveTabulated = curve;
    if (!curve)
    {
        OVX_TRACE(OVX_LOG_WARNING, "Tube record (type %d) gives no usable curve: the stage passes its input",
                  static_cast<int>(m_record.tubeType));
        m_tableLow = tFLOAT(-ovxcFallbackTableRange);
        m_tableHigh = tFLOAT(ovxcFallbackTableRange);
        for (int t = 0; t < 2; ++t)
        {
            m_tableIndex = t;
            prepareSupply();
            ovxcFillIdentity(m_tables, t, m_tableLow, m_tableHigh);
            measureTable(t);
        }
        m_idleCurrent = m_biasVoltage = 0;
        m_maxSlope = m_invMaxSlope = 1;
    }
    m_bypassed = m_disabled || !curve;
    if (m_bypassed)
    {
        for (int t = 0; t < 2; ++t)
        {
            m_bias[t][0] = m_bias[t][1] = 0;
            ovxcFillIdentity(m_tables, t, m_tableLow, m_tableHigh);
        }
        m_stageGain = m_invStageGain = m_attenuation = m_pentodeGain = 1;
    }
    for (tFLOAT& limit : m_limitInput)
        if (!std::isfinite(limit))
            limit = 0;
    m_biasShift[0] = m_biasShift[1] = 0;
    m_tableIndex = 2;

    designFilters(fs, v, A, bypassedGain, unbypassedGain, biasShiftHz);
    anchorTables();
    startAtRest();
}

// The stage as a long silence leaves it: the bias shift at its rest and the tangent low passes fed
// the rest gap; the cathode paths are settled on the rest plate once the first sample has said
// which supply level that is (settleCathodePaths). A single-ended stage, whose plate signal keeps
// its rest and never takes one, has its cathode path and plate filters settled on the plate at full
// supply here. A bias shift started at 0 instead swings the plate tens of volts and takes a second
// to come back through the cathode path's high pass: every configure, and so every program load,
// would thump.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube3<tFLOAT, tQUALITYMODE>::startAtRest() noexcept
{
    m_biasShift[0] = m_biasShift[1] = 0;
    m_restingOutput[0] = m_restingOutput[1] = 0;
    for (Filter& lowPass : m_biasShiftLowPass)
        ovxcClearHistory(lowPass);
    if (!m_singleEnded)
        return;
    for (int c = 0; c < 2; ++c)
    {
        const double plate = static_cast<double>(tableNear(0, c, tFLOAT(0))) + static_cast<double>(m_anchorValue[0][c]);
        m_restingOutput[c] = settlePlateFilters(c, plate);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
tFLOAT ovxcTube3<tFLOAT, tQUALITYMODE>::settlePlateFilters(int c, double plate) noexcept
{
    ovxcSettleFirstOrder(m_bypassHighPass[0], c, ovxcSettleFirstOrder(m_bypassLowPass[0], c, plate));
    const double coupled = ovxcSettleFirstOrder(m_couplingFilter, c, plate);
    return static_cast<tFLOAT>(-ovxcSettleBiquad(m_airFilter, c, ovxcSettleBiquad(m_deEmphasis[0], c, coupled)));
}

// Both cathode paths of each channel settled on the plate a silent grid gives at supply level s,
// less its rest, as the sample steps feed them from the first sample on.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube3<tFLOAT, tQUALITYMODE>::settleCathodePaths(tFLOAT s) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        tFLOAT line;
        tFLOAT full;
        const double w = static_cast<double>(fromRest(tubeStep(tFLOAT(0), s, c, line, full), s, c));
        for (int k = 0; k < 2; ++k)
            ovxcSettleFirstOrder(m_bypassHighPass[k], c, ovxcSettleFirstOrder(m_bypassLowPass[k], c, w));
    }
}

// Where the stage rests, in the numbers its sample steps hold deviations from: the bias shift it
// settles to without a signal at full supply (the cathode path's low pass fed the tangent gap at
// the grid input m_bias - shift gives -shift), that rest's tangent gap, each table's rest input as
// a table position, the table's value at that position's entry and the tangent line there. The
// shift is found in double precision; the sample steps then carry a small signal beside none of
// these volts.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube3<tFLOAT, tQUALITYMODE>::anchorTables() noexcept
{
    // Only the steps of process and processOversampled run the tangent path that settles a shift;
    // the push-pull and single-ended kinds are read at their bias.
    const bool tangentPath = m_circuitKind != OVX_TUBE_PUSH_PULL && m_circuitKind != OVX_TUBE_SINGLE_ENDED;
    const double level = tangentPath ? static_cast<double>(m_biasShiftLowPass[0].level) : 0.0;
    auto gap = [this](double shift) { return tangentGapAt(static_cast<double>(m_bias[0][0]) - shift); };
    double shift = 0;
    if (level != 0.0 && std::isfinite(level) && std::isfinite(gap(0.0)))
    {
        // shift + level x gap(shift) rises with the shift (the tangent is the steepest line), so
        // its one root is bracketed and halved down to it.
        auto excess = [&](double s) { return s + level * gap(s); };
        double low = -1, high = 1;
        for (int k = 0; k < 60 && !(excess(low) <= 0.0); ++k)
            low *= 2;
        for (int k = 0; k < 60 && !(excess(high) >= 0.0); ++k)
            high *= 2;
        if (excess(low) <= 0.0 && excess(high) >= 0.0)
        {
            for (int k = 0; k < 200 && high - low > 1e-12 * std::max(1.0, std::fabs(low)); ++k)
            {
                const double middle = 0.5 * (low + high);
                (excess(middle) < 0.0 ? low : high) = middle;
            }
            shift = 0.5 * (low + high);
        }
    }
    m_restBiasShift = static_cast<tFLOAT>(shift);
    m_restTangentGap = level != 0.0 ? static_cast<tFLOAT>(gap(static_cast<double>(m_restBiasShift))) : tFLOAT(0);
    if (!std::isfinite(m_restTangentGap))
        m_restTangentGap = 0;
    for (int t = 0; t < 2; ++t)
        for (int c = 0; c < 2; ++c)
        {
            m_anchor[t][c] = m_tables.anchorAt(m_bias[t][c] - m_restBiasShift);
            const int index = m_anchor[t][c].index;
            m_anchorValue[t][c] = m_tables.lookupPosition(tFLOAT(index), t);
            m_lineAtAnchor[t][c] = static_cast<tFLOAT>(static_cast<double>(m_lineSlope[t]) * index +
                                                       static_cast<double>(m_lineOffset[t]) -
                                                       static_cast<double>(m_anchorValue[t][c]));
        }
    // A configure sets the bias shift to 0: held less the rest shift. The tangent low passes are fed
    // the gap less its rest from now on.
    m_biasShift[0] = m_biasShift[1] = -m_restBiasShift;
    holdTangentGap(static_cast<double>(m_restTangentGap));
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube3<tFLOAT, tQUALITYMODE>::takeFirstRestOutput(tFLOAT s, int c) noexcept
{
    tFLOAT line;
    tFLOAT full;
    const tFLOAT y = tubeStep(tFLOAT(0), s, c, line, full);
    m_restOutput = y + anchorValue(s, c);
    m_restOutputSet = true;
    if (m_circuitKind == OVX_TUBE_PLATE_FOLLOWER)
        for (int channel = 0; channel < 2; ++channel)
            m_couplingFilter.x1[channel] = m_couplingFilter.x2[channel] = 0;
    holdPlateFromRest(y, full, s, c);
    settleCathodePaths(s);
}

// From the first sample after a configure the plate filters take the plate less its rest at full
// supply: their histories move so that they go on as they would have on the plain plate (the
// cathode path at the rate) or on the plate less the first sample's rest (the cathode path at twice
// the rate, the coupling filter). A coupling low pass (a single-ended stage) passes the rest, so
// there the first sample's rest stays the reference.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube3<tFLOAT, tQUALITYMODE>::holdPlateFromRest(tFLOAT y, tFLOAT full, tFLOAT s, int c) noexcept
{
    const double A0 = static_cast<double>(m_anchorValue[0][c]), A1 = static_cast<double>(m_anchorValue[1][c]);
    const double sagged = (1.0 - static_cast<double>(s)) * (A0 - A1);  // full-supply rest less the first's
    const bool highPass = m_couplingFilter.type == OVX_FILTER_HIGH_PASS;
    const double fromFirst = highPass ? static_cast<double>(full) - static_cast<double>(y) + sagged : 0.0;
    m_restRelative = static_cast<tFLOAT>(highPass ? static_cast<double>(full) : static_cast<double>(y) - sagged);
    m_plateHistoryShift[0] = static_cast<double>(m_restRelative) + A0;
    m_plateHistoryShift[1] = m_plateHistoryShift[2] = fromFirst;
    for (int channel = 0; channel < 2; ++channel)
    {
        for (int k = 0; k < 2; ++k)
        {
            const double out = ovxcShiftFirstOrderHistory(m_bypassLowPass[k], channel, m_plateHistoryShift[k]);
            ovxcShiftFirstOrderHistory(m_bypassHighPass[k], channel, out);
        }
        ovxcShiftFirstOrderHistory(m_couplingFilter, channel, m_plateHistoryShift[2]);
    }
    m_plateHistoryHeld = true;
}

// The plate filters' histories back on the plate as the plain step feeds it.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube3<tFLOAT, tQUALITYMODE>::holdPlateAbsolute() noexcept
{
    if (!m_plateHistoryHeld)
        return;
    for (int channel = 0; channel < 2; ++channel)
    {
        for (int k = 0; k < 2; ++k)
        {
            const double out = ovxcShiftFirstOrderHistory(m_bypassLowPass[k], channel, -m_plateHistoryShift[k]);
            ovxcShiftFirstOrderHistory(m_bypassHighPass[k], channel, out);
        }
        ovxcShiftFirstOrderHistory(m_couplingFilter, channel, -m_plateHistoryShift[2]);
    }
    m_plateHistoryShift[0] = m_plateHistoryShift[1] = m_plateHistoryShift[2] = 0;
    m_plateHistoryHeld = false;
}

// The tangent low passes' histories moved to an input `by` lower.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube3<tFLOAT, tQUALITYMODE>::holdTangentGap(double by) noexcept
{
    if (by == 0.0)
        return;
    for (Filter& lowPass : m_biasShiftLowPass)
        for (int channel = 0; channel < 2; ++channel)
            ovxcShiftFirstOrderHistory(lowPass, channel, by);
}

// (y - line) x m_invStageGain of table 0 at a grid input (no signal, full supply), in double
// precision on the table's entries. Configuration only.
template <typename tFLOAT, int tQUALITYMODE>
double ovxcTube3<tFLOAT, tQUALITYMODE>::tangentGapAt(double input) const noexcept
{
    const tFLOAT* p = m_tables.table(0);
    if (p == nullptr)
        return 0.0;
    const double c = (input - static_cast<double>(m_tables.m_low)) * static_cast<double>(m_tables.m_invStep);
    double value;
    if (c >= 0.0 && c < double(kTableSize - 1))
    {
        const int i = static_cast<int>(c);
        const double f = c - i;
        value = (1.0 - f) * p[i] + f * p[i + 1];
    }
    else if (c < 0.0)
        value = p[0] + c * static_cast<double>(m_tables.m_lowSlope);
    else
        value = p[kTableSize - 1] + (c - (kTableSize - 1)) * static_cast<double>(m_tables.m_highSlope);
    value -= std::max(-static_cast<double>(m_limitInput[0]), 0.0) * static_cast<double>(m_gridDivider);
    const double line = static_cast<double>(m_lineSlope[0]) * c + static_cast<double>(m_lineOffset[0]);
    return (value - line) * static_cast<double>(m_invStageGain);
}

// A stage configured last with the same record at the same rate, whose tables are its curve (not
// the stand-in of a record without one, nor a bypassed stage's identity): its tabulation is the one
// this configure would make, as everything it depends on was formed from the record and the rate.
template <typename tFLOAT, int tQUALITYMODE>
bool ovxcTube3<tFLOAT, tQUALITYMODE>::takesTablesOf(const ovxcTube3* built, bool curve) const noexcept
{
    return curve && built != nullptr && built != this && built->m_curveTabulated && !built->m_bypassed &&
           built->m_sampleRate == m_sampleRate && built->m_tableLow == m_tableLow &&
           built->m_tableHigh == m_tableHigh && std::memcmp(&built->m_record, &m_record, sizeof m_record) == 0;
}

// What the two buildTable calls leave, taken from a stage that made them (takesTablesOf).
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube3<tFLOAT, tQUALITYMODE>::takeTables(const ovxcTube3& built)
{
    m_tables.copyFrom(built.m_tables);
    m_supplyVoltage = built.m_supplyVoltage;
    m_currentLimit = built.m_currentLimit;
    m_currentEstimate = built.m_currentEstimate;
    m_plateVoltage = built.m_plateVoltage;
    std::memcpy(m_bias, built.m_bias, sizeof m_bias);
    m_idleCurrent = built.m_idleCurrent;
    m_biasVoltage = built.m_biasVoltage;
    for (int t = 0; t < 2; ++t)
    {
        m_lineOffset[t] = built.m_lineOffset[t];
        m_lineSlope[t] = built.m_lineSlope[t];
        m_limitInput[t] = built.m_limitInput[t];
    }
    m_stageGain = built.m_stageGain;
    m_maxSlope = built.m_maxSlope;
    m_invStageGain = built.m_invStageGain;
    m_invMaxSlope = built.m_invMaxSlope;
    m_biasShift[0] = m_biasShift[1] = 0;
    m_tableIndex = 1;
}

// Table t at its supply voltage, scaled so its slope at the operating point is the analytic gain,
// soft-clipped above the current limit. False when a step meets a division without a finite result.
template <typename tFLOAT, int tQUALITYMODE>
bool ovxcTube3<tFLOAT, tQUALITYMODE>::buildTable(int t, const ovxcTubeValues& v, float A)
{
    prepareSupply();
    setPlateVoltage();
    if (!std::isfinite(m_currentEstimate) || !std::isfinite(m_plateVoltage) || !std::isfinite(m_currentLimit))
        return false;
    m_tables.build(m_tableLow, m_tableHigh, *this, false, t);
    m_tables.replaceNonFinite(t);

    tFLOAT biasVoltage;
    tFLOAT scale = 1;
    if (m_isTriode)
        biasVoltage = tFLOAT(v.cathodeResistor) * m_currentEstimate * tFLOAT(1000);
    else if (ovxcRecordSwitch::isOn(m_record.fixedBiasOn))
    {
        biasVoltage = tFLOAT(v.fixedBias);
        m_currentEstimate = m_tables.lookup(biasVoltage, t);
    }
    else if (m_circuitKind == OVX_TUBE_PUSH_PULL)
    {
        m_currentEstimate = tFLOAT(v.pushPullClass * 0.5f + 0.4f) * m_currentLimit;
        biasVoltage = m_tables.inverseLookup(m_currentEstimate, t);
    }
    else
    {
        biasVoltage = -m_currentEstimate * tFLOAT(v.cathodeResistor) * tFLOAT(1000);
        const tFLOAT atBias = m_tables.lookup(biasVoltage, t);
        if (!ovxcUsableDivisor(atBias))
            return false;  // biased beyond cut-off
        scale = m_currentEstimate / atBias;
    }
    m_bias[t][0] = m_bias[t][1] = tFLOAT(v.biasAdjust) + biasVoltage;
    if (t == 0)
    {
        m_idleCurrent = m_currentEstimate;
        m_biasVoltage = biasVoltage;
    }
    if (m_isTriode)
    {
        // From plate current to volts across the load, then the slope at the operating point set
        // to the analytic gain.
        m_tables.scaleTable(t, tFLOAT(v.plateLoad * 1000.0f));
        const tFLOAT b = m_bias[t][0];
        const tFLOAT rise = (m_tables.lookup(tFLOAT(static_cast<double>(b) + 0.01), t) -
                             m_tables.lookup(b - tFLOAT(0.01f), t)) * tFLOAT(50);
        if (!ovxcUsableDivisor(rise))
            return false;
        scale = tFLOAT(A) / rise;
        // A large cathode resistor or bias adjustment moves the operating point up the curve; set
        // to the analytic slope there, the curve can reach the current limit below the point, and
        // the soft clip then leaves the point on its plateau, where a quiet signal finds no slope
        // and the stage falls silent. The curve is then scaled down so that the point stays under
        // the limit, on the rising part.
        const tFLOAT atBias = m_tables.lookup(b, t) * scale;
        const tFLOAT ceiling = kHighestRestOfLimit * m_currentLimit;
        if (ceiling > tFLOAT(0) && atBias > ceiling)
            scale *= ceiling / atBias;
    }
    if (!ovxcUsableDivisor(scale))
        return false;
    m_tables.scaleTable(t, scale);

    ovxcSoftClipTable(m_tables.table(t), kTableSize, m_currentLimit, tFLOAT(ovxcSoftClipDecay(v.clipSoftness)), false);
    if (m_circuitKind == OVX_TUBE_PUSH_PULL)
    {
        // Each half of the pair reads 0 at rest.
        tFLOAT* p = m_tables.table(t);
        const tFLOAT rest = m_tables.lookup(m_bias[t][0], t);
        for (int i = 0; i < kTableSize; ++i)
            p[i] -= rest;
    }
    m_tables.scaleTable(t, tFLOAT(1));
    m_tables.replaceNonFinite(t);
    measureTable(t);

    if (t == 0)
    {
        m_stageGain = m_isTriode ? tFLOAT(A) : maxSlope() * m_pentodeGain;
        m_maxSlope = maxSlope();
        if (!ovxcUsableDivisor(m_stageGain) || !ovxcUsableDivisor(m_maxSlope) || !ovxcUsableDivisor(tFLOAT(1) / m_stageGain) ||
            !ovxcUsableDivisor(tFLOAT(1) / m_maxSlope))
            return false;
        m_invStageGain = tFLOAT(1) / m_stageGain;
        m_invMaxSlope = tFLOAT(1) / m_maxSlope;
    }
    m_biasShift[0] = m_biasShift[1] = 0;
    return true;
}

// The tangent line through the steepest step of table t, and the input where it reaches the limit.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube3<tFLOAT, tQUALITYMODE>::measureTable(int t) noexcept
{
    const tFLOAT* p = m_tables.table(t);
    tFLOAT steepest = -1;
    int at = 0;
    for (int i = 0; i + 1 < kTableSize; ++i)
    {
        const tFLOAT rise = p[i + 1] - p[i];
        if (rise > steepest)
        {
            steepest = rise;
            at = i + 1;
        }
    }
    m_lineOffset[t] = p[at] - steepest * tFLOAT(at);
    // A table that never rises by more than -1 has no steepest step: the line starts at entry 0.
    m_lineSlope[t] = at > 0 ? (p[at] - m_lineOffset[t]) / tFLOAT(at) : steepest;
    m_limitInput[t] = m_tables.inverseLookup(m_currentLimit, t);
}

template <typename tFLOAT, int tQUALITYMODE>
tFLOAT ovxcTube3<tFLOAT, tQUALITYMODE>::computeMillerFrequency(tFLOAT analyticGain) const noexcept
{
    return tFLOAT(ovxcMillerFrequency(m_values, static_cast<float>(analyticGain)));
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube3<tFLOAT, tQUALITYMODE>::setCharacter(tFLOAT fs, std::int32_t character)
{
    ovxcDesignCharacter(m_preEmphasis[0], m_deEmphasis[0], fs, character, ovxcTubeFamily::v3);
    m_preEmphasis[1] = m_preEmphasis[0];
    m_deEmphasis[1] = m_deEmphasis[0];
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube3<tFLOAT, tQUALITYMODE>::designFilters(tFLOAT fs, const ovxcTubeValues& v, float A, float bypassedGain,
                                                   float unbypassedGain, float biasShiftHz)
{
    const tFLOAT fs2 = fs * tFLOAT(2);
    const tFLOAT half = tFLOAT(0.5f);
    const bool noCathodeCapacitor = ovxcRecordSwitch::isOn(m_record.noCathodeCapacitor);
    const float mu = v.mu, RL = v.plateLoad, rp = v.plateResistance, Rk = v.cathodeResistor;

    // Coupling capacitor (a 15 kHz low pass for a single-ended output stage); its Q stays as it is.
    m_couplingFilter.setSampleRate(fs);
    m_couplingFilter.setLevel(ovxcRecordSwitch::isOn(m_record.unityGain) ? m_invStageGain
                                                                          : m_attenuation * m_pentodeGain);
    if (m_singleEnded)
    {
        m_couplingFilter.setFrequency(tFLOAT(15000));
        m_couplingFilter.setType(OVX_FILTER_LOW_PASS);
    }
    else
    {
        m_couplingFilter.setFrequency(tFLOAT(v.couplingFrequency));
        m_couplingFilter.setType(OVX_FILTER_HIGH_PASS);
    }
    m_pairFilter.initLowPass(fs, tFLOAT(1000), half);
    // A plate follower's coupling capacitor starts charged to the operating point.
    if (m_circuitKind == OVX_TUBE_PLATE_FOLLOWER)
        ovxcPresetHistory(m_couplingFilter, m_tables.lookup(m_bias[0][0], 0), tFLOAT(0));

    // Bias shift: the corner as repaired (a NaN corner designs at 0.5 Hz).
    m_biasShiftDepth = tFLOAT(v.dynamicBiasAmount);
    const tFLOAT shiftLevel = m_biasShiftDepth * tFLOAT(0.75) * tFLOAT(0.3f);
    m_biasShiftLowPass[0].initLowPass(fs, tFLOAT(biasShiftHz), half);
    m_biasShiftLowPass[0].setLevel(shiftLevel);
    m_biasShiftLowPass[1].initLowPass(fs2, tFLOAT(biasShiftHz), half);
    m_biasShiftLowPass[1].setLevel(shiftLevel);
    const float biasHighPassHz = ovxCrackers::fixFloat(m_record.biasHighPassFrequency);
    m_biasHighPass.initHighPass(fs, tFLOAT(biasHighPassHz > 0.0f ? biasHighPassHz : 125.0f), half);
    m_biasLowPass.initLowPass(fs, tFLOAT(biasShiftHz > 0.0f ? biasShiftHz : 25.0f), half);
    m_biasLowPass.setLevel(m_biasShiftDepth * tFLOAT(0.75));
    m_biasShiftHighPass.initHighPass(fs, tFLOAT(biasShiftHz), half);

    // Miller capacitance of the grid.
    m_millerFrequency = computeMillerFrequency(tFLOAT(A));
    const tFLOAT miller = std::min(m_millerFrequency, tFLOAT(ovxcMillerCeilingHz));
    m_millerFilter[1].initLowPass(fs, miller, half);
    m_millerFilter[0].initLowPass(fs, miller, half);
    m_millerFilter[2].initLowPass(fs2, miller, half);
    if (tFLOAT(0.5f) * fs < miller)
    {
        m_millerFilter[1].setDefaults(false);
        m_millerFilter[2].setDefaults(false);
    }

    // Grid overdrive divider and the cathode bypass.
    const float divided = ovxParallelResistance(RL * 1000.0f, Rk * 1000.0f * (mu + 1.0f));
    m_gridDivider = tFLOAT(divided / (rp * 1000.0f + divided + v.gridResistor * 1000.0f));
    const float cathodeSource = std::max(ovxParallelResistance(Rk * 1000.0f, (RL + rp) * 1000.0f / (mu + 1.0f)), 1e-12f);
    const float Ck = std::max(v.cathodeCapacitor * 1e-6f, 1e-12f);
    m_bypassCutFrequency = tFLOAT(1.0f / (cathodeSource * ovxcTwoPiSingle * Ck));
    float depth = 0.0f;
    m_bypassGainDb = 0;
    if (!noCathodeCapacitor)
    {
        const float ratio = bypassedGain / unbypassedGain;
        const float gainDb = ratio > 0.0f ? -8.656f * std::log(ratio) : std::numeric_limits<float>::max();
        m_bypassGainDb = tFLOAT(gainDb);
        depth = (1.0f - ovxDbToLinear(gainDb)) * (v.cathodeTrebleBoost * 0.95f);
    }
    depth = ovxcClampValue(depth, 0.0f, 0.95f);
    m_bypassLowPass[0].initLowPass(fs, m_bypassCutFrequency, half);
    m_bypassLowPass[0].setLevel(tFLOAT(depth));
    m_bypassLowPass[1].initLowPass(fs2, m_bypassCutFrequency, half);
    m_bypassLowPass[1].setLevel(tFLOAT(depth));
    const tFLOAT highPassLevel = noCathodeCapacitor ? tFLOAT(0) : m_invStageGain;
    m_bypassHighPass[0].initHighPass(fs, tFLOAT(1), half);
    m_bypassHighPass[0].setLevel(highPassLevel);
    m_bypassHighPass[1].initHighPass(fs2, tFLOAT(1), half);
    m_bypassHighPass[1].setLevel(highPassLevel);

    // The draw restarts with every configure: the same record always builds the same stage, so a
    // preset sounds the same however often its module was prepared.
    m_random = ovxcTubeRandom();
    m_airFilter.initLowPass(fs, tFLOAT(ovxcAirCorner(m_random, static_cast<float>(fs))), tFLOAT(0.7f));
    if (m_isPentode)
        m_airFilter.setDefaults(false);

    // Decimation of the oversampled step: a quarter of the rate at which it is designed.
    for (int k = 2; k < 8; ++k)
        m_oversamplingState[k] = 0;
    for (int k : {0, 2, 1})
        m_decimationFilter[k].initLowPass(fs, fs * tFLOAT(0.25), tFLOAT(0.7f));
    m_restOutput = m_tables.lookup(m_bias[0][0], 0);
    m_restOutputSet = false;

    setCharacter(fs, m_record.character);
    if (m_isPentode)
    {
        m_bypassLowPass[1].setDefaults(true);
        m_bypassLowPass[0].setDefaults(true);
        m_bypassShelf.setDefaults(false);
    }
    const tFLOAT headroomDb = tFLOAT(v.extraHeadroomDb);
    m_preEmphasis[0].setLevelDb(-headroomDb);
    m_preEmphasis[1].setLevelDb(-headroomDb);
    if (m_isTriode)
    {
        m_deEmphasis[0].setLevelDb(headroomDb);
        m_deEmphasis[1].setLevelDb(headroomDb);
        if (!noCathodeCapacitor)
            m_bypassShelf.initLowShelfCentred(fs, m_bypassCutFrequency,
                                              m_bypassGainDb * tFLOAT(0.45f) * tFLOAT(depth), half);
        else
            m_bypassShelf.setDefaults(false);
    }

    if (m_bypassed)
    {
        for (Filter* neutral : {&m_couplingFilter, &m_preEmphasis[0], &m_preEmphasis[1], &m_bypassShelf,
                                &m_deEmphasis[0], &m_deEmphasis[1], &m_millerFilter[1], &m_millerFilter[2], &m_airFilter})
            neutral->setDefaults(false);
        for (Filter* muted : {&m_bypassLowPass[0], &m_bypassLowPass[1], &m_bypassHighPass[0], &m_bypassHighPass[1],
                              &m_biasShiftLowPass[0], &m_biasShiftLowPass[1]})
            muted->setDefaults(true);
        m_idleCurrent = m_biasVoltage = 0;
    }

    m_tiltShelf[0].initHighShelfCentred(fs, tFLOAT(500), tFLOAT(0), half);
    m_tiltShelf[1].initHighShelfCentred(fs, tFLOAT(500), tFLOAT(0), half);
    m_slowLowPass.initLowPass(fs, tFLOAT(10), half);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube3<tFLOAT, tQUALITYMODE>::setupLongTailedPair(ovxcTube3* partner, tFLOAT frequency)
{
    m_pairFilter.setFrequency(frequency);
    m_partner = partner;
    if (partner)
        partner->m_bypassShelf.initLowShelf(m_sampleRate, tFLOAT(320), tFLOAT(-2), tFLOAT(0.5f));
    m_bypassShelf.initLowShelf(m_sampleRate, tFLOAT(320), tFLOAT(-2), tFLOAT(0.5f));
    m_airFilter.setDefaults(false);
    if (partner)
        partner->m_airFilter.setDefaults(false);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube3<tFLOAT, tQUALITYMODE>::clearHistory() noexcept
{
    for (Filter* f : {&m_couplingFilter, &m_preEmphasis[0], &m_preEmphasis[1], &m_bypassShelf, &m_deEmphasis[0],
                      &m_deEmphasis[1], &m_bypassLowPass[0], &m_bypassLowPass[1], &m_millerFilter[0],
                      &m_millerFilter[1], &m_millerFilter[2], &m_bypassHighPass[0], &m_bypassHighPass[1], &m_airFilter,
                      &m_biasShiftLowPass[0], &m_biasShiftLowPass[1], &m_biasHighPass, &m_biasLowPass,
                      &m_biasShiftHighPass, &m_slowLowPass, &m_tiltShelf[0], &m_tiltShelf[1], &m_decimationFilter[0],
                      &m_decimationFilter[1], &m_decimationFilter[2], &m_pairFilter})
        ovxcClearHistory(*f);
    for (tFLOAT& v : m_oversamplingState)
        v = 0;
    m_biasShift[0] = m_biasShift[1] = 0;
    m_restOutputSet = false;
    m_restOutput = 0;
    m_restRelative = 0;
    // Cleared histories are those of the plain step: held as the sample steps hold them.
    m_plateHistoryShift[0] = m_plateHistoryShift[1] = m_plateHistoryShift[2] = 0;
    m_plateHistoryHeld = false;
    m_biasShift[0] = m_biasShift[1] = -m_restBiasShift;
    holdTangentGap(static_cast<double>(m_restTangentGap));
    startAtRest();
}

template class ovxcTube3<float, 0>;
template class ovxcTube3<double, 1>;
