/*
 * Builds bank and program files as byte vectors for the caller to store, and reads banks back one
 * record at a time. A walk starts with open() and then alternates next() with readData() or
 * skipData(). m_bDataPending links these calls: while it is set, the current record's data has not
 * been passed yet. Once m_bDamaged is set it stays set, and later next() calls return false.
 */
#include "ovxBankFile.h"

#include <cstring>

#include <wx/filefn.h>

#include "ovxPresetTrace.h"
#include "ovxUTF32.h"

wxString ovxGetNameField(const uint8_t (&field)[OVX_NAME_FIELD_BYTES])
{
    return ovxStringFromUTF32BE(field, OVX_NAME_FIELD_BYTES);
}

void ovxSetNameField(uint8_t (&field)[OVX_NAME_FIELD_BYTES], const wxString& name)
{
    ovxStringToUTF32BE(name, field, OVX_NAME_FIELD_BYTES);
}

BANK_HEADER ovxMakeBankHeader(int bankId, const wxString& name)
{
    BANK_HEADER header;
    std::memset(&header, 0, sizeof header);
    header.iVersion = OVX_BANK_VERSION;
    header.iBankID = bankId;
    ovxSetNameField(header.name, name);
    return header;
}

std::vector<uint8_t> ovxBankImage(const BANK_HEADER& header, const ovxBankRecords* records)
{
    // A first pass adds up the sizes so the image is allocated once; null records give a bank of
    // the header alone.
    size_t size = sizeof header;
    if (records)
        for (const BANK_RECORD& record : *records)
            size += sizeof record.header + record.data.size();

    std::vector<uint8_t> image;
    image.reserve(size);
    auto append = [&image](const void* p, size_t n) {
        const auto* bytes = static_cast<const uint8_t*>(p);
        image.insert(image.end(), bytes, bytes + n);
    };
    append(&header, sizeof header);
    if (records)
        for (const BANK_RECORD& record : *records)
        {
            // The stored length always describes the data that follows it.
            PRESET_HEADER recordHeader = record.header;
            recordHeader.iDataLength = static_cast<int32_t>(record.data.size());
            append(&recordHeader, sizeof recordHeader);
            append(record.data.data(), record.data.size());
        }
    return image;
}

ovxBankReader::ovxBankReader(const wxString& path) : m_path(path) {}

// The record count and the damage flag are not reset here, so one reader serves one walk; use a
// new reader to start again.
ovxBankReader::Open ovxBankReader::open(BANK_HEADER& header)
{
    if (!wxFileExists(m_path))
        return Open::missing;

    std::memset(&header, 0, sizeof header);
    bool valid = false;
    if (m_file.Open(m_path, wxFile::read))
    {
        m_fileLength = m_file.Length();
        const ssize_t got = m_file.Read(&header, sizeof header);
        valid = got == static_cast<ssize_t>(sizeof header) && header.iVersion == OVX_BANK_VERSION
                && m_fileLength >= static_cast<wxFileOffset>(sizeof header);
    }
    if (!valid)
    {
        OVX_PM_TRACE(OVX_LOG_ERROR, "Bank %s corrupt or outdated", (const char*)m_path.utf8_str());
        // With the file closed, a next() after a corrupt result returns false.
        m_file.Close();
        return Open::corrupt;
    }
    return Open::ok;
}

