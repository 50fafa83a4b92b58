/*
 * Renders skin pictures in memory with cairo and sets their text with pango, then writes them out
 * as PNG or JPEG. Text goes through one shared pango context, which has to be set up before
 * anything is measured or drawn, while each canvas owns a surface and a cairo context of its own.
 * Drawing goes through cairo; pixel access and blurring work directly on the surface's 32-bit
 * words, whose colours are premultiplied by alpha. The free drawing functions take a bare cairo
 * context, so they also work on one that belongs to no canvas.
 */
#include "ovxSkinCanvas.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{
// Shared by all text functions. g_context is created after every check in the setup has passed, so
// a non-null value doubles as the "fonts are ready" flag.
PangoFontMap* g_fontMap = nullptr;
PangoContext* g_context = nullptr;

// SansBold shares the family of Sans; the weight set in makeLayout tells the two apart.
const char* faceFamily(ovxFontFace face)
{
    return face == ovxFontFace::Mono ? "DejaVu Sans Mono" : "DejaVu Sans";
}

// Returns a new layout that the caller must release with g_object_unref.
PangoLayout* makeLayout(const std::string& text, ovxFontFace face, double px, double letterSpacing)
{
    if (!g_context)
        throw ovxSkinError("skin fonts used before ovxSkinFontsInit");
    PangoLayout* layout = pango_layout_new(g_context);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, faceFamily(face));
    pango_font_description_set_weight(desc, face == ovxFontFace::SansBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // An absolute size is in device units and bypasses the font map's resolution: px 12 becomes 12
    // * 1024 = 12288 pango units.
    pango_font_description_set_absolute_size(desc, px * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    if (letterSpacing != 0.0)
    {
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(letterSpacing * PANGO_SCALE)));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    // The length is in bytes, not characters, and pango expects UTF-8.
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    return layout;
}
}   // namespace

// Only the first successful call has an effect; later ones return at once, whatever folder they
// name.
void ovxSkinFontsInit(const std::string& fontDir)
{
    if (g_context)
        return;
    // A newly created configuration is empty, so the files added below are the only fonts pango
    // can find.
    FcConfig* config = FcConfigCreate();
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf"})
    {
        const std::string path = fontDir + "/" + name;
        if (!std::filesystem::exists(path))
            throw ovxSkinError("font file " + path + " is missing (Debian package fonts-dejavu-core)");
        if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())))
            throw ovxSkinError("font file " + path + " cannot be read");
    }
    // The FreeType type is asked for by name because only a fontconfig-based map accepts a private
    // configuration; cairo's default differs between platforms.
    g_fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!g_fontMap || !PANGO_IS_FC_FONT_MAP(g_fontMap))
        throw ovxSkinError("pango has no fontconfig font map");
    // The font map holds its own reference to the configuration, so ours can be dropped right
    // after.
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(g_fontMap), config);
    FcConfigDestroy(config);
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(g_fontMap), 72.0);
    g_context = pango_font_map_create_context(g_fontMap);
    // Hinting and subpixel rendering depend on desktop settings, so they are fixed here. With
    // metric hinting off, advances stay fractional instead of snapping to whole pixels.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    pango_cairo_context_set_font_options(g_context, options);
    cairo_font_options_destroy(options);
}

// The context is lent, not handed over: callers must not unref it. ovxDrawText updates this same
// object for each target it draws on.
PangoContext* ovxSkinPangoContext()
{
    if (!g_context)
        throw ovxSkinError("skin fonts used before ovxSkinFontsInit");
    return g_context;
}

