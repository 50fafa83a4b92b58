#include "ovxmmFileHandling.h"

#include "ovxByteText.h"
#include "ovxDitherSamples.h"
#include "ovxTrace.h"

#include <wx/filefn.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/uio.h>
#include <unistd.h>

// Sample payloads are copied to and from memory as they are; the files are little-endian.
static_assert(std::endian::native == std::endian::little, "chunk files are read on little-endian hosts only");

namespace {

constexpr char kChunkNames[OVX_CHUNK_COUNT][5] = {
    "RIFF", "WAVE", "fmt ", "fact", "data", "cart", "PSMK", "MEXT", "bext", "LIST", "    ", "edat", "ekey", "ovxe",
};

// Wave64 ids: the riff GUID, and for every other entry the entry's four characters ("wave" in
// lower case for the form type) followed by the common tail ACF3-11D3-8CD1-00C04F8EDB8A.
constexpr uint8_t kW64RiffGuid[16] = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11,
                                      0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr uint8_t kW64Tail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

struct IdTables
{
    uint8_t riff[OVX_CHUNK_COUNT][16] = {};
    uint8_t w64[OVX_CHUNK_COUNT][16] = {};

    IdTables()
    {
        for (int i = 0; i < OVX_CHUNK_COUNT; ++i) {
            std::memcpy(riff[i], kChunkNames[i], 4);
            if (i == OVX_CHUNK_RIFF) {
                std::memcpy(w64[i], kW64RiffGuid, 16);
                continue;
            }
            std::memcpy(w64[i], i == OVX_CHUNK_WAVE ? "wave" : kChunkNames[i], 4);
            std::memcpy(w64[i] + 4, kW64Tail, 12);
        }
    }
};

const IdTables& idTables()
{
    static const IdTables tables;
    return tables;
}

// Our own scrambling bytes for the "ovxe" encoding numbers; entry 0 leaves the payload as it is.
constexpr uint8_t kEncodingKeys[ovxmmFileHandling::kEncodingCount] = {0x00, 0x5A, 0xA7, 0x3C,
                                                                      0xE1, 0x96, 0x2B, 0xD4};

// The "ovxe" payload we look at: the number or a short text. Anything longer is not ours.
constexpr int64_t kMaxEncodingPayload = 4096;

// Largest Wave64 size taken as it stands: far beyond any real file, yet every position built on
// it (start + size) stays well inside int64.
constexpr uint64_t kMaxW64Size = uint64_t(INT64_MAX >> 2);

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }
inline void putLe16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void putLe32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
inline void putLe64(uint8_t* p, uint64_t v) { for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i)); }

inline bool isIdByte(uint8_t c) { return c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 'a' + 'A') : c; }

// Unsigned 8-bit samples centre on this byte (silence); flipping its bit makes them signed.
constexpr uint8_t kUnsignedByteCentre = 0x80;

void scramble(uint8_t* bytes, int64_t count, uint8_t key)
{
    if (key == 0) return;
    for (int64_t i = 0; i < count; ++i) bytes[i] ^= key;
}

std::string narrow(const wxString& s) { return std::string(s.utf8_str()); }

} // namespace

const uint8_t* ovxmmFileHandling::tableId(int32_t kind, int32_t index)
{
    if (index < 0 || index >= OVX_CHUNK_COUNT) return nullptr;
    return kind == OVX_MMFILE_WAVE64 ? idTables().w64[index] : idTables().riff[index];
}

uint8_t ovxmmFileHandling::encodingKey(int32_t number)
{
    return (number >= 0 && number < kEncodingCount) ? kEncodingKeys[number] : 0;
}

// ---------------------------------------------------------------------------------------------
// Life

ovxmmFileHandling::ovxmmFileHandling(const wxString& name, int32_t kind, bool create, bool quiet)
    : m_strFileName(name), m_iFileKind(kind), m_bQuiet(quiet)
{
    std::memcpy(m_formId, tableId(m_iFileKind, OVX_CHUNK_FORM), 16);
    if (create)
        this->create(name);
    else
        Open(name, true);
}

ovxmmFileHandling::~ovxmmFileHandling()
{
    close();
}

bool ovxmmFileHandling::Open(const wxString& name, bool readEncoding)
{
    close();
    m_bFailed = true;
    m_bWriteMode = false;
    m_strFileName = name;
    const std::string fileName = narrow(name);

    m_pFile = std::make_unique<ovxFile>(name, OVX_FILE_READ);
    if (!m_pFile->IsOpened()) {
        if (!m_bQuiet) ovxFile::explainOpenError(name);
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Could not open file %s", fileName.c_str());
        m_pFile.reset();
        return false;
    }
    return readHeader(readEncoding);
}