bool ovxBankReader::next(PRESET_HEADER& header)
{
    // Stopping at the limit is no damage: a 129th record is simply not read.
    if (!m_file.IsOpened() || m_bDamaged || m_iRecords >= OVX_MAX_PRESETS_IN_BANK)
        return false;
    // A caller that wanted just the header may call next() again directly; the unread data is
    // passed over first, since otherwise its bytes would be taken for a record header.
    if (m_bDataPending)
        skipData();

    std::memset(&header, 0, sizeof header);
    const ssize_t got = m_file.Read(&header, sizeof header);
    if (got == 0)
        return false;  // end of the bank
    // A failed read returns -1 and lands here too, so it counts as damage and not as the end of
    // the bank.
    if (got != static_cast<ssize_t>(sizeof header))
    {
        // A record head cut short: the bank ends here, but not cleanly.
        OVX_PM_TRACE(OVX_LOG_ERROR, "Bank %s may be corrupt", (const char*)m_path.utf8_str());
        m_bDamaged = true;
        return false;
    }

    const wxFileOffset dataStart = m_file.Tell();
    // The data may take up at most what is left of the file. In a 1600-byte bank the first
    // record's data starts at 1032 + 520 = 1552, so a length of 48 passes and 49 is refused.
    if (header.iDataLength < 0 || dataStart == wxInvalidOffset
        || header.iDataLength > m_fileLength - dataStart)
    {
        // A length that no file of ours could hold: the record is refused, never read.
        OVX_PM_TRACE(OVX_LOG_ERROR, "Bank %s corrupt or outdated", (const char*)m_path.utf8_str());
        m_bDamaged = true;
        return false;
    }
    m_dataStart = dataStart;
    m_iDataLength = header.iDataLength;
    m_bDataPending = true;
    ++m_iRecords;
    return true;
}

bool ovxBankReader::readData(std::vector<uint8_t>& data)
{
    data.clear();
    if (!m_bDataPending)
        return false;
    // Cleared before the read, so a second call for the same record returns false with empty data,
    // and next() doesn't seek again.
    m_bDataPending = false;
    data.resize(static_cast<size_t>(m_iDataLength));
    // A record of length 0 is valid and gives empty data with a true result.
    if (m_iDataLength > 0
        && m_file.Read(data.data(), data.size()) != static_cast<ssize_t>(data.size()))
    {
        OVX_PM_TRACE(OVX_LOG_ERROR, "Bank %s may be corrupt", (const char*)m_path.utf8_str());
        m_bDamaged = true;
        data.clear();
        return false;
    }
    return true;
}

void ovxBankReader::skipData()
{
    if (!m_bDataPending)
        return;
    m_bDataPending = false;
    // The length was checked against the file in next(), so the seek lands inside it.
    if (m_file.Seek(m_dataStart + m_iDataLength) == wxInvalidOffset)
    {
        OVX_PM_TRACE(OVX_LOG_ERROR, "Bank %s may be corrupt", (const char*)m_path.utf8_str());
        m_bDamaged = true;
    }
}

bool ovxBankFileIsWhole(const wxString& path)
{
    ovxBankReader reader(path);
    BANK_HEADER header;
    if (reader.open(header) != ovxBankReader::Open::ok)
        return false;
    PRESET_HEADER record;
    // Seeking over the data is enough, because next() has already checked each length against the
    // file. A bank without records counts as whole.
    while (reader.next(record))
        reader.skipData();
    return !reader.damaged();
}

std::vector<uint8_t> ovxProgramFileImage(const uint8_t (&name)[OVX_NAME_FIELD_BYTES],
                                         const uint8_t* data, int32_t length)
{
    PRESET_HEADER header;
    header.iPresetID = OVX_PROGRAM_FILE_VERSION;
    std::memcpy(header.name, name, sizeof header.name);
    header.iDataLength = length;

    std::vector<uint8_t> image(sizeof header + static_cast<size_t>(length));
    std::memcpy(image.data(), &header, sizeof header);
    // With a length of 0 nothing is copied, so data may then be null and the image is the 520-byte
    // header alone.
    if (length > 0)
        std::memcpy(image.data() + sizeof header, data, static_cast<size_t>(length));
    return image;
}

wxString ovxSafeFileNamePart(const wxString& name)
{
    wxString safe;
    safe.reserve(name.length());
    for (wxUniChar c : name)
    {
        const wxUint32 code = c.GetValue();
        // Each refused character becomes one '_', so "A/B: Lead" turns into "A_B_ Lead". Different
        // names can end up equal: "A/B" and "A:B" both give "A_B".
        const bool unsafe = code < 0x20 || code == 0x7f || c == '/' || c == '\\' || c == ':';
        // A letter the file-name encoding lacks would leave the whole name without bytes.
        const bool unwritable = code >= 0x80 && wxString(c).fn_str().length() == 0;
        safe += unsafe || unwritable ? wxUniChar('_') : c;
    }
    return safe;
}
