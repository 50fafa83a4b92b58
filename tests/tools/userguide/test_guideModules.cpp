// The user guide's module chapter and quick start against this build: a control a module's
// description names (in *emphasis*) is a control its panel shows, as the panel's skin description
// labels it (or the name of another module); the chapter lists each module's panel controls; the
// quick start names only modules the chooser offers. New modules are checked as the catalogue
// registers them.
#include "Snd3Catalogue.h"
#include "ovxGuidePanelLabels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace
{
const std::string kSource = std::string(OVX_TEST_SOURCE_DIR) + "/tools/";

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The descriptions file: module -> (name, what it does).
std::map<std::string, std::pair<std::string, std::string>> descriptions()
{
    std::map<std::string, std::pair<std::string, std::string>> out;
    std::istringstream in(readAll(kSource + "userguide/guide/modules.txt"));
    for (std::string line; std::getline(in, line);)
    {
        if (line.empty() || line[0] == '%')
            continue;
        const std::size_t a = line.find('|'), b = line.find('|', a + 1);
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(' '));
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        };
        out[trim(line.substr(0, a))] = {trim(line.substr(a + 1, b - a - 1)), trim(line.substr(b + 1))};
    }
    return out;
}

ovxModuleCoreList offeredModules()
{
    ovxModuleCoreList cores, offered;
    snd3RegisterModules(cores);
    for (const MODULE_CORE_INFO& core : cores)
        if (core.offered && core.category != OVX_CATEGORY_REMOVED)
            offered.push_back(core);
    return offered;
}

TEST(GuideModules, EveryControlADescriptionNamesIsOnTheModulesPanel)
{
    const auto described = descriptions();
    std::set<std::string> moduleNames;
    for (const auto& [id, entry] : described)
        moduleNames.insert(lower(entry.first));
    int checked = 0;
    for (const MODULE_CORE_INFO& core : offeredModules())
    {
        const std::string id = core.name.ToStdString();
        const auto found = described.find(id);
        if (found == described.end())
            continue;
        const std::vector<std::string> labels = ovxGuidePanelLabels(kSource + "skin/desc/panels", id);
        // A module whose panel has no skin description of its own (the tools) has nothing to check.
        if (labels.empty())
            continue;
        std::set<std::string> shown;
        for (const std::string& label : labels)
            shown.insert(lower(label));
        static const std::regex emphasis(R"(\*([^*]+)\*)");
        const std::string& text = found->second.second;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), emphasis); it != std::sregex_iterator(); ++it)
        {
            const std::string term = lower((*it)[1]);
            EXPECT_TRUE(shown.count(term) || moduleNames.count(term))
                << id << ": the guide names a control \"" << (*it)[1] << "\" its panel does not show ("
                << ovxGuideControlList(labels) << ")";
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(GuideModules, PanelLabelsFollowLikenessAndLeaveOutWhatAPanelGoesWithout)
{
    const std::string panels = kSource + "skin/desc/panels";
    EXPECT_EQ(ovxGuideControlList(ovxGuidePanelLabels(panels, "limiter")), "THRESHOLD, ATTACK, VOLUME, GAIN REDUCTION");
    const std::vector<std::string> delay = ovxGuidePanelLabels(panels, "delay");
    const std::vector<std::string> delay2 = ovxGuidePanelLabels(panels, "delay2");
    EXPECT_FALSE(delay2.empty());
    EXPECT_LT(delay2.size(), delay.size()) << "the two-tap delay has no taps 2 and 3";
    for (const std::string& label : delay2)
        EXPECT_NE(std::find(delay.begin(), delay.end(), label), delay.end()) << label;
    EXPECT_TRUE(ovxGuidePanelLabels(panels, "no_such_module").empty());
}

TEST(GuideModules, TheBuiltChapterListsThePanelsControlsAndTheQuickStartOnlyOfferedModules)
{
    const std::string chapter = readAll(std::string(OVX_TEST_BINARY_DIR) + "/userguide/modules.guide");
    const std::string quick = readAll(std::string(OVX_TEST_BINARY_DIR) + "/userguide/quickstart.guide");
    ASSERT_FALSE(chapter.empty());
    ASSERT_FALSE(quick.empty());
    const auto described = descriptions();
    std::set<std::string> offeredNames;
    for (const MODULE_CORE_INFO& core : offeredModules())
    {
        const std::string id = core.name.ToStdString();
        const std::vector<std::string> labels = ovxGuidePanelLabels(kSource + "skin/desc/panels", id);
        if (!labels.empty())
            EXPECT_NE(chapter.find("`" + id + "` |"), std::string::npos) << id;
        if (!labels.empty())
            EXPECT_NE(chapter.find(ovxGuideControlList(labels) + " |"), std::string::npos) << id;
        const auto found = described.find(id);
        offeredNames.insert(found != described.end() ? found->second.first : id);
    }
    // Every module the quick start names (in *emphasis*) is offered.
    static const std::regex emphasis(R"(\*([^*]+)\*)");
    int named = 0;
    for (auto it = std::sregex_iterator(quick.begin(), quick.end(), emphasis); it != std::sregex_iterator(); ++it, ++named)
        EXPECT_TRUE(offeredNames.count((*it)[1])) << (*it)[1] << " is not offered by this build";
    EXPECT_GT(named, 0);
    for (const char* general : {"an amplifier", "a stomp box", "a cabinet"})
        EXPECT_EQ(quick.find(general), std::string::npos) << general;
}
}  // namespace
