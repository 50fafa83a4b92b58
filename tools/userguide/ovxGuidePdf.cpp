/*
 * Sets a parsed guide on A4 pages and draws it as a PDF through pango and cairo. The same class
 * does the measuring and the drawing: without a cairo context it only moves its position down the
 * page and counts pages, with one it also paints. Writing runs it twice, because the contents name
 * pages known only after the whole guide is laid out; the heading pages of the first run feed the
 * second. Both runs share a single vertical position and page number, so anything that moves these
 * must happen whether or not something is painted.
 */
#include "ovxGuidePdf.h"

#include "ovxSkinCanvas.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <jpeglib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace
{
// A4 in points, and the text area.
constexpr double kPageWidth = 595.276;
constexpr double kPageHeight = 841.890;
constexpr double kLeft = 62.0;
constexpr double kRight = kPageWidth - 62.0;
// The running head is drawn above this line and the folio below kBottom, in the margins, so blocks
// never reserve room for them. Between the two lie 705.89 points, the most a block can have on one
// page.
constexpr double kTop = 72.0;
constexpr double kBottom = kPageHeight - 64.0;
constexpr double kTextWidth = kRight - kLeft;

constexpr double kBodySize = 10.0;
constexpr double kParagraphGap = 6.0;
constexpr double kItemGap = 3.0;
constexpr double kListIndent = 16.0;
constexpr double kCellPad = 4.0;
constexpr double kTableSize = 9.5;
constexpr double kPictureGap = 14.0;
constexpr double kPixelPoints = 0.75;   // pictures are taken as 96 pixels an inch
// The room kept under a heading when the block after it has no measure of its own, such as another
// heading: 42 points.
constexpr double kKeepWithHeading = 3 * 14.0;

struct Rgb
{
    double r, g, b;
};
constexpr Rgb kInk{0.10, 0.10, 0.11};
constexpr Rgb kAccent{0.55, 0.20, 0.10};
constexpr Rgb kGrey{0.45, 0.45, 0.47};
constexpr Rgb kRule{0.75, 0.75, 0.77};
constexpr Rgb kShade{0.93, 0.93, 0.94};
constexpr Rgb kNoteShade{0.96, 0.94, 0.90};

using LayoutPtr = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Takes pango markup, so plain text has to go through escapeText first. Sizes and widths are in
// points, which pango counts in units of 1/PANGO_SCALE. A width of 0 leaves the layout unwrapped,
// which is how natural widths are measured; alignment matters only with a width set.
LayoutPtr makeLayout(const std::string& markup, double size, bool bold, double width,
                     PangoAlignment align = PANGO_ALIGN_LEFT)
{
    LayoutPtr layout(pango_layout_new(ovxSkinPangoContext()), g_object_unref);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, "DejaVu Sans");
    pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // An absolute size is not scaled by the font map's resolution, so a size of 10 is 10 units of
    // the page, which are points in a PDF.
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), desc);
    pango_font_description_free(desc);
    if (width > 0)
    {
        pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
        // Breaks between words where it can and inside a word where it must, so that a long
        // identifier in a narrow table column still wraps.
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_alignment(layout.get(), align);
    // A quarter of the size between lines: body text of 10 gets 2.5 points.
    pango_layout_set_spacing(layout.get(), static_cast<int>(size * 0.25 * PANGO_SCALE));
    pango_layout_set_markup(layout.get(), markup.c_str(), -1);
    return layout;
}

double layoutWidth(PangoLayout* layout)
{
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return logical.width / static_cast<double>(PANGO_SCALE);
}

double layoutHeight(PangoLayout* layout)
{
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return logical.height / static_cast<double>(PANGO_SCALE);
}

