// The preferences store: the file byte for byte, the accessors' rules and damaged files.
#include "ovxPref.h"
#include "../ovxAudioPlugin/engine/ovxTestModules.h"   // ovxTraceCapture
#include "ovxFileSizeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace ovxPrefLayout;

namespace
{
using Bytes = std::vector<uint8_t>;

// A path that cannot be opened gives an empty result and no error, so a missing file shows up as a
// mismatch in the calling test.
Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The top byte is widened to uint32_t because shifting a value of 128 or more by 24 would leave
// the range of int. There is no bounds check: at + 3 must lie inside the vector.
int32_t le32(const Bytes& b, std::size_t at)
{
    return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                (static_cast<uint32_t>(b[at + 3]) << 24));
}

void putLe32(Bytes& b, std::size_t at, int32_t v)
{
    // Shifting the unsigned form keeps negative values well defined: -4 is stored as FC FF FF FF.
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Gives each test its own temporary folder. m_file names a file in it that does not exist yet, so
// a test that needs a file to load writes it first.
class PrefFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Static, so the first test starts the toolkit and it stays up until the program ends.
        static wxInitializer toolkit;   // files and logging; no windows
        std::string pattern = (fs::temp_directory_path() / "ovxprefXXXXXX").string();
        // mkdtemp() writes the real folder name over the X's in place, so it needs a writable
        // string, and pattern holds the finished path afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_file = m_dir / "preferences.dat";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    wxString file() const { return wxString::FromUTF8(m_file.string()); }

    // A file written by the store itself holding the given integers, in order.
    Bytes fileWithInts(const std::vector<std::pair<const char*, int>>& values)
    {
        // This store has no file name, so it leaves nothing on disk when it is destroyed; the
        // caller gets the bytes to alter and write.
        ovxPref pref;
        for (const auto& [name, value] : values)
            pref.setInt(name, value);
        return pref.serialize();
    }

    fs::path m_dir;
    fs::path m_file;
};
}   // namespace

TEST_F(PrefFile, OneIntegerRecordIsTheDocumentedBlockByteForByte)
{
    {
        ovxPref pref;
        pref.setFile(file());
        pref.setInt("audio samplerate", 48000);
        ASSERT_TRUE(pref.save());
    }
    const Bytes b = readFile(m_file);
    // A 12-byte header (eight bytes of magic, then the version) and one integer record of 1692
    // bytes.
    ASSERT_EQ(b.size(), 1704u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 8), std::string("qtmpref\0", 8));
    EXPECT_EQ(le32(b, 8), 6);

    // Starting from zeros makes the comparison cover the whole record: whatever is not filled in
    // below must be zero in the file.
    Bytes expected(kIntRecordSize, 0);
    putLe32(expected, kLength, kIntRecordSize);
    const std::string name = "audio samplerate";
    // An ASCII letter sets just the last of its four bytes: 'a' lands at kName + 3, 'u' at kName +
    // 7. The numeric fields are little-endian, unlike the name.
    for (std::size_t i = 0; i < name.size(); ++i)
        expected[kName + 4 * i + 3] = static_cast<uint8_t>(name[i]);   // big-endian UTF-32
    putLe32(expected, kType, 1);
    putLe32(expected, kStorage, 1);
    putLe32(expected, kValue, 48000);
    // A record made by setInt() without a definition gets the full range of int, so its values are
    // not clamped.
    putLe32(expected, kMinimum, INT_MIN);
    putLe32(expected, kMaximum, INT_MAX);
    EXPECT_EQ(Bytes(b.begin() + 12, b.end()), expected);

    ovxPref again(file());
    EXPECT_EQ(again.getInt("audio samplerate", 44100), 48000);
    EXPECT_EQ(again.recordCount(), 1u);
}

