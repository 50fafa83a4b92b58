#pragma once
// The harmonic converger of the KRQ models: four filters, a gain, a drive factor with its inverse
// and a transformer, all set up from one 16-byte record. Its owners keep the record in their
// preset blocks and configure the converger when they prepare; it has no per-sample operation.
//
// Threads: configure on the owner's preparation path (the transformer's table is allocated the
// first time only).

#include "ovxCrackers.h"
#include "ovxcGenfilter.h"
#include "ovxcRecordFields.h"
#include "ovxcTransformer.h"

#include <type_traits>

// 16 bytes, little-endian, inside the KRQ preset blocks.
struct ovxcHarmonicConvergerRecord : ovxcStoredRecord<ovxcHarmonicConvergerRecord, 16>
{
    float frequency = 0;  // corner of the low pass, Hz
    float q = 0;          // Q of the low pass
    float gainDb = 0;     // gain, dB on the system's scale
    float level = 0;      // drive level, floored at 0.1
};
static_assert(sizeof(ovxcHarmonicConvergerRecord) == ovxcHarmonicConvergerRecord::kSize);
static_assert(std::is_trivially_copyable_v<ovxcHarmonicConvergerRecord>);

template <typename tFLOAT, int tQUALITYMODE>
class ovxcHarmonicConverger
{
public:
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    // Filters flat, transformer unconfigured, gain 1 and drive 15 until configure.
    ovxcHarmonicConverger();
    virtual ~ovxcHarmonicConverger() = default;

    // The factory record: 6500 Hz, Q 0.7, -5 dB, level 1. Any thread.
    static void setDefaultRecord(ovxcHarmonicConvergerRecord& record) noexcept;

    // Everything from the record (each float sanitised); the record is not changed.
    void configure(tFLOAT sampleRate, const ovxcHarmonicConvergerRecord& record);

    Filter lowPass;
    Filter highPass1;   // 400 Hz
    Filter highPass2;   // 400 Hz
    Filter highPass3;   // 100 Hz
    tFLOAT gain;        // linear, from gainDb
    tFLOAT drive;       // 15 x max(level, 0.1)
    tFLOAT inverseDrive;
    ovxcTransformer<tFLOAT, tQUALITYMODE> transformer;
};

extern template class ovxcHarmonicConverger<float, 0>;
extern template class ovxcHarmonicConverger<double, 1>;
