// The program chunk layout: the writer byte for byte, the parser's checks on damaged chunks.
#include "ovxPresetTestSupport.h"

#include <cfloat>
#include <chrono>
#include <random>

#include "ovxProgramChunk.h"

namespace
{
Bytes chunkHead(int32_t kind, float in, float out, const std::vector<PARAM_MAP_ENTRY>& map,
                int32_t storedCount = -12345)
{
    Bytes b = {'S', 'X', '2', 'a'};
    putLE32(b, kind);
    putLE32(b, 1);
    putFloat(b, in);
    putFloat(b, out);
    putLE32(b, 0);
    b.resize(56, 0);
    putLE32(b, 1);
    b.resize(72, 0);
    putLE32(b, storedCount == -12345 ? static_cast<int32_t>(map.size()) : storedCount);
    for (const PARAM_MAP_ENTRY& e : map)
    {
        putLE32(b, e.iModuleIndex);
        putLE32(b, e.iParameterId);
        putLE32(b, e.iStatus);
        putLE32(b, e.iData1);
    }
    return b;
}

void putRecord(Bytes& b, const std::string& name, const Bytes& blob, int32_t blobSize = -12345,
               int32_t length = -12345)
{
    const size_t at = b.size();
    b.resize(at + 32, 0);
    std::memcpy(b.data() + at, name.data(), std::min<size_t>(name.size(), 32));
    putLE32(b, blobSize == -12345 ? static_cast<int32_t>(blob.size()) : blobSize);
    putLE32(b, length == -12345 ? static_cast<int32_t>(blob.size()) : length);
    b.insert(b.end(), blob.begin(), blob.end());
}

ovxChunkCheck parse(const Bytes& b, ovxProgramChunkView& view)
{
    return ovxParseProgramChunk(b.data(), static_cast<int32_t>(b.size()), view);
}
}  // namespace

TEST(ProgramChunk, EmptyProgramIs76Bytes)
{
    const std::vector<ovxChunkModule> none;
    const std::vector<PARAM_MAP_ENTRY> noMap;
    ASSERT_EQ(ovxProgramChunkSize(0, none), 76u);
    Bytes out(76, 0xAA);
    ovxWriteProgramChunkHead(out.data(), "SX2a", -6.5f, 3.25f, false, noMap);
    EXPECT_EQ(out, chunkHead(11, -6.5f, 3.25f, {}));

    ovxWriteProgramChunkHead(out.data(), "SX2a", 0, 0, true, noMap);
    EXPECT_EQ(getLE32(out, 20), 2006);
}

TEST(ProgramChunk, WrittenChunkParsesBack)
{
    const std::vector<PARAM_MAP_ENTRY> map = {{-1, 28, 176, 7}, {0, 114, -1, -1}, {1, 5, 144, -1}};
    const Bytes blobA = pattern(44 + 12, 1), blobB = pattern(44 + 100, 2);
    const std::vector<ovxChunkModule> modules = {
        {"fx_volume", blobA.data(), static_cast<int32_t>(blobA.size())},
        {"a_name_that_is_longer_than_thirty_one_characters", blobB.data(),
         static_cast<int32_t>(blobB.size())},
    };
    const size_t size = ovxProgramChunkSize(map.size(), modules);
    ASSERT_EQ(size, 76u + 48u + (40u + 56u) + (40u + 144u));
    Bytes out(size, 0xAA);
    ovxWriteProgramChunkHead(out.data(), "SX2a", 1.5f, -2.5f, false, map);
    EXPECT_EQ(ovxWriteProgramChunkRecords(out.data(), 76 + 48, modules), size);

    Bytes expected = chunkHead(11, 1.5f, -2.5f, map);
    putRecord(expected, "fx_volume", blobA);
    putRecord(expected, "a_name_that_is_longer_than_thir", blobB);  // cut to 31 and terminated
    EXPECT_EQ(out, expected);

    ovxProgramChunkView view;
    ASSERT_EQ(parse(out, view), ovxChunkCheck::ok);
    EXPECT_EQ(view.kind, 11);
    EXPECT_EQ(view.inputLevelDb, 1.5f);
    EXPECT_EQ(view.outputLevelDb, -2.5f);
    ASSERT_EQ(view.map.size(), 3u);
    EXPECT_EQ(view.map[0].iModuleIndex, -1);
    EXPECT_EQ(view.map[2].iStatus, 144);
    ASSERT_EQ(view.records.size(), 2u);
    EXPECT_EQ(view.records[0].name, "fx_volume");
    EXPECT_EQ(Bytes(view.records[1].payload, view.records[1].payload + view.records[1].length), blobB);
    EXPECT_FALSE(view.records[1].overruns);
}

