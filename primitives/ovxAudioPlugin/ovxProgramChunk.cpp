#include "ovxProgramChunk.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

// A record head at `at` as the writer makes one: its 40 bytes inside the chunk, a name of
// printable characters ended by a zero and zeros after it, sizes that are not negative. An empty
// name (a module that gave none) only where asked: forty zero bytes inside a blob would pass.
bool wellFormedHead(const uint8_t* bytes, int64_t at, int64_t end, bool emptyName = false)
{
    if (end - at < OVX_CHUNK_RECORD_HEAD_BYTES)
        return false;
    const uint8_t* head = bytes + at;
    const size_t nameLength = strnlen(reinterpret_cast<const char*>(head), OVX_CHUNK_NAME_BYTES);
    if ((nameLength == 0 && !emptyName) || nameLength == static_cast<size_t>(OVX_CHUNK_NAME_BYTES))
        return false;
    for (size_t i = 0; i < nameLength; ++i)
        if (head[i] <= 0x20 || head[i] >= 0x7F)
            return false;
    for (size_t i = nameLength; i < static_cast<size_t>(OVX_CHUNK_NAME_BYTES); ++i)
        if (head[i] != 0)
            return false;
    return readInt(head + 32) >= 0 && readInt(head + 36) >= 0;
}

// Whether the record at `at` ends as the writer ends it: its length equal to its blob size, and
// at the end of the chunk or at the head of another record.
bool endsWhereRecordsGoOn(const uint8_t* bytes, int64_t at, int64_t end)
{
    const int32_t length = readInt(bytes + at + 36);
    if (readInt(bytes + at + 32) != length)
        return false;
    const int64_t next = at + OVX_CHUNK_RECORD_HEAD_BYTES + length;
    return next == end || (next < end && wellFormedHead(bytes, next, end, true));
}

// Looks for where damaged records really end. What it learns of a position (whether records as the
// writer makes them run from there to the end, and from which position on no place does) is kept,
// so every byte is looked at a bounded number of times however many records are damaged: a chunk
// made of damaged records parses in time proportional to its size.
class RecordEnds
{
public:
    RecordEnds(const uint8_t* bytes, int64_t end) : m_bytes(bytes), m_end(end), m_noneFrom(end) {}

    // Where the damaged record at `at` really ends: after its blob size or its stored length when
    // well formed records run from there to the end (in that order), else the first place inside
    // what it holds from which they do. Failing those, after its blob size or its stored length
    // where a well formed head starts (a later record may be damaged too). -1 when there is no
    // such place: the record is taken as stored.
    int64_t realEndOf(int64_t at)
    {
        const int64_t payload = at + OVX_CHUNK_RECORD_HEAD_BYTES;
        const int64_t candidates[] = {payload + readInt(m_bytes + at + 32), payload + readInt(m_bytes + at + 36)};
        for (int64_t candidate : candidates)
            if (candidate <= m_end && wellFormedFrom(candidate))
                return candidate;
        for (int64_t candidate = payload; candidate < m_noneFrom; ++candidate)
            if (wellFormedFrom(candidate))
                return candidate;
        m_noneFrom = std::min(m_noneFrom, payload);
        for (int64_t candidate : candidates)
            if (candidate < m_end && wellFormedHead(m_bytes, candidate, m_end))
                return candidate;
        return -1;
    }

private:
    // Whether the records from `at` on are all as the writer makes them, each length equal to its
    // blob size, and the last ends exactly at the end of the chunk.
    bool wellFormedFrom(int64_t at)
    {
        if (m_known.empty())
            m_known.assign(static_cast<size_t>(m_end), 0);
        std::vector<int64_t> walked;
        bool result = false;
        for (int64_t p = at;;)
        {
            if (p >= m_end)
            {
                result = p == m_end;
                break;
            }
            if (m_known[static_cast<size_t>(p)] != 0)
            {
                result = m_known[static_cast<size_t>(p)] > 0;
                break;
            }
            walked.push_back(p);
            if (!wellFormedHead(m_bytes, p, m_end))
                break;
            const int32_t length = readInt(m_bytes + p + 36);
            if (readInt(m_bytes + p + 32) != length)
                break;
            p += OVX_CHUNK_RECORD_HEAD_BYTES + length;
        }
        for (int64_t p : walked)
            m_known[static_cast<size_t>(p)] = result ? 1 : -1;
        return result;
    }

    const uint8_t* m_bytes;
    int64_t m_end;
    int64_t m_noneFrom;           // no position from here to the end starts well formed records
    std::vector<int8_t> m_known;  // per position: 1 they run to the end from there, -1 not, 0 not asked
};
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

    RecordEnds ends(bytes, end);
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
        record.storedLength = length;
        record.payload = head + OVX_CHUNK_RECORD_HEAD_BYTES;
        const int64_t recordEnd = offset + OVX_CHUNK_RECORD_HEAD_BYTES + length;
        record.overruns = recordEnd > end;
        int64_t next = recordEnd;
        if (!endsWhereRecordsGoOn(bytes, offset, end))
        {
            // A last record that runs past the end stays as it was: cut at the end and flagged.
            const int64_t found = ends.realEndOf(offset);
            if (found >= 0 && found != recordEnd && !(record.overruns && found == end))
            {
                record.realigned = true;
                next = found;
            }
        }
        record.length = static_cast<int32_t>(std::min(next, end) - offset - OVX_CHUNK_RECORD_HEAD_BYTES);
        view.records.push_back(std::move(record));
        offset = next;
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
