#pragma once
// Chunk files of the RIFF family, read and written chunk by chunk: RIFF (four-character ids,
// 32-bit sizes, chunks on 2-byte boundaries) and Wave64 (16-byte GUID ids, 64-bit sizes that
// count their 24 header bytes, chunks on 8-byte boundaries). Impulse responses live in such files.
//
// One object works on one file, on one thread at a time; nothing here is for the audio thread.
// A reading object reads through an ovxFile, opened once: every later pass over the file starts
// again on that file, even when another file has since taken its name or the name is gone.
// A writing object builds the file in memory and replaces the target through the safe writer
// when it closes, so a failed write never leaves a half-written file behind and is reported by
// close().

#include "ovxFile.h"
#include "ovxSafeWrite.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

enum ovxmmFileKind : int32_t {
    OVX_MMFILE_RIFF = 1,
    OVX_MMFILE_WAVE64 = 2,
    OVX_MMFILE_RIFF_ALT = 3,   // handled exactly as OVX_MMFILE_RIFF
};

// Indices into the chunk-id table; callers name chunks by these.
enum ovxmmChunkIndex : int32_t {
    OVX_CHUNK_RIFF = 0,    // outer chunk
    OVX_CHUNK_WAVE = 1,    // form type written by create()
    OVX_CHUNK_FMT = 2,
    OVX_CHUNK_FACT = 3,
    OVX_CHUNK_DATA = 4,    // sample payload, scrambled when the file's encoding number is not 0
    OVX_CHUNK_CART = 5,
    OVX_CHUNK_PSMK = 6,
    OVX_CHUNK_MEXT = 7,
    OVX_CHUNK_BEXT = 8,
    OVX_CHUNK_LIST = 9,
    OVX_CHUNK_FORM = 10,   // the form type of the file last opened by this object
    OVX_CHUNK_EDAT = 11,   // scrambled like "data"
    OVX_CHUNK_EKEY = 12,
    OVX_CHUNK_OVXE = 13,   // data-encoding number or text
    OVX_CHUNK_COUNT = 14,
};

struct ovxRiffChunkHeader
{
    char id[4];
    uint32_t size;
};

struct ovxW64ChunkHeader
{
    uint8_t guid[16];
    int64_t size;   // in memory without the 24 header bytes
};

class ovxmmFileHandling
{
public:
    // Entries of the data-encoding table: an encoding number n scrambles with entry n.
    static constexpr int32_t kEncodingCount = 8;
    // Room for the "ovxe" payload: the number in decimal, or a text, zero-filled.
    static constexpr int32_t kEncodingFieldBytes = 128;

    // Opens `name` for reading (with its encoding), or with `create` builds a new file there.
    // A file that cannot be opened for reading is explained in a box, unless `quiet`: for callers
    // that tell the user of their refusals themselves.
    ovxmmFileHandling(const wxString& name, int32_t kind, bool create, bool quiet = false);
    ~ovxmmFileHandling();
    ovxmmFileHandling(const ovxmmFileHandling&) = delete;
    ovxmmFileHandling& operator=(const ovxmmFileHandling&) = delete;

    // --- Life ---
    bool Open(const wxString& name, bool readEncoding);
    // Writing: patches the outer size and replaces the file on disk; false when that failed.
    // Reading: closes the file (always true).
    bool close();
    bool isOpen() const;

    // --- Reading ---
    int32_t getChannels();
    int32_t getSampleRate();
    int64_t getLengthInFrames();
    int32_t getBitsPerSample();
    int32_t getFormatTag();
    // Frames of the "data" chunk that the file really holds: fewer than getLengthInFrames when
    // the chunk claims more bytes than follow it (a file cut short).
    int64_t getFramesHeld();
    // True when readFloatSamples reads the file's sample format (format tag and bits).
    bool readsSampleFormat();
    // Up to maxFrames frames of a chunk as interleaved floats in a new[] array (caller frees with
    // delete[]); *frames receives the count. Null with 0 frames on every failure.
    float* readFloatSamples(int32_t maxFrames, int32_t* frames, int32_t chunkIndex);
    // True when the file has an "ovxe" chunk; reopens the file and leaves it behind the form type.
    bool getDataEncoding(int32_t& number, wxString& text);
    int32_t getEncodingNumber() const { return m_iEncoding; }
    const wxString& getEncodingText() const { return m_strEncoding; }

    // Navigation. An id is getSizeofMMID() bytes (four characters or a GUID).
    bool findChunk(const uint8_t* id);
    bool findChunk(int32_t index);
    int64_t findChunkPosition(int32_t index);
    bool enterNextChunk();
    bool skipChunk();
    int32_t alignFilePointer();
    // The next chunk's payload in a new[] array; an unknown chunk gives null data and length 0.
    bool readNextChunk(uint8_t*& data, int32_t& length, int32_t& index);
    // Table index of the current chunk's id (-1 when unknown); its four bytes go to *name.
    int32_t getChunkIndex(wxString* name = nullptr);
    // The first four bytes of `id` (of the current chunk's id when null) as text; "Unknown!" for
    // an empty id. Valid until the next call on this object.
    const char* getChunkName(const uint8_t* id = nullptr);
    uint32_t getChunkId() const;
    // Bytes of the current chunk's payload, as held in memory.
    int64_t getChunkSize() const;

