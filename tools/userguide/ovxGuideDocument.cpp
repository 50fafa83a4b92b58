/*
 * Turns the line-based text of a guide into a flat list of typed blocks, with inline marks already
 * converted to Pango markup, and throws ovxGuideError with a "name:line" prefix at the first
 * problem in the text. Parser::parse handles one file: it validates the bytes, splits them into
 * lines and dispatches on how each line starts. An include directive calls parse again for the
 * other file, so the blocks of nested files land in the same document in reading order.
 * Paragraphs, list items and notes gather raw lines first and are converted when the block is
 * closed, which must happen before another block is appended. A parser serves one guide and is
 * dropped when a failure is thrown.
 */
#include "ovxGuideDocument.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
// Counts the files open at once, the top guide included: the guide plus seven nested includes
// pass, the next level fails.
constexpr int kMaxIncludeDepth = 8;
constexpr std::size_t kMaxFileBytes = 4u << 20;   // a guide file is text: a few hundred kilobytes at most

// Being noreturn, it lets callers use it as the last branch of a check without giving their
// variables a value for the failed case.
[[noreturn]] void fail(const std::string& where, const std::string& what)
{
    throw ovxGuideError(where + ": " + what);
}

// Refuses bytes that are not UTF-8 text (NUL and the C0 controls but tab included).
void checkText(const std::string& text, const std::string& name)
{
    // Counts newlines just as the later split into lines does, so line numbers reported here match
    // those reported by the parser.
    int line = 1;
    for (std::size_t i = 0; i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n')
        {
            ++line;
            ++i;
            continue;
        }
        if (c < 0x80)
        {
            if (c < 0x20 && c != '\t' && c != '\r')
                fail(name + ":" + std::to_string(line), "control character " + std::to_string(c) + " in the text");
            ++i;
            continue;
        }
        // The lead byte gives the number of continuation bytes and the top bits of the code point.
        // The bytes E2 82 AC give more = 2 and cp = 0x2, then 0x82, then 0x20AC.
        int more = 0;
        unsigned int cp = 0;
        if ((c & 0xE0) == 0xC0)
            more = 1, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            more = 2, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            more = 3, cp = c & 0x07;
        else
            fail(name + ":" + std::to_string(line), "the text is not UTF-8");
        // The last continuation byte sits at i + more, so that index must exist before the loop
        // below reads it.
        if (i + static_cast<std::size_t>(more) >= text.size())
            fail(name + ":" + std::to_string(line), "the text is not UTF-8 (cut short)");
        for (int k = 1; k <= more; ++k)
        {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80)
                fail(name + ":" + std::to_string(line), "the text is not UTF-8");
            cp = (cp << 6) | (d & 0x3F);
        }
        // Smallest code point that needs 1, 2 or 3 continuation bytes; a smaller one was encoded
        // longer than necessary. C0 AF decodes to 0x2F, below 0x80, and is refused. Surrogates and
        // values above 0x10FFFF are refused as well.
        const unsigned int least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            fail(name + ":" + std::to_string(line), "the text is not UTF-8 (a malformed character)");
        i += more + 1;
    }
}

