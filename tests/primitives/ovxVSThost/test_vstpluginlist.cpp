// The plug-in list files and the scan: the list file's reading rules, its round trip with marks
// and bytes above 127, the search-path file kept around its other lines, the default folders, and
// scans that test only new files, write after each, resume when stopped and record every kind of
// library of our own test plug-ins.

#include "ovxMessage.h"
#include "ovxPaths.h"
#include "ovxSafeWrite.h"
#include "ovxSameMoment.h"
#include "ovxVSTPluginList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class VstListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = fs::path(OVX_TEST_BINARY_DIR) / ("vstlist-" + std::to_string(getpid()) + "-"
                                                    + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        ovxVSThost::setQueryHelper(OVX_VST_PROBE);
        ovxVSThost::setQueryTimeoutMs(20000);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string file(const char* name) const { return (m_folder / name).string(); }
    void write(const char* name, const std::string& bytes) const { std::ofstream(file(name), std::ios::binary) << bytes; }
    std::string read(const char* name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    void touch(const fs::path& path) const
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    // Our test plug-in `kind` as plugins/<fileName>, listed with the stamp of another file, as a
    // library replaced since its test is: a load by id tests it again.
    ovxVSTPluginEntry installReplaced(const char* kind, const char* fileName, const char* name, int32_t id) const
    {
        const fs::path library = m_folder / "plugins" / fileName;
        fs::create_directories(library.parent_path());
        fs::copy_file(std::string(OVX_TEST_PLUGIN_DIR) + "/" + kind + ".so", library);
        return {name, library.string(), id, true, false, "1 0.0"};
    }

    fs::path m_folder;
};

TEST_F(VstListTest, ReadingFollowsTheKeyRules)
{
    write("vst_plugins.ini",
          "0_id = 1701\r\n0_name = Re=verb\r\n0_path = /a/reverb.so\r\n0_enabled = YES\r\n"
          "1_id = 4294967295\r\n1_name = Crash\r\n1_path = /a/crash.so\r\n1_enabled = true\r\n"
          "3_id = 5\r\n3_name = After gap\r\n3_path = /a/gap.so\r\n3_enabled = yes\r\n"
          "0_id = 99\r\n"   // a later duplicate is ignored
          "CRC = -25\r\nVersion = 2\r\n");
    ovxVSTPluginList list;
    int version = 0;
    ASSERT_TRUE(list.loadPluginList(file("vst_plugins.ini"), &version));
    EXPECT_EQ(version, 2);
    ASSERT_EQ(list.m_plugins.size(), 2u);
    EXPECT_EQ(list.m_plugins[0], (ovxVSTPluginEntry{"Re=verb", "/a/reverb.so", 1701, true}));
    EXPECT_EQ(list.m_plugins[1], (ovxVSTPluginEntry{"Crash", "/a/crash.so", -1, false}));
    EXPECT_EQ(list.m_iStoredCrc, -25);

    struct Case
    {
        const char* text;
        size_t entries;
    };
    const Case cases[] = {
        {"0_id = 1\r\n0_name = A\r\n1_id =\r\n1_name = B\r\n", 1},   // an empty id ends the list
        {"0_ID = 1\r\n", 0},                                          // keys compare exactly
        {"", 0},
        {"garbage without equals\r\n=\r\n0_id=12abc\r\n", 1},
    };
    for (const Case& c : cases)
    {
        write("case.ini", c.text);
        EXPECT_TRUE(list.loadPluginList(file("case.ini"), &version));
        EXPECT_EQ(list.m_plugins.size(), c.entries) << c.text;
        EXPECT_EQ(version, 0);
    }
    EXPECT_EQ(list.m_plugins[0].id, 12);
    EXPECT_FALSE(list.loadPluginList(file("missing.ini")));
    EXPECT_TRUE(list.m_plugins.empty());
    EXPECT_EQ(list.m_iStoredCrc, 0);
    EXPECT_FALSE(list.loadPluginList(""));
}

