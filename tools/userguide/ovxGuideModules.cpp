// ovxGuideModules --descriptions <file> --panels <folder> --data <folder> --out <file> --quickstart <file>
//
// Writes the user guide's list of modules from the module catalogue this build registers: one
// section a category in the chooser's order, one table row a module the chooser offers. Each module
// is named as the program names it, by the display name its chooser tile shows (and its panel, in
// capitals): read from the module's skin ini file in the data folder by the chooser's own reader.
// What each does comes from the descriptions file ("<module> | <what it does>", one a line, %
// starts a comment); a registered module it does not describe has an empty description. Each row
// lists the controls of the module's panel as the panel's skin description labels them
// ("<folder>/<module>.skin"). A module that is not registered does not appear, so the list is
// always the build's own. The quick start's example chain is written from the same catalogue: it
// names only modules the chooser offers, by their names there.
#include "Snd3Catalogue.h"
#include "ovxGuidePanelLabels.h"
#include "ovxModuleSkinInfo.h"
#include "ovxPaths.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct Description
{
    std::string text;
};

std::string trim(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool readDescriptions(const std::string& path, std::map<std::string, Description>& out)
{
    std::ifstream in(path);
    if (!in)
    {
        std::fprintf(stderr, "ovxGuideModules: %s cannot be read\n", path.c_str());
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        ++number;
        line = trim(line);
        if (line.empty() || line[0] == '%')
            continue;
        const std::size_t a = line.find('|');
        if (a == std::string::npos || line.find('|', a + 1) != std::string::npos)
        {
            std::fprintf(stderr, "ovxGuideModules: %s:%d: a line is <module> | <what it does>\n", path.c_str(), number);
            return false;
        }
        const std::string module = trim(line.substr(0, a));
        Description d{trim(line.substr(a + 1))};
        if (module.empty() || d.text.empty() || out.count(module))
        {
            std::fprintf(stderr, "ovxGuideModules: %s:%d: an empty field or a module described twice\n",
                         path.c_str(), number);
            return false;
        }
        out[module] = d;
    }
    return true;
}

// The name the chooser shows for the module; an empty text when its skin has no ini file for it.
std::string chooserName(const wxString& module)
{
    const ovxModuleSkinText text = ovxReadModuleSkinText(module, wxString(), wxString());
    return text.opened ? std::string(ovxWithTrademarkSigns(text.name).utf8_str()) : std::string();
}
}   // namespace