ovxSkinCanvas::ovxSkinCanvas(int width, int height, bool opaque) : m_width(width), m_height(height)
{
    // Checked before any cairo object exists, because the destructor does not run when a
    // constructor throws. The limits keep the largest image at 8192 * 4 * 16384 bytes = 512 MiB,
    // so the row offsets computed in getPixel and setPixel fit an int.
    if (width <= 0 || height <= 0 || width > 8192 || height > 16384)
        throw ovxSkinError("image size " + std::to_string(width) + " x " + std::to_string(height) + " out of range");
    m_surface = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width, height);
    m_cr = cairo_create(m_surface);
    // The operator stays set on the context, so it must go back to OVER or later drawing would
    // erase instead of paint.
    cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
    if (opaque)
    {
        cairo_set_source_rgb(m_cr, 0, 0, 0);
        cairo_paint(m_cr);
    }
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_GOOD);
}

ovxSkinCanvas::~ovxSkinCanvas()
{
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
}

// Divides the stored colour by alpha to undo the premultiplication. A half-transparent 128 is
// stored as 64 with alpha 128 and comes back as (64 * 255 + 64) / 128 = 128. x and y must lie
// inside the image.
void ovxSkinCanvas::getPixel(int x, int y, int& r, int& g, int& b, int& a) const
{
    cairo_surface_flush(m_surface);
    const unsigned char* row = cairo_image_surface_get_data(m_surface) + y * cairo_image_surface_get_stride(m_surface);
    const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    // The top byte of an RGB24 word is unused and may hold anything, so it is not read as alpha.
    a = cairo_image_surface_get_format(m_surface) == CAIRO_FORMAT_RGB24 ? 255 : static_cast<int>(p >> 24);
    const int pr = (p >> 16) & 0xFF, pg = (p >> 8) & 0xFF, pb = p & 0xFF;
    if (a == 0)
    {
        r = g = b = 0;
        return;
    }
    // Adding a / 2 rounds to nearest; the cap covers a stored channel that is larger than its
    // alpha.
    r = std::min(255, (pr * 255 + a / 2) / a);
    g = std::min(255, (pg * 255 + a / 2) / a);
    b = std::min(255, (pb * 255 + a / 2) / a);
}

// Replaces the pixel, with no blending. The channels must be within 0..255, since they are shifted
// into place unmasked and would spill into their neighbours.
void ovxSkinCanvas::setPixel(int x, int y, int r, int g, int b, int a)
{
    cairo_surface_flush(m_surface);
    unsigned char* row = cairo_image_surface_get_data(m_surface) + y * cairo_image_surface_get_stride(m_surface);
    if (cairo_image_surface_get_format(m_surface) == CAIRO_FORMAT_RGB24)
        a = 255;
    const uint32_t pr = static_cast<uint32_t>((r * a + 127) / 255), pg = static_cast<uint32_t>((g * a + 127) / 255),
                   pb = static_cast<uint32_t>((b * a + 127) / 255);
    reinterpret_cast<uint32_t*>(row)[x] = (static_cast<uint32_t>(a) << 24) | (pr << 16) | (pg << 8) | pb;
    // Tells cairo that the pixels changed without its drawing calls, so that it drops anything it
    // has cached.
    cairo_surface_mark_dirty(m_surface);
}

namespace
{
// One box pass over `count` pixels `step` words apart (a row or a column), premultiplied channels.
void boxPass(uint32_t* first, int count, std::ptrdiff_t step, int radius, std::vector<int>& line)
{
    // The result is written over the source, so the averages need a copy of the old values. line
    // must hold at least count * 4 ints.
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            line[i * 4 + c] = (first[i * step] >> (8 * c)) & 0xFF;
    for (int i = 0; i < count; ++i)
    {
        // The window is cut off at the ends and n counts the pixels really inside it, so borders
        // do not darken. With count 10 and radius 2, pixel 0 averages 3 pixels and pixel 5
        // averages 5.
        int sum[4] = {0, 0, 0, 0}, n = 0;
        for (int k = std::max(0, i - radius); k <= std::min(count - 1, i + radius); ++k, ++n)
            for (int c = 0; c < 4; ++c)
                sum[c] += line[k * 4 + c];
        uint32_t p = 0;
        // All four channels are divided by the same n and rounded down, so a colour that did not
        // exceed its alpha still does not.
        for (int c = 0; c < 4; ++c)
            p |= static_cast<uint32_t>(sum[c] / n) << (8 * c);
        first[i * step] = p;
    }
}
}   // namespace

