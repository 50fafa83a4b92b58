// ovxGuideModules --descriptions <file> --panels <folder> --out <file> --quickstart <file>
//
// Writes the user guide's list of modules from the module catalogue this build registers: one
// section a category in the chooser's order, one table row a module the chooser offers. Names
// and descriptions come from the descriptions file ("<module> | <name> | <what it does>", one a
// line, % starts a comment); a registered module it does not describe is listed by its identifier.
// Each row lists the controls of the module's panel as the panel's skin description labels them
// ("<folder>/<module>.skin"). A module that is not registered does not appear, so the list is
// always the build's own. The quick start's example chain is written from the same catalogue: it
// names only modules the chooser offers.
#include "Snd3Catalogue.h"
#include "ovxGuidePanelLabels.h"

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
    std::string name, text;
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
        const std::size_t b = a == std::string::npos ? a : line.find('|', a + 1);
        if (b == std::string::npos || line.find('|', b + 1) != std::string::npos)
        {
            std::fprintf(stderr, "ovxGuideModules: %s:%d: a line is <module> | <name> | <what it does>\n",
                         path.c_str(), number);
            return false;
        }
        const std::string module = trim(line.substr(0, a));
        Description d{trim(line.substr(a + 1, b - a - 1)), trim(line.substr(b + 1))};
        if (module.empty() || d.name.empty() || d.text.empty() || out.count(module))
        {
            std::fprintf(stderr, "ovxGuideModules: %s:%d: an empty field or a module described twice\n",
                         path.c_str(), number);
            return false;
        }
        out[module] = d;
    }
    return true;
}
}   // namespace

int main(int argc, char** argv)
{
    std::string descriptionsPath, panelsPath, outPath, quickstartPath;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string a = argv[i];
        if (a == "--descriptions")
            descriptionsPath = argv[i + 1];
        else if (a == "--panels")
            panelsPath = argv[i + 1];
        else if (a == "--out")
            outPath = argv[i + 1];
        else if (a == "--quickstart")
            quickstartPath = argv[i + 1];
    }
    if (descriptionsPath.empty() || panelsPath.empty() || outPath.empty() || quickstartPath.empty() || argc != 9)
    {
        std::fprintf(stderr,
                     "usage: ovxGuideModules --descriptions <file> --panels <folder> --out <file> --quickstart <file>\n");
        return 2;
    }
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
         << " in the module chooser, listed here by the chooser's categories.\n\n";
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
            auto found = descriptions.find(id);
            const std::string controls = ovxGuideControlList(ovxGuidePanelLabels(panelsPath, id));
            if (found != descriptions.end())
                rows << "| *" << found->second.name << "* | `" << id << "` | " << found->second.text << " | "
                     << controls << " |\n";
            else
            {
                std::fprintf(stderr, "ovxGuideModules: %s has no line in %s; the guide lists it by its identifier\n",
                             id.c_str(), descriptionsPath.c_str());
                rows << "| `" << id << "` | `" << id << "` | | " << controls << " |\n";
            }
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
    // The quick start's chain: the first module the chooser offers of up to three categories, in
    // the order a guitar signal meets them.
    std::vector<std::string> chain;
    for (const int category : {OVX_CATEGORY_STOMPBOXES, OVX_CATEGORY_AMPS, OVX_CATEGORY_PREAMPS,
                               OVX_CATEGORY_POWERAMPS, OVX_CATEGORY_SPEAKERS, OVX_CATEGORY_EFFECTS})
        for (const MODULE_CORE_INFO& core : cores)
            if (chain.size() < 3 && core.offered && core.category == category)
            {
                const auto found = descriptions.find(core.name.ToStdString());
                chain.push_back(found != descriptions.end() ? "*" + found->second.name + "*"
                                                            : "`" + core.name.ToStdString() + "`");
                break;
            }
    std::ostringstream quick;
    quick << "% Written by ovxGuideModules from the module catalogue of this build; not edited by hand.\n";
    quick << "5. Build the chain from the module chooser";
    for (std::size_t i = 0; i < chain.size(); ++i)
        quick << (i == 0 ? ": for example " : i + 1 == chain.size() ? " and " : ", ") << chain[i];
    quick << (chain.size() > 1 ? " in that order" : "") << ", and save it as a program.\n";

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
