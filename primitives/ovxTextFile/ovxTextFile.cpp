/*
 * Turns the bytes of a file into lines and back, and edits "key = value" lines in between. A read
 * guesses the encoding from the first four bytes, decodes the rest into UTF-32 and stores lines
 * with their own line ends in the base class; a write joins those lines, encodes them and hands
 * the bytes to ovxSafeFileWriter. The encoding found by the read stays in m_iEncoding and steers
 * the next write, which may switch it to UTF-8. The ini methods work on the stored lines through
 * one shared key line test. Of these only setSectionValue writes the file itself; after removeKey,
 * replaceValue or addKeyValue the caller has to call Write.
 */
#include "ovxTextFile.h"

#include "ovxSafeWrite.h"
#include "ovxTrace.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
// Stands in for whatever cannot be decoded, and for values that are no valid code point when
// encoding.
constexpr char32_t kReplacement = 0xfffd;

// A fixed set that does not depend on the locale. Other Unicode blanks, such as the no-break space
// U+00A0, count as text and survive trimming.
bool isIniSpace(wxUniChar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Narrows the half-open range [begin, end) from both sides: " a " ends with begin 1 and end 2,
// giving "a". Text of blanks only meets at begin == end and gives an empty string.
wxString trimmed(const wxString& text)
{
    size_t begin = 0;
    size_t end = text.length();
    while (begin < end && isIniSpace(text[begin]))
        ++begin;
    while (end > begin && isIniSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The length test keeps a lone "[" from being both first and last character; "[]" does count as a
// header.
bool isAnyHeader(const wxString& line)
{
    const wxString t = trimmed(line);
    return t.length() >= 2 && t[0] == '[' && t.Last() == ']';
}

// The key line test: '=' after the first character, key and value non-empty once trimmed.
bool splitLine(const wxString& line, wxString& key, wxString& value)
{
    // Only the first '=' splits the line, so "a=b=c" gives key "a" and value "b=c".
    const size_t eq = line.find('=');
    if (eq == wxString::npos || eq == 0)
        return false;
    const wxString k = trimmed(line.substr(0, eq));
    const wxString v = trimmed(line.substr(eq + 1));
    if (k.empty() || v.empty())
        return false;
    // The outputs are assigned only after both tests, so a line that is no key line leaves the
    // caller's strings untouched.
    key = k;
    value = v;
    return true;
}

wxString keyLine(const wxString& key, const wxString& value)
{
    return wxString::Format("%s = %s", key, value);
}

// A line appended after a last line that has no line end would run on into it; end it first.
void endLastLine(ovxTextFile& file)
{
    const size_t count = file.GetLineCount();
    if (count == 0 || file.GetLineType(count - 1) != wxTextFileType_None)
        return;
    // The text must be copied before RemoveLine, since GetLine refers to the stored line. The line
    // is removed and inserted again because that is how its line end gets replaced; count - 1 is
    // then the position just past the remaining lines.
    const wxString last = file.GetLine(count - 1);
    file.RemoveLine(count - 1);
    file.InsertLine(last, count - 1, wxTextFileType_Dos);
}

// The returned pointer belongs to keep: it is valid only while keep lives and until the next call
// with the same keep.
const char* utf8(const wxString& text, wxScopedCharBuffer& keep)
{
    keep = text.utf8_str();
    return keep.data();
}

bool isSurrogate(char32_t c) { return c >= 0xd800 && c <= 0xdfff; }
// The Unicode limits: nothing above U+10FFFF, and no surrogates, which have a meaning only as
// pairs in UTF-16.
bool isValidScalar(char32_t c) { return c <= 0x10ffff && !isSurrogate(c); }

std::u32string toU32(const wxString& text)
{
    std::u32string out;
    out.reserve(text.length());
    for (auto it = text.begin(); it != text.end(); ++it)
        out.push_back(char32_t((*it).GetValue()));
    return out;
}

wxString fromU32(const std::u32string& text)
{
    wxString out;
    out.reserve(text.size());
    for (char32_t c : text)
        out += wxUniChar(uint32_t(c));
    return out;
}

// Decodes strictly and never stops at an error: a bad sequence yields one U+FFFD and decoding goes
// on at the first byte that did not belong to it. For E2 82 41, the lead and one continuation byte
// become U+FFFD, then 41 is read as "A".
void decodeUtf8(const uint8_t* p, size_t n, std::u32string& out)
{
    size_t i = 0;
    while (i < n)
    {
        const uint8_t b = p[i];
        if (b < 0x80)
        {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra;
        char32_t c;
        char32_t minimum;
        // The lead byte gives the number of continuation bytes, its own payload bits and the
        // smallest value that needs this length. Stray continuation bytes and F8 to FF match no
        // pattern and are replaced one at a time.
        if ((b & 0xe0) == 0xc0) { extra = 1; c = b & 0x1f; minimum = 0x80; }
        else if ((b & 0xf0) == 0xe0) { extra = 2; c = b & 0x0f; minimum = 0x800; }
        else if ((b & 0xf8) == 0xf0) { extra = 3; c = b & 0x07; minimum = 0x10000; }
        else { out.push_back(kReplacement); ++i; continue; }
        // j counts the bytes taken, lead included, so it reaches extra + 1 only for a complete
        // sequence. For E2 82 AC, c goes 0x2, 0x82, 0x20AC and j ends at 3.
        size_t j = 1;
        for (; j <= size_t(extra) && i + j < n && (p[i + j] & 0xc0) == 0x80; ++j)
            c = (c << 6) | (p[i + j] & 0x3f);
        // Refuses short sequences, overlong forms (C0 80 gives 0, below the minimum 0x80),
        // surrogates and values above U+10FFFF, which leads F4 to F7 can produce.
        if (j <= size_t(extra) || c < minimum || !isValidScalar(c))
        {
            // Skip the lead and the continuation bytes that belonged to it.
            out.push_back(kReplacement);
            i += j;
            continue;
        }
        out.push_back(c);
        i += j;
    }
}

// Joins surrogate pairs: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate
// without its partner becomes U+FFFD.
void decodeUtf16(const uint8_t* p, size_t n, bool bigEndian, std::u32string& out)
{
    auto unitAt = [&](size_t i) -> char32_t {
        return bigEndian ? char32_t((p[i] << 8) | p[i + 1]) : char32_t((p[i + 1] << 8) | p[i]);
    };
    size_t i = 0;
    while (i + 1 < n)
    {
        const char32_t u = unitAt(i);
        i += 2;
        if (u >= 0xd800 && u <= 0xdbff && i + 1 < n)
        {
            // The second unit is only peeked at. If it is no low surrogate, i stays on it and the
            // next round decodes it on its own.
            const char32_t low = unitAt(i);
            if (low >= 0xdc00 && low <= 0xdfff)
            {
                out.push_back(0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00));
                i += 2;
                continue;
            }
        }
        out.push_back(isSurrogate(u) ? kReplacement : u);
    }
    if (i < n)
        out.push_back(kReplacement);   // an odd byte at the end
}

void decodeUtf32(const uint8_t* p, size_t n, bool bigEndian, std::u32string& out)
{
    size_t i = 0;
    for (; i + 3 < n; i += 4)
    {
        // The bytes are widened before the shift, because a byte of 0x80 or more shifted left by
        // 24 would not fit a signed int.
        const char32_t c = bigEndian
            ? (char32_t(p[i]) << 24) | (char32_t(p[i + 1]) << 16) | (char32_t(p[i + 2]) << 8) | p[i + 3]
            : (char32_t(p[i + 3]) << 24) | (char32_t(p[i + 2]) << 16) | (char32_t(p[i + 1]) << 8) | p[i];
        out.push_back(isValidScalar(c) ? c : kReplacement);
    }
    // One to three bytes left over at the end give a single U+FFFD.
    if (i < n)
        out.push_back(kReplacement);
}

// Appends one 16-bit unit. The caller must have split larger code points already, as bits above
// the lowest 16 are dropped.
void encodeUnit16(char32_t u, bool bigEndian, std::string& out)
{
    const char hi = char(u >> 8), lo = char(u & 0xff);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
}
} // namespace

ovxTextFile::~ovxTextFile()
{
    if (m_ownFile.IsOpened())
        m_ownFile.Close();
}

// ---- codec ----------------------------------------------------------------------------------

int ovxTextFile::detectEncoding(const uint8_t b[4], int* textStart)
{
    // One row per pattern; the first row that holds decides, and start is the number of mark bytes
    // to skip.
    struct Rule
    {
        bool holds;
        const char* text;
        int code;
        int start;
    };
    // The order matters: FF FE 00 00 also begins with the UTF-16LE mark, so the UTF-32LE row has
    // to come first. The rows without a mark need two characters whose high byte is zero, so a
    // file of just 41 00, padded to 41 00 00 00, counts as ANSI. The last row always holds, which
    // makes ANSI the answer for everything else, empty files included.
    const Rule rules[] = {
        {b[0] == 0x00 && b[1] == 0x00 && b[2] == 0xfe && b[3] == 0xff, "File is aparently UTF32BE", OVX_TEXT_UTF32BE, 4},
        {b[0] == 0xff && b[1] == 0xfe && b[2] == 0x00 && b[3] == 0x00, "File is aparently UTF32LE", OVX_TEXT_UTF32LE, 4},
        {b[0] == 0xfe && b[1] == 0xff, "File is aparently UTF16BE", OVX_TEXT_UTF16BE, 2},
        {b[0] == 0x00 && b[1] != 0x00 && b[2] == 0x00 && b[3] != 0x00, "File is aparently UTF16BE (no header!)", OVX_TEXT_UTF16BE, 0},
        {b[0] == 0xff && b[1] == 0xfe, "File is aparently UTF16LE", OVX_TEXT_UTF16LE, 2},
        {b[0] != 0x00 && b[1] == 0x00 && b[2] != 0x00 && b[3] == 0x00, "File is aparently UTF16LE (no header!)", OVX_TEXT_UTF16LE, 0},
        {b[0] == 0xef && b[1] == 0xbb && b[2] == 0xbf, "File is aparently UTF8", OVX_TEXT_UTF8, 3},
        {true, "File is aparently ANSI", OVX_TEXT_ANSI, 0},
    };
    for (const Rule& rule : rules)
    {
        if (!rule.holds)
            continue;
        trace(__FILE__, __LINE__, OVX_LOG_VERBOSE, "%s", rule.text);
        // A caller that only wants the encoding may pass null.
        if (textStart)
            *textStart = rule.start;
        return rule.code;
    }
    return OVX_TEXT_ANSI;
}

// Expects the bytes after the mark, since a mark is not removed here. An encoding outside the
// known values is treated as ANSI, as encode and byteOrderMark do.
std::u32string ovxTextFile::decode(const uint8_t* bytes, size_t count, int encoding)
{
    std::u32string out;
    // Enough for every encoding, as no decoder yields more code points than it is given bytes.
    out.reserve(count);
    switch (encoding)
    {
    case OVX_TEXT_UTF8: decodeUtf8(bytes, count, out); break;
    case OVX_TEXT_UTF16BE: decodeUtf16(bytes, count, true, out); break;
    case OVX_TEXT_UTF16LE: decodeUtf16(bytes, count, false, out); break;
    case OVX_TEXT_UTF32BE: decodeUtf32(bytes, count, true, out); break;
    case OVX_TEXT_UTF32LE: decodeUtf32(bytes, count, false, out); break;
    default:
        for (size_t i = 0; i < count; ++i)
            out.push_back(bytes[i]);   // ISO 8859-1 maps each byte to the same code point
        break;
    }
    return out;
}

// Appends to out without clearing it, which lets OnWrite put the byte-order mark there first.
void ovxTextFile::encode(const std::u32string& text, int encoding, std::string& out)
{
    for (char32_t c : text)
    {
        // Done before the switch so that each branch can rely on a valid code point. In ANSI the
        // replacement is itself above 0xff and ends up as '?'.
        if (!isValidScalar(c))
            c = kReplacement;
        switch (encoding)
        {
        case OVX_TEXT_UTF8:
            if (c < 0x80)
                out.push_back(char(c));
            else if (c < 0x800)
            {
                // U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9. The longer forms go the same
                // way, with six bits in each continuation byte.
                out.push_back(char(0xc0 | (c >> 6)));
                out.push_back(char(0x80 | (c & 0x3f)));
            }
            else if (c < 0x10000)
            {
                out.push_back(char(0xe0 | (c >> 12)));
                out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
                out.push_back(char(0x80 | (c & 0x3f)));
            }
            else
            {
                out.push_back(char(0xf0 | (c >> 18)));
                out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
                out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
                out.push_back(char(0x80 | (c & 0x3f)));
            }
            break;
        case OVX_TEXT_UTF16BE:
        case OVX_TEXT_UTF16LE:
        {
            const bool be = encoding == OVX_TEXT_UTF16BE;
            if (c >= 0x10000)
            {
                // Subtracting 0x10000 leaves 20 bits, ten for each unit: U+10000 becomes D800 DC00
                // and U+10FFFF becomes DBFF DFFF.
                encodeUnit16(0xd800 + ((c - 0x10000) >> 10), be, out);
                encodeUnit16(0xdc00 + ((c - 0x10000) & 0x3ff), be, out);
            }
            else
                encodeUnit16(c, be, out);
            break;
        }
        case OVX_TEXT_UTF32BE:
            out.push_back(char(c >> 24));
            out.push_back(char((c >> 16) & 0xff));
            out.push_back(char((c >> 8) & 0xff));
            out.push_back(char(c & 0xff));
            break;
        case OVX_TEXT_UTF32LE:
            out.push_back(char(c & 0xff));
            out.push_back(char((c >> 8) & 0xff));
            out.push_back(char((c >> 16) & 0xff));
            out.push_back(char(c >> 24));
            break;
        default:
            out.push_back(c <= 0xff ? char(c) : '?');
            break;
        }
    }
}

bool ovxTextFile::readsBackAs(const std::string& bytes, int encoding)
{
    // The reader's own test, on the first four bytes with the missing ones as 0.
    uint8_t first[4] = {};
    // Copies at most what is there, so the padding matches what a read does with a short file.
    // UTF-16LE text with no characters is just FF FE, which pads to FF FE 00 00 and is taken for
    // UTF-32LE, so this test fails for it.
    std::memcpy(first, bytes.data(), std::min<size_t>(4, bytes.size()));
    int start = 0;
    // Comparing the start as well refuses UTF-16 bytes without their mark: they are detected as
    // the right encoding, but with start 0 instead of 2.
    return detectEncoding(first, &start) == encoding && size_t(start) == byteOrderMark(encoding).size();
}

// Each mark has to agree with its row in detectEncoding, in bytes and in length; readsBackAs
// compares the two.
std::string ovxTextFile::byteOrderMark(int encoding)
{
    switch (encoding)
    {
    case OVX_TEXT_UTF8: return std::string("\xef\xbb\xbf", 3);
    case OVX_TEXT_UTF16BE: return std::string("\xfe\xff", 2);
    case OVX_TEXT_UTF16LE: return std::string("\xff\xfe", 2);
    // The explicit lengths are needed for the zero bytes: taken as a C string, this mark would be
    // empty.
    case OVX_TEXT_UTF32BE: return std::string("\x00\x00\xfe\xff", 4);
    case OVX_TEXT_UTF32LE: return std::string("\xff\xfe\x00\x00", 4);
    default: return std::string();
    }
}

// ---- wxTextBuffer hooks ---------------------------------------------------------------------

bool ovxTextFile::OnExists() const
{
    return wxFileExists(m_strBufferName);
}

bool ovxTextFile::OnOpen(const wxString& strBufferName, wxTextBufferOpenMode openmode)
{
    // Lets go of a file still open from an earlier call before the handle is used again.
    if (m_ownFile.IsOpened())
        m_ownFile.Close();
    // Opening with wxFile::write creates the file or empties an existing one. OnWrite does not use
    // this handle; it saves through ovxSafeFileWriter.
    return openmode == WriteAccess ? m_ownFile.Open(strBufferName, wxFile::write, wxS_DEFAULT)
                                   : m_ownFile.Open(strBufferName, wxFile::read);
}

bool ovxTextFile::OnClose()
{
    // Having nothing open counts as success.
    return m_ownFile.IsOpened() ? m_ownFile.Close() : true;
}

bool ovxTextFile::OnRead(const wxMBConv&)
{
    // The converter of the caller is ignored, because the encoding comes from the bytes
    // themselves.
    return readDetectEncoding(m_ownFile);
}

bool ovxTextFile::readDetectEncoding(wxFile& file)
{
    // Drops the lines held before, so reading again replaces them instead of adding to them. A
    // read that fails later therefore leaves no old lines behind.
    Clear();
    uint8_t first[4] = {};
    // Read byte by byte so that a file shorter than four bytes simply leaves zeros, the padding
    // detectEncoding expects.
    for (uint8_t& b : first)
    {
        if (file.Read(&b, 1) != 1)
            b = 0;
    }
    trace(__FILE__, __LINE__, OVX_LOG_VERBOSE, "First 4 bytes in file: 0x%02x 0x%02x 0x%02x 0x%02x", first[0],
          first[1], first[2], first[3]);
    int start = 0;
    m_iEncoding = detectEncoding(first, &start);
    // The detection has consumed up to four bytes. Going back to start skips just the mark, or
    // nothing when there is none.
    if (file.Seek(start) == wxInvalidOffset)
        return false;

    // The whole file is gathered before decoding, because a multi-byte character may lie across
    // the border between two pieces.
    std::string bytes;
    char piece[1024];
    for (;;)
    {
        const ssize_t n = file.Read(piece, sizeof piece);
        if (n == wxInvalidOffset || n < 0)
            return false;
        if (n == 0)
            break;
        bytes.append(piece, size_t(n));
    }
    const std::u32string text = decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), m_iEncoding);

    // Split into lines, each keeping its own line end; CR LF, LF and a lone CR all end a line.
    std::u32string pending;
    // A CR cannot be judged until the next character is seen, so its line waits in pending. "a CR
    // LF b CR CR c" gives "a" (Dos), "b" (Mac), an empty line (Mac) and "c" (None).
    bool afterCr = false;
    for (char32_t c : text)
    {
        if (c == U'\n')
        {
            AddLine(fromU32(pending), afterCr ? wxTextFileType_Dos : wxTextFileType_Unix);
            pending.clear();
        }
        else if (c == U'\r')
        {
            // The earlier CR stood alone and ends its line now; the current one is still open and
            // is noted at the end of the loop.
            if (afterCr)
            {
                AddLine(fromU32(pending), wxTextFileType_Mac);
                pending.clear();
            }
        }
        else
        {
            if (afterCr)
            {
                AddLine(fromU32(pending), wxTextFileType_Mac);
                pending.clear();
            }
            pending.push_back(c);
        }
        // Has to run for every character, after the branches have used the old value.
        afterCr = c == U'\r';
    }
    // A final CR still ends its line, so that the file writes back as it was read.
    if (afterCr)
        AddLine(fromU32(pending), wxTextFileType_Mac);
    else if (!pending.empty())
        AddLine(fromU32(pending), wxTextFileType_None);
    return true;
}