bool ovxmmFileHandling::readHeader(bool readEncoding)
{
    m_bFailed = true;
    const std::string fileName = narrow(m_strFileName);
    if (!streamSeek(0)) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Could not go back to the start of %s", fileName.c_str());
        return false;
    }

    uint8_t header[24] = {};
    const int32_t headerBytes = getSizeofMMSUBCHUNKHEADER();
    if (streamRead(header, headerBytes) != headerBytes) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "ovxmmFileHandling::Open iReadBytes != getSizeofMMSUBCHUNKHEADER()");
        return false;
    }
    int64_t outerSize;
    if (isWave64()) {
        std::memcpy(m_ckW64Outer.guid, header, 16);
        // A size beyond any file is clipped to the file below, as any oversized outer chunk is;
        // taken as it stands it would overflow the parent's end.
        m_ckW64Outer.size = int64_t(std::min(le64(header + 16), kMaxW64Size)) - 24;
        outerSize = m_ckW64Outer.size;
    } else {
        std::memcpy(m_ckRiffOuter.id, header, 4);
        m_ckRiffOuter.size = le32(header + 4);
        outerSize = m_ckRiffOuter.size;
    }

    if (!idsMatch(header, idOf(OVX_CHUNK_RIFF))) {
        trace(__FILE__, __LINE__, OVX_LOG_WARNING, "File %s is not a riff file...", fileName.c_str());
        return false;
    }

    clearCurrentChunk();
    m_llChunkHeaderStart = m_llChunkDataStart = m_llChunkEnd = 0;
    m_llParentEnd = outerSize + streamTell();

    const int32_t idBytes = getSizeofMMID();
    uint8_t form[16] = {};
    if (streamRead(form, idBytes) != idBytes) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "ovxmmFileHandling::Open iReadBytes != getSizeofMMID()");
        return false;
    }
    std::memcpy(m_formId, form, size_t(idBytes));

    m_llFileLength = streamLength();
    if (m_llFileLength < m_llParentEnd) {
        trace(__FILE__, __LINE__, OVX_LOG_WARNING,
              "Riff chunk is 'bigger' than total size of file. File is definitly corrupt! Patching internal data to match");
        const int64_t excess = m_llParentEnd - m_llFileLength;
        if (isWave64())
            m_ckW64Outer.size -= excess;
        else
            m_ckRiffOuter.size = uint32_t(int64_t(m_ckRiffOuter.size) - excess);
        m_llParentEnd = m_llFileLength;
    }

    m_bFailed = false;
    if (readEncoding) {
        getDataEncoding(m_iEncoding, m_strEncoding);
        // A number we have no key for would turn the samples into noise: refuse the file.
        if (!encodingKnown()) {
            trace(__FILE__, __LINE__, OVX_LOG_ERROR, "File %s uses the unknown data encoding %d", fileName.c_str(),
                  m_iEncoding);
            m_bFailed = true;
            return false;
        }
    }
    return true;
}

bool ovxmmFileHandling::close()
{
    bool ok = true;
    if (m_bImageOpen) {
        // A file one of whose writes failed is no whole file: the one on disk stays as it was.
        const int64_t length = streamLength();
        streamSeek(0);
        ok = !m_bWriteFailed && beginChunk(OVX_CHUNK_RIFF, isWave64() ? length - 24 : length - 8) && m_pWriter &&
             m_pWriter->write(m_image.data(), m_image.size()) && m_pWriter->commit();
        if (!ok) trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Could not write %s", narrow(m_strFileName).c_str());
        m_bWriteFailed = false;
        m_pWriter.reset();
        m_image.clear();
        m_image.shrink_to_fit();
        m_llImagePos = 0;
        m_bImageOpen = false;
    }
    m_pFile.reset();
    return ok;
}

bool ovxmmFileHandling::isOpen() const
{
    return !m_bFailed && hasStream();
}

bool ovxmmFileHandling::reopen()
{
    // A reading object starts again on the file it has open: the name may by now stand for
    // another file, or for none, and a read must not take its format from one and its samples
    // from the other.
    if (m_pFile) return readHeader(false);
    close();
    return Open(m_strFileName, false);
}

// ---------------------------------------------------------------------------------------------
// The byte stream

bool ovxmmFileHandling::hasStream() const
{
    return m_bImageOpen || (m_pFile && m_pFile->IsOpened());
}

int64_t ovxmmFileHandling::streamRead(void* buffer, int64_t bytes)
{
    if (bytes <= 0) return 0;
    if (m_bImageOpen) {
        const int64_t available = std::max<int64_t>(0, int64_t(m_image.size()) - m_llImagePos);
        const int64_t n = std::min(bytes, available);
        if (n > 0) std::memcpy(buffer, m_image.data() + m_llImagePos, size_t(n));
        m_llImagePos += n;
        return n;
    }
    if (!m_pFile || !m_pFile->IsOpened()) return 0;
    int64_t total = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (total < bytes) {
        const size_t piece = size_t(std::min<int64_t>(bytes - total, 1 << 30));
        const ssize_t n = m_pFile->Read(p + total, piece);
        if (n <= 0) break;
        total += n;
    }
    return total;
}

