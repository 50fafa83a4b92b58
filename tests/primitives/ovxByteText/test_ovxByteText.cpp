#include "ovxByteText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Fails the test at any toolkit assertion (a character that cannot be written as UTF-8 raises one).
class AssertionsFail : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& condition,
                                           const wxString& message) {
            ADD_FAILURE() << "toolkit assertion at " << file << ":" << line << ": " << condition << " " << message;
        });
    }
    void TearDown() override { wxSetAssertHandler(m_previous); }

private:
    wxAssertHandler_t m_previous = nullptr;
};

struct Case
{
    const char* what;
    std::string bytes;
    std::u32string text;
    bool utf8;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        {"empty", "", U"", true},
        {"ASCII", "Plate 2", U"Plate 2", true},
        {"two bytes", "Caf\xC3\xA9", U"Caf\u00E9", true},
        {"three bytes", "\xE2\x82\xAC 5", U"\u20AC 5", true},
        {"four bytes", "\xF0\x9D\x84\x9E", U"\U0001D11E", true},
        {"the last scalar value", "\xF4\x8F\xBF\xBF", U"\U0010FFFF", true},
        {"a noncharacter is still a scalar value", "\xEF\xBF\xBE", U"\uFFFE", true},
        {"above U+10FFFF", "\xF4\x90\x80\x80", U"\u00F4\u0090\u0080\u0080", false},
        {"a lead byte beyond F4", "\xF5\x80\x80\x80", U"\u00F5\u0080\u0080\u0080", false},
        {"a surrogate", "x\xED\xA0\x80", U"x\u00ED\u00A0\u0080", false},
        {"overlong two bytes", "\xC0\x80", U"\u00C0\u0080", false},
        {"overlong three bytes", "\xE0\x80\xAF", U"\u00E0\u0080\u00AF", false},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", U"\u00F0\u008F\u00BF\u00BF", false},
        {"cut short", "ab\xE2\x82", U"ab\u00E2\u0082", false},
        {"a lone continuation byte", "\x80z", U"\u0080z", false},
        {"Latin-1", "Caf\xE9", U"Caf\u00E9", false},
        {"five-byte form", "\xF8\x88\x80\x80\x80", U"\u00F8\u0088\u0080\u0080\u0080", false},
        {"ends at its zero byte", std::string("ab\0\xF4\x90", 5), U"ab", true},
    };
    return table;
}

std::u32string codePoints(const wxString& text)
{
    std::u32string out;
    for (wxUniChar c : text)
        out.push_back(static_cast<char32_t>(c.GetValue()));
    return out;
}

using ByteText = AssertionsFail;

TEST_F(ByteText, WellFormedUtf8IsReadAsUtf8AndAnythingElseAsLatin1)
{
    for (const Case& c : cases())
    {
        SCOPED_TRACE(c.what);
        const std::string upToZero = c.bytes.substr(0, c.bytes.find('\0'));
        EXPECT_EQ(ovxIsWellFormedUtf8(upToZero.data(), upToZero.size()), c.utf8);
        const wxString text = ovxTextFromBytes(c.bytes);
        EXPECT_EQ(codePoints(text), c.text);
        EXPECT_EQ(codePoints(ovxTextFromBytes(c.bytes.data(), c.bytes.size())), c.text);
        EXPECT_EQ(codePoints(ovxTextFromBytes(c.bytes.c_str())), c.text);
    }
    EXPECT_TRUE(ovxTextFromBytes(static_cast<const char*>(nullptr)).empty());
    EXPECT_TRUE(ovxTextFromBytes(nullptr, 4).empty());
}

// A text cut to its first bytes loses the start of a character the cut split, and nothing else.
TEST_F(ByteText, ACutTextLosesOnlyTheCharacterTheCutSplit)
{
    const struct
    {
        const char* what;
        std::string bytes;
        std::size_t length;
    } table[] = {
        {"empty", "", 0},
        {"ASCII", "Plate", 5},
        {"a whole character at the end", "Caf\xC3\xA9", 5},
        {"a two-byte character's lead", "Caf\xC3", 3},
        {"a three-byte character's lead", "x\xE2", 1},
        {"a three-byte character's two bytes", "x\xE2\x82", 1},
        {"a four-byte character's three bytes", "x\xF0\x9D\x84", 1},
        {"after a whole four-byte character", "\xF0\x9D\x84\x9E\xF4\x8F", 4},
        {"no surrogate's start", "x\xED\xA0", 3},
        {"no start beyond U+10FFFF", "x\xF4\x90", 3},
        {"no overlong start", "x\xE0\x80", 3},
        {"a lone continuation byte", "x\x80", 2},
        {"Latin-1 keeps every byte", "Caf\xE9 cr\xE8me \xE9", 12},
        {"ASCII, then a Latin-1 letter: read as a cut character", "Caf\xE9", 3},
    };
    for (const auto& c : table)
        EXPECT_EQ(ovxLengthCutAtCharacter(c.bytes.data(), c.bytes.size()), c.length) << c.what;

    // After a formatting call: only a text the call cut (its result the buffer's size or more) loses
    // the start of a character; a text that fit, or a failed call, is left as it is.
    for (const int written : {6, 4, 3, -1})
    {
        char buffer[4] = "x\xE2\x82";
        ovxEndCutTextAtCharacter(buffer, sizeof buffer, written);
        EXPECT_STREQ(buffer, written >= 4 ? "x" : "x\xE2\x82") << written;
    }

    // A bounded copy: at most the limit, never part of a character, always terminated.
    const struct
    {
        std::string text;
        std::size_t limit;
        const char* copied;
    } copies[] = {
        {"Plate", 8, "Plate"}, {"Plate", 3, "Pla"}, {"ab\xC3\xA9", 3, "ab"},
        {"ab\xC3\xA9", 4, "ab\xC3\xA9"}, {"", 2, ""},
    };
    for (const auto& c : copies)
    {
        char copy[16];
        std::memset(copy, 'z', sizeof copy);
        ovxCopyCutAtCharacter(copy, c.text.data(), c.text.size(), c.limit);
        EXPECT_STREQ(copy, c.copied) << c.text << " in " << c.limit;
    }
}

// Every text it gives can be written as UTF-8 and read back the same: no lead and second byte of a
// four-byte form gives a character beyond Unicode or a surrogate.
TEST_F(ByteText, EveryTextItGivesIsWrittenAsUtf8AndReadBackTheSame)
{
    for (int lead = 1; lead < 256; ++lead)
        for (int second = 0; second < 256; ++second)
        {
            const char bytes[] = {static_cast<char>(lead), static_cast<char>(second), '\x80', '\x80', 'A'};
            const wxString text = ovxTextFromBytes(bytes, sizeof bytes);
            const wxScopedCharBuffer written = text.utf8_str();
            ASSERT_GT(written.length(), 0u) << "lead " << lead << " second " << second;
            ASSERT_EQ(wxString::FromUTF8(written.data(), written.length()), text)
                << "lead " << lead << " second " << second;
            ASSERT_TRUE(ovxIsWellFormedUtf8(written.data(), written.length()));
        }
}
}  // namespace