bool ovxTextFile::OnWrite(wxTextFileType typeNew, const wxMBConv&)
{
    wxString name = m_strBufferName;
    wxFileName fileName(name);
    if (fileName.IsRelative())
    {
        // Environment variables are not expanded: a '$' in a name is part of the name.
        fileName.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_LONG);
        name = fileName.GetFullPath();
    }

    // The text is joined in full first, because both fallbacks below need all of it: one scans it,
    // the other encodes it a second time.
    std::u32string text;
    for (size_t i = 0; i < GetLineCount(); ++i)
    {
        text += toU32(GetLine(i));
        // With wxTextFileType_None each line keeps the end it was read with, so files with mixed
        // line ends stay as they are; any other type is applied to all lines.
        const wxTextFileType type = typeNew == wxTextFileType_None ? GetLineType(i) : typeNew;
        switch (type)
        {
        case wxTextFileType_Unix: text += U"\n"; break;
        case wxTextFileType_Dos: text += U"\r\n"; break;
        case wxTextFileType_Mac: text += U"\r"; break;
        // A line of type None gets no end at all. That suits only the last line; anywhere else it
        // would run into the next one.
        default: break;
        }
    }
    if (m_iEncoding == OVX_TEXT_ANSI)
    {
        // Single bytes cannot hold every character; rather than lose one, the file becomes UTF-8
        // with its mark, which reads back the same.
        for (char32_t c : text)
        {
            if (c > 0xff)
            {
                trace(__FILE__, __LINE__, OVX_LOG_WARNING, "Text of %s needs Unicode; writing it as UTF-8",
                      static_cast<const char*>(name.utf8_str()));
                // This outlasts the call: getEncoding reports UTF-8 from here on and later writes
                // use it, until a read or setEncoding changes it.
                m_iEncoding = OVX_TEXT_UTF8;
                break;
            }
        }
    }
    // The mark goes in first, as encode appends behind it.
    std::string bytes = byteOrderMark(m_iEncoding);
    encode(text, m_iEncoding, bytes);
    if (!readsBackAs(bytes, m_iEncoding))
    {
        // The first bytes would read as another encoding (ANSI text "00 08 00 0D" looks like
        // UTF-16BE without a mark, a UTF-16LE mark before U+0000 like the UTF-32LE mark): UTF-8
        // with its mark is never mistaken, so the file reads back with the same lines and keys.
        trace(__FILE__, __LINE__, OVX_LOG_WARNING, "Text of %s would not read back in its encoding; writing it as UTF-8",
              static_cast<const char*>(name.utf8_str()));
        m_iEncoding = OVX_TEXT_UTF8;
        // The assignment throws away the bytes of the first attempt, so nothing of them precedes
        // the new mark.
        bytes = byteOrderMark(m_iEncoding);
        encode(text, m_iEncoding, bytes);
    }

    ovxSafeFileWriter writer;
    if (!writer.open(name))
    {
        wxLogError("can't write buffer '%s' to disk.", name);
        return false;
    }
    // The write must have taken every byte before commit is tried; a failure of either is logged
    // and returned as false.
    if (!writer.write(bytes.data(), bytes.size()) || !writer.commit())
    {
        wxLogError("can't commit changes to file '%s'", name);
        return false;
    }
    return true;
}