int64_t ovxmmFileHandling::streamWrite(const void* data, int64_t bytes)
{
    if (bytes <= 0) return 0;
    if (m_bImageOpen) {
        const auto end = size_t(m_llImagePos + bytes);
        try {
            if (end > m_image.size()) m_image.resize(end, 0);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        std::memcpy(m_image.data() + m_llImagePos, data, size_t(bytes));
        m_llImagePos += bytes;
        return bytes;
    }
    if (!m_pFile || !m_pFile->IsOpened()) return 0;
    const size_t n = m_pFile->Write(data, size_t(bytes));
    return int64_t(n);
}

bool ovxmmFileHandling::streamSeek(int64_t position)
{
    if (position < 0) return false;
    if (m_bImageOpen) {
        m_llImagePos = position;
        return true;
    }
    if (!m_pFile || !m_pFile->IsOpened()) return false;
    return m_pFile->Seek(wxFileOffset(position)) == wxFileOffset(position);
}

int64_t ovxmmFileHandling::streamTell() const
{
    if (m_bImageOpen) return m_llImagePos;
    if (!m_pFile || !m_pFile->IsOpened()) return 0;
    const wxFileOffset at = m_pFile->Tell();
    return at == wxInvalidOffset ? 0 : int64_t(at);
}

int64_t ovxmmFileHandling::streamLength() const
{
    if (m_bImageOpen) return int64_t(m_image.size());
    if (!m_pFile || !m_pFile->IsOpened()) return 0;
    const wxFileOffset length = m_pFile->Length();
    return length == wxInvalidOffset ? 0 : int64_t(length);
}

bool ovxmmFileHandling::writeOrRewind(const void* data, int64_t bytes)
{
    const int64_t start = streamTell();
    const int64_t written = streamWrite(data, bytes);
    if (written == bytes) return true;
    streamSeek(start);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Ids and the current chunk

const uint8_t* ovxmmFileHandling::idOf(int32_t index) const
{
    if (index == OVX_CHUNK_FORM) return m_formId;
    return tableId(m_iFileKind, index);
}

bool ovxmmFileHandling::idsMatch(const uint8_t* a, const uint8_t* b) const
{
    if (!a || !b) return false;
    const size_t n = size_t(getSizeofMMID());
    if (std::memcmp(a, b, n) == 0) return true;
    uint8_t ua[16], ub[16];
    std::memcpy(ua, a, n);
    std::memcpy(ub, b, n);
    for (int i = 0; i < 4; ++i) {
        ua[i] = upper(ua[i]);
        ub[i] = upper(ub[i]);
    }
    return std::memcmp(ua, ub, n) == 0;
}

const uint8_t* ovxmmFileHandling::currentId() const
{
    return isWave64() ? m_ckW64Current.guid : reinterpret_cast<const uint8_t*>(m_ckRiffCurrent.id);
}

bool ovxmmFileHandling::hasCurrentChunk() const
{
    if (isWave64()) {
        static const ovxW64ChunkHeader empty{};
        return std::memcmp(m_ckW64Current.guid, empty.guid, 16) != 0 || m_ckW64Current.size != 0;
    }
    return std::memcmp(m_ckRiffCurrent.id, "\0\0\0\0", 4) != 0 || m_ckRiffCurrent.size != 0;
}

void ovxmmFileHandling::clearCurrentChunk()
{
    m_ckRiffCurrent = {};
    m_ckW64Current = {};
}

int64_t ovxmmFileHandling::getChunkSize() const
{
    return isWave64() ? m_ckW64Current.size : int64_t(m_ckRiffCurrent.size);
}

int32_t ovxmmFileHandling::getChunkIndex(wxString* name)
{
    const uint8_t* id = currentId();
    if (name) *name = wxString::From8BitData(reinterpret_cast<const char*>(id), 4);
    for (int32_t i = 0; i < OVX_CHUNK_COUNT; ++i) {
        const uint8_t* entry = idOf(i);
        bool same = true;
        for (int b = 0; b < 4 && same; ++b) same = upper(id[b]) == upper(entry[b]);
        if (same) return i;
    }
    return -1;
}

const char* ovxmmFileHandling::getChunkName(const uint8_t* id)
{
    if (!id) id = currentId();
    if (id[0] == 0) {
        std::snprintf(m_chunkName, sizeof m_chunkName, "Unknown!");
    } else {
        std::memcpy(m_chunkName, id, 4);
        m_chunkName[4] = 0;
    }
    return m_chunkName;
}

uint32_t ovxmmFileHandling::getChunkId() const
{
    return le32(currentId());
}

// ---------------------------------------------------------------------------------------------
// Navigation

int32_t ovxmmFileHandling::alignFilePointer()
{
    const int64_t alignment = isWave64() ? 8 : 2;
    const int64_t position = streamTell();
    const int64_t remainder = position % alignment;
    if (remainder == 0) return 0;
    const auto pad = int32_t(alignment - remainder);
    if (m_bWriteMode) {
        static const uint8_t zeros[8] = {};
        if (!writeOrRewind(zeros, pad)) {
            trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Could not pad with zeroes, rewinding...");
            return 0;
        }
    } else {
        trace(__FILE__, __LINE__, OVX_LOG_WARNING, "File pointer is not aligned. Jumping forward %d bytes", pad);
        streamSeek(position + pad);
    }
    return pad;
}

bool ovxmmFileHandling::skipChunk()
{
    if (m_bFailed) return false;
    if (!hasCurrentChunk()) return true;
    if (!streamSeek(m_llChunkEnd) || streamTell() != m_llChunkEnd) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Could not seek to end of chunk");
        m_bFailed = true;
    }
    clearCurrentChunk();
    return !m_bFailed;
}

bool ovxmmFileHandling::enterNextChunk()
{
    if (!skipChunk() || m_bFailed) return false;
    alignFilePointer();

    const int64_t position = streamTell();
    if (position >= m_llParentEnd) {
        trace(__FILE__, __LINE__, OVX_LOG_STATUS, "Reached end of parent chunk");
        if (position < m_llFileLength)
            trace(__FILE__, __LINE__, OVX_LOG_STATUS, "We have NOT reached the end of FILE so there lies data unread");
        else
            trace(__FILE__, __LINE__, OVX_LOG_STATUS, "We have read all data in the file");
        return false;
    }

    clearCurrentChunk();
    uint8_t header[24] = {};
    const int32_t headerBytes = getSizeofMMSUBCHUNKHEADER();
    if (streamRead(header, headerBytes) != headerBytes) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Could not enter chunk. May have reached end of file");
        return false;
    }

    int64_t size;
    if (isWave64()) {
        const uint64_t claimed = le64(header + 16);
        // Shorter than its own header (a negative payload), or so large that the chunk's end
        // could not even be computed.
        if (claimed < 24 || claimed - 24 > kMaxW64Size) {
            m_bFailed = true;
            trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Invalid chunk length");
            return false;
        }
        size = int64_t(claimed - 24);
    } else {
        size = le32(header + 4);
    }
    for (int i = 0; i < 4; ++i) {
        if (!isIdByte(header[i])) {
            m_bFailed = true;
            trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Invalid chunk id");
            return false;
        }
    }

    if (isWave64()) {
        std::memcpy(m_ckW64Current.guid, header, 16);
        m_ckW64Current.size = size;
    } else {
        std::memcpy(m_ckRiffCurrent.id, header, 4);
        m_ckRiffCurrent.size = uint32_t(size);
    }
    m_llChunkDataStart = streamTell();
    m_llChunkHeaderStart = m_llChunkDataStart - headerBytes;
    m_llChunkEnd = m_llChunkDataStart + size;
    return true;
}

