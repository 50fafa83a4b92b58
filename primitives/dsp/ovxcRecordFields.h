#pragma once
// Typed 32-bit fields of stored parameter records. Each is exactly four bytes with no other state,
// so a record built from them keeps its stored image byte for byte (little-endian IEEE single or
// signed integer; the switch word ovxcRecordSwitch lives beside the float checks in ovxCrackers.h).
// Default-record routines write every field through these assignments; readers take the value as
// it stands and sanitise floats at the point of use (ovxCrackers::fixFloat).

#include "ovxCrackers.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

static_assert(std::endian::native == std::endian::little, "records are stored little-endian");

// The byte image of a stored record: its in-memory layout is the stored layout (four-byte fields,
// no padding), so reading and writing copy bytes. Records may lie at odd offsets inside preset
// blocks: always copy, never cast a pointer into a block.
template <typename Record, std::size_t size>
struct ovxcStoredRecord
{
    static constexpr std::size_t kSize = size;

    static Record readFrom(const void* bytes) noexcept
    {
        Record record;
        std::memcpy(static_cast<void*>(&record), bytes, size);
        return record;
    }
    void writeTo(void* bytes) const noexcept
    {
        std::memcpy(bytes, static_cast<const void*>(static_cast<const Record*>(this)), size);
    }
};

struct ovxcRecordFloat
{
    float value;

    // Stores v; yields v.
    constexpr float operator=(float v) noexcept
    {
        value = v;
        return v;
    }
    constexpr operator float() const noexcept { return value; }
};

struct ovxcRecordInt
{
    std::int32_t value;

    // Stores v; yields v.
    constexpr std::int32_t operator=(std::int32_t v) noexcept
    {
        value = v;
        return v;
    }
    constexpr bool operator==(std::int32_t v) const noexcept { return value == v; }
    constexpr operator std::int32_t() const noexcept { return value; }
};

static_assert(sizeof(ovxcRecordFloat) == 4 && sizeof(ovxcRecordInt) == 4);

// A stored value held to lo..hi where it is used (NaN reads as lo); the record keeps what it holds.
// Stages hold the fields that drive a table, a division or an exponent to ranges in which every
// result stays finite.
constexpr float ovxcClampValue(float v, float lo, float hi) noexcept
{
    if (v > hi)
        return hi;
    if (!(v >= lo))
        return lo;
    return v;
}

// A stored level in dB held to -120..120 dB, the silence value (ovxSilenceDb) kept as silence.
constexpr float ovxcClampDb(float db) noexcept
{
    return db == ovxSilenceDb ? db : ovxcClampValue(db, -120.0f, 120.0f);
}

// A stored knob value as a stage uses it: sanitised (ovxCrackers::fixFloat), then held to the range
// of its control, where a value no control gives (a damaged or hand-made preset) would otherwise
// drive the signal without bound. The record keeps what it holds.
inline float ovxcKnobValue(float stored, float lo, float hi) noexcept
{
    return ovxcClampValue(ovxCrackers::fixFloat(stored), lo, hi);
}

// A stored value as its control reads it when the control shows it scaled (the control reads
// `scale` x the value and stores back its own value / scale): sanitised, then scaled; a product
// beyond the float range is held at its end, where it would have overflowed to an infinity, so
// that the reading stays finite and, stored back, reads back the same. Within the range this is
// the product in single precision (formed exactly in double, then rounded once).
inline float ovxcScaledKnobValue(float stored, float scale) noexcept
{
    constexpr double kLargest = std::numeric_limits<float>::max();
    const double product = double(scale) * double(ovxCrackers::fixFloat(stored));
    return static_cast<float>(product > kLargest ? kLargest : product < -kLargest ? -kLargest : product);
}

// A stored level in dB as a stage uses it: sanitised and held to lo..hi, the silence value kept.
inline float ovxcKnobLevelDb(float stored, float lo, float hi) noexcept
{
    const float db = ovxCrackers::fixFloat(stored);
    return db == ovxSilenceDb ? db : ovxcClampValue(db, lo, hi);
}

// A dry/wet mix knob in percent as a stage uses it: the wet share is 0.01 x the knob held to 0..100
// (single precision), the dry share the rest, formed in the stage's sample type.
template <typename T>
void ovxcMixShares(float storedPercent, T& wet, T& dry) noexcept
{
    wet = static_cast<T>(0.01f * ovxcKnobValue(storedPercent, 0.0f, 100.0f));
    dry = T(1) - wet;
}
