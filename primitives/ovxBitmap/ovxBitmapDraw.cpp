// Drawing straight into the store: anti-aliased lines, feathered spans, single pixels, bevels,
// edge shading, frames and borders. Alpha is never changed here.
#include "ovxBitmap.h"

#include "ovxBitmapPixels.h"
#include "ovxTrace.h"

#include <wx/dc.h>
#include <wx/pen.h>

#include <cmath>

using namespace ovxPixels;

namespace
{
// Blends one pixel's colour bytes towards (r, g, b) by weight.
inline void blendPixel(unsigned char* p, float r, float g, float b, float weight)
{
    // Weight 0 leaves the colour as it is and 1 replaces it; the alpha byte is not written.
    const float keep = 1.0f - weight;
    p[R] = clampByte(r * weight + p[R] * keep);
    p[G] = clampByte(g * weight + p[G] * keep);
    p[B] = clampByte(b * weight + p[B] * keep);
}

// Which edges an operation draws and how it treats the rows of the side edges.
enum class EdgeRule
{
    bevel,    // left/right rows start at y clamped into the bitmap; bottom needs y + h - 1 inside
    shadow,   // left/right rows start at y itself; rows above the bitmap are skipped
};

// The four edges of a rectangle (its last row untouched), each as a run of pixels in drawing order.
// visit(edge, pixel) is called for every drawn pixel; edge 0 top, 1 bottom, 2 left, 3 right.
template <typename tVISIT>
void walkEdges(ovxBitmap& bitmap, const wxRect& rect, EdgeRule rule, tVISIT visit)
{
    // Edges are visited in the order top, bottom, left, right, and clipped pixels are not
    // reported. A visitor that counts its calls therefore starts at the first visible pixel of an
    // edge, not at the rectangle's corner.
    const int W = bitmap.GetWidth();
    const int H = bitmap.GetHeight();
    const int x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    auto row = [&](int edge, int yy) {
        // The row stops one short of the right edge, which the right column draws: x = 2, w = 5
        // covers columns 2 to 5 and leaves 6. The left column is not spared, so left corner pixels
        // can be visited twice.
        for (int xx = x; xx <= x + w - 2; ++xx)
            if (xx >= 0 && xx < W)
                visit(edge, bitmap.rowPixels(yy) + 4 * xx);
    };
    if (y >= 0 && y < H)
        row(0, y);
    // With y = 10 and h = 6 the bottom edge is row 14. In a bitmap 15 rows high the shadow rule
    // draws it, while the bevel rule does not, since row 15 is outside.
    const int bottom = y + h - 2;
    if (bottom >= 0 && bottom < H && (rule == EdgeRule::shadow || y + h - 1 < H))
        row(1, bottom);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. For a rectangle starting above the bitmap both rules draw the same rows, as the
    // loop below skips negative ones.
    const int first = rule == EdgeRule::bevel ? std::clamp(y, 0, std::max(H - 1, 0)) : y;
    auto column = [&](int edge, int xx) {
        for (int yy = first; yy <= y + h - 2; ++yy)
            if (yy >= 0 && yy < H)
                visit(edge, bitmap.rowPixels(yy) + 4 * xx);
    };
    if (x >= 0 && x < W)
        column(2, x);
    if (x + w - 1 >= 0 && x + w - 1 < W)
        column(3, x + w - 1);
}
} // namespace

void ovxBitmap::plotAntialiased(float x, float y, float red, float green, float blue, float weight)
{
    // The negated tests also reject NaN. Stopping before the last column and row ensures that the
    // right and lower neighbours exist.
    if (!isReady() || !(x >= 0.0f) || !(y >= 0.0f) || x >= width - 1 || y >= height - 1)
        return;
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    const float fx = x - x0;
    const float fy = y - y0;
    unsigned char* top = rowPixels(y0) + 4 * x0;
    unsigned char* below = rowPixels(y0 + 1) + 4 * x0;
    // The four shares add up to weight. At x = 2.25, y = 3 the pixel (2, 3) gets 0.75 of it, (3,
    // 3) gets 0.25 and the two below get none.
    blendPixel(top, red, green, blue, (1.0f - fx) * (1.0f - fy) * weight);
    blendPixel(below, red, green, blue, (1.0f - fx) * fy * weight);
    blendPixel(top + 4, red, green, blue, fx * (1.0f - fy) * weight);
    blendPixel(below + 4, red, green, blue, fx * fy * weight);
}