bool ovxmmFileHandling::findChunk(const uint8_t* id)
{
    if (!id) return false;
    trace(__FILE__, __LINE__, OVX_LOG_VERBOSE, "Trying to find chunk \"%s\"", getChunkName(id));
    uint8_t wanted[16];
    std::memcpy(wanted, id, size_t(getSizeofMMID()));   // the caller's id may be our own name buffer
    for (;;) {
        if (!enterNextChunk()) {
            trace(__FILE__, __LINE__, OVX_LOG_WARNING, "Chunk not found...");
            return false;
        }
        if (idsMatch(currentId(), wanted)) {
            trace(__FILE__, __LINE__, OVX_LOG_STATUS, "Chunk found!");
            return true;
        }
    }
}

bool ovxmmFileHandling::findChunk(int32_t index)
{
    return findChunk(idOf(index));
}

int64_t ovxmmFileHandling::findChunkPosition(int32_t index)
{
    return findChunk(index) ? streamTell() : -1;
}

bool ovxmmFileHandling::readNextChunk(uint8_t*& data, int32_t& length, int32_t& index)
{
    data = nullptr;
    length = 0;
    index = -1;
    if (!isOpen() || !encodingKnown() || !enterNextChunk()) return false;

    wxString name;
    index = getChunkIndex(&name);
    if (index == -1) {
        // Not ours to read: passed over whatever size it claims; the next step skips it.
        trace(__FILE__, __LINE__, OVX_LOG_WARNING, "Unknown chunk \"%s\"", getChunkName());
        return true;
    }
    const int64_t size = getChunkSize();
    const int64_t available = std::max<int64_t>(0, streamLength() - m_llChunkDataStart);
    if (size > available || size > INT32_MAX) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Chunk \"%s\" claims %lld bytes, the file holds %lld",
              getChunkName(), static_cast<long long>(size), static_cast<long long>(available));
        index = -1;
        return false;
    }
    auto* bytes = new (std::nothrow) uint8_t[size_t(std::max<int64_t>(size, 1))];
    if (!bytes || streamRead(bytes, size) != size) {
        delete[] bytes;
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Could not read chunk \"%s\"", getChunkName());
        return false;
    }
    if ((index == OVX_CHUNK_DATA || index == OVX_CHUNK_EDAT) && m_iEncoding != 0)
        scramble(bytes, size, encodingKey(m_iEncoding));
    data = bytes;
    length = int32_t(size);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