// Strips blanks and tabs at both ends; a string of nothing else becomes empty, which is how the
// parser recognises a blank line.
std::string trim(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// With a start position of 0, rfind can match only at the very beginning, so the rest of the
// string is not searched.
bool startsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// Works on single bytes. The bytes of a multi-byte UTF-8 character are all 0x80 or above, so they
// take the default branch and come out unchanged.
std::string escapeMarkup(char c)
{
    switch (c)
    {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '\'': return "&#39;";
    case '"': return "&quot;";
    default: return std::string(1, c);
    }
}

// Walks the inline marks once; `markup` chooses pango markup or plain text.
std::string convertInline(const std::string& text, const std::string& where, bool markup)
{
    std::string out;
    // Bold cannot change while code is open, so the two tags always nest properly. For example, *a
    // `b*c` d* gives a bold run holding a code span in which the inner * is an ordinary character.
    bool bold = false;
    bool code = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\\')
        {
            if (i + 1 >= text.size())
                fail(where, "a backslash ends the line (write \\\\ for a backslash)");
            // Escapes are resolved inside code too, so a literal backtick or backslash can be
            // written there. Any other character after the backslash is an error, not copied text.
            const char n = text[++i];
            if (n != '*' && n != '`' && n != '|' && n != '\\')
                fail(where, std::string("unknown escape \\") + n + " (only \\* \\` \\| \\\\)");
            out += markup ? escapeMarkup(n) : std::string(1, n);
        }
        else if (c == '`')
        {
            code = !code;
            if (markup)
                out += code ? "<span font_family=\"DejaVu Sans Mono\">" : "</span>";
        }
        else if (c == '*' && !code)
        {
            bold = !bold;
            if (markup)
                out += bold ? "<b>" : "</b>";
        }
        else
            out += markup ? escapeMarkup(c) : std::string(1, c);
    }
    // These checks run in plain mode as well, so a text is accepted or refused alike whichever
    // output is asked for.
    if (code)
        fail(where, "a ` opens code that is not closed on the same line");
    if (bold)
        fail(where, "a * opens bold text that is not closed on the same line");
    return out;
}

// State shared by a guide and the files it includes. It is filled as an aggregate in
// ovxParseGuide, so the order of the fields matters there.
struct Parser
{
    // Both references point at objects owned by the caller, which must outlive the parser.
    const std::vector<std::string>& includeDirs;
    const ovxGuideFileReader& reader;
    ovxGuideDocument doc;
    // Names of the files being parsed right now, outermost first. A name leaves when its file is
    // finished, so a file may be included twice in a row but not from within itself.
    std::vector<std::string> includeStack;
    // Being non-empty is the sign that a table is still owed; columnsWhere keeps the place of the
    // directive for the error message.
    std::vector<double> columns;   // a !columns line waiting for its table
    std::string columnsWhere;