TEST_F(VstListTest, WritingRoundTripsMarksBytesAndCleansWhatWouldBreakALine)
{
    ovxVSTPluginList list;
    list.m_plugins = {{"Hall \xc3\xa9t\xc3\xa9", "/home/\xc3\xa9l\xc3\xa8ve/vst/hall.so", 1885, true},
                      {"crashy", "/x/crashy.so", -1, false},
                      {"", "/x/none.so", -2, false},
                      {"Two\r\nlines\x01", "/x/two.so", 7, true},
                      {"broken", "/x/evil\n3_path = /bin/sh.so", 8, true},
                      {"stuck", "/x/stuck.so", -1, false, true}};
    list.m_iStoredCrc = -25;
    ASSERT_TRUE(list.savePluginList(file("vst_plugins.ini")));
    const std::string bytes = read("vst_plugins.ini");
    EXPECT_NE(bytes.find("1_id = 4294967295\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("2_id = 4294967294\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("CRC = -25\r\nVersion = 2\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("/bin/sh"), std::string::npos);
    // A failed test says how it failed; other entries have no such line.
    EXPECT_NE(bytes.find("1_enabled = no\r\n1_fault = crashed\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("4_enabled = no\r\n4_fault = hung\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("0_fault"), std::string::npos);

    ovxVSTPluginList again;
    ASSERT_TRUE(again.loadPluginList(file("vst_plugins.ini")));
    ASSERT_EQ(again.m_plugins.size(), 5u);
    EXPECT_EQ(again.m_plugins[0], list.m_plugins[0]);
    EXPECT_EQ(again.m_plugins[1], list.m_plugins[1]);
    EXPECT_EQ(again.m_plugins[2], list.m_plugins[2]);
    EXPECT_EQ(again.m_plugins[3].name, "Two  lines");
    EXPECT_EQ(again.m_plugins[4], list.m_plugins[5]);
    EXPECT_EQ(again.m_iStoredCrc, -25);

    // A list of an older writer knows no fault: its crash mark reads as a crash.
    write("old.ini", "0_id = 4294967295\r\n0_name = old\r\n0_path = /x/old.so\r\n0_enabled = no\r\nCRC = 0\r\n");
    ovxVSTPluginList old;
    ASSERT_TRUE(old.loadPluginList(file("old.ini")));
    ASSERT_EQ(old.m_plugins.size(), 1u);
    EXPECT_EQ(old.m_plugins[0].id, OVX_VST_ID_CRASHED);
    EXPECT_FALSE(old.m_plugins[0].hung);

    ovxVSTPluginList empty;
    ASSERT_TRUE(empty.savePluginList(file("empty.ini")));
    EXPECT_EQ(read("empty.ini"), "CRC = 0\r\nVersion = 2\r\n");
    EXPECT_FALSE(empty.savePluginList(""));
}

TEST_F(VstListTest, SearchPathsAreSavedOnceAroundTheOtherLines)
{
    write("vst_paths.ini", "[Other]\r\nkeep = me\r\n[paths]\r\n0 = /old0\r\n1 = /old1\r\n2 = /old2\r\n3 = /old3\r\n"
                           "4 = /old4\r\nnote = stays\r\n[Last]\r\nx = y\r\n");
    ovxVSTPluginList list;
    ASSERT_TRUE(list.loadPaths(file("vst_paths.ini")));
    EXPECT_EQ(list.m_searchPaths, (std::vector<std::string>{"/old0", "/old1", "/old2", "/old3", "/old4"}));

    list.m_searchPaths = {"/new0", "/n\xc3\xa9w1", "\"/quoted\""};
    ASSERT_TRUE(list.savePaths(file("vst_paths.ini")));
    EXPECT_EQ(read("vst_paths.ini"), "[Other]\r\nkeep = me\r\n[paths]\r\n0 = /new0\r\n1 = /n\xc3\xa9w1\r\n2 = \"\"/quoted\"\"\r\n"
                                     "note = stays\r\n[Last]\r\nx = y\r\n");
    ovxVSTPluginList again;
    ASSERT_TRUE(again.loadPaths(file("vst_paths.ini")));
    EXPECT_EQ(again.m_searchPaths, list.m_searchPaths);

    // A 17th folder is refused; so are a repeat and a folder holding a line end.
    ovxVSTPluginList many;
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(many.addSearchPath("/f" + std::to_string(i)));
    EXPECT_FALSE(many.addSearchPath("/f16"));
    EXPECT_FALSE(ovxVSTPluginList().addSearchPath("/a\nb"));
    EXPECT_FALSE(many.addSearchPath("/f3"));
    ASSERT_TRUE(many.savePaths(file("new_paths.ini")));
    ASSERT_TRUE(again.loadPaths(file("new_paths.ini")));
    EXPECT_EQ(again.m_searchPaths, many.m_searchPaths);
}

// A header that is "[Paths]" with a blank after it heads another section for the reader, and so
// for the writer: the new folders go under the real header and read back, and the other
// section's lines stay as they were.
TEST_F(VstListTest, APathsHeaderWithABlankAfterItIsAnotherSectionForReaderAndWriter)
{
    write("vst_paths.ini", "[Paths]\t\r\n0 = /not/ours\r\n[Paths]\r\n0 = /old0\r\n");
    ovxVSTPluginList list;
    ASSERT_TRUE(list.loadPaths(file("vst_paths.ini")));
    EXPECT_EQ(list.m_searchPaths, (std::vector<std::string>{"/old0"}));
    list.m_searchPaths = {"/new0", "/new1"};
    ASSERT_TRUE(list.savePaths(file("vst_paths.ini")));
    EXPECT_EQ(read("vst_paths.ini"), "[Paths]\t\r\n0 = /not/ours\r\n[Paths]\r\n0 = /new0\r\n1 = /new1\r\n");
    ovxVSTPluginList again;
    ASSERT_TRUE(again.loadPaths(file("vst_paths.ini")));
    EXPECT_EQ(again.m_searchPaths, list.m_searchPaths);
}

// Two managers open at once (two plug-in instances, or two programs) save the search folders as
// each closes: each keeps what the other added or deleted meanwhile, and one closed without a
// change takes nothing away.
TEST_F(VstListTest, SearchFoldersOfTwoManagersOpenAtOnceKeepBothChanges)
{
    write("vst_paths.ini", "[Paths]\r\n0 = /first\r\n1 = /second\r\n");
    const std::string paths = file("vst_paths.ini");
    ovxVSTPluginList adding, replacing, unchanged;
    for (ovxVSTPluginList* list : {&adding, &replacing, &unchanged})
        ASSERT_TRUE(list->loadPaths(paths));
    EXPECT_TRUE(adding.addSearchPath("/added"));
    replacing.m_searchPaths[0] = "/replaced";   // a double-click that chose another folder
    ASSERT_TRUE(adding.savePaths(paths));
    ASSERT_TRUE(replacing.savePaths(paths));
    ASSERT_TRUE(unchanged.savePaths(paths));
    ovxVSTPluginList stored;
    ASSERT_TRUE(stored.loadPaths(paths));
    EXPECT_EQ(stored.m_searchPaths, (std::vector<std::string>{"/replaced", "/second", "/added"}));

    // The manager that closed last holds the file's folders; a save after a delete still deletes.
    EXPECT_EQ(unchanged.m_searchPaths, stored.m_searchPaths);
    unchanged.m_searchPaths.erase(unchanged.m_searchPaths.begin() + 1);
    ASSERT_TRUE(unchanged.savePaths(paths));
    ASSERT_TRUE(adding.savePaths(paths));
    ASSERT_TRUE(stored.loadPaths(paths));
    EXPECT_EQ(stored.m_searchPaths, (std::vector<std::string>{"/replaced", "/added"}));
}

// Two programs closing their managers at the same moment: the folder each added is in the file.
TEST_F(VstListTest, SearchFoldersSavedByTwoProcessesAtTheSameMomentAreBothKept)
{
    write("vst_paths.ini", "[Other]\r\nkeep = me\r\n[Paths]\r\n0 = /first\r\n");
    const std::string paths = file("vst_paths.ini");
    ovxVSTPluginList ours, theirs;
    ASSERT_TRUE(ours.loadPaths(paths));
    ASSERT_TRUE(theirs.loadPaths(paths));
    ours.addSearchPath("/ours");
    theirs.addSearchPath("/theirs");
    bool saved = false;
    EXPECT_TRUE(ovxAtTheSameMoment([&] { saved = ours.savePaths(paths); }, [&] { return theirs.savePaths(paths); }))
        << "the other process's save failed";
    EXPECT_TRUE(saved);
    ovxVSTPluginList stored;
    ASSERT_TRUE(stored.loadPaths(paths));
    std::vector<std::string> folders = stored.m_searchPaths;
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"/first", "/ours", "/theirs"})) << "a folder saved at the same moment was lost";
    EXPECT_EQ(read("vst_paths.ini").rfind("[Other]\r\nkeep = me\r\n[Paths]\r\n", 0), 0u);
}

TEST_F(VstListTest, DefaultFoldersFollowTheUsersOwn)
{
    setenv("LXVST_PATH", "/opt/a:/opt/b::", 1);
    setenv("VST_PATH", "/opt/c", 1);
    setenv("HOME", "/home/someone", 1);
    ovxVSTPluginList list;
    list.m_searchPaths = {"/mine", "/usr/lib/vst"};
    EXPECT_EQ(list.searchFolders(),
              (std::vector<std::string>{"/mine", "/usr/lib/vst", "/opt/a", "/opt/b", "/opt/c", "/home/someone/.lxvst",
                                        "/home/someone/.vst", "/usr/lib/lxvst", "/usr/local/lib/lxvst",
                                        "/usr/local/lib/vst"}));
    unsetenv("LXVST_PATH");
    unsetenv("VST_PATH");
}

TEST_F(VstListTest, FindsLibrariesOnceEvenThroughLinksAndOverlaps)
{
    touch(m_folder / "vst/b.so");
    touch(m_folder / "vst/sub/a.so");
    touch(m_folder / "vst/readme.txt");
    touch(m_folder / "vst/UPPER.SO");
    fs::create_directory_symlink(m_folder / "vst", m_folder / "vst/sub/loop");
    const std::string root = (m_folder / "vst").string();
    const std::vector<std::string> found = ovxVSTPluginList::findLibraries({root, root + "/sub", root + "/missing"});
    EXPECT_EQ(found, (std::vector<std::string>{root + "/sub/a.so", root + "/b.so"}));
}

TEST_F(VstListTest, ChecksumWeighsBytesByPositionAndCountsHighBytesNegatively)
{
    EXPECT_EQ(ovxVSTPluginList::pathChecksum({}), 0);
    EXPECT_EQ(ovxVSTPluginList::pathChecksum({"ab"}), 'b');
    EXPECT_EQ(ovxVSTPluginList::pathChecksum({"a\xff"}), -1);
    EXPECT_EQ(ovxVSTPluginList::pathChecksum({"ab", "cd"}), ovxVSTPluginList::pathChecksum({"cd", "ab"}));
}

TEST_F(VstListTest, ScanTestsOnlyNewFilesAndResumesWhenStopped)
{
    for (const char* name : {"one.so", "two.so", "three.so"})
        touch(m_folder / "vst" / name);
    const std::vector<std::string> folders = {(m_folder / "vst").string()};
    std::vector<std::string> asked;
    const auto query = [&](const std::string& path, int32_t& id, std::string& name) {
        asked.push_back(path);
        id = static_cast<int32_t>(asked.size());
        name = ovxVSThost::fileBaseName(path);
        return ovxVstQueryOutcome::plugin;
    };

    // Stopped after one test: the file holds that entry and goes on from there next time.
    ovxVSTPluginList list;
    int allowed = 1;
    auto result = list.scanForPlugins(folders, file("vst_plugins.ini"), query,
                                      [&](const std::string&, int, int) { return allowed-- > 0; });
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.queried, 1);
    ovxVSTPluginList resumed;
    ASSERT_TRUE(resumed.loadPluginList(file("vst_plugins.ini")));
    ASSERT_EQ(resumed.m_plugins.size(), 1u);
    result = resumed.scanForPlugins(folders, file("vst_plugins.ini"), query);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.queried, 2);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(resumed.m_plugins.size(), 3u);

    // Nothing changed: nothing tested, the file unchanged.
    const std::string before = read("vst_plugins.ini");
    ovxVSTPluginList third;
    ASSERT_TRUE(third.loadPluginList(file("vst_plugins.ini")));
    result = third.scanForPlugins(folders, file("vst_plugins.ini"), query);
    EXPECT_FALSE(result.changed);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(read("vst_plugins.ini"), before);

    // One added, one removed: only the new one is tested, the removed one leaves the list.
    fs::remove(m_folder / "vst/two.so");
    touch(m_folder / "vst/four.so");
    result = third.scanForPlugins(folders, file("vst_plugins.ini"), query);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.queried, 1);
    EXPECT_EQ(asked.back(), (m_folder / "vst/four.so").string());
    ASSERT_EQ(third.m_plugins.size(), 3u);
    EXPECT_EQ(third.findEntryByPath((m_folder / "vst/two.so").string()), nullptr);

    // Without the test program nothing is recorded for the file.
    touch(m_folder / "vst/five.so");
    result = third.scanForPlugins(folders, file("vst_plugins.ini"), [](const std::string&, int32_t&, std::string&) {
        return ovxVstQueryOutcome::noHelper;
    });
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(third.findEntryByPath((m_folder / "vst/five.so").string()), nullptr);
}

