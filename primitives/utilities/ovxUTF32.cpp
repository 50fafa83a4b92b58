/*
 * Converts text to and from big-endian UTF-32 fields one byte at a time, so neither the host's
 * byte order nor the field's alignment matters. Both directions put U+FFFD in place of a lone
 * surrogate.
 */
#include "ovxUTF32.h"

#include <cstdint>
#include <cstring>

namespace
{
constexpr uint32_t kReplacement = 0xfffd;

bool isHighSurrogate(uint32_t c) { return c >= 0xd800 && c <= 0xdbff; }
bool isLowSurrogate(uint32_t c) { return c >= 0xdc00 && c <= 0xdfff; }
} // namespace

void ovxStringToUTF32BE(const wxString& text, void* field, int size)
{
    if (!field || size <= 0)
        return;
    auto* out = static_cast<uint8_t*>(field);
    // Supplies the terminator and padding, since the loop below writes only characters.
    std::memset(out, 0, size_t(size));
    if (text.empty() || size < 4)
        return;

    // Size 20 gives 4 units; size 4 gives none.
    const size_t capacity = size_t(size - 4) / 4;   // whole units in front of the terminator
    size_t written = 0;
    for (auto it = text.begin(); it != text.end() && written < capacity; ++it)
    {
        uint32_t c = uint32_t((*it).GetValue());
        // A string holding UTF-16 halves stores the pair as one code point.
        if (isHighSurrogate(c))
        {
            auto next = it;
            ++next;
            if (next != text.end() && isLowSurrogate(uint32_t((*next).GetValue())))
            {
                // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xd800) << 10) + (uint32_t((*next).GetValue()) - 0xdc00);
                // Steps onto the low half; otherwise the next pass would store it again as U+FFFD.
                it = next;
            }
        }
        if (isHighSurrogate(c) || isLowSurrogate(c))
            c = kReplacement;   // a lone half names no character
        uint8_t* unit = out + 4 * written++;
        unit[0] = uint8_t(c >> 24);
        unit[1] = uint8_t(c >> 16);
        unit[2] = uint8_t(c >> 8);
        unit[3] = uint8_t(c);
    }
}

wxString ovxStringFromUTF32BE(const void* field, int size)
{
    wxString text;
    if (!field || size < 4)
        return text;
    const auto* in = static_cast<const uint8_t*>(field);
    const int units = size / 4;
    for (int i = 0; i < units; ++i)
    {
        const uint8_t* unit = in + 4 * i;
        // Widened before shifting, because a byte of 0x80 or more shifted by 24 overflows int.
        const uint32_t c = (uint32_t(unit[0]) << 24) | (uint32_t(unit[1]) << 16) | (uint32_t(unit[2]) << 8) | unit[3];
        if (c == 0)
            break;
        // Surrogate pairs are not joined here: each half becomes its own U+FFFD.
        const bool valid = c <= 0x10ffff && !isHighSurrogate(c) && !isLowSurrogate(c);
        text += wxUniChar(valid ? c : kReplacement);
    }
    return text;
}
