#include "ovxGuidePanelLabels.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <utility>

namespace
{
// The labelled controls of one description, as (XRC name, label), with the panel it is "like" and
// the controls it goes "without".
struct Description
{
    std::vector<std::pair<std::string, std::string>> controls;
    std::string like;
    std::vector<std::string> without;
};

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The module's panel description: its own file, or, for the routing modules, whose panels are
// described with the editor's own, its "panel <module> { ... }" block in the editor's description
// beside the panels' folder.
std::string descriptionText(const std::string& folder, const std::string& module)
{
    std::ifstream own(folder + "/" + module + ".skin");
    if (own)
        return readAll(folder + "/" + module + ".skin");
    const std::string editor = readAll(folder + "/../editor.skin");
    std::smatch m;
    if (module.empty() || !std::regex_search(editor, m, std::regex("(^|\n)panel " + module + " \\{")))
        return {};
    const std::size_t begin = static_cast<std::size_t>(m.position(0) + m.length(0));
    int depth = 1;
    for (std::size_t i = begin; i < editor.size(); ++i)
    {
        depth += editor[i] == '{' ? 1 : editor[i] == '}' ? -1 : 0;
        if (depth == 0)
            return editor.substr(begin, i - begin);
    }
    return {};
}

Description read(const std::string& folder, const std::string& module)
{
    Description d;
    const std::string all = descriptionText(folder, module);
    // A knob's label is printed on the face ("label"); a film strip draws its own ("Label").
    static const std::regex control(R"re(\b\w+\s+(IDS_\w+)\s*\{[^}\n]*?\b[Ll]abel\s+"([^"]+)")re");
    for (auto it = std::sregex_iterator(all.begin(), all.end(), control); it != std::sregex_iterator(); ++it)
        d.controls.emplace_back((*it)[1], (*it)[2]);
    // A group's caption names the controls inside it ("LEARN" over "THRESHOLDS" and "LEVELS").
    static const std::regex group(R"re(\bgroup\s+"([^"]+)")re");
    for (auto it = std::sregex_iterator(all.begin(), all.end(), group); it != std::sregex_iterator(); ++it)
        d.controls.emplace_back("\"" + (*it)[1].str() + "\"", (*it)[1]);
    static const std::regex like(R"(^\s*like\s+(\w+))", std::regex::multiline);
    std::smatch m;
    if (std::regex_search(all, m, like))
        d.like = m[1];
    static const std::regex without(R"(^\s*without\s+([^\n]*))", std::regex::multiline);
    if (std::regex_search(all, m, without))
    {
        // Controls by XRC name, groups by their quoted caption.
        static const std::regex name(R"re(IDS_\w+|"[^"]+")re");
        const std::string names = m[1].str();
        for (auto it = std::sregex_iterator(names.begin(), names.end(), name); it != std::sregex_iterator(); ++it)
            d.without.push_back(it->str());
    }
    return d;
}
}  // namespace

std::vector<std::string> ovxGuidePanelLabels(const std::string& folder, const std::string& module)
{
    Description d = read(folder, module);
    // One level of likeness is all the descriptions use.
    if (!d.like.empty() && d.like != module)
    {
        Description base = read(folder, d.like);
        for (auto& control : d.controls)
            base.controls.push_back(control);
        d.controls = std::move(base.controls);
    }
    std::vector<std::string> labels;
    for (const auto& [name, label] : d.controls)
        if (std::find(d.without.begin(), d.without.end(), name) == d.without.end() &&
            std::find(labels.begin(), labels.end(), label) == labels.end())
            labels.push_back(label);
    return labels;
}

std::string ovxGuideControlList(const std::vector<std::string>& labels)
{
    std::string list;
    for (const std::string& label : labels)
        list += (list.empty() ? "" : ", ") + label;
    return list;
}