TEST_F(PrefFile, TextRecordsRoundTripAndAreCutToTheirFields)
{
    const wxString longValue(wxUniChar(0x20AC), 600);   // a character beyond Latin-1
    const wxString longKey(wxUniChar('k'), 70);
    {
        ovxPref pref(file());
        pref.setString("audio configuration md5", "AbCdEfGhIjKlMnOpQrStUw==");
        pref.setString("long", longValue);
        pref.setInt(longKey, 1);
        pref.setInt(longKey, 2);   // not found under its full name: a second record
        EXPECT_EQ(pref.recordCount(), 4u);
    }
    // The store above has gone out of scope, and its destructor has written the file.
    const Bytes b = readFile(m_file);
    EXPECT_EQ(b.size(), 12u + 2 * kTextRecordSize + 2 * kIntRecordSize);
    EXPECT_EQ(le32(b, 12), kTextRecordSize);
    EXPECT_EQ(le32(b, 12 + kType), 7);

    ovxPref pref(file());
    EXPECT_EQ(pref.getString("audio configuration md5", ""), "AbCdEfGhIjKlMnOpQrStUw==");
    // The cut counts characters, not bytes: 600 go in and 511 come back, each still intact.
    EXPECT_EQ(pref.getString("long", ""), wxString(wxUniChar(0x20AC), 511));
    // The stored key was cut to 63 characters but the name asked for is not, so the full 70 match
    // neither record, after loading as before.
    EXPECT_EQ(pref.getInt(longKey, -7), -7);
    EXPECT_EQ(pref.getInt(longKey.Left(63), -7), 1);   // the first of the two cut records
}

TEST_F(PrefFile, WithoutAFileNameNothingIsReadOrWritten)
{
    ovxPref pref;
    EXPECT_FALSE(pref.load());
    EXPECT_EQ(pref.loadWithResult(), ovxPrefLoadResult::NoFileName);
    EXPECT_EQ(pref.getInt("audio tech", 3), 3);
    EXPECT_EQ(pref.getString("audio configuration md5", "none"), "none");
    // Records live in memory, so setting and getting work without a file; load() and save() are
    // what need the name.
    EXPECT_TRUE(pref.setInt("audio tech", 12));
    EXPECT_EQ(pref.getInt("audio tech", 3), 12);
    EXPECT_FALSE(pref.save());
    EXPECT_TRUE(fs::is_empty(m_dir));
}

TEST_F(PrefFile, MissingFileIsAFirstRunAndTheDestructorWritesTheFile)
{
    // The capture has to exist before the store, because the constructor already looks for the
    // file and logs the message.
    ovxTraceCapture log;
    {
        ovxPref pref(file());
        EXPECT_TRUE(log.contains("First run of program?"));
        EXPECT_EQ(pref.getInt("audio device channels", 2), 2);
        pref.setInt("midi device in", 3);
    }
    ovxPref pref(file());
    EXPECT_EQ(pref.getInt("midi device in", -1), 3);
}

TEST_F(PrefFile, HeaderOnlyLoadsAsAnEmptyStore)
{
    ovxPref pref;
    // Loading replaces what is in memory, so this record must be gone afterwards although the file
    // brings none of its own.
    pref.setInt("stale", 1);
    writeFile(m_file, fileWithInts({}));
    pref.setFile(file());
    EXPECT_EQ(pref.loadWithResult(), ovxPrefLoadResult::Loaded);
    EXPECT_EQ(pref.recordCount(), 0u);
}

