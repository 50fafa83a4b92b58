/*
 * Puts known bytes on disk, opens them with ovxTextFile and compares the decoded lines, the keys
 * and the bytes written back with tables of expected results. Bytes become lines, each with its
 * own line end type, and turn into bytes again only when the file is written. setSectionValue
 * writes the file itself, while after addKeyValue the tests call Write. Expected bytes in other
 * encodings come from iconv, so the class is not measured against its own converter. The small
 * helpers turn the lines and types of an open file into vectors that can be compared in one step.
 */
#include "ovxTextFile.h"
#include "ovxSafeWrite.h"

#include "ovxFilesTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <sys/wait.h>

using ovxtest::LogCapture;
using ovxtest::readBytes;
using ovxtest::ScratchDir;
using ovxtest::writeBytes;

namespace
{
// Text in UTF-8 turned into another encoding by iconv, the reference tool.
std::string iconvFromUtf8(const std::string& utf8, const char* to)
{
    // The text goes through files because UTF-16 and UTF-32 output contains zero bytes, which have
    // to arrive unchanged. Both paths stand in single quotes in the command, so a folder name may
    // contain spaces but no single quote.
    ScratchDir dir;
    writeBytes(dir.path("in"), utf8);
    const std::string command =
        std::string("iconv -f UTF-8 -t ") + to + " '" + dir.path("in") + "' > '" + dir.path("out") + "'";
    const int status = std::system(command.c_str());
    // system() gives -1 when no child could be started, otherwise a wait status whose exit code is
    // valid only after WIFEXITED. Without the throw, a failed iconv would hand an empty or partial
    // text to the tests as the expected result.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("iconv failed: " + command);
    return readBytes(dir.path("out"));
}

// Both sides of a comparison become UTF-8 bytes, so a result does not depend on the locale of the
// machine.
std::string utf8(const wxString& s)
{
    return std::string(s.utf8_str());
}

// Reads by index through a const reference, so looking at the lines changes nothing in the file
// before a later Write. Line ends are not part of the strings, and a file without lines gives an
// empty vector.
std::vector<std::string> linesOf(const ovxTextFile& file)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < file.GetLineCount(); ++i)
        lines.push_back(utf8(file.GetLine(i)));
    return lines;
}

// The line end of each line as a plain number: 0 for none, 1 for LF, 2 for CR LF and 3 for a lone
// CR.
std::vector<int> typesOf(const ovxTextFile& file)
{
    std::vector<int> types;
    for (size_t i = 0; i < file.GetLineCount(); ++i)
        types.push_back(int(file.GetLineType(i)));
    return types;
}

// Two lines with a Latin-1 letter, a BMP letter and one beyond the BMP.
const std::string kSample = "name = J\xc3\xa9r\xc3\xb4me \xe2\x82\xac\r\nguitar = \xf0\x9f\x8e\xb8\r\n";
}   // namespace

