// Compositing: one source, or a mix of two, laid over this bitmap at a position with clipping and
// an opacity; and the plain-colour tint.
#include "ovxBitmap.h"

#include "ovxBitmapPixels.h"
#include "ovxPixelVector.h"

using namespace ovxPixels;

namespace
{
// Walks the clipped span row by row: blend(destination pixel, source pixel).
template <typename tBLEND>
void walk(ovxBitmap& destination, const ovxBitmap& source, const Span& s, tBLEND blend)
{
    // Nothing is bounds-checked here: the span must already be clipped against both bitmaps, which
    // blitOne does before calling. The row pointer is fetched afresh for each row, so no
    // assumption is made about how rows follow each other in the store.
    for (int i = 0; i < s.h; ++i)
    {
        unsigned char* d = destination.rowPixels(s.y + i) + 4 * s.x;
        const unsigned char* p = source.rowPixels(s.sy + i) + 4 * s.sx;
        for (int j = 0; j < s.w; ++j, d += 4, p += 4)
            blend(d, p);
    }
}

// Walks a two-source span: blend(destination pixel, pixel of A, pixel of B).
template <typename tBLEND>
void walkTwo(ovxBitmap& destination, const ovxBitmap& a, const ovxBitmap& b, const Span& s, tBLEND blend)
{
    for (int i = 0; i < s.h; ++i)
    {
        unsigned char* d = destination.rowPixels(s.y + i) + 4 * s.x;
        const unsigned char* pa = a.rowPixels(s.sy + i) + 4 * s.sx;
        // B is read from its own origin (bx, by), while A uses (sx, sy), so the two sources may be
        // sampled at different offsets although one width and height drive the loop.
        const unsigned char* pb = b.rowPixels(s.by + i) + 4 * s.bx;
        for (int j = 0; j < s.w; ++j, d += 4, pa += 4, pb += 4)
            blend(d, pa, pb);
    }
}

// Alpha blend: w = o As / 255; colour Cs w + Cd (1 - w); alpha from the source alpha alone.
struct AlphaBlend
{
    const float* w;   // opacity weights by source alpha
    const ByteTables& t;
    explicit AlphaBlend(float opacity) : w(opacityWeights(opacity)), t(byteTables()) {}
    void operator()(unsigned char* d, const unsigned char* s) const
    {
        // At opacity 0.5 and source alpha 255 the weight is 0.5, so a source byte of 200 over 100
        // gives 200 * 0.5 + 100 * 0.5 = 150.
        const float weight = w[s[A]];
        const float rest = 1.0f - weight;
        // Worked out before storeColour, so the old d[A] goes in whatever the store leaves in the
        // fourth byte. The opacity takes no part: a faint blit changes the destination alpha as
        // much as a full one.
        const std::uint8_t alpha = combineAlpha(t.oneMinus[s[A]], d[A], t);
        (PixelVector::ofBytes(s) * weight + PixelVector::ofBytes(d) * rest).storeColour(d);
        d[A] = alpha;
    }
};

// Squared alpha: the opacity counts twice in the colour weight, once in the alpha. As x o / 255
// is the same float as o x As / 255, so the opacity weights serve.
struct SquaredBlend
{
    float opacity;
    const float* a;
    const ByteTables& t;
    explicit SquaredBlend(float o) : opacity(o), a(opacityWeights(o)), t(byteTables()) {}
    void operator()(unsigned char* d, const unsigned char* s) const
    {
        // With opacity 0.5 and source alpha 255, as is 0.5 and the colour weight 0.25, so 200 over
        // 100 gives 50 + 75 = 125 where AlphaBlend gives 150.
        const float as = a[s[A]];
        const float weight = as * opacity;
        const float rest = 1.0f - weight;
        // Unlike in AlphaBlend, the remainder comes from the weighted alpha, so lowering the
        // opacity also lowers the effect on the destination alpha. The table of remainders by
        // plain source alpha would not fit here.
        const std::uint8_t alpha = combineAlpha(1.0f - as, d[A], t);
        (PixelVector::ofBytes(s) * weight + PixelVector::ofBytes(d) * rest).storeColour(d);
        d[A] = alpha;
    }
};

// Additive blend: the destination colour keeps its full weight and the weighted source is put on
// top, so 100 under a source of 200 at weight 0.5 becomes 200. The alpha is combined as in
// AlphaBlend, without the opacity.
struct AddBlend
{
    const float* w;
    const ByteTables& t;
    explicit AddBlend(float opacity) : w(opacityWeights(opacity)), t(byteTables()) {}
    void operator()(unsigned char* d, const unsigned char* s) const
    {
        const float weight = w[s[A]];
        const std::uint8_t alpha = combineAlpha(t.oneMinus[s[A]], d[A], t);
        (PixelVector::ofBytes(d) + PixelVector::ofBytes(s) * weight).storeColour(d);
        d[A] = alpha;
    }
};

// The two sources mixed per byte, unrounded, then laid on like one source.
template <bool tADD>
struct CrossfadeBlend
{
    // Share of A, with B taking 1 - fade: 1 shows A alone, 0 shows B alone. The struct has no
    // constructor, so callers' braces fill fade and then opacity by position, and t takes its
    // default; reordering the fields would swap the two floats silently.
    float fade;
    float opacity;
    const ByteTables& t = byteTables();
    void operator()(unsigned char* d, const unsigned char* a, const unsigned char* b) const
    {
        const float rest = 1.0f - fade;
        // The alpha is mixed along with the colours, and colours are not weighted by their own
        // alpha first. With fade 0.25, A = 200 at alpha 255 and B = 0 at alpha 0, the mix is
        // colour 50 at alpha 63.75.
        const PixelVector mixed = PixelVector::ofBytes(a) * fade + PixelVector::ofBytes(b) * rest;
        const float m = mixed.alpha() / 255.0f;
        // Opacity enters the colour weight here but not the alpha below, the same split as in
        // AlphaBlend. In the example above m is 0.25, so opacity 0.5 gives a weight of 0.125.
        const float w = m * opacity;
        const std::uint8_t alpha = combineAlpha(1.0f - m, d[A], t);
        // A template constant, so each instantiation has a fixed outcome and the test does not
        // vary from pixel to pixel.
        if (tADD)
            (PixelVector::ofBytes(d) + mixed * w).storeColour(d);
        else
            (mixed * w + PixelVector::ofBytes(d) * (1.0f - w)).storeColour(d);
        d[A] = alpha;
    }
};

// AlphaBlend with a constant colour added to the source pixel first. The sum is taken before the
// weighting: source 200 plus 100 at weight 0.5 over a destination of 100 gives 150 + 50 = 200.
struct ColourBlend
{
    PixelVector k;   // the added colour (blue, green, red; no alpha)
    const float* w;
    const ByteTables& t;
    ColourBlend(float opacity, float b, float g, float r)
        : k(PixelVector::of(b, g, r, 0.0f)), w(opacityWeights(opacity)), t(byteTables())
    {
    }
    void operator()(unsigned char* d, const unsigned char* s) const
    {
        const float weight = w[s[A]];
        const float rest = 1.0f - weight;
        const std::uint8_t alpha = combineAlpha(t.oneMinus[s[A]], d[A], t);
        ((PixelVector::ofBytes(s) + k) * weight + PixelVector::ofBytes(d) * rest).storeColour(d);
        d[A] = alpha;
    }
};
} // namespace