// ---- ini operations -------------------------------------------------------------------------

bool ovxTextFile::splitKeyValue(int line, wxString& key, wxString& value)
{
    // A negative index, such as the -1 from findKey, is refused before it is converted to an
    // unsigned type.
    if (line < 0 || size_t(line) >= GetLineCount())
        return false;
    return splitLine(GetLine(size_t(line)), key, value);
}

bool ovxTextFile::isAnySectionHeader(const wxString& line)
{
    return isAnyHeader(line);
}

bool ovxTextFile::isSectionHeader(const wxString& line, const wxString& section)
{
    // The line is compared untrimmed, unlike in isAnyHeader. " [Main]" with a leading blank is
    // therefore some header, which ends the current section, but it does not open section "main";
    // "[Main]" does.
    return line.CmpNoCase("[" + section + "]") == 0;
}

bool ovxTextFile::getSectionValue(wxString section, wxString key, wxString& value, bool strip)
{
    // A search that fails leaves value empty.
    value.clear();
    bool inside = false;
    wxScopedCharBuffer keep;
    for (size_t i = 0; i < GetLineCount(); ++i)
    {
        const wxString& line = GetLine(i);
        wxString k, v;
        // The key test comes before the header test, so inside still describes the section the
        // line stands in. The first match wins, and a section whose header occurs several times is
        // searched in all its parts.
        if ((inside || section.empty()) && splitLine(line, k, v) && k == key)
        {
            value = v;
            if (strip)
            {
                value = trimmed(value);
                // The two quotes are removed independently, so a value with only one of them loses
                // that one, and ""a"" keeps one pair. The second emptiness test is needed because
                // a value of a single quote is already empty after the first step.
                if (!value.empty() && value.Last() == '"')
                    value.RemoveLast();
                if (!value.empty() && value[0] == '"')
                    value.erase(0, 1);
            }
            return true;
        }
        if (!section.empty() && isAnyHeader(line))
        {
            if (isSectionHeader(line, section))
            {
                trace(__FILE__, __LINE__, OVX_LOG_VERBOSE, "Found our section %s", utf8(section, keep));
                inside = true;
            }
            else
            {
                trace(__FILE__, __LINE__, OVX_LOG_VERBOSE, "Found other section %s", utf8(line, keep));
                inside = false;
            }
        }
    }
    return false;
}

