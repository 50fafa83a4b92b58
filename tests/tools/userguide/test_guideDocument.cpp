// The guide's source language: each kind of block comes out as written, and damaged input is
// refused with the file, the line and what is wrong.
#include "ovxGuideDocument.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
using Kind = ovxGuideBlockKind;

// Parses guide source held in strings and checks the ovxGuideDocument that comes out, or the
// message of the ovxGuideError thrown instead. Tests of good input compare the list of block kinds
// first, because the checks after it reach blocks by index. The tests of includes and of damaged
// input go through parseWith, which answers the parser's requests for files from a map, so their
// result does not depend on the disk. Error messages are matched by a telling part, often with
// file and line.
std::vector<Kind> kinds(const ovxGuideDocument& doc)
{
    std::vector<Kind> out;
    for (const ovxGuideBlock& b : doc.blocks)
        out.push_back(b.kind);
    return out;
}

// Includes come from this map instead of the disk.
ovxGuideDocument parseWith(const std::string& text, const std::map<std::string, std::string>& files = {})
{
    // "gen" is the one include folder, so a file meant to be found there needs "gen/" in its map
    // key. The lambda holds the map by reference, which is enough because parsing ends before this
    // function returns.
    return ovxParseGuide(text, "guide.guide", {"gen"},
                         [&](const std::string& path, std::string& text)
                         {
                             auto found = files.find(path);
                             // False tells the parser that this path does not exist. It may then
                             // try the next folder, so a miss here is not yet an error.
                             if (found == files.end())
                                 return false;
                             text = found->second;
                             return true;
                         });
}
}   // namespace

TEST(GuideDocument, BlocksComeOutAsWritten)
{
    const ovxGuideDocument doc = ovxParseGuide("% a comment\n"
                                               "!title Sonderix *Gen* 3\n"
                                               "!subtitle User guide\n"
                                               "!contents\n"
                                               "# First chapter\n"
                                               "Two lines of\n"
                                               "one paragraph.\n"
                                               "\n"
                                               "A second & <paragraph>.\n"
                                               "- an item\n"
                                               "  that goes on\n"
                                               "- another\n"
                                               "1. first\n"
                                               "\n"
                                               "2. second\n"
                                               "7. third\n"
                                               "> a note\n"
                                               "> on two lines\n"
                                               "$ ls *.txt | sort\n"
                                               "$ echo <done>\n"
                                               "## Section with `code`\n"
                                               "!columns 30 70\n"
                                               "| A | B \\| C |\n"
                                               "| 1 | *2* |\n"
                                               "!picture skins/a.png+skins/b.png width=20 \"One\"\n"
                                               "!picture skins/c.jpg\n"
                                               "!pagebreak\n"
                                               "!picture skins/d.png\n",
                                               "guide.guide");
    EXPECT_EQ(doc.title, "Sonderix Gen 3");
    EXPECT_EQ(doc.subtitle, "User guide");
    // The 28 source lines make 16 blocks: title and subtitle go into fields of the document,
    // !columns becomes part of the table below it, and continued lines join the block they
    // continue.
    const std::vector<Kind> expected = {Kind::Contents, Kind::Heading,  Kind::Paragraph, Kind::Paragraph,
                                        Kind::Bullet,   Kind::Bullet,   Kind::Numbered,  Kind::Numbered,
                                        Kind::Numbered, Kind::Note,     Kind::Command,   Kind::Heading,   Kind::Table,
                                        Kind::Pictures, Kind::PageBreak, Kind::Pictures};
    ASSERT_EQ(kinds(doc), expected);
    EXPECT_EQ(doc.blocks[1].level, 1);
    EXPECT_EQ(doc.blocks[1].where, "guide.guide:5");
    EXPECT_EQ(doc.blocks[2].markup, "Two lines of one paragraph.");
    // Markup uses tags of its own, so & and < from the source must be escaped or they would be
    // taken for markup.
    EXPECT_EQ(doc.blocks[3].markup, "A second &amp; &lt;paragraph&gt;.");
    EXPECT_EQ(doc.blocks[4].markup, "an item that goes on");
    // Numbers count on across blank lines, whatever number the source wrote.
    EXPECT_EQ(doc.blocks[6].number, 1);
    EXPECT_EQ(doc.blocks[7].number, 2);
    EXPECT_EQ(doc.blocks[8].number, 3);
    EXPECT_EQ(doc.blocks[9].markup, "a note on two lines");
    // Commands stand as written, marks and all, one a line.
    EXPECT_EQ(doc.blocks[10].markup, "$ ls *.txt | sort\n$ echo &lt;done&gt;");
    EXPECT_EQ(doc.blocks[11].level, 2);
    // The same heading is kept twice: plain without marks or tags, and markup with the font span
    // for the code part.
    EXPECT_EQ(doc.blocks[11].plain, "Section with code");
    EXPECT_EQ(doc.blocks[11].markup, "Section with <span font_family=\"DejaVu Sans Mono\">code</span>");
    // The source holds \| in the first row, which puts a bar inside the cell instead of ending it,
    // so the row has two cells and not three.
    const std::vector<std::vector<std::string>> rows = {{"A", "B | C"}, {"1", "<b>2</b>"}};
    EXPECT_EQ(doc.blocks[12].rows, rows);
    EXPECT_EQ(doc.blocks[12].columnShares, (std::vector<double>{30, 70}));
    // Picture lines that follow each other stand in one row; a page break starts another.
    ASSERT_EQ(doc.blocks[13].pictures.size(), 2u);
    // The + joins files into the layers of one picture. It does not make two pictures: the second
    // one in this row comes from the next source line.
    EXPECT_EQ(doc.blocks[13].pictures[0].layers, (std::vector<std::string>{"skins/a.png", "skins/b.png"}));
    EXPECT_DOUBLE_EQ(doc.blocks[13].pictures[0].widthMm, 20.0);
    EXPECT_EQ(doc.blocks[13].pictures[0].caption, "One");
    EXPECT_EQ(doc.blocks[13].pictures[1].caption, "");
    EXPECT_EQ(doc.blocks[15].pictures.size(), 1u);
}