// Each pass spreads by radius, so the three together reach up to 3 * radius pixels: a shadow
// blurred by 4 needs a margin of 12 to fade out fully.
void ovxSkinCanvas::blur(int radius)
{
    if (radius <= 0)
        return;
    cairo_surface_flush(m_surface);
    uint32_t* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(m_surface));
    // cairo gives the stride in bytes; boxPass steps in 32-bit words.
    const std::ptrdiff_t stride = cairo_image_surface_get_stride(m_surface) / 4;
    // One buffer serves rows and columns, so it is sized for the longer side.
    std::vector<int> line(static_cast<std::size_t>(std::max(m_width, m_height)) * 4);
    // Three box passes each way come close to a gaussian.
    for (int pass = 0; pass < 3; ++pass)
    {
        for (int y = 0; y < m_height; ++y)
            boxPass(data + y * stride, m_width, 1, radius, line);
        for (int x = 0; x < m_width; ++x)
            boxPass(data + x, m_height, stride, radius, line);
    }
    cairo_surface_mark_dirty(m_surface);
}

void ovxSkinCanvas::paintCanvas(const ovxSkinCanvas& other, double x, double y, double s, double opacity)
{
    cairo_save(m_cr);
    // Translating before scaling keeps x and y in the target's units, unaffected by s.
    cairo_translate(m_cr, x, y);
    cairo_scale(m_cr, s, s);
    // cairo fixes a source to the transformation in force when it is set, so this must follow the
    // translate and scale. The filter belongs to the new pattern and can only be set after it.
    cairo_set_source_surface(m_cr, other.m_surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(m_cr, opacity);
    cairo_restore(m_cr);
}

void ovxSkinCanvas::writePng(const std::string& path) const
{
    cairo_surface_flush(m_surface);
    if (cairo_surface_write_to_png(m_surface, path.c_str()) != CAIRO_STATUS_SUCCESS)
        throw ovxSkinError("cannot write " + path);
}

void ovxSkinCanvas::writeJpeg(const std::string& path, int quality) const
{
    cairo_surface_flush(m_surface);
    // Closes the file on every way out, including the throws.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        throw ovxSkinError("cannot write " + path);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // libjpeg reports through err even while the compressor is being created, so it must be set
    // first.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file.get());
    cinfo.image_width = static_cast<JDIMENSION>(m_width);
    cinfo.image_height = static_cast<JDIMENSION>(m_height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space and also reset the quantisation tables, so this goes
    // after the colour space and before the quality.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(m_width) * 3);
    for (int y = 0; y < m_height; ++y)
    {
        for (int x = 0; x < m_width; ++x)
        {
            int r, g, b, a;
            getPixel(x, y, r, g, b, a);
            // Anything transparent is laid on black: JPEG has no alpha.
            row[x * 3 + 0] = static_cast<unsigned char>(r * a / 255);
            row[x * 3 + 1] = static_cast<unsigned char>(g * a / 255);
            row[x * 3 + 2] = static_cast<unsigned char>(b * a / 255);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Forces buffered data out while a failure, such as a full disk, can still be reported; the
    // result of the automatic close is not looked at.
    if (std::fflush(file.get()) != 0)
        throw ovxSkinError("cannot write " + path);
}

void ovxSetColour(cairo_t* cr, const ovxRgb& c, double alpha)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void ovxSetGradient(cairo_t* cr, cairo_pattern_t* pattern, std::initializer_list<ovxStop> stops)
{
    for (const ovxStop& s : stops)
        cairo_pattern_add_color_stop_rgba(pattern, s.at, s.r, s.g, s.b, s.a);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);   // the context keeps its own reference
}

void ovxRoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius)
{
    // A larger radius would make the corners overlap. A 40 x 10 box with radius 8 gets 5, which
    // turns its short ends into half circles.
    radius = std::min(radius, std::min(w, h) / 2);
    // Without a new sub-path, cairo would draw a line from the current point to the first arc.
    cairo_new_sub_path(cr);
    // The arcs run clockwise from the top right corner, and cairo joins each to the one before
    // with a straight line, which forms the sides. Only the path is built; the caller fills or
    // strokes it.
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

// Measures the logical width, the sum of the advances, so leading and trailing spaces count even
// though they leave no ink.
double ovxTextWidth(const std::string& text, ovxFontFace face, double px, double letterSpacing)
{
    PangoLayout* layout = makeLayout(text, face, px, letterSpacing);
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    g_object_unref(layout);
    return logical.width / static_cast<double>(PANGO_SCALE);
}

void ovxDrawText(cairo_t* cr, const std::string& text, ovxFontFace face, double px, double x, double y, ovxAlign align,
                 const ovxRgb& colour, double alpha, double letterSpacing)
{
    if (text.empty())
        return;
    PangoLayout* layout = makeLayout(text, face, px, letterSpacing);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const double w = logical.width / static_cast<double>(PANGO_SCALE);
    // Pango places a layout by its top edge, so the baseline is converted. With y 50, px 20 and a
    // baseline 19 below the top, top is 50 - 19 + 7.29 = 38.29; the baseline lands on 57.29 and
    // the 14.58 high capitals span 42.71 to 57.29, centred on 50.
    const double baseline = pango_layout_get_baseline(layout) / static_cast<double>(PANGO_SCALE);
    // Capital height of DejaVu Sans is 0.729 em: centre the capitals on y.
    const double top = y - baseline + 0.729 * px / 2.0;
    double left = x;
    // With x 100 and a text 40 wide, Centre starts at 80 and Right at 60.
    if (align == ovxAlign::Centre)
        left = x - w / 2.0;
    else if (align == ovxAlign::Right)
        left = x - w;
    cairo_save(cr);
    ovxSetColour(cr, colour, alpha);
    cairo_move_to(cr, left, top);
    // The shared context takes on the transformation of cr. The layout was already measured, so it
    // must be told to lay itself out again before it is shown.
    pango_cairo_update_context(cr, g_context);
    pango_layout_context_changed(layout);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

// Painted back to front: glow, dark rim, then the body, each covering the middle of the one
// before.
void ovxDrawLed(cairo_t* cr, double cx, double cy, double r, const ovxRgb& colour, const ovxRgb& off, bool lit,
             double glow)
{
    cairo_save(cr);
    // A glow no larger than the LED would be hidden under the body, so it is skipped.
    if (lit && glow > r)
    {
        ovxSetGradient(cr, cairo_pattern_create_radial(cx, cy, r * 0.5, cx, cy, glow),
                       {{0, colour.r, colour.g, colour.b, 0.75}, {1, colour.r, colour.g, colour.b, 0.0}});
        cairo_arc(cr, cx, cy, glow, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    ovxSetColour(cr, {0, 0, 0}, 0.7);
    cairo_arc(cr, cx, cy, r + 0.8, 0, 2 * M_PI);
    cairo_fill(cr);
    const ovxRgb face = lit ? colour : off;
    const ovxRgb hot = lit ? colour.mix({1, 1, 1}, 0.55) : off.mix({1, 1, 1}, 0.12);
    // The highlight starts up and to the left of the centre, as if lit from there. Its offset is
    // about 0.46 * r, which stays inside the outer circle, so the gradient covers the whole disc.
    ovxSetGradient(cr, cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.35, 0, cx, cy, r),
                   {ovxStopOf(0, hot), ovxStopOf(1, face)});
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_restore(cr);
}