// A mark at the start decides the encoding, and an unchanged file must come back with the same
// mark, text and line ends.
TEST(TextFile, EncodingsAreDetectedAndWrittenBackByteExact)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        int encoding;
    };
    // With LE or BE in its name iconv writes no mark, so each one is put in front here. Marks with
    // zero bytes need the explicit length 4, as a plain literal would end at the first zero. FF FE
    // also begins the UTF-32LE mark FF FE 00 00, so the reader has to tell the longer mark from
    // the shorter one.
    const Case cases[] = {
        {"UTF-8 with mark", "\xef\xbb\xbf" + kSample, OVX_TEXT_UTF8},
        {"UTF-16LE with mark", "\xff\xfe" + iconvFromUtf8(kSample, "UTF-16LE"), OVX_TEXT_UTF16LE},
        {"UTF-16BE with mark", std::string("\xfe\xff") + iconvFromUtf8(kSample, "UTF-16BE"), OVX_TEXT_UTF16BE},
        {"UTF-32LE with mark", std::string("\xff\xfe\0\0", 4) + iconvFromUtf8(kSample, "UTF-32LE"), OVX_TEXT_UTF32LE},
        {"UTF-32BE with mark", std::string("\0\0\xfe\xff", 4) + iconvFromUtf8(kSample, "UTF-32BE"), OVX_TEXT_UTF32BE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string name = dir.path("t.ini");
        writeBytes(name, c.bytes);
        ovxTextFile file;
        ASSERT_TRUE(file.Open(name));
        EXPECT_EQ(file.getEncoding(), c.encoding);
        EXPECT_EQ(linesOf(file),
                  (std::vector<std::string>{"name = J\xc3\xa9r\xc3\xb4me \xe2\x82\xac", "guitar = \xf0\x9f\x8e\xb8"}));
        // The guitar sign U+1F3B8 takes two UTF-16 units, D83C DFB8, which must be joined into one
        // character before it can come out as these four UTF-8 bytes.
        EXPECT_EQ(utf8(file.getValue("guitar", "")), "\xf0\x9f\x8e\xb8");
        // Destroying the file between Open and Write shows that the object holds the whole content
        // and takes nothing from disk when it writes.
        writeBytes(name, "scribbled over");
        ASSERT_TRUE(file.Write());
        EXPECT_EQ(readBytes(name), c.bytes);
    }
}

// Without a mark the encoding is found from the bytes: zeros in every second place mean UTF-16,
// with the byte order given by their position, and the other texts here count as single-byte.
TEST(TextFile, FilesWithoutMark)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        int encoding;
        std::vector<std::string> lines;
        // Differs from the bytes read when the encoding was UTF-16 or UTF-32, since Write adds the
        // mark: the four bytes of "AB" come back as six.
        std::string writtenBack;
    };
    // The bytes C3 A9 read as the two characters U+00C3 and U+00A9, which are C3 83 C2 A9 in
    // UTF-8; written as single bytes they are C3 A9 again. The literals after FF FE are split
    // because the hex escape would otherwise take the letter A as another digit.
    const Case cases[] = {
        // UTF-8 without a mark reads as ISO 8859-1: two characters per accented letter, same bytes back.
        {"UTF-8 without mark", "a=\xc3\xa9", OVX_TEXT_ANSI, {"a=\xc3\x83\xc2\xa9"}, "a=\xc3\xa9"},
        {"ISO 8859-1",
         iconvFromUtf8("caf\xc3\xa9\n", "ISO-8859-1"),
         OVX_TEXT_ANSI,
         {"caf\xc3\xa9"},
         iconvFromUtf8("caf\xc3\xa9\n", "ISO-8859-1")},
        {"UTF-16LE without mark",
         std::string("A\0B\0", 4),
         OVX_TEXT_UTF16LE,
         {"AB"},
         std::string("\xff\xfe"
                     "A\0B\0",
                     6)},
        {"UTF-16BE without mark", std::string("\0A\0B", 4), OVX_TEXT_UTF16BE, {"AB"}, std::string("\xfe\xff\0A\0B", 6)},
        {"one byte", "A", OVX_TEXT_ANSI, {"A"}, "A"},
        {"three bytes", "A\nB", OVX_TEXT_ANSI, {"A", "B"}, "A\nB"},
        // Missing bytes count as zero, so a lone FF FE reads as the UTF-32 mark.
        {"only FF FE", "\xff\xfe", OVX_TEXT_UTF32LE, {}, std::string("\xff\xfe\0\0", 4)},
        {"empty", "", OVX_TEXT_ANSI, {}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string name = dir.path("t.txt");
        writeBytes(name, c.bytes);
        ovxTextFile file(name);
        ASSERT_TRUE(file.Open());
        EXPECT_EQ(file.getEncoding(), c.encoding);
        EXPECT_EQ(linesOf(file), c.lines);
        ASSERT_TRUE(file.Write());
        EXPECT_EQ(readBytes(name), c.writtenBack);
    }
}