TEST_F(PrefFile, RangesClampAndDefineKeepsTheStoredValue)
{
    ovxPref pref;
    // 500000 lies above the maximum of 192000 and is clamped at once. The result is 1 for a new
    // record and 0 when the name was already defined.
    EXPECT_EQ(pref.defineInt("rate", "", "", 500000, 0, 8000, 192000, OVX_PREF_STORED, ""), 1);
    EXPECT_EQ(pref.getInt("rate", 0), 192000);
    pref.setInt("rate", 10);
    EXPECT_EQ(pref.getInt("rate", 0), 8000);
    pref.setInt("rate", 96000);
    // Redefining keeps the value, clamped into the new range, and ignores the value argument.
    EXPECT_EQ(pref.defineInt("rate", "a", "b", 1, 5, 8000, 48000, OVX_PREF_STORED, "c"), 0);
    // The stored 96000 is cut to the new maximum. Had the value argument 1 been used, the new
    // minimum of 8000 would come back.
    EXPECT_EQ(pref.getInt("rate", 0), 48000);
    EXPECT_EQ(pref.defineString("name", "", "", "first", 0, OVX_PREF_STORED, ""), 1);
    EXPECT_EQ(pref.defineString("name", "", "", "second", 0, OVX_PREF_STORED, ""), 0);
    EXPECT_EQ(pref.getString("name", ""), "first");
    EXPECT_EQ(pref.recordCount(), 2u);
}

TEST_F(PrefFile, WrongTypeIsLoggedAndASetterAddsASecondRecord)
{
    ovxTraceCapture log;
    ovxPref pref(file());
    pref.setInt("audio tech", 12);
    // A record of the other type is not converted: the caller's fallback is returned and the
    // mismatch logged.
    EXPECT_EQ(pref.getString("audio tech", "dflt"), "dflt");
    EXPECT_TRUE(log.contains("Requested preference had wrong type"));
    pref.setString("audio tech", "twelve");
    // The integer is not replaced, so one name now stands for two records, told apart by type.
    // Both must survive the save.
    EXPECT_EQ(pref.recordCount(), 2u);
    ASSERT_TRUE(pref.save());
    ovxPref again(file());
    EXPECT_EQ(again.getInt("audio tech", 3), 12);
    EXPECT_EQ(again.getString("audio tech", ""), "twelve");
}

TEST_F(PrefFile, MemoryOnlyRecordsAreNeverWrittenAndDroppedWhenRead)
{
    ovxPref pref(file());
    pref.defineInt("session only", "", "", 5, 0, 0, 10, OVX_PREF_MEMORY_ONLY, "");
    pref.setInt("kept", 1);
    ASSERT_TRUE(pref.save());
    // 12 + 1692 bytes: the header and the one record that is not memory-only.
    EXPECT_EQ(readFile(m_file).size(), 1704u);

    // A memory-only record that nevertheless sits in a file is dropped, the rest still read.
    Bytes b = fileWithInts({{"first", 1}, {"dropped", 2}, {"third", 3}});
    // Records start at byte 12, so the second one's storage field is at 12 + 1692 + kStorage. Its
    // length stays valid, which lets the reader step over it to the third.
    putLe32(b, 12 + kIntRecordSize + kStorage, OVX_PREF_MEMORY_ONLY);
    writeFile(m_file, b);
    ovxPref read(file());
    EXPECT_EQ(read.recordCount(), 2u);
    EXPECT_EQ(read.getInt("dropped", -1), -1);
    EXPECT_EQ(read.getInt("third", -1), 3);
}