void ovxBitmap::drawLine(float x0, float y0, float x1, float y1, wxColour colour, float opacity)
{
    if (!isReady())
        return;
    // Non-finite ends draw nothing: their length would be no loop bound at all.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Finite ends can still overflow when their differences are squared, so the length needs its
    // own test.
    if (!std::isfinite(length))
        return;
    const float r = colour.Red(), g = colour.Green(), b = colour.Blue();
    if (length == 0.0f)
        return;   // one point of weight 0: nothing changes
    const float ux = dx / length;
    const float uy = dy / length;
    // The part of a step left after the whole ones; it weights the last point. A length of 10.4
    // gives points 0 to 9 full opacity and point 10 0.4 of it. At exactly 10 the last point has
    // weight 0, so a polyline's joint is not blended twice.
    const float frac = length - std::floor(length);
    // Points are taken at unit steps along the line. A line much longer than the bitmap (a blown-up
    // value on a graph) is walked only over the steps that can land inside.
    const double limit = 4.0 * (double(width) + double(height)) + 8.0;
    // A bitmap of 100 x 50 has a limit of 608 steps; within it n also fits an int.
    if (length <= limit)
    {
        const int n = static_cast<int>(length);
        float px = x0, py = y0;
        for (int i = 0; i <= n; ++i)
        {
            const float weight = i == n ? opacity * frac : opacity;
            // Stricter than the test in plotAntialiased: a point exactly on column 0 or row 0 is
            // left out too.
            if (px > 0.0f && px < width - 1 && py > 0.0f && py < height - 1)
                plotAntialiased(px, py, r, g, b, weight);
            px += ux;
            py += uy;
        }
        return;
    }
    // Steps i with the point inside the bitmap: solve 0 < x0 + i ux < W - 1 (and likewise y).
    const double n = std::floor(double(length));
    // The inclusive range of steps still to be walked, narrowed once for each axis. It is kept in
    // double because n can exceed what an int holds.
    double lo = 0.0, hi = n;
    auto limitTo = [&](double start, double step, double upper) {
        // A line parallel to an axis never changes that coordinate: it is inside for all steps or
        // for none, and hi = -1 then empties the loop.
        if (step == 0.0)
        {
            if (!(start > 0.0 && start < upper))
                hi = -1.0;
            return;
        }
        // The steps at which the line crosses the two bounds, swapped when it runs backwards. With
        // x0 = -1000, ux = 1 and width 100 they are 1000 and 1099. Rounding outwards keeps border
        // steps, and the test in the loop drops those that lie outside.
        double a = (0.0 - start) / step, c = (upper - start) / step;
        if (a > c)
            std::swap(a, c);
        lo = std::max(lo, std::floor(a));
        hi = std::min(hi, std::ceil(c));
    };
    limitTo(x0, ux, width - 1.0);
    limitTo(y0, uy, height - 1.0);
    for (double i = std::max(lo, 0.0); i <= hi; i += 1.0)
    {
        // Computed afresh from the start for each step, since the walk begins at lo and has no
        // running sum to continue.
        const float px = static_cast<float>(x0 + i * ux);
        const float py = static_cast<float>(y0 + i * uy);
        const float weight = i == n ? opacity * frac : opacity;
        if (px > 0.0f && px < width - 1 && py > 0.0f && py < height - 1)
            plotAntialiased(px, py, r, g, b, weight);
    }
}

void ovxBitmap::drawPolyline(int count, const ovxFloatPoint* points, wxColour colour, float opacity, int dx, int dy)
{
    if (count < 2 || points == nullptr)
    {
        OVX_TRACE(OVX_LOG_WARNING, "Need more than 1 point to draw a line. Duh.");
        return;
    }
    // The offset is added to both ends, so one set of points can be drawn at different places.
    for (int i = 1; i < count; ++i)
        drawLine(points[i - 1].x + dx, points[i - 1].y + dy, points[i].x + dx, points[i].y + dy, colour, opacity);
}