bool ovxmmFileHandling::getDataEncoding(int32_t& number, wxString& text)
{
    number = 0;
    text.clear();
    reopen();

    bool found = false;
    if (findChunk(OVX_CHUNK_OVXE)) {
        found = true;
        const int64_t available = std::max<int64_t>(0, streamLength() - m_llChunkDataStart);
        const int64_t size = std::min({getChunkSize(), available, kMaxEncodingPayload});
        std::vector<uint8_t> payload(size_t(std::max<int64_t>(size, 0)));
        const int64_t got = streamRead(payload.data(), int64_t(payload.size()));
        payload.resize(size_t(std::max<int64_t>(got, 0)));

        // Leading decimal digits; a value beyond the table stays beyond it (no overflow).
        int64_t value = 0;
        for (uint8_t c : payload) {
            if (c < '0' || c > '9') break;
            value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
        }
        number = int32_t(value);
        if (number < 1) {
            const auto end = std::find(payload.begin(), payload.end(), uint8_t(0));
            const std::string raw(payload.begin(), end);
            text = ovxTextFromBytes(raw);
        }
        trace(__FILE__, __LINE__, OVX_LOG_STATUS, "The file is using ovx data encoding: Integer = %d, String = %s",
              number, narrow(text).c_str());
    } else {
        trace(__FILE__, __LINE__, OVX_LOG_STATUS, "The file is not using ovx data encoding");
    }
    reopen();
    return found;
}

void ovxmmFileHandling::readFormat()
{
    if (m_bFailed) return;
    if (m_iChannels != 0 && m_iSampleRate != 0 && m_llLengthInFrames != 0) return;
    if (!reopen()) return;

    if (findChunk(OVX_CHUNK_FMT)) {
        if (getChunkSize() < 16) {
            trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Format chunk of %lld bytes is too short",
                  static_cast<long long>(getChunkSize()));
            m_bFailed = true;
            return;
        }
        uint8_t fmt[16] = {};
        streamRead(fmt, 16);   // bytes the file does not hold count as 0
        m_iFormatTag = int16_t(le16(fmt));
        m_iChannels = int16_t(le16(fmt + 2));
        const uint32_t rate = le32(fmt + 4);
        m_iSampleRate = rate > uint32_t(INT32_MAX) ? 0 : int32_t(rate);
        m_iBitsPerSample = int16_t(le16(fmt + 14));
    }

    if (findChunk(OVX_CHUNK_DATA)) {
        // Samples occupy whole bytes: 20- and 22-bit samples take three.
        const int64_t frameBytes = int64_t((m_iBitsPerSample + 7) / 8) * m_iChannels;
        const bool framed = m_iBitsPerSample > 0 && m_iChannels > 0 && frameBytes > 0;
        m_llLengthInFrames = framed ? getChunkSize() / frameBytes : 0;
        const int64_t held = std::clamp<int64_t>(streamLength() - m_llChunkDataStart, 0, getChunkSize());
        m_llFramesHeld = framed ? held / frameBytes : 0;
    }
}

// The format getters read the format first; a failed file answers 0.
template <typename T>
T ovxmmFileHandling::formatField(const T& field)
{
    if (m_bFailed) return 0;
    readFormat();
    return m_bFailed ? 0 : field;
}

int32_t ovxmmFileHandling::getChannels() { return formatField(m_iChannels); }
int32_t ovxmmFileHandling::getSampleRate() { return formatField(m_iSampleRate); }
int64_t ovxmmFileHandling::getLengthInFrames() { return formatField(m_llLengthInFrames); }
int32_t ovxmmFileHandling::getBitsPerSample() { return formatField(m_iBitsPerSample); }
int32_t ovxmmFileHandling::getFormatTag() { return formatField(m_iFormatTag); }
int64_t ovxmmFileHandling::getFramesHeld() { return formatField(m_llFramesHeld); }
bool ovxmmFileHandling::readsSampleFormat()
{
    readFormat();
    return !m_bFailed && sourceFormatCode() != 0;
}