// Damaged record lists: every record before the damage is kept, nothing is read past the file,
// and the damaged file is kept aside before the next save replaces it.
TEST_F(PrefFile, DamagedRecordsEndTheReadAndTheFileIsKeptAside)
{
    struct Case
    {
        const char* what;
        void (*damage)(Bytes&);
    };
    // 12 + 1692 = 1704, where the second record starts; the damage below lies from here on, so the
    // first record stays readable.
    const std::size_t second = 12 + kIntRecordSize;
    // The lambdas must convert to plain function pointers and so cannot capture; a static variable
    // is usable in them without a capture.
    static std::size_t s_second;
    s_second = second;
    // The intact file has 3396 bytes. Cutting 100 leaves a record that claims 1692 bytes with 1592
    // present; cutting at 1706 leaves two bytes of a four-byte length.
    const Case cases[] = {
        {"last record cut off", [](Bytes& b) { b.resize(b.size() - 100); }},
        {"trailing partial length", [](Bytes& b) { b.resize(s_second + 2); }},
        {"huge length", [](Bytes& b) { putLe32(b, s_second, 0x7FFFFFFF); }},
        {"negative length", [](Bytes& b) { putLe32(b, s_second, -4); }},
        {"length below the fixed head", [](Bytes& b) { putLe32(b, s_second, 100); }},
        {"text length on an integer record",
         [](Bytes& b)
         {
             putLe32(b, s_second, kTextRecordSize);
             // The file grows so that the longer length still fits inside it. The reader then has
             // to notice that length and type disagree, not just that the file ends.
             b.resize(b.size() + kTextRecordSize);
         }},
        {"unknown type", [](Bytes& b) { putLe32(b, s_second + kType, 3); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bytes b = fileWithInts({{"first", 11}, {"second", 22}});
        c.damage(b);
        writeFile(m_file, b);
        {
            ovxPref pref(file());
            EXPECT_EQ(pref.loadWithResult(), ovxPrefLoadResult::Damaged);
            EXPECT_EQ(pref.recordCount(), 1u);
            EXPECT_EQ(pref.getInt("first", -1), 11);
            EXPECT_EQ(pref.getInt("second", -1), -1);
            pref.setInt("new", 5);
            ASSERT_TRUE(pref.save());
            EXPECT_EQ(pref.keptAsidePath(), file() + ".old");
        }
        // Compared after the store is destroyed: neither the save nor the destructor may put the
        // new file in place of the damaged copy.
        EXPECT_EQ(readFile(m_dir / "preferences.dat.old"), b);
        ovxPref fresh(file());
        EXPECT_EQ(fresh.loadWithResult(), ovxPrefLoadResult::Loaded);
        EXPECT_EQ(fresh.getInt("new", -1), 5);
        // The next case must start without a copy, or a leftover could hide that none was made.
        fs::remove(m_dir / "preferences.dat.old");
    }
}

TEST_F(PrefFile, AFileOfAnotherVersionIsNeverOverwrittenWithoutACopy)
{
    struct Case
    {
        const char* what;
        Bytes header;
    };
    Bytes v5 = fileWithInts({{"audio tech", 3}});
    putLe32(v5, 8, 5);
    Bytes magic = fileWithInts({{"audio tech", 3}});
    magic[0] = 'Q';
    // The short case has three bytes, fewer than the 12-byte header, so there is no version to
    // read.
    const Case cases[] = {{"version 5", v5}, {"wrong magic", magic}, {"short", Bytes{'q', 't', 'm'}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile(m_file, c.header);
        ovxTraceCapture log;
        {
            ovxPref pref;
            pref.setInt("in memory", 9);
            pref.setFile(file());
            // load() returns true here although it takes no record from the file; the log message
            // tells the two outcomes apart.
            EXPECT_TRUE(pref.load());
            EXPECT_TRUE(log.contains("Preferences file wrong version"));
            EXPECT_EQ(pref.getInt("in memory", -1), 9);   // the store is left as it was
            EXPECT_EQ(pref.getInt("audio tech", -1), -1);
        }   // the destructor saves
        EXPECT_EQ(readFile(m_dir / "preferences.dat.old"), c.header);
        ovxPref fresh(file());
        EXPECT_EQ(fresh.getInt("in memory", -1), 9);
        // Without a name the destructor of this store, which runs at the end of the loop body,
        // cannot write over the files set up next.
        fresh.setFile(wxString());
        // A second foreign file replaces the first copy: one copy, of the last such file.
        Bytes second = c.header;
        // One more byte makes this file differ from the first, so the check below can tell which
        // of them the copy holds.
        second.push_back('2');
        writeFile(m_file, second);
        {
            // Constructing and destroying the store is enough: the destructor's save must also
            // keep the foreign file aside.
            ovxPref pref(file());
        }
        EXPECT_EQ(readFile(m_dir / "preferences.dat.old"), second);
        EXPECT_FALSE(fs::exists(m_dir / "preferences.dat.old1"));
        fs::remove(m_dir / "preferences.dat.old");
    }
}

TEST_F(PrefFile, TenDamagedStartsLeaveOneCopyOfTheLast)
{
    // Each start finds a damaged file, loads what it can and writes the store back, as the host does.
    Bytes last;
    for (int start = 0; start < 10; ++start)
    {
        SCOPED_TRACE(start);
        Bytes damaged = fileWithInts({{"audio tech", start}});
        // Cuts 1 to 10 bytes, leaving 1703 down to 1694. Each start thus has a different damaged
        // file, and the copy can be matched to the last one.
        damaged.resize(damaged.size() - 1 - static_cast<std::size_t>(start));
        writeFile(m_file, damaged);
        ovxPref pref(file());
        EXPECT_EQ(pref.loadWithResult(), ovxPrefLoadResult::Damaged);
        ASSERT_TRUE(pref.save());
        last = damaged;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"preferences.dat", "preferences.dat.old"}));
    EXPECT_EQ(readFile(m_dir / "preferences.dat.old"), last);
}

// A disk that fills while the foreign file is copied aside: the copy kept from before stays whole
// and nothing half-written is left beside it, and the file itself is not replaced.
TEST_F(PrefFile, ACopyAsideThatFailsPartWayLeavesTheEarlierCopyWhole)
{
    const Bytes earlier(700, 0x5a);
    writeFile(m_dir / "preferences.dat.old", earlier);
    // Three integer records: 12 + 3 * 1692 = 5088 bytes, well past the limit set below.
    Bytes foreign = fileWithInts({{"audio tech", 3}, {"sample rate", 48000}, {"buffer", 256}});
    putLe32(foreign, 8, 5);
    writeFile(m_file, foreign);

    ovxPref pref(file());
    pref.setInt("audio tech", 4);
    {
        // Files may not grow past 2000 bytes: the 5088-byte copy fails part way with EFBIG.
        ovxFileSizeLimit limit(2000);
        ASSERT_TRUE(limit.armed());
        // The save must give up when the copy fails, since replacing the file would then lose its
        // only whole version.
        EXPECT_FALSE(pref.save());
    }
    EXPECT_EQ(readFile(m_dir / "preferences.dat.old"), earlier);
    EXPECT_EQ(readFile(m_file), foreign);
    EXPECT_EQ(ovxFolderNames(m_dir), (std::vector<std::string>{"preferences.dat", "preferences.dat.old"}));

    // With room on the disk the next save keeps the foreign file aside and writes ours.
    ASSERT_TRUE(pref.save());
    EXPECT_EQ(readFile(m_dir / "preferences.dat.old"), foreign);
    // Detaches this store, which outlives the next one, so that its destructor does not write the
    // file again.
    pref.setFile(wxString());
    ovxPref fresh(file());
    EXPECT_EQ(fresh.getInt("audio tech", -1), 4);
    fresh.setFile(wxString());
}

TEST_F(PrefFile, AFailedSaveKeepsTheRecordsAndTheOldFile)
{
    ovxPref pref(file());
    pref.setInt("audio tech", 12);
    ASSERT_TRUE(pref.save());
    const Bytes before = readFile(m_file);

    const struct
    {
        const char* what;
        fs::path path;
    } cases[] = {{"folder missing", m_dir / "nowhere" / "preferences.dat"}, {"folder in the way", m_dir}};
    // Neither path can be created as a file: one lies in a folder that does not exist, the other
    // is the test's folder itself. Changing the name must leave the records in memory alone.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ovxTraceCapture log;
        pref.setFile(wxString::FromUTF8(c.path.string()));
        EXPECT_FALSE(pref.save());
        EXPECT_TRUE(log.contains("Could not create preferences file"));
        EXPECT_EQ(pref.getInt("audio tech", 3), 12);
    }
    // The last path tried is still set; clearing it keeps the destructor from attempting another
    // save there.
    pref.setFile(wxString());
    EXPECT_EQ(readFile(m_file), before);
}
