// Colour and fill operations: pixels change colour without moving. Also the program's own
// hue/saturation/lightness and the static colour helpers the controls derive their colours with.
#include "ovxBitmap.h"

#include "ovxBitmapPixels.h"
#include "ovxTrace.h"

#include <cmath>

using namespace ovxPixels;

namespace
{
// Applies op(pixel) to every pixel of a ready bitmap.
template <typename tOP>
void eachPixel(ovxBitmap& bitmap, tOP op)
{
    // Makes no readiness check of its own; callers must have made it, since rowPixels is used
    // straight away.
    for (int y = 0; y < bitmap.GetHeight(); ++y)
    {
        unsigned char* p = bitmap.rowPixels(y);
        for (int x = 0; x < bitmap.GetWidth(); ++x, p += 4)
            op(p);
    }
}

float clamp01(float v)
{
    // Written as a negated comparison so that NaN, for which v > 0 is false, also becomes 0. A
    // plain v <= 0 would let it through.
    if (!(v > 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}
} // namespace

void ovxBitmap::fill(wxColour colour, bool opaque)
{
    if (!isReady())
        return;
    const unsigned char b = colour.Blue(), g = colour.Green(), r = colour.Red();
    eachPixel(*this, [&](unsigned char* p) {
        p[B] = b;
        p[G] = g;
        p[R] = r;
        // When not opaque, the existing alpha stays, so the shape is recoloured and not filled in.
        if (opaque)
            p[A] = 255;
    });
}

void ovxBitmap::clear()
{
    if (!isReady())
        return;
    eachPixel(*this, [](unsigned char* p) { p[B] = p[G] = p[R] = p[A] = 0; });
}

void ovxBitmap::fillRectOpaque(wxColour colour, const wxRect& rect)
{
    if (!isReady())
        return;
    // Both ends are limited to the bitmap, so a rectangle wholly outside collapses to equal start
    // and end and the loops do nothing.
    const int x0 = std::clamp(rect.x, 0, width);
    const int x1 = std::clamp(rect.x + rect.width - 1, 0, width);
    const int y0 = std::clamp(rect.y, 0, height);
    const int y1 = std::clamp(rect.y + rect.height - 1, 0, height);
    for (int y = y0; y < y1; ++y)
    {
        unsigned char* p = rowPixels(y) + 4 * x0;
        for (int x = x0; x < x1; ++x, p += 4)
        {
            p[B] = colour.Blue();
            p[G] = colour.Green();
            p[R] = colour.Red();
            p[A] = 255;
        }
    }
}

// Fills colour and leaves alpha as it was. x1 and y1 are exclusive, and a clip edge of -1 means no
// limit on that side.
void ovxBitmap::fillRect(wxColour colour, int x0, int y0, int x1, int y1, int clipLeft, int clipTop, int clipRight,
                         int clipBottom)
{
    if (!isReady())
        return;
    int w = x1 - x0;
    int h = y1 - y0;
    // Cutting off the part left of 0 leaves x1 columns: from -5 to 10 becomes 10 columns starting
    // at 0.
    if (x0 < 0)
    {
        w = x1;
        x0 = 0;
    }
    if (y0 < 0)
    {
        h = y1;
        y0 = 0;
    }
    if (y0 + h >= height)
        h = height - y0;
    // In a bitmap 100 wide, 90 to 130 is cut from 40 columns to 10. A start beyond the right edge
    // makes w negative, which the test below catches.
    if (x0 + w >= width)
        w = width - x0;
    w = std::min(w, width);
    h = std::min(h, height);
    if (w <= 0 || h <= 0)
        return;
    // Clip edges can shrink the rectangle but never widen it: the further-in of the two wins.
    const int left = (clipLeft != -1 && clipLeft > x0) ? clipLeft : x0;
    const int top = (clipTop != -1 && clipTop > y0) ? clipTop : y0;
    int right = x0 + w;
    // The -1 test matters on this side: -1 is less than right, so taken as a real edge it would
    // empty the rectangle.
    if (clipRight != -1 && clipRight < right)
        right = clipRight;
    int bottom = y0 + h;
    if (clipBottom != -1 && clipBottom < bottom)
        bottom = clipBottom;
    for (int y = top; y < bottom; ++y)
    {
        unsigned char* p = rowPixels(y) + 4 * left;
        for (int x = left; x < right; ++x, p += 4)
        {
            p[B] = colour.Blue();
            p[G] = colour.Green();
            p[R] = colour.Red();
        }
    }
}

// Fades outwards from the top-left corner, pixel (0, 0): alpha is full there and reaches 0 at a
// distance equal to the shorter side. The colour is the same throughout.
void ovxBitmap::fillRadialFade(wxColour colour)
{
    if (!isReady())
        return;
    const float m = static_cast<float>(std::min(width, height));
    for (int y = 0; y < height; ++y)
    {
        unsigned char* p = rowPixels(y);
        for (int x = 0; x < width; ++x, p += 4)
        {
            // Clamped because pixels beyond the shorter side would give more than 1. In a 100 x 50
            // bitmap, pixel (25, 0) gives 0.5, so 127.5 goes to clampByte as alpha.
            const float d = clamp01(std::sqrt(static_cast<float>(x * x + y * y)) / m);
            p[B] = colour.Blue();
            p[G] = colour.Green();
            p[R] = colour.Red();
            p[A] = clampByte((1.0f - d) * 255.0f);
        }
    }
}

void ovxBitmap::setAlpha(float level)
{
    if (!isReady())
        return;
    // level is a fraction, with 1 meaning opaque; it is converted once and then written to each
    // pixel.
    const unsigned char a = clampByte(level * 255.0f);
    eachPixel(*this, [a](unsigned char* p) { p[A] = a; });
}

void ovxBitmap::scaleAlpha(float factor)
{
    if (!isReady())
        return;
    eachPixel(*this, [factor](unsigned char* p) { p[A] = clampByte(p[A] * factor); });
}

void ovxBitmap::scaleChannels(float red, float green, float blue, float alpha)
{
    if (!isReady())
        return;
    eachPixel(*this, [=](unsigned char* p) {
        p[B] = clampByte(p[B] * blue);
        p[G] = clampByte(p[G] * green);
        p[R] = clampByte(p[R] * red);
        p[A] = clampByte(p[A] * alpha);
    });
}

// Alpha is left alone, so the outline stays and a second call restores the colours.
bool ovxBitmap::invert()
{
    if (!hasPixelAccess())
        return false;
    eachPixel(*this, [](unsigned char* p) {
        p[B] = static_cast<unsigned char>(255 - p[B]);
        p[G] = static_cast<unsigned char>(255 - p[G]);
        p[R] = static_cast<unsigned char>(255 - p[R]);
    });
    return true;
}

void ovxBitmap::unpremultiply()
{
    if (!isReady())
        return;
    eachPixel(*this, [](unsigned char* p) {
        // A pixel with alpha 0 has no recoverable colour and would divide by zero, so its bytes
        // are kept. At alpha 51 the factor is 5, turning 20 into 100; a colour byte above its
        // alpha would pass 255 and is left to clampByte.
        const float k = p[A] != 0 ? static_cast<float>(255.0 / p[A]) : 1.0f;
        p[B] = clampByte(p[B] * k);
        p[G] = clampByte(p[G] * k);
        p[R] = clampByte(p[R] * k);
    });
}

void ovxBitmap::flattenOnColour(wxColour background)
{
    if (!isReady())
        return;
    OVX_TRACE(OVX_LOG_VERBOSE, "Background color is %d %d %d", background.Red(), background.Green(),
              background.Blue());
    const float bb = background.Blue(), bg = background.Green(), br = background.Red();
    eachPixel(*this, [=](unsigned char* p) {
        // At alpha 51 x is 0.2, so 200 over a background of 100 gives 80 + 40 = 120. The alpha is
        // read here before being overwritten with 255 below.
        const float x = p[A] / 255.0f;
        const float rest = 1.0f - x;
        p[B] = clampByte(rest * bb + p[B] * x);
        p[G] = clampByte(rest * bg + p[G] * x);
        p[R] = clampByte(rest * br + p[R] * x);
        p[A] = 255;
    });
}

bool ovxBitmap::modifyHsl(float hueOffset, float saturationOffset, float lightnessOffset, float scale)
{
    if (!isReady())
        return false;
    eachPixel(*this, [=](unsigned char* p) {
        float h, s, l;
        // The offsets may push values out of range: hslToPixel wraps the hue and clamps the other
        // two. It writes three bytes, so the pixel's alpha survives.
        pixelToHsl(p, &h, &s, &l);
        hslToPixel(h + hueOffset, s + saturationOffset, l + lightnessOffset, scale, p);
    });
    return true;
}

void ovxBitmap::toRelief(float contrast)
{
    // Positive sizes are required because the means are divided by the pixel count.
    if (!hasPixelAccess() || !IsOk() || width <= 0 || height <= 0)
        return;
    float sumR = 0.0f, sumG = 0.0f, sumB = 0.0f;
    eachPixel(*this, [&](unsigned char* p) {
        sumR += p[R];
        sumG += p[G];
        sumB += p[B];
    });
    const float count = static_cast<float>(width * height);
    const float meanR = sumR / count, meanG = sumG / count, meanB = sumB / count;
    // A second pass, as the means need the whole bitmap first. The average of each channel lands
    // on 127, the value reliefBlit treats as no change: with mean 90 and contrast 2, a byte of 110
    // becomes 167.
    eachPixel(*this, [=](unsigned char* p) {
        p[B] = clampByte((p[B] - meanB) * contrast + 127.0f);
        p[G] = clampByte((p[G] - meanG) * contrast + 127.0f);
        p[R] = clampByte((p[R] - meanR) * contrast + 127.0f);
    });
}

void ovxBitmap::reliefBlit(const ovxBitmap* relief)
{
    // Sizes must match exactly because both are walked with the same coordinates; a mismatch draws
    // nothing and is not reported.
    if (relief == nullptr || !isReady() || !relief->isReady() || relief->width != width || relief->height != height)
        return;
    for (int y = 0; y < height; ++y)
    {
        unsigned char* p = rowPixels(y);
        const unsigned char* q = relief->rowPixels(y);
        for (int x = 0; x < width; ++x, p += 4, q += 4)
        {
            // The relief's alpha sets its strength. A relief byte of 167 adds 40 at alpha 255 and
            // 8 at alpha 51, while 127 adds nothing. The destination alpha is untouched.
            const float k = static_cast<float>(q[A] / 255.0);
            p[B] = clampByte(p[B] + (q[B] - 127) * k);
            p[G] = clampByte(p[G] + (q[G] - 127) * k);
            p[R] = clampByte(p[R] + (q[R] - 127) * k);
        }
    }
}

wxColour ovxBitmap::getAverageColour(int x, int y, int radius)
{
    if (!hasPixelAccess())
        return wxColour(255, 0, 255);
    // A radius below 2 is not averaged: the single pixel is returned.
    if (radius < 2)
    {
        // The caller keeps (x, y) inside; outside it reads black rather than past the store.
        unsigned char r, g, b, a;
        getPixel(x, y, r, g, b, a);
        return wxColour(r, g, b);
    }
    float sumR = 0.0f, sumG = 0.0f, sumB = 0.0f, weights = 0.0f;
    for (int yy = y - radius; yy <= y + radius; ++yy)
    {
        if (yy < 0 || yy >= height)
            continue;
        for (int xx = x - radius; xx <= x + radius; ++xx)
        {
            if (xx < 0 || xx >= width)
                continue;
            // Neighbours count one eighth each. At radius 2 inside the bitmap, 24 of them add up
            // to 3 against 1 for the centre, which thus makes up a quarter of the result.
            const float w = (xx == x && yy == y) ? 1.0f : 0.125f;
            const unsigned char* p = rowPixels(yy) + 4 * xx;
            sumR += p[R] * w;
            sumG += p[G] * w;
            sumB += p[B] * w;
            // Summed for the pixels actually read, so the average stays correct at edges: in the
            // corner, radius 2 reads 9 pixels and divides by 2.
            weights += w;
        }
    }
    // The whole window lay outside the bitmap; without this the division would be by zero.
    if (weights == 0.0f)
        return wxColour(0, 0, 0);
    return wxColour(clampByte(sumR / weights), clampByte(sumG / weights), clampByte(sumB / weights));
}

// ---- static colour helpers ----

wxColour ovxBitmap::mixColours(wxColour a, wxColour b, float x)
{
    // x is the share of a: 1 gives a, 0 gives b. The three-argument wxColour makes the result
    // opaque whatever alpha the inputs had.
    const float rest = 1.0f - x;
    return wxColour(clampByte(a.Red() * x + b.Red() * rest), clampByte(a.Green() * x + b.Green() * rest),
                    clampByte(a.Blue() * x + b.Blue() * rest));
}

wxColour ovxBitmap::addColours(wxColour a, wxColour b, float x)
{
    // a keeps its full value, so the sum can pass 255 and a negative x subtracts b; clampByte
    // receives the raw result.
    return wxColour(clampByte(a.Red() + b.Red() * x), clampByte(a.Green() + b.Green() * x),
                    clampByte(a.Blue() + b.Blue() * x));
}

void ovxBitmap::colourToHsl(wxColour colour, float* h, float* s, float* l)
{
    unsigned char pixel[4] = {};
    pixel[R] = colour.Red();
    pixel[G] = colour.Green();
    pixel[B] = colour.Blue();
    pixelToHsl(pixel, h, s, l);
}

wxColour ovxBitmap::hslToColour(float h, float s, float l, float scale)
{
    unsigned char pixel[4] = {};
    hslToPixel(h, s, l, scale, pixel);
    return wxColour(pixel[R], pixel[G], pixel[B]);
}

// Saturation is (max - min) / max and lightness is max / (1 + saturation), so pure red has
// lightness 0.5 and white 1. These are not the textbook HSL formulas; hslToPixel undoes exactly
// these, so change the two together.
void ovxBitmap::pixelToHsl(const unsigned char* pixel, float* h, float* s, float* l)
{
    const float r = pixel[R] / 255.0f;
    const float g = pixel[G] / 255.0f;
    const float b = pixel[B] / 255.0f;
    const float max = std::max(r, std::max(g, b));
    const float min = std::min(r, std::min(g, b));
    // Black would divide by zero below, so it gets fixed values.
    if (max == 0.0f)
    {
        *h = 0.0f;
        *s = 1.0f;
        *l = 0.0f;
        return;
    }
    const float sat = (max - min) / max;
    float hue = 0.0f;
    // A grey has no hue and d would be 0, so hue stays 0.
    if (sat != 0.0f)
    {
        const float d = max - min;
        const float rc = (max - r) / d;
        const float gc = (max - g) / d;
        const float bc = (max - b) / d;
        float sector;
        // Exact comparison is sound because max and min are copies of these very values. For (200,
        // 100, 50) red is the maximum and blue the minimum, so the sector is 1 - 100 / 150 = 0.333
        // and the hue 0.056. Pure red comes out as 6, hue 1.
        if (r == max)
            sector = g == min ? 5.0f + bc : 1.0f - gc;
        else if (g == max)
            sector = b == min ? 1.0f + rc : 3.0f - bc;
        else
            sector = r == min ? 3.0f + gc : 5.0f - rc;
        hue = sector / 6.0f;
    }
    *h = hue;
    *s = sat;
    *l = max / (1.0f + sat);
}

void ovxBitmap::hslToPixel(float h, float s, float l, float scale, unsigned char* pixel)
{
    // NaN or infinity could not be wrapped, and converting it to int below would be undefined.
    if (!std::isfinite(h))
    {
        pixel[R] = pixel[G] = pixel[B] = 0;
        return;
    }
    // Whole turns removed at once: the same result as subtracting (adding) 1 while above 1 (below 0).
    if (h > 1.0f)
        h -= std::ceil(h - 1.0f);
    else if (h < 0.0f)
        h += std::ceil(-h);
    // Here h lies within 0 to 1, both included: 1.25 has become 0.25, and -0.25 has become 0.75.
    const float h6 = h * 6.0f;
    const int sector = static_cast<int>(h6);
    const float f = h6 - static_cast<float>(sector);
    const float sc = clamp01(s);
    // Recovers the largest channel by reversing max / (1 + s). It can exceed 1, as with l = 0.9
    // and s = 0.5 giving 1.35; the excess is left to clampByte.
    const float v = clamp01(l) * (1.0f + sc);
    // p is the smallest channel; q falls from v to p across a sector and t rises from p to v. For
    // (200, 100, 50), s is 0.75 and f 0.333, so t is half of v and green returns to 100.
    const float p = (1.0f - sc) * v;
    const float q = (1.0f - sc * f) * v;
    const float t = (1.0f - sc * (1.0f - f)) * v;
    float r, g, b;
    switch (sector)
    {
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    case 5:
        r = v, g = p, b = q;
        break;
    // Hue exactly 1 gives sector 6 with f = 0, hence t = p, which is the same red as hue 0.
    default:   // 0 and 6
        r = v, g = t, b = p;
        break;
    }
    // scale acts on the finished channels, so it brightens or darkens without entering the
    // conversion.
    pixel[R] = clampByte(r * 255.0f * scale);
    pixel[G] = clampByte(g * 255.0f * scale);
    pixel[B] = clampByte(b * 255.0f * scale);
}

namespace
{
wxColour shifted(wxColour colour, float hueBy, float saturationBy, float lightnessBy)
{
    float h, s, l;
    ovxBitmap::colourToHsl(colour, &h, &s, &l);
    return ovxBitmap::hslToColour(h + hueBy, s + saturationBy, l + lightnessBy, 1.0f);
}
} // namespace

wxColour ovxBitmap::shiftHue(wxColour colour, float amount)
{
    // The amount is in whole turns: 0.5 gives the opposite hue, 1 comes back to the start.
    return shifted(colour, amount, 0.0f, 0.0f);
}

wxColour ovxBitmap::shiftSaturation(wxColour colour, float amount)
{
    // Lightness is held, so the largest channel moves too: grey 128 raised by 0.5 becomes 192 red
    // with 96 green and blue, its hue being 0.
    return shifted(colour, 0.0f, amount, 0.0f);
}

wxColour ovxBitmap::shiftLightness(wxColour colour, float amount)
{
    // Hue and saturation are held, so the channels grow or shrink in proportion until clamping
    // sets in.
    return shifted(colour, 0.0f, 0.0f, amount);
}