int32_t ovxmmFileHandling::sourceFormatCode() const
{
    if (m_iFormatTag == 1) {
        switch (m_iBitsPerSample) {
        // 8-bit WAVE samples are unsigned around 128; readFloatSamples turns them into signed
        // bytes around 0 (the top bit flipped) and reads those.
        case 8: return OVX_SAMPLES_S8;
        case 16: return OVX_SAMPLES_S16;
        case 20: return OVX_SAMPLES_S20;
        case 22: return OVX_SAMPLES_S22;
        case 24: return OVX_SAMPLES_S24;
        case 32: return OVX_SAMPLES_S32;
        default: return 0;
        }
    }
    if (m_iFormatTag == 3) {
        if (m_iBitsPerSample == 32) return OVX_SAMPLES_FLOAT;
        if (m_iBitsPerSample == 64) return OVX_SAMPLES_DOUBLE;
    }
    return 0;
}

float* ovxmmFileHandling::readFloatSamples(int32_t maxFrames, int32_t* frames, int32_t chunkIndex)
{
    int32_t dummy = 0;
    int32_t& outFrames = frames ? *frames : dummy;
    outFrames = 0;
    if (m_bFailed || !encodingKnown()) return nullptr;
    readFormat();
    if (m_bFailed || m_llLengthInFrames == 0) return nullptr;

    if (!reopen() || !findChunk(chunkIndex)) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Could not find chunk");
        return nullptr;
    }
    const int32_t code = sourceFormatCode();
    if (code == 0) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Wrong m_iFormatTag, %d, %d bps", m_iFormatTag, m_iBitsPerSample);
        return nullptr;
    }
    if (maxFrames < 1) return nullptr;

    const int32_t frameCount = int32_t(std::min<int64_t>(maxFrames, m_llLengthInFrames));
    const int64_t byteCount = int64_t(m_iChannels) * ovxDitherSamples::bytesPerSample(code) * frameCount;
    // Read no further than the chunk, and only what the file really holds.
    const int64_t available = std::clamp<int64_t>(streamLength() - m_llChunkDataStart, 0, getChunkSize());
    if (available < byteCount) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Read %lld of %lld bytes of data", static_cast<long long>(available),
              static_cast<long long>(byteCount));
        return nullptr;
    }

    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[size_t(byteCount)]);
    std::unique_ptr<float[]> samples(new (std::nothrow) float[size_t(frameCount) * size_t(m_iChannels)]);
    if (!raw || !samples) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Out of memory for %d frames", frameCount);
        return nullptr;
    }
    const int64_t got = streamRead(raw.get(), byteCount);
    if (got != byteCount) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Read %lld of %lld bytes of data", static_cast<long long>(got),
              static_cast<long long>(byteCount));
        return nullptr;
    }
    if (m_iEncoding != 0) scramble(raw.get(), byteCount, encodingKey(m_iEncoding));
    if (code == OVX_SAMPLES_S8) scramble(raw.get(), byteCount, kUnsignedByteCentre);

    ovxDitherSamples converter(code, OVX_SAMPLES_FLOAT);
    if (!converter.convert(raw.get(), samples.get(), frameCount, m_iChannels)) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Could not convert %d channels of format %d", m_iChannels, code);
        return nullptr;
    }
    // A damaged file must not hand the convolvers values that poison everything behind them.
    int64_t repaired = 0;
    for (size_t i = 0, n = size_t(frameCount) * size_t(m_iChannels); i < n; ++i) {
        if (!std::isfinite(samples[i])) {
            samples[i] = 0.0f;
            ++repaired;
        }
    }
    if (repaired > 0)
        trace(__FILE__, __LINE__, OVX_LOG_WARNING, "%lld samples were not finite numbers and became 0",
              static_cast<long long>(repaired));
    outFrames = frameCount;
    return samples.release();
}

// ---------------------------------------------------------------------------------------------
// Writing

bool ovxmmFileHandling::create(const wxString& name)
{
    close();
    m_iEncoding = 0;
    m_bFailed = true;
    m_strEncoding.clear();
    m_strFileName = name;
    const std::string fileName = narrow(name);
    trace(__FILE__, __LINE__, OVX_LOG_VERBOSE, "Creating file %s", fileName.c_str());

    // The temporary file that replaces the target on close proves at once that we can write there.
    auto writer = std::make_unique<ovxSafeFileWriter>();
    if (wxDirExists(name) || !writer->open(name)) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Could not create %s", fileName.c_str());
        return false;
    }
    m_pWriter = std::move(writer);
    m_image.clear();
    m_llImagePos = 0;
    m_bImageOpen = true;
    m_bWriteMode = true;
    m_llFileLength = 0;
    clearCurrentChunk();

    if (!writeChunk(idOf(OVX_CHUNK_RIFF), idOf(OVX_CHUNK_WAVE), getSizeofMMID(), OVX_CHUNK_RIFF)) {
        m_pWriter.reset();
        m_image.clear();
        m_bImageOpen = false;
        return false;
    }
    m_bFailed = false;
    return true;
}

