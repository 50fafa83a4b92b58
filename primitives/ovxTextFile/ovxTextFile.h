#pragma once
// Text and ini files. Reading detects the encoding from the first four bytes; writing puts the
// lines back in that same encoding, with its byte-order mark, through a temporary file that
// replaces the old one. Where those bytes would not read back in that encoding (ANSI text that
// starts like UTF-16, a character beyond ISO 8859-1 in ANSI), the file is written as UTF-8 with
// its mark instead, so that a rewritten file always reads back with the same lines and keys.
// On top of the lines: read, set and remove keys, by section or anywhere.
// GUI or worker threads only (blocking I/O, allocation). Construct where needed, let it go.
//
// Ini rules: a key line has an '=' after its first character; key and value are the texts around
// the first '=', trimmed of blanks, tabs, CR, LF, VT and FF, and both must be non-empty. No comment
// syntax. A section header is "[name]" on a line of its own (letter case ignored). Keys compare
// exactly. Key lines are written as "key = value" with a CR LF line end.

#include <wx/file.h>
#include <wx/string.h>
#include <wx/textfile.h>

#include <cstdint>
#include <string>

enum
{
    OVX_TEXT_ANSI = 0,      // single bytes, ISO 8859-1
    OVX_TEXT_UTF8 = 1,      // EF BB BF
    OVX_TEXT_UTF16BE = 2,   // FE FF, or 00 x 00 y without mark
    OVX_TEXT_UTF16LE = 3,   // FF FE, or x 00 y 00 without mark
    OVX_TEXT_UTF32BE = 4,   // 00 00 FE FF
    OVX_TEXT_UTF32LE = 5,   // FF FE 00 00
};

class ovxTextFile : public wxTextFile
{
public:
    ovxTextFile() = default;
    explicit ovxTextFile(const wxString& name) : wxTextFile(name) {}
    ~ovxTextFile() override;

    // The encoding found by the last read (OVX_TEXT_ANSI for a file never read).
    int getEncoding() const { return m_iEncoding; }
    void setEncoding(int encoding) { m_iEncoding = encoding; }

    // The value of `key` in `section` (empty section: anywhere, headers ignored). With strip, the
    // value is trimmed and loses one closing and one opening double quote.
    bool getSectionValue(wxString section, wxString key, wxString& value, bool strip);
    // Puts "key = value" as the first line of the section (appending the section when missing)
    // and removes the first older line of the key there; with remove, only removes. Writes the file;
    // false when nothing changed, or when the file could not be written (the lines are then put
    // back as they were, the failure goes to the toolkit's error log).
    bool setSectionValue(wxString section, wxString key, wxString value, bool remove);

    // Value of the first key line of the whole file with this key, else the default.
    wxString getValue(wxString key, wxString defaultValue);
    // That value read as a decimal int ("%d" style); false when it holds no number.
    bool getIntValue(wxString key, int* number);
    // Index of the first key line with this key; -1 when none.
    int findKey(wxString key);
    bool removeKey(wxString key);
    bool replaceValue(wxString key, wxString value);
    // Appends "key = value"; a key holding '=' is refused.
    bool addKeyValue(wxString key, wxString value);
    // All lines, each followed by CR LF.
    wxString getText();
    // The key line test of one line.
    bool splitKeyValue(int line, wxString& key, wxString& value);
    // The header tests the section operations use: any header ("[...]" once trimmed), and the
    // header of `section` (the whole line "[section]", letter case aside).
    static bool isAnySectionHeader(const wxString& line);
    static bool isSectionHeader(const wxString& line, const wxString& section);

    // The codec, exposed for tests and for other readers of the same encodings.
    // Finds the encoding of the first four bytes (missing bytes as 0) and where the text starts.
    static int detectEncoding(const uint8_t first[4], int* textStart);
    // Decodes bytes of an encoding; invalid or incomplete sequences become U+FFFD.
    static std::u32string decode(const uint8_t* bytes, size_t count, int encoding);
    // Appends the encoding of `text`; characters above U+00FF in ANSI become '?'.
    static void encode(const std::u32string& text, int encoding, std::string& out);
    // The byte-order mark written for an encoding (empty for ANSI).
    static std::string byteOrderMark(int encoding);
    // True when a file of these bytes is read in that encoding, its text starting after the mark.
    static bool readsBackAs(const std::string& bytes, int encoding);

protected:
    bool OnExists() const override;
    bool OnOpen(const wxString& strBufferName, wxTextBufferOpenMode openmode) override;
    bool OnClose() override;
    bool OnRead(const wxMBConv& conv) override;
    bool OnWrite(wxTextFileType typeNew, const wxMBConv& conv) override;

    bool readDetectEncoding(wxFile& file);

private:
    wxFile m_ownFile;
    int m_iEncoding = OVX_TEXT_ANSI;
};