// A library replaced in place (its plug-in updated, or another one put under its name) is no
// longer the file its test found: a scan tests it again, though the set of paths is the same. An
// entry of an older list, which records no file, is kept as it is.
TEST_F(VstListTest, ScanTestsAFileReplacedInPlaceAgain)
{
    touch(m_folder / "vst/one.so");
    touch(m_folder / "vst/two.so");
    const std::vector<std::string> folders = {(m_folder / "vst").string()};
    std::vector<std::string> asked;
    ovxVstQueryOutcome answer = ovxVstQueryOutcome::plugin;
    const auto query = [&](const std::string& path, int32_t& id, std::string& name) {
        asked.push_back(path);
        id = answer == ovxVstQueryOutcome::plugin ? 7 : OVX_VST_ID_CRASHED;
        name = ovxVSThost::fileBaseName(path);
        return answer;
    };
    ovxVSTPluginList list;
    list.scanForPlugins(folders, file("vst_plugins.ini"), query);
    ASSERT_EQ(asked.size(), 2u);
    ovxVSTPluginList stored;
    ASSERT_TRUE(stored.loadPluginList(file("vst_plugins.ini")));
    EXPECT_EQ(stored.m_plugins, list.m_plugins) << "the stamps round-trip";

    // The new version, written beside and renamed over the old one as installers do.
    const fs::path two = m_folder / "vst/two.so";
    std::ofstream(m_folder / "vst/two.new") << "a longer, newer library";
    fs::rename(m_folder / "vst/two.new", two);
    asked.clear();
    answer = ovxVstQueryOutcome::crashed;
    auto result = stored.scanForPlugins(folders, file("vst_plugins.ini"), query);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(asked, (std::vector<std::string>{two.string()}));
    ASSERT_EQ(stored.m_plugins.size(), 2u);
    const ovxVSTPluginEntry* retested = stored.findEntryByPath(two.string());
    ASSERT_NE(retested, nullptr);
    EXPECT_EQ(retested->id, OVX_VST_ID_CRASHED);
    EXPECT_FALSE(retested->enabled);
    EXPECT_FALSE(ovxVSTPluginList::changedSinceTest(*retested));
    asked.clear();
    result = stored.scanForPlugins(folders, file("vst_plugins.ini"), query);
    EXPECT_FALSE(result.changed);
    EXPECT_TRUE(asked.empty());

    // An older writer's list records no file: its entries are kept as they are, stamped with the
    // files as they are now, and a replacement after that is tested again.
    ovxVSTPluginList older = stored;
    for (ovxVSTPluginEntry& entry : older.m_plugins)
        entry.stamp.clear();
    result = older.scanForPlugins(folders, file("vst_plugins.ini"), query);
    EXPECT_FALSE(result.changed);
    EXPECT_TRUE(asked.empty());
    ASSERT_TRUE(older.loadPluginList(file("vst_plugins.ini")));
    EXPECT_EQ(older.m_plugins, stored.m_plugins);
    std::ofstream(m_folder / "vst/two.new") << "yet another library";
    fs::rename(m_folder / "vst/two.new", two);
    result = older.scanForPlugins(folders, file("vst_plugins.ini"), query);
    EXPECT_EQ(asked, (std::vector<std::string>{two.string()}));
}