// For titles and plain heading text, which are not markup. Block markup must not pass through
// here, or its own tags would be printed as text.
std::string escapeText(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

// One line of a pango layout: its top and height inside the layout and its baseline.
struct LineBox
{
    // Belongs to the layout, so the layout has to outlive the boxes made from it.
    PangoLayoutLine* line;
    double top, height, baseline;
};

std::vector<LineBox> linesOf(PangoLayout* layout)
{
    std::vector<LineBox> out;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    do
    {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        LineBox box;
        box.line = pango_layout_iter_get_line_readonly(it);
        box.top = logical.y / static_cast<double>(PANGO_SCALE);
        box.height = logical.height / static_cast<double>(PANGO_SCALE);
        box.baseline = pango_layout_iter_get_baseline(it) / static_cast<double>(PANGO_SCALE);
        out.push_back(box);
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    // Line spacing belongs to the gap above each line but the first.
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        out[i].height = out[i + 1].top - out[i].top;
    return out;
}

// The manager must stay the first member: libjpeg hands back a pointer to it, and the error
// handler casts that pointer to the whole struct to find the jump target.
struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Reads a JPEG file into an opaque cairo image; null when it cannot.
cairo_surface_t* readJpeg(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    // The library's own handler ends the process. This one jumps back into readJpeg, which then
    // returns null.
    errors.manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->jump, 1); };
    // Volatile because it is assigned after setjmp and read after the jump; otherwise its value
    // there would be indeterminate.
    cairo_surface_t* volatile image = nullptr;
    if (setjmp(errors.jump))
    {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        if (image)
            cairo_surface_destroy(image);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Set after the header is read, since reading the header fills in the default output format,
    // and before decompression starts, which fixes it. A grey or YCbCr file then also arrives as
    // three bytes a pixel, or fails with an error.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_width > 8192 || info.output_height > 8192 || info.output_components != 3)
    {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return nullptr;
    }
    image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(info.output_width),
                                       static_cast<int>(info.output_height));
    std::vector<unsigned char> row(info.output_width * 3);
    unsigned char* data = cairo_image_surface_get_data(image);
    // Cairo may pad its rows, so each row is found by the stride and not by the width times four.
    const int stride = cairo_image_surface_get_stride(image);
    while (info.output_scanline < info.output_height)
    {
        unsigned char* rows[] = {row.data()};
        const unsigned y = info.output_scanline;
        jpeg_read_scanlines(&info, rows, 1);
        // Cairo wants a pixel as one native 32-bit word: red 0x12, green 0x34 and blue 0x56 become
        // 0xFF123456.
        auto* out = reinterpret_cast<uint32_t*>(data + y * stride);
        for (unsigned x = 0; x < info.output_width; ++x)
            out[x] = 0xFF000000u | (uint32_t(row[3 * x]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x + 2];
    }
    // Cairo has to be told that its pixels were written directly, or it may go on using what it
    // had cached.
    cairo_surface_mark_dirty(image);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return image;
}

// Carries the position down the pages for one run over the document. With a null surface it
// measures: m_cr stays null, the painting is skipped, and the page map comes out just the same. It
// keeps references to the document and the options, which must outlive it, and is meant for one
// call of run(), since the map is appended to and not cleared.
class Typesetter
{
public:
    Typesetter(const ovxGuideDocument& doc, const ovxGuidePdfOptions& options, cairo_surface_t* pdf,
               const std::vector<int>& headingPages)
        : m_doc(doc), m_options(options), m_pdf(pdf), m_knownPages(headingPages)
    {
        if (pdf)
            m_cr = cairo_create(pdf);
    }
    ~Typesetter()
    {
        // Only the context goes; the PDF surface belongs to the caller, who finishes it after this
        // object is gone.
        if (m_cr)
            cairo_destroy(m_cr);
    }

    // Sets the blocks in order and records for each the page it starts on. The map gets one entry
    // a block, at the same index as in the document, and one entry a heading of any level.
    ovxGuidePageMap run()
    {
        m_page = 1;
        m_y = kTop;
        if (!m_doc.title.empty())
            titleBlock();
        bool inList = false;
        for (std::size_t i = 0; i < m_doc.blocks.size(); ++i)
        {
            const ovxGuideBlock& b = m_doc.blocks[i];
            const ovxGuideBlock* next = i + 1 < m_doc.blocks.size() ? &m_doc.blocks[i + 1] : nullptr;
            // Cleared for each block; the first placed() call in the block sets it. A block that
            // places nothing, such as a page break, is recorded on the page reached after it.
            m_blockStart = 0;
            const bool listItem = b.kind == ovxGuideBlockKind::Bullet || b.kind == ovxGuideBlockKind::Numbered;
            // Each item has already left 3 points below it, so another 3 bring the gap to the 6 of
            // a paragraph.
            if (inList && !listItem)
                m_y += kParagraphGap - kItemGap;   // a list ends with a paragraph's gap
            inList = listItem;
            switch (b.kind)
            {
            case ovxGuideBlockKind::Heading: heading(b, next); break;
            case ovxGuideBlockKind::Paragraph: text(b.markup, kLeft, kTextWidth, false); m_y += kParagraphGap; break;
            case ovxGuideBlockKind::Bullet:
            case ovxGuideBlockKind::Numbered: item(b); break;
            // The note's text is inset by 10 on both sides and text() shades 10 beyond it, so the
            // shading spans exactly the text width.
            case ovxGuideBlockKind::Note: text(b.markup, kLeft + 10, kTextWidth - 20, true); m_y += kParagraphGap; break;
            case ovxGuideBlockKind::Command:
                // The bar has the colour of the shading, so a command shows as a plain grey box
                // without the accent stripe of a note.
                text("<span font_family=\"DejaVu Sans Mono\">" + b.markup + "</span>", kLeft + 10, kTextWidth - 20,
                     true, kBodySize, false, kShade, kShade);
                m_y += kParagraphGap;
                break;
            case ovxGuideBlockKind::Table: table(b); break;
            case ovxGuideBlockKind::Pictures: pictures(b); break;
            // At the top of a page nothing happens, so a break right after the contents, which end
            // with a new page, adds no empty one.
            case ovxGuideBlockKind::PageBreak: if (m_y > kTop) newPage(); break;
            case ovxGuideBlockKind::Contents: contents(); break;
            }
            m_map.blockPages.push_back(m_blockStart ? m_blockStart : m_page);
        }
        // The last page has no newPage() after it to close it.
        finishPage();
        m_map.pageCount = m_page;
        return m_map;
    }

private:
    const ovxGuideDocument& m_doc;
    const ovxGuidePdfOptions& m_options;
    cairo_surface_t* m_pdf;
    cairo_t* m_cr = nullptr;
    std::vector<int> m_knownPages;   // heading pages of the measuring pass, for the contents
    ovxGuidePageMap m_map;
    int m_page = 1;
    // Zero means not placed yet; pages count from 1.
    int m_blockStart = 0;   // the page the current block's first line went on, once placed
    double m_y = kTop;
    std::string m_chapter;
    // Loaded pictures by file name as the guide writes it. The pointers are borrowed from m_owned,
    // which releases them.
    std::map<std::string, cairo_surface_t*> m_pictures;
    std::vector<SurfacePtr> m_owned;
    // The outline entry that sections hang under. It starts at the root, so a section before the
    // first chapter still gets an entry.
    int m_outlineChapter = CAIRO_PDF_OUTLINE_ROOT;

    void colour(const Rgb& c)
    {
        cairo_set_source_rgb(m_cr, c.r, c.g, c.b);
    }

    // Draws the furniture of the page being left and emits it. The running head uses m_chapter as
    // it stands now, so a chapter heading must turn the page before it changes the name. Page 1,
    // where the title stands, gets no head or folio.
    void finishPage()
    {
        if (!m_cr)
            return;
        if (m_page > 1)
        {
            // Running head and folio.
            LayoutPtr head = makeLayout(escapeText(m_doc.title), 8, false, 0);
            colour(kGrey);
            cairo_move_to(m_cr, kLeft, kTop - 34);
            pango_cairo_show_layout(m_cr, head.get());
            if (!m_chapter.empty())
            {
                LayoutPtr chapter = makeLayout(escapeText(m_chapter), 8, false, 0);
                // Without a wrap width alignment has no effect, so the text is set against the
                // right margin by its measured width.
                cairo_move_to(m_cr, kRight - layoutWidth(chapter.get()), kTop - 34);
                pango_cairo_show_layout(m_cr, chapter.get());
            }
            colour(kRule);
            cairo_set_line_width(m_cr, 0.5);
            cairo_move_to(m_cr, kLeft, kTop - 20);
            cairo_line_to(m_cr, kRight, kTop - 20);
            cairo_stroke(m_cr);
            LayoutPtr folio = makeLayout(std::to_string(m_page), 8, false, 0);
            colour(kGrey);
            cairo_move_to(m_cr, (kLeft + kRight - layoutWidth(folio.get())) / 2, kBottom + 26);
            pango_cairo_show_layout(m_cr, folio.get());
        }
        cairo_show_page(m_cr);
    }

    // The page is finished before the number goes up, because the folio prints m_page. In a
    // measuring run finishPage() does nothing but the count still advances.
    void newPage()
    {
        finishPage();
        ++m_page;
        m_y = kTop;
    }

    // Room for h more points on this page, else a new page.
    void ensure(double h)
    {
        // A block at the very top of a page stays there even when it is too tall; turning the page
        // again would only leave an empty one.
        if (m_y > kTop && m_y + h > kBottom)
            newPage();
    }

    // Called after ensure(), once the page is settled. Only the first call in a block counts, so
    // text that runs over several pages is recorded on the one it starts on.
    void placed()
    {
        if (!m_blockStart)
            m_blockStart = m_page;
    }

    void show(PangoLayout* layout, double x, double y, const Rgb& c)
    {
        if (!m_cr)
            return;
        colour(c);
        cairo_move_to(m_cr, x, y);
        pango_cairo_show_layout(m_cr, layout);
    }

    void titleBlock()
    {
        m_y = kTop + 150;
        LayoutPtr title = makeLayout("<b>" + escapeText(m_doc.title) + "</b>", 30, false, kTextWidth);
        show(title.get(), kLeft, m_y, kInk);
        m_y += layoutHeight(title.get()) + 8;
        if (m_cr)
        {
            colour(kAccent);
            cairo_rectangle(m_cr, kLeft, m_y, 80, 3);
            cairo_fill(m_cr);
        }
        m_y += 16;
        if (!m_doc.subtitle.empty())
        {
            LayoutPtr sub = makeLayout(escapeText(m_doc.subtitle), 16, false, kTextWidth);
            show(sub.get(), kLeft, m_y, kGrey);
            m_y += layoutHeight(sub.get());
        }
        m_y += 40;
    }

    // Sets text line by line from m_y, breaking pages between lines; a note gets its shading.
    void text(const std::string& markup, double x, double width, bool note, double size = kBodySize,
              bool bold = false, const Rgb& shade = kNoteShade, const Rgb& bar = kAccent)
    {
        LayoutPtr layout = makeLayout(markup, size, bold, width);
        const std::vector<LineBox> lines = linesOf(layout.get());
        // The first two lines of a paragraph stay together.
        double firstTwo = lines[0].height + (lines.size() > 1 ? lines[1].height : 0.0);
        // The 8 points are the padding of 4 above and 4 below a note. Later lines are checked one
        // at a time in the loop.
        ensure(firstTwo + (note ? 8 : 0));
        placed();
        if (note)
            m_y += 4;
        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            const LineBox& l = lines[i];
            // Since the check comes before the line is drawn, a line and its shading always land
            // on the same page.
            if (m_y + l.height > kBottom && m_y > kTop)
                newPage();
            if (m_cr)
            {
                if (note)
                {
                    const double top = i == 0 ? m_y - 4 : m_y;
                    const double bottom = m_y + l.height + (i + 1 == lines.size() ? 4 : 0);
                    colour(shade);
                    cairo_rectangle(m_cr, x - 10, top, width + 20, bottom - top);
                    cairo_fill(m_cr);
                    colour(bar);
                    cairo_rectangle(m_cr, x - 10, top, 2.5, bottom - top);
                    cairo_fill(m_cr);
                }
                colour(kInk);
                // Pango draws a single line from its baseline, not from its top, so the distance
                // between the two is added.
                cairo_move_to(m_cr, x, m_y + (l.baseline - l.top));
                pango_cairo_show_layout_line(m_cr, l.line);
            }
            m_y += l.height;
        }
        if (note)
            m_y += 4;
    }

    // The room a block needs on the page it starts on: what a heading above it must keep with it.
    double leadHeight(const ovxGuideBlock* b)
    {
        if (!b)
            return 0.0;
        auto firstLines = [](const std::string& markup, double width)
        {
            LayoutPtr layout = makeLayout(markup, kBodySize, false, width);
            const std::vector<LineBox> lines = linesOf(layout.get());
            return lines[0].height + (lines.size() > 1 ? lines[1].height : 0.0);
        };
        switch (b->kind)
        {
        case ovxGuideBlockKind::Paragraph: return firstLines(b->markup, kTextWidth);
        case ovxGuideBlockKind::Note:
        case ovxGuideBlockKind::Command: return firstLines(b->markup, kTextWidth - 20) + 8;
        case ovxGuideBlockKind::Bullet:
        case ovxGuideBlockKind::Numbered: return firstLines(b->markup, kTextWidth - kListIndent);
        case ovxGuideBlockKind::Table:
        {
            // The header and the first row, the same pair table() asks for.
            const std::vector<double> width = columnWidths(*b);
            std::vector<LayoutPtr> cells;
            double h = rowHeight(*b, 0, width, cells);
            if (b->rows.size() > 1)
                h += rowHeight(*b, 1, width, cells);
            return h;
        }
        case ovxGuideBlockKind::Pictures:
        {
            // Loads the pictures already here; the cache keeps them for when the row itself is
            // set. A missing picture can therefore raise its error while the heading above it is
            // being set.
            const PictureRow row = measurePictures(*b);
            return row.height + row.captionHeight + 8;
        }
        default: return kKeepWithHeading;
        }
    }

    void heading(const ovxGuideBlock& b, const ovxGuideBlock* next)
    {
        // Indexed by heading level, 1 to 3; entry 0 only fills the place.
        static const double sizes[] = {0, 20, 13.5, 11};
        static const double before[] = {0, 0, 14, 10};
        const double size = sizes[b.level];
        LayoutPtr layout = makeLayout(b.markup, size, true, kTextWidth);
        const double h = layoutHeight(layout.get());
        if (b.level == 1)
        {
            if (m_y > kTop)
                newPage();
            // Set after newPage(), which still prints the previous chapter's name at the head of
            // the page it closes.
            m_chapter = b.plain;
        }
        else
        {
            // Added before the room is checked. If the heading then moves to a new page, it starts
            // at the top and this gap is dropped.
            if (m_y > kTop)
                m_y += before[b.level];
            // The 6 cover the 5 points added below the heading. For a heading 16 high over a
            // paragraph whose first two lines take 28, 50 points must be free.
            ensure(h + 6 + std::max(leadHeight(next), 14.0));
        }
        placed();
        // Every level is recorded, also the third, because contents() finds its pages by counting
        // all headings.
        m_map.headingPages.push_back(m_page);
        if (m_cr)
        {
            // Cairo's destination syntax: a page counted from 1 and a position measured from the
            // top left corner.
            const std::string dest = "page=" + std::to_string(m_page) + " pos=[" + std::to_string(kLeft) + " " +
                                     std::to_string(m_y) + "]";
            // A chapter must add its entry before its sections, which need its id as their parent.
            // Third-level headings get no entry.
            if (b.level == 1)
                m_outlineChapter = cairo_pdf_surface_add_outline(m_pdf, CAIRO_PDF_OUTLINE_ROOT, b.plain.c_str(),
                                                                 dest.c_str(), CAIRO_PDF_OUTLINE_FLAG_OPEN);
            else if (b.level == 2)
                cairo_pdf_surface_add_outline(m_pdf, m_outlineChapter, b.plain.c_str(), dest.c_str(),
                                              static_cast<cairo_pdf_outline_flags_t>(0));
        }
        show(layout.get(), kLeft, m_y, b.level == 1 ? kAccent : kInk);
        m_y += h;
        if (b.level == 1)
        {
            if (m_cr)
            {
                colour(kRule);
                cairo_set_line_width(m_cr, 0.8);
                cairo_move_to(m_cr, kLeft, m_y + 5);
                cairo_line_to(m_cr, kRight, m_y + 5);
                cairo_stroke(m_cr);
            }
            m_y += 16;
        }
        else
            m_y += 5;
    }

    void item(const ovxGuideBlock& b)
    {
        const std::string mark = b.kind == ovxGuideBlockKind::Bullet ? "•" : std::to_string(b.number) + ".";
        LayoutPtr marker = makeLayout(mark, kBodySize, false, 0);
        LayoutPtr first = makeLayout(b.markup, kBodySize, false, kTextWidth - kListIndent);
        // The same room text() asks for, so that the marker and the item's first line stay together.
        const std::vector<LineBox> lines = linesOf(first.get());
        // Without this text() could turn the page after the marker was drawn and leave the marker
        // alone at the foot of the old page. Once the room is assured, the same check inside
        // text() passes.
        ensure(lines[0].height + (lines.size() > 1 ? lines[1].height : 0.0));
        placed();
        // Markers are set by their right edge, 5 points before the text, so that 9. and 10. line
        // up at the dot.
        show(marker.get(), kLeft + kListIndent - 5 - layoutWidth(marker.get()), m_y, kInk);
        text(b.markup, kLeft + kListIndent, kTextWidth - kListIndent, false);
        m_y += kItemGap;
    }

    // The rows of the contents: chapters and sections with their pages.
    void contents()
    {
        if (m_y > kTop)
            newPage();
        placed();
        LayoutPtr title = makeLayout("Contents", 20, true, kTextWidth);
        show(title.get(), kLeft, m_y, kAccent);
        m_y += layoutHeight(title.get()) + 21;
        std::size_t index = 0;
        for (const ovxGuideBlock& b : m_doc.blocks)
        {
            if (b.kind != ovxGuideBlockKind::Heading)
                continue;
            // While measuring no pages are known and 0 stands in. That is harmless to the layout,
            // as only the entry's height moves the position and the number is not drawn in that
            // run.
            const int page = index < m_knownPages.size() ? m_knownPages[index] : 0;
            // Counted before third-level headings are skipped, since those have a place in the
            // list of heading pages too.
            ++index;
            if (b.level > 2)
                continue;
            const bool chapter = b.level == 1;
            const double indent = chapter ? 0 : 16;
            // The entry wraps 40 points short of the right margin, which keeps its text clear of
            // the page number.
            LayoutPtr entry = makeLayout(b.markup, chapter ? 10.5 : 10, chapter, kTextWidth - indent - 40);
            LayoutPtr number = makeLayout(std::to_string(page), chapter ? 10.5 : 10, chapter, 0);
            const double h = layoutHeight(entry.get());
            // A chapter is set off from the sections above it, but not within the first 40 points
            // of a page.
            if (chapter && m_y > kTop + 40)
                m_y += 6;
            ensure(h + 3);
            if (m_cr)
            {
                // The link leads to the top of the heading's page, not to the heading itself.
                const std::string link = "page=" + std::to_string(page) + " pos=[" + std::to_string(kLeft) + " " +
                                         std::to_string(kTop) + "]";
                cairo_tag_begin(m_cr, CAIRO_TAG_LINK, link.c_str());
                show(entry.get(), kLeft + indent, m_y, kInk);
                show(number.get(), kRight - layoutWidth(number.get()), m_y, kInk);
                cairo_tag_end(m_cr, CAIRO_TAG_LINK);
            }
            m_y += h + 3;
        }
        // What follows starts on a fresh page. A chapter heading right after this finds itself at
        // the top and turns no further page.
        newPage();
    }

    // A table's column widths: the shares the guide gives, else natural widths, where wide columns
    // share what the narrow ones leave.
    static std::vector<double> columnWidths(const ovxGuideBlock& b)
    {
        const std::size_t columns = b.rows.front().size();
        std::vector<double> natural(columns, 0.0);
        for (std::size_t r = 0; r < b.rows.size(); ++r)
            for (std::size_t c = 0; c < columns; ++c)
            {
                LayoutPtr l = makeLayout(b.rows[r][c], kTableSize, r == 0, 0);
                // The extra point is slack, so that a cell set at its natural width does not wrap
                // through rounding.
                natural[c] = std::max(natural[c], layoutWidth(l.get()) + 2 * kCellPad + 1);
            }
        std::vector<double> width = natural;
        double total = 0;
        for (double w : natural)
            total += w;
        if (!b.columnShares.empty())
        {
            // Shares are of the text width, so 17 gives 80.1 points. Cells wrap to whatever width
            // that leaves them.
            for (std::size_t c = 0; c < columns; ++c)
                width[c] = kTextWidth * b.columnShares[c] / 100.0;
        }
        else if (total > kTextWidth)
        {
            std::vector<bool> fixed(columns, false);
            bool changed = true;
            // Each round fixes the columns that fit an equal part of the free width and stops when
            // none does. With natural widths 60, 300 and 400, a third of 471.3 is 157.1, so the
            // first keeps 60. Half of the remaining 411.3 is 205.6, which neither of the others
            // fits, so they share it in proportion: 176.3 and 235.0. As the total exceeds the text
            // width, at least one column stays unfixed and the count never reaches zero.
            while (changed)
            {
                changed = false;
                double freeWidth = kTextWidth, freeNatural = 0;
                std::size_t freeCount = 0;
                for (std::size_t c = 0; c < columns; ++c)
                    if (fixed[c])
                        freeWidth -= width[c];
                    else
                        freeNatural += natural[c], ++freeCount;
                for (std::size_t c = 0; c < columns; ++c)
                    if (!fixed[c] && natural[c] <= freeWidth / static_cast<double>(freeCount))
                    {
                        fixed[c] = true;
                        width[c] = natural[c];
                        changed = true;
                    }
                if (!changed)
                    for (std::size_t c = 0; c < columns; ++c)
                        if (!fixed[c])
                            width[c] = std::max(40.0, freeWidth * natural[c] / freeNatural);
            }
        }
        else
            width.back() += kTextWidth - total;
        return width;
    }

    // A row's height; the cells' layouts are appended to `cells`.
    static double rowHeight(const ovxGuideBlock& b, std::size_t r, const std::vector<double>& width,
                            std::vector<LayoutPtr>& cells)
    {
        double h = 0;
        for (std::size_t c = 0; c < width.size(); ++c)
        {
            cells.push_back(makeLayout(b.rows[r][c], kTableSize, r == 0, width[c] - 2 * kCellPad));
            h = std::max(h, layoutHeight(cells.back().get()));
        }
        return h + 2 * kCellPad;
    }

    // Rows are never split: a row that does not fit goes to the next page whole, under a repeated
    // header.
    void table(const ovxGuideBlock& b)
    {
        const std::size_t columns = b.rows.front().size();
        const std::vector<double> width = columnWidths(b);
        double tableWidth = 0;
        for (double w : width)
            tableWidth += w;

        // Draws at m_y without moving it; the caller advances by the row's height, in measuring
        // runs too.
        auto drawRow = [&](std::size_t r, std::vector<LayoutPtr>& cells, double h)
        {
            if (!m_cr)
                return;
            if (r == 0)
            {
                colour(kShade);
                cairo_rectangle(m_cr, kLeft, m_y, tableWidth, h);
                cairo_fill(m_cr);
            }
            double x = kLeft;
            for (std::size_t c = 0; c < columns; ++c)
            {
                show(cells[c].get(), x + kCellPad, m_y + kCellPad, kInk);
                x += width[c];
            }
            colour(kRule);
            cairo_set_line_width(m_cr, r == 0 ? 0.8 : 0.4);
            cairo_move_to(m_cr, kLeft, m_y + h);
            cairo_line_to(m_cr, kLeft + tableWidth, m_y + h);
            cairo_stroke(m_cr);
        };

        std::vector<LayoutPtr> header;
        const double headerHeight = rowHeight(b, 0, width, header);
        for (std::size_t r = 1; r < b.rows.size(); ++r)
        {
            std::vector<LayoutPtr> cells;
            const double h = rowHeight(b, r, width, cells);
            // A repeated header and the row must fit an empty page together, or turning the page
            // would not help. Rows are counted from 1 with the header as the first, so r = 1 is
            // reported as row 2.
            if (headerHeight + h > kBottom - kTop)
                throw ovxGuideError(b.where + ": table row " + std::to_string(r + 1) + " is taller than a page");
            const bool startsHere = r == 1;
            if (startsHere || m_y + h > kBottom)
            {
                if (startsHere)
                {
                    // The header is not placed until the first row is known to fit below it, so it
                    // never stands alone at the foot of a page.
                    ensure(headerHeight + h);
                    placed();
                }
                else
                    newPage();
                // The same header layouts are drawn again on every page the table reaches.
                drawRow(0, header, headerHeight);
                m_y += headerHeight;
            }
            drawRow(r, cells, h);
            m_y += h;
        }
        m_y += kParagraphGap + 4;
    }

    // Returns a loaded picture that this object keeps until it is destroyed; callers must not
    // release it. Each file is read once a run, however often the guide shows it. Throws with the
    // block's place in the guide when the file is missing or unreadable.
    cairo_surface_t* picture(const std::string& file, const std::string& where)
    {
        auto found = m_pictures.find(file);
        if (found != m_pictures.end())
            return found->second;
        const std::string path = (std::filesystem::path(m_options.pictureDir) / file).string();
        cairo_surface_t* image = nullptr;
        if (!std::filesystem::is_regular_file(path))
            throw ovxGuideError(where + ": picture " + path + " is not there");
        if (std::filesystem::path(file).extension() == ".png")
        {
            image = cairo_image_surface_create_from_png(path.c_str());
            // Cairo reports a failed read through an error surface rather than null, so that
            // surface is released and turned into the null tested below.
            if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS)
            {
                cairo_surface_destroy(image);
                image = nullptr;
            }
        }
        else if ((image = readJpeg(path)) != nullptr)
        {
            // The PDF carries the JPEG file itself rather than its pixels inflated again.
            std::ifstream in(path, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The bytes must live as long as the image. Cairo takes them over and frees them with
            // std::free, hence malloc. If no memory is to be had, the picture still works from its
            // pixels.
            auto* copy = static_cast<unsigned char*>(std::malloc(bytes.size()));
            if (copy)
            {
                std::copy(bytes.begin(), bytes.end(), copy);
                cairo_surface_set_mime_data(image, CAIRO_MIME_TYPE_JPEG, copy, bytes.size(), std::free, copy);
            }
        }
        if (!image)
            throw ovxGuideError(where + ": picture " + path + " cannot be read");
        m_owned.emplace_back(image, cairo_surface_destroy);
        m_pictures[file] = image;
        return image;
    }

    struct PictureRow
    {
        struct Placed
        {
            std::vector<cairo_surface_t*> layers;
            double w, h, slot;   // picture size and the width of its place in the row
        };
        std::vector<Placed> row;
        std::vector<LayoutPtr> captions;
        double height = 0, captionHeight = 0, width = 0;
    };

    // Loads a row's pictures and sizes them and their captions.
    PictureRow measurePictures(const ovxGuideBlock& b)
    {
        constexpr double kCaptionSize = 8.5;
        constexpr double kWidestCaption = 150.0;
        PictureRow out;
        double slots = 0;
        for (const ovxGuidePicture& p : b.pictures)
        {
            PictureRow::Placed placed;
            for (const std::string& layer : p.layers)
                placed.layers.push_back(picture(layer, b.where));
            // The first layer alone decides the size and proportions of the picture.
            const double pw = cairo_image_surface_get_width(placed.layers[0]);
            const double ph = cairo_image_surface_get_height(placed.layers[0]);
            // With width=100 a picture is 283.5 points wide; without a width, one of 400 by 300
            // pixels becomes 300 by 225 points.
            placed.w = p.widthMm > 0 ? p.widthMm * 72.0 / 25.4 : pw * kPixelPoints;
            placed.h = placed.w * ph / pw;
            // No picture taller than most of a page.
            const double tallest = (kBottom - kTop) * 0.8;
            if (placed.h > tallest)
            {
                // The width shrinks by the same factor, before the height is overwritten, so the
                // proportions hold. The limit is 564.7 points.
                placed.w *= tallest / placed.h;
                placed.h = tallest;
            }
            placed.slot = placed.w;
            if (!p.caption.empty())
            {
                LayoutPtr natural = makeLayout(p.caption, kCaptionSize, false, 0);
                // A small picture with a long caption gets a wider place, up to 150 points, so the
                // caption does not wrap into a thin column.
                placed.slot = std::max(placed.w, std::min(layoutWidth(natural.get()) + 4, kWidestCaption));
            }
            slots += placed.slot;
            out.row.push_back(std::move(placed));
        }
        // A row wider than the text is scaled down whole.
        const double gaps = kPictureGap * static_cast<double>(out.row.size() - 1);
        // The gaps keep their size and only the places shrink. Two pictures 300 wide need 614
        // points with their gap, so each is scaled by 457.3 / 600, to 228.6.
        const double scale = slots + gaps > kTextWidth ? (kTextWidth - gaps) / slots : 1.0;
        for (std::size_t i = 0; i < out.row.size(); ++i)
        {
            PictureRow::Placed& p = out.row[i];
            p.w *= scale;
            p.h *= scale;
            p.slot *= scale;
            out.height = std::max(out.height, p.h);
            // Every picture gets an entry, null when it has no caption, so that captions and
            // pictures share their index.
            out.captions.emplace_back(nullptr, g_object_unref);
            if (!b.pictures[i].caption.empty())
            {
                // Set only now, because the scaled place decides how the caption wraps and so how
                // high it is.
                out.captions.back() =
                    makeLayout(b.pictures[i].caption, kCaptionSize, false, p.slot, PANGO_ALIGN_CENTER);
                out.captionHeight = std::max(out.captionHeight, layoutHeight(out.captions.back().get()) + 4);
            }
        }
        out.width = slots * scale + gaps;
        return out;
    }

    void pictures(const ovxGuideBlock& b)
    {
        PictureRow measured = measurePictures(b);
        const std::vector<PictureRow::Placed>& row = measured.row;
        const std::vector<LayoutPtr>& captions = measured.captions;
        const double height = measured.height;
        const double captionHeight = measured.captionHeight;
        ensure(height + captionHeight + 8);
        placed();
        m_y += 4;
        double x = kLeft + (kTextWidth - measured.width) / 2;
        for (std::size_t i = 0; i < row.size(); ++i)
        {
            const PictureRow::Placed& p = row[i];
            const double px = x + (p.slot - p.w) / 2;
            // Pictures of unequal height stand on a common lower edge, which puts all captions at
            // the same height.
            const double py = m_y + (height - p.h);
            if (m_cr)
            {
                for (cairo_surface_t* layer : p.layers)
                {
                    // The shift and scale are undone after each layer; otherwise they would pile
                    // up on the next one.
                    cairo_save(m_cr);
                    cairo_translate(m_cr, px, py);
                    // Every layer covers the first one's box (a knob's body is drawn at twice the size).
                    cairo_scale(m_cr, p.w / cairo_image_surface_get_width(layer),
                                p.h / cairo_image_surface_get_height(layer));
                    cairo_set_source_surface(m_cr, layer, 0, 0);
                    // The filter belongs to the current source pattern, so it has to be set after
                    // the source.
                    cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_GOOD);
                    cairo_paint(m_cr);
                    cairo_restore(m_cr);
                }
            }
            if (captions[i])
                show(captions[i].get(), x, m_y + height + 4, kGrey);
            x += p.slot + kPictureGap;
        }
        m_y += height + captionHeight + kParagraphGap + 4;
    }
};
}   // namespace

