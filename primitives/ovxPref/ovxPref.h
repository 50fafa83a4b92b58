#pragma once
// The standalone host's own settings: named, typed records kept in memory and in one binary file
// ("qtmpref", version 6, then the records back to back). A record is the same block of bytes in
// memory and on disk, so a file written by any build of the host reads back byte for byte.
//
//   ovxPref prefs;
//   prefs.setFile(dir + "/preferences.dat");
//   prefs.load();
//   int rate = prefs.getInt("audio samplerate", 44100);
//
// Every operation takes the store's own (re-entrant) lock; GUI or worker threads only (file I/O).

#include "ovxPlatformThreads.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Layout of a record block; all integers 32-bit little-endian, texts big-endian UTF-32.
namespace ovxPrefLayout
{
constexpr int kLength = 0;
constexpr int kName = 4;             // 256 bytes, 63 characters
constexpr int kExtraA = 260;         // 256 bytes, 63 characters
constexpr int kExtraB = 516;         // 1024 bytes, 255 characters
constexpr int kExtraValue = 1540;
constexpr int kType = 1544;
constexpr int kStorage = 1548;
constexpr int kExtraC = 1552;        // 128 bytes, 31 characters
constexpr int kValue = 1680;         // integer, or a 2048-byte text (511 characters)
constexpr int kMinimum = 1684;
constexpr int kMaximum = 1688;

constexpr int kNameSize = 256;
constexpr int kExtraASize = 256;
constexpr int kExtraBSize = 1024;
constexpr int kExtraCSize = 128;
constexpr int kTextValueSize = 2048;

constexpr int kIntRecordSize = 1692;
constexpr int kTextRecordSize = 3728;

constexpr int kHeaderSize = 12;
constexpr int kVersion = 6;
}  // namespace ovxPrefLayout

enum
{
    OVX_PREF_ANY = 0,
    OVX_PREF_INT = 1,
    OVX_PREF_STRING = 7,
};

// Storage codes: 1 is what the accessors write; 6 keeps a record in memory only.
enum
{
    OVX_PREF_STORED = 1,
    OVX_PREF_MEMORY_ONLY = 6,
};

// One preference: its whole block. Fields are read and written by offset.
class ovxPrefRecord
{
public:
    // A zero-filled block of `bytes` (at least the fixed head) with its length field set.
    explicit ovxPrefRecord(int bytes);
    // A block taken from a file; its first four bytes are its length.
    ovxPrefRecord(const uint8_t* data, int bytes);

    const uint8_t* data() const { return m_block.data(); }
    int size() const { return static_cast<int>(m_block.size()); }

    int32_t readInt(int offset) const;
    void writeInt(int offset, int32_t value);
    wxString readText(int offset, int size) const;
    void writeText(int offset, int size, const wxString& text);

    wxString name() const { return readText(ovxPrefLayout::kName, ovxPrefLayout::kNameSize); }
    int type() const { return readInt(ovxPrefLayout::kType); }
    int storage() const { return readInt(ovxPrefLayout::kStorage); }

private:
    std::vector<uint8_t> m_block;
};

// Why a file's records were not all taken.
enum class ovxPrefLoadResult
{
    NoFileName,     // loading is switched off
    Missing,        // no file: first run
    Unreadable,     // exists but cannot be read
    ForeignHeader,  // not our magic or version: nothing read, records in memory kept
    Damaged,        // a record did not fit or had the wrong length: the records before it kept
    Loaded,         // every record read
};

class ovxPref
{
public:
    // With a name: setFile, then load.
    explicit ovxPref(const wxString& fileName = wxString());
    // Saves when a file is set.
    virtual ~ovxPref();
    ovxPref(const ovxPref&) = delete;
    ovxPref& operator=(const ovxPref&) = delete;

    // Names the file; nothing is read or written. An empty name switches load and save off.
    void setFile(const wxString& fileName);
    wxString getFile() const;

    // Replaces the records by the file's. False without a file name, for a missing or unreadable
    // file; true otherwise (also for a foreign header, which leaves the records as they were).
    bool load();
    // The same, with the reason.
    ovxPrefLoadResult loadWithResult();
    // Writes every record not kept in memory only, through a temporary file and a rename. A file
    // that the last load did not fully understand is first copied to keptAsideName (one copy: it
    // replaces an older one).
    bool save();

    // The first record of that name and type (OVX_PREF_ANY: any type); a record of the right
    // name and another type is logged and skipped.
    const ovxPrefRecord* find(const wxString& name, int type);

    int getInt(const wxString& name, int defaultValue);
    bool setInt(const wxString& name, int value);
    wxString getString(const wxString& name, const wxString& defaultValue);
    bool setString(const wxString& name, const wxString& value);

    // 1 when a record was created, 0 when the existing one was updated (its value kept, clamped).
    int defineInt(const wxString& name, const wxString& extraA, const wxString& extraB, int value,
                  int extraValue, int minimum, int maximum, int storage, const wxString& extraC);
    int defineString(const wxString& name, const wxString& extraA, const wxString& extraB,
                     const wxString& value, int extraValue, int storage, const wxString& extraC);

    // The file image that save writes.
    std::vector<uint8_t> serialize();
    std::size_t recordCount();
    // Where the last save kept the old file aside; empty when it did not.
    wxString keptAsidePath();
    // Where a file not understood is kept: "<file>.old".
    static wxString keptAsideName(const wxString& file);

    static int clamp(int value, int minimum, int maximum);

private:
    ovxPrefRecord* findMutable(const wxString& name, int type);
    static bool isOurHeader(const uint8_t* data, std::size_t bytes);
    bool keepAsideIfForeign();

    wxString m_strFile;
    std::vector<std::unique_ptr<ovxPrefRecord>> m_records;
    mutable ovxCriticalSection m_lock;
    // The file on disk was not fully understood by the last load: keep it before replacing it.
    bool m_bKeepFileAside = false;
    wxString m_strKeptAside;
};
