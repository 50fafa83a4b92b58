// Bank files ("banks/<id>.bank") and program export files: on-disk layouts and the one
// reader that walks them. Integers are 32-bit little-endian, names big-endian UTF-32.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <wx/file.h>
#include <wx/string.h>

static_assert(std::endian::native == std::endian::little,
              "bank and program files are stored little-endian and copied as raw structs");

constexpr int32_t OVX_BANK_VERSION = 2;            // version word of a bank file
constexpr int32_t OVX_PROGRAM_FILE_VERSION = 1;    // version word of a program export file
constexpr int OVX_MAX_PRESETS_IN_BANK = 128;       // records read from one bank, slots 0..127
constexpr int OVX_MAX_BANK_ID = 255;               // bank ids the cache scans: 0..255
constexpr int OVX_NAME_FIELD_BYTES = 512;          // 127 characters plus the terminator

struct BANK_HEADER
{
    int32_t iVersion;                        // OVX_BANK_VERSION
    int32_t iBankID;                         // informative only; the file name decides
    uint8_t name[OVX_NAME_FIELD_BYTES];      // big-endian UTF-32, zero-terminated
    uint8_t reserved[OVX_NAME_FIELD_BYTES];  // carried over unchanged by every rewrite
};
static_assert(sizeof(BANK_HEADER) == 1032);

// Heads every bank record; also heads a program export file, whose first word is then
// the file version instead of a preset id.
struct PRESET_HEADER
{
    int32_t iPresetID;
    uint8_t name[OVX_NAME_FIELD_BYTES];
    int32_t iDataLength;
};
static_assert(sizeof(PRESET_HEADER) == 520);
static_assert(offsetof(PRESET_HEADER, iDataLength) == 516);

// A record in memory: its header and the data it owns (exactly iDataLength bytes).
struct BANK_RECORD
{
    PRESET_HEADER header;
    std::vector<uint8_t> data;
};

using ovxBankRecords = std::vector<BANK_RECORD>;

// Name fields of the two headers.
wxString ovxGetNameField(const uint8_t (&field)[OVX_NAME_FIELD_BYTES]);
void ovxSetNameField(uint8_t (&field)[OVX_NAME_FIELD_BYTES], const wxString& name);

// A zeroed version-2 header with the given id and name.
BANK_HEADER ovxMakeBankHeader(int bankId, const wxString& name);

// The byte image of a bank: header, then every record in list order.
std::vector<uint8_t> ovxBankImage(const BANK_HEADER& header, const ovxBankRecords* records);

// Walks a bank file record by record. Every length is checked against the file before it
// is used; a damaged record ends the walk and is reported by damaged().
// Not thread-safe; the preset manager uses it under its lock.
class ovxBankReader
{
public:
    enum class Open { ok, missing, corrupt };

    explicit ovxBankReader(const wxString& path);

    // Opens the file and reads the header into `header` (zero-filled first, so a short
    // file leaves the bytes that were read). corrupt: shorter than a header or not version 2.
    Open open(BANK_HEADER& header);

    // Next record header, at most OVX_MAX_PRESETS_IN_BANK of them. False at the end of the
    // bank, at a record head cut short, or at a record whose data length is negative or runs
    // past the end of the file (the last two mark the reader damaged()).
    bool next(PRESET_HEADER& header);

    // Data of the record that next() returned; only one of readData/skipData per record.
    bool readData(std::vector<uint8_t>& data);
    void skipData();

    bool damaged() const { return m_bDamaged; }
    const wxString& path() const { return m_path; }

private:
    wxString m_path;
    wxFile m_file;
    wxFileOffset m_fileLength = 0;
    wxFileOffset m_dataStart = 0;  // position of the current record's data
    int32_t m_iDataLength = 0;     // length of the current record's data
    bool m_bDataPending = false;   // next() returned a record whose data is not yet passed
    int m_iRecords = 0;
    bool m_bDamaged = false;
};

// True when the bank file at `path` has a valid header and every record (up to the 128 that are
// read) lies whole inside the file.
bool ovxBankFileIsWhole(const wxString& path);

// Program export file: a PRESET_HEADER with the file version, then the program chunk.
std::vector<uint8_t> ovxProgramFileImage(const uint8_t (&name)[OVX_NAME_FIELD_BYTES],
                                         const uint8_t* data, int32_t length);

// A name made safe to stand inside a file name: path separators and control characters
// become '_', so a name can never lead out of the folder it is written to, and so does a letter
// that the file names of the user's locale cannot hold (a Cyrillic letter where they are
// ISO 8859-1), so that a file can be made for every name.
wxString ovxSafeFileNamePart(const wxString& name);
