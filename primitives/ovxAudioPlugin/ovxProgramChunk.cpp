#include "ovxProgramChunk.h"

#include <algorithm>
#include <cstring>

#include "ovxCrackers.h"

namespace
{
int32_t readInt(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);  // chunks are little-endian like the machines that run us
    return v;
}

float readFloat(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void writeInt(uint8_t* p, int32_t v)
{
    std::memcpy(p, &v, sizeof v);
}

void writeFloat(uint8_t* p, float v)
{
    std::memcpy(p, &v, sizeof v);
}
}  // namespace

ovxChunkCheck ovxParseProgramChunk(const uint8_t* bytes, int32_t size, ovxProgramChunkView& view)
{
    view = ovxProgramChunkView{};
    if (!bytes || size < OVX_CHUNK_HEADER_BYTES)
        return ovxChunkCheck::notAProgram;
    view.kind = readInt(bytes + 4);
    if (view.kind != OVX_CHUNK_KIND_FILE && view.kind != OVX_CHUNK_KIND_PROGRAM)
        return ovxChunkCheck::notAProgram;
    view.inputLevelDb = readFloat(bytes + 12);
    view.outputLevelDb = readFloat(bytes + 16);

    // 64-bit arithmetic throughout: no stored count or length can wrap an offset.
    const int64_t end = size;
    const int64_t entries = std::max<int32_t>(readInt(bytes + 72), 0);
    int64_t offset = OVX_CHUNK_HEADER_BYTES + OVX_CHUNK_MAP_ENTRY_BYTES * entries;
    if (offset > end)
        return ovxChunkCheck::damaged;
    view.map.reserve(static_cast<size_t>(entries));
    for (int64_t i = 0; i < entries; ++i)
    {
        const uint8_t* p = bytes + OVX_CHUNK_HEADER_BYTES + OVX_CHUNK_MAP_ENTRY_BYTES * i;
        view.map.push_back({readInt(p), readInt(p + 4), readInt(p + 8), readInt(p + 12)});
    }

    while (offset < end)
    {
        if (end - offset < OVX_CHUNK_RECORD_HEAD_BYTES)
            return ovxChunkCheck::damaged;
        const uint8_t* head = bytes + offset;
        ovxChunkRecord record;
        const char* name = reinterpret_cast<const char*>(head);
        record.name.assign(name, strnlen(name, OVX_CHUNK_NAME_BYTES));
        record.blobSize = readInt(head + 32);
        const int32_t length = readInt(head + 36);
        if (length < 0 || record.blobSize < 0)
            return ovxChunkCheck::damaged;
        record.payload = head + OVX_CHUNK_RECORD_HEAD_BYTES;
        const int64_t recordEnd = offset + OVX_CHUNK_RECORD_HEAD_BYTES + length;
        record.overruns = recordEnd > end;
        record.length = record.overruns
                            ? static_cast<int32_t>(end - offset - OVX_CHUNK_RECORD_HEAD_BYTES)
                            : length;
        view.records.push_back(std::move(record));
        offset = recordEnd;
    }
    return ovxChunkCheck::ok;
}

size_t ovxProgramChunkSize(size_t mapEntries, const std::vector<ovxChunkModule>& modules)
{
    size_t size = OVX_CHUNK_HEADER_BYTES + OVX_CHUNK_MAP_ENTRY_BYTES * mapEntries;
    for (const ovxChunkModule& module : modules)
        size += OVX_CHUNK_RECORD_HEAD_BYTES + static_cast<size_t>(module.blobSize);
    return size;
}

void ovxWriteProgramChunkHead(uint8_t* out, const char tag[4], float inputLevelDb,
                              float outputLevelDb, bool monoChain,
                              const std::vector<PARAM_MAP_ENTRY>& map)
{
    std::memset(out, 0, OVX_CHUNK_HEADER_BYTES);
    std::memcpy(out, tag, 4);
    writeInt(out + 4, OVX_CHUNK_KIND_PROGRAM);
    writeInt(out + 8, 1);
    writeFloat(out + 12, inputLevelDb);
    writeFloat(out + 16, outputLevelDb);
    writeInt(out + 20, monoChain ? ovxcRecordSwitch::kOn : 0);
    writeInt(out + 56, 1);
    writeInt(out + 72, static_cast<int32_t>(map.size()));
    uint8_t* p = out + OVX_CHUNK_HEADER_BYTES;
    for (const PARAM_MAP_ENTRY& entry : map)
    {
        writeInt(p, entry.iModuleIndex);
        writeInt(p + 4, entry.iParameterId);
        writeInt(p + 8, entry.iStatus);
        writeInt(p + 12, entry.iData1);
        p += OVX_CHUNK_MAP_ENTRY_BYTES;
    }
}

size_t ovxWriteProgramChunkRecords(uint8_t* out, size_t offset,
                                   const std::vector<ovxChunkModule>& modules)
{
    for (const ovxChunkModule& module : modules)
    {
        uint8_t* head = out + offset;
        std::memset(head, 0, OVX_CHUNK_NAME_BYTES);
        if (module.name)
            std::memcpy(head, module.name, strnlen(module.name, OVX_CHUNK_NAME_BYTES - 1));
        writeInt(head + 32, module.blobSize);
        writeInt(head + 36, module.blobSize);
        if (module.blobSize > 0)
            std::memcpy(head + OVX_CHUNK_RECORD_HEAD_BYTES, module.blob,
                        static_cast<size_t>(module.blobSize));
        offset += OVX_CHUNK_RECORD_HEAD_BYTES + static_cast<size_t>(module.blobSize);
    }
    return offset;
}
