#pragma once
// What the effect modules share beside the module core and its preset-block base
// (ovxcPresetBlockModule): the scope of OnPrepare, stored levels and filter records held where they
// drive the sound, and the test that keeps a non-finite sample out of every memory. Memories that
// such a sample poisoned anyway are cleared with ovxcClearNonFinite (ovxcNonFiniteState.h).

#include "Sn_miscCoreAccess.h"
#include "ovxCrackers.h"
#include "ovxTrace.h"
#include "ovxcFilterLimits.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"
#include "ovxcModuleCore.h"
#include "ovxcNonFiniteState.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcRecordFields.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The scope trace of a module's OnPrepare: "<module><float, 0>::OnPrepare" in the real-time build,
// "<module><double, 1>::OnPrepare" in the mix-down build. Inside a member of a module template.
#define SND3_PREPARE_SCOPE(sourceFile, moduleText)                                                   \
    ovxScopeTrace prepareScope((sourceFile), __LINE__,                                               \
                               tQUALITYMODE == 1 ? moduleText "<double, 1>::OnPrepare"               \
                                                 : moduleText "<float, 0>::OnPrepare")

// The gain of a stored level in dB: sanitised, held to the engine's level range, the silent level
// giving 0.
inline float snd3LevelGain(float storedDb)
{
    return ovxDbToGain(ovxLimitLevelDb(ovxCrackers::fixFloat(storedDb)));
}

// The first 20 bytes of a stored filter record (its last 16 bytes stay): a design at level 0 dB.
inline void snd3SetFilterRecord(ovxcFilterRecord& record, float hz, float gainDb, float q, std::int32_t type)
{
    record.frequency = hz;
    record.gainDb = gainDb;
    record.q = q;
    record.levelDb = 0.0f;
    record.type = type;
}

// Where a filter's band gain and Q drive its design: no editor goes beyond +-32 dB or a Q of 10,
// while a damaged preset or an odd host value (1e30) would make the filter's output grow without
// bound. The held values keep every design stable and its output finite.
inline constexpr float kSnd3HeldFilterDb = 32.0f;
inline float snd3HeldFilterGainDb(float storedDb) { return ovxcKnobValue(storedDb, -kSnd3HeldFilterDb, kSnd3HeldFilterDb); }
inline float snd3HeldFilterQ(float storedQ) { return ovxcKnobValue(storedQ, 0.05f, ovxcFilterRecord::kHeldQ); }

// A stored filter record as a stage designs from it: the record's own holds (ovxcFilterRecord::
// heldForUse), the band gain held further to +-32 dB. The block keeps what it holds.
inline ovxcFilterRecord snd3FilterRecordForUse(const ovxcFilterRecord& stored)
{
    ovxcFilterRecord held = stored.heldForUse();
    held.gainDb = snd3HeldFilterGainDb(stored.gainDb);
    return held;
}

// A filter designed from a stored record (type 0: flat), with the holds above.
template <typename tFLOAT, int tQUALITYMODE>
void snd3DesignFromRecord(ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter, tFLOAT sampleRate, const ovxcFilterRecord& stored)
{
    const ovxcFilterRecord held = snd3FilterRecordForUse(stored);
    filter.setFromRecord(sampleRate, &held);
}

// x is a number and not infinite (an exact exponent test, no floating-point compare). The modules
// let a sample that is not one pass as it came, without letting it into any memory: a NaN settled in
// a delay line would come out again long after the engine's guard dealt with the block that brought
// it.
inline bool snd3IsFinite(float x) noexcept { return (std::bit_cast<std::uint32_t>(x) & 0x7F800000u) != 0x7F800000u; }
inline bool snd3IsFinite(double x) noexcept
{
    return (std::bit_cast<std::uint64_t>(x) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull;
}