TEST(TextFile, WritesEachEncodingAsIconvDoes)
{
    // addKeyValue joins key and value with " = " and ends the line with CR LF, so this is the
    // complete expected file apart from its mark.
    const std::string text = "k\xc3\xa9y = v\xe2\x82\xac\xf0\x9f\x8e\xb8\r\n";
    struct Case
    {
        int encoding;
        const char* iconvName;
        std::string mark;
    };
    const Case cases[] = {
        {OVX_TEXT_UTF8, "UTF-8", "\xef\xbb\xbf"},
        {OVX_TEXT_UTF16LE, "UTF-16LE", "\xff\xfe"},
        {OVX_TEXT_UTF16BE, "UTF-16BE", "\xfe\xff"},
        {OVX_TEXT_UTF32LE, "UTF-32LE", std::string("\xff\xfe\0\0", 4)},
        {OVX_TEXT_UTF32BE, "UTF-32BE", std::string("\0\0\xfe\xff", 4)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.iconvName);
        ScratchDir dir;
        ovxTextFile file(dir.path("new.ini"));
        ASSERT_TRUE(file.Create());
        // Set before Write, because that is where the lines are turned into bytes.
        file.setEncoding(c.encoding);
        ASSERT_TRUE(
            file.addKeyValue(wxString::FromUTF8("k\xc3\xa9y"), wxString::FromUTF8("v\xe2\x82\xac\xf0\x9f\x8e\xb8")));
        ASSERT_TRUE(file.Write());
        EXPECT_EQ(readBytes(dir.path("new.ini")), c.mark + iconvFromUtf8(text, c.iconvName));
    }

    // Single-byte text stays single-byte; a character it cannot hold turns the file into UTF-8
    // with its mark instead of being lost.
    ScratchDir dir;
    // No encoding is set here, so the file starts as single-byte text and the accented letter is
    // the one byte E9.
    ovxTextFile latin(dir.path("latin.ini"));
    ASSERT_TRUE(latin.Create());
    latin.addKeyValue("a", wxString::FromUTF8("\xc3\xa9"));
    ASSERT_TRUE(latin.Write());
    EXPECT_EQ(readBytes(dir.path("latin.ini")), iconvFromUtf8("a = \xc3\xa9\r\n", "ISO-8859-1"));
    // The euro sign is U+20AC, above the FF that one byte can hold. The whole file changes over,
    // so the letter written before as E9 now becomes C3 A9.
    latin.addKeyValue("b", wxString::FromUTF8("\xe2\x82\xac"));
    ASSERT_TRUE(latin.Write());
    // The object itself takes on the new encoding, not just the bytes of this one write.
    EXPECT_EQ(latin.getEncoding(), OVX_TEXT_UTF8);
    EXPECT_EQ(readBytes(dir.path("latin.ini")), "\xef\xbb\xbf"
                                                "a = \xc3\xa9\r\nb = \xe2\x82\xac\r\n");
}

