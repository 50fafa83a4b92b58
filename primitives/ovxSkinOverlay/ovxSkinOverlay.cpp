/*
 * Inverts alternate outline pixels of a bitmap in place, or does so on a copy and draws that copy,
 * which leaves the composed image as it was.
 */
#include "ovxSkinOverlay.h"

namespace
{
void invertPixel(ovxBitmap& bitmap, int x, int y)
{
    if (x < 0 || y < 0 || x >= bitmap.GetWidth() || y >= bitmap.GetHeight())
        return;
    unsigned char* p = bitmap.rowPixels(y) + 4 * x;
    // Four bytes a pixel; the fourth, alpha, stays as it is.
    p[0] = static_cast<unsigned char>(255 - p[0]);
    p[1] = static_cast<unsigned char>(255 - p[1]);
    p[2] = static_cast<unsigned char>(255 - p[2]);
}
}   // namespace

void ovxInvertDottedFrame(ovxBitmap& bitmap, const wxRect& rect)
{
    if (!bitmap.isReady() || rect.width <= 0 || rect.height <= 0)
        return;
    const int x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width - 1, y1 = rect.y + rect.height - 1;
    // Walk the outline once, clockwise, so that corners are not inverted twice.
    int step = 0;
    auto dot = [&](int x, int y)
    {
        // The step advances for clipped pixels too, so the pattern does not shift at the bitmap's
        // edge.
        if ((step++ & 1) == 0)
            invertPixel(bitmap, x, y);
    };
    for (int x = x0; x <= x1; ++x)
        dot(x, y0);
    for (int y = y0 + 1; y <= y1; ++y)
        dot(x1, y);
    // A one-row rect skips this edge, as walking back could restore its dots.
    if (y1 > y0)
        for (int x = x1 - 1; x >= x0; --x)
            dot(x, y1);
    if (x1 > x0)
        for (int y = y1 - 1; y > y0; --y)
            dot(x0, y);
}

void ovxDrawInvertedFrame(wxDC& dc, const ovxBitmap& composed, const wxRect& rect, int x, int y)
{
    if (!composed.isReady())
        return;
    ovxBitmap marked(composed);
    ovxInvertDottedFrame(marked, rect);
    dc.DrawBitmap(marked.asWxBitmap(), x, y, false);
}
