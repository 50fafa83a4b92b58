// The user guide's list of factory banks against the bank files this build puts in its data
// folder, read by the reader the preset manager uses: every bank file is listed under its number
// and the name its header gives (what the chain header's bank list shows), with every program it
// holds, by name, in slot order, and nothing else, each with its chain as the program holds it,
// every module named as the chooser names it; a bank the guide's text names is one of them.
#include "ovxBankFile.h"
#include "ovxModuleSkinInfo.h"
#include "ovxPaths.h"
#include "ovxProgramChunk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::string kData = std::string(OVX_TEST_BINARY_DIR) + "/bin/data";

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ListedBank
{
    std::string name;
    std::vector<std::string> programs;
    std::vector<std::string> chains;   // each program's modules, "A, B, C"
};

// The modules a program chunk holds, in chain order, by the names the module chooser shows.
std::string chainOf(const std::vector<uint8_t>& chunk)
{
    ovxProgramChunkView view;
    EXPECT_EQ(ovxParseProgramChunk(chunk.data(), static_cast<int32_t>(chunk.size()), view), ovxChunkCheck::ok);
    g_installationPath = wxString::FromUTF8(kData.c_str());
    std::string names;
    for (const ovxChunkRecord& record : view.records)
    {
        const ovxModuleSkinText shown = ovxReadModuleSkinText(wxString::FromUTF8(record.name.c_str()), wxString(), wxString());
        EXPECT_TRUE(shown.opened) << record.name;
        names += (names.empty() ? "" : ", ") + std::string(ovxWithTrademarkSigns(shown.name).utf8_str());
    }
    return names;
}

// The bank files of the data folder: id -> name and program names in slot order.
std::map<int, ListedBank> bankFiles()
{
    std::map<int, ListedBank> banks;
    for (const auto& entry : std::filesystem::directory_iterator(kData + "/banks"))
    {
        if (entry.path().extension() != ".bank")
            continue;
        const std::string stem = entry.path().stem().string();
        if (stem.empty() || stem.find_first_not_of("0123456789") != std::string::npos)
            continue;
        ovxBankReader reader(wxString::FromUTF8(entry.path().string().c_str()));
        BANK_HEADER header;
        EXPECT_EQ(reader.open(header), ovxBankReader::Open::ok) << entry.path();
        ListedBank bank{std::string(ovxGetNameField(header.name).utf8_str()), {}, {}};
        PRESET_HEADER record;
        while (reader.next(record))
        {
            bank.programs.push_back(std::string(ovxGetNameField(record.name).utf8_str()));
            std::vector<uint8_t> chunk;
            EXPECT_TRUE(reader.readData(chunk)) << entry.path();
            bank.chains.push_back(chainOf(chunk));
        }
        EXPECT_FALSE(reader.damaged()) << entry.path();
        banks[std::stoi(stem)] = bank;
    }
    return banks;
}

// The guide's chapter: "## Bank <id>: <name>", then one "| *<program>* | ... |" row a program.
std::map<int, ListedBank> guideBanks(const std::string& text)
{
    std::map<int, ListedBank> banks;
    static const std::regex heading(R"(^## Bank (\d+): (.+)$)");
    static const std::regex row(R"(^\| \*([^*]+)\* \|.*\| ([^|]*) \|$)");
    std::istringstream in(text);
    ListedBank* current = nullptr;
    for (std::string line; std::getline(in, line);)
    {
        std::smatch m;
        if (std::regex_match(line, m, heading))
        {
            const int id = std::stoi(m[1]);
            EXPECT_EQ(banks.count(id), 0u) << "bank " << id << " is listed twice";
            current = &banks[id];
            current->name = m[2];
        }
        else if (std::regex_search(line, m, row))
        {
            EXPECT_NE(current, nullptr) << "a program outside any bank: " << line;
            if (current)
            {
                current->programs.push_back(m[1]);
                current->chains.push_back(m[2]);
            }
        }
    }
    return banks;
}

TEST(GuideBanks, EveryFactoryBankIsListedUnderItsNumberAndNameWithItsProgramsAndTheirChainsInSlotOrder)
{
    const std::map<int, ListedBank> files = bankFiles();
    const std::map<int, ListedBank> listed = guideBanks(readAll(std::string(OVX_TEST_BINARY_DIR) + "/userguide/banks.guide"));
    ASSERT_FALSE(files.empty()) << "the build's data folder holds no bank";
    for (const auto& [id, bank] : files)
    {
        SCOPED_TRACE("bank " + std::to_string(id));
        const auto found = listed.find(id);
        ASSERT_NE(found, listed.end()) << bank.name << " is not in the guide";
        EXPECT_EQ(found->second.name, bank.name);
        EXPECT_EQ(found->second.programs.size(), bank.programs.size()) << "programs in the bank";
        EXPECT_EQ(found->second.programs, bank.programs);
        EXPECT_EQ(found->second.chains, bank.chains) << "the chains the guide lists";
    }
    for (const auto& [id, bank] : listed)
        EXPECT_EQ(files.count(id), 1u) << "the guide lists bank " << id << " (" << bank.name << "), which is not built";
}

// The guide's own text names banks as "the *<name>* bank"; each is a bank the build writes, and
// the guide takes the list of banks in.
TEST(GuideBanks, TheBanksTheGuidesTextNamesAreFactoryBanks)
{
    std::set<std::string> names;
    for (const auto& [id, bank] : bankFiles())
        names.insert(bank.name);
    const std::string text = readAll(std::string(OVX_TEST_SOURCE_DIR) + "/tools/userguide/guide/userguide.guide");
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("\n!include banks.guide\n"), std::string::npos);
    static const std::regex named(R"(\*([^*]+)\* bank\b)");
    int checked = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), named); it != std::sregex_iterator(); ++it, ++checked)
        EXPECT_EQ(names.count((*it)[1]), 1u) << "the guide names a bank \"" << (*it)[1] << "\" the build does not write";
    EXPECT_GT(checked, 0);
}
}  // namespace