    int32_t getSizeofMMID() const { return isWave64() ? 16 : 4; }
    int32_t getSizeofMMSUBCHUNKHEADER() const { return isWave64() ? 24 : 8; }
    int32_t getFileKind() const { return m_iFileKind; }

    // --- Writing ---
    bool create(const wxString& name);
    bool beginChunk(const uint8_t* id, int64_t size);
    bool beginChunk(int32_t index, int64_t size);
    bool writeChunkPayload(const void* data, int64_t length, int32_t index);
    bool endChunk();
    bool writeChunk(const uint8_t* id, const void* data, int64_t length, int32_t index);
    bool writeChunk(int32_t index, const void* data, int64_t length);
    bool writeFloatWave(const float* samples, int32_t frames, int32_t channels, int32_t sampleRate);
    // Writes the "ovxe" chunk; later "data" and "edat" payloads are scrambled with `number`.
    // False for a number outside the table or when the chunk cannot be written.
    bool setDataEncoding(int32_t number, const wxString& text);
    bool rewriteChunk(const uint8_t* id, const void* data, int32_t index);
    bool rewriteChunk(int32_t index, const void* data);
    bool repairTruncatedChunk();
    bool deleteFile();

    // The table's id bytes of an entry for a kind (four characters or a GUID); null outside it.
    static const uint8_t* tableId(int32_t kind, int32_t index);
    // The byte that scrambles payloads under an encoding number (0 for numbers outside the table).
    static uint8_t encodingKey(int32_t number);

private:
    bool isWave64() const { return m_iFileKind == OVX_MMFILE_WAVE64; }
    const uint8_t* idOf(int32_t index) const;
    bool idsMatch(const uint8_t* a, const uint8_t* b) const;
    const uint8_t* currentId() const;
    bool hasCurrentChunk() const;
    void clearCurrentChunk();
    void readFormat();
    template <typename T>
    T formatField(const T& field);
    bool reopen();
    // Reads the outer header (and with readEncoding the encoding) from the start of the open file.
    bool readHeader(bool readEncoding);
    int32_t sourceFormatCode() const;
    bool encodingKnown() const { return m_iEncoding >= 0 && m_iEncoding < kEncodingCount; }

    // The byte stream: the open ovxFile when reading, the in-memory image when writing.
    bool hasStream() const;
    int64_t streamRead(void* buffer, int64_t bytes);
    int64_t streamWrite(const void* data, int64_t bytes);
    bool streamSeek(int64_t position);
    int64_t streamTell() const;
    int64_t streamLength() const;
    // Writes `bytes`; on a short write moves back by what was written. True when all were written.
    bool writeOrRewind(const void* data, int64_t bytes);
    // A write of the file being built failed: close() will not replace the file on disk. False.
    bool writeFailed();

    int64_t m_llFileLength = 0;
    wxString m_strFileName;
    std::unique_ptr<ovxFile> m_pFile;
    int32_t m_iFileKind = OVX_MMFILE_RIFF;
    bool m_bWriteMode = false;
    int32_t m_iEncoding = 0;
    wxString m_strEncoding;
    bool m_bFailed = true;
    bool m_bWriteFailed = false;   // a write into the image failed since create()
    bool m_bQuiet = false;
    ovxRiffChunkHeader m_ckRiffCurrent{};
    ovxW64ChunkHeader m_ckW64Current{};
    int64_t m_llChunkEnd = 0;
    int64_t m_llChunkHeaderStart = 0;
    int64_t m_llChunkDataStart = 0;
    ovxRiffChunkHeader m_ckRiffOuter{};
    ovxW64ChunkHeader m_ckW64Outer{};
    int64_t m_llParentEnd = 0;
    int32_t m_iChannels = 0;
    int32_t m_iSampleRate = 0;
    int64_t m_llLengthInFrames = 0;
    int64_t m_llFramesHeld = 0;
    int32_t m_iBitsPerSample = 0;
    int32_t m_iFormatTag = 0;

    // Per object rather than process-wide, so that two objects on two threads never share them.
    uint8_t m_formId[16] = {};     // entry OVX_CHUNK_FORM of the id table
    char m_chunkName[16] = {};     // the text getChunkName hands out

    // Writing: the file as built so far, and the temporary file that replaces the target.
    std::vector<uint8_t> m_image;
    int64_t m_llImagePos = 0;
    bool m_bImageOpen = false;
    std::unique_ptr<ovxSafeFileWriter> m_pWriter;
};

// True when the first and the last byte of the block can be read.
bool isMemoryBlockValid(const void* block, int64_t length);
