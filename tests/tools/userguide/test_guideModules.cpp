// The user guide's module chapter and quick start against this build: every module is named as the
// chooser names it (its skin ini file, read by the chooser's own reader from the build's data
// folder); a control a module's description names (in *emphasis*) is a control its panel shows, as
// the panel's skin description labels it (or the name of another module); the chapter lists each
// module's panel controls, the merge's too, whose panel is described with the editor's own; a
// description says "Mono" exactly when the module starts with one channel, and names the cabinet
// a module asks for as the impulse folder holds it; the quick start names only modules the chooser
// offers, under the categories the chooser shows them in; the row on the knob says what the built
// skin's knobs do when the mouse lets go. New modules are checked as the catalogue registers them.
#include "Snd3Catalogue.h"
#include "ovxGuidePanelLabels.h"
#include "ovxGuideSource.h"
#include "ovxKnob.h"
#include "ovxModuleSkinInfo.h"
#include "ovxModuleTestRig.h"
#include "ovxPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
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

// The descriptions file: module -> what it does.
std::map<std::string, std::string> descriptions()
{
    std::map<std::string, std::string> out;
    std::istringstream in(readAll(kSource + "userguide/guide/modules.txt"));
    for (std::string line; std::getline(in, line);)
    {
        if (line.empty() || line[0] == '%')
            continue;
        const std::size_t a = line.find('|');
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(' '));
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        };
        EXPECT_NE(a, std::string::npos) << line;
        EXPECT_EQ(line.find('|', a + 1), std::string::npos) << "a line is <module> | <what it does>: " << line;
        out[trim(line.substr(0, a))] = trim(line.substr(a + 1));
    }
    return out;
}

// The name the module chooser shows for a module: its skin ini file in the build's data folder.
std::string chooserName(const std::string& module)
{
    g_installationPath = wxString::FromUTF8(OVX_TEST_BINARY_DIR "/bin/data");
    const ovxModuleSkinText text = ovxReadModuleSkinText(wxString::FromUTF8(module.c_str()), wxString(), wxString());
    EXPECT_TRUE(text.opened) << module << " has no skin ini file in the build's data folder";
    return std::string(ovxWithTrademarkSigns(text.name).utf8_str());
}

