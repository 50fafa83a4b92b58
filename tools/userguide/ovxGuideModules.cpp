// ovxGuideModules --descriptions <file> --out <file>
//
// Writes the user guide's list of modules from the module catalogue this build registers: one
// section a category in the chooser's order, one table row a module the chooser offers. Names
// and descriptions come from the descriptions file ("<module> | <name> | <what it does>", one a
// line, % starts a comment); a registered module it does not describe is listed by its identifier.
// A module that is not registered does not appear, so the list is always the build's own.
#include "Snd3Catalogue.h"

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
    std::string descriptionsPath, outPath;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string a = argv[i];
        if (a == "--descriptions")
            descriptionsPath = argv[i + 1];
        else if (a == "--out")
            outPath = argv[i + 1];
    }
    if (descriptionsPath.empty() || outPath.empty() || argc != 5)
    {
        std::fprintf(stderr, "usage: ovxGuideModules --descriptions <file> --out <file>\n");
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
            if (found != descriptions.end())
                rows << "| *" << found->second.name << "* | `" << id << "` | " << found->second.text << " |\n";
            else
            {
                std::fprintf(stderr, "ovxGuideModules: %s has no line in %s; the guide lists it by its identifier\n",
                             id.c_str(), descriptionsPath.c_str());
                rows << "| `" << id << "` | `" << id << "` | |\n";
            }
            ++count;
        }
        if (count == 0)
        {
            empty.push_back(category.name.ToStdString());
            continue;
        }
        text << "## " << category.name.ToStdString() << "\n\n";
        text << "!columns 21 31 48\n| Module | Identifier | What it does |\n" << rows.str() << "\n";
    }
    // The categories without a module in one sentence: "A", "A and B", "A, B and C".
    if (!empty.empty())
    {
        text << (empty.size() == 1 ? "The category " : "The categories ");
        for (std::size_t i = 0; i < empty.size(); ++i)
            text << (i == 0 ? "" : i + 1 == empty.size() ? " and " : ", ") << "*" << empty[i] << "*";
        text << (empty.size() == 1 ? " holds" : " hold") << " no module in this build yet.\n";
    }
    std::ofstream out(outPath, std::ios::trunc);
    out << text.str();
    if (!out)
    {
        std::fprintf(stderr, "ovxGuideModules: %s cannot be written\n", outPath.c_str());
        return 1;
    }
    return 0;
}