TEST(GuideDocument, IncludesAreFoundBesideTheFileThenInTheIncludeFolders)
{
    // The parser asks for "modules.guide" beside guide.guide first, which the map lacks, and then
    // for "gen/modules.guide".
    const ovxGuideDocument doc = parseWith("# Modules\n!include modules.guide\nAfter.\n",
                                           {{"gen/modules.guide", "## Stomp boxes\n| A |\n| b |\n"}});
    ASSERT_EQ(kinds(doc), (std::vector<Kind>{Kind::Heading, Kind::Heading, Kind::Table, Kind::Paragraph}));
    EXPECT_EQ(doc.blocks[1].where, "gen/modules.guide:1");
    // Line counting resumes in the outer file after the include, and "After." starts a paragraph
    // instead of running on from the included table.
    EXPECT_EQ(doc.blocks[3].where, "guide.guide:3");
}

TEST(GuideDocument, DamagedInputIsRefusedWithItsPlace)
{
    struct Case
    {
        const char* what;
        // A std::string and not a pointer, because the NUL case has a zero byte in its middle and
        // passes its length, 8, to keep it.
        std::string text;
        const char* message;   // a part of the error
    };
    const Case cases[] = {
        {"four #", "# A\n#### Deep\n", "guide.guide:2: a heading has one to three #"},
        {"no space after #", "#Title\n", "guide.guide:1: a space must follow"},
        {"empty heading", "# A\n##   \n", "guide.guide:2: a heading without text"},
        {"open bold", "# A\nsome *bold text\n", "guide.guide:2: a * opens bold text"},
        {"open code", "# A\n- `code\n", "guide.guide:2: a ` opens code"},
        {"unknown escape", "# A\nback\\slash\n", "guide.guide:2: unknown escape \\s"},
        {"backslash at the end", "# A\nend \\\n", "guide.guide:2: a backslash ends the line"},
        {"short table row", "# A\n| a | b |\n| c |\n", "guide.guide:3: a table row with 1 cells in a table of 2"},
        {"open table row", "# A\n| a | b\n", "guide.guide:2: a table row starts and ends with |"},
        {"unknown directive", "# A\n!image x.png\n", "guide.guide:2: unknown directive !image"},
        {"picture outside", "# A\n!picture /etc/x.png\n", "must lie inside the picture folder"},
        {"picture climbing out", "# A\n!picture skins/../../x.png\n", "must lie inside the picture folder"},
        {"picture kind", "# A\n!picture x.gif\n", "is neither PNG nor JPEG"},
        {"empty layer", "# A\n!picture a.png+\n", "an empty picture file name"},
        {"picture width", "# A\n!picture a.png width=900\n", "width=900 is not a width"},
        {"picture width text", "# A\n!picture a.png width=wide\n", "width=wide is not a width"},
        {"caption unquoted", "# A\n!picture a.png Caption\n", "caption stands in double quotes"},
        {"missing include", "# A\n!include nothing.guide\n", "guide.guide:2: include nothing.guide is not found"},
        {"directive with stray text", "# A\n!contents now\n", "!contents takes nothing after it"},
        {"title without text", "!title\n# A\n", "!title needs its text"},
        {"empty note", "# A\n>\n", "a note line without text"},
        {"stray indent", "# A\n  indented\n", "guide.guide:2: an indented line that continues no list item"},
        {"not UTF-8", "# A\nna\xefve\n", "guide.guide:2: the text is not UTF-8"},
        {"cut-short character", "# A\n\xe2\x82", "guide.guide:2: the text is not UTF-8 (cut short)"},
        {"overlong character", "# A\n\xc0\xaf\n", "a malformed character"},
        {"surrogate", "# A\n\xed\xa0\x80\n", "a malformed character"},
        {"NUL byte", std::string("# A\nx\0y\n", 8), "guide.guide:2: control character 0"},
        {"escape character", "# A\n\x1b[31m\n", "control character 27"},
        {"columns above text", "# A\n!columns 50 50\ntext\n", "guide.guide:2: !columns must stand right above a table"},
        {"columns at the end", "# A\n!columns 50 50\n", "guide.guide:2: !columns must stand right above a table"},
        {"columns for another table", "# A\n!columns 50 50\n| a | b | c |\n| 1 | 2 | 3 |\n",
         "guide.guide:3: !columns gives 2 widths for a table of 3 columns"},
        {"columns too wide", "# A\n!columns 60 50\n| a | b |\n", "add up to 100 percent at most"},
        {"one column", "# A\n!columns 50\n| a |\n", "two or more widths"},
        {"column width text", "# A\n!columns 50 half\n| a | b |\n", "!columns: half is not a width"},
        {"nothing to set", "% only a comment\n!title T\n", "the guide has no heading and no text"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        try
        {
            // No map is passed, so every include is missing, which the "missing include" case
            // relies on.
            parseWith(c.text);
            // Reached only when nothing was thrown. It does not end the test, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted";
        }
        catch (const ovxGuideError& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(GuideDocument, IncludesThatLoopOrNestTooDeepAreRefused)
{
    try
    {
        parseWith("# A\n!include a.guide\n", {{"gen/a.guide", "!include a.guide\n"}});
        ADD_FAILURE() << "a file including itself was accepted";
    }
    catch (const ovxGuideError& e)
    {
        EXPECT_NE(std::string(e.what()).find("gen/a.guide:1: include a.guide includes itself"), std::string::npos)
            << e.what();
    }
    std::map<std::string, std::string> chain;
    // f0 to f11 each include the next, all under different names, so the check for self-inclusion
    // cannot fire. f12 is not in the map, so the depth limit of 8 has to stop the chain before the
    // parser gets there and reports a missing file.
    for (int i = 0; i < 12; ++i)
        chain["gen/f" + std::to_string(i) + ".guide"] = "!include f" + std::to_string(i + 1) + ".guide\n";
    try
    {
        parseWith("# A\n!include f0.guide\n", chain);
        ADD_FAILURE() << "twelve nested includes were accepted";
    }
    catch (const ovxGuideError& e)
    {
        EXPECT_NE(std::string(e.what()).find("includes nest deeper than 8"), std::string::npos) << e.what();
    }
}