// Rows between yA and yB, in either order, are painted solid; yC and yD, also in either order, say
// how far the feathering reaches beyond them.
void ovxBitmap::drawVerticalSpan(wxColour colour, int x, float yA, float yB, float yC, float yD)
{
    if (!isReady() || x < 0 || x >= width || height <= 0)
        return;
    const float top = static_cast<float>(height - 1);
    // The negated test sends NaN to 0 along with negative values, so the casts below receive
    // numbers within the bitmap.
    auto clampY = [top](float v) { return !(v > 0.0f) ? 0.0f : (v > top ? top : v); };
    yA = clampY(yA);
    yB = clampY(yB);
    yC = clampY(yC);
    yD = clampY(yD);
    const float lo = std::min(yA, yB), hi = std::max(yA, yB);
    const float flo = std::min(yC, yD), fhi = std::max(yC, yD);
    // Only rows wholly inside the span are solid: 10.25 to 14.5 gives j = 11 and i = 14. A span
    // that falls between two rows, such as 10.25 to 10.75, returns below without any feathering.
    const int i = static_cast<int>(hi);
    const int j = static_cast<int>(std::ceil(lo));
    if (i < j)
        return;
    const float r = colour.Red(), g = colour.Green(), b = colour.Blue();
    auto pixel = [&](int row) { return rowPixels(row) + 4 * x; };
    for (int row = j; row <= i; ++row)
    {
        unsigned char* p = pixel(row);
        p[R] = colour.Red();
        p[G] = colour.Green();
        p[B] = colour.Blue();
    }
    // Lower end: a feathered run down to fhi, or one partly covered row.
    if (fhi > hi)
    {
        // With hi = 14.5 and fhi = 18.5 the step is 0.25: row 14 starts at weight 1, then rows 15,
        // 16 and 17 get 0.75, 0.5 and 0.25. Without a feather, row 15 gets the leftover 0.5.
        const float step = 1.0f / (fhi - hi);
        const int stop = static_cast<int>(fhi);
        float weight = 1.0f;
        for (int row = i; row < stop && row < height && weight > 0.0f; ++row, weight -= step)
            blendPixel(pixel(row), r, g, b, weight);
    }
    else if (hi - i > 0.0f && i + 1 < height)
        blendPixel(pixel(i + 1), r, g, b, hi - i);
    // Upper end, the mirror image.
    if (flo >= lo)
    {
        // With lo = 10.25 and j = 11, row 10 is covered by 0.75.
        if (j - lo > 0.0f && j - 1 >= 0)
            blendPixel(pixel(j - 1), r, g, b, j - lo);
    }
    else
    {
        const float step = 1.0f / (lo - flo);
        const int stop = static_cast<int>(flo);
        float weight = 1.0f;
        for (int row = j; row > stop && row >= 0 && weight > 0.0f; --row, weight -= step)
            blendPixel(pixel(row), r, g, b, weight);
    }
}

void ovxBitmap::getPixel(int x, int y, unsigned char& red, unsigned char& green, unsigned char& blue,
                         unsigned char& alpha) const
{
    // All four outputs are set even on failure, so a caller cannot tell a position outside from a
    // transparent black pixel.
    if (!m_bStore || x < 0 || y < 0 || x >= width || y >= height)
    {
        red = green = blue = alpha = 0;
        return;
    }
    const unsigned char* p = rowPixels(y) + 4 * x;
    red = p[R];
    green = p[G];
    blue = p[B];
    alpha = p[A];
}

void ovxBitmap::setPixel(int x, int y, unsigned char red, unsigned char green, unsigned char blue,
                         unsigned char alpha)
{
    if (!m_bStore || x < 0 || y < 0 || x >= width || y >= height)
        return;
    // Replaces the pixel outright, alpha included and without blending; setPixelColour is the one
    // that keeps alpha.
    unsigned char* p = rowPixels(y) + 4 * x;
    p[R] = red;
    p[G] = green;
    p[B] = blue;
    p[A] = alpha;
}