// Puts the new line in place before it removes the old one: from "[S]", "k = 1", "j = 2", setting
// k to 5 gives "[S]", "k = 5", "j = 2". The key thus moves to the top of its section. Only the
// lines in memory change until the Write near the end.
bool ovxTextFile::setSectionValue(wxString section, wxString key, wxString value, bool remove)
{
    const wxString header = "[" + section + "]";
    const wxString newLine = keyLine(key, value);
    bool headerFound = false;
    bool changed = false;
    size_t insertAt = 0;
    wxScopedCharBuffer keep;
    // The lines as they were, put back when the file cannot be written: the object then still
    // holds what the file on disk holds.
    std::vector<std::pair<wxString, wxTextFileType>> before;
    before.reserve(GetLineCount());
    for (size_t i = 0; i < GetLineCount(); ++i)
        before.emplace_back(GetLine(i), GetLineType(i));

    // A second pass is needed only when the section was missing: the first pass appends the
    // header, the second finds it and the new line goes in after it.
    for (int pass = 0; pass < 2; ++pass)
    {
        bool inside = false;
        bool toPlace = !remove;
        for (size_t i = 0; i < GetLineCount(); ++i)
        {
            if (inside || section.empty())
            {
                wxString k, v;
                if (toPlace)
                {
                    // Goes in front of the first line after the header, or at the top of the file
                    // for an empty section name. From then on toPlace is false and the following
                    // lines are checked for the old key.
                    InsertLine(newLine, i, wxTextFileType_Dos);
                    toPlace = false;
                    changed = true;
                }
                else if (splitLine(GetLine(i), k, v) && k == key)
                {
                    RemoveLine(i);
                    changed = true;
                    // One older line is removed per call; further duplicates of the key stay.
                    // Leaving the loop also avoids using i after the lines have moved up.
                    break;
                }
            }
            // Fetched only now because the insert above shifts the lines: index i holds the new
            // line, and the line that stood here comes round again at i + 1, so its key or header
            // is not missed.
            const wxString& line = GetLine(i);
            if (!section.empty() && isSectionHeader(line, section))
            {
                trace(__FILE__, __LINE__, OVX_LOG_VERBOSE, "Found section %s", utf8(section, keep));
                headerFound = true;
                insertAt = i + 1;
                inside = true;
            }
            else if (isAnyHeader(line))
                inside = false;
        }

        // With remove the loop ends here even if nothing matched, so a removal never creates a
        // section.
        if (changed || remove)
            break;
        if (!headerFound && !section.empty())
        {
            trace(__FILE__, __LINE__, OVX_LOG_VERBOSE, "Inserting Section %s", utf8(header, keep));
            endLastLine(*this);
            AddLine(header, wxTextFileType_Dos);
            continue;
        }
        if (headerFound)
        {
            // The header is the last line: nothing followed it to insert in front of.
            endLastLine(*this);
            // insertAt is one past the header and equals the line count here, since any line after
            // the header would have triggered the insert in the loop.
            InsertLine(newLine, insertAt, wxTextFileType_Dos);
            // Marks the insertion as a change, since the loop above found no line to put it in
            // front of.
            changed = true;
        }
        else if (section.empty() && GetLineCount() == 0)
        {
            // An empty section name needs no header, and with no lines at all the loop had nothing
            // to insert in front of.
            AddLine(newLine, wxTextFileType_Dos);
            changed = true;
        }
        break;
    }

    // A write that failed has left the file on disk as it was: no change was made.
    if (!Write(wxTextFileType_None))
    {
        // Undoes the insertions and removals in memory, line ends included.
        Clear();
        for (const auto& line : before)
            AddLine(line.first, line.second);
        return false;
    }
    // With remove the result is true once the write has succeeded, even if no line had the key.
    return changed || remove;
}

