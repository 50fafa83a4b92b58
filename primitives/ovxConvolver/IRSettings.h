#pragma once
// The impulse-response settings record: which impulse file a convolver loads, how the name is
// resolved, whether the convolution runs at half the engine rate, the wet/dry mix and the three
// shaping filters. 336 bytes, little-endian, stored byte for byte inside module preset blocks
// (and so inside presets, programs and banks).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

struct IRSettings
{
    static constexpr std::size_t kSize = 336;
    static constexpr std::size_t kNameBytes = 256;   // a name holds at most 255 bytes and its NUL

    char name[kNameBytes];      // UTF-8 file name or path, NUL-terminated
    std::int32_t pathMode;      // 2006: folder + name; anything else: name is the whole path
    std::int32_t halfRate;      // 2006: the convolution runs at half the engine rate
    float mix;                  // wet level x 10 (0..10)
    std::int32_t reserved;      // written 0, never read
    float lowGainDb;
    float lowFrequency;         // Hz, low shelf
    float midGainDb;
    float midFrequency;         // Hz, mid peak
    float highGainDb;
    float highFrequency;        // Hz, high shelf
    std::uint8_t tail[40];      // reserved, carried as it was

    // Fallback frequencies of the three shaping filters, used for a stored value that is zero,
    // denormal, not finite or below kLowestFrequency.
    static constexpr float kDefaultLowFrequency = 750.0f;
    static constexpr float kDefaultMidFrequency = 330.0f;
    static constexpr float kDefaultHighFrequency = 730.0f;
    static constexpr float kLowestFrequency = 10.0f;

    // Puts "Default.ewav" and its NUL at the start of the name (the rest of the field keeps its
    // bytes), both switches on, mix, reserved word and gains 0, the default frequencies. The tail
    // is not touched. Any thread.
    static void setDefaults(IRSettings& record) noexcept;

    // The stored name, up to its NUL. False (and an empty name) when the 256 bytes hold no NUL:
    // such a record names no file.
    bool readName(std::string& out) const;

    // Stores a name and its NUL; false, with the field unchanged, when it needs more than 255
    // bytes. The bytes after the new NUL keep their contents.
    bool writeName(const std::string& text) noexcept;

    // Records sit at any offset inside preset blocks: copy bytes, never cast pointers.
    static IRSettings readFrom(const void* bytes) noexcept
    {
        IRSettings record;
        std::memcpy(&record, bytes, kSize);
        return record;
    }
    void writeTo(void* bytes) const noexcept { std::memcpy(bytes, this, kSize); }
};

// The in-memory image is the stored image.
static_assert(sizeof(IRSettings) == IRSettings::kSize);
static_assert(offsetof(IRSettings, pathMode) == 256);
static_assert(offsetof(IRSettings, halfRate) == 260);
static_assert(offsetof(IRSettings, mix) == 264);
static_assert(offsetof(IRSettings, reserved) == 268);
static_assert(offsetof(IRSettings, lowGainDb) == 272);
static_assert(offsetof(IRSettings, lowFrequency) == 276);
static_assert(offsetof(IRSettings, midGainDb) == 280);
static_assert(offsetof(IRSettings, midFrequency) == 284);
static_assert(offsetof(IRSettings, highGainDb) == 288);
static_assert(offsetof(IRSettings, highFrequency) == 292);
static_assert(offsetof(IRSettings, tail) == 296);