// Damaged input never makes decoding fail: a bad sequence gives U+FFFD and reading goes on with
// the next valid character.
TEST(TextFile, InvalidBytesDecodeToReplacementCharacters)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        int encoding;
        std::u32string text;
    };
    // One bad sequence gives one replacement, however many bytes it has: ED A0 80 would be the
    // surrogate D800, and F4 90 80 80 would be 110000, one past the last code point 10FFFF. Bytes
    // left over at the end, too few for a unit, also give a single one. Literals are split where a
    // following letter would be read as part of the hex escape.
    const Case cases[] = {
        {"UTF-8 stray continuation",
         "a\x80"
         "b",
         OVX_TEXT_UTF8, U"a\ufffdb"},
        {"UTF-8 overlong", "\xc0\x80z", OVX_TEXT_UTF8, U"\ufffdz"},
        {"UTF-8 cut short at the end", "ok\xe2\x82", OVX_TEXT_UTF8, U"ok\ufffd"},
        {"UTF-8 encoded surrogate", "\xed\xa0\x80", OVX_TEXT_UTF8, U"\ufffd"},
        {"UTF-8 beyond Unicode", "\xf4\x90\x80\x80", OVX_TEXT_UTF8, U"\ufffd"},
        {"UTF-16LE lone low half",
         std::string("\x00\xdc"
                     "A\x00",
                     4),
         OVX_TEXT_UTF16LE, U"\ufffdA"},
        {"UTF-16BE high half at the end",
         std::string("\x00"
                     "A\xd8\x00",
                     4),
         OVX_TEXT_UTF16BE, U"A\ufffd"},
        {"UTF-16LE odd byte",
         std::string("A\x00"
                     "B",
                     3),
         OVX_TEXT_UTF16LE, U"A\ufffd"},
        {"UTF-32BE beyond Unicode",
         std::string("\x00\x11\x00\x00\x00\x00\x00"
                     "C",
                     8),
         OVX_TEXT_UTF32BE, U"\ufffdC"},
        {"UTF-32LE two spare bytes", std::string("C\x00\x00\x00\x01\x02", 6), OVX_TEXT_UTF32LE, U"C\ufffd"},
        {"ANSI takes every byte", "\x80\xff", OVX_TEXT_ANSI, U"\u0080\u00ff"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The encoding is passed in, so no detection takes part, and the size is explicit because
        // several inputs contain zero bytes.
        EXPECT_EQ(ovxTextFile::decode(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.encoding),
                  c.text);
    }
}

// A file may mix line ends, and writing it back must not make them uniform.
TEST(TextFile, LineEndsAreKeptPerLine)
{
    struct Case
    {
        std::string bytes;
        std::vector<std::string> lines;
        std::vector<int> types;
    };
    // CR directly before LF is one line end, any other CR ends a line alone: in "a\r\r\n" the
    // first CR ends "a" with type 3 and the CR LF ends an empty line with type 2. Text after the
    // last line end is a line of type 0, but a line end at the very end of the file starts no
    // further line.
    const Case cases[] = {
        {"abc\r\rdef", {"abc", "", "def"}, {3, 3, 0}},
        {"a\r\nb\nc", {"a", "b", "c"}, {2, 1, 0}},
        {"a\n\n", {"a", ""}, {1, 1}},
        {"a\r\r\n", {"a", ""}, {3, 2}},
        {"a\r", {"a"}, {3}},   // a final CR still ends its line
        {"\r\n", {""}, {2}},
        {"x\ry", {"x", "y"}, {3, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        ScratchDir dir;
        writeBytes(dir.path("l.txt"), c.bytes);
        ovxTextFile file(dir.path("l.txt"));
        ASSERT_TRUE(file.Open());
        EXPECT_EQ(linesOf(file), c.lines);
        EXPECT_EQ(typesOf(file), c.types);
        ASSERT_TRUE(file.Write());
        EXPECT_EQ(readBytes(dir.path("l.txt")), c.bytes);
    }
}

// A line is a key line only if something remains on both sides of the first '=' once blanks are
// trimmed.
TEST(TextFile, KeyLineRules)
{
    struct Case
    {
        const char* line;
        bool isKey;
        const char* key;
        const char* value;
    };
    // Only the first '=' separates, so "a=b=c" gives key "a" and value "b=c". Comment signs have
    // no meaning, which is why "#comment" is a key like any other.
    const Case cases[] = {
        {"key=value", true, "key", "value"},
        {"key = value", true, "key", "value"},
        {"  key\t=\tvalue \v\f", true, "key", "value"},
        {"key=   value   ", true, "key", "value"},
        {"=value", false, "", ""},
        {"key=", false, "", ""},
        {"key=  \t ", false, "", ""},
        {" =x", false, "", ""},
        {"a=b=c", true, "a", "b=c"},
        {"a = b = c", true, "a", "b = c"},
        {"#comment=yes", true, "#comment", "yes"},
        {"[section]", false, "", ""},
        {"plain text", false, "", ""},
    };
    // No name and no Open: the lines live in memory, and line i belongs to case i.
    ovxTextFile file;
    for (const Case& c : cases)
        file.AddLine(c.line);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].line);
        // Filled beforehand, so that a true result without both strings being set would show up as
        // "untouched".
        wxString key = "untouched", value = "untouched";
        EXPECT_EQ(file.splitKeyValue(int(i), key, value), cases[i].isKey);
        if (cases[i].isKey)
        {
            EXPECT_EQ(key, cases[i].key);
            EXPECT_EQ(value, cases[i].value);
        }
    }
    // Valid indexes are 0 to 12 for the 13 lines, so -1 and 13 are the nearest ones outside; both
    // must answer false instead of reading a line.
    wxString key, value;
    EXPECT_FALSE(file.splitKeyValue(-1, key, value));
    EXPECT_FALSE(file.splitKeyValue(int(std::size(cases)), key, value));
}