bool ovxmmFileHandling::beginChunk(const uint8_t* id, int64_t size)
{
    if (!hasStream()) {
        m_bFailed = true;
        return false;
    }
    if (!id || size < 0 || (!isWave64() && size > int64_t(UINT32_MAX))) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Cannot begin a chunk of %lld bytes", static_cast<long long>(size));
        return writeFailed();
    }
    uint8_t header[24] = {};
    const int32_t headerBytes = getSizeofMMSUBCHUNKHEADER();
    if (isWave64()) {
        std::memcpy(header, id, 16);
        putLe64(header + 16, uint64_t(size + 24));
    } else {
        std::memcpy(header, id, 4);
        putLe32(header + 4, uint32_t(size));
    }
    const int64_t alignment = isWave64() ? 8 : 2;
    if (streamTell() % alignment != 0) alignFilePointer();
    m_llChunkHeaderStart = streamTell();
    if (!writeOrRewind(header, headerBytes)) return writeFailed();
    m_llChunkDataStart = streamTell();
    if (isWave64()) {
        std::memcpy(m_ckW64Current.guid, header, 16);
        m_ckW64Current.size = size;
    } else {
        std::memcpy(m_ckRiffCurrent.id, header, 4);
        m_ckRiffCurrent.size = uint32_t(size);
    }
    return true;
}

bool ovxmmFileHandling::beginChunk(int32_t index, int64_t size)
{
    return beginChunk(idOf(index), size);
}

bool ovxmmFileHandling::writeChunkPayload(const void* data, int64_t length, int32_t index)
{
    if (length <= 0) return length == 0 || writeFailed();
    if (!data) return writeFailed();
    if ((index == OVX_CHUNK_DATA || index == OVX_CHUNK_EDAT) && m_iEncoding != 0) {
        const uint8_t key = encodingKey(m_iEncoding);
        const int64_t start = streamTell();
        const auto* in = static_cast<const uint8_t*>(data);
        uint8_t piece[4096];
        for (int64_t done = 0; done < length;) {
            const int64_t n = std::min<int64_t>(length - done, sizeof piece);
            std::memcpy(piece, in + done, size_t(n));
            scramble(piece, n, key);
            if (streamWrite(piece, n) != n) {
                streamSeek(start);
                return writeFailed();
            }
            done += n;
        }
        return true;
    }
    return writeOrRewind(data, length) || writeFailed();
}

bool ovxmmFileHandling::endChunk()
{
    if (!hasStream() || !hasCurrentChunk()) return false;
    const int64_t size = streamTell() - m_llChunkDataStart;
    alignFilePointer();
    const int64_t resume = streamTell();
    uint8_t id[16];
    std::memcpy(id, currentId(), size_t(getSizeofMMID()));
    streamSeek(m_llChunkHeaderStart);
    const bool ok = beginChunk(id, size);
    streamSeek(resume);
    trace(__FILE__, __LINE__, OVX_LOG_VERBOSE, "Done with chunk \"%s\" (%lld bytes)", getChunkName(id),
          static_cast<long long>(size));
    return ok;
}

bool ovxmmFileHandling::writeChunk(const uint8_t* id, const void* data, int64_t length, int32_t index)
{
    if (!id) return writeFailed();
    trace(__FILE__, __LINE__, OVX_LOG_VERBOSE, "Writing complete chunk \"%s\" (%lld bytes)", getChunkName(id),
          static_cast<long long>(length));
    if (!beginChunk(id, length) || !writeChunkPayload(data, length, index)) return writeFailed();
    return endChunk() || writeFailed();
}

bool ovxmmFileHandling::writeFailed()
{
    if (m_bImageOpen) m_bWriteFailed = true;
    return false;
}

bool ovxmmFileHandling::writeChunk(int32_t index, const void* data, int64_t length)
{
    return writeChunk(idOf(index), data, length, index);
}