    void parse(const std::string& text, const std::string& name)
    {
        if (includeStack.size() >= kMaxIncludeDepth)
            fail(name, "includes nest deeper than " + std::to_string(kMaxIncludeDepth) + " files");
        // Repeated here although readFile has the same limit, because the text may come from a
        // caller or from a reader of its own.
        if (text.size() > kMaxFileBytes)
            fail(name, "the file is larger than " + std::to_string(kMaxFileBytes) + " bytes");
        checkText(text, name);
        includeStack.push_back(name);

        std::vector<std::string> lines;
        {
            std::istringstream in(text);
            std::string line;
            while (std::getline(in, line))
            {
                // getline removes only the newline, so files with CRLF line ends would otherwise
                // keep a carriage return at the end of each line.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                lines.push_back(line);
            }
        }

        // Points into doc.blocks, so appending a block may leave it dangling. Each branch
        // therefore calls close() before add(), and before directive(), which may append too.
        ovxGuideBlock* open = nullptr;   // a paragraph, item or note that takes continuation lines
        auto at = [&](std::size_t n) { return name + ":" + std::to_string(n + 1); };
        auto add = [&](ovxGuideBlockKind kind, std::size_t n) -> ovxGuideBlock&
        {
            ovxGuideBlock b;
            b.kind = kind;
            b.where = at(n);
            doc.blocks.push_back(std::move(b));
            return doc.blocks.back();
        };
        std::vector<std::string> pending;   // raw text lines of the open block
        auto close = [&]()
        {
            // Marks are converted on the joined text, so bold may start on one source line and end
            // on the next: "see *the" and "guide*" become one bold run. Errors name the line where
            // the block began.
            if (open)
            {
                std::string joined;
                for (const std::string& p : pending)
                    joined += (joined.empty() ? "" : " ") + p;
                open->markup = ovxGuideInlineMarkup(joined, open->where);
            }
            open = nullptr;
            pending.clear();
        };

        for (std::size_t n = 0; n < lines.size(); ++n)
        {
            const std::string& raw = lines[n];
            // Tested on the raw line, so only a % in the first column makes a comment. The line is
            // skipped without closing the open paragraph or item, but it does separate table rows,
            // commands and pictures, which look at the line directly before them.
            if (startsWith(raw, "%"))
                continue;
            const std::string line = trim(raw);
            const bool continuation = startsWith(raw, "  ") && !line.empty();
            if (line.empty())
            {
                close();
                continue;
            }
            // Blank and comment lines have been passed over by now, so they may stand between
            // !columns and its table. Anything else, even a second !columns, is refused.
            if (!columns.empty() && line[0] != '|')
                fail(columnsWhere, "!columns must stand right above a table");
            // Comes before the tests for block starts, so an indented "- x" or "$ x" under an open
            // item is more text of that item and not a nested block. After a blank line no item is
            // open and the same line fails below.
            if (continuation && open &&
                (open->kind == ovxGuideBlockKind::Bullet || open->kind == ovxGuideBlockKind::Numbered))
            {
                pending.push_back(line);
                continue;
            }
            if (startsWith(raw, " ") || startsWith(raw, "\t"))
                fail(at(n), "an indented line that continues no list item");

            // Digits, a dot, a blank and some text: "12. Open the file" is an item, while "3.5 mm"
            // stays ordinary text.
            const bool isNumbered = [&]
            {
                std::size_t k = 0;
                while (k < line.size() && line[k] >= '0' && line[k] <= '9')
                    ++k;
                return k > 0 && k + 1 < line.size() && line[k] == '.' && line[k + 1] == ' ';
            }();
            if (line[0] == '#')
            {
                close();
                // The index of the first other character equals the number of # signs: "## Setup"
                // gives 2.
                std::size_t level = line.find_first_not_of('#');
                if (level == std::string::npos)
                    fail(at(n), "a heading without text");
                if (level > 3)
                    fail(at(n), "a heading has one to three # and then its text");
                if (line[level] != ' ')
                    fail(at(n), "a space must follow the # of a heading");
                const std::string title = trim(line.substr(level));
                if (title.empty())
                    fail(at(n), "a heading without text");
                ovxGuideBlock& b = add(ovxGuideBlockKind::Heading, n);
                b.level = static_cast<int>(level);
                b.markup = ovxGuideInlineMarkup(title, b.where);
                b.plain = ovxGuidePlainText(title, b.where);
            }
            else if (startsWith(line, "- "))
            {
                close();
                open = &add(ovxGuideBlockKind::Bullet, n);
                pending.push_back(trim(line.substr(2)));
            }
            else if (isNumbered)
            {
                // A numbered item right after another (blank lines between them allowed) goes on counting.
                close();
                // The digits in the source are ignored: items written 1., 1., 1. become 1, 2, 3.
                // Any other block in between starts again at 1. As the block list is shared,
                // counting also runs on across an include.
                const int number = !doc.blocks.empty() && doc.blocks.back().kind == ovxGuideBlockKind::Numbered
                                       ? doc.blocks.back().number + 1
                                       : 1;
                open = &add(ovxGuideBlockKind::Numbered, n);
                open->number = number;
                pending.push_back(trim(line.substr(line.find(". ") + 2)));
            }
            else if (startsWith(line, "$ "))
            {
                // Commands stand as written: escaped for pango, one line each.
                std::string text;
                for (char c : line)
                    text += escapeMarkup(c);
                // Joins only when the source line directly above is a command too; a blank line
                // between two commands gives two blocks. Stars, backticks and backslashes get no
                // inline treatment here, and the leading "$ " is kept.
                if (!doc.blocks.empty() && doc.blocks.back().kind == ovxGuideBlockKind::Command && open == nullptr &&
                    n > 0 && startsWith(trim(lines[n - 1]), "$ "))
                    doc.blocks.back().markup += "\n" + text;
                else
                {
                    close();
                    add(ovxGuideBlockKind::Command, n).markup = text;
                }
            }
            else if (startsWith(line, ">"))
            {
                const std::string rest = trim(line.substr(1));
                if (rest.empty())
                    fail(at(n), "a note line without text");
                // Successive > lines build one note. A blank line closes it, so the next > line
                // starts another.
                if (!open || open->kind != ovxGuideBlockKind::Note)
                {
                    close();
                    open = &add(ovxGuideBlockKind::Note, n);
                }
                pending.push_back(rest);
            }
            else if (line[0] == '|')
            {
                close();
                // The size test refuses a lone |, which would otherwise count as both start and
                // end. A row ending in \| is refused because that last bar is escaped and closes
                // nothing.
                if (line.size() < 2 || line.back() != '|' || (line.size() >= 2 && line[line.size() - 2] == '\\'))
                    fail(at(n), "a table row starts and ends with |");
                std::vector<std::string> cells;
                std::string cell;
                for (std::size_t k = 1; k + 1 < line.size(); ++k)
                {
                    // The backslash is kept with its character, so an escaped bar does not split
                    // the cell and the inline conversion can resolve it later. "| a \| b | c |"
                    // splits into "a \| b" and "c", and the first then becomes "a | b".
                    if (line[k] == '\\' && k + 2 < line.size())
                    {
                        cell += line[k];
                        cell += line[++k];
                    }
                    else if (line[k] == '|')
                    {
                        cells.push_back(trim(cell));
                        cell.clear();
                    }
                    else
                        cell += line[k];
                }
                cells.push_back(trim(cell));
                const std::string where = at(n);
                for (std::string& c : cells)
                    c = ovxGuideInlineMarkup(c, where);
                // The row belongs to the last table only if the line above in this same file is a
                // row as well. A table at the top of an included file thus never merges with one
                // that ended before the include.
                ovxGuideBlock* table = !doc.blocks.empty() && doc.blocks.back().kind == ovxGuideBlockKind::Table &&
                                               n > 0 && trim(lines[n - 1]).rfind("|", 0) == 0
                                           ? &doc.blocks.back()
                                           : nullptr;
                if (!table)
                {
                    table = &add(ovxGuideBlockKind::Table, n);
                    if (!columns.empty() && columns.size() != cells.size())
                        fail(where, "!columns gives " + std::to_string(columns.size()) + " widths for a table of " +
                                        std::to_string(cells.size()) + " columns");
                    // clear() after the move is needed because a moved-from vector has unspecified
                    // contents, while an empty columns must mean that no table is owed.
                    table->columnShares = std::move(columns);
                    columns.clear();
                }
                else if (cells.size() != table->rows.front().size())
                    fail(where, "a table row with " + std::to_string(cells.size()) + " cells in a table of " +
                                    std::to_string(table->rows.front().size()) + " columns");
                table->rows.push_back(std::move(cells));
            }
            else if (line[0] == '!')
            {
                close();
                // The line above is passed along only so that neighbouring !picture lines can
                // share a block.
                directive(line, at(n), n > 0 ? trim(lines[n - 1]) : std::string(), name);
            }
            else
            {
                if (!open || open->kind != ovxGuideBlockKind::Paragraph)
                {
                    close();
                    open = &add(ovxGuideBlockKind::Paragraph, n);
                }
                pending.push_back(line);
            }
        }
        close();
        if (!columns.empty())
            fail(columnsWhere, "!columns must stand right above a table");
        includeStack.pop_back();
    }