ovxGuidePageMap ovxLayOutGuide(const ovxGuideDocument& doc, const ovxGuidePdfOptions& options)
{
    // A run without a surface: no PDF is made, but pictures are still loaded for their sizes, and
    // a faulty one throws.
    return Typesetter(doc, options, nullptr, {}).run();
}

ovxGuidePageMap ovxWriteGuidePdf(const ovxGuideDocument& doc, const ovxGuidePdfOptions& options,
                                 const std::string& pdfPath)
{
    // The first pass finds the pages the contents name; the second draws with them. The contents
    // take the same room either way, so the pages do not move between the passes.
    const ovxGuidePageMap measured = ovxLayOutGuide(doc, options);
    // The measuring pass is already through, so a guide that cannot be laid out fails before a
    // file is created.
    cairo_surface_t* surface = cairo_pdf_surface_create(pdfPath.c_str(), kPageWidth, kPageHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        throw ovxGuideError(pdfPath + ": cannot be written");
    }
    // Must come before anything is drawn on the surface.
    cairo_pdf_surface_restrict_to_version(surface, CAIRO_PDF_VERSION_1_5);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, doc.title.c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_SUBJECT, doc.subtitle.c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "ovxUserGuide");
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, options.creationDate.c_str());
    ovxGuidePageMap drawn;
    try
    {
        drawn = Typesetter(doc, options, surface, measured.headingPages).run();
    }
    catch (...)
    {
        // Released before the removal, so that the file is no longer held open by cairo when it is
        // deleted.
        cairo_surface_destroy(surface);
        std::filesystem::remove(pdfPath);
        throw;
    }
    // Finishing writes out the rest of the file. A full disk may show only here, which is why the
    // status is read after it and before the surface is released.
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
    {
        std::filesystem::remove(pdfPath);
        throw ovxGuideError(pdfPath + ": " + cairo_status_to_string(status));
    }
    return drawn;
}
