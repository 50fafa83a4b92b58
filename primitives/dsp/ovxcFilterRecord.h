#pragma once
// The stored form of one user-adjustable filter: 36 bytes, little-endian, packed, kept byte for byte
// in module preset blocks and speaker-model files. Switches that go with a record (band on/off,
// biquad or first-order) are switch words beside the records, never inside them.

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