TEST(TextFile, GetSectionValue)
{
    ovxTextFile file;
    // The order matters: the header with a leading blank closes [OTHER] without opening "options",
    // and [Options] opens that section a second time, with another "plain" to show which one wins.
    for (const char* line :
         {"top = 0", "[options]", "quoted = \"a b\" ", "tail = abc\"", "head = \"abc", "plain = x", "[OTHER]",
          "plain = other", " [options]", "late = 1", "[Options]", "plain = second", "only2 = yes"})
        file.AddLine(line);
    struct Case
    {
        const char* section;
        const char* key;
        // Removes a quote at either end independently, so a value with only one of the two loses
        // it as well. The blank after the closing quote of "quoted" is trimmed first.
        bool strip;
        bool found;
        const char* value;
    };
    const Case cases[] = {
        {"options", "quoted", true, true, "a b"},
        {"options", "quoted", false, true, "\"a b\""},
        {"options", "tail", true, true, "abc"},
        {"options", "head", true, true, "abc"},
        {"options", "plain", false, true, "x"},   // the first match wins
        {"OPTIONS", "plain", false, true, "x"},   // headers compare without letter case
        {"other", "plain", false, true, "other"},
        {"options", "late", false, false, ""},   // " [options]" heads another section
        {"options", "only2", false, true, "yes"},   // a section that occurs twice is searched twice
        {"options", "top", false, false, ""},
        {"", "top", false, true, "0"},
        {"", "late", false, true, "1"},   // no section: headers are ignored
        {"options", "PLAIN", false, false, ""},   // keys compare with letter case
        {"missing", "plain", false, false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.section << "/" << c.key);
        // A key that is not found must empty the string, not leave what the caller had in it.
        wxString value = "stale";
        EXPECT_EQ(file.getSectionValue(c.section, c.key, value, c.strip), c.found);
        EXPECT_EQ(utf8(value), c.value);
    }
}