void ovxBitmap::addToPixel(int x, int y, wxColour colour, float amount)
{
    if (!m_bStore || x < 0 || y < 0 || x >= width || y >= height)
        return;
    unsigned char* p = rowPixels(y) + 4 * x;
    // The scaled colour is cut to a whole number before it is added: 100 x 0.5 adds 50. A negative
    // amount darkens.
    p[R] = clampByte(p[R] + static_cast<float>(truncInt(colour.Red() * amount)));
    p[G] = clampByte(p[G] + static_cast<float>(truncInt(colour.Green() * amount)));
    p[B] = clampByte(p[B] + static_cast<float>(truncInt(colour.Blue() * amount)));
}

void ovxBitmap::setPixelColour(int x, int y, wxColour colour)
{
    if (!isReady() || x < 0 || y < 0 || x >= width || y >= height)
        return;
    unsigned char* p = rowPixels(y) + 4 * x;
    p[R] = colour.Red();
    p[G] = colour.Green();
    p[B] = colour.Blue();
}

void ovxBitmap::drawBevel(const wxRect& rect, wxColour base, bool sunken)
{
    if (!isReady())
        return;
    wxColour light = addColours(base, wxColour(64, 64, 64), 1.0f);
    wxColour dark = addColours(base, wxColour(64, 64, 64), -1.0f);
    if (sunken)
        std::swap(light, dark);
    // Must match the first row walkEdges uses under the bevel rule, because n spreads the side
    // gradients from there. With y = -4 and height 20 it is row 0 and n is 16.
    const int first = std::clamp(rect.y, 0, std::max(height - 1, 0));
    const float n = static_cast<float>((rect.y + rect.height - 1) - first + 1);
    const float w = static_cast<float>(rect.width);
    // Indexed by walkEdges' edge numbers. Top and left fade from full strength towards half,
    // bottom and right grow from half towards full, so the contrast peaks at the top-left and
    // bottom-right corners. A width of 50 changes the weight by 0.01 a pixel.
    const float start[4] = {1.0f, 0.5f, 1.0f, 0.5f};
    const float step[4] = {-0.5f / w, 0.5f / w, -0.5f / n, 0.5f / n};
    float k[4] = {start[0], start[1], start[2], start[3]};
    // Blue, green, red, to match the byte order of a pixel, which the visitor indexes directly.
    const float base3[3] = {float(base.Blue()), float(base.Green()), float(base.Red())};
    const float lightC[3] = {float(light.Blue()), float(light.Green()), float(light.Red())};
    const float darkC[3] = {float(dark.Blue()), float(dark.Green()), float(dark.Red())};
    walkEdges(*this, rect, EdgeRule::bevel, [&](int edge, unsigned char* p) {
        const float* edgeColour = (edge == 0 || edge == 2) ? lightC : darkC;
        // The result mixes the base and edge colours alone; what was in the pixel before does not
        // show through.
        const float weight = k[edge];
        for (int c = 0; c < 3; ++c)
            p[c] = clampByte(base3[c] * (1.0f - weight) + edgeColour[c] * weight);
        k[edge] += step[edge];
    });
}

void ovxBitmap::drawShadow(const wxRect& rect, int amount)
{
    if (!isReady())
        return;
    // The added 1 keeps a rectangle of zero width or height from dividing by zero.
    const float w1 = static_cast<float>(rect.width + 1);
    const float h1 = static_cast<float>(rect.height + 1);
    const float step[4] = {-0.5f / w1, 0.5f / w1, -0.5f / h1, 0.5f / h1};
    float k[4] = {1.0f, 0.5f, 1.0f, 0.5f};
    walkEdges(*this, rect, EdgeRule::shadow, [&](int edge, unsigned char* p) {
        // An amount of 40 darkens the top edge by 40 at its start, easing towards 20, and lightens
        // the bottom from 20 towards 40. The top-left pixel belongs to both the top and left runs,
        // so it is darkened twice.
        const int t = truncInt(amount * k[edge]);
        const int signedT = (edge == 0 || edge == 2) ? -t : t;
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<unsigned char>(std::clamp(p[c] + signedT, 0, 255));
        k[edge] += step[edge];
    });
}