namespace
{
// The checks of every one-source member (source present with a store, this bitmap with a store,
// then pixel access of both), then the blend over the clipped rectangle. A whole source is the
// rectangle (0, 0) of its own size.
template <typename tBLEND>
bool blitOne(ovxBitmap& destination, const ovxBitmap* source, int x, int y, int w, int h, int sourceX, int sourceY,
             tBLEND blend)
{
    // The null test has to come first, since the rest of the condition already calls through the
    // pointer.
    if (source == nullptr || !source->IsOk() || !destination.IsOk())
        return false;
    if (!destination.hasPixelAccess() || !source->hasPixelAccess())
        return false;
    const Span s = clipRect(destination.GetWidth(), destination.GetHeight(), source->GetWidth(), source->GetHeight(),
                            x, y, w, h, sourceX, sourceY);
    if (!s.empty())
        walk(destination, *source, s, blend);
    // Reached with an empty span too: a blit lying wholly outside counts as done. False is kept
    // for bitmaps that cannot be used.
    return true;
}

template <typename tBLEND>
bool blitWhole(ovxBitmap& destination, const ovxBitmap* source, int x, int y, tBLEND blend)
{
    // Needed although blitOne tests for null as well: the size arguments below call through the
    // pointer before blitOne is entered.
    if (source == nullptr)
        return false;
    return blitOne(destination, source, x, y, source->GetWidth(), source->GetHeight(), 0, 0, blend);
}

// Compares sizes and not positions, so a source that passes may still be clipped when it is placed
// near an edge. A null source does not fit, which lets callers use this as their null check as
// well.
bool fitsInside(const ovxBitmap& destination, const ovxBitmap* source)
{
    return source != nullptr && source->GetWidth() <= destination.GetWidth() &&
           source->GetHeight() <= destination.GetHeight();
}

// The two-source members: both sources present with a store and of equal size (and, when asked,
// not larger than this bitmap), then pixel access of all three.
template <typename tBLEND>
bool blitTwo(ovxBitmap& destination, const ovxBitmap* a, const ovxBitmap* b, bool aInside, int x, int y, int w,
             int h, int aX, int aY, int bX, int bY, tBLEND blend)
{
    // Both pointers are tested before either is used. The size comparisons that follow rely on
    // that.
    if (a == nullptr || b == nullptr || !a->IsOk() || !b->IsOk() || !destination.IsOk())
        return false;
    // Testing A against the destination is enough for both sources, because B has just been found
    // to have the same size.
    if (a->GetWidth() != b->GetWidth() || a->GetHeight() != b->GetHeight() || (aInside && !fitsInside(destination, a)))
        return false;
    if (!destination.hasPixelAccess() || !a->hasPixelAccess() || !b->hasPixelAccess())
        return false;
    // A and B keep separate origins but share one width and height, so the clip has to satisfy the
    // destination and both sources at once.
    const Span s = clipTwo(destination.GetWidth(), destination.GetHeight(), a->GetWidth(), a->GetHeight(),
                           b->GetWidth(), b->GetHeight(), x, y, w, h, aX, aY, bX, bY);
    if (!s.empty())
        walkTwo(destination, *a, *b, s, blend);
    return true;
}
} // namespace

