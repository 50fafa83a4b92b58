#include "ovxcTube35.h"

#include "ovxTrace.h"
#include "ovxcTubeStage.h"

#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>

namespace {

constexpr int kTableSize = 4096;

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcTube35<tFLOAT, tQUALITYMODE>::ovxcTube35()
    : m_supplyTable{}, m_fullSupplyBias(0), m_limitInput(0), m_gridDivider(0), m_partner(nullptr), m_isTriode(false),
      m_plateVoltage(0), m_idleCurrent(0), m_biasVoltage(0), m_supplyVoltage(0), m_biasShift{0, 0}, m_stageGain(1),
      m_invStageGain(1), m_attenuation(1), m_bypassGainDb(0), m_bypassCutFrequency(0), m_millerFrequency(-1),
      m_bypassed(false),
      m_mu(1), m_ex(1), m_kg1(1), m_kp(1), m_kvb(0), m_invMu(1), m_invKg1(1), m_currentLimit(0), m_analyticGain(1),
      m_sampleRate(44100), m_pointSupply(std::numeric_limits<tFLOAT>::quiet_NaN()), m_pointBias(0), m_pointValue(0),
      m_pointSlope(0), m_anchorInput(0), m_restAboveEntry(0), m_restPlate(0), m_couplingOffset(0)
{
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube35<tFLOAT, tQUALITYMODE>::setDefaultRecord(std::int32_t type, ovxcTubeRecord& record) noexcept
{
    ovxcFillTubeDefaults(ovxcTubeFamily::v35, type, record);
}

template <typename tFLOAT, int tQUALITYMODE>
tFLOAT ovxcTube35<tFLOAT, tQUALITYMODE>::transfer(tFLOAT x)
{
    return plateCurrent<tFLOAT>(x);
}

template <typename tFLOAT, int tQUALITYMODE>
template <typename U>
U ovxcTube35<tFLOAT, tQUALITYMODE>::plateCurrent(U x) const noexcept
{
    const U Vp = U(m_plateVoltage);
    const U kp = U(m_kp);
    if (m_isTriode)
    {
        const U E1 = (Vp / kp) * ovxcSoftKnee(kp * (U(m_invMu) + x / std::sqrt(U(m_kvb) + Vp * Vp)));
        if (E1 < U(0))
            return U(0);
        // The power runs in single precision in every instance, as the curves were fitted.
        const U power = U(std::pow(static_cast<float>(E1), static_cast<float>(m_ex)));
        return U(2) * power * U(m_invKg1);
    }
    const U Vg2 = U(0.95f) * Vp;
    const U E1 = (Vg2 / kp) * ovxcSoftKnee(kp * (U(m_invMu) + x / Vg2));
    const U current = std::pow(E1, U(m_ex)) / U(m_kg1) * std::atan(Vp / U(m_kvb));
    return current > U(0) ? current : U(0);
}

template <typename tFLOAT, int tQUALITYMODE>
tFLOAT ovxcTube35<tFLOAT, tQUALITYMODE>::maxSlope() const noexcept
{
    const tFLOAT* p = m_table.table(0);
    if (p == nullptr)
        return tFLOAT(0);
    tFLOAT steepest = -1;
    for (int i = 0; i + 1 < kTableSize; ++i)
        steepest = std::max(steepest, p[i + 1] - p[i]);
    return steepest * m_table.m_invStep;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube35<tFLOAT, tQUALITYMODE>::configure(float sampleRate, ovxcTubeRecord* record)
{
    if (record == nullptr)
        return;
    m_record = *record;
    m_millerFrequency = -1;
    const float biasShiftHz = ovxcRepairBiasShiftFrequency(*record, true);
    const ovxcTubeValues v = ovxcTubeValues::from(m_record);
    const tFLOAT fs = tFLOAT(sampleRate);
    m_sampleRate = fs;
    m_isTriode = isTriode(m_record.tubeType);
    const std::int32_t kind = m_record.circuit;
    const bool noCathodeCapacitor = ovxcRecordSwitch::isOn(m_record.noCathodeCapacitor);
    const bool fixedBiasOn = ovxcRecordSwitch::isOn(m_record.fixedBiasOn);

    // Small-signal gains, in single precision: bypassed and unbypassed cathode.
    const float mu = v.mu, RL = v.plateLoad, rp = v.plateResistance, Rk = v.cathodeResistor;
    const float gb = mu * RL / (RL + rp);
    const float gu = mu * RL / (RL + rp + (mu + 1.0f) * Rk);
    const float A = noCathodeCapacitor ? gu : gb;
    float pentodeGain = m_isTriode ? 1.0f : mu * 0.005f * RL * 1000.0f;
    float attenuation = ovxDbToLinear(v.attenuationDb);
    m_analyticGain = A;

    m_mu = tFLOAT(mu);
    m_ex = tFLOAT(v.ex);
    m_kg1 = tFLOAT(v.kg1);
    m_kp = tFLOAT(v.kp);
    m_kvb = tFLOAT(v.kvb);
    m_invMu = tFLOAT(1.0f / mu);
    m_invKg1 = tFLOAT(1.0f / v.kg1);

    // Operating point: current limit, current estimate and the plate voltage the curve is taken at.
    const tFLOAT Vs = tFLOAT(v.supplyVoltage);
    const tFLOAT cathode = (tFLOAT(mu) + tFLOAT(1)) * tFLOAT(Rk) * tFLOAT(1000);
    m_supplyVoltage = Vs;
    if (m_isTriode)
        m_currentLimit = Vs * tFLOAT(v.clipLimit);
    else if (kind == OVX_TUBE_SINGLE_ENDED)
        m_currentLimit = tFLOAT(2) * Vs * tFLOAT(v.clipLimit) / (cathode + tFLOAT(100));
    else
        m_currentLimit = tFLOAT(2) * Vs * tFLOAT(v.clipLimit) / (cathode + tFLOAT(100) + tFLOAT(RL) * tFLOAT(1000));
    tFLOAT current;
    switch (kind)
    {
    case OVX_TUBE_PLATE_FOLLOWER:
        current = Vs / ((tFLOAT(rp) + tFLOAT(RL) + (tFLOAT(mu) + tFLOAT(1)) * tFLOAT(Rk)) * tFLOAT(1000));
        break;
    case OVX_TUBE_SINGLE_ENDED:
        current = fixedBiasOn ? tFLOAT(1001) : Vs / ((tFLOAT(rp) + (tFLOAT(mu) + tFLOAT(1)) * tFLOAT(Rk)) * tFLOAT(1000));
        break;
    case OVX_TUBE_PUSH_PULL:
        current = tFLOAT(1001);
        break;
    default:
        current = tFLOAT(1000);
        break;
    }
    if (kind == OVX_TUBE_PLATE_FOLLOWER)
        m_plateVoltage = Vs - tFLOAT(RL) * current * tFLOAT(1000);
    else if (kind == OVX_TUBE_PUSH_PULL || kind == OVX_TUBE_SINGLE_ENDED)
        m_plateVoltage = tFLOAT(0.98f) * Vs;
    else
        m_plateVoltage = tFLOAT(1000);

    // A pentode's operating point does not move with the supply: its supply table stays 0 (also
    // after the stage was a triode).
    std::fill(std::begin(m_supplyTable), std::end(m_supplyTable), tFLOAT(0));
    m_idleCurrent = current;
    m_biasVoltage = 0;

    const bool curve = v.usable && A > 0.0f && std::isfinite(A) && std::isfinite(current) &&
                       std::isfinite(m_plateVoltage) && std::isfinite(m_currentLimit) &&
                       buildCurve(v, A, pentodeGain);
    if (!curve)
    {
        OVX_TRACE(OVX_LOG_WARNING, "Tube record (type %d) gives no usable curve: the stage passes its input",
                  static_cast<int>(m_record.tubeType));
        ovxcFillIdentity(m_table, 0, tFLOAT(-ovxcFallbackTableRange), tFLOAT(ovxcFallbackTableRange));
        std::fill(std::begin(m_supplyTable), std::end(m_supplyTable), tFLOAT(0));
        m_idleCurrent = 0;
        m_biasVoltage = 0;
        m_limitInput = m_table.inverseLookup(m_currentLimit, 0);
    }

    m_bypassed = ovxcRecordSwitch::isOn(m_record.disabled) || !curve;
    if (m_bypassed)
    {
        // The identity over the table's range; no bias offset, so a bypassed stage adds no DC that
        // would follow the supply.
        ovxcFillIdentity(m_table, 0, m_table.m_low, m_table.m_high);
        std::fill(std::begin(m_supplyTable), std::end(m_supplyTable), tFLOAT(0));
        m_stageGain = 1;
        m_invStageGain = 1;
        attenuation = 1.0f;
        pentodeGain = 1.0f;
    }
    for (tFLOAT& entry : m_supplyTable)
        if (!std::isfinite(entry))
            entry = 0;
    if (!std::isfinite(m_limitInput))
        m_limitInput = 0;
    m_biasShift[0] = m_biasShift[1] = 0;
    m_pointSupply = std::numeric_limits<tFLOAT>::quiet_NaN();
    m_attenuation = tFLOAT(attenuation);
    anchorTable();

    designFilters(fs, v, gb, gu, attenuation, pentodeGain, biasShiftHz);
    startAtRest();
}

// The stage as a long silence at full supply leaves it, on both channels; configuring it again
// gives the same stage as configuring it once. The sample steps hold the plate less its rest, so a
// silent grid puts the plate at 0: the cathode path and the bias-shift low pass rest empty and the
// bias shift at 0. (Started from one step of the cathode low pass on channel 0 alone, the path lay
// volts from rest on channel 0 and hundreds on channel 1: a 12AX7 input stage's bias shift climbed
// to 1.5 V within 2 ms and took a second to come back through the 1 Hz high pass, a thump at every
// configure, and the channels played it apart.) A stage whose coupling filter takes the plate
// itself (push-pull, single-ended) has that filter and the plate filters after it settled on the
// resting plate; a plate follower's coupling capacitor is charged to it already, and its plate
// filters rest empty.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube35<tFLOAT, tQUALITYMODE>::startAtRest() noexcept
{
    m_biasShift[0] = m_biasShift[1] = 0;
    ovxcClearHistory(m_bypassLowPass);
    ovxcClearHistory(m_bypassHighPass);
    ovxcClearHistory(m_biasShiftFilter);
    const bool followerAtRest = m_record.circuit == OVX_TUBE_PLATE_FOLLOWER;
    for (int c = 0; c < 2; ++c)
    {
        const double coupled =
            followerAtRest ? 0.0 : ovxcSettleFirstOrder(m_couplingFilter, c, static_cast<double>(m_couplingOffset));
        ovxcSettleBiquad(m_airFilter, c, ovxcSettleBiquad(m_deEmphasis, c, coupled));
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube35<tFLOAT, tQUALITYMODE>::clearHistory() noexcept
{
    for (Filter* f : {&m_couplingFilter, &m_preEmphasis, &m_deEmphasis, &m_bypassLowPass, &m_millerFilter,
                      &m_bypassHighPass, &m_airFilter, &m_biasShiftFilter})
        ovxcClearHistory(*f);
    startAtRest();
}

// The operating point at full supply (the rest) as a table position, and the table's value there.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube35<tFLOAT, tQUALITYMODE>::anchorTable() noexcept
{
    m_anchorInput = supplyTableLookup(tFLOAT(1));
    m_anchor = m_table.anchorAt(m_anchorInput);
    m_restAboveEntry = m_table.lookupNearRelative(m_anchor.index, m_anchor.offset, 0);
    m_restPlate = m_table.lookupPosition(tFLOAT(m_anchor.index), 0) + m_restAboveEntry;
    m_pointSupply = std::numeric_limits<tFLOAT>::quiet_NaN();
}

// The curve, its operating point and its shaping (configure's table steps). False when a step meets
// a division that has no finite result: the caller then bypasses the stage.
template <typename tFLOAT, int tQUALITYMODE>
bool ovxcTube35<tFLOAT, tQUALITYMODE>::buildCurve(const ovxcTubeValues& v, float A, float pentodeGain)
{
    const tFLOAT Vs = m_supplyVoltage;
    const tFLOAT I = m_idleCurrent;
    const std::int32_t kind = m_record.circuit;
    const bool noCathodeCapacitor = ovxcRecordSwitch::isOn(m_record.noCathodeCapacitor);

    // Table range: above, how far the grid can drive the stage; below, where the tube cuts off.
    tFLOAT high;
    if (m_isTriode)
    {
        const tFLOAT Y = noCathodeCapacitor ? (tFLOAT(v.mu) + tFLOAT(1)) * tFLOAT(v.cathodeResistor) : tFLOAT(0);
        high = tFLOAT(10) * (tFLOAT(1) + Y / tFLOAT(300)) * (tFLOAT(0.5f) + tFLOAT(0.5f) * tFLOAT(v.clipLimit)) *
               (tFLOAT(50) / tFLOAT(A)) * (Vs / tFLOAT(250));
    }
    else
        high = tFLOAT(v.supplyVoltage * 2.5f / v.mu + 150.0f);
    const tFLOAT low = ovxcCutOffLow<tFLOAT>([this](double x) { return plateCurrent<double>(x); }, true);
    if (!std::isfinite(high) || !(high > low))
        return false;

    m_table.build(low, high, *this, false, 0);
    m_table.replaceNonFinite(0);

    // Operating point on the current curve.
    tFLOAT scale = 1;
    if (m_isTriode)
    {
        m_biasVoltage = tFLOAT(v.cathodeResistor) * I * tFLOAT(1000);
    }
    else if (ovxcRecordSwitch::isOn(m_record.fixedBiasOn))
    {
        m_biasVoltage = tFLOAT(v.fixedBias);
        m_idleCurrent = m_table.lookup(m_biasVoltage, 0);
    }
    else if (kind == OVX_TUBE_PUSH_PULL)
    {
        const tFLOAT quiescent = tFLOAT(0.5f * v.pushPullClass + 0.4f) * m_currentLimit;
        m_biasVoltage = m_table.inverseLookup(quiescent, 0);
        m_idleCurrent = quiescent;
    }
    else
    {
        m_biasVoltage = -I * tFLOAT(v.cathodeResistor) * tFLOAT(1000);
        const tFLOAT atBias = m_table.lookup(m_biasVoltage, 0);
        if (!ovxcUsableDivisor(atBias))
            return false;  // biased beyond cut-off
        scale = I / atBias;
    }

    if (m_isTriode)
    {
        // From plate current to output voltage: the top slope becomes the analytic gain, input 0
        // sits at the plate voltage, and the slope there is the analytic gain too.
        tFLOAT* p = m_table.table(0);
        const tFLOAT top = (p[kTableSize - 1] - p[kTableSize - 2]) / m_table.m_step;
        if (!ovxcUsableDivisor(top) || !ovxcUsableDivisor(tFLOAT(A) / top))
            return false;
        m_table.scaleTable(0, tFLOAT(A) / top);
        const tFLOAT x0 = m_table.inverseLookup(m_plateVoltage, 0);
        m_table.m_low -= x0;
        m_table.m_high -= x0;
        const tFLOAT atZero = m_table.slope(tFLOAT(0), 0);
        if (!ovxcUsableDivisor(atZero) || !ovxcUsableDivisor(tFLOAT(A) / atZero))
            return false;
        const tFLOAT k = tFLOAT(A) / atZero;
        m_table.m_low /= k;
        m_table.m_high /= k;
        m_table.m_step = (m_table.m_high - m_table.m_low) * tFLOAT(0.000244140625);
        if (!ovxcUsableDivisor(m_table.m_step))
            return false;
        m_table.m_invStep = tFLOAT(1) / m_table.m_step;
        for (int k100 = 0; k100 < kSupplyPoints; ++k100)
        {
            const tFLOAT fraction = tFLOAT(static_cast<float>(k100) / 100.0f);
            m_supplyTable[k100] = m_table.inverseLookup(fraction * m_plateVoltage, 0) + tFLOAT(v.biasAdjust);
        }
    }

    if (!ovxcUsableDivisor(scale))
        return false;
    m_table.scaleTable(0, scale);

    ovxcSoftClipTable(m_table.table(0), kTableSize, m_currentLimit, tFLOAT(ovxcSoftClipDecay(v.clipSoftness)), true);
    m_table.scaleTable(0, tFLOAT(1));
    m_table.replaceNonFinite(0);

    m_stageGain = m_isTriode ? tFLOAT(A) : maxSlope() * tFLOAT(pentodeGain);
    if (!ovxcUsableDivisor(m_stageGain) || !ovxcUsableDivisor(tFLOAT(1) / m_stageGain))
        return false;
    m_invStageGain = tFLOAT(1) / m_stageGain;
    m_limitInput = m_table.inverseLookup(m_currentLimit, 0);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube35<tFLOAT, tQUALITYMODE>::designFilters(tFLOAT fs, const ovxcTubeValues& v, float gb, float gu,
                                                    float attenuation, float pentodeGain, float biasShiftHz)
{
    const std::int32_t kind = m_record.circuit;
    const bool noCathodeCapacitor = ovxcRecordSwitch::isOn(m_record.noCathodeCapacitor);

    // Coupling capacitor (a 15 kHz low pass for a single-ended output stage). Its Q stays as it is.
    m_couplingFilter.setSampleRate(fs);
    m_couplingFilter.setLevel(ovxcRecordSwitch::isOn(m_record.unityGain) ? m_invStageGain
                                                                          : tFLOAT(attenuation * pentodeGain));
    if (kind == OVX_TUBE_SINGLE_ENDED)
    {
        m_couplingFilter.setFrequency(tFLOAT(15000));
        m_couplingFilter.setType(OVX_FILTER_LOW_PASS);
    }
    else
    {
        m_couplingFilter.setFrequency(tFLOAT(v.couplingFrequency));
        m_couplingFilter.setType(OVX_FILTER_HIGH_PASS);
    }

    // A plate follower's coupling capacitor starts charged to the resting plate voltage (the plate
    // held less it, as the sample step holds it, is 0 at rest: the history is 0). Any other stage's
    // coupling filter takes the plate itself.
    m_fullSupplyBias = 0;
    m_couplingOffset = m_restPlate;
    if (kind == OVX_TUBE_PLATE_FOLLOWER)
    {
        m_fullSupplyBias = supplyTableLookup(tFLOAT(1));
        m_couplingOffset = 0;
        ovxcPresetHistory(m_couplingFilter, tFLOAT(0), tFLOAT(0));
    }

    m_biasShiftFilter.initLowPass(fs, tFLOAT(biasShiftHz), tFLOAT(0.5f));
    m_biasShiftFilter.setLevel(tFLOAT(v.dynamicBiasAmount * 0.75f * 0.3f));

    setupMillerFilters();

    // Grid overdrive divides across plate, cathode and grid resistances.
    const float mu = v.mu, RL = v.plateLoad, rp = v.plateResistance, Rk = v.cathodeResistor;
    const float divided = ovxParallelResistance(RL * 1000.0f, Rk * 1000.0f * (mu + 1.0f));
    m_gridDivider = tFLOAT(divided / (rp * 1000.0f + divided + v.gridResistor * 1000.0f));

    // Cathode bypass: the corner, the gain it restores, and the two filters of the bias path.
    const float Rc = ovxParallelResistance(Rk * 1000.0f, (RL + rp) * 1000.0f / (mu + 1.0f));
    const float Ck = std::max(v.cathodeCapacitor * 0.000001f, 1e-12f);
    m_bypassCutFrequency = tFLOAT(1.0f / (std::max(Rc, 1e-12f) * ovxcTwoPiSingle * Ck));
    const float shelfCorner = 1.0f / (std::max(Rk * 1000.0f, 1e-12f) * ovxcTwoPiSingle * Ck);
    const float ratio = gb / gu;
    float gainDb = 0.0f;
    float depth = 0.0f;
    if (!noCathodeCapacitor)
    {
        gainDb = ratio > 0.0f ? -ovxLinearToDb(ratio) : std::numeric_limits<float>::max();
        depth = ovxcClampValue((1.0f - ovxDbToLinear(gainDb)) * v.cathodeTrebleBoost, 0.0f, 0.95f) * ratio;
    }
    m_bypassGainDb = tFLOAT(gainDb);
    m_bypassLowPass.initLowPass(fs, tFLOAT(shelfCorner), tFLOAT(0.5f));
    m_bypassLowPass.setLevel(tFLOAT(depth));
    const tFLOAT slopeAtZero = m_table.slope(tFLOAT(0), 0);
    m_bypassHighPass.initHighPass(fs, tFLOAT(1), tFLOAT(0.5f));
    m_bypassHighPass.setLevel(noCathodeCapacitor || !ovxcUsableDivisor(slopeAtZero) ? tFLOAT(0) : tFLOAT(1) / slopeAtZero);

    // The draw restarts with every configure: the same record always builds the same stage, so a
    // preset sounds the same however often its module was prepared.
    m_random = ovxcTubeRandom();
    m_airFilter.initLowPass(fs, tFLOAT(ovxcAirCorner(m_random, static_cast<float>(fs))), tFLOAT(0.7f));
    if (!m_isTriode)
        m_airFilter.setDefaults(false);

    setupCharacterFilters(fs, m_record.character);

    if (!m_isTriode)
        m_bypassLowPass.setDefaults(true);

    if (m_bypassed)
    {
        for (Filter* neutral : {&m_couplingFilter, &m_preEmphasis, &m_deEmphasis, &m_airFilter, &m_millerFilter})
            neutral->setDefaults(false);
        for (Filter* muted : {&m_biasShiftFilter, &m_bypassHighPass, &m_bypassLowPass})
            muted->setDefaults(true);
        m_idleCurrent = 0;
        m_biasVoltage = 0;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube35<tFLOAT, tQUALITYMODE>::setupCharacterFilters(tFLOAT fs, std::int32_t character)
{
    ovxcDesignCharacter(m_preEmphasis, m_deEmphasis, fs, character, ovxcTubeFamily::v35);
    // Extra headroom lowers the drive into the curve and restores the level after it.
    const float headroomDb = ovxcClampValue(ovxCrackers::fixFloat(m_record.extraHeadroomDb), -120.0f, 120.0f);
    m_preEmphasis.setLevelDb(tFLOAT(-headroomDb));
    if (m_isTriode)
        m_deEmphasis.setLevelDb(tFLOAT(headroomDb));
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube35<tFLOAT, tQUALITYMODE>::setupMillerFilters()
{
    const float corner = ovxcMillerFrequency(ovxcTubeValues::from(m_record), m_analyticGain);
    m_millerFrequency = tFLOAT(corner);
    const float designed = std::min(corner, ovxcMillerCeilingHz);
    if (designed > static_cast<float>(m_sampleRate) / 2.0f)
        m_millerFilter.setDefaults(false);
    else
        m_millerFilter.initLowPass(m_sampleRate, tFLOAT(designed), tFLOAT(0.5f));
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTube35<tFLOAT, tQUALITYMODE>::setupLongTailedPair(ovxcTube35* partner, tFLOAT /*frequency*/)
{
    m_partner = partner;
    m_airFilter.setDefaults(false);
    if (partner)
        partner->m_airFilter.setDefaults(false);
}

template class ovxcTube35<float, 0>;
template class ovxcTube35<double, 1>;
template class ovxcTube35<double, 0>;
