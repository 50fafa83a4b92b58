#pragma once
// The stored form of one user-adjustable filter: 36 bytes, little-endian, packed, kept byte for byte
// in module preset blocks and speaker-model files. Switches that go with a record (band on/off,
// biquad or first-order) are switch words beside the records, never inside them.

#include "ovxCrackers.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

struct ovxcFilterRecord
{
    float frequency = 0;       // Hz
    float gainDb = 0;          // band or shelf gain
    float q = 0;               // Q, also the shelf slope
    float levelDb = 0;         // output level; ovxSilenceDb means silence
    std::int32_t type = 0;     // 0 = off, 1..11 = the filter types
    std::uint8_t reserved[16] = {};  // never interpreted; zero in records we create, copied as is

    static constexpr std::size_t kSize = 36;

    // Records may lie at odd offsets inside preset blocks: always copy bytes, never cast pointers.
    static ovxcFilterRecord readFrom(const void* bytes) noexcept
    {
        ovxcFilterRecord record;
        std::memcpy(&record, bytes, kSize);
        return record;
    }

    void writeTo(void* bytes) const noexcept { std::memcpy(bytes, this, kSize); }

    // The record as a stage designs from it (ovxcGenfilter::setFromRecord): every number
    // sanitised, gain and level held to +-kHeldDb (silence kept) and Q to 0.05..kHeldQ, where a
    // value no editor gives (a damaged preset) would make the filter's output grow without bound.
    // Frequency and type pass as they are: the filter holds a frequency to its band itself.
    static constexpr float kHeldDb = 48.0f;
    static constexpr float kHeldQ = 40.0f;
    ovxcFilterRecord heldForUse() const noexcept;
};

// The in-memory image is the stored image; these keep it so.
static_assert(sizeof(ovxcFilterRecord) == ovxcFilterRecord::kSize);
static_assert(offsetof(ovxcFilterRecord, frequency) == 0);
static_assert(offsetof(ovxcFilterRecord, gainDb) == 4);
static_assert(offsetof(ovxcFilterRecord, q) == 8);
static_assert(offsetof(ovxcFilterRecord, levelDb) == 12);
static_assert(offsetof(ovxcFilterRecord, type) == 16);
static_assert(offsetof(ovxcFilterRecord, reserved) == 20);
static_assert(std::is_trivially_copyable_v<ovxcFilterRecord>);
static_assert(std::endian::native == std::endian::little, "records are stored little-endian");

inline ovxcFilterRecord ovxcFilterRecord::heldForUse() const noexcept
{
    auto hold = [](float v, float lo, float hi) {
        v = ovxCrackers::fixFloat(v);
        return v > hi ? hi : (v >= lo ? v : lo);
    };
    ovxcFilterRecord held = *this;
    held.frequency = ovxCrackers::fixFloat(frequency);
    held.gainDb = hold(gainDb, -kHeldDb, kHeldDb);
    held.q = hold(q, 0.05f, kHeldQ);
    const float level = ovxCrackers::fixFloat(levelDb);
    held.levelDb = level == ovxSilenceDb ? level : hold(level, -kHeldDb, kHeldDb);
    return held;
}