TEST(ProgramChunk, DamagedChunksAreRefusedWithoutReadingPastTheEnd)
{
    const Bytes blob = pattern(50, 3);
    Bytes good = chunkHead(11, 0, 0, {{0, 1, -1, -1}});
    putRecord(good, "fx_volume", blob);

    struct Case
    {
        const char* what;
        Bytes chunk;
        ovxChunkCheck expected;
    };
    auto with = [&](auto change) { Bytes b = good; change(b); return b; };
    const std::vector<Case> cases = {
        {"empty", {}, ovxChunkCheck::notAProgram},
        {"75 bytes", Bytes(good.begin(), good.begin() + 75), ovxChunkCheck::notAProgram},
        {"kind 12", with([](Bytes& b) { setLE32(b, 4, 12); }), ovxChunkCheck::notAProgram},
        {"kind -1", with([](Bytes& b) { setLE32(b, 4, -1); }), ovxChunkCheck::notAProgram},
        {"map count past the end", with([](Bytes& b) { setLE32(b, 72, 200); }), ovxChunkCheck::damaged},
        {"huge map count", with([](Bytes& b) { setLE32(b, 72, 0x7FFFFFFF); }), ovxChunkCheck::damaged},
        {"record head cut short", Bytes(good.begin(), good.begin() + 76 + 16 + 39), ovxChunkCheck::damaged},
        {"negative payload length", with([](Bytes& b) { setLE32(b, 92 + 36, -1); }), ovxChunkCheck::damaged},
        {"negative blob size", with([](Bytes& b) { setLE32(b, 92 + 32, -60); }), ovxChunkCheck::damaged},
        {"a second record cut in its head", with([](Bytes& b) { b.resize(b.size() + 20, 1); }), ovxChunkCheck::damaged},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ovxProgramChunkView view;
        // A copy of exactly the chunk's size, so a read past it would leave the allocation.
        const Bytes exact = c.chunk;
        EXPECT_EQ(ovxParseProgramChunk(exact.empty() ? nullptr : exact.data(),
                                       static_cast<int32_t>(exact.size()), view),
                  c.expected);
    }
}

TEST(ProgramChunk, RecoverableOddities)
{
    // A negative map count means no map; a last payload past the end is flagged and cut.
    Bytes b = chunkHead(10, 0, 0, {}, -5);
    putRecord(b, "first", pattern(20, 1));
    putRecord(b, "second", pattern(10, 2), 10, 0x7FFFFFF0);
    ovxProgramChunkView view;
    ASSERT_EQ(parse(b, view), ovxChunkCheck::ok);
    EXPECT_TRUE(view.map.empty());
    EXPECT_EQ(view.kind, 10);
    ASSERT_EQ(view.records.size(), 2u);
    EXPECT_FALSE(view.records[0].overruns);
    EXPECT_TRUE(view.records[1].overruns);
    EXPECT_EQ(view.records[1].length, 10);

    // A name field without a terminator is taken as its 32 bytes and no more.
    Bytes c = chunkHead(11, 0, 0, {});
    putRecord(c, std::string(32, 'z'), pattern(4, 4));
    ASSERT_EQ(parse(c, view), ovxChunkCheck::ok);
    EXPECT_EQ(view.records.at(0).name, std::string(32, 'z'));
}

TEST(ProgramChunk, RandomDamageNeverEscapesTheChunk)
{
    Bytes good = chunkHead(11, 0, 0, {{0, 1, -1, -1}, {1, 2, 176, 3}});
    putRecord(good, "fx_volume", pattern(60, 1));
    putRecord(good, "delay", pattern(90, 2));
    std::mt19937 random(1234);
    for (int round = 0; round < 5000; ++round)
    {
        Bytes b = good;
        const int flips = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < flips; ++i)
            b[4 + random() % (b.size() - 4)] = static_cast<uint8_t>(random());
        b.resize(random() % (b.size() + 1));
        ovxProgramChunkView view;
        if (parse(b, view) != ovxChunkCheck::ok)
            continue;
        for (const ovxChunkRecord& r : view.records)
        {
            ASSERT_GE(r.payload, b.data());
            ASSERT_GE(r.length, 0);
            ASSERT_LE(r.payload + r.length, b.data() + b.size());
        }
    }
}