bool ovxmmFileHandling::writeFloatWave(const float* samples, int32_t frames, int32_t channels, int32_t sampleRate)
{
    if (!hasStream()) return false;
    if (frames < 0 || channels < 1 || channels > 32767 || sampleRate < 1 || (frames > 0 && !samples)) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Cannot write %d frames of %d channels at %d Hz", frames, channels,
              sampleRate);
        return writeFailed();
    }
    const int64_t dataBytes = int64_t(frames) * 4 * channels;
    const uint64_t byteRate = uint64_t(sampleRate) * uint64_t(channels) * 4;
    if ((!isWave64() && dataBytes > int64_t(UINT32_MAX) - 64) || byteRate > UINT32_MAX) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "%lld bytes of samples do not fit the file",
              static_cast<long long>(dataBytes));
        return writeFailed();
    }

    uint8_t fmt[16];
    putLe16(fmt, 3);
    putLe16(fmt + 2, uint16_t(channels));
    putLe32(fmt + 4, uint32_t(sampleRate));
    putLe32(fmt + 8, uint32_t(byteRate));
    putLe16(fmt + 12, uint16_t(channels * 4));
    putLe16(fmt + 14, 32);
    if (!writeChunk(idOf(OVX_CHUNK_FMT), fmt, 16, OVX_CHUNK_FMT)) return false;
    if (!beginChunk(OVX_CHUNK_DATA, dataBytes)) return writeFailed();
    const bool written = writeChunkPayload(samples, dataBytes, OVX_CHUNK_DATA);
    return (endChunk() && written) || writeFailed();
}

bool ovxmmFileHandling::setDataEncoding(int32_t number, const wxString& text)
{
    if (number < 0 || number >= kEncodingCount) {
        trace(__FILE__, __LINE__, OVX_LOG_ERROR, "There is no data encoding %d", number);
        return false;
    }
    m_iEncoding = number;
    m_strEncoding = text;
    char field[kEncodingFieldBytes] = {};
    if (number != 0) {
        std::snprintf(field, sizeof field, "%d", number);
    } else {
        if (text.empty()) return true;
        const std::string bytes = narrow(text);
        std::memcpy(field, bytes.data(), std::min(bytes.size(), sizeof field - 1));
    }
    return writeChunk(idOf(OVX_CHUNK_OVXE), field, kEncodingFieldBytes, OVX_CHUNK_OVXE);
}

bool ovxmmFileHandling::rewriteChunk(const uint8_t* id, const void* data, int32_t index)
{
    const int64_t resume = streamTell();
    streamSeek(isWave64() ? 40 : 12);
    clearCurrentChunk();
    m_llParentEnd = m_llFileLength = streamLength();

    bool ok = false;
    if (findChunk(id)) {
        const int64_t size = getChunkSize();
        if (isMemoryBlockValid(data, size))
            ok = writeChunkPayload(data, size, index);
        else
            trace(__FILE__, __LINE__, OVX_LOG_BUG, "Chunk payload to be re-written is not 100%% readble");
    } else {
        trace(__FILE__, __LINE__, OVX_LOG_BUG, "Chunk to be re-written was not found in file");
    }
    streamSeek(resume);
    return ok;
}

bool ovxmmFileHandling::rewriteChunk(int32_t index, const void* data)
{
    return rewriteChunk(idOf(index), data, index);
}

bool ovxmmFileHandling::repairTruncatedChunk()
{
    const int64_t missing = m_llChunkEnd - m_llFileLength;
    if (missing <= 0) return true;
    trace(__FILE__, __LINE__, OVX_LOG_WARNING, "Unexpected end of file. Chunk \"%s\" may be corrupt. (%lld bytes are missing)",
          getChunkName(), static_cast<long long>(missing));
    if (isWave64())
        m_ckW64Current.size -= missing;
    else
        m_ckRiffCurrent.size = uint32_t(int64_t(m_ckRiffCurrent.size) - missing);
    m_llChunkEnd -= missing;
    return false;
}

bool ovxmmFileHandling::deleteFile()
{
    trace(__FILE__, __LINE__, OVX_LOG_WARNING, "Deleting file %s", narrow(m_strFileName).c_str());
    close();
    return wxRemoveFile(m_strFileName);
}

bool isMemoryBlockValid(const void* block, int64_t length)
{
    OVX_SCOPE("isMemoryBlockValid");
    trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Testing memory block 0x%08lx (%lld bytes)",
          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(block)), static_cast<long long>(length));
    bool valid = block != nullptr;
    if (valid && length > 0) {
        // Let the kernel read the two bytes: a bad address gives EFAULT instead of a crash.
        const auto* p = static_cast<const uint8_t*>(block);
        uint8_t copy[2];
        iovec local{copy, 2};
        iovec remote[2] = {{const_cast<uint8_t*>(p), 1}, {const_cast<uint8_t*>(p + length - 1), 1}};
        valid = ::process_vm_readv(::getpid(), &local, 1, remote, 2, 0) == 2;
    }
    if (!valid) trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Memory block was not valid");
    return valid;
}