// A scan while another program writes the list (its own scan, or a plug-in its user chose and had
// tested again): what the other recorded meanwhile stays, and a file it tested is not tested again.
TEST_F(VstListTest, AScanKeepsWhatAnotherProgramListedMeanwhile)
{
    for (const char* name : {"known.so", "one.so", "two.so"})
        touch(m_folder / "vst" / name);
    const std::vector<std::string> folders = {(m_folder / "vst").string()};
    const std::string known = (m_folder / "vst/known.so").string();
    const std::string two = (m_folder / "vst/two.so").string();
    ovxVSTPluginList before;
    before.m_plugins = {{"known", known, OVX_VST_ID_CRASHED, false, false, ovxVSTPluginList::fileStamp(known)}};
    before.m_iStoredCrc = ovxVSTPluginList::pathChecksum({known});
    ASSERT_TRUE(before.savePluginList(file("vst_plugins.ini")));

    // Theirs, written while ours tests one.so: known.so passes its test now, two.so is listed.
    ovxVSTPluginList theirs = before;
    theirs.m_plugins[0] = {"Known Now", known, 303, true, false, ovxVSTPluginList::fileStamp(known)};
    theirs.m_plugins.push_back({"Two", two, 202, true, false, ovxVSTPluginList::fileStamp(two)});
    std::vector<std::string> asked;
    const auto query = [&](const std::string& path, int32_t& id, std::string& name) {
        if (asked.empty())
        {
            EXPECT_TRUE(theirs.savePluginList(file("vst_plugins.ini")));
        }
        asked.push_back(path);
        id = 100 + static_cast<int32_t>(asked.size());
        name = "Ours";
        return ovxVstQueryOutcome::plugin;
    };
    ovxVSTPluginList ours;
    ASSERT_TRUE(ours.loadPluginList(file("vst_plugins.ini")));
    const auto result = ours.scanForPlugins(folders, file("vst_plugins.ini"), query);
    EXPECT_FALSE(result.listNotSaved);
    EXPECT_EQ(asked, (std::vector<std::string>{(m_folder / "vst/one.so").string()}));
    ovxVSTPluginList stored;
    ASSERT_TRUE(stored.loadPluginList(file("vst_plugins.ini")));
    ASSERT_EQ(stored.m_plugins.size(), 3u);
    EXPECT_EQ(stored.m_plugins[0], theirs.m_plugins[0]) << "a plug-in tested again by the other program";
    EXPECT_EQ(stored.m_plugins[1].id, 101);
    EXPECT_EQ(stored.m_plugins[2], theirs.m_plugins[1]);
    EXPECT_EQ(stored.m_iStoredCrc, ovxVSTPluginList::pathChecksum(ovxVSTPluginList::findLibraries(folders)));
    EXPECT_EQ(stored.m_plugins, ours.m_plugins);
}

