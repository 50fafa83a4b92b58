/*
 * Turns a stored supply record into what the per-sample steps run on: drain and recharge factors,
 * two load filters and the tap low passes. A record filled by setDefaultRecord or loaded from a
 * preset goes through configure, which scales it to the sample rate. getVoltageRatio and
 * getSagDepth read the record copy alone, so the present sag does not change them.
 */
#include "ovxcPowerSupply.h"

#include <bit>
#include <cstdint>
#include <cstring>

const char* const ovxPowerSupplyTemplateNames[6] = {
    "Ideal power supply", "Tube sagging", "Tube stiff", "Diode sagging", "Diode stiff", "Transparent",
};

namespace {

struct Template
{
    float drainTimeConstant;
    float chargeSpeed;
};

// Indexed by supplyType, in the order of the names above. Under a steady filtered load d the level
// settles near 1 / (1 + drainTimeConstant x d): 0.025 with d = 40 gives 0.5. chargeSpeed cancels
// out and sets only the pace.
constexpr Template kTemplates[6] = {
    {0.0f, 1.0f}, {0.025f, 0.0002f}, {0.01f, 0.0002f}, {0.04f, 0.0008f}, {0.02f, 0.0008f}, {0.001f, 0.0008f},
};

constexpr float kDefaultTapMicrofarads = 15.0f;

// A tap capacitor that cannot be used: zero, subnormal, infinite, NaN or below 1 uF.
bool unusableCapacitor(float c) noexcept
{
    const std::uint32_t exponent = std::bit_cast<std::uint32_t>(c) & 0x7F800000u;
    if (exponent == 0 || exponent == 0x7F800000u)
        return true;
    // Catches finite negative values too. A NaN would pass this comparison, hence the exponent
    // test first.
    return c < 1.0f;
}

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcPowerSupply<tFLOAT, tQUALITYMODE>::ovxcPowerSupply()
    : m_bConfigured(false), m_record(), m_drain(0), m_charge(1)
{
    for (auto& stage : m_stageLevel)
        stage[0] = stage[1] = 1;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPowerSupply<tFLOAT, tQUALITYMODE>::setDefaultRecord(int type, ovxcPowerSupplyRecord* record)
{
    if (record == nullptr)
        return;
    record->supplyType = type;
    record->reserved4 = 0;
    record->tapCapacitance = kDefaultTapMicrofarads;
    record->influenceSet = ovxcRecordSwitch::kOn;
    record->influence = 0.1f;
    if (type >= 0 && type <= 5)
    {
        record->drainTimeConstant = kTemplates[type].drainTimeConstant;
        record->chargeSpeed = kTemplates[type].chargeSpeed;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPowerSupply<tFLOAT, tQUALITYMODE>::configure(tFLOAT sampleRate, ovxcPowerSupplyRecord* record)
{
    if (record == nullptr)
        return;
    using ovxCrackers::fixFloat;
    std::memcpy(&m_record, record, sizeof(m_record));
    // The repair goes back into the owner's record: it defines how a stored preset sounds.
    if (unusableCapacitor(record->tapCapacitance))
        record->tapCapacitance = kDefaultTapMicrofarads;
    const float tapMicrofarads = record->tapCapacitance;

    const tFLOAT fs = sampleRate > 0 ? sampleRate : tFLOAT(44100);
    // Rescaled so that the recharge takes the same time at every rate: 0.0002 becomes 0.0001 at
    // 88.2 kHz. The drain is scaled through c as well, which keeps the settled level.
    const tFLOAT c = tFLOAT(fixFloat(m_record.chargeSpeed) * 44100.0f) / fs;
    m_charge = c;
    m_drain = c * tFLOAT(fixFloat(m_record.drainTimeConstant));
    // Has to come after the general factors, which it replaces. With a charge of 1 the first
    // recover lifts the level from 0 straight to 1.
    if (m_record.supplyType == 0)
    {
        m_drain = 0;
        m_charge = 1;
    }

    m_loadFilters[0].initLowPass(fs, 15, tFLOAT(0.5f));
    m_loadFilters[1].initLowPass(fs, 50, tFLOAT(0.5f));

    // 62831.85 = 2 pi x 10 kOhm.
    const float farads = tapMicrofarads * 1e-6f;
    // In Hz: 15 uF gives about 1.06, 1 uF about 15.9.
    const float corner = 1.0f / ((farads > 1e-12f ? farads : 1e-12f) * 62831.85f);
    for (auto& stage : m_stageLevel)
        stage[0] = stage[1] = 0;
    for (Filter& tap : m_tapFilters)
        tap.initLowPass(fs, tFLOAT(corner), tFLOAT(0.7f));
    m_bConfigured = true;
}

template <typename tFLOAT, int tQUALITYMODE>
float ovxcPowerSupply<tFLOAT, tQUALITYMODE>::getVoltageRatio()
{
    if (m_record.supplyType == 0)
        return 1.0f;
    if (!ovxcRecordSwitch::isOn(m_record.influenceSet))
        return 0.75f;
    return 1.0f - 0.5f * ovxCrackers::fixFloat(m_record.influence);
}

template <typename tFLOAT, int tQUALITYMODE>
float ovxcPowerSupply<tFLOAT, tQUALITYMODE>::getSagDepth()
{
    if (m_record.supplyType == 0)
        return 0.0f;
    if (!ovxcRecordSwitch::isOn(m_record.influenceSet))
        return 0.25f;
    return ovxCrackers::fixFloat(m_record.influence);
}

template class ovxcPowerSupply<float, 0>;
template class ovxcPowerSupply<double, 1>;
