// The user guide's source (tools/userguide/guide/userguide.guide), for tests that hold what it
// tells a player to the program itself: the names it gives a dialog's buttons, a menu's items or a
// panel's tips.
//
//   const std::string section = ovxGuideSection("## Hosting another plug-in");
//   for (const std::string& name : ovxGuideBoldTerms(section)) ...
#pragma once

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

inline std::string ovxGuideSourceText()
{
    std::ifstream in(std::string(OVX_TEST_SOURCE_DIR) + "/tools/userguide/guide/userguide.guide");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of one section, from its heading line ("# Chapter", "## Section") to the next heading
// of its level or a higher one; empty when the guide has no such heading.
inline std::string ovxGuideSection(const std::string& heading)
{
    const std::string text = ovxGuideSourceText();
    const std::size_t level = heading.find_first_not_of('#');
    std::size_t begin = text.find("\n" + heading + "\n");
    if (level == std::string::npos || level == 0 || begin == std::string::npos)
        return {};
    begin += 1;
    std::size_t end = begin + heading.size();
    while ((end = text.find("\n#", end)) != std::string::npos)
    {
        const std::size_t hashes = text.find_first_not_of('#', end + 1) - (end + 1);
        if (hashes <= level)
            break;
        end += 2;
    }
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The words a text sets in bold (*...*), in order, joined across the line breaks of the source.
inline std::vector<std::string> ovxGuideBoldTerms(const std::string& text)
{
    std::string joined = text;
    for (std::size_t at = 0; (at = joined.find('\n', at)) != std::string::npos;)
    {
        const std::size_t next = joined.find_first_not_of(' ', at + 1);
        joined.replace(at, (next == std::string::npos ? joined.size() : next) - at, " ");
    }
    std::vector<std::string> terms;
    static const std::regex bold(R"(\*([^*]+)\*)");
    for (auto it = std::sregex_iterator(joined.begin(), joined.end(), bold); it != std::sregex_iterator(); ++it)
        terms.push_back((*it)[1]);
    return terms;
}

// The cells of a table's rows below its header row, the header left out; the table is the first
// in `text` whose header's first cell is `firstHeader`.
inline std::vector<std::vector<std::string>> ovxGuideTableRows(const std::string& text, const std::string& firstHeader)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    bool inTable = false;
    for (std::string line; std::getline(in, line);)
    {
        if (line.size() < 2 || line.front() != '|')
        {
            if (inTable)
                break;
            continue;
        }
        std::vector<std::string> cells;
        std::stringstream row(line.substr(1, line.size() - 2));
        for (std::string cell; std::getline(row, cell, '|');)
        {
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
        }
        if (inTable)
            rows.push_back(cells);
        else if (!cells.empty() && cells.front() == firstHeader)
            inTable = true;
    }
    return rows;
}
