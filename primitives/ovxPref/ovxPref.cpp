/*
 * Keeps named settings as fixed-layout byte blocks and moves them between memory and one binary
 * file. A load checks the header, then appends record after record until the data ends or stops
 * making sense; a save builds the complete image in memory first and then replaces the file. The
 * getters, setters and define methods share one search by name and type and work directly on the
 * bytes of the block found. A flag set by the load tells the next save to copy the old file aside
 * before replacing it. The lock must be re-entrant, because setters call define methods and save
 * calls serialize while already holding it.
 */
#include "ovxPref.h"

#include "ovxFile.h"
#include "ovxSafeWrite.h"
#include "ovxTrace.h"
#include "ovxUTF32.h"

#include <wx/filefn.h>

#include <cstring>
#include <limits>

using namespace ovxPrefLayout;

namespace
{
// The closing zero counts as part of the magic: eight bytes are compared and written, which puts
// the version at offset 8 and ends the header at 12.
constexpr char kMagic[8] = {'q', 't', 'm', 'p', 'r', 'e', 'f', '\0'};

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: 9C 06 00 00
// gives 0x069C = 1692. The bytes are widened to unsigned before the shift, since shifting a high
// byte by 24 as an int could run into the sign bit.
int32_t readLE32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void writeLE32(uint8_t* p, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The only record shapes this format has; anything else is damage.
bool isValidShape(int length, int type)
{
    return (length == kIntRecordSize && type == OVX_PREF_INT) ||
           (length == kTextRecordSize && type == OVX_PREF_STRING);
}
}  // namespace

// ---- ovxPrefRecord ----

ovxPrefRecord::ovxPrefRecord(int bytes) : m_block(static_cast<std::size_t>(bytes < kIntRecordSize ? kIntRecordSize : bytes), 0)
{
    // The length comes from the block and not from the argument: a request for 100 bytes gets a
    // block of 1692, and 1692 is what the field says.
    writeInt(kLength, size());
}

// Copies the bytes unchanged, including the length field, so the caller must already have matched
// that field to the byte count.
ovxPrefRecord::ovxPrefRecord(const uint8_t* data, int bytes) : m_block(data, data + bytes)
{
}

// Offsets outside the block read as 0. The last integer that fits in an integer record is the
// maximum: 1688 + 4 = 1692.
int32_t ovxPrefRecord::readInt(int offset) const
{
    if (offset < 0 || offset + 4 > size())
        return 0;
    return readLE32(m_block.data() + offset);
}

void ovxPrefRecord::writeInt(int offset, int32_t value)
{
    if (offset >= 0 && offset + 4 <= size())
        writeLE32(m_block.data() + offset, value);
}

// A range that does not fit completely gives an empty text. The text value ends at 1680 + 2048 =
// 3728, exactly the size of a text record, so asking an integer record for it yields nothing.
wxString ovxPrefRecord::readText(int offset, int bytes) const
{
    if (offset < 0 || offset + bytes > size())
        return wxString();
    return ovxStringFromUTF32BE(m_block.data() + offset, bytes);
}

// A field that would pass the end of the block is not written at all, rather than written in part.
void ovxPrefRecord::writeText(int offset, int bytes, const wxString& text)
{
    if (offset >= 0 && offset + bytes <= size())
        ovxStringToUTF32BE(text, m_block.data() + offset, bytes);
}

// ---- ovxPref ----

ovxPref::ovxPref(const wxString& fileName)
{
    if (!fileName.empty())
    {
        setFile(fileName);
        load();
    }
}

// The result of the save is dropped here; a failure shows only in the trace.
ovxPref::~ovxPref()
{
    if (!getFile().empty())
        save();
}

// The records in memory stay, so a following save writes them under the new name. The keep-aside
// flag described the previous file and is dropped; only a load can set it again.
void ovxPref::setFile(const wxString& fileName)
{
    ovxCriticalSectionLocker lock(m_lock);
    m_strFile = fileName;
    m_bKeepFileAside = false;
}

wxString ovxPref::getFile() const
{
    ovxCriticalSectionLocker lock(m_lock);
    return m_strFile;
}

int ovxPref::clamp(int value, int minimum, int maximum)
{
    if (value < minimum)
        return minimum;
    return value < maximum ? value : maximum;
}

bool ovxPref::isOurHeader(const uint8_t* data, std::size_t bytes)
{
    return bytes >= static_cast<std::size_t>(kHeaderSize) && std::memcmp(data, kMagic, sizeof kMagic) == 0 &&
           readLE32(data + 8) == kVersion;
}

bool ovxPref::load()
{
    const ovxPrefLoadResult result = loadWithResult();
    return result != ovxPrefLoadResult::NoFileName && result != ovxPrefLoadResult::Missing &&
           result != ovxPrefLoadResult::Unreadable;
}

ovxPrefLoadResult ovxPref::loadWithResult()
{
    OVX_SCOPE("ovxPref::load");
    ovxCriticalSectionLocker lock(m_lock);
    if (m_strFile.empty())
        return ovxPrefLoadResult::NoFileName;
    if (!wxFileExists(m_strFile))
    {
        OVX_TRACE(OVX_LOG_WARNING, "No preferences file %s. First run of program?", (const char*)m_strFile.utf8_str());
        return ovxPrefLoadResult::Missing;
    }
    ovxFile file(m_strFile, OVX_FILE_READ);
    if (!file.IsOpened())
    {
        OVX_TRACE(OVX_LOG_WARNING, "Could not open preferences file");
        return ovxPrefLoadResult::Unreadable;
    }
    const wxFileOffset fileLength = file.Length();
    if (fileLength < 0)
    {
        OVX_TRACE(OVX_LOG_WARNING, "Could not open preferences file");
        return ovxPrefLoadResult::Unreadable;
    }

    // Zero-filled, so a read that delivers nothing leaves bytes that cannot match the magic.
    uint8_t header[kHeaderSize] = {};
    const int got = file.read(header, kHeaderSize);
    if (!isOurHeader(header, static_cast<std::size_t>(got)))
    {
        OVX_TRACE(OVX_LOG_WARNING, "Preferences file wrong version");
        // Whatever this file is, it is not ours to overwrite without keeping it.
        m_bKeepFileAside = fileLength > 0;
        return ovxPrefLoadResult::ForeignHeader;
    }

    // The old records go only now that the header is accepted; the earlier returns leave them
    // untouched.
    m_records.clear();
    m_bKeepFileAside = false;
    // Counts the bytes not yet consumed. A file with one integer record has 1704 bytes: 1692
    // remain after the header, 1688 after the length field and 0 after the rest, which ends the
    // loop without damage. One to three stray bytes at the end count as damage.
    wxFileOffset remaining = fileLength - kHeaderSize;
    // Each length is checked against the rest of the file and the record shapes before anything
    // is allocated, so a damaged length can neither over-read nor make us allocate gigabytes.
    std::vector<uint8_t> block;
    while (remaining > 0)
    {
        uint8_t lengthBytes[4];
        if (remaining < 4 || file.read(lengthBytes, 4) != 4)
        {
            m_bKeepFileAside = true;
            break;
        }
        remaining -= 4;
        const int length = readLE32(lengthBytes);
        if ((length != kIntRecordSize && length != kTextRecordSize) || length - 4 > remaining)
        {
            OVX_TRACE(OVX_LOG_WARNING, "Preferences file damaged: record of %d bytes refused", length);
            m_bKeepFileAside = true;
            break;
        }
        // The length field belongs to the block and was already consumed, so it is put back in
        // front and only length - 4 bytes are read behind it.
        block.assign(static_cast<std::size_t>(length), 0);
        std::memcpy(block.data(), lengthBytes, 4);
        if (file.read(block.data() + 4, length - 4) != length - 4)
        {
            m_bKeepFileAside = true;
            break;
        }
        remaining -= length - 4;
        auto record = std::make_unique<ovxPrefRecord>(block.data(), length);
        // The type lies inside the block, so it can be checked against the length only after
        // reading. A block of 1692 bytes marked as a string is refused here.
        if (!isValidShape(length, record->type()))
        {
            OVX_TRACE(OVX_LOG_WARNING, "Preferences file damaged: record of type %d and %d bytes refused",
                      record->type(), length);
            m_bKeepFileAside = true;
            break;
        }
        // Skipped without being called damage; its bytes are already consumed, so the loop stands
        // at the next record.
        if (record->storage() == OVX_PREF_MEMORY_ONLY)
            continue;
        m_records.push_back(std::move(record));
    }
    return m_bKeepFileAside ? ovxPrefLoadResult::Damaged : ovxPrefLoadResult::Loaded;
}

// Records follow in the order they are held, which a later load restores. One integer and one text
// record give 12 + 1692 + 3728 = 5432 bytes.
std::vector<uint8_t> ovxPref::serialize()
{
    ovxCriticalSectionLocker lock(m_lock);
    std::vector<uint8_t> image(kMagic, kMagic + sizeof kMagic);
    image.resize(kHeaderSize);
    writeLE32(image.data() + 8, kVersion);
    for (const auto& record : m_records)
        if (record->storage() != OVX_PREF_MEMORY_ONLY)
            image.insert(image.end(), record->data(), record->data() + record->size());
    return image;
}

// True means the save may go on, also when there was nothing to keep. The path is cleared first,
// so it speaks of the latest attempt only. The caller holds the lock.
bool ovxPref::keepAsideIfForeign()
{
    m_strKeptAside.clear();
    if (!m_bKeepFileAside || !wxFileExists(m_strFile))
        return true;
    // One copy, of the last file not understood: a file damaged at every start must not pile up.
    const wxString aside = keptAsideName(m_strFile);
    // Through a temporary file: a disk that fills during the copy leaves the earlier copy whole.
    if (!ovxCopyFileSafely(m_strFile, aside))
        return false;
    OVX_TRACE(OVX_LOG_WARNING, "Kept the previous preferences file as %s", (const char*)aside.utf8_str());
    m_strKeptAside = aside;
    return true;
}

wxString ovxPref::keptAsideName(const wxString& file)
{
    return file + ".old";
}

bool ovxPref::save()
{
    OVX_SCOPE("ovxPref::save");
    ovxCriticalSectionLocker lock(m_lock);
    if (m_strFile.empty())
        return false;
    const std::vector<uint8_t> image = serialize();
    // The old file is copied aside first; without that copy nothing replaces it.
    if (!keepAsideIfForeign() || !ovxWriteFileSafely(m_strFile, image.data(), image.size()))
    {
        OVX_TRACE(OVX_LOG_VERBOSE, "Could not create preferences file %s", (const char*)m_strFile.utf8_str());
        return false;
    }
    // The file now holds our own image, so the next save needs no copy. After a failure the flag
    // stays set and the copy is tried again.
    m_bKeepFileAside = false;
    return true;
}

wxString ovxPref::keptAsidePath()
{
    ovxCriticalSectionLocker lock(m_lock);
    return m_strKeptAside;
}

std::size_t ovxPref::recordCount()
{
    ovxCriticalSectionLocker lock(m_lock);
    return m_records.size();
}

// Takes no lock itself; callers hold it. The search goes on past a record of the wrong type, so an
// integer and a string may share one name.
ovxPrefRecord* ovxPref::findMutable(const wxString& name, int type)
{
    for (const auto& record : m_records)
    {
        if (record->name() != name)
            continue;
        if (type == OVX_PREF_ANY || record->type() == type)
            return record.get();
        OVX_TRACE(OVX_LOG_ERROR, "Requested preference had wrong type");
    }
    return nullptr;
}

// The pointer refers to the store's own record. It survives the adding of others, but not a load
// that replaces the records.
const ovxPrefRecord* ovxPref::find(const wxString& name, int type)
{
    ovxCriticalSectionLocker lock(m_lock);
    return findMutable(name, type);
}

int ovxPref::getInt(const wxString& name, int defaultValue)
{
    ovxCriticalSectionLocker lock(m_lock);
    const ovxPrefRecord* record = findMutable(name, OVX_PREF_INT);
    if (!record)
        return defaultValue;
    // Clamped on reading too, since a record from a file may hold a value outside its own limits:
    // 200 with limits 0 and 127 returns 127, while the block keeps 200.
    return clamp(record->readInt(kValue), record->readInt(kMinimum), record->readInt(kMaximum));
}

bool ovxPref::setInt(const wxString& name, int value)
{
    ovxCriticalSectionLocker lock(m_lock);
    ovxPrefRecord* record = findMutable(name, OVX_PREF_INT);
    if (!record)
    {
        // An unknown name creates a record with the full int range, so the value is stored as
        // given. A later defineInt can narrow the limits.
        defineInt(name, wxString(), wxString(), value, 0, std::numeric_limits<int>::min(),
                  std::numeric_limits<int>::max(), OVX_PREF_STORED, wxString());
        return true;
    }
    record->writeInt(kValue, clamp(value, record->readInt(kMinimum), record->readInt(kMaximum)));
    return true;
}

wxString ovxPref::getString(const wxString& name, const wxString& defaultValue)
{
    ovxCriticalSectionLocker lock(m_lock);
    const ovxPrefRecord* record = findMutable(name, OVX_PREF_STRING);
    return record ? record->readText(kValue, kTextValueSize) : defaultValue;
}

bool ovxPref::setString(const wxString& name, const wxString& value)
{
    ovxCriticalSectionLocker lock(m_lock);
    ovxPrefRecord* record = findMutable(name, OVX_PREF_STRING);
    if (!record)
    {
        defineString(name, wxString(), wxString(), value, 0, OVX_PREF_STORED, wxString());
        return true;
    }
    record->writeText(kValue, kTextValueSize, value);
    return true;
}

int ovxPref::defineInt(const wxString& name, const wxString& extraA, const wxString& extraB, int value,
                       int extraValue, int minimum, int maximum, int storage, const wxString& extraC)
{
    ovxCriticalSectionLocker lock(m_lock);
    ovxPrefRecord* record = findMutable(name, OVX_PREF_INT);
    const bool created = record == nullptr;
    if (created)
    {
        m_records.push_back(std::make_unique<ovxPrefRecord>(kIntRecordSize));
        record = m_records.back().get();
        record->writeText(kName, kNameSize, name);
        record->writeInt(kType, OVX_PREF_INT);
    }
    else
    {
        // For an existing record the argument is only a default and gives way to the stored value.
        // The new limits still apply below: a stored 96000 with a new maximum of 48000 becomes
        // 48000.
        value = record->readInt(kValue);
    }
    record->writeText(kExtraA, kExtraASize, extraA);
    record->writeText(kExtraB, kExtraBSize, extraB);
    record->writeInt(kExtraValue, extraValue);
    record->writeInt(kStorage, storage);
    record->writeText(kExtraC, kExtraCSize, extraC);
    record->writeInt(kMinimum, minimum);
    record->writeInt(kMaximum, maximum);
    record->writeInt(kValue, clamp(value, minimum, maximum));
    return created ? 1 : 0;
}

int ovxPref::defineString(const wxString& name, const wxString& extraA, const wxString& extraB,
                          const wxString& value, int extraValue, int storage, const wxString& extraC)
{
    ovxCriticalSectionLocker lock(m_lock);
    ovxPrefRecord* record = findMutable(name, OVX_PREF_STRING);
    const bool created = record == nullptr;
    if (created)
    {
        m_records.push_back(std::make_unique<ovxPrefRecord>(kTextRecordSize));
        record = m_records.back().get();
        record->writeText(kName, kNameSize, name);
        record->writeInt(kType, OVX_PREF_STRING);
        // Written only on creation, so defining a string again refreshes the other fields and
        // leaves the user's text alone.
        record->writeText(kValue, kTextValueSize, value);
    }
    record->writeText(kExtraA, kExtraASize, extraA);
    record->writeText(kExtraB, kExtraBSize, extraB);
    record->writeInt(kExtraValue, extraValue);
    record->writeInt(kStorage, storage);
    record->writeText(kExtraC, kExtraCSize, extraC);
    return created ? 1 : 0;
}