// The description the module chooser shows under a module's name, from the same file.
std::string chooserDescription(const std::string& module)
{
    g_installationPath = wxString::FromUTF8(OVX_TEST_BINARY_DIR "/bin/data");
    const ovxModuleSkinText text = ovxReadModuleSkinText(wxString::FromUTF8(module.c_str()), wxString(), wxString());
    EXPECT_TRUE(text.opened) << module << " has no skin ini file in the build's data folder";
    return std::string(ovxWithTrademarkSigns(text.description).utf8_str());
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
    for (const MODULE_CORE_INFO& core : offeredModules())
        moduleNames.insert(lower(chooserName(core.name.ToStdString())));
    int checked = 0;
    for (const MODULE_CORE_INFO& core : offeredModules())
    {
        const std::string id = core.name.ToStdString();
        const auto found = described.find(id);
        if (found == described.end())
            continue;
        const std::vector<std::string> labels = ovxGuidePanelLabels(kSource + "skin/desc/panels", id);
        EXPECT_FALSE(labels.empty()) << id;
        std::set<std::string> shown;
        for (const std::string& label : labels)
            shown.insert(lower(label));
        static const std::regex emphasis(R"(\*([^*]+)\*)");
        const std::string& text = found->second;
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

// Each offered module with its description and a new instance of it in the product engine.
template <typename tVISIT>
void forEachDescribedModule(tVISIT&& visit)
{
    const auto described = descriptions();
    ovxModuleRig<float, 0> rig;
    for (const MODULE_CORE_INFO& core : offeredModules())
    {
        const std::string id = core.name.ToStdString();
        const auto found = described.find(id);
        ASSERT_NE(found, described.end()) << id << " is not described";
        const auto module = rig.create(id);
        ASSERT_NE(module, nullptr) << id;
        visit(id, found->second, *module);
    }
}

// "Mono" in a description tells the player that the chain hands the module one channel, a stereo
// signal mixed to one, until its menu switches it to stereo: it stands exactly in the descriptions
// of the modules that start with one channel.
TEST(GuideModules, ADescriptionSaysMonoExactlyForTheModulesThatStartWithOneChannel)
{
    static const std::regex mono(R"(\bMono\b)");
    int checked = 0;
    forEachDescribedModule([&](const std::string& id, const std::string& text, Sn_miscCoreAccess& module) {
        EXPECT_EQ(std::regex_search(text, mono), module.maxChannels() == 1)
            << id << " takes " << module.maxChannels() << " channel(s) at the start: " << text;
        ++checked;
    });
    EXPECT_EQ(checked, static_cast<int>(offeredModules().size()));
}

// A description that names the cabinet the editor puts after the module names the impulse the
// module asks for, as the impulse folder holds it, and every module that asks for one says which.
TEST(GuideModules, ADescriptionNamesTheCabinetTheModuleAsksFor)
{
    static const std::regex named(R"re(the editor puts the cabinet "([^"]+)" after it)re");
    int cabinets = 0;
    forEachDescribedModule([&](const std::string& id, const std::string& text, Sn_miscCoreAccess& module) {
        const std::string file(module.getDefaultCabinetFile().utf8_str());
        std::smatch m;
        const std::string guide = std::regex_search(text, m, named) ? m[1].str() : std::string();
        EXPECT_EQ(guide.empty() ? guide : guide + ".ewav", file) << id;
        if (!file.empty())
        {
            EXPECT_TRUE(std::filesystem::exists(std::string(OVX_TEST_BINARY_DIR) + "/bin/data/impulses/" + file)) << file;
            ++cabinets;
        }
    });
    EXPECT_GT(cabinets, 0);
}

// The chooser's description is all a player reads before inserting a module, so it names what the
// module does and claims nothing it lacks: the level tool reads peaks and nothing averaged, the
// four-stage gate has no attack, hold or release, the octaver adds no octave above, the graphic
// equaliser's bands are not an octave apart and it has no level of its own, the three-band filter's
// bands are alike and start off, the treble booster is filters alone, no transistor stage, and
// amp_10 is a classic amp with a diode clipper, not one of the tube35 family.
TEST(GuideModules, TheChoosersDescriptionNamesWhatTheModuleDoesAndNothingItLacks)
{
    struct Case
    {
        const char* module;
        std::vector<const char*> named;    // in the description, in any letter case
        std::vector<const char*> absent;   // claims the module does not bear out
    };
    const std::vector<Case> cases = {
        {"utl_levels", {"peak", "learn"}, {"average", "rms", "mean"}},
        {"utl_stereo_levels", {"left", "right"}, {"average", "rms", "mean"}},
        {"fx_noisegate", {"four", "threshold", "range", "learn"}, {"attack", "hold", "release"}},
        {"fx_octapus", {"below"}, {"above", "octaves"}},
        {"fx_gr8", {"115 hz", "6.2 khz", "gain"}, {"octave", "output level"}},
        {"fx_01", {"three", "type", "off"}, {"low, mid and high", "with level"}},
        {"treblebooster", {"filters", "noise control"}, {"transistor"}},
        {"amp_10", {"diode", "el34"}, {"tube35"}},
    };
    // Whole words: the gate's "threshold" is no claim of a hold.
    auto says = [](const std::string& text, const std::string& words) {
        return std::regex_search(text, std::regex("\\b" + words + "\\b"));
    };
    for (const Case& c : cases)
    {
        const std::string text = lower(chooserDescription(c.module));
        SCOPED_TRACE(std::string(c.module) + ": " + text);
        ASSERT_FALSE(text.empty());
        for (const char* words : c.named)
            EXPECT_TRUE(says(text, words)) << "does not name \"" << words << "\"";
        for (const char* words : c.absent)
            EXPECT_FALSE(says(text, words)) << "claims \"" << words << "\"";
    }
}

// The labels the built skin gives its controls to draw themselves (a film strip's "Label", as on
// the Iron Vane's GAIN and VOLUME) are controls its panel shows: each is listed for its module, as
// the labels printed on the face are. The panel is the XRC object its description names, or the
// one its module's name makes ("IDS_LIMITER_GUI").
TEST(GuideModules, TheLabelsTheBuiltSkinGivesAPanelsControlsAreListed)
{
    const std::string xrc = readAll(std::string(OVX_TEST_BINARY_DIR) + "/bin/data/skins/SonderixGen3.xrc");
    ASSERT_FALSE(xrc.empty());
    static const std::regex drawn(R"(<(?:Label|TopLabel|BottomLabel)>([^<]+)</)");
    int checked = 0;
    for (const MODULE_CORE_INFO& core : offeredModules())
    {
        const std::string id = core.name.ToStdString();
        std::smatch m;
        const std::string description = readAll(kSource + "skin/desc/panels/" + id + ".skin");
        std::string panel = "IDS_" + id + "_GUI";
        for (char& c : panel)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (std::regex_search(description, m, std::regex(R"(\bxrc\s+(IDS_\w+))")))
            panel = m[1];
        const std::size_t begin = xrc.find("<object class=\"wxPanel\" name=\"" + panel + "\">");
        ASSERT_NE(begin, std::string::npos) << id << ": no panel " << panel << " in the built skin";
        const std::size_t end = std::min(xrc.find("\n  <object ", begin + 1), xrc.size());
        const std::string object = xrc.substr(begin, end - begin);
        const std::vector<std::string> labels = ovxGuidePanelLabels(kSource + "skin/desc/panels", id);
        for (auto it = std::sregex_iterator(object.begin(), object.end(), drawn); it != std::sregex_iterator(); ++it)
        {
            EXPECT_NE(std::find(labels.begin(), labels.end(), (*it)[1].str()), labels.end())
                << id << ": the panel shows " << (*it)[1] << ", the guide lists " << ovxGuideControlList(labels);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// The guide's row on the knob says what a knob of the built skin does when the mouse lets go of it:
// a knob carries on turning after the release only with a drag weight from its skin
// ("MOVEMENT_WEIGHT"; without one the weight is 0), so the row says it moves on when some knob has
// a weight, and that it stops where the mouse lets go when none has.
TEST(GuideModules, TheGuidesKnobRowSaysWhatTheBuiltSkinsKnobsDoAtTheRelease)
{
    const std::string xrc = readAll(std::string(OVX_TEST_BINARY_DIR) + "/bin/data/skins/SonderixGen3.xrc");
    static const std::regex knob(R"re(<object class="ovx(?:Knob|FilmStripControl2?)")re");
    const auto knobs = std::distance(std::sregex_iterator(xrc.begin(), xrc.end(), knob), std::sregex_iterator());
    ASSERT_GT(knobs, 100) << "the panels' knobs and film strips";
    static const std::regex weight(R"(<MOVEMENT_WEIGHT>([^<]*)</MOVEMENT_WEIGHT>)");
    int weighted = 0;
    for (auto it = std::sregex_iterator(xrc.begin(), xrc.end(), weight); it != std::sregex_iterator(); ++it)
        weighted += ovxKnob::movementWeightFromSkin(std::stof((*it)[1])) > 0.0f;

    std::string row;
    for (const std::vector<std::string>& cells : ovxGuideTableRows(ovxGuideSection("## Using the controls"), "Control"))
        if (cells.size() == 2 && cells[0] == "Knob")
            row = cells[1];
    ASSERT_FALSE(row.empty()) << "the guide's table of controls has no row for the knob";
    if (weighted > 0)
    {
        EXPECT_NE(row.find("moves on"), std::string::npos) << weighted << " knobs carry on after the release: " << row;
    }
    else
    {
        EXPECT_NE(row.find("stops where the mouse lets go"), std::string::npos) << "no knob moves on: " << row;
        EXPECT_EQ(row.find("moves on"), std::string::npos) << "no knob moves on: " << row;
    }
}

// The menu a right click on a module's face opens is the one the built skin holds: the rack's
// chapter names every item of it in bold, as the menu shows it, and every name it gives with the
// dots of a menu item is an item of that menu, of a control's menu or the options dialog's title.
TEST(GuideModules, TheRacksChapterNamesTheItemsOfTheModulesMenuAsTheMenuShowsThem)
{
    const std::string xrc = readAll(std::string(OVX_TEST_BINARY_DIR) + "/bin/data/skins/SonderixGen3.xrc");
    const std::size_t begin = xrc.find("<object class=\"wxMenu\" name=\"IDS_POPUP_ON_MODULE_FACE\">");
    ASSERT_NE(begin, std::string::npos);
    const std::string menu = xrc.substr(begin, xrc.find("\n  <object ", begin + 1) - begin);
    std::set<std::string> items;
    static const std::regex label(R"(<label>([^<]+)</label>)");
    for (auto it = std::sregex_iterator(menu.begin(), menu.end(), label); it != std::sregex_iterator(); ++it)
        items.insert((*it)[1]);
    ASSERT_GE(items.size(), 11u);
    const std::vector<std::string> named = ovxGuideBoldTerms(ovxGuideSection("# The rack and the chain"));
    ASSERT_FALSE(named.empty());
    for (const std::string& item : items)
        EXPECT_NE(std::find(named.begin(), named.end(), item), named.end())
            << "the guide does not name the menu's item " << item;
    const std::set<std::string> elsewhere = {"Midi learn...", "Options..."};
    for (const std::string& name : named)
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "...") == 0)
        {
            EXPECT_TRUE(items.count(name) || elsewhere.count(name)) << "the guide names an item no menu has: " << name;
        }
}

// An amplifier's channel selector is marked with its channels' names, printed inside the panel's
// CHANNEL group ("CLEAN", "CRUNCH", "ULTRA"): the module's description names every one of them, so
// that a player finds on the panel the channels the guide tells of (the switches' ON and OFF are no
// channel).
TEST(GuideModules, ADescriptionNamesTheChannelsItsSelectorIsMarkedWith)
{
    const auto described = descriptions();
    static const std::regex group(R"re(group "CHANNEL" \{ at (\d+) (\d+); size (\d+) (\d+) \})re");
    static const std::regex print(R"re(\btext "([A-Z][A-Z0-9]*)" \{ at (\d+) (\d+);)re");
    int checked = 0;
    for (const MODULE_CORE_INFO& core : offeredModules())
    {
        const std::string id = core.name.ToStdString();
        const std::string panel = readAll(kSource + "skin/desc/panels/" + id + ".skin");
        std::smatch g;
        if (!std::regex_search(panel, g, group))
            continue;
        const int x = std::stoi(g[1]), y = std::stoi(g[2]), w = std::stoi(g[3]), h = std::stoi(g[4]);
        const auto found = described.find(id);
        ASSERT_NE(found, described.end()) << id;
        const std::string text = lower(found->second);
        for (auto it = std::sregex_iterator(panel.begin(), panel.end(), print); it != std::sregex_iterator(); ++it)
        {
            const std::string word = (*it)[1];
            const int px = std::stoi((*it)[2]), py = std::stoi((*it)[3]);
            if (word == "ON" || word == "OFF" || px < x || px > x + w || py < y || py > y + h)
                continue;
            EXPECT_TRUE(std::regex_search(text, std::regex("\\b" + lower(word) + "\\b")))
                << id << ": the selector is marked " << word << ", which the description does not name";
            ++checked;
        }
    }
    EXPECT_GE(checked, 20);
}

// The merge's panel is described with the editor's own panels, not in a file of its own: its row
// still lists what the panel shows, a pan for each branch, the share of B with the button that
// sets it back to half, and the switch that inverts B.
TEST(GuideModules, TheMergesPanelControlsAreListedThoughItHasNoDescriptionFileOfItsOwn)
{
    const std::vector<std::string> labels = ovxGuidePanelLabels(kSource + "skin/desc/panels", "utl_splitter_merge");
    EXPECT_EQ(labels.size(), 5u) << ovxGuideControlList(labels);
    for (const char* label : {"PAN A", "PAN B", "RESET", "INVERT B"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
    // The two splitters show only the name of their branch: nothing for the chooser to list, and
    // no block of another panel is taken for theirs.
    EXPECT_TRUE(ovxGuidePanelLabels(kSource + "skin/desc/panels", "utl_splitter_a").empty());
    EXPECT_TRUE(ovxGuidePanelLabels(kSource + "skin/desc/panels", "utl_splitter").empty());
}

// The built chapter names each module as the chooser does, beside its identifier, and lists its
// panel's controls; the quick start names offered modules, each under its own category, by the
// chooser's names.
TEST(GuideModules, TheBuiltChapterAndQuickStartUseTheNamesTheChooserShows)
{
    const std::string chapter = readAll(std::string(OVX_TEST_BINARY_DIR) + "/userguide/modules.guide");
    const std::string quick = readAll(std::string(OVX_TEST_BINARY_DIR) + "/userguide/quickstart.guide");
    ASSERT_FALSE(chapter.empty());
    ASSERT_FALSE(quick.empty());
    ovxModuleCategoryList categories;
    snd3RegisterCategories(categories);
    std::map<std::string, std::string> categoryOf;   // chooser name -> category name
    int rows = 0;
    for (const MODULE_CORE_INFO& core : offeredModules())
    {
        const std::string id = core.name.ToStdString();
        const std::string name = chooserName(id);
        ASSERT_FALSE(name.empty()) << id;
        EXPECT_NE(chapter.find("| *" + name + "* | `" + id + "` |"), std::string::npos)
            << id << " is not named \"" << name << "\" in the chapter";
        rows += chapter.find("| *" + name + "* | `" + id + "` |") != std::string::npos;
        const std::vector<std::string> labels = ovxGuidePanelLabels(kSource + "skin/desc/panels", id);
        EXPECT_FALSE(labels.empty()) << id << ": the chapter lists no control of its panel";
        EXPECT_NE(chapter.find(" | " + ovxGuideControlList(labels) + " |"), std::string::npos) << id;
        for (const MODULE_CATEGORY_INFO& category : categories)
            if (category.id == core.category)
                categoryOf[name] = category.name.ToStdString();
    }
    EXPECT_EQ(rows, static_cast<int>(offeredModules().size()));
    // "*Module* under *Category*": every module named is offered, under the category it is in.
    static const std::regex under(R"(\*([^*]+)\* under \*([^*]+)\*)");
    int named = 0;
    for (auto it = std::sregex_iterator(quick.begin(), quick.end(), under); it != std::sregex_iterator(); ++it, ++named)
    {
        const auto found = categoryOf.find((*it)[1]);
        ASSERT_NE(found, categoryOf.end()) << (*it)[1] << " is not a name the chooser shows";
        EXPECT_EQ(found->second, (*it)[2]) << (*it)[1];
    }
    EXPECT_GE(named, 2);
}
}  // namespace
