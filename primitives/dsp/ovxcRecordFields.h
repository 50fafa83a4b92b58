#pragma once
// Typed 32-bit fields of stored parameter records. Each is exactly four bytes with no other state,
// so a record built from them keeps its stored image byte for byte (little-endian IEEE single or
// signed integer; the switch word ovxcRecordSwitch lives beside the float checks in ovxCrackers.h).
// Default-record routines write every field through these assignments; readers take the value as
// it stands and sanitise floats at the point of use (ovxCrackers::fixFloat).

#include "ovxCrackers.h"

#include <cstdint>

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