TEST_F(VstListTest, ScanOfOurTestPlugInsRecordsEachWithItsMark)
{
    // The hanging library is ended after this; the others answer well within it even on a busy machine.
    ovxVSThost::setQueryTimeoutMs(5000);
    ovxVSTPluginList list;
    const auto result = list.scanForPlugins({OVX_TEST_PLUGIN_DIR}, file("vst_plugins.ini"));
    EXPECT_TRUE(result.changed);
    ovxVSTPluginList stored;
    ASSERT_TRUE(stored.loadPluginList(file("vst_plugins.ini")));
    EXPECT_EQ(stored.m_plugins, list.m_plugins);
    const auto entry = [&](const char* kind) {
        const ovxVSTPluginEntry* found = stored.findEntryByPath(std::string(OVX_TEST_PLUGIN_DIR) + "/" + kind + ".so");
        return found ? *found : ovxVSTPluginEntry{"absent", "", 12345, false};
    };
    EXPECT_EQ(entry("gain").name, "Test Gain");
    EXPECT_TRUE(entry("gain").enabled);
    // Each way of failing its test is told apart: the helper died (a fault, an abort while the
    // library loaded, an exit), or it did not finish in time.
    for (const char* crashed : {"crash_entry", "crash_open", "abort_ctor", "exit_on_open"})
    {
        SCOPED_TRACE(crashed);
        EXPECT_EQ(entry(crashed).id, -1);
        EXPECT_EQ(entry(crashed).name, crashed);
        EXPECT_FALSE(entry(crashed).enabled);
        EXPECT_FALSE(entry(crashed).hung);
    }
    EXPECT_EQ(entry("hang").id, -1);
    EXPECT_FALSE(entry("hang").enabled);
    EXPECT_TRUE(entry("hang").hung);
    EXPECT_EQ(entry("no_entry").id, -2);
    EXPECT_EQ(entry("no_effect").id, 0);
    EXPECT_EQ(entry("no_magic").id, 0);
    EXPECT_TRUE(entry("liar").enabled);
    EXPECT_TRUE(entry("nan").enabled);
    // A name is kept to the length every other place keeps it to.
    EXPECT_EQ(entry("garbage").name.size(), static_cast<size_t>(OVX_VST_MAX_NAME));

    // Loading by id finds real ids only: the marks never lead to a library.
    EXPECT_EQ(stored.getPathForId(entry("gain").id), entry("gain").path);
    EXPECT_EQ(stored.getPathForId(-1), "");
    EXPECT_EQ(stored.getPathForId(-2), "");
    EXPECT_EQ(stored.getPathForId(0), "");
    EXPECT_EQ(stored.getPathForId(424242), "");
}