bool ovxBitmap::alphaBlit(const ovxBitmap* source, int x, int y, float opacity)
{
    return blitWhole(*this, source, x, y, AlphaBlend{opacity});
}

bool ovxBitmap::alphaBlit(ovxBitmapPtr source, int x, int y, float opacity)
{
    // The null test in the return statement runs before the size is read through held. The
    // rectangle (0, 0) of the source's own size gives the same result as the raw-pointer overload.
    ovxBitmapPtr held = std::move(source);   // released when this returns
    return held && alphaBlitRect(held.get(), x, y, held->width, held->height, 0, 0, opacity);
}

bool ovxBitmap::alphaBlitRect(const ovxBitmap* source, int x, int y, int w, int h, int sourceX, int sourceY,
                              float opacity)
{
    return blitOne(*this, source, x, y, w, h, sourceX, sourceY, AlphaBlend{opacity});
}

// Opacity 0.5 therefore counts as 0.25 for the colour and 0.5 for the alpha; see SquaredBlend.
bool ovxBitmap::alphaBlitSquared(const ovxBitmap* source, int x, int y, float opacity)
{
    return blitWhole(*this, source, x, y, SquaredBlend{opacity});
}

bool ovxBitmap::alphaBlitRectSquared(const ovxBitmap* source, int x, int y, int w, int h, int sourceX, int sourceY,
                                     float opacity)
{
    return blitOne(*this, source, x, y, w, h, sourceX, sourceY, SquaredBlend{opacity});
}

bool ovxBitmap::addBlit(const ovxBitmap* source, int x, int y, float opacity)
{
    return blitWhole(*this, source, x, y, AddBlend{opacity});
}

bool ovxBitmap::addBlitRect(const ovxBitmap* source, int x, int y, int w, int h, int sourceX, int sourceY,
                            float opacity)
{
    return blitOne(*this, source, x, y, w, h, sourceX, sourceY, AddBlend{opacity});
}