// A set removes the old line of the key and inserts the new one directly below the section header,
// or at the top of the file when no section is named.
TEST(TextFile, SetSectionValueRewritesTheFile)
{
    struct Case
    {
        const char* what;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        bool remove;
        bool result;
        std::string after;
    };
    // New lines end in CR LF while old lines keep their own end, so results may be mixed. A last
    // line without an end gets CR LF as soon as something follows it, otherwise "k = 1" and "[b]"
    // would run together. Removing a key from a section that does not exist counts as success and
    // adds no section.
    const Case cases[] = {
        {"moves the key to the top of its section", "[a]\nx = 1\nk = old\ny = 2\n", "a", "k", "new", false, true,
         "[a]\nk = new\r\nx = 1\ny = 2\n"},
        {"never touches the key in the next section", "[a]\nx = 1\n[b]\nk = b\n", "a", "k", "new", false, true,
         "[a]\nk = new\r\nx = 1\n[b]\nk = b\n"},
        {"appends a missing section", "[a]\nk = 1\n", "b", "k", "2", false, true, "[a]\nk = 1\n[b]\r\nk = 2\r\n"},
        {"header as the last line, without line end", "x = 1\n[a]", "a", "k", "v", false, true,
         "x = 1\n[a]\r\nk = v\r\n"},
        {"missing section after a last line without line end", "[a]\nk = 1", "b", "k", "2", false, true,
         "[a]\nk = 1\r\n[b]\r\nk = 2\r\n"},
        {"empty file, section", "", "options", "k", "v", false, true, "[options]\r\nk = v\r\n"},
        {"empty file, no section", "", "", "k", "v", false, true, "k = v\r\n"},
        {"no section: top of file, first old line anywhere goes", "[a]\nk = 1\n[b]\nk = 2\n", "", "k", "3", false, true,
         "k = 3\r\n[a]\n[b]\nk = 2\n"},
        {"remove takes the first line of the key only", "[a]\nk = 1\nk = 2\n", "a", "k", "", true, true,
         "[a]\nk = 2\n"},
        {"remove in a missing section changes nothing", "[a]\nk = 1\n", "b", "k", "", true, true, "[a]\nk = 1\n"},
        {"same line again replaces it in place", "[a]\r\nk = v\r\n", "a", "k", "v", false, true, "[a]\r\nk = v\r\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string name = dir.path("options.ini");
        writeBytes(name, c.before);
        ovxTextFile file(name);
        ASSERT_TRUE(file.Open());
        // There is no call to Write: setSectionValue has put the result on disk when it returns.
        EXPECT_EQ(file.setSectionValue(c.section, c.key, c.value, c.remove), c.result);
        EXPECT_EQ(readBytes(name), c.after);
        // After a removal the key may still be found, as only its first line goes, so there is no
        // value to look for.
        if (c.remove)
            continue;

        // A second object reads from disk, so lines still held by the first one cannot hide a bad
        // file.
        ovxTextFile again(name);
        ASSERT_TRUE(again.Open());
        wxString value;
        EXPECT_TRUE(again.getSectionValue(c.section, c.key, value, false));
        EXPECT_EQ(value, c.value);
    }
}

// Besides the encoding, the lines, their end types and the key itself must survive the round trip.
TEST(TextFile, RewrittenFilesReadBackWithTheirEncodingLinesAndKeys)
{
    // Each file reads in one encoding but, written back as it was found, would start with bytes the
    // reader takes for another: "00 08 00" reads as ANSI, yet "00 08 00 0D" as UTF-16BE without a
    // mark, and every key was lost on the next read. Such files are written as UTF-8 with its mark.
    struct Case
    {
        const char* what;
        std::string bytes;
        int readAs;
        const char* key;  // set, or removed when value is null
        const char* value;
        int writtenAs;
    };
    // Removing the only key of the UTF-16LE file would leave just FF FE, which reads as UTF-32LE,
    // so UTF-8 with its mark is written instead. The last case has the same bytes but keeps some
    // text, so its encoding stays.
    const Case cases[] = {
        {"00 08 00", std::string("\0\x08\0", 3), OVX_TEXT_ANSI, "qualitymode", "true", OVX_TEXT_UTF8},
        {"00 41 00", std::string("\0A\0", 3), OVX_TEXT_ANSI, "log", "on", OVX_TEXT_UTF8},
        {"plain ANSI stays ANSI", "a = 1\r\n", OVX_TEXT_ANSI, "b", "2", OVX_TEXT_ANSI},
        {"UTF-16LE emptied", std::string("\xff\xfe" "k\0=\0v\0", 8), OVX_TEXT_UTF16LE, "k", nullptr, OVX_TEXT_UTF8},
        {"UTF-16LE stays UTF-16LE", std::string("\xff\xfe" "k\0=\0v\0", 8), OVX_TEXT_UTF16LE, "x", "y", OVX_TEXT_UTF16LE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string name = dir.path("options.ini");
        writeBytes(name, c.bytes);
        ovxTextFile file(name);
        ASSERT_TRUE(file.Open());
        // A null value stands for a removal and uses the empty section, which searches the whole
        // file, because "k" there has no header above it.
        EXPECT_EQ(file.getEncoding(), c.readAs);
        // As the options writer does: the key goes into "[options]", appended after the old text.
        EXPECT_TRUE(file.setSectionValue(c.value ? "options" : "", c.key, c.value ? c.value : "", c.value == nullptr));
        // The object must know about the change too, or its next write would start from the old
        // encoding.
        EXPECT_EQ(file.getEncoding(), c.writtenAs);

        ovxTextFile again(name);
        ASSERT_TRUE(again.Open());
        EXPECT_EQ(again.getEncoding(), c.writtenAs);
        EXPECT_EQ(linesOf(again), linesOf(file));
        EXPECT_EQ(typesOf(again), typesOf(file));
        wxString value;
        EXPECT_EQ(again.getSectionValue(c.value ? "options" : "", c.key, value, false), c.value != nullptr);
        // A removal has a null value, which must not reach a comparison that reads it as a C
        // string.
        if (c.value)
        {
            EXPECT_EQ(utf8(value), c.value);
        }
    }
}

// The first call finds an empty file and has to insert the header; the second finds that header in
// the same object, without another Open.
TEST(TextFile, SetSectionValueTracesTheInsertedSection)
{
    ScratchDir dir;
    writeBytes(dir.path("o.ini"), "");
    ovxTextFile file(dir.path("o.ini"));
    ASSERT_TRUE(file.Open());
    LogCapture log;
    file.setSectionValue("options", "log", "true", false);
    EXPECT_TRUE(log.contains("Inserting Section [options]"));
    file.setSectionValue("options", "log", "false", false);
    EXPECT_TRUE(log.contains("Found section options"));
}

TEST(TextFile, WholeFileKeyOperations)
{
    ovxTextFile file;
    // The lines get indexes 0 to 6, with "count" at 1 and 6 to show that the first one is used.
    // They all end in LF, so a line rewritten with CR LF can be told apart.
    for (const char* line :
         {"[x]", "count = 12", "neg = -7 ", "lead = 3abc", "word = abc", "huge = 99999999999", "count = 13"})
        file.AddLine(line, wxTextFileType_Unix);
    EXPECT_EQ(file.findKey("count"), 1);
    EXPECT_EQ(file.findKey("nothing"), -1);
    EXPECT_EQ(file.getValue("count", "d"), "12");
    EXPECT_EQ(file.getValue("nothing", "d"), "d");

    struct IntCase
    {
        const char* key;
        bool ok;
        int value;
    };
    // Reading stops at the first character that is no digit, so "3abc" gives 3. A number too large
    // for an int is limited to INT_MAX and still counts as success.
    for (const IntCase& c :
         {IntCase{"count", true, 12}, IntCase{"neg", true, -7}, IntCase{"lead", true, 3}, IntCase{"word", false, 555},
          IntCase{"huge", true, INT_MAX}, IntCase{"nothing", false, 555}})
    {
        SCOPED_TRACE(c.key);
        // A failed read must leave the caller's number alone, so "word" and "nothing" expect this
        // 555 back.
        int number = 555;
        EXPECT_EQ(file.getIntValue(c.key, &number), c.ok);
        EXPECT_EQ(number, c.value);
    }

    // The line stays at index 1 but is written anew, so its end type changes from 1 to 2.
    EXPECT_TRUE(file.replaceValue("count", "20"));
    EXPECT_EQ(utf8(file.GetLine(1)), "count = 20");
    EXPECT_EQ(int(file.GetLineType(1)), 2);
    EXPECT_FALSE(file.replaceValue("nothing", "1"));
    EXPECT_TRUE(file.removeKey("count"));
    EXPECT_EQ(file.getValue("count", ""), "13") << "only the first line goes";
    EXPECT_FALSE(file.removeKey("nothing"));

    LogCapture log;
    // Lines are split at the first '=', so "a=b = c" would read back as key "a" with value "b =
    // c"; such a key is refused.
    EXPECT_FALSE(file.addKeyValue("a=b", "c"));
    EXPECT_TRUE(log.contains("First string may not include a '=' character."));
    EXPECT_TRUE(file.addKeyValue("new", "v"));
    EXPECT_EQ(utf8(file.GetLine(file.GetLineCount() - 1)), "new = v");
    // getText puts CR LF after every line, whatever end type the line has. The blank after -7 is
    // still there, since trimming affects only the values handed out.
    EXPECT_EQ(utf8(file.getText()),
              "[x]\r\nneg = -7 \r\nlead = 3abc\r\nword = abc\r\nhuge = 99999999999\r\ncount = 13\r\nnew = v\r\n");
}

TEST(TextFile, WriteFailuresAreReportedAndKeepTheOldFile)
{
    {
        // The folder "missing" does not exist, so the file cannot be created and Write has to
        // answer false.
        ScratchDir dir;
        ovxTextFile file(dir.path("missing/options.ini"));
        file.AddLine("a = 1");
        LogCapture log;
        EXPECT_FALSE(file.Write());
        EXPECT_TRUE(log.contains("can't write buffer '" + dir.path("missing/options.ini") + "' to disk."));
    }
    {
        ScratchDir dir;
        writeBytes(dir.path("options.ini"), "a = 1\n");
        ovxTextFile file(dir.path("options.ini"));
        ASSERT_TRUE(file.Open());
        // Replaces the rename that commits a write with one that fails as the system call does,
        // returning -1 with errno set. The old file must then remain.
        ovxSafeWriteTesting::setRenameCall(
            [](const char*, const char*)
            {
                errno = EIO;
                return -1;
            });
        LogCapture log;
        // A key that could not be written is answered as a failure, and the object still holds
        // the lines of the file on disk.
        EXPECT_FALSE(file.setSectionValue("", "a", "2", false));
        EXPECT_FALSE(file.setSectionValue("b", "c", "3", false));
        EXPECT_FALSE(file.setSectionValue("", "a", "", true));
        // The replacement applies beyond this object, so the real call has to be back before the
        // next write. The checks above are EXPECT and not ASSERT, because an ASSERT that fails
        // would return before this line.
        ovxSafeWriteTesting::setRenameCall(nullptr);
        EXPECT_EQ(readBytes(dir.path("options.ini")), "a = 1\n");
        // The name of the temporary file must be gone as well, so a failed write leaves nothing
        // beside the old file.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"options.ini"});
        EXPECT_TRUE(log.contains("can't commit changes to file '" + dir.path("options.ini") + "'"));
        // After a failed set, a failed new section and a failed removal, the text and the LF type
        // are both as read; a replaced line would have CR LF.
        EXPECT_EQ(linesOf(file), std::vector<std::string>{"a = 1"});
        EXPECT_EQ(typesOf(file), std::vector<int>{wxTextFileType_Unix});

        // Once the disk takes the file again, the next key writes only what was asked.
        EXPECT_TRUE(file.setSectionValue("b", "c", "3", false));
        // Neither "a = 2" nor a second [b] appears, so nothing from the failed calls was kept for
        // later.
        EXPECT_EQ(readBytes(dir.path("options.ini")), "a = 1\n[b]\r\nc = 3\r\n");
    }
    // A name that cannot be opened leaves the object empty: the getters give their defaults.
    ScratchDir dir;
    // Keeps log messages about the absent file out of the test output until the end of the scope.
    wxLogNull quiet;
    ovxTextFile absent(dir.path("absent.ini"));
    EXPECT_FALSE(absent.Open());
    EXPECT_EQ(absent.getValue("a", "default"), "default");
}