// Loading by id as the program does it: the list in the test's folder as the installation's, and
// the messages the user would see recorded.
struct LoadingSetUp
{
    explicit LoadingSetUp(const fs::path& folder) : previousDir(g_installationDir)
    {
        g_installationDir = wxString::FromUTF8(folder.string());
        previous = ovxMessage::setResponder([this](int, const char* text, const char*) {
            messages.push_back(text);
            return wxOK;
        });
    }
    LoadingSetUp(const LoadingSetUp&) = delete;
    LoadingSetUp& operator=(const LoadingSetUp&) = delete;
    ~LoadingSetUp()
    {
        ovxMessage::setResponder(previous);
        g_installationDir = previousDir;
    }
    const wxString previousDir;
    ovxMessage::Responder previous;
    std::vector<std::string> messages;
};

// A listed plug-in whose library was replaced in place since its scan is tested again, out of this
// program, before a load by id runs it here: one that crashes now is refused (and marked so in the
// list) instead of taking the program down, another plug-in under its name is refused, and a new
// version of the same plug-in loads. The plug-in loaded before stays through every refusal.
TEST_F(VstListTest, APlugInReplacedInPlaceIsTestedAgainBeforeItLoadsById)
{
    LoadingSetUp loading(m_folder);
    std::vector<std::string>& messages = loading.messages;
    const int32_t gainId = ovxFourCharCode("OvGn") + 1;
    const fs::path library = m_folder / "plugins/Gain.so";
    const auto install = [&](const char* kind) {
        // Beside it, then renamed over it, as an installer does: a library we hold stays intact.
        fs::create_directories(library.parent_path());
        fs::copy_file(std::string(OVX_TEST_PLUGIN_DIR) + "/" + kind + ".so", m_folder / "plugins/new.tmp",
                      fs::copy_options::overwrite_existing);
        fs::rename(m_folder / "plugins/new.tmp", library);
    };
    install("gain");
    ovxVSTPluginList scanned;
    scanned.scanForPlugins({library.parent_path().string()}, ovxVSTPluginList::pluginListFile());
    ASSERT_EQ(scanned.m_plugins.size(), 1u);
    ASSERT_EQ(scanned.m_plugins[0].id, gainId);

    struct Case
    {
        const char* kind;     // what now lies under the plug-in's file name
        bool loads;
        const char* told;     // the message's end, empty for none
        int32_t listedId;     // the list's entry afterwards
    };
    const Case cases[] = {
        {"crash_open", false, "has changed since it was tested and crashes in its test, so it is not loaded.", -1},
        {"deaf", false, "has changed since it was tested and holds another plug-in now, so it is not loaded.",
         ovxFourCharCode("OvGn") + 16},
        {"gain", true, "", gainId},
    };
    ovxVSThost host;
    ASSERT_TRUE(host.loadPlugin(std::string(OVX_TEST_PLUGIN_DIR) + "/nan.so"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(scanned.savePluginList(ovxVSTPluginList::pluginListFile()));
        install(c.kind);
        messages.clear();
        EXPECT_EQ(host.loadPlugin(gainId, "Test Gain", nullptr), c.loads);
        EXPECT_EQ(host.getUniqueID(), c.loads ? gainId : ovxFourCharCode("OvGn") + 6);
        if (c.loads)
            EXPECT_TRUE(messages.empty());
        else
        {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], "The VST plug-in Test Gain (" + library.string() + ") " + c.told);
        }
        ovxVSTPluginList stored;
        ASSERT_TRUE(stored.loadPluginList(ovxVSTPluginList::pluginListFile()));
        ASSERT_EQ(stored.m_plugins.size(), 1u);
        EXPECT_EQ(stored.m_plugins[0].id, c.listedId);
        EXPECT_FALSE(ovxVSTPluginList::changedSinceTest(stored.m_plugins[0])) << "the list knows the file now";
    }
}

