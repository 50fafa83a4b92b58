// The preset manager: bank file layouts byte for byte, the name caches, bank operations,
// export and import, and damaged banks.
#include "ovxPresetTestSupport.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <unistd.h>

#include <wx/defs.h>
#include <wx/filename.h>

#include "ovxLatin1FileNames.h"
#include "ovxMessage.h"
#include "ovxPresetManager.h"
#include "ovxSafeWrite.h"
#include "ovxSameMoment.h"
#include "ovxUTF32.h"

namespace
{
const char* const kFactoryText =
    "The bank you tried to save to is a factory bank,\nand cannot be overwritten.\n"
    "Please save to a bank you have created yourself.";
const char* const kFullText =
    "The bank \"Mine\" is full: all of its 128 program slots are in use.\n"
    "Nothing has been added to it.\n"
    "Please delete a program you no longer need, or use another bank.";

class PresetManagerTest : public ::testing::Test
{
protected:
    ScratchInstallation install;
    ovxRecordingResponder boxes{wxOK};

    std::vector<int32_t> recordIds(int bankId)
    {
        std::vector<int32_t> ids;
        const Bytes b = readBytes(install.bank(bankId));
        size_t at = 1032;
        while (at + 520 <= b.size())
        {
            ids.push_back(getLE32(b, at));
            at += 520 + static_cast<size_t>(getLE32(b, at + 516));
        }
        return ids;
    }
};

std::vector<TestRecord> records(std::initializer_list<int> ids)
{
    std::vector<TestRecord> r;
    for (int id : ids)
        r.push_back({id, "P" + std::to_string(id), pattern(8, static_cast<uint8_t>(id))});
    return r;
}
}  // namespace

TEST_F(PresetManagerTest, NewBankIsAHeaderOf1032BytesNamedEmptyBank)
{
    install.putBank(64, bankImage("A", {}));
    install.putBank(65, bankImage("B", {}));
    ovxPresetManager manager(64);

    ASSERT_EQ(manager.newBank(), 66);

    const Bytes b = readBytes(install.bank(66));
    ASSERT_EQ(b.size(), 1032u);
    EXPECT_EQ(getLE32(b, 0), 2);
    EXPECT_EQ(getLE32(b, 4), 66);
    EXPECT_EQ(getName(b, 8), "Empty bank");
    EXPECT_EQ(b[8 + 3], 'E');  // big-endian: 00 00 00 45
    for (size_t i = 8 + 4 * 10; i < 1032; ++i)
        ASSERT_EQ(b[i], 0) << "at " << i;
    EXPECT_TRUE(manager.checkBankID(66));
}

TEST_F(PresetManagerTest, TwoSavedRecordsMakeA2102ByteBank)
{
    ovxPresetManager manager(64);
    ASSERT_EQ(manager.newBank(), 64);
    const Bytes ten = pattern(10, 1), twenty = pattern(20, 2);
    ASSERT_EQ(manager.savePresetToBank("", 64, "Twenty", 5, twenty.data(), 20), 5);
    ASSERT_EQ(manager.savePresetToBank("", 64, "Ten", 2, ten.data(), 10), 2);

    const Bytes b = readBytes(install.bank(64));
    ASSERT_EQ(b.size(), 2102u);
    EXPECT_EQ(getLE32(b, 1032), 2);  // sorted by preset id
    EXPECT_EQ(getName(b, 1036), "Ten");
    EXPECT_EQ(getLE32(b, 1548), 10);
    EXPECT_EQ(Bytes(b.begin() + 1552, b.begin() + 1562), ten);
    EXPECT_EQ(getLE32(b, 1562), 5);  // second header at 1562
    EXPECT_EQ(getName(b, 1566), "Twenty");
    EXPECT_EQ(getLE32(b, 2078), 20);
    EXPECT_EQ(Bytes(b.begin() + 2082, b.end()), twenty);

    std::vector<uint8_t> content;
    PRESET_HEADER header;
    ASSERT_TRUE(manager.getBankContent(64, content));
    EXPECT_EQ(content, b);
    ASSERT_TRUE(manager.getPresetContent(64, 5, content, &header));
    EXPECT_EQ(content, twenty);
    EXPECT_EQ(header.iDataLength, 20);
}

TEST_F(PresetManagerTest, SaveSlotRules)
{
    struct Case
    {
        const char* what;
        std::vector<TestRecord> before;
        int asked;
        int expected;
        std::vector<int32_t> after;
    };
    std::vector<TestRecord> full;
    std::vector<int32_t> fullIds;
    for (int id = 0; id < 128; ++id)
    {
        full.push_back({id, "x", {1}});
        fullIds.push_back(id);
    }
    const std::vector<Case> cases = {
        {"lowest free slot", records({0, 1, 3}), -1, 2, {0, 1, 2, 3}},
        {"into an empty bank", {}, -1, 0, {0}},
        {"explicit slot", records({0, 1, 3}), 7, 7, {0, 1, 3, 7}},
        {"over an existing slot", records({0, 1, 3}), 1, 1, {0, 1, 3}},
        {"above 127 is stored unchanged", records({0}), 200, 200, {0, 200}},
        {"no free slot", full, -1, -1, fullIds},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        install.putBank(64, bankImage("Mine", c.before));
        const Bytes before = readBytes(install.bank(64));
        ovxPresetManager manager(64);
        const Bytes data = pattern(30, 9);
        boxes.clear();
        EXPECT_EQ(manager.savePresetToBank("", 64, "New", c.asked, data.data(), 30), c.expected);
        EXPECT_EQ(recordIds(64), c.after);
        if (c.expected < 0)
        {
            // The user is told that the bank is full, and the bank stays as it was.
            EXPECT_EQ(readBytes(install.bank(64)), before);
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_EQ(boxes.boxes()[0].text, kFullText);
            EXPECT_TRUE(boxes.boxes()[0].flags & wxICON_ERROR);
        }
        else
        {
            EXPECT_EQ(manager.getPresetName(64, c.expected), "New");
            std::vector<uint8_t> stored;
            ASSERT_TRUE(manager.getPresetContent(64, c.expected, stored));
            EXPECT_EQ(stored, data);
            EXPECT_EQ(boxes.count(), 0u);
        }
    }
}

