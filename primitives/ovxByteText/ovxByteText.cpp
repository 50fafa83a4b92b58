#include "ovxByteText.h"

#include <cstdint>
#include <cstring>

namespace
{
bool isContinuation(std::uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the sequence a lead byte starts (0 where it starts none) and the range of its
// second byte, which excludes the overlong forms (E0, F0), the surrogates (ED) and what lies above
// U+10FFFF (F4).
struct Form
{
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;
};

Form formOf(std::uint8_t lead)
{
    Form form;
    if (lead < 0x80)
        form.length = 1;
    else if (lead >= 0xC2 && lead <= 0xDF)
        form.length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        form.length = 3;
        if (lead == 0xE0)
            form.low = 0xA0;
        else if (lead == 0xED)
            form.high = 0x9F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        form.length = 4;
        if (lead == 0xF0)
            form.low = 0x90;
        else if (lead == 0xF4)
            form.high = 0x8F;
    }
    return form;
}

// How many of the first `left` bytes at `at` (at most the form's length) agree with a well-formed
// sequence.
std::size_t agreeingBytes(const std::uint8_t* at, std::size_t left, const Form& form)
{
    const std::size_t end = left < form.length ? left : form.length;
    if (end < 2)
        return end;
    if (at[1] < form.low || at[1] > form.high)
        return 1;
    std::size_t k = 2;
    while (k < end && isContinuation(at[k]))
        ++k;
    return k;
}

// The length of the well-formed sequence at `at`, or 0 where there is none.
std::size_t sequenceLength(const std::uint8_t* at, std::size_t left)
{
    const Form form = formOf(at[0]);
    if (form.length == 0 || left < form.length)
        return 0;
    return agreeingBytes(at, left, form) == form.length ? form.length : 0;
}

// How many of the first bytes are well-formed UTF-8: `size` for a well-formed text.
std::size_t wellFormedLength(const std::uint8_t* at, std::size_t size)
{
    std::size_t i = 0;
    while (i < size)
    {
        const std::size_t length = sequenceLength(at + i, size - i);
        if (length == 0)
            break;
        i += length;
    }
    return i;
}
}  // namespace

bool ovxIsWellFormedUtf8(const char* bytes, std::size_t size)
{
    return wellFormedLength(reinterpret_cast<const std::uint8_t*>(bytes), size) == size;
}

std::size_t ovxLengthCutAtCharacter(const char* bytes, std::size_t size)
{
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes);
    const std::size_t i = wellFormedLength(at, size);
    if (i == size)
        return size;
    // Well-formed up to i: the rest is the start of a character the cut split, or the text is no
    // UTF-8 at all and keeps every byte.
    const Form form = formOf(at[i]);
    const std::size_t left = size - i;
    return form.length > left && agreeingBytes(at + i, left, form) == left ? i : size;
}

void ovxEndCutTextAtCharacter(char* text, std::size_t size, int written)
{
    if (text != nullptr && size > 0 && written >= 0 && static_cast<std::size_t>(written) >= size)
        text[ovxLengthCutAtCharacter(text, size - 1)] = '\0';
}

void ovxCopyCutAtCharacter(char* destination, const char* text, std::size_t size, std::size_t limit)
{
    if (destination == nullptr)
        return;
    const std::size_t length = text == nullptr ? 0 : size > limit ? ovxLengthCutAtCharacter(text, limit) : size;
    if (length > 0)
        std::memcpy(destination, text, length);
    destination[length] = '\0';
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
