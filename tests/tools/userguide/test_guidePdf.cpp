// The guide's pages and its PDF: page breaks keep headings with their text and repeat a table's
// header, the same guide gives the same bytes, poppler reads what was written, and the guide the
// build sets holds every chapter and every module the catalogue of this build offers.
#include "Snd3Catalogue.h"
#include "ovxGuideDocument.h"
#include "ovxGuidePdf.h"
#include "ovxSkinCanvas.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Each test gets a directory of its own under the system's temporary directory, with one known
// picture in it. Tests write their PDFs there through path() and lay guides out with m_options,
// which already points at the picture.
class GuidePdfTest : public ::testing::Test
{
protected:
    // The fonts are set up once, before the first test of the suite lays anything out. The
    // BuiltUserGuide tests do not use this fixture, so the one that lays a guide out makes this
    // call itself.
    static void SetUpTestSuite() { ovxSkinFontsInit(OVX_SKIN_FONT_DIR); }

    void SetUp() override
    {
        // The process id and the test's name keep tests that run at the same time in separate
        // processes out of each other's files.
        m_dir = fs::temp_directory_path() /
                ("ovx_guide_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier process with the same id is emptied first, so a stale PDF
        // cannot be taken for one this test wrote.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "pictures");
        // A picture of 200 x 100 pixels: a red field with a blue square.
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
        cairo_t* cr = cairo_create(image);
        cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.8);
        cairo_rectangle(cr, 50, 25, 50, 50);
        cairo_fill(cr);
        // The context holds a reference to the surface, so both are released: the context once the
        // drawing is done, the surface after the PNG is written.
        cairo_destroy(cr);
        cairo_surface_write_to_png(image, (m_dir / "pictures" / "field.png").c_str());
        cairo_surface_destroy(image);
        m_options.pictureDir = (m_dir / "pictures").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    fs::path m_dir;
    ovxGuidePdfOptions m_options;
};

std::string readBytes(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // string, which is why callers check the size before they compare two results.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Standard output of a command (poppler's tools); the test fails when it does not run.
std::string run(const std::string& command)
{
    // Error output is joined to standard output, so a tool's complaint shows up in the text a
    // failed check prints. The exit status is not looked at: a tool that fails is noticed by what
    // its text lacks. The pointer closes the pipe on every way out and skips a null one.
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    if (!pipe)
        return {};
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        out.append(buffer, n);
    return out;
}

int pdfPages(const std::string& pdf)
{
    const std::string info = run("pdfinfo '" + pdf + "'");
    const std::size_t at = info.find("Pages:");
    // "Pages:" is six characters long, and atoi skips the blanks after it, so "Pages:      12"
    // gives 12. Without such a line the result is -1, which no real page count equals.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string pdfText(const std::string& pdf, int page = 0)
{
    // Page 0 stands for the whole document, as pdftotext counts pages from 1. The -layout switch
    // keeps what stands side by side on one line of text, which the contents test needs to find a
    // title and its page number together.
    const std::string pages = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    return run("pdftotext -layout" + pages + " '" + pdf + "' -");
}

std::size_t count(const std::string& text, const std::string& word)
{
    std::size_t n = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// Occurrences of an identifier standing alone (not inside a longer identifier).
std::size_t countIdentifier(const std::string& text, const std::string& id)
{
    auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::size_t n = 0;
    // A hit counts when neither neighbour is a letter, a digit or an underscore; the start and the
    // end of the text count as free sides. Thus "delay" is not counted inside "delay2" or
    // "my_delay".
    for (std::size_t at = text.find(id); at != std::string::npos; at = text.find(id, at + 1))
        n += (at == 0 || !part(text[at - 1])) && (at + id.size() >= text.size() || !part(text[at + id.size()]));
    return n;
}

// Words enough to fill several lines of a table cell.
std::string cellText(int words)
{
    std::string s;
    for (int i = 0; i < words; ++i)
        s += "word" + std::to_string(i) + " ";
    return s;
}

std::string paragraphs(int n, const std::string& prefix = "Line")
{
    // The blank line after each sentence makes it a paragraph of its own, so n moves what follows
    // down the page in steps of one line of text.
    std::string s;
    for (int i = 0; i < n; ++i)
        s += prefix + " " + std::to_string(i) + " of a paragraph that fills one line.\n\n";
    return s;
}
}   // namespace

TEST_F(GuidePdfTest, ChaptersStartOnANewPageAndLongTextRunsOnto)
{
    const ovxGuideDocument doc = ovxParseGuide("# One\nShort.\n# Two\n" + paragraphs(150) + "# Three\nEnd.\n", "g");
    const ovxGuidePageMap map = ovxLayOutGuide(doc, m_options);
    ASSERT_EQ(map.headingPages.size(), 3u);
    EXPECT_EQ(map.headingPages[0], 1);
    EXPECT_EQ(map.headingPages[1], 2);
    // 150 one-line paragraphs do not fit one page: chapter three starts two or more pages later.
    EXPECT_GE(map.headingPages[2], 4);
    // The last chapter is one short line, so the page its heading stands on is also the last page.
    EXPECT_EQ(map.pageCount, map.headingPages[2]);
    // The map has one page for each block, in the order of the document, and the pages never go
    // backwards.
    ASSERT_EQ(map.blockPages.size(), doc.blocks.size());
    for (std::size_t i = 1; i < map.blockPages.size(); ++i)
        EXPECT_GE(map.blockPages[i], map.blockPages[i - 1]) << "block " << i;
}

TEST_F(GuidePdfTest, ASectionHeadingNeverEndsAPage)
{
    // Whatever the text before it, a section heading stands on the page of what follows it: a
    // paragraph, a table whose rows are taller than a few lines, or a picture.
    const std::string after[] = {
        "The section's text.\n",
        "| Name | What it does |\n| First | " + cellText(90) + " |\n| Second | Short. |\n",
        "!picture field.png width=80 \"A field\"\n",
    };
    for (const std::string& follow : after)
    {
        SCOPED_TRACE(follow.substr(0, 30));
        int movedOn = 0;
        // Adding one paragraph at a time moves the heading down the page until it passes the foot,
        // so the counts near the break are all tried.
        for (int n = 30; n < 75; ++n)
        {
            const ovxGuideDocument doc = ovxParseGuide("# Chapter\n" + paragraphs(n) + "## Section\n" + follow, "g");
            const ovxGuidePageMap map = ovxLayOutGuide(doc, m_options);
            // Each text in after makes a single block, the last of the document, so the heading is
            // the one before it. The next line stops the test if that no longer holds.
            const std::size_t heading = doc.blocks.size() - 2;
            ASSERT_EQ(doc.blocks[heading].kind, ovxGuideBlockKind::Heading);
            EXPECT_EQ(map.blockPages[heading], map.blockPages[heading + 1]) << n << " paragraphs";
            // A heading on a later page than the paragraph before it has crossed a page break.
            // Without such a case the loop would pass having tested nothing, hence the check after
            // it.
            movedOn += map.blockPages[heading] > map.blockPages[heading - 1];
        }
        EXPECT_GT(movedOn, 0) << "no count of paragraphs reached the foot of the page";
    }
}

TEST_F(GuidePdfTest, ALongTableRunsOntoNewPagesWithItsHeader)
{
    std::string text = "# Table\n| Setting name | Its value |\n";
    for (int i = 0; i < 120; ++i)
        text += "| row " + std::to_string(i) + " | value " + std::to_string(i) + " |\n";
    const ovxGuideDocument doc = ovxParseGuide(text, "g");
    const std::string pdf = path("table.pdf");
    const ovxGuidePageMap map = ovxWriteGuidePdf(doc, m_options, pdf);
    ASSERT_GE(map.pageCount, 2);
    // The layout's own count is held against the count poppler reads from the file.
    EXPECT_EQ(pdfPages(pdf), map.pageCount);
    const std::string all = pdfText(pdf);
    // The header's words occur in no other row, so one hit for each page means that the header is
    // repeated on every page the table reaches.
    EXPECT_EQ(count(all, "Setting name"), static_cast<std::size_t>(map.pageCount));
    // The first, a middle and the last row are each found once: a row lost at a page break would
    // give 0, and one set on both sides of it 2.
    for (int i : {0, 59, 119})
        EXPECT_EQ(count(all, "row " + std::to_string(i) + " "), 1u) << "row " << i;
}

TEST_F(GuidePdfTest, TheSameGuideGivesTheSameBytes)
{
    // The guide mixes title, contents, single and paired pictures, text styles, lists, a note, a
    // table and enough text for a page break, so that bytes varying in any of these would show.
    const ovxGuideDocument doc =
        ovxParseGuide("!title Guide\n!subtitle Test\n!contents\n# Pictures\n!picture field.png \"A field\"\n"
                      "!picture field.png+field.png width=30\n## Text\n*Bold* and `code`.\n- item\n1. one\n"
                      "> note\n| a | b |\n| c | d |\n" +
                          paragraphs(80),
                      "g");
    const ovxGuidePageMap first = ovxWriteGuidePdf(doc, m_options, path("one.pdf"));
    const ovxGuidePageMap second = ovxWriteGuidePdf(doc, m_options, path("two.pdf"));
    EXPECT_EQ(first.pageCount, second.pageCount);
    const std::string a = readBytes(path("one.pdf"));
    // Two files that could not be read would both be empty and compare equal, so the size is
    // checked first.
    ASSERT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == readBytes(path("two.pdf")));
    // Searching backwards from position 0 can match only at the very start of the file.
    EXPECT_EQ(a.rfind("%PDF-1.5", 0), 0u);
    const std::string info = run("pdfinfo '" + path("one.pdf") + "'");
    EXPECT_NE(info.find("Title:           Guide"), std::string::npos) << info;
    // The date in the file is a fixed one; the time of the run would make the bytes differ from
    // one run to the next.
    EXPECT_NE(info.find("CreationDate:    Thu Jan  1 00:00:00 2026"), std::string::npos) << info;
    // The contents name each heading with the page pdftotext finds it on.
    const std::string contents = pdfText(path("one.pdf"), 2);
    EXPECT_NE(contents.find("Contents"), std::string::npos) << contents;
    EXPECT_NE(contents.find("Pictures"), std::string::npos) << contents;
    EXPECT_NE(pdfText(path("one.pdf"), first.headingPages[0]).find("Pictures"), std::string::npos);
}

TEST_F(GuidePdfTest, WhatCannotBeSetIsRefusedAndLeavesNoFile)
{
    struct Case
    {
        const char* what;
        std::string text;
        const char* message;
    };
    std::string tall = "# T\n| a |\n| ";
    for (int i = 0; i < 1500; ++i)
        tall += "word" + std::to_string(i) + " ";
    tall += "|\n";
    // A folder with a picture's name passes a plain test for existence, so this case needs the
    // path to be tested for being a file.
    fs::create_directories(m_dir / "pictures" / "bad.png");
    {
        // The block around the two streams closes them, so that their contents are on disk before
        // the cases read them.
        std::ofstream junk(m_dir / "pictures" / "junk.png", std::ios::binary);
        junk << "not a picture";
        std::ofstream junkJpeg(m_dir / "pictures" / "junk.jpg", std::ios::binary);
        // The text begins with the marker bytes of a JPEG, so a look at the first bytes accepts it
        // and only reading the picture itself can fail.
        junkJpeg << "\xff\xd8\xff not a picture";
    }
    const Case cases[] = {
        {"missing picture", "# P\n!picture gone.png\n", "g:2: picture"},
        {"folder as picture", "# P\n!picture bad.png\n", "is not there"},
        {"damaged PNG", "# P\n!picture junk.png\n", "junk.png cannot be read"},
        {"damaged JPEG", "# P\n!picture junk.jpg\n", "junk.jpg cannot be read"},
        {"row taller than a page", tall, "g:2: table row 2 is taller than a page"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string pdf = path("refused.pdf");
        try
        {
            // Parsing stands inside the try as well, so a refusal counts whether the parser or the
            // writer raises it. An exception of another type is not caught here and fails the
            // test.
            ovxWriteGuidePdf(ovxParseGuide(c.text, "g"), m_options, pdf);
            ADD_FAILURE() << "set without complaint";
        }
        catch (const ovxGuideError& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // All cases share one file name, so this is checked after each of them: a file left by one
        // would otherwise be blamed on the next.
        EXPECT_FALSE(fs::exists(pdf));
    }
}

// The guide the build set: a real PDF with every chapter, and the module list is the catalogue's.
TEST(BuiltUserGuide, HoldsEveryChapterAndEveryOfferedModule)
{
    const std::string pdf = OVX_USERGUIDE_PDF;
    ASSERT_TRUE(fs::exists(pdf)) << pdf;
    EXPECT_GE(pdfPages(pdf), 8);
    const std::string text = pdfText(pdf);
    for (const char* heading : {"Contents", "What it does", "The standalone program", "The plug-in in a host",
                                "The rack and the chain", "Programs and banks", "MIDI learn and the MIDI map",
                                "The modules", "Audio devices", "JACK ports", "The data folder", "The session log",
                                "The output limiter"})
        EXPECT_NE(text.find(heading), std::string::npos) << heading;

    ovxModuleCoreList cores;
    snd3RegisterModules(cores);
    ovxModuleCategoryList categories;
    snd3RegisterCategories(categories);
    // Each offered module once in the module chapter (from its count of the build's modules to the
    // next chapter): a module named by a plain word (`limiter`, `delay`) may also be that word in
    // another chapter.
    const std::size_t chapter = text.find("This build offers ");
    ASSERT_NE(chapter, std::string::npos);
    // The search starts at the module chapter because the contents name "Audio devices" too, much
    // earlier in the text. If no such heading follows, the chapter is taken to run to the end.
    const std::size_t next = text.find("Audio devices", chapter);
    const std::string modules = text.substr(chapter, next == std::string::npos ? std::string::npos : next - chapter);
    int offered = 0;
    for (const MODULE_CORE_INFO& core : cores)
    {
        // The same modules are left out of the count as of the chapter, or the number in its
        // opening sentence, compared below, would not agree.
        if (!core.offered || core.category == OVX_CATEGORY_REMOVED)
            continue;
        ++offered;
        EXPECT_EQ(countIdentifier(modules, core.name.ToStdString()), 1u) << core.name;
    }
    EXPECT_NE(text.find("This build offers " + std::to_string(offered) + " modules"), std::string::npos);
    for (const MODULE_CATEGORY_INFO& category : categories)
        EXPECT_NE(text.find(category.name.ToStdString()), std::string::npos) << category.name;
}

TEST(BuiltUserGuide, TheContentsNameThePageEachChapterIsOn)
{
    ovxSkinFontsInit(OVX_SKIN_FONT_DIR);
    const std::string pdf = OVX_USERGUIDE_PDF;
    // The guide's source is laid out afresh, with the build's directory given for the chapters
    // generated there. Fonts and pictures must be the ones the generator is given, or the page
    // numbers would not match the built PDF.
    const ovxGuideDocument doc =
        ovxReadGuide(std::string(OVX_TEST_SOURCE_DIR) + "/tools/userguide/guide/userguide.guide",
                     {std::string(OVX_TEST_BINARY_DIR) + "/userguide"});
    ovxGuidePdfOptions options;
    options.pictureDir = std::string(OVX_TEST_BINARY_DIR) + "/bin/data";
    const ovxGuidePageMap map = ovxLayOutGuide(doc, options);
    EXPECT_EQ(pdfPages(pdf), map.pageCount);
    // Page 2 holds the contents; each chapter's line there ends with the page the chapter is on.
    const std::string contents = pdfText(pdf, 2);
    std::size_t heading = 0;
    for (const ovxGuideBlock& b : doc.blocks)
    {
        if (b.kind != ovxGuideBlockKind::Heading)
            continue;
        // There is a page for each heading of any level, so the index moves on before the lower
        // levels are skipped; otherwise every later chapter would be given the wrong page.
        const int page = map.headingPages[heading++];
        if (b.level != 1)
            continue;
        EXPECT_NE(pdfText(pdf, page).find(b.plain), std::string::npos) << b.plain << " on page " << page;
        std::istringstream lines(contents);
        std::string line;
        bool listed = false;
        while (std::getline(lines, line))
            if (line.find(b.plain) != std::string::npos)
                listed = listed || line.substr(line.find_last_not_of(" 0123456789") + 1).find(
                                       " " + std::to_string(page)) != std::string::npos;
        EXPECT_TRUE(listed) << b.plain << " is not listed with page " << page << " in\n" << contents;
    }
}

TEST(BuiltUserGuide, TwoRunsOfTheGeneratorGiveTheSameBytes)
{
    const fs::path dir = fs::temp_directory_path() / ("ovx_guide_twice_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string source = std::string(OVX_TEST_SOURCE_DIR) + "/tools/userguide/guide/userguide.guide";
    const std::string common = std::string(OVX_USERGUIDE_TOOL) + " --fonts " + OVX_SKIN_FONT_DIR + " --pictures " +
                               OVX_TEST_BINARY_DIR + "/bin/data --include " + OVX_TEST_BINARY_DIR + "/userguide " +
                               source + " --out ";
    // A failed run stops the test at once, as there would be no file to compare. Only standard
    // output is dropped, so the generator's error messages still appear.
    for (const char* name : {"a.pdf", "b.pdf"})
        ASSERT_EQ(std::system((common + (dir / name).string() + " > /dev/null").c_str()), 0) << common;
    const std::string a = readBytes((dir / "a.pdf").string());
    EXPECT_GT(a.size(), 10000u);
    EXPECT_TRUE(a == readBytes((dir / "b.pdf").string()));
    // Two equal fresh runs do not show that the built PDF is up to date; one set from older
    // sources, fonts or pictures fails here.
    EXPECT_TRUE(a == readBytes(OVX_USERGUIDE_PDF)) << "the built guide is not what its sources give";
    fs::remove_all(dir);
}
