/*
 * Checks the storing of names in fixed-size fields of big-endian 32-bit units and the reading back
 * of them. Names are written into a buffer with guard bytes behind the field, so the tests see
 * both the exact layout and any write past the end. Reading is tried on written fields and on
 * hand-made bytes that lack a terminator or hold invalid units.
 */
#include "ovxUTF32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The result is 8 bytes longer than the field, so index size is the first guard byte. The 0xaa
// filling also shows that zeros inside the field were really written.
std::vector<uint8_t> field(const wxString& text, int size)
{
    std::vector<uint8_t> bytes(size_t(size) + 8, 0xaa);   // guard bytes after the field
    ovxStringToUTF32BE(text, bytes.data(), size);
    return bytes;
}

// Runs through a to z and starts over, so neighbouring characters differ and a cut at the wrong
// place changes the last one.
wxString letters(size_t n)
{
    wxString s;
    for (size_t i = 0; i < n; ++i)
        s += wxUniChar('a' + int(i % 26));
    return s;
}
} // namespace

TEST(NameField, StoresBigEndianUnitsAndTerminator)
{
    const auto a = field("A", 20);
    const uint8_t expected[20] = {0, 0, 0, 0x41};
    EXPECT_EQ(std::memcmp(a.data(), expected, 20), 0);
    EXPECT_EQ(a[20], 0xaa) << "nothing written past the field";

    // Latin-1, BMP and a character beyond the BMP, each one unit.
    const wxString mixed = wxString::FromUTF8("\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8");   // é € 🎸
    const auto m = field(mixed, 20);
    const uint8_t units[12] = {0, 0, 0, 0xe9, 0, 0, 0x20, 0xac, 0, 0x01, 0xf3, 0xb8};
    EXPECT_EQ(std::memcmp(m.data(), units, 12), 0);
    EXPECT_EQ(ovxStringFromUTF32BE(m.data(), 20), mixed);

    const auto empty = field("", 128);
    EXPECT_TRUE(std::all_of(empty.begin(), empty.begin() + 128, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(ovxStringFromUTF32BE(empty.data(), 128), "");
}

TEST(NameField, FieldSizesHoldTheirCharacterCountAndCutOneMore)
{
    for (int size : {20, 128, 256, 512, 1024, 2048})
    {
        SCOPED_TRACE(size);
        // One unit is kept for the terminator: 20 bytes hold (20 - 4) / 4 = 4 characters, 2048
        // hold 511.
        const size_t capacity = size_t(size - 4) / 4;
        const wxString exact = letters(capacity);
        const auto full = field(exact, size);
        // This is the low byte of the last character's unit. In a field of 20 it is byte 15, the
        // 'd' of "abcd".
        EXPECT_EQ(full[size_t(size) - 5], uint8_t(exact.Last().GetValue()));
        for (int i = size - 4; i < size; ++i)
            EXPECT_EQ(full[size_t(i)], 0) << "terminator byte " << i;
        EXPECT_EQ(ovxStringFromUTF32BE(full.data(), size), exact);

        const auto cut = field(letters(capacity + 1), size);
        // The comparison takes in the guard bytes, so a name one character too long must give the
        // same field and touch nothing behind it.
        EXPECT_EQ(std::memcmp(cut.data(), full.data(), size_t(size) + 8), 0);
        EXPECT_EQ(ovxStringFromUTF32BE(cut.data(), size), exact);
    }
}

TEST(NameField, ReaderStopsAtTheFieldEndWithoutTerminator)
{
    // Eight bytes of name, then more non-zero units that belong to something else.
    const uint8_t bytes[16] = {0, 0, 0, 'h', 0, 0, 0, 'i', 0, 0, 0, 'X', 0, 0, 0, 'Y'};
    // The size is given in bytes and bounds the read: 8 bytes are two units, so 'X' is not
    // reached.
    EXPECT_EQ(ovxStringFromUTF32BE(bytes, 8), "hi");
    EXPECT_EQ(ovxStringFromUTF32BE(bytes, 11), "hi") << "a partial unit at the end is not read";
    EXPECT_EQ(ovxStringFromUTF32BE(bytes, 16), "hiXY");
    EXPECT_EQ(ovxStringFromUTF32BE(bytes, 3), "");
    EXPECT_EQ(ovxStringFromUTF32BE(nullptr, 512), "");
}

TEST(NameField, DamagedUnitsAndOddSizes)
{
    // 0x00110000 is one past the last Unicode code point and 0xd800 is half of a surrogate pair.
    // Each becomes one U+FFFD and reading goes on, so 'Z' survives.
    const uint8_t damaged[12] = {0, 0x11, 0, 0, 0, 0, 0xd8, 0, 0, 0, 0, 0x5a};   // beyond Unicode, a surrogate, 'Z'
    EXPECT_EQ(ovxStringFromUTF32BE(damaged, 16 - 4), wxString::FromUTF8("\xef\xbf\xbd\xef\xbf\xbdZ"));

    // A size that is no multiple of 4 stores whole units only and zero-fills every byte.
    const auto odd = field("abc", 10);
    // Ten bytes hold two whole units, one for 'a' and one for the terminator; the two bytes left
    // over are zeroed.
    const uint8_t expected[10] = {0, 0, 0, 'a', 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(odd.data(), expected, 10), 0);
    EXPECT_EQ(odd[10], 0xaa);

    // Three bytes hold no whole unit, so nothing of the text is stored and the field is only
    // zeroed.
    const auto tiny = field("abc", 3);
    EXPECT_EQ(tiny[0], 0);
    EXPECT_EQ(tiny[3], 0xaa);
}
