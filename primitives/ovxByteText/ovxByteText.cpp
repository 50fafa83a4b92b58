#include "ovxByteText.h"

#include <cstdint>
#include <cstring>

namespace
{
bool isContinuation(std::uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed sequence at `at`, or 0 where there is none. The second byte's
// range excludes the overlong forms (E0, F0), the surrogates (ED) and what lies above U+10FFFF (F4).
std::size_t sequenceLength(const std::uint8_t* at, std::size_t left)
{
    const std::uint8_t lead = at[0];
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    else
        return 0;
    if (left < length || at[1] < low || at[1] > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!isContinuation(at[k]))
            return 0;
    return length;
}
}  // namespace

bool ovxIsWellFormedUtf8(const char* bytes, std::size_t size)
{
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < size;)
    {
        const std::size_t length = sequenceLength(at + i, size - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

wxString ovxTextFromBytes(const char* bytes, std::size_t size)
{
    if (bytes == nullptr || size == 0)
        return wxString();
    if (const void* zero = std::memchr(bytes, 0, size))
        size = static_cast<std::size_t>(static_cast<const char*>(zero) - bytes);
    if (ovxIsWellFormedUtf8(bytes, size))
        return wxString::FromUTF8(bytes, size);
    return wxString(bytes, wxConvISO8859_1, size);
}

wxString ovxTextFromBytes(const std::string& bytes)
{
    return ovxTextFromBytes(bytes.data(), bytes.size());
}

wxString ovxTextFromBytes(const char* text)
{
    return text ? ovxTextFromBytes(text, std::strlen(text)) : wxString();
}