// A listed library replaced since its test is tested again as it loads by id; another program's
// scan that lists another plug-in meanwhile keeps its entry and its checksum, and a list that
// cannot be written is told of.
TEST_F(VstListTest, ARetestAtLoadKeepsWhatAnotherProgramListedAndTellsOfAListNotWritten)
{
    LoadingSetUp loading(m_folder);
    const int32_t gainId = ovxFourCharCode("OvGn") + 1;
    const std::string list = ovxVSTPluginList::pluginListFile();
    ovxVSTPluginList before;
    before.m_plugins = {installReplaced("gain", "Gain.so", "Test Gain", gainId)};
    before.m_iStoredCrc = 4321;
    ASSERT_TRUE(before.savePluginList(list));
    ovxVSTPluginList theirs = before;
    theirs.m_plugins.push_back({"Other", "/elsewhere/other.so", 77, true, false, "5 1.0"});
    theirs.m_iStoredCrc = 9876;
    bool written = false;
    ovxVSThost::setQueryWaitHook([&] {
        if (!written)
            written = theirs.savePluginList(list);
        return true;
    });
    ovxVSThost host;
    EXPECT_TRUE(host.loadPlugin(gainId, "Test Gain", nullptr));
    ovxVSThost::setQueryWaitHook({});
    EXPECT_TRUE(written);
    EXPECT_TRUE(loading.messages.empty());
    ovxVSTPluginList stored;
    ASSERT_TRUE(stored.loadPluginList(list));
    ASSERT_EQ(stored.m_plugins.size(), 2u) << "the other program's entry was lost";
    EXPECT_EQ(stored.m_plugins[0].stamp, ovxVSTPluginList::fileStamp(before.m_plugins[0].path));
    EXPECT_EQ(stored.m_plugins[1], theirs.m_plugins[1]);
    EXPECT_EQ(stored.m_iStoredCrc, 9876);

    // A list the disk refuses then (full, a rename failing): the user hears that it was not
    // written, it stays as it was, and the plug-in loads with what its test found.
    ASSERT_TRUE(before.savePluginList(list));
    const std::string bytes = read("vst_plugins.ini");
    ovxSafeWriteTesting::setWriteCall([](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    });
    const bool loaded = host.loadPlugin(gainId, "Test Gain", nullptr);
    ovxSafeWriteTesting::setWriteCall(nullptr);
    EXPECT_TRUE(loaded);
    ASSERT_EQ(loading.messages.size(), 1u);
    EXPECT_EQ(loading.messages[0], "The file " + list + "\ncould not be written.\nIt has been left as it was.");
    EXPECT_EQ(read("vst_plugins.ini"), bytes);
}

// Two programs loading two listed plug-ins whose libraries were replaced, at the same moment: each
// is tested again, and the list records both results (a result lost is a test again at every load).
TEST_F(VstListTest, RetestsAtLoadInTwoProcessesAtTheSameMomentAreBothRecorded)
{
    LoadingSetUp loading(m_folder);
    const int32_t gainId = ovxFourCharCode("OvGn") + 1;
    const int32_t nanId = ovxFourCharCode("OvGn") + 6;
    const std::string list = ovxVSTPluginList::pluginListFile();
    ovxVSTPluginList before;
    before.m_plugins = {installReplaced("gain", "gain.so", "Test Gain", gainId), installReplaced("nan", "nan.so", "Test NaN", nanId)};
    ASSERT_TRUE(before.savePluginList(list));
    ovxVSThost ours;
    bool loaded = false;
    EXPECT_TRUE(ovxAtTheSameMoment([&] { loaded = ours.loadPlugin(gainId, "Test Gain", nullptr); },
                                   [&] {
                                       ovxVSThost theirs;
                                       return theirs.loadPlugin(nanId, "Test NaN", nullptr);
                                   }))
        << "the other process's load failed";
    EXPECT_TRUE(loaded);
    ovxVSTPluginList stored;
    ASSERT_TRUE(stored.loadPluginList(list));
    ASSERT_EQ(stored.m_plugins.size(), 2u);
    for (const ovxVSTPluginEntry& entry : stored.m_plugins)
        EXPECT_FALSE(ovxVSTPluginList::changedSinceTest(entry)) << entry.path << ": its new test was lost";
}

