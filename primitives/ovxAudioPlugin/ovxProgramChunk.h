// The program chunk: the byte image of one program (levels, parameter map, and every module's
// catalogue name with its preset blob, in chain order). Little-endian; 76-byte header, 16 bytes
// per map entry, then records of a 40-byte head and the blob.
//
// Reading is two steps: the engine checks the tag, ovxParseProgramChunk checks every length
// against the end of the chunk without touching any engine state, and only then does the
// engine replace its chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ovxStockParameters.h"

constexpr int32_t OVX_CHUNK_HEADER_BYTES = 76;
constexpr int32_t OVX_CHUNK_MAP_ENTRY_BYTES = 16;
constexpr int32_t OVX_CHUNK_RECORD_HEAD_BYTES = 40;
constexpr int32_t OVX_CHUNK_NAME_BYTES = 32;    // catalogue name, zero-terminated
constexpr int32_t OVX_CHUNK_KIND_FILE = 10;     // module blobs without the output level
constexpr int32_t OVX_CHUNK_KIND_PROGRAM = 11;  // module blobs with the output level

// Header of a module blob of each kind.
constexpr int32_t ovxBlobHeadBytes(int32_t kind)
{
    return kind == OVX_CHUNK_KIND_FILE ? 8 : 44;
}

struct ovxChunkRecord
{
    std::string name;        // at most 32 characters, up to its terminator
    int32_t blobSize = 0;    // the blob size the writer recorded
    const uint8_t* payload = nullptr;
    int32_t length = 0;      // payload bytes inside the chunk
    bool overruns = false;   // the stored payload length runs past the end; payload is cut
    // The stored payload length did not end where the next record starts (or at the end of the
    // chunk), and the record was read up to where it really ends: `length` is what it holds,
    // `storedLength` what its head says.
    bool realigned = false;
    int32_t storedLength = 0;
};

struct ovxProgramChunkView
{
    int32_t kind = 0;
    float inputLevelDb = 0;   // as stored, not yet sanitised
    float outputLevelDb = 0;
    std::vector<PARAM_MAP_ENTRY> map;
    std::vector<ovxChunkRecord> records;
};

enum class ovxChunkCheck
{
    ok,
    notAProgram,  // too short for its header, or a kind other than 10 or 11
    damaged,      // a map block or record head past the end, or a negative length
};

// Parses a chunk whose tag was already accepted. `view` points into `bytes`. A record whose stored
// payload length overruns the end is kept, flagged, so the reader can reset that module. A record
// whose length field is damaged (it differs from the blob size the writer puts beside it, or it
// ends where no record starts) would swallow the records after it or cut its own blob: where the
// record really ends is looked for (at its blob size, at its stored length, then at the first
// place from which well-formed records run to the end of the chunk), the record is flagged as
// realigned and the records after it are read as records. Chunks as written parse as stored.
ovxChunkCheck ovxParseProgramChunk(const uint8_t* bytes, int32_t size, ovxProgramChunkView& view);

// One module as the writer stores it.
struct ovxChunkModule
{
    const char* name;
    const uint8_t* blob;
    int32_t blobSize;
};

// Exact size of a chunk with these map entries and modules.
size_t ovxProgramChunkSize(size_t mapEntries, const std::vector<ovxChunkModule>& modules);

// Writes the header and map block into `out` (at least 76 + 16 * map size bytes).
void ovxWriteProgramChunkHead(uint8_t* out, const char tag[4], float inputLevelDb,
                              float outputLevelDb, bool monoChain,
                              const std::vector<PARAM_MAP_ENTRY>& map);

// Writes the module records from `offset` on; returns the end offset.
size_t ovxWriteProgramChunkRecords(uint8_t* out, size_t offset,
                                   const std::vector<ovxChunkModule>& modules);
