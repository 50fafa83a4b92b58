/*
 * Checks how options are read from and written to options.ini, mostly by comparing the file's raw
 * bytes with an expected text. Tests use either the one-shot calls, which take the folder path, or
 * a handle that is opened, read and written through, and closed; both routes end at the same file.
 * Later tests cover text encodings, several handles and threads on one file, failing writes and
 * the engine's own option calls. Fallbacks often differ from the stored value, so that a match
 * proves the value came from the file.
 */
#include "ovxChainTestSupport.h"

#include "ovxOptions.h"
#include "ovxSafeWrite.h"
#include "ovxTextFile.h"

#include <cstdio>
#include <thread>

namespace
{
class OptionsTest : public ::testing::Test
{
protected:
    // The file's text lines (UTF-8 or ANSI files only), each with its line end.
    std::string text() { return fileBytes(folder.file("options.ini")); }

    // GoogleTest builds a new fixture for each test; the missing-file test relies on this folder
    // starting without an options.ini.
    ovxTestInstallation folder;
};

// Puts the FF FE mark first and a zero byte after each character, so "[" becomes 5B 00. This holds
// for ASCII input only, where the high byte of a UTF-16 unit is zero.
std::string utf16le(const std::string& ascii)
{
    std::string out = "\xff\xfe";
    for (char c : ascii)
    {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

// The command runs through the shell, so the caller has to quote paths, as the iconv call does
// with single quotes.
std::string runCommand(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    std::string out = readAll(pipe);
    if (pipe)
        pclose(pipe);
    return out;
}
} // namespace

TEST_F(OptionsTest, MissingFileReadsDefaultsAndIsNotCreated)
{
    EXPECT_TRUE(ovxGetBoolOption(folder.path(), "auto select cabs", true));
    EXPECT_FALSE(ovxGetBoolOption(folder.path(), "qualitymode", false));
    EXPECT_EQ(ovxGetIntOption(folder.path(), "enable automation", 1), 1);
    // Checked after the three reads, so it shows that reading alone leaves no file behind.
    EXPECT_FALSE(wxFileExists(folder.file("options.ini")));
}

TEST_F(OptionsTest, NewFileIsUtf16LittleEndianByteForByte)
{
    ovxSetBoolOption(folder.path(), "auto select cabs", false);
    EXPECT_EQ(fileBytes(folder.file("options.ini")), utf16le("[options]\r\nauto select cabs = false\r\n"));
    EXPECT_FALSE(ovxGetBoolOption(folder.path(), "auto select cabs", true));

    // iconv reads back the same text.
    const std::string decoded =
        runCommand("iconv -f UTF-16 -t UTF-8 '" + std::string(folder.file("options.ini").utf8_str()) + "'");
    // With plain UTF-16 as the source, iconv takes the byte order from the mark and drops it, so
    // the expected text starts at the bracket.
    EXPECT_EQ(decoded, "[options]\r\nauto select cabs = false\r\n");
}

TEST_F(OptionsTest, TheNewestKeyStandsFirstAndOnce)
{
    ovxTextFile* file = ovxOpenOptionsFile(folder.path(), true);
    ovxWriteIntOption(file, "unit_height", 4);
    ovxWriteBoolOption(file, "auto select cabs", true);
    // The handle is still open here, so the write calls themselves must put the text on disk, not
    // the close.
    EXPECT_EQ(fileBytes(folder.file("options.ini")),
              utf16le("[options]\r\nauto select cabs = true\r\nunit_height = 4\r\n"));
    ovxWriteIntOption(file, "unit_height", 5);
    // The new unit_height line goes directly under the header and the old one is gone, which moves
    // "auto select cabs" to second place.
    EXPECT_EQ(fileBytes(folder.file("options.ini")),
              utf16le("[options]\r\nunit_height = 5\r\nauto select cabs = true\r\n"));
    EXPECT_EQ(ovxReadIntOption(file, "unit_height", 0), 5);
    ovxCloseOptionsFile(file);
}

TEST_F(OptionsTest, ReadingRules)
{
    writeFile(folder.file("options.ini"), "[options]\n"
                                          "yes upper = YES\n"
                                          "one = 1\n"
                                          "on = oN\n"
                                          "px = 12px\n"
                                          "negative = -3\n"
                                          "empty =   \n"
                                          "word = nan\n"
                                          "Auto Select Cabs = false\n"
                                          "huge = 99999999999999\n"
                                          "spaced   =   true  \n");
    ovxTextFile* file = ovxOpenOptionsFile(folder.path(), false);
    struct BoolCase
    {
        const char* key;
        bool fallback, expected;
    };
    // Rows whose fallback differs from the expected result prove that the stored text was used: 1
    // reads as false even with a fallback of true. An empty value and nan give the fallback.
    const BoolCase bools[] = {
        {"yes upper", false, true}, {"one", true, false},      {"on", false, true},
        {"empty", true, true},      {"word", true, true},      {"auto select cabs", true, true}, // case counts
        {"spaced", false, true},    {"missing", false, false},
    };
    for (const BoolCase& c : bools)
        EXPECT_EQ(ovxReadBoolOption(file, c.key, c.fallback), c.expected) << c.key;

    struct IntCase
    {
        const char* key;
        int expected;
    };
    // Leading digits count and the rest is dropped, so 12px gives 12. Text that starts with no
    // digit, such as -3 or YES, gives 0 rather than the fallback, and a number too large for int
    // stops at INT_MAX.
    const IntCase ints[] = {{"px", 12},       {"negative", 0},   {"empty", 77},  {"word", 77},
                            {"yes upper", 0}, {"huge", INT_MAX}, {"missing", 77}};
    for (const IntCase& c : ints)
        EXPECT_EQ(ovxReadIntOption(file, c.key, 77), c.expected) << c.key;
    ovxCloseOptionsFile(file);
}

TEST_F(OptionsTest, ExistingFilesKeepTheirEncodingAndForeignLines)
{
    // 8-bit text without mark, a header in capitals, a key above the header placed by hand.
    writeFile(folder.file("options.ini"), "qualitymode = yes\r\n[OPTIONS]\r\nqualitymode = false\r\nlog = on");
    ovxTextFile* file = ovxOpenOptionsFile(folder.path(), true);
    EXPECT_TRUE(ovxReadBoolOption(file, "qualitymode", false)); // the line above the header wins
    // The write replaces the line below the header and leaves the one above alone. That line
    // already read "qualitymode = false", so the file comes out byte for byte as before, still
    // without a final line end.
    ovxWriteBoolOption(file, "qualitymode", false);
    ovxCloseOptionsFile(file);
    EXPECT_EQ(text(), "qualitymode = yes\r\n[OPTIONS]\r\nqualitymode = false\r\nlog = on");

    // The header in capitals is accepted as the section, so the new key lands right below it and
    // no second section is added.
    ovxSetBoolOption(folder.path(), "log once", true);
    EXPECT_EQ(text(), "qualitymode = yes\r\n[OPTIONS]\r\nlog once = true\r\nqualitymode = false\r\nlog = on");

    // A last line without line end is ended before a section is appended after it.
    writeFile(folder.file("options.ini"), "\xef\xbb\xbfkey = value");
    ovxSetBoolOption(folder.path(), "debugbuttons", true);
    EXPECT_EQ(text(), "\xef\xbb\xbfkey = value\r\n[options]\r\ndebugbuttons = true\r\n");
}

TEST_F(OptionsTest, EveryDetectedEncodingIsWrittenBackAsFound)
{
    // ANSI text carries no mark, so it starts from an empty string; the other encodings begin with
    // theirs.
    auto encoded = [](int encoding, const std::u32string& text)
    {
        std::string bytes = encoding == OVX_TEXT_ANSI ? std::string() : ovxTextFile::byteOrderMark(encoding);
        ovxTextFile::encode(text, encoding, bytes);
        return bytes;
    };
    // For this ASCII-only text the ANSI and UTF-8 files differ just by the UTF-8 mark, so a lost
    // mark would show in the byte comparison.
    for (int encoding : {OVX_TEXT_ANSI, OVX_TEXT_UTF8, OVX_TEXT_UTF16LE, OVX_TEXT_UTF16BE, OVX_TEXT_UTF32LE,
                         OVX_TEXT_UTF32BE})
    {
        writeFile(folder.file("options.ini"), encoded(encoding, U"[options]\r\nlog = on\r\n"));
        ovxSetBoolOption(folder.path(), "log once", true);
        EXPECT_EQ(fileBytes(folder.file("options.ini")),
                  encoded(encoding, U"[options]\r\nlog once = true\r\nlog = on\r\n"))
            << "encoding " << encoding;
        EXPECT_TRUE(ovxGetBoolOption(folder.path(), "log", false)) << "encoding " << encoding;
    }
}

TEST_F(OptionsTest, AMissingFileIsCreatedWithItsWarning)
{
    TraceCapture traces;
    // Opening with true and closing again is enough to create the file; no option is written.
    ovxCloseOptionsFile(ovxOpenOptionsFile(folder.path(), true));
    EXPECT_TRUE(wxFileExists(folder.file("options.ini")));
    EXPECT_EQ(traces.count("Will try to create"), 1);
    EXPECT_EQ(traces.count("Could not create"), 0);
    {
        // Silences wxWidgets' own log output for the failed creation; the trace is still captured,
        // as the count below expects.
        wxLogNull quiet;
        ovxCloseOptionsFile(ovxOpenOptionsFile(folder.path() + "/missing", true));
    }
    EXPECT_EQ(traces.count("Could not create"), 1);
}

TEST_F(OptionsTest, HandlesOpenedTogetherDoNotLoseEachOthersWrites)
{
    ovxTextFile* first = ovxOpenOptionsFile(folder.path(), true);
    // Both handles are open before the first write, so the second one was opened on a file without
    // unit_height. Its write must keep that line, which saving the content as it was at opening
    // would drop.
    ovxTextFile* second = ovxOpenOptionsFile(folder.path(), true);
    ovxWriteIntOption(first, "unit_height", 3);
    ovxWriteBoolOption(second, "auto select cabs", false);
    ovxCloseOptionsFile(first);
    ovxCloseOptionsFile(second);
    EXPECT_EQ(ovxGetIntOption(folder.path(), "unit_height", 0), 3);
    EXPECT_FALSE(ovxGetBoolOption(folder.path(), "auto select cabs", true));

    // Many threads, each writing its own key through its own handle.
    std::vector<std::thread> writers;
    // Eight threads make 40 writes in all. Rounds run from 0 to 4, so each key must end at 4; a
    // lost last write would leave a lower number or the fallback -1. The thread number is captured
    // by value because the loop goes on changing it.
    for (int t = 0; t < 8; ++t)
        writers.emplace_back(
            [this, t]
            {
                for (int round = 0; round < 5; ++round)
                {
                    ovxTextFile* file = ovxOpenOptionsFile(folder.path(), true);
                    ovxWriteIntOption(file, wxString::Format("key %d", t), round);
                    ovxCloseOptionsFile(file);
                }
            });
    for (std::thread& w : writers)
        w.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(ovxGetIntOption(folder.path(), wxString::Format("key %d", t), -1), 4) << t;
    EXPECT_EQ(ovxGetIntOption(folder.path(), "unit_height", 0), 3);
}

TEST_F(OptionsTest, FailedWritesLeaveTheOldFileWhole)
{
    ovxSetBoolOption(folder.path(), "log", true);
    const std::string before = fileBytes(folder.file("options.ini"));
    // Makes the write call fail as on a full disk: -1 with errno set to ENOSPC.
    ovxSafeWriteTesting::setWriteCall(
        [](int, const void*, size_t) -> ssize_t
        {
            errno = ENOSPC;
            return -1;
        });
    wxLogNull quiet;
    ovxSetBoolOption(folder.path(), "log", false);
    // The replacement is not tied to a scope, so it has to be taken out by hand before later code
    // writes files.
    ovxSafeWriteTesting::setWriteCall(nullptr);
    EXPECT_EQ(fileBytes(folder.file("options.ini")), before);
    EXPECT_TRUE(ovxGetBoolOption(folder.path(), "log", false));

    // No folder to create the file in: reads keep their defaults, nothing crashes.
    ovxTextFile* file = ovxOpenOptionsFile(folder.path() + "/missing", true);
    // These calls get whatever the failed open returned, so writing, reading and closing must all
    // cope with it.
    ovxWriteBoolOption(file, "log", true);
    EXPECT_TRUE(ovxReadBoolOption(file, "absent", true));
    ovxCloseOptionsFile(file);
    EXPECT_FALSE(wxFileExists(folder.path() + "/missing/options.ini"));
}

TEST_F(OptionsTest, EngineOperationsUseItsDataFolder)
{
    RecordingHost host;
    TestEngine<double, 1> engine(&host);
    engine.setBoolOption("qualitymode", true);
    EXPECT_TRUE(ovxGetBoolOption(folder.path(), "qualitymode", false));
    EXPECT_TRUE(engine.getBoolOption("qualitymode", false));
    ovxTextFile* file = engine.openOptionsFile(false);
    ASSERT_NE(file, nullptr);
    // readOption hands back the stored text itself; "x" would mean that the key was not found.
    EXPECT_EQ(engine.readOption(file, "qualitymode", "x"), "true");
    engine.closeOptionsFile(file);
    engine.closeOptionsFile(nullptr);
}
