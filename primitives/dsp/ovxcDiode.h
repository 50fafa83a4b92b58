#pragma once
// A memoryless pair of back-to-back diodes: linear up to a threshold, logarithmic compression above
// it, the same for both polarities. The curve is tabulated (8192 points over 0..30, smoothed) at
// configuration; per sample one lookup on the magnitude and the sign put back.
//
// Threads: configure in the owner's configuration (allocates the table the first time only);
// process on the audio thread, allocation- and lock-free.

#include "ovxcAutoLut.h"
#include "ovxcRecordFields.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The stored diode record: 80 bytes, little-endian.
struct ovxcDiodeRecord : ovxcStoredRecord<ovxcDiodeRecord, 80>
{
    ovxcRecordFloat threshold{};   //  0 input magnitude up to which the stage is linear
    ovxcRecordFloat sharpness{};   //  4 how hard the curve bends above it; 0 clips hard
    ovxcRecordSwitch normalise{};  //  8 on: the table's last entry is scaled to 10
    ovxcRecordInt diodeType{};     // 12 the type setDefaultRecord wrote last (not read)
    std::uint8_t reserved[64]{};   // 16 not read; zero after clearRecord
};
static_assert(sizeof(ovxcDiodeRecord) == ovxcDiodeRecord::kSize);
static_assert(offsetof(ovxcDiodeRecord, reserved) == 16);
static_assert(std::is_trivially_copyable_v<ovxcDiodeRecord>);

template <typename tFLOAT, int tQUALITYMODE>
class ovxcDiode : public ovxcLutTransferFunction<tFLOAT, tQUALITYMODE>
{
public:
    using Table = ovxcAutoLut<8192, 1, tFLOAT, tQUALITYMODE>;
    static constexpr int kTableSize = 8192;
    static constexpr float kTableRange = 30.0f;

    // No table until configured (every input then gives 0).
    ovxcDiode();
    ~ovxcDiode() override = default;
    ovxcDiode(const ovxcDiode&) = delete;
    ovxcDiode& operator=(const ovxcDiode&) = delete;

    // Zero-fills the 80 bytes; returns the record. Any thread.
    static ovxcDiodeRecord* clearRecord(ovxcDiodeRecord* record) noexcept;
    // Threshold and sharpness of diode type 1..11; every type writes normalise off and its number.
    static void setDefaultRecord(int type, ovxcDiodeRecord* record) noexcept;

    // Copies the record and rebuilds the table (smoothed when `smooth`). The sample rate is not
    // used. A negative sharpness reads as 0. Configuration only; allocates the table the first time.
    void configure(tFLOAT sampleRate, const ovxcDiodeRecord* record, bool smooth);

    // The curve at input x >= 0. Configuration only.
    tFLOAT transfer(tFLOAT x) override
    {
        if (x <= m_threshold)
            return x;
        return m_threshold + std::log((x - m_threshold) * m_sharpness + tFLOAT(1)) * m_invSharpness;
    }

    // One clipped sample. Audio thread. The sign goes back on as a flipped bit (what negation does)
    // chosen without a branch: a signal's signs come in no order a predictor could follow.
    tFLOAT process(tFLOAT x) const noexcept
    {
        using Bits = std::conditional_t<sizeof(tFLOAT) == 4, std::uint32_t, std::uint64_t>;
        const tFLOAT magnitude = m_table.lookup(std::fabs(x), 0);
        const Bits flip = static_cast<Bits>(!(x >= tFLOAT(0))) << (8 * sizeof(tFLOAT) - 1);
        return std::bit_cast<tFLOAT>(std::bit_cast<Bits>(magnitude) ^ flip);
    }

    // y[i] = process(x[i]) over n samples (the same array, or arrays that do not overlap), a
    // register of lanes at a time where the processor has the wide unit: the lookups of a run wait
    // on one another for nothing. Audio thread.
    void processRun(const tFLOAT* x, tFLOAT* y, int n) const noexcept;

    ovxcDiodeRecord m_record;  // raw, as given to configure
    Table m_table;
    tFLOAT m_sharpness;
    tFLOAT m_invSharpness;
    tFLOAT m_threshold;
    tFLOAT m_tableRange;

private:
    void smoothTable() noexcept;
};

extern template class ovxcDiode<float, 0>;
extern template class ovxcDiode<double, 1>;