// Differs from addBlit in refusing an oversized source instead of clipping it: a 120 x 40 source
// on a 100 x 100 bitmap returns false here, and nothing is drawn.
bool ovxBitmap::addBlitInside(const ovxBitmap* source, int x, int y, float opacity)
{
    return fitsInside(*this, source) && blitWhole(*this, source, x, y, AddBlend{opacity});
}

bool ovxBitmap::addBlitRectInside(const ovxBitmap* source, int x, int y, int w, int h, int sourceX, int sourceY,
                                  float opacity)
{
    // The whole source is measured, not the requested rectangle, so a source wider than this
    // bitmap is refused even when w is small.
    return fitsInside(*this, source) && blitOne(*this, source, x, y, w, h, sourceX, sourceY, AddBlend{opacity});
}

bool ovxBitmap::crossfadeBlit(const ovxBitmap* a, const ovxBitmap* b, float fade, int x, int y, int w, int h,
                              int aX, int aY, int bX, int bY, float opacity)
{
    // Passing false lifts the size limit: the sources may be larger than this bitmap, as long as
    // they equal each other in size.
    return blitTwo(*this, a, b, false, x, y, w, h, aX, aY, bX, bY, CrossfadeBlend<false>{fade, opacity});
}

bool ovxBitmap::crossfadeBlitRect(const ovxBitmap* a, const ovxBitmap* b, float fade, int x, int y, int w, int h,
                                  int sourceX, int sourceY, float opacity)
{
    // -1 stands for this bitmap's own extent, not the source's, and each direction is replaced
    // independently. Other negative values go on to the clip unchanged.
    if (w == -1)
        w = width;
    if (h == -1)
        h = height;
    return blitTwo(*this, a, b, true, x, y, w, h, sourceX, sourceY, sourceX, sourceY,
                   CrossfadeBlend<false>{fade, opacity});
}

bool ovxBitmap::crossfadeAddBlitRect(const ovxBitmap* a, const ovxBitmap* b, float fade, int x, int y, int w,
                                     int h, int sourceX, int sourceY, float opacity)
{
    // Here w and h are passed on as given; the -1 replacement of crossfadeBlitRect is not made.
    // One origin serves both sources.
    return blitTwo(*this, a, b, true, x, y, w, h, sourceX, sourceY, sourceX, sourceY,
                   CrossfadeBlend<true>{fade, opacity});
}

bool ovxBitmap::colourBlitRect(const ovxBitmap* source, wxColour colour, int x, int y, int w, int h, int sourceX,
                               int sourceY, float opacity)
{
    // The channels go in as blue, green, red, the order of the constructor's parameters and not
    // the usual order of a colour.
    return blitOne(*this, source, x, y, w, h, sourceX, sourceY,
                   ColourBlend{opacity, float(colour.Blue()), float(colour.Green()), float(colour.Red())});
}

// Mixes the colour in by amount and makes the touched pixels opaque, even at amount 0. The right
// and bottom edges x1, y1 are exclusive.
bool ovxBitmap::tintRect(wxColour colour, int x0, int y0, int x1, int y1, float amount)
{
    if (!isReady())
        return false;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    // Left of this test the start column is valid; past it, the row pointer below would begin
    // beyond the row. A rectangle off the right side is success with nothing to do.
    if (x0 >= width)
        return true;
    // The products are the same for each pixel, so they are formed once. Amount 0.25 of 200 over
    // 100 gives 50 + 100 * 0.75 = 125.
    const float keep = 1.0f - amount;
    const float kb = colour.Blue() * amount;
    const float kg = colour.Green() * amount;
    const float kr = colour.Red() * amount;
    // An end at or before its start, such as y1 below 0, makes the loop run zero times, so no
    // separate test for an empty rectangle is needed.
    const int rowEnd = std::min(height, y1);
    const int columnEnd = std::min(width, x1);
    for (int y = y0; y < rowEnd; ++y)
    {
        unsigned char* d = rowPixels(y) + 4 * x0;
        for (int x = x0; x < columnEnd; ++x, d += 4)
        {
            d[B] = clampByte(kb + d[B] * keep);
            d[G] = clampByte(kg + d[G] * keep);
            d[R] = clampByte(kr + d[R] * keep);
            d[A] = 255;
        }
    }
    return true;
}