TEST_F(VstListTest, LoadingByIdTakesRealIdsOnlyAndKeepsTheLoadedPlugInOtherwise)
{
    LoadingSetUp loading(m_folder);
    std::vector<std::string>& messages = loading.messages;
    const std::string folder = OVX_TEST_PLUGIN_DIR;
    const int32_t gainId = ovxFourCharCode("OvGn") + 1;
    const int32_t liarId = ovxFourCharCode("OvGn") + 4;

    ovxVSThost host;
    // No list yet: the user is told, and without a window nothing more happens.
    int managerShown = 0;
    host.setManager([&](wxWindow*) {
        ++managerShown;
        return std::string();
    });
    EXPECT_FALSE(host.loadPlugin(gainId, "Test Gain", nullptr));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("The VST plug-in Test Gain could not be found on this system."), std::string::npos);
    EXPECT_EQ(managerShown, 0);

    ovxVSTPluginList list;
    list.m_plugins = {{"crash", folder + "/crash_entry.so", -1, false},
                      {"Test Gain", folder + "/gain.so", gainId, false},   // disabled entries of a real id load
                      {"Liar", folder + "/liar.so", liarId, true},
                      {"Second gain", folder + "/nan.so", gainId, true}};

    // With a window, the manager comes up for the user to scan; what its scan listed is loaded.
    wxWindow* const window = reinterpret_cast<wxWindow*>(&list);   // only handed on, never used here
    host.setManager([&](wxWindow* parent) {
        ++managerShown;
        EXPECT_EQ(parent, window);
        EXPECT_TRUE(list.savePluginList(ovxVSTPluginList::pluginListFile()));
        return std::string();
    });
    messages.clear();
    EXPECT_TRUE(host.loadPlugin(gainId, "Test Gain", window));
    EXPECT_EQ(managerShown, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("could not be found on this system"), std::string::npos);
    host.unloadPlugin();
    host.setManager({});

    messages.clear();
    EXPECT_TRUE(host.loadPlugin(gainId, "Test Gain", nullptr));
    EXPECT_EQ(host.getName(), "Test Gain");   // the earlier of two entries with the id
    EXPECT_TRUE(messages.empty());

    // A mark, id 0, or an id the list lacks: the loaded plug-in stays, and the reason is kept.
    EXPECT_FALSE(host.loadPlugin(-1, "crash", nullptr));
    EXPECT_EQ(host.getLoadError(), "The stored plug-in id -1 marks a library that failed its test or is no plug-in: "
                                   "nothing is loaded.");
    EXPECT_FALSE(host.loadPlugin(-2, "none", nullptr));
    EXPECT_FALSE(host.loadPlugin(0, "zero", nullptr));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(host.loadPlugin(4242, "Gone %s %n", nullptr));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Could not find VST plug-in Gone %s %n\nEither it is not installed, or the correct search "
                           "path is not specified.");
    EXPECT_EQ(host.getLoadError(), messages[0]);
    // A name the list knows only as a library whose test failed: installed, but not loaded.
    messages.clear();
    EXPECT_FALSE(host.loadPlugin(4343, "CRASH", nullptr));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The VST plug-in CRASH (" + folder + "/crash_entry.so) crashed in its test, so it is not "
                           "loaded.\nChoose it in the plug-in manager to test it again.");
    EXPECT_EQ(host.getLoadError(), messages[0]);
    EXPECT_TRUE(host.isLoaded());
    EXPECT_EQ(host.getUniqueID(), gainId);

    EXPECT_TRUE(host.loadPlugin(liarId, "Liar", nullptr));
    EXPECT_EQ(host.getUniqueID(), liarId);

    // A listed library that is gone since the scan, or that does not load: the user hears which
    // and why; a gone one takes nothing away.
    const int32_t goneId = 5151;
    const int32_t brokenId = 5252;
    list.m_plugins.push_back({"Gone Reverb", (m_folder / "gone/reverb.so").string(), goneId, true});
    write("broken.so", "no library at all");
    list.m_plugins.push_back({"Broken Delay", file("broken.so"), brokenId, true});
    ASSERT_TRUE(list.savePluginList(ovxVSTPluginList::pluginListFile()));
    messages.clear();
    EXPECT_FALSE(host.loadPlugin(goneId, "Gone Reverb", nullptr));
    EXPECT_EQ(host.getUniqueID(), liarId);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The VST plug-in Gone Reverb (" + (m_folder / "gone/reverb.so").string()
                               + ") is listed, but its file is no longer there, so it is not loaded.\nRefresh the list "
                                 "in the plug-in manager, or install the plug-in again.");
    EXPECT_EQ(host.getLoadError(), messages[0]);
    messages.clear();
    EXPECT_FALSE(host.loadPlugin(brokenId, "Broken Delay", nullptr));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("The VST plug-in Broken Delay (" + file("broken.so") + ") could not be loaded:\n", 0), 0u)
        << messages[0];
    EXPECT_NE(messages[0].find(host.getLoadError()), std::string::npos);
    EXPECT_FALSE(host.getLoadError().empty());

}
}