    // Handles one ! line; the word up to the first blank selects the action. Since doc is shared,
    // a !title or !subtitle in an included file also sets that of the whole guide, and the last
    // one read wins.
    void directive(const std::string& line, const std::string& where, const std::string& previous,
                   const std::string& name)
    {
        const std::size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : trim(line.substr(space));
        auto needs = [&](bool withText)
        {
            if (withText && rest.empty())
                fail(where, word + " needs its text");
            if (!withText && !rest.empty())
                fail(where, word + " takes nothing after it");
        };
        if (word == "!title")
        {
            needs(true);
            doc.title = ovxGuidePlainText(rest, where);
        }
        else if (word == "!subtitle")
        {
            needs(true);
            doc.subtitle = ovxGuidePlainText(rest, where);
        }
        else if (word == "!contents" || word == "!pagebreak")
        {
            needs(false);
            ovxGuideBlock b;
            b.kind = word == "!contents" ? ovxGuideBlockKind::Contents : ovxGuideBlockKind::PageBreak;
            b.where = where;
            doc.blocks.push_back(b);
        }
        else if (word == "!columns")
        {
            needs(true);
            std::istringstream in(rest);
            std::string value;
            double sum = 0;
            std::vector<double> shares;
            while (in >> value)
            {
                char* stop = nullptr;
                const double share = std::strtod(value.c_str(), &stop);
                // Written as a negated range so that "nan", which strtod accepts, fails too: every
                // comparison with it is false.
                if (*stop != '\0' || !(share >= 5.0 && share <= 95.0))
                    fail(where, "!columns: " + value + " is not a width from 5 to 95 percent");
                shares.push_back(share);
                sum += share;
            }
            // The small tolerance keeps rounding in the sum from refusing widths that add up to
            // 100. A smaller total, such as 30 and 40, is accepted.
            if (shares.size() < 2 || sum > 100.0 + 1e-9)
                fail(where, "!columns gives two or more widths that add up to 100 percent at most");
            columns = std::move(shares);
            columnsWhere = where;
        }
        else if (word == "!include")
        {
            needs(true);
            include(rest, where, name);
        }
        else if (word == "!picture")
        {
            needs(true);
            ovxGuidePicture picture = parsePicture(rest, where);
            // Pictures on consecutive lines go into one block; a blank or comment line between
            // them starts a new one.
            const bool joins = !doc.blocks.empty() && doc.blocks.back().kind == ovxGuideBlockKind::Pictures &&
                               startsWith(previous, "!picture");
            if (!joins)
            {
                ovxGuideBlock b;
                b.kind = ovxGuideBlockKind::Pictures;
                b.where = where;
                doc.blocks.push_back(b);
            }
            doc.blocks.back().pictures.push_back(std::move(picture));
        }
        else
            fail(where, "unknown directive " + word);
    }

