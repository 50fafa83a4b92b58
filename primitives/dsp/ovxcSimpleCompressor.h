#pragma once
// A feed-forward level compressor for one channel: the rectified signal (limited to 20) through a
// first-order smoother, and every sample times the static gain at the smoothed level, read from a
// 2048-point table over levels 0..20. The curve: unity up to the threshold T, above it
// T + ln(1 + k (x - T)) / k (k the knee factor; k = 0 a hard limit at T).
//
// Threads: one owner. setup (rebuilds the table; allocates only the first time) and
// setSmoothingTime on its preparation or parameter path, processSample and gainAt on the audio
// thread; never at the same time. Meters test tableReady before reading gainAt.

#include "ovxCrackers.h"
#include "ovxcRecordFields.h"
#include "ovxcAutoLut.h"
#include "ovxcGenfilter.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// 44 bytes, little-endian, kept in the owning modules' preset blocks.
struct ovxcSimpleCompressorRecord : ovxcStoredRecord<ovxcSimpleCompressorRecord, 44>
{
    float thresholdDb = 0;          // dB on the system's scale; the lowest float means 0
    float knee = 0;                 // knee factor k >= 0; 0 is a hard limiter
    float smoothingMs = 0;          // smoother corner 1000 / ms Hz; 0 or less: 10 ms
    std::uint8_t reserved[32] = {}; // not read; kept as stored
};
static_assert(sizeof(ovxcSimpleCompressorRecord) == ovxcSimpleCompressorRecord::kSize);
static_assert(std::is_trivially_copyable_v<ovxcSimpleCompressorRecord>);

template <typename tFLOAT, int tQUALITYMODE>
class ovxcSimpleCompressor : public ovxcLutTransferFunction<tFLOAT, tQUALITYMODE>
{
public:
    static constexpr tFLOAT kLevelLimit = 20;

    // No table yet (tableReady false); a flat default smoother.
    ovxcSimpleCompressor();
    ~ovxcSimpleCompressor() override = default;

    // Smoother, knee, threshold and the gain table from the record; resetLevel clears
    // smoothedLevel (the smoother's own history is kept either way). A negative stored knee is
    // taken as 0.
    void setup(tFLOAT sampleRate, const ovxcSimpleCompressorRecord& record, bool resetLevel);

    // The curve and its gain table for a threshold in dB and a knee factor (a negative knee taken
    // as 0); the smoother and the level stay. Allocates only the first time.
    void buildCurve(float thresholdDb, float kneeFactor);
    // Exchanges curve and gain table with another compressor: a table built aside by a second
    // compressor takes the place of the running one between two blocks. No allocation.
    void swapCurve(ovxcSimpleCompressor& other) noexcept;

    // Smoother corner 1000 / ms Hz (ms <= 0: 100 Hz), redesigned only when it changes.
    void setSmoothingTime(tFLOAT ms);

    // Audio thread: the compressed sample.
    tFLOAT processSample(tFLOAT x) noexcept
    {
        tFLOAT c = x < 0 ? -x : x;
        if (!(c < kLevelLimit))
            c = kLevelLimit;  // also a NaN input: the smoother's history stays finite
        const tFLOAT y = levelSmoother.processFirstOrder(c, 0);
        smoothedLevel = y;
        return gainAt(y) * x;
    }

    // Static gain at a level, from the table (linear beyond its ends). Audio thread; needs a table.
    tFLOAT gainAt(tFLOAT level) const noexcept { return gainTable.lookup(level, 0); }

    // The static output level for an input level.
    tFLOAT transfer(tFLOAT x) override;

    tFLOAT smoothedLevel;
    tFLOAT knee;
    tFLOAT inverseKnee;   // 1 / k, or 1 for k = 0
    tFLOAT threshold;     // linear
    tFLOAT sampleRate;
    bool tableReady;
    ovxcAutoLut<2048, 1, tFLOAT, tQUALITYMODE> gainTable;
    ovxcGenfilter<tFLOAT, tQUALITYMODE> levelSmoother;
};

extern template class ovxcSimpleCompressor<float, 0>;
extern template class ovxcSimpleCompressor<double, 1>;