// A record whose length field is damaged (too long, too short, 0, the largest value) is read up to
// where it really ends, and the records after it are read as records; a chunk as written parses as
// stored, also when a blob holds bytes that look like a record's head.
TEST(ProgramChunk, ADamagedLengthIsReadWhereTheRecordEnds)
{
    // The middle blob carries a well formed record head of its own, as a hosted plug-in's state can.
    Bytes middle = pattern(50, 2);
    Bytes inner;
    putRecord(inner, "fx_volume", pattern(4, 9));
    middle.insert(middle.begin() + 10, inner.begin(), inner.end());
    Bytes good = chunkHead(11, 0, 0, {});
    putRecord(good, "fx_volume", pattern(60, 1));
    const size_t second = good.size();
    putRecord(good, "delay", middle);
    const size_t third = good.size();
    putRecord(good, "reverb_2", pattern(30, 3));
    const int32_t middleSize = static_cast<int32_t>(middle.size());

    ovxProgramChunkView view;
    ASSERT_EQ(parse(good, view), ovxChunkCheck::ok);
    ASSERT_EQ(view.records.size(), 3u);
    for (const ovxChunkRecord& r : view.records)
        EXPECT_FALSE(r.realigned) << r.name;
    EXPECT_EQ(view.records[1].length, middleSize);

    struct Case
    {
        const char* what;
        size_t record;   // offset of the damaged record
        int32_t length;  // its stored length
        bool overruns;
    };
    const Case cases[] = {
        {"1 byte too long", second, middleSize + 1, false},
        {"too long by the last record", second, middleSize + 40 + 30, false},
        {"to the end and past it", second, middleSize + 40 + 30 + 7, true},
        {"1 byte short", second, middleSize - 1, false},
        {"short of the inner head", second, 10, false},
        {"0", second, 0, false},
        {"the largest value", second, 0x7FFFFFFF, true},
        {"the first, too long by the second", 76, 60 + 40 + middleSize, false},
        {"the last, 1 byte short", third, 29, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        setLE32(b, c.record + 36, c.length);
        ASSERT_EQ(parse(b, view), ovxChunkCheck::ok);
        ASSERT_EQ(view.records.size(), 3u);
        const std::vector<std::string> names = {view.records[0].name, view.records[1].name, view.records[2].name};
        EXPECT_EQ(names, (std::vector<std::string>{"fx_volume", "delay", "reverb_2"}));
        const std::vector<int32_t> lengths = {view.records[0].length, view.records[1].length, view.records[2].length};
        EXPECT_EQ(lengths, (std::vector<int32_t>{60, middleSize, 30}));
        for (size_t i = 0; i < 3; ++i)
        {
            const bool damaged = (i == 0 && c.record == 76) || (i == 1 && c.record == second) ||
                                 (i == 2 && c.record == third);
            EXPECT_EQ(view.records[i].realigned, damaged) << i;
            EXPECT_EQ(view.records[i].overruns, damaged && c.overruns) << i;
            if (damaged)
            {
                EXPECT_EQ(view.records[i].storedLength, c.length);
            }
        }
    }

    // The last record past the end is cut at the end, as before: nothing to read again after it.
    Bytes b = good;
    setLE32(b, third + 36, 31);
    ASSERT_EQ(parse(b, view), ovxChunkCheck::ok);
    ASSERT_EQ(view.records.size(), 3u);
    EXPECT_TRUE(view.records[2].overruns);
    EXPECT_FALSE(view.records[2].realigned);
    EXPECT_EQ(view.records[2].length, 30);
}

// A chunk made of many records with damaged lengths (a host's or a file's bytes gone bad, or made
// so) parses in time: what was learnt of a place while one record was looked for serves the next.
TEST(ProgramChunk, ManyDamagedLengthsParseInTime)
{
    Bytes b = chunkHead(11, 0, 0, {});
    constexpr int kRecords = 20000;
    for (int i = 0; i < kRecords; ++i)
        putRecord(b, "fx_volume", pattern(20, static_cast<uint8_t>(i)), 20, 21);
    const auto started = std::chrono::steady_clock::now();
    ovxProgramChunkView view;
    ASSERT_EQ(parse(b, view), ovxChunkCheck::ok);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(view.records.size(), static_cast<size_t>(kRecords));
    EXPECT_LT(seconds, 2.0);
}