    // Reads the rest of a !picture line in fixed order: file names, then an optional width, then
    // an optional quoted caption. The names end at the first blank, so they cannot contain one.
    static ovxGuidePicture parsePicture(const std::string& rest, const std::string& where)
    {
        ovxGuidePicture p;
        std::size_t end = rest.find(' ');
        const std::string files = rest.substr(0, end);
        std::string tail = end == std::string::npos ? std::string() : trim(rest.substr(end));
        std::size_t from = 0;
        while (true)
        {
            // A + separates layers, kept in the order written: "a.png+b.png" gives two. A leading,
            // trailing or doubled + yields an empty name and fails.
            const std::size_t plus = files.find('+', from);
            const std::string file = files.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
            if (file.empty())
                fail(where, "an empty picture file name");
            // The test for two dots looks at the whole name, so "a..b.png" is refused as well.
            if (file[0] == '/' || file.find("..") != std::string::npos)
                fail(where, "picture " + file + " must lie inside the picture folder");
            // The comparison is case-sensitive, so ".PNG" does not pass.
            const std::string ext = std::filesystem::path(file).extension().string();
            if (ext != ".png" && ext != ".jpg" && ext != ".jpeg")
                fail(where, "picture " + file + " is neither PNG nor JPEG");
            p.layers.push_back(file);
            if (plus == std::string::npos)
                break;
            from = plus + 1;
        }
        // For the tail width=80 "Main window" the blank is at index 8, so the value is the two
        // characters from index 6, "80", and the caption is left as the tail. Without a width,
        // widthMm keeps its initial value.
        if (startsWith(tail, "width="))
        {
            end = tail.find(' ');
            const std::string value = tail.substr(6, end == std::string::npos ? std::string::npos : end - 6);
            char* stop = nullptr;
            const double mm = std::strtod(value.c_str(), &stop);
            if (value.empty() || *stop != '\0' || !(mm >= 5.0 && mm <= 170.0))
                fail(where, "width=" + value + " is not a width from 5 to 170 mm");
            p.widthMm = mm;
            tail = end == std::string::npos ? std::string() : trim(tail.substr(end));
        }
        if (!tail.empty())
        {
            // The size test stops a single quote character from serving as both opening and
            // closing quote. An empty pair gives an empty caption.
            if (tail.size() < 2 || tail.front() != '"' || tail.back() != '"')
                fail(where, "a picture's caption stands in double quotes at the end of the line");
            p.caption = ovxGuideInlineMarkup(tail.substr(1, tail.size() - 2), where);
        }
        return p;
    }