TEST_F(PresetManagerTest, ClearingAndRenaming)
{
    install.putBank(64, bankImage("Mine", records({3, 1, 0})));
    ovxPresetManager manager(64);

    // Clearing an empty slot only sorts the records.
    EXPECT_EQ(manager.savePresetToBank("", 64, "", 9, nullptr, 0), 9);
    EXPECT_EQ(recordIds(64), (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(manager.getCachedBankNames().at(0).name, "Mine");

    // Clearing a record removes it; a bank name renames the bank.
    EXPECT_EQ(manager.savePresetToBank("Renamed", 64, "", 1, nullptr, 0), 1);
    EXPECT_EQ(recordIds(64), (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(manager.getCachedBankNames().at(0).name, "Renamed");
    EXPECT_EQ(manager.getPresetName(64, 1), "<EMPTY>");
    EXPECT_EQ(manager.getPresetsInBank(64), 2);
}

TEST_F(PresetManagerTest, FactoryBanksRefuseEveryChange)
{
    install.putBank(3, bankImage("Factory", records({0})));
    const Bytes before = readBytes(install.bank(3));
    ovxPresetManager manager(64);
    const Bytes data = pattern(10, 1);

    EXPECT_EQ(manager.savePresetToBank("", 63, "x", -1, data.data(), 10), -1);
    EXPECT_EQ(manager.savePresetToBank("", 3, "x", 0, nullptr, 0), -1);
    EXPECT_EQ(manager.deleteBank(3), -1);
    EXPECT_FALSE(manager.checkWritePermission(-1));
    EXPECT_TRUE(manager.checkWritePermission(64));

    ASSERT_EQ(boxes.count(), 4u);
    for (const auto& box : boxes.boxes())
    {
        EXPECT_EQ(box.text, kFactoryText);
        EXPECT_TRUE(box.flags & wxICON_ERROR);
    }
    EXPECT_EQ(readBytes(install.bank(3)), before);
    EXPECT_FALSE(wxFileExists(install.bank(63)));
    EXPECT_EQ(manager.savePresetToBank("", 64, "x", -1, data.data(), 10), 0);
}

TEST_F(PresetManagerTest, DeletingBanks)
{
    install.putBank(70, bankImage("Only", records({0, 1})));
    {
        ovxPresetManager manager(64);
        EXPECT_EQ(manager.deleteBank(70), 70);
        const Bytes b = readBytes(install.bank(70));
        ASSERT_EQ(b.size(), 1032u);
        EXPECT_EQ(getName(b, 8), "Empty bank");
        EXPECT_EQ(manager.getPresetsInBank(70), 0);
    }
    install.putBank(0, bankImage("Factory", {}));
    install.putBank(64, bankImage("Mine", {}));
    ovxPresetManager manager(64);
    EXPECT_EQ(manager.deleteBank(70), 0);
    EXPECT_FALSE(wxFileExists(install.bank(70)));
    EXPECT_FALSE(manager.checkBankID(70));
    EXPECT_EQ(manager.getCachedBankNames().size(), 2u);
}

// A bank's name is given alone when no program is at hand (a new bank is named before anything is
// saved into it): every record stays as it was, in the file's order, a full bank included.
TEST_F(PresetManagerTest, RenamingABankKeepsItsPrograms)
{
    std::vector<TestRecord> full;
    for (int id = 127; id >= 0; --id)
        full.push_back({id, "P" + std::to_string(id), pattern(8, static_cast<uint8_t>(id))});
    install.putBank(0, bankImage("Factory", records({0})));
    install.putBank(64, bankImage("Mine", records({3, 1})));
    install.putBank(65, bankImage("Full", full));
    const Bytes factory = readBytes(install.bank(0));
    ovxPresetManager manager(64);

    const struct
    {
        int bank;
        const char* name;
        bool renamed;
        const char* stored;
    } cases[] = {
        {64, "Mine renamed", true, "Mine renamed"},
        {65, "Still full", true, "Still full"},
        {64, "", false, "Mine renamed"},   // an empty name keeps the stored one
        {66, "Nowhere", false, nullptr},   // no bank is made by a name
    };
    for (const auto& c : cases)
    {
        const Bytes before = wxFileExists(install.bank(c.bank)) ? readBytes(install.bank(c.bank)) : Bytes{};
        EXPECT_EQ(manager.renameBank(c.bank, wxString::FromUTF8(c.name)), c.renamed) << c.bank << " " << c.name;
        if (!c.stored)
        {
            EXPECT_FALSE(wxFileExists(install.bank(c.bank))) << c.bank;
            continue;
        }
        const Bytes after = readBytes(install.bank(c.bank));
        EXPECT_EQ(getName(after, 8), c.stored);
        // Everything but the name field is as it was.
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i)
            if (i < 8 || i >= 520)
            {
                ASSERT_EQ(after[i], before[i]) << "bank " << c.bank << " at " << i;
            }
        bool listed = false;
        for (const CACHED_NAME& bank : manager.getCachedBankNames())
            if (bank.id == c.bank)
            {
                listed = bank.name == wxString::FromUTF8(c.stored);
            }
        EXPECT_TRUE(listed) << c.bank;
    }
    EXPECT_EQ(manager.getPresetsInBank(65), 128);
    EXPECT_EQ(boxes.count(), 0u);

    // A factory bank keeps its name, and the user is told why.
    EXPECT_FALSE(manager.renameBank(0, "Mine now"));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, kFactoryText);
    EXPECT_EQ(readBytes(install.bank(0)), factory);
}

TEST_F(PresetManagerTest, CacheListsReadableBanksOnly)
{
    std::vector<TestRecord> many;
    for (int id = 0; id < 130; ++id)
        many.push_back({id, "n" + std::to_string(id), {1, 2}});
    install.putBank(1, bankImage("Old", records({0}), 1));  // version 1
    install.putBank(2, bankImage("Header only", {}));
    install.putBank(5, bankImage("Twins", {{4, "first", {1}}, {4, "second", {2, 2}}}));
    install.putBank(9, bankImage("Many", many));
    ovxPresetManager manager(64);

    const ovxCachedNames banks = manager.getCachedBankNames();
    ASSERT_EQ(banks.size(), 3u);
    EXPECT_EQ(banks[0].id, 2);
    EXPECT_EQ(banks[0].name, "Header only");
    EXPECT_EQ(banks[1].id, 5);
    EXPECT_EQ(banks[2].id, 9);
    EXPECT_FALSE(manager.checkBankID(1));
    EXPECT_FALSE(manager.checkBankID(-1));
    EXPECT_EQ(manager.getFirstAvailableBankID(), 2);
    EXPECT_EQ(manager.getPresetsInBank(2), 0);
    EXPECT_EQ(manager.getPresetsInBank(9), 128);

    // Duplicated ids: both listed, the first one answers.
    EXPECT_EQ(manager.getCachedPresetNames(5).size(), 2u);
    EXPECT_EQ(manager.getPresetName(5, 4), "first");
    std::vector<uint8_t> content;
    ASSERT_TRUE(manager.getPresetContent(5, 4, content));
    EXPECT_EQ(content, Bytes{1});
    EXPECT_FALSE(manager.getPresetContent(9, 129, content));
    EXPECT_TRUE(content.empty());
}

TEST_F(PresetManagerTest, NoBanksAtAll)
{
    wxRmdir(install.banks());
    ovxTraceCapture traces;
    ovxPresetManager manager(64);
    EXPECT_EQ(traces.count("No bank numbered"), 256);
    // Its rows carry the manager's source name, scopes included.
    EXPECT_GT(traces.count("ovxPresetManager (Line"), 256);
    EXPECT_EQ(traces.count("ovxPresetManager.cpp (Line"), 0);
    EXPECT_TRUE(manager.getCachedBankNames().empty());
    EXPECT_EQ(manager.getFirstAvailableBankID(), -1);
    EXPECT_EQ(manager.getPresetName(0, 0), "<EMPTY>");
    // The first save into a user bank creates the folder and the bank.
    const Bytes data = pattern(4, 4);
    EXPECT_EQ(manager.savePresetToBank("", 64, "First", -1, data.data(), 4), 0);
    EXPECT_EQ(manager.getFirstAvailableBankID(), 64);
    EXPECT_EQ(manager.getCachedBankNames().at(0).name, "Empty bank");
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(PresetManagerTest, WithoutAnInstallationFolderNothingIsWritten)
{
    const wxString saved = g_installationPath;
    g_installationPath.clear();
    ovxPresetManager manager(64);
    const Bytes data = pattern(4, 4);
    EXPECT_EQ(manager.newBank(), -1);
    EXPECT_EQ(manager.savePresetToBank("", 64, "x", -1, data.data(), 4), -1);
    EXPECT_EQ(manager.importBank(install.bank(64)), -1);
    EXPECT_EQ(manager.getBankFolder(), "");
    EXPECT_FALSE(wxDirExists("/banks"));
    g_installationPath = saved;
}

TEST_F(PresetManagerTest, NextAndPreviousOccupiedPreset)
{
    install.putBank(64, bankImage("Mine", records({2, 5, 127})));
    ovxPresetManager manager(64);
    struct Case { int current; bool forward; int expected; };
    for (const Case& c : std::vector<Case>{{2, true, 5}, {5, true, 127}, {127, true, 127}, {-1, true, 2},
                                           {5, false, 2}, {2, false, 2}, {0, false, 0}, {200, false, 127}})
        EXPECT_EQ(manager.getPresetIDNextPrev(64, c.current, c.forward), c.expected)
            << c.current << (c.forward ? " forward" : " backward");
}

TEST_F(PresetManagerTest, LongNamesAreCutTo127Characters)
{
    ovxPresetManager manager(64);
    const std::string longName(200, 'a');
    const Bytes data = pattern(4, 1);
    ASSERT_EQ(manager.savePresetToBank(longName, 64, longName, 0, data.data(), 4), 0);
    EXPECT_EQ(manager.getPresetName(64, 0), wxString(std::string(127, 'a')));
    EXPECT_EQ(manager.getCachedBankNames().at(0).name, wxString(std::string(127, 'a')));
}

TEST_F(PresetManagerTest, DamagedBanksAreRefusedAndNeverOverwritten)
{
    const Bytes good = bankImage("Good", records({0, 1}));
    Bytes cutHeader(good.begin(), good.begin() + 1031);
    Bytes cutData(good.begin(), good.end() - 3);  // last record's data cut short
    const char* const outdated = "corrupt or outdated";
    struct Case
    {
        const char* what;
        Bytes image;
        bool listed;
        std::vector<int> presets;  // what the cache lists and content reads give
        const char* traced;        // what the cache rebuild reports
    };
    const std::vector<Case> cases = {
        {"empty file", {}, false, {}, outdated},
        {"1031-byte header", cutHeader, false, {}, outdated},
        {"1032-byte header of version 1", bankImage("Old", {}, 1), false, {}, outdated},
        {"version 1", bankImage("Old", records({0}), 1), false, {}, outdated},
        {"version 3", bankImage("New", records({0}), 3), false, {}, outdated},
        {"last record cut short", cutData, true, {0}, outdated},
        {"negative length", bankImage("N", {{0, "a", {1}}, {1, "b", {}, -5}}), true, {0}, outdated},
        {"huge length", bankImage("H", {{0, "a", {1}}, {1, "b", {1, 2}, 0x7fffffff}}), true, {0}, outdated},
        {"header of a record cut short", [&] { Bytes b = bankImage("T", records({0})); b.resize(b.size() + 300, 1); return b; }(), true, {0}, "may be corrupt"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        install.putBank(64, c.image);
        ovxTraceCapture traces;
        ovxPresetManager manager(64);
        EXPECT_EQ(traces.count(c.traced), 1);
        EXPECT_EQ(manager.checkBankID(64), c.listed);
        const ovxCachedNames names = manager.getCachedPresetNames(64);
        ASSERT_EQ(names.size(), c.presets.size());
        std::vector<uint8_t> content;
        for (int id : c.presets)
            EXPECT_TRUE(manager.getPresetContent(64, id, content)) << id;
        EXPECT_FALSE(manager.getPresetContent(64, 1, content));
        EXPECT_TRUE(content.empty());

        // A bank that cannot be read whole is never rewritten from what could be read: the
        // records past the damage would go with it. The save says it could not write the bank.
        const Bytes data = pattern(6, 6);
        boxes.clear();
        EXPECT_EQ(manager.savePresetToBank("", 64, "x", 5, data.data(), 6), -1);
        EXPECT_EQ(manager.savePresetToBank("", 64, "", 0, nullptr, 0), -1);   // a program cleared
        EXPECT_EQ(readBytes(install.bank(64)), c.image);
        ASSERT_EQ(boxes.count(), 2u);
        EXPECT_NE(boxes.boxes()[0].text.find("could not be written"), std::string::npos);
        if (!c.listed)
        {
            EXPECT_EQ(manager.exportBank(64, install.dir() + "/copy.bank"), !c.image.empty());
            EXPECT_EQ(manager.importBank(install.bank(64)), -1);
        }
    }
}

TEST_F(PresetManagerTest, RandomDamageNeverReadsPastTheFile)
{
    const Bytes good = bankImage("Good", {{0, "a", pattern(40, 1)}, {5, "b", pattern(3, 2)}, {9, "c", pattern(70, 3)}});
    // The words a damaged copy most often gets wrong: version, and every record's id and length.
    const std::vector<size_t> words = {0, 1032, 1548, 1592, 2108, 2115, 2631};
    std::mt19937 random(4321);
    for (int round = 0; round < 200; ++round)
    {
        Bytes b = good;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i)
        {
            const size_t at = random() % 2 ? words[random() % words.size()] + random() % 4 : random() % b.size();
            if (at < b.size())
                b[at] = static_cast<uint8_t>(random());
        }
        b.resize(random() % 3 ? b.size() : random() % (b.size() + 1));
        install.putBank(64, b);
        SCOPED_TRACE(round);

        ovxPresetManager manager(64);
        const bool listed = manager.checkBankID(64);
        std::vector<uint8_t> content;
        for (const CACHED_NAME& preset : manager.getCachedPresetNames(64))
        {
            if (manager.getPresetContent(64, preset.id, content))
            {
                ASSERT_LE(content.size() + 1032 + 520, b.size());
            }
        }

        // A save either rewrites a bank that could be read whole or leaves the file as it was.
        const Bytes data = pattern(6, 6);
        const int saved = manager.savePresetToBank("", 64, "x", 100, data.data(), 6);
        if (!listed)
        {
            ASSERT_EQ(saved, -1);
        }
        if (saved == -1)
        {
            ASSERT_EQ(readBytes(install.bank(64)), b);
        }
        else
        {
            ASSERT_EQ(saved, 100);
            ASSERT_TRUE(manager.getPresetContent(64, 100, content));
            ASSERT_EQ(content, data);
        }
    }
}

TEST_F(PresetManagerTest, FailedWritesAreReportedAndLeaveTheBankWhole)
{
    install.putBank(64, bankImage("Mine", records({0})));
    const Bytes before = readBytes(install.bank(64));
    ovxPresetManager manager(64);
    ovxSafeWriteTesting::setWriteCall([](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    });
    const Bytes data = pattern(10, 1);
    const int saved = manager.savePresetToBank("", 64, "x", -1, data.data(), 10);
    const int created = manager.newBank();
    const bool exported = manager.exportPreset(64, 0, install.dir() + "/p.Snd3program");
    ovxSafeWriteTesting::setWriteCall(nullptr);

    EXPECT_EQ(saved, -1);
    EXPECT_EQ(created, -1);
    EXPECT_FALSE(exported);
    EXPECT_EQ(readBytes(install.bank(64)), before);
    EXPECT_FALSE(wxFileExists(install.bank(65)));
    EXPECT_EQ(manager.getPresetsInBank(64), 1);
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_NE(boxes.boxes()[0].text.find("could not be written"), std::string::npos);
}

namespace
{
// Another process (a plug-in instance a host runs in a process of its own) that takes the next
// free bank id while ours is still writing the bank it found that id for.
wxString g_competitorPath;
Bytes g_competitorImage;

ssize_t competitorTakesTheIdFirst(int fd, const void* data, size_t bytes)
{
    if (!g_competitorPath.empty() && !wxFileExists(g_competitorPath))
        writeBytes(g_competitorPath, g_competitorImage);
    return ::write(fd, data, bytes);
}
}  // namespace

// A new or imported bank never replaces a bank that another process put under the same id after
// we found it free: ours takes the next free id, and both banks stay whole.
TEST_F(PresetManagerTest, ABankAnotherProcessTakesMeanwhileIsNeverReplaced)
{
    install.putBank(64, bankImage("Mine", records({0, 1}), 2, 64));
    const wxString source = install.dir() + "/source.bank";
    writeBytes(source, bankImage("Theirs", records({5}), 2, 3));
    ovxPresetManager manager(64);

    struct Case
    {
        const char* what;
        std::function<int()> make;
        const char* name;
    };
    const Case cases[] = {{"import", [&] { return manager.importBank(source); }, "Theirs"},
                          {"new bank", [&] { return manager.newBank(); }, "Empty bank"}};
    int nextFree = 65;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_competitorPath = install.bank(nextFree);
        g_competitorImage = bankImage("Other process", records({7, 8, 9}), 2, nextFree);
        ovxSafeWriteTesting::setWriteCall(&competitorTakesTheIdFirst);
        const int id = c.make();
        ovxSafeWriteTesting::setWriteCall(nullptr);
        g_competitorPath.clear();

        EXPECT_EQ(readBytes(install.bank(nextFree)), g_competitorImage) << "the other process's bank is lost";
        ASSERT_EQ(id, nextFree + 1);
        const Bytes ours = readBytes(install.bank(id));
        EXPECT_EQ(getLE32(ours, 4), id);
        EXPECT_EQ(getName(ours, 8), c.name);
        manager.buildCache();
        EXPECT_EQ(manager.getPresetsInBank(nextFree), 3);
        nextFree = id + 1;
    }
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_FALSE(wxFileExists(install.bank(nextFree)));
}

// Two processes (a host that runs each plug-in instance in a process of its own, or the standalone
// program beside a plug-in) saving into one bank at the same moment: each save reads the bank,
// changes its slot and writes the bank back whole, and neither may undo the other's program.
TEST_F(PresetManagerTest, TwoProcessesSavingIntoOneBankAtOnceKeepBothPrograms)
{
    install.putBank(64, bankImage("Shared", records({0}), 2, 64));
    ovxPresetManager ours(64);
    int saved = -1;
    EXPECT_TRUE(ovxAtTheSameMoment(
        [&] {
            const Bytes data = pattern(10, 1);
            saved = ours.savePresetToBank("", 64, "Ours", 1, data.data(), 10);
        },
        [&] {
            ovxPresetManager theirs(64);
            const Bytes data = pattern(12, 5);
            return theirs.savePresetToBank("", 64, "Theirs", 5, data.data(), 12) == 5;
        }))
        << "the other process's save failed";

    EXPECT_EQ(saved, 1);
    EXPECT_EQ(recordIds(64), (std::vector<int32_t>{0, 1, 5})) << "a program saved at the same moment was lost";
    ours.buildCache();
    EXPECT_EQ(ours.getPresetName(64, 1), "Ours");
    EXPECT_EQ(ours.getPresetName(64, 5), "Theirs");
    EXPECT_EQ(boxes.count(), 0u);
}

namespace
{
// The names in a folder, sorted.
std::vector<std::string> folderNames(const wxString& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(folder.fn_str())))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The process ends as if killed halfway through the first write of a save.
ssize_t killedHalfway(int fd, const void* data, size_t bytes)
{
    if (::write(fd, data, bytes / 2) < 0)
        ::_exit(103);
    ::_exit(0);
}

void makeOld(const std::string& path)
{
    const auto anHourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(path, anHourAgo);
}
}  // namespace

// A save killed midway (the program or the host ended as it wrote a bank) leaves the bank whole and
// its temporary file beside it, which nothing lists or reads. The next start clears away only such
// files: never a user's file, nor one of a save that is still being written.
TEST_F(PresetManagerTest, TemporaryFilesOfSavesKilledMidwayAreClearedAwayAtTheNextStart)
{
    install.putBank(64, bankImage("Mine", records({0, 1})));
    const Bytes mine = readBytes(install.bank(64));
    const std::vector<std::function<void(ovxPresetManager&)>> killedSaves = {
        [](ovxPresetManager& m) {
            const Bytes data = pattern(5000, 3);
            m.savePresetToBank("", 64, "Lost", 5, data.data(), 5000);
        },
        [](ovxPresetManager& m) { m.newBank(); },
    };
    for (const auto& save : killedSaves)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ovxPresetManager theirs(64);
            ovxSafeWriteTesting::setWriteCall(&killedHalfway);
            save(theirs);
            ::_exit(104);   // the save was to be killed
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    const std::string banks(install.banks().fn_str());
    std::vector<std::string> left;
    for (const std::string& name : folderNames(install.banks()))
        if (name.find(".tmp") != std::string::npos)
            left.push_back(name);
    ASSERT_EQ(left.size(), 2u) << "the killed saves left no temporary files";
    EXPECT_EQ(left[0].rfind("64.bank.tmp", 0), 0u);
    EXPECT_EQ(left[1].rfind("65.bank.tmp", 0), 0u);
    EXPECT_EQ(readBytes(install.bank(64)), mine);

    // Files of the user's that look alike, and a folder.
    const std::vector<std::string> users = {
        "notes.txt", "64.bank.tmp", "64.bank.tmpABCDEF", "64.bank.tmpabcde", "64.bank.tmpabcdefg",
        "Mine.bank.tmpabcdef", "064.bank.tmpabcdef", "64.bank.old.tmpabcdef", "temp.xyz.tmpabcdef"};
    for (const std::string& name : users)
        writeBytes(install.banks() + "/" + name, pattern(20, 1));
    std::filesystem::create_directory(banks + "/66.bank.tmpqwerty");
    // A save being written now in another process (or this one): its temporary file is locked.
    ovxSafeFileWriter live(install.bank(70));
    ASSERT_TRUE(live.isOpen());
    const Bytes image = bankImage("Live", records({3}));
    ASSERT_TRUE(live.write(image.data(), image.size()));
    for (const std::string& name : folderNames(install.banks()))
        makeOld(banks + "/" + name);
    // A save that began a moment ago, whose writer may not hold its lock yet.
    writeBytes(install.banks() + "/67.bank.tmpabc123", pattern(20, 2));

    std::vector<std::string> expected = users;
    expected.insert(expected.end(), {"64.bank", "66.bank.tmpqwerty", "67.bank.tmpabc123",
                                     std::string(wxFileName(live.temporaryPath()).GetFullName().fn_str())});
    std::sort(expected.begin(), expected.end());

    ovxPresetManager manager(64);
    EXPECT_EQ(folderNames(install.banks()), expected);
    ASSERT_EQ(manager.getCachedBankNames().size(), 1u);
    EXPECT_EQ(manager.getCachedBankNames()[0].id, 64);
    EXPECT_EQ(readBytes(install.bank(64)), mine);
    // The save that was being written ends as it would have.
    ASSERT_TRUE(live.commit());
    EXPECT_EQ(readBytes(install.bank(70)), image);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(PresetManagerTest, ProgramExportFiles)
{
    std::vector<TestRecord> recs = {{3, "Lead", pattern(1000, 3)}, {12, "Clean", pattern(5, 12)},
                                    {100, "a/../b", pattern(5, 100)}, {7, "Empty", {}}};
    install.putBank(64, bankImage("Mine", recs));
    ovxPresetManager manager(64);

    const wxString single = install.dir() + "/Lead.Snd3program";
    ASSERT_TRUE(manager.exportPreset(64, 3, single));
    const Bytes b = readBytes(single);
    ASSERT_EQ(b.size(), 1520u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(getName(b, 4), "Lead");
    EXPECT_EQ(getLE32(b, 516), 1000);
    EXPECT_EQ(Bytes(b.begin() + 520, b.end()), recs[0].data);

    EXPECT_FALSE(manager.exportPreset(64, 7, install.dir() + "/e.Snd3program"));  // no data
    EXPECT_FALSE(manager.exportPreset(64, 50, install.dir() + "/e.Snd3program"));  // no record
    EXPECT_FALSE(wxFileExists(install.dir() + "/e.Snd3program"));

    wxMkdir(install.dir() + "/Out");
    EXPECT_TRUE(manager.exportPresetsInBank(64, install.dir() + "/Out/Bank_", "Snd3program"));
    EXPECT_EQ(readBytes(install.dir() + "/Out/Bank_03_Lead.Snd3program"), b);
    EXPECT_TRUE(wxFileExists(install.dir() + "/Out/Bank_12_Clean.Snd3program"));
    // A name cannot lead out of the chosen folder.
    EXPECT_TRUE(wxFileExists(install.dir() + "/Out/Bank_100_a_.._b.Snd3program"));
    EXPECT_FALSE(wxFileExists(install.dir() + "/Out/b.Snd3program"));
    // A record without data is no failure; a folder that cannot take the files is.
    EXPECT_FALSE(manager.exportPresetsInBank(64, install.dir() + "/Nowhere/Bank_", "Snd3program"));
}

// Where the user's locale keeps file names in ISO 8859-1, a program's own letters beyond it (a
// Cyrillic name, the euro sign) can stand in no file name: each file is still written, those
// letters '_' in its name and the name inside it whole, and the others are as the name has them.
TEST_F(PresetManagerTest, ProgramExportFilesOfNamesBeyondTheLocalesFileNames)
{
    ovxLatin1FileNames latin1;
    const wxString names[] = {wxString::FromUTF8("Gr\xC3\xB6\xC3\x9F" "e"), wxString::FromUTF8("\xD0\x97\xD0\xB2\xD1\x83\xD0\xBA"),
                              wxString::FromUTF8("Crunch \xE2\x82\xAC")};
    Bytes bank = bankImage("Mine", {{3, "x", pattern(20, 3)}, {4, "y", pattern(20, 4)}, {5, "z", pattern(20, 5)}});
    for (int i = 0; i < 3; ++i)
        ovxStringToUTF32BE(names[i], bank.data() + 1036 + 540 * i, 512);
    install.putBank(64, bank);
    ovxPresetManager manager(64);

    wxMkdir(install.dir() + "/Out");
    EXPECT_TRUE(manager.exportPresetsInBank(64, install.dir() + "/Out/Bank_", "Snd3program"));
    const std::string out = std::string(install.dir().utf8_str()) + "/Out/";
    const char* const onDisk[] = {"Bank_03_Gr\xF6\xDF\x65.Snd3program", "Bank_04_____.Snd3program",
                                  "Bank_05_Crunch _.Snd3program"};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(onDisk[i]);
        std::ifstream in(out + onDisk[i], std::ios::binary);
        const Bytes b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_EQ(b.size(), 540u);
        EXPECT_EQ(ovxStringFromUTF32BE(b.data() + 4, 512), names[i]);
        EXPECT_EQ(Bytes(b.begin() + 520, b.end()), pattern(20, 3 + i));
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(out))
        ++files;
    EXPECT_EQ(files, 3u);
}

// A program may have a name of 127 letters, and letters of two or four bytes make more than the
// 255 bytes a file name holds: each program is still written, under the longest start of its name
// that fits, cut at a whole letter; the name inside the file stays whole.
TEST_F(PresetManagerTest, ProgramExportFilesOfNamesAtTheLongest)
{
    const struct
    {
        wxString name;
        std::size_t letters;   // of the name in the file name: 255 bytes less "Bank_0N_" and ".Snd3program"
    } cases[] = {
        {wxString(wxUniChar('W'), 127), 127},                                  // 127 bytes: fits whole
        {wxString(wxUniChar(0xE9), 127), 117},                                 // 2 bytes each
        {wxString(wxUniChar(0x1F3B8), 127), 58},                               // 4 bytes each
        {wxString(wxUniChar('a'), 1) + wxString(wxUniChar(0x416), 126), 118},  // 1 + 2 bytes each
    };
    Bytes bank = bankImage("Mine", {{3, "x", pattern(20, 3)}, {4, "y", pattern(20, 4)}, {5, "z", pattern(20, 5)},
                                    {6, "w", pattern(20, 6)}});
    for (int i = 0; i < 4; ++i)
        ovxStringToUTF32BE(cases[i].name, bank.data() + 1036 + 540 * i, 512);
    install.putBank(64, bank);
    ovxPresetManager manager(64);

    wxMkdir(install.dir() + "/Out");
    EXPECT_TRUE(manager.exportPresetsInBank(64, install.dir() + "/Out/Bank_", "Snd3program"));
    EXPECT_EQ(boxes.count(), 0u);
    const std::string out = std::string(install.dir().utf8_str()) + "/Out/";
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(out))
        ++files;
    EXPECT_EQ(files, 4u);
    for (int i = 0; i < 4; ++i)
    {
        const wxString shown =
            wxString::Format("Bank_%02d_", 3 + i) + cases[i].name.Left(cases[i].letters) + ".Snd3program";
        const std::string onDisk(shown.utf8_str());
        SCOPED_TRACE(onDisk);
        EXPECT_LE(onDisk.size(), 255u);
        std::ifstream in(out + onDisk, std::ios::binary);
        const Bytes b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_EQ(b.size(), 540u);
        EXPECT_EQ(ovxStringFromUTF32BE(b.data() + 4, 512), cases[i].name);
        EXPECT_EQ(Bytes(b.begin() + 520, b.end()), pattern(20, 3 + i));
    }
}

TEST_F(PresetManagerTest, BankExportAndImport)
{
    std::vector<TestRecord> many;
    for (int id = 129; id >= 0; --id)
        many.push_back({id, "n", {static_cast<uint8_t>(id)}});
    install.putBank(64, bankImage("Mine", records({1, 2}), 2, 64));
    install.putBank(65, bankImage("Big", many, 2, 7));
    ovxPresetManager manager(64);

    const wxString copy = install.dir() + "/copy.bank";
    ASSERT_TRUE(manager.exportBank(64, copy));
    ASSERT_TRUE(manager.exportBank(65, copy));  // overwrites the first copy
    EXPECT_EQ(readBytes(copy), readBytes(install.bank(65)));
    EXPECT_FALSE(manager.exportBank(80, install.dir() + "/none.bank"));

    ASSERT_EQ(manager.importBank(copy), 66);
    const Bytes imported = readBytes(install.bank(66));
    EXPECT_EQ(getLE32(imported, 4), 66);
    EXPECT_EQ(getName(imported, 8), "Big");
    EXPECT_EQ(manager.getPresetsInBank(66), 128);
    EXPECT_EQ(manager.getCachedPresetNames(66).front().id, 129);  // source order kept

    EXPECT_EQ(manager.importBank(install.dir() + "/missing.bank"), -1);
    for (int id = 67; id <= 255; ++id)
        install.putBank(id, bankImage("x", {}));
    manager.buildCache();
    boxes.clear();
    const Bytes last = readBytes(install.bank(255));
    EXPECT_EQ(manager.importBank(copy), -1);
    EXPECT_EQ(manager.newBank(), -1);
    // Both are told that no bank number is free, and no bank changes.
    ASSERT_EQ(boxes.count(), 2u);
    for (const auto& box : boxes.boxes())
    {
        EXPECT_EQ(box.text.rfind("There is no room for another bank: every bank number from 64 to 255 is in use", 0),
                  0u);
        EXPECT_TRUE(box.flags & wxICON_ERROR);
    }
    EXPECT_EQ(readBytes(install.bank(255)), last);
    EXPECT_EQ(manager.getCachedBankNames().size(), 192u);

    // Options that leave no bank number to the user's banks say so, not that the numbers are used.
    boxes.clear();
    ovxPresetManager none(300);
    EXPECT_EQ(none.newBank(), -1);
    EXPECT_EQ(none.importBank(copy), -1);
    ASSERT_EQ(boxes.count(), 2u);
    for (const auto& box : boxes.boxes())
    {
        EXPECT_EQ(box.text, "No bank can be added: the banks of your own take the numbers from 300 on\n"
                            "(\"bank write permission from id\" in options.ini), and bank numbers end at 255.");
    }
}

// Import bank tells the user what did not come in: a file that is no bank, the programs past the
// damage of a damaged one, the programs past the 128 a bank holds. What it can take becomes the new
// bank as before.
TEST_F(PresetManagerTest, ABankImportTellsWhatDidNotComeIn)
{
    std::vector<TestRecord> many;
    for (int id = 0; id < 130; ++id)
        many.push_back({id, "n", {static_cast<uint8_t>(id)}});
    Bytes damaged = bankImage("Cut", records({0, 1, 2}));
    damaged.resize(damaged.size() - 3);   // the last program cut short
    std::vector<TestRecord> exactly;
    for (int id = 0; id < 128; ++id)
        exactly.push_back({id, "n", {static_cast<uint8_t>(id)}});

    struct Case
    {
        const char* what;
        Bytes file;
        int programs;      // in the new bank; -1: no bank made
        const char* box;   // the box's text after the file's name, or none
    };
    const std::vector<Case> cases = {
        {"a whole bank", bankImage("Five", records({0, 1, 2, 3, 4})), 5, nullptr},
        {"exactly 128 programs", bankImage("Full", exactly), 128, nullptr},
        {"a text file", Bytes{'h', 'e', 'l', 'l', 'o'}, -1, "\nis not a bank that can be imported.\nNo bank has been added."},
        {"a bank of another version", bankImage("Old", records({0}), 1), -1,
         "\nis not a bank that can be imported.\nNo bank has been added."},
        {"a program after two cut short", damaged, 2,
         "\nis damaged after its first 2 programs.\nThose are in the new bank \"Cut\"; the rest could not be read."},
        {"130 programs", bankImage("Big", many), 128,
         "\nholds more than the 128 programs a bank can hold.\n"
         "The first 128 are in the new bank \"Big\"; the others have not been imported."},
    };
    install.putBank(64, bankImage("Mine", records({1})));
    ovxPresetManager manager(64);
    const wxString source = install.dir() + "/source.bank";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeBytes(source, c.file);
        boxes.clear();
        const size_t banks = manager.getCachedBankNames().size();
        const int id = manager.importBank(source);
        if (c.programs < 0)
        {
            EXPECT_EQ(id, -1);
            EXPECT_EQ(manager.getCachedBankNames().size(), banks);
        }
        else
        {
            ASSERT_GE(id, 65);
            EXPECT_EQ(manager.getPresetsInBank(id), c.programs);
        }
        if (c.box)
        {
            EXPECT_EQ(boxes.count(), 1u) << "the user was not told";
            for (const auto& box : boxes.boxes())
            {
                EXPECT_EQ(box.text, "The file " + std::string(source.utf8_str()) + c.box);
                EXPECT_TRUE(box.flags & wxICON_ERROR);
            }
        }
        else
        {
            EXPECT_EQ(boxes.count(), 0u);
        }
        if (id >= 0)
            manager.deleteBank(id);
    }
}

TEST_F(PresetManagerTest, SharedManagerIsReferenceCounted)
{
    ovxPresetManager* first = createPresetManager(64);
    ovxPresetManager* second = createPresetManager(10);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->getWritePermissionBankID(), 64);
    releasePresetManager(second);
    releasePresetManager(first);
    ovxPresetManager* fresh = createPresetManager(10);
    EXPECT_EQ(fresh->getWritePermissionBankID(), 10);
    releasePresetManager(fresh);
    releasePresetManager(fresh);  // one release too many destroys nothing
}