int main(int argc, char** argv)
{
    std::string descriptionsPath, panelsPath, dataPath, outPath, quickstartPath;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string a = argv[i];
        if (a == "--descriptions")
            descriptionsPath = argv[i + 1];
        else if (a == "--panels")
            panelsPath = argv[i + 1];
        else if (a == "--data")
            dataPath = argv[i + 1];
        else if (a == "--out")
            outPath = argv[i + 1];
        else if (a == "--quickstart")
            quickstartPath = argv[i + 1];
    }
    if (descriptionsPath.empty() || panelsPath.empty() || dataPath.empty() || outPath.empty() || quickstartPath.empty() ||
        argc != 11)
    {
        std::fprintf(stderr, "usage: ovxGuideModules --descriptions <file> --panels <folder> --data <folder> --out <file> "
                             "--quickstart <file>\n");
        return 2;
    }
    // The skin ini files are read where the program reads them: under the data folder.
    g_installationPath = wxString::FromUTF8(dataPath.c_str());
    std::map<std::string, Description> descriptions;
    if (!readDescriptions(descriptionsPath, descriptions))
        return 1;

    ovxModuleCoreList cores;
    snd3RegisterModules(cores);
    ovxModuleCategoryList categories;
    snd3RegisterCategories(categories);

    std::ostringstream text;
    text << "% Written by ovxGuideModules from the module catalogue of this build; not edited by hand.\n\n";
    int offered = 0;
    for (const MODULE_CORE_INFO& core : cores)
        offered += core.offered && core.category != OVX_CATEGORY_REMOVED;
    text << "This build offers " << offered << (offered == 1 ? " module" : " modules")
         << " in the module chooser, listed here by the chooser's categories. A module whose description "
            "says *Mono* plays one channel: a stereo signal reaches it mixed to one, unless *Stereo* in its "
            "menu, where the menu offers it, switches it to two.\n\n";
    std::vector<std::string> empty;
    for (const MODULE_CATEGORY_INFO& category : categories)
    {
        std::ostringstream rows;
        int count = 0;
        for (const MODULE_CORE_INFO& core : cores)
        {
            if (!core.offered || core.category != category.id)
                continue;
            const std::string id = core.name.ToStdString();
            const std::string name = chooserName(core.name);
            if (name.empty())
            {
                std::fprintf(stderr, "ovxGuideModules: %s has no skin ini file in %s/skins\n", id.c_str(), dataPath.c_str());
                return 1;
            }
            auto found = descriptions.find(id);
            const std::string controls = ovxGuideControlList(ovxGuidePanelLabels(panelsPath, id));
            if (found == descriptions.end())
                std::fprintf(stderr, "ovxGuideModules: %s has no line in %s; the guide does not say what it does\n",
                             id.c_str(), descriptionsPath.c_str());
            rows << "| *" << name << "* | `" << id << "` | " << (found != descriptions.end() ? found->second.text : "")
                 << " | " << controls << " |\n";
            ++count;
        }
        if (count == 0)
        {
            empty.push_back(category.name.ToStdString());
            continue;
        }
        text << "## " << category.name.ToStdString() << "\n\n";
        text << "!columns 17 31 32 20\n| Module | Identifier | What it does | Controls |\n" << rows.str() << "\n";
    }
    // The categories without a module in one sentence: "A", "A and B", "A, B and C".
    if (!empty.empty())
    {
        text << (empty.size() == 1 ? "The category " : "The categories ");
        for (std::size_t i = 0; i < empty.size(); ++i)
            text << (i == 0 ? "" : i + 1 == empty.size() ? " and " : ", ") << "*" << empty[i] << "*";
        text << (empty.size() == 1 ? " holds" : " hold") << " no module in this build yet.\n";
    }
    // The quick start's chain: the first module the chooser offers of a stomp-box category and of the
    // amplifiers, in the order a guitar signal meets them, each with the category it is found under.
    std::vector<std::pair<std::string, std::string>> chain;   // module, category
    for (const int category : {OVX_CATEGORY_STOMPBOXES, OVX_CATEGORY_AMPS})
    {
        std::string categoryName;
        for (const MODULE_CATEGORY_INFO& info : categories)
            if (info.id == category)
                categoryName = info.name.ToStdString();
        for (const MODULE_CORE_INFO& core : cores)
            if (core.offered && core.category == category && !categoryName.empty())
            {
                chain.emplace_back(chooserName(core.name), categoryName);
                break;
            }
    }
    std::ostringstream quick;
    quick << "% Written by ovxGuideModules from the module catalogue of this build; not edited by hand.\n";
    // The steps start from the factory program that plays (a chain with a cabinet, in a factory bank)
    // and end with the chain kept: a module is added after the last one, an amplifier brings its
    // cabinet only into a chain without one, and a factory bank takes no save.
    quick << "5. To build a chain of your own, first empty the one that plays with the chain header's button "
             "whose tip says *Empty the chain.* Then press the *+* in the empty slot below the last module: the "
             "module chooser opens. Choose a category at its top and press *Select* beside a module";
    for (std::size_t i = 0; i < chain.size(); ++i)
        quick << (i == 0 ? ", for example *" : ", then, with the *+* again, *") << chain[i].first << "* under *"
              << chain[i].second << "*";
    quick << "; the editor puts the amplifier's cabinet after it, as it does in a chain without a cabinet.\n"
             "6. To keep the chain, make a bank of your own with the button whose tip says *Make a new bank.* "
             "(the factory banks take no save) and type its name, then press the one whose tip says *Save the "
             "chain as a new program of this bank.* and type the program's name.\n";

    for (const auto& [path, content] : {std::pair<std::string, std::string>{outPath, text.str()},
                                        std::pair<std::string, std::string>{quickstartPath, quick.str()}})
    {
        std::ofstream out(path, std::ios::trunc);
        out << content;
        if (!out)
        {
            std::fprintf(stderr, "ovxGuideModules: %s cannot be written\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