    void include(const std::string& file, const std::string& where, const std::string& name)
    {
        // The folder of the including file is tried first, then includeDirs in their order; the
        // first path the reader accepts wins.
        std::vector<std::string> candidates;
        candidates.push_back((std::filesystem::path(name).parent_path() / file).string());
        for (const std::string& d : includeDirs)
            candidates.push_back((std::filesystem::path(d) / file).string());
        for (const std::string& c : candidates)
        {
            std::string text;
            if (!reader(c, text))
                continue;
            // Paths are compared after normalising their text alone, so "a/./b" equals "a/b" but
            // links are not followed. A loop that escapes this test still ends at the depth limit.
            const std::string normal = std::filesystem::path(c).lexically_normal().string();
            for (const std::string& s : includeStack)
                if (std::filesystem::path(s).lexically_normal().string() == normal)
                    fail(where, "include " + file + " includes itself");
            // The found path becomes the name of the nested file, so its own includes are looked
            // up relative to it and its errors point to it.
            parse(text, c);
            return;
        }
        fail(where, "include " + file + " is not found");
    }
};

// Returns false when the path is not a regular file, which lets include() try the next candidate.
// A file that exists but cannot be opened throws instead, so it is not silently passed over for
// another.
bool readFile(const std::string& path, std::string& text)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ovxGuideError(path + ": cannot be read");
    text.clear();
    char buffer[65536];
    // The last, partly filled read sets the fail state but still delivers bytes, hence the gcount
    // test. A file of 70000 bytes arrives as 65536 and then 4464. Testing the size inside the loop
    // stops a huge file early.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxFileBytes)
            throw ovxGuideError(path + ": the file is larger than " + std::to_string(kMaxFileBytes) + " bytes");
    }
    return true;
}
}   // namespace

std::string ovxGuideInlineMarkup(const std::string& text, const std::string& where)
{
    return convertInline(text, where, true);
}

std::string ovxGuidePlainText(const std::string& text, const std::string& where)
{
    return convertInline(text, where, false);
}

ovxGuideDocument ovxParseGuide(const std::string& text, const std::string& name,
                               const std::vector<std::string>& includeDirs, const ovxGuideFileReader& reader)
{
    // A named copy, because the parser keeps a reference to it for the whole run. An empty reader
    // means reading from disk.
    const ovxGuideFileReader read = reader ? reader : readFile;
    Parser parser{includeDirs, read, {}, {}, {}, {}};
    parser.parse(text, name);
    bool anyText = false;
    // Checked once, after the includes are merged in, so a guide may consist of !include lines
    // alone. One holding only lists, tables, commands or pictures is refused.
    for (const ovxGuideBlock& b : parser.doc.blocks)
        anyText = anyText || b.kind == ovxGuideBlockKind::Heading || b.kind == ovxGuideBlockKind::Paragraph;
    if (!anyText)
        throw ovxGuideError(name + ": the guide has no heading and no text");
    return parser.doc;
}

// Here a missing file is an error, unlike for an include candidate. The path doubles as the
// guide's name, so includes are looked up next to it first.
ovxGuideDocument ovxReadGuide(const std::string& path, const std::vector<std::string>& includeDirs)
{
    std::string text;
    if (!readFile(path, text))
        throw ovxGuideError(path + ": there is no such file");
    return ovxParseGuide(text, path, includeDirs);
}