void ovxBitmap::drawFrame(const wxRect& rect, wxColour colour)
{
    if (!isReady())
        return;
    // The bevel rule applies, so the rectangle's last row stays free here as well.
    walkEdges(*this, rect, EdgeRule::bevel, [&](int, unsigned char* p) {
        p[R] = colour.Red();
        p[G] = colour.Green();
        p[B] = colour.Blue();
    });
}

void ovxBitmap::drawBorder(wxColour colour)
{
    if (!isReady())
        return;
    for (int y = 0; y < height; ++y)
    {
        unsigned char* row = rowPixels(y);
        // The first and last rows are painted across; the rows between get just their two end
        // pixels.
        const bool whole = y == 0 || y == height - 1;
        for (int x = 0; x < width; ++x)
        {
            if (!whole && x != 0 && x != width - 1)
                continue;
            unsigned char* p = row + 4 * x;
            p[R] = colour.Red();
            p[G] = colour.Green();
            p[B] = colour.Blue();
        }
    }
}

void ovxBitmap::shadeEdges(int depth, float topLeftAmount, float bottomRightAmount)
{
    if (!isReady() || depth <= 0)
        return;
    auto add = [](unsigned char* p, float amount) {
        for (int c = 0; c < 3; ++c)
            p[c] = clampByte(p[c] + amount);
    };
    // Stopping at half the height keeps the top and bottom bands from crossing in a low bitmap.
    for (int i = 0; i < depth && i < height / 2; ++i)
    {
        // The strength falls evenly inwards: depth 4 gives 1, 0.75, 0.5 and 0.25. Each ring starts
        // one pixel further in, which mitres the corners.
        const float f = 1.0f - static_cast<float>(i) / depth;
        for (int x = i; x <= width - 1 - i; ++x)
        {
            add(rowPixels(i) + 4 * x, topLeftAmount * f);
            add(rowPixels(height - 1 - i) + 4 * x, bottomRightAmount * f);
        }
    }
    for (int i = 0; i < depth && i < width / 2; ++i)
    {
        const float f = 1.0f - static_cast<float>(i) / depth;
        // The columns stop above the ring's bottom row, so bottom corners are shaded once. They do
        // include its top row, where the corner pixels receive both the row's and the column's
        // amount.
        for (int y = i; y <= height - 2 - i; ++y)
        {
            add(rowPixels(y) + 4 * i, topLeftAmount * f);
            add(rowPixels(y) + 4 * (width - 1 - i), bottomRightAmount * f);
        }
    }
}

void ovxBitmap::drawBevelOnDC(wxDC& dc, const wxRect& rect, bool sunken, wxColour base)
{
    // An invalid base colour draws nothing and leaves the dc's pen alone.
    if (!base.IsOk())
        return;
    wxColour light = addColours(base, wxColour(64, 64, 64), 1.0f);
    wxColour dark = addColours(base, wxColour(64, 64, 64), -1.0f);
    if (sunken)
        std::swap(light, dark);
    const wxPen lightPen(light, 1, wxPENSTYLE_SOLID);
    const wxPen darkPen(dark, 1, wxPENSTYLE_SOLID);
    // A copy, because GetPen returns a reference to the dc's current pen, which SetPen replaces.
    // It is put back at the end so that the caller's pen survives.
    const wxPen saved = dc.GetPen();
    const int x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    dc.SetPen(lightPen);
    dc.DrawLine(x, y, x + w - 1, y);
    dc.SetPen(darkPen);
    dc.DrawLine(x, y + h - 1, x + w - 1, y + h - 1);
    dc.DrawLine(x + w - 1, y, x + w - 1, y + h - 1);
    dc.SetPen(lightPen);
    dc.DrawLine(x, y, x, y + h - 1);
    dc.SetPen(saved);
}