int ovxTextFile::findKey(wxString key)
{
    // Section headers play no part, so the same key in two sections gives the earlier one. The
    // upper bound keeps the index within the int that is returned.
    for (size_t i = 0; i < GetLineCount() && i <= size_t(INT_MAX); ++i)
    {
        wxString k, v;
        if (splitLine(GetLine(i), k, v) && k == key)
            return int(i);
    }
    return -1;
}

wxString ovxTextFile::getValue(wxString key, wxString defaultValue)
{
    // A line such as "key =" has no value and so is no key line; it gives the default just like a
    // missing key.
    const int line = findKey(key);
    wxString k, v;
    if (line >= 0 && splitLine(GetLine(size_t(line)), k, v))
        return v;
    return defaultValue;
}

bool ovxTextFile::getIntValue(wxString key, int* number)
{
    // A missing key gives an empty text, which has no digits and ends in false with *number
    // unchanged. Text after the digits is ignored: "12px" gives 12.
    const wxString text = getValue(key, wxString());
    // "%d": optional blanks, an optional sign, then at least one digit; out-of-range saturates.
    size_t i = 0;
    while (i < text.length() && isIniSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.length() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long magnitude = 0;
    size_t digits = 0;
    for (; i < text.length() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
    {
        // Stops adding digits once the value is past 2147483648, so the long long cannot overflow
        // however many digits follow; the loop still steps over them. That limit itself is let
        // through because its negative is a valid int.
        if (magnitude <= (long long)INT_MAX + 1)
            magnitude = magnitude * 10 + (text[i].GetValue() - '0');
    }
    if (digits == 0)
        return false;
    long long result = negative ? -magnitude : magnitude;
    // Clamps to the int range: "2147483648" gives 2147483647, while "-2147483648" is kept exactly.
    if (result > INT_MAX)
        result = INT_MAX;
    if (result < INT_MIN)
        result = INT_MIN;
    // A null pointer turns the call into a plain test for a number.
    if (number)
        *number = int(result);
    return true;
}

bool ovxTextFile::removeKey(wxString key)
{
    const int line = findKey(key);
    if (line < 0)
        return false;
    // Takes out the first matching line only; a later duplicate then becomes the one findKey
    // returns.
    RemoveLine(size_t(line));
    return true;
}

bool ovxTextFile::replaceValue(wxString key, wxString value)
{
    const int line = findKey(key);
    if (line < 0)
        return false;
    // Removing and inserting at the same index keeps the key's place in the file, unlike
    // setSectionValue. The line end becomes CR LF whatever it was before.
    RemoveLine(size_t(line));
    InsertLine(keyLine(key, value), size_t(line), wxTextFileType_Dos);
    return true;
}

bool ovxTextFile::addKeyValue(wxString key, wxString value)
{
    // Reading splits at the first '=', so key "a=b" with value "c" would come back as key "a" with
    // value "b = c".
    if (key.find('=') != wxString::npos)
    {
        trace(__FILE__, __LINE__, OVX_LOG_BUG, "First string may not include a '=' character.");
        return false;
    }
    // No check is made for an existing line with this key; if there is one, findKey and getValue
    // keep returning that earlier line.
    endLastLine(*this);
    AddLine(keyLine(key, value), wxTextFileType_Dos);
    return true;
}

wxString ovxTextFile::getText()
{
    // The stored line ends are neither used nor changed, so a last line without one gets CR LF
    // here too. With no lines the result is empty.
    wxString text;
    for (size_t i = 0; i < GetLineCount(); ++i)
        text << GetLine(i) << "\r\n";
    return text;
}
