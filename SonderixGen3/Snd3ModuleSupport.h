#pragma once
// What the product's modules share beside the module core: a base for modules whose settings are one
// plain preset block, the scope of OnPrepare, stored values held where they drive the sound, and
// memories that a non-finite sample poisoned cleared when the engine resets a module.

#include "Sn_miscCoreAccess.h"
#include "ovxCrackers.h"
#include "ovxTrace.h"
#include "ovxcFilterLimits.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"
#include "ovxcModuleCore.h"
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

// A stored float as the sound uses it: sanitised (a denormal reads 0, NaN and infinities 0.5) and
// held to lo..hi. The block keeps what it was given.
inline float snd3Held(float stored, float lo, float hi)
{
    return ovxcClampValue(ovxCrackers::fixFloat(stored), lo, hi);
}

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
inline constexpr float kSnd3HeldFilterQ = 40.0f;
inline float snd3HeldFilterGainDb(float storedDb) { return snd3Held(storedDb, -kSnd3HeldFilterDb, kSnd3HeldFilterDb); }
inline float snd3HeldFilterQ(float storedQ) { return snd3Held(storedQ, 0.0f, kSnd3HeldFilterQ); }

// A stored filter record as a stage designs from it: band gain and Q held as above, the level held
// at +60 dB (ovxLimitFilterRecord). The block keeps what it holds.
inline ovxcFilterRecord snd3FilterRecordForUse(const ovxcFilterRecord& stored)
{
    ovxcFilterRecord held = ovxLimitFilterRecord(stored);
    held.gainDb = snd3HeldFilterGainDb(stored.gainDb);
    held.q = snd3HeldFilterQ(stored.q);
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

// A value that cannot recover by itself (NaN or infinite) is zeroed; answers whether it was.
template <typename T>
bool snd3ClearNonFinite(T& value) noexcept
{
    if (std::isfinite(static_cast<double>(value)))
        return false;
    value = T(0);
    return true;
}

// The history of each channel slot of a filter that holds a non-finite value is zeroed; finite
// histories are kept, so a filter that is merely prepared again continues where it was.
template <typename tFLOAT, int tQUALITYMODE>
bool snd3ClearNonFinite(ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter) noexcept
{
    bool cleared = false;
    for (int c = 0; c < 2; ++c)
    {
        const bool finite = std::isfinite(static_cast<double>(filter.x1[c])) &&
                            std::isfinite(static_cast<double>(filter.x2[c])) &&
                            std::isfinite(static_cast<double>(filter.y1[c])) &&
                            std::isfinite(static_cast<double>(filter.y2[c]));
        if (!finite)
        {
            filter.x1[c] = filter.x2[c] = filter.y1[c] = filter.y2[c] = tFLOAT(0);
            cleared = true;
        }
    }
    return cleared;
}

// Every sample of a ring that is not finite is zeroed.
template <typename T>
bool snd3ClearNonFinite(T* samples, int count) noexcept
{
    bool cleared = false;
    for (int i = 0; i < count; ++i)
        cleared = snd3ClearNonFinite(samples[i]) || cleared;
    return cleared;
}

// The base of a module whose settings are one plain preset block tBLOCK (a stored format: its bytes
// are the block's bytes). Copies it in (at most its size; without data the module's defaults) and
// out. The block starts all zero; the module's constructor then writes its defaults.
template <typename tFLOAT, int tQUALITYMODE, typename tBLOCK>
class snd3BlockModule : public ovxcModuleCore<tFLOAT, tQUALITYMODE>
{
public:
    using Core = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Core::Buffer;
    using Block = tBLOCK;

    explicit snd3BlockModule(Sn_miscNativeAccess* engine) : Core(engine)
    {
        std::memset(static_cast<void*>(&m_block), 0, sizeof m_block);
    }

    // Under the engine lock. Recomputes nothing: the block reaches the sound at the next OnPrepare.
    bool setPresetBlock(const unsigned char* data, int size) override
    {
        if (!ovxReadPresetBlock(&m_block, static_cast<int>(sizeof m_block), data, size))
            writeDefaults();
        return true;
    }
    int presetDataSize() override { return static_cast<int>(sizeof(tBLOCK)); }
    // Allocates: a copy of the block the caller frees with delete[].
    unsigned char* OnGetPreset() override { return ovxCopyPresetBlock(&m_block, static_cast<int>(sizeof m_block)); }

    const tBLOCK& block() const { return m_block; }

protected:
    // The module's defaults into the block; the bytes it does not name stay as they are.
    virtual void writeDefaults() = 0;

    tBLOCK m_block;
};
