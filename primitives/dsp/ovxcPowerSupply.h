#pragma once
// The sagging high-voltage supply of the classic amp family. Per channel a supply level between 0
// (fully sagged) and 1 (full rail): the output stage's signal drains it, it recharges towards 1,
// and three filter taps follow it through RC low passes, so a sag reaches the early stages later
// and smoother. Owners read the levels per sample as the supply argument of their stages.
//
// Per sample and channel, in this order: getStageSupply for stages 0, 1, 2, 3 (as far as needed,
// always ascending), the owner's circuit, processSample with the output stage's signal, recover.
//
// Threads: one owner; configure on its preparation path, the per-sample steps on the audio thread
// (never at the same time). Nothing here allocates.

#include "ovxCrackers.h"
#include "ovxcRecordFields.h"
#include "ovxcGenfilter.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Why a module with this supply leaves the all-modules suite's start-at-rest check: every prepare
// discharges the supply, which charges up again (a time constant of about 5000 samples at 44.1 kHz
// for the tube templates, 1250 for the diode ones), and the stages it feeds move with their rail
// meanwhile.
inline constexpr const char* kOvxcSupplyChargesAtPrepareReason =
    "its sagging supply starts discharged at every prepare and charges up over tens to hundreds of milliseconds, "
    "as it is specified to; the stages it feeds move with their rail meanwhile";

// 80 bytes, little-endian, kept whole in module preset blocks.
struct ovxcPowerSupplyRecord : ovxcStoredRecord<ovxcPowerSupplyRecord, 80>
{
    std::int32_t supplyType = 0;        // template 0..5; 0 is an ideal supply that never sags
    std::int32_t reserved4 = 0;         // written 0; no effect
    float drainTimeConstant = 0;        // how strongly the load drains the supply
    float chargeSpeed = 0;              // recharge per 44.1 kHz sample, share of the missing charge
    float tapCapacitance = 0;           // filter-tap capacitor, microfarads (with 10 kOhm)
    std::int32_t influenceSet = 0;      // switch word: 2006 = `influence` holds a value
    float influence = 0;                // how strongly the stages react to a sag, 0..1
    std::uint8_t reserved[52] = {};     // not read; kept as stored
};
static_assert(sizeof(ovxcPowerSupplyRecord) == ovxcPowerSupplyRecord::kSize);
static_assert(offsetof(ovxcPowerSupplyRecord, drainTimeConstant) == 8);
static_assert(offsetof(ovxcPowerSupplyRecord, influence) == 24);
static_assert(std::is_trivially_copyable_v<ovxcPowerSupplyRecord>);

// The editor's names of the templates 0..5.
extern const char* const ovxPowerSupplyTemplateNames[6];

// What the tweak page and the module configure code read of a supply.
class Sn_ovxcPowerSupply
{
public:
    virtual float getSupplyState() = 0;   // stage-0 level of channel 0
    virtual float getVoltageRatio() = 0;  // supply factor of a tube's sagged table
    virtual float getSagDepth() = 0;      // sag depth for the output transformer

protected:
    ~Sn_ovxcPowerSupply() = default;
};

template <typename tFLOAT, int tQUALITYMODE>
class ovxcPowerSupply : public Sn_ovxcPowerSupply
{
public:
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    // Record zero (type 0), an ideal supply at full rail until the first configure.
    ovxcPowerSupply();
    virtual ~ovxcPowerSupply() = default;

    // Writes the template's values (type 0..5); drain and charge stay as they were for another
    // type; bytes 28..79 are not touched.
    static void setDefaultRecord(int type, ovxcPowerSupplyRecord* record);

    // Copies the record, repairs a missing or too small tap capacitor in the caller's record
    // (15 uF), designs the filters, sets the factors and discharges every level to 0. Filter
    // histories are kept. Owner's preparation; nullptr is ignored.
    void configure(tFLOAT sampleRate, ovxcPowerSupplyRecord* record);

    // Audio thread. Stage 0: the supply level; stages 1..3 advance their tap by one sample.
    tFLOAT getStageSupply(int stage, int channel) noexcept
    {
        if (stage <= 0)
            return m_stageLevel[0][channel];
        if (stage > 3)
            stage = 3;
        const tFLOAT y = m_tapFilters[stage].processFirstOrder(m_stageLevel[stage - 1][channel], channel);
        m_stageLevel[stage][channel] = y;
        return y;
    }

    // Audio thread: the level getStageSupply last gave for a stage (0..3), read again. A model that
    // takes a level early in its sample and again late reads it here: a value held across the
    // sample may be kept on the stack, on the chain the next stage waits on.
    tFLOAT stageLevel(int stage, int channel) const noexcept { return m_stageLevel[stage][channel]; }

    // Audio thread: the drain of one sample of the output stage's signal.
    void processSample(tFLOAT load, int channel) noexcept
    {
        const tFLOAT v = ovxFlushTiny(load);
        const tFLOAT w = v < 0 ? -v : v;
        const tFLOAT e = m_loadFilters[0].processFirstOrder(w, channel);
        const tFLOAT d = m_loadFilters[1].processBiquad(e, channel);
        tFLOAT s = m_stageLevel[0][channel];
        s = s - m_drain * s * d;
        m_stageLevel[0][channel] = limit(s);
    }

    // Audio thread: the recharge of one sample.
    void recover(int channel) noexcept
    {
        const tFLOAT s = m_stageLevel[0][channel];
        m_stageLevel[0][channel] = limit(s + (tFLOAT(1) - s) * m_charge);
    }

    float getSupplyState() override { return static_cast<float>(m_stageLevel[0][0]); }
    float getVoltageRatio() override;
    float getSagDepth() override;

    bool m_bConfigured;
    ovxcPowerSupplyRecord m_record;
    tFLOAT m_drain;                 // drain factor per sample
    tFLOAT m_charge;                // recharge factor per sample
    Filter m_loadFilters[2];        // 15 Hz first-order, then 50 Hz biquad
    Filter m_tapFilters[4];         // [n] turns stage n-1 into stage n; [0] is designed, never run
    tFLOAT m_stageLevel[4][2];      // [stage][channel]

private:
    // 0..1; a NaN (an overflowing factor of a damaged record) reads as fully sagged.
    static tFLOAT limit(tFLOAT s) noexcept
    {
        if (!(s > 0))
            return 0;
        return s < 1 ? s : tFLOAT(1);
    }
};

extern template class ovxcPowerSupply<float, 0>;
extern template class ovxcPowerSupply<double, 1>;
