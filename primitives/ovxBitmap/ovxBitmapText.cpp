// Glyph text: each font size and weight is rendered once into a coverage strip; afterwards text is
// measured by adding glyph widths and drawn by blitting glyph after glyph in the text colour.
#include "ovxBitmap.h"

#include "ovxBitmapPixels.h"
#include "ovxFontBunch.h"
#include "ovxMemoryDC.h"

#include <algorithm>

namespace
{
// Process-wide and kept until the program ends: the glyph sets outlive every window.
ovxFontBunch& glyphFonts()
{
    static ovxFontBunch* fonts = new ovxFontBunch(wxString());
    return *fonts;
}

std::vector<std::unique_ptr<ovxGlyphSet>>& glyphSets()
{
    static auto* sets = new std::vector<std::unique_ptr<ovxGlyphSet>>;
    return *sets;
}

// Control characters have no picture: they take no room and draw nothing.
bool isControl(wxUniChar::value_type code)
{
    return code < 32 || (code >= 127 && code < 160);
}

// Black ink on white becomes coverage: alpha = 255 - mean of the channels, colour 0.
void toCoverage(ovxBitmap& strip)
{
    for (int y = 0; y < strip.GetHeight(); ++y)
    {
        unsigned char* p = strip.rowPixels(y);
        for (int x = 0; x < strip.GetWidth(); ++x, p += 4)
        {
            const int mean = (p[ovxPixels::R] + p[ovxPixels::G] + p[ovxPixels::B]) / 3;
            p[ovxPixels::A] = static_cast<unsigned char>(255 - mean);
            p[ovxPixels::R] = p[ovxPixels::G] = p[ovxPixels::B] = 0;
        }
    }
}

void prepareContext(wxDC& dc, int size, bool bold)
{
    dc.SetFont(*glyphFonts().getFont(size, bold));
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxTRANSPARENT);
}

// Widths are measured even when the strip could not be made, so that extents stay meaningful.
int measure(wxDC& dc, const wxString& text)
{
    wxCoord w = 0;
    wxCoord h = 0;
    dc.GetTextExtent(text, &w, &h);
    return std::max<wxCoord>(w, 0);
}
} // namespace

ovxGlyphSet* ovxBitmap::getGlyphSet(int size, bool bold)
{
    glyphFonts();
    for (const auto& set : glyphSets())
        if (set->fontSize == size && set->bold == bold)
            return set.get();

    auto set = std::make_unique<ovxGlyphSet>();
    set->fontSize = size;
    set->bold = bold;
    const std::int64_t stripWidth = std::int64_t(size) * 768;
    const std::int64_t stripHeight = std::int64_t(size) * 3;
    const bool makeable = stripWidth > 0 && stripWidth <= kMaxSide && stripHeight <= kMaxSide;
    set->strip = std::make_unique<ovxBitmap>(makeable ? int(stripWidth) : 0, makeable ? int(stripHeight) : 0);
    ovxBitmap& strip = *set->strip;
    strip.tintRect(*wxWHITE, 0, 0, 10000, 10000, 1.0f);
    {
        // A strip too large to make still gets its glyphs' places: the context measures on.
        ovxMemoryDC dc(strip);
        prepareContext(dc, size, bold);
        int x = 0;
        for (int c = 0; c < 256; ++c)
        {
            if (isControl(static_cast<wxUniChar::value_type>(c)))
            {
                set->glyphs[c] = {x, 0};
                continue;
            }
            const wxString text(wxUniChar(static_cast<wxUniChar::value_type>(c)));
            const int w = measure(dc, text);
            if (strip.isReady())
                dc.DrawText(text, x, 0);
            set->glyphs[c] = {x, w};
            x += w + 2;
        }
    }
    toCoverage(strip);
    glyphSets().push_back(std::move(set));
    return glyphSets().back().get();
}

const ovxBitmap* ovxGlyphSet::glyphFor(wxUniChar::value_type code, Glyph* glyph)
{
    if (code < 256)
    {
        *glyph = glyphs[code];
        return strip.get();
    }
    auto found = std::lower_bound(extra.begin(), extra.end(), code,
                                  [](const auto& entry, wxUniChar::value_type c) { return entry.first < c; });
    if (found == extra.end() || found->first != code)
    {
        // A character beyond the first 256 gets a strip of its own on its first use.
        ExtraGlyph made;
        const wxString text(wxUniChar{code});
        wxBitmap scratch(1, 1, 24);
        int w = 0;
        {
            wxMemoryDC dc(scratch);
            prepareContext(dc, fontSize, bold);
            w = measure(dc, text);
        }
        const bool makeable = fontSize > 0 && w > 0 && fontSize * 3 <= ovxBitmap::kMaxSide && w <= ovxBitmap::kMaxSide;
        made.strip = std::make_unique<ovxBitmap>(makeable ? w : 0, makeable ? fontSize * 3 : 0);
        made.width = w;
        if (made.strip->isReady())
        {
            made.strip->tintRect(*wxWHITE, 0, 0, 10000, 10000, 1.0f);
            {
                ovxMemoryDC dc(*made.strip);
                prepareContext(dc, fontSize, bold);
                dc.DrawText(text, 0, 0);
            }
            toCoverage(*made.strip);
        }
        found = extra.insert(found, {code, std::move(made)});
    }
    *glyph = {0, found->second.width};
    return found->second.strip.get();
}

void ovxBitmap::getTextExtent(const wxString& text, int* w, int* h)
{
    ovxGlyphSet* set = getGlyphSet(fontSize, fontBold);
    int total = 0;
    for (wxUniChar c : text)
    {
        ovxGlyphSet::Glyph glyph;
        set->glyphFor(c.GetValue(), &glyph);
        total += glyph.width;
    }
    if (w)
        *w = total;
    if (h)
        *h = fontSize;
}

void ovxBitmap::drawText(const wxString& text, int x, int y, float opacity)
{
    if (text.empty())
        return;
    ovxGlyphSet* set = getGlyphSet(fontSize, fontBold);
    const wxColour colour = textColour;
    for (wxUniChar c : text)
    {
        ovxGlyphSet::Glyph glyph;
        const ovxBitmap* strip = set->glyphFor(c.GetValue(), &glyph);
        if (glyph.width > 0)
            colourBlitRect(strip, colour, x, y, glyph.width, fontSize, glyph.x, 0, opacity);
        x += glyph.width;
    }
}
