#pragma once
// The user guide's source language and its parsed form.
//
// A guide is UTF-8 text, one block a line or a run of lines:
//   % comment                      ignored to the end of the line
//   !title <text>                  the title page's title; !subtitle <text> its second line
//   !contents                      the table of contents
//   !pagebreak                     the next block starts a new page
//   !include <file>                the blocks of another guide file, found beside the including
//                                  file or in the include folders
//   # Chapter / ## Section / ### Subsection   headings (a chapter starts a new page)
//   - item                         a list item; "1. item" a numbered one. Lines indented by two
//                                  spaces continue the item.
//   > text                         a note, set apart from the text
//   $ command                      a command to type, shown as it stands (no marks), one a line
//   | a | b |                      a table row; the first row is the header, every row has as many
//                                  cells as the header
//   !columns <percent>...          right above a table: its column widths in percent of the text
//                                  width (otherwise each column takes what its text needs)
//   !picture <file>[+<file>...] [width=<mm>] ["caption"]
//                                  a picture (PNG or JPEG) from the picture folder; files joined
//                                  by + are layers drawn over each other. Picture lines that
//                                  follow each other stand side by side in one row.
//   any other line                 text; lines that follow each other form one paragraph
// In text, *bold* and `code` mark words; \* \` \| \\ stand for the characters themselves.
// Anything else the parser does not know is refused with the file and line.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class ovxGuideError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class ovxGuideBlockKind
{
    Heading,
    Paragraph,
    Bullet,
    Numbered,
    Note,
    Command,
    Table,
    Pictures,
    PageBreak,
    Contents,
};

struct ovxGuidePicture
{
    std::vector<std::string> layers;   // files under the picture folder, drawn in this order
    double widthMm = 0.0;              // 0: the picture's own size (one pixel a point), held to the page
    std::string caption;               // pango markup
};

struct ovxGuideBlock
{
    ovxGuideBlockKind kind = ovxGuideBlockKind::Paragraph;
    std::string where;                             // "file:line" of the block's first line
    int level = 0;                                 // heading level 1..3
    int number = 0;                                // a numbered item's number (1, 2, ...)
    std::string markup;                            // text as pango markup
    std::string plain;                             // a heading's text without markup
    std::vector<std::vector<std::string>> rows;    // table cells as pango markup; row 0 the header
    std::vector<double> columnShares;              // a table's column widths in percent, or empty
    std::vector<ovxGuidePicture> pictures;         // one row of pictures
};

struct ovxGuideDocument
{
    std::string title;
    std::string subtitle;
    std::vector<ovxGuideBlock> blocks;
};

// Reads one guide file for an include: false when there is no such file, the text in `text`
// when there is; throws ovxGuideError when it is there but cannot be read.
using ovxGuideFileReader = std::function<bool(const std::string& path, std::string& text)>;

// Parses a guide held in memory; `name` names it in messages and is the folder base of its
// includes, which are looked for beside it and then in includeDirs. Throws ovxGuideError
// ("<file>:<line>: <what>") on any fault of the input.
ovxGuideDocument ovxParseGuide(const std::string& text, const std::string& name,
                               const std::vector<std::string>& includeDirs = {},
                               const ovxGuideFileReader& reader = {});

// Reads and parses a guide file with its includes.
ovxGuideDocument ovxReadGuide(const std::string& path, const std::vector<std::string>& includeDirs = {});

// Text with *bold*, `code` and escapes as pango markup; throws ovxGuideError naming `where`.
std::string ovxGuideInlineMarkup(const std::string& text, const std::string& where);
// The same text with the marks taken out (for the outline and the contents).
std::string ovxGuidePlainText(const std::string& text, const std::string& where);
