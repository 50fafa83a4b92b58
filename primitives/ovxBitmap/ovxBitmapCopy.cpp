// Moving pixels: rectangle copies, a cross-fading copy, the linear-light relief overlay, column
// shifts, scaling by exactly two, and the rotations that draw a knob.
#include "ovxBitmap.h"

#include "ovxBitmapPixels.h"
#include "ovxPixelVector.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

using namespace ovxPixels;

namespace
{
// Copies a clipped span, all four bytes a pixel.
void copySpan(ovxBitmap& destination, const ovxBitmap& source, const Span& s)
{
    // The width is tested before the cast to size_t, where a negative count would turn into a huge
    // length. Rows go one at a time because each bitmap finds its row starts through its own
    // rowPixels.
    for (int r = 0; r < s.h && s.w > 0; ++r)
        std::memcpy(destination.rowPixels(s.y + r) + 4 * s.x, source.rowPixels(s.sy + r) + 4 * s.sx,
                    std::size_t(s.w) * 4);
}

// Entry i holds 1 / i and entry 0 holds 1. The table is zero until initReciprocals has run, so
// read it through reciprocals(), which fills it first.
float reciprocalTable[256];
std::once_flag reciprocalsFilled;
} // namespace

// Unlike copyRectRows, this refuses a source wider or taller than this bitmap, even when the
// requested rectangle itself would fit. A rectangle clipped to nothing still returns true: false
// reports a refused bitmap, not an empty copy.
bool ovxBitmap::copyRectFrom(const ovxBitmap* source, int x, int y, int w, int h, int sourceX, int sourceY)
{
    if (!checkSource(source) || source->width > width || source->height > height)
        return false;
    if (!hasPixelAccess() || !source->hasPixelAccess())
        return false;
    copySpan(*this, *source, clipRect(width, height, source->width, source->height, x, y, w, h, sourceX, sourceY));
    return true;
}

// The clipping never lets the rectangle reach outside the source, so a rectangle that ends at the
// source's last row or column is copied as well: a control flush with the edge of its panel's
// background must get its background.
bool ovxBitmap::copyRectRows(const ovxBitmap* source, int x, int y, int w, int h, int sourceX, int sourceY)
{
    // The two sizes are not compared here, so a source larger than the target is accepted; both
    // sizes go to clipRect, which yields the span to copy.
    if (!checkSource(source) || !hasPixelAccess() || !source->hasPixelAccess())
        return false;
    copySpan(*this, *source, clipRect(width, height, source->width, source->height, x, y, w, h, sourceX, sourceY));
    return true;
}

bool ovxBitmap::copyFrom(const ovxBitmap* source, int x, int y, int w, int h)
{
    return copyRectRows(source, x, y, w, h, 0, 0);
}

// An amount of 0 keeps the target's colour and 1 takes the source's. With target 100, source 200
// and amount 0.25 the result is 100 x 0.75 + 200 x 0.25 = 125.
bool ovxBitmap::crossfadeRectFrom(const ovxBitmap* source, int x, int y, int w, int h, int sourceX, int sourceY,
                                  float amount)
{
    if (!checkSource(source) || source->width > width || source->height > height)
        return false;
    if (!hasPixelAccess() || !source->hasPixelAccess())
        return false;
    const Span s = clipRect(width, height, source->width, source->height, x, y, w, h, sourceX, sourceY);
    const float keep = 1.0f - amount;
    for (int r = 0; r < s.h && s.w > 0; ++r)
    {
        unsigned char* d = rowPixels(s.y + r) + 4 * s.x;
        const unsigned char* p = source->rowPixels(s.sy + r) + 4 * s.sx;
        for (int c = 0; c < s.w; ++c, d += 4, p += 4)
        {
            // Alpha is not faded with the colour: it is taken whole from the source, even at
            // amount 0.
            d[B] = clampByte(d[B] * keep + p[B] * amount);
            d[G] = clampByte(d[G] * keep + p[G] * amount);
            d[R] = clampByte(d[R] * keep + p[R] * amount);
            d[A] = p[A];
        }
    }
    return true;
}

// A source byte of 127 is neutral and each step away from it moves the target by two: 137 adds 20,
// 0 takes away 254. The source's alpha does not weight the effect; it simply replaces the
// target's.
bool ovxBitmap::linearLightBlit(const ovxBitmap* source, int x, int y)
{
    if (!checkSource(source) || source->width > width || source->height > height)
        return false;
    if (!hasPixelAccess() || !source->hasPixelAccess())
        return false;
    // A negative origin becomes an offset into the source: x = -3 starts at source column 3 and
    // target column 0.
    int sx = 0, sy = 0;
    if (x < 0)
    {
        sx = -x;
        x = 0;
    }
    if (y < 0)
    {
        sy = -y;
        y = 0;
    }
    // Measured after the origin is corrected, so both limits count from the first visible pixel. A
    // source wholly outside gives a size of zero or less, the loop does not run, and the call
    // still returns true.
    const int w = std::min(source->width - sx, width - x);
    const int h = std::min(source->height - sy, height - y);
    for (int r = 0; r < h && w > 0; ++r)
    {
        unsigned char* d = rowPixels(y + r) + 4 * x;
        const unsigned char* p = source->rowPixels(sy + r) + 4 * sx;
        for (int c = 0; c < w; ++c, d += 4, p += 4)
        {
            d[B] = clampByte(d[B] + (p[B] - 127) * 2.0f);
            d[G] = clampByte(d[G] + (p[G] - 127) * 2.0f);
            d[R] = clampByte(d[R] + (p[R] - 127) * 2.0f);
            d[A] = p[A];
        }
    }
    return true;
}

// Positive n moves the picture left, negative n moves it right.
void ovxBitmap::shiftColumns(int n)
{
    if (n == 0 || !isReady())
        return;
    const int shift = n > 0 ? n : -n;
    // A shift of the full width or more leaves the bitmap as it was. The test also keeps width -
    // shift positive for the unsigned cast below.
    if (shift >= width)
        return;
    // With width 10 and n = 3, seven columns (28 bytes) move in each row and columns 7 to 9 keep
    // their pixels; with n = -3 it is columns 0 to 2. Both ranges lie in one row and can overlap,
    // hence memmove.
    const std::size_t moved = std::size_t(width - shift) * 4;
    for (int y = 0; y < height; ++y)
    {
        unsigned char* row = rowPixels(y);
        // The columns left free keep their old pixels.
        if (n > 0)
            std::memmove(row, row + 4 * shift, moved);
        else
            std::memmove(row + 4 * shift, row, moved);
    }
}

bool ovxBitmap::doubleFrom(const ovxBitmap* source)
{
    // The exact factor of two bounds the reads: the last target column, 2 x source width - 1,
    // halves to the source's last column, and rows work alike.
    if (!checkSource(source) || width != 2 * source->width || height != 2 * source->height)
        return false;
    if (!hasPixelAccess() || !source->hasPixelAccess())
        return false;
    for (int y = 0; y < height; ++y)
    {
        // A pixel moves as one 32-bit word, alpha included and without smoothing: target columns 6
        // and 7 both read source column 3.
        std::uint32_t* d = reinterpret_cast<std::uint32_t*>(rowPixels(y));
        const std::uint32_t* p = reinterpret_cast<const std::uint32_t*>(source->rowPixels(y / 2));
        for (int x = 0; x < width; ++x)
            d[x] = p[x / 2];
    }
    return true;
}

bool ovxBitmap::doubleFrom(ovxBitmapPtr source)
{
    // The local holds the pointer until the raw-pointer overload has returned, so it outlasts the
    // reading of the pixels.
    ovxBitmapPtr held = std::move(source);
    return doubleFrom(held.get());
}

namespace
{
// Every 2 x 2 block of the source reduced to one pixel: reduce(target pixel, the block's four
// pixels in the order (2x, 2y), (2x + 1, 2y), (2x, 2y + 1), (2x + 1, 2y + 1)).
template <typename tREDUCE>
void halveBlocks(ovxBitmap& target, const ovxBitmap& source, tREDUCE reduce)
{
    // The loop is driven by the target and reads source rows 2y and 2y + 1 unchecked, so callers
    // must pass halvable first.
    for (int y = 0; y < target.GetHeight(); ++y)
    {
        unsigned char* d = target.rowPixels(y);
        const unsigned char* p0 = source.rowPixels(2 * y);
        const unsigned char* p1 = source.rowPixels(2 * y + 1);
        for (int x = 0; x < target.GetWidth(); ++x, d += 4, p0 += 8, p1 += 8)
        {
            const unsigned char* block[4] = {p0, p0 + 4, p1, p1 + 4};
            reduce(d, block);
        }
    }
}
} // namespace

bool ovxBitmap::halvable(const ovxBitmap* source) const
{
    // Integer division accepts odd sources: one 5 pixels wide needs a target 2 wide, and its last
    // column is not read.
    return checkSource(source) && width == source->width / 2 && height == source->height / 2 && hasPixelAccess() &&
           source->hasPixelAccess();
}

bool ovxBitmap::halveFrom(const ovxBitmap* source)
{
    if (!halvable(source))
        return false;
    halveBlocks(*this, *source, [](unsigned char* d, const unsigned char* const* block) {
        // A plain mean, rounded down, of all four bytes, alpha among them: 10, 11, 11, 11 sum to
        // 43 and give 10. Colour is not weighted by alpha, so transparent pixels tint the result;
        // halveFromOpaque avoids that.
        for (int c = 0; c < 4; ++c)
            d[c] = static_cast<unsigned char>((block[0][c] + block[1][c] + block[2][c] + block[3][c]) >> 2);
    });
    return true;
}

bool ovxBitmap::halveFrom(ovxBitmapPtr source)
{
    ovxBitmapPtr held = std::move(source);
    return halveFrom(held.get());
}

bool ovxBitmap::halveFromOpaque(const ovxBitmap* source)
{
    if (!halvable(source))
        return false;
    // The colour is the mean of the block's most opaque pixels; a fully transparent block is black.
    halveBlocks(*this, *source, [](unsigned char* d, const unsigned char* const* block) {
        // Alphas 255, 255, 128, 0 become 1, 1, 0.5, 0 with maximum 1. The loop below zeroes the
        // last two, leaving the colour as the mean of the first two pixels.
        float a[4];
        float m = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            a[k] = static_cast<float>(block[k][A] / 255.0);
            m = std::max(m, a[k]);
        }
        float sum = 0.0f;
        for (float& ak : a)
        {
            if (ak < m)
                ak = 0.0f;
            sum += ak;
        }
        for (int c = 0; c < 3; ++c)
        {
            float weighted = 0.0f;
            for (int k = 0; k < 4; ++k)
                weighted += a[k] * block[k][c];
            // The sum is zero only when all four alphas are zero, and the test keeps that block
            // from dividing by zero.
            d[c] = sum != 0.0f ? clampByte(weighted / sum) : 0;
        }
        // Alpha still averages all four pixels, including those dropped from the colour: (255 +
        // 255 + 128 + 0) >> 2 = 159.
        d[A] = static_cast<unsigned char>((block[0][A] + block[1][A] + block[2][A] + block[3][A]) >> 2);
    });
    return true;
}

void ovxBitmap::initReciprocals()
{
    // call_once makes concurrent first callers wait until the table is complete, so none reads it
    // half filled.
    std::call_once(reciprocalsFilled, [] {
        reciprocalTable[0] = 1.0f;
        for (int i = 1; i < 256; ++i)
            reciprocalTable[i] = 1.0f / static_cast<float>(i);
    });
}

const float* ovxBitmap::reciprocals()
{
    initReciprocals();
    return reciprocalTable;
}

namespace
{
// The rotation's inner step for one target pixel whose source position is (sx, sy): the
// alpha-weighted bilinear sample of the source, its coverage, and the overlay over it.
struct RotationSample
{
    PixelVector colour;   // blue, green, red (the alpha lane is not used)
    float alpha;          // U / 255 x opacity
    // False when the position is too near the source's border or beyond it; colour and alpha are
    // then zero and the caller skips the pixel.
    bool inside;
};

inline RotationSample sampleRotated(const ovxBitmap& source, float sx, float sy, float opacity, const float* recip)
{
    RotationSample out{};
    // The two-pixel margin guarantees that column x0 + 1 and row y0 + 1 exist. NaN fails every
    // ordered comparison, so the self-comparisons catch it before the casts to int, which would be
    // undefined for it.
    if (sx < 2.0f || sy < 2.0f || sx >= source.GetWidth() - 2 || sy >= source.GetHeight() - 2 || !(sx == sx) ||
        !(sy == sy))
    {
        out.inside = false;
        return out;
    }
    out.inside = true;
    const int x0 = static_cast<int>(sx);
    const int y0 = static_cast<int>(sy);
    const float fx = sx - x0;
    const float fy = sy - y0;
    const unsigned char* top = source.rowPixels(y0) + 4 * x0;
    const unsigned char* below = source.rowPixels(y0 + 1) + 4 * x0;
    // The order is top left, bottom left, top right, bottom right; the weights below follow it, so
    // p1 pairs with fy and p2 with fx.
    const PixelVector p0 = PixelVector::ofBytes(top);
    const PixelVector p1 = PixelVector::ofBytes(below);
    const PixelVector p2 = PixelVector::ofBytes(top + 4);
    const PixelVector p3 = PixelVector::ofBytes(below + 4);
    // Bilinear weights, each times its pixel's alpha; the colour is their alpha-weighted mean.
    const float w0 = (1.0f - fx) * (1.0f - fy) * p0.alpha();
    const float w1 = (1.0f - fx) * fy * p1.alpha();
    const float w2 = fx * (1.0f - fy) * p2.alpha();
    const float w3 = fx * fy * p3.alpha();
    const float u = ((w0 + w1) + w2) + w3;
    // The table lookup replaces a division by u, using its whole part: u = 127.5 multiplies by 1 /
    // 127. Below 1 the index is 0 and the factor 1, so nothing divides by zero; the cap guards
    // against rounding past 255.
    const int index = std::min(static_cast<int>(u), 255);
    out.colour = (((p0 * w0 + p1 * w1) + p2 * w2) + p3 * w3) * recip[index];
    out.alpha = u / 255.0f * opacity;
    return out;
}

// Writes the composed pixel: image over the (possibly shadowed) target, overlay over the image.
inline void composeRotated(unsigned char* d, PixelVector target, const RotationSample& s,
                           const unsigned char* overlay)
{
    // The overlay's alpha is scaled by the image's, so the overlay fades out with the image:
    // overlay alpha 255 over a sample of alpha 0.4 gives z = 0.4.
    const float z = overlay[A] / 255.0f * s.alpha;
    const float keep = 1.0f - s.alpha;
    const PixelVector over = PixelVector::ofBytes(overlay);
    ((s.colour * s.alpha) * (1.0f - z) + over * z + target * keep).storeColour(d);
}
} // namespace

namespace
{
// The knob's rotation over every target pixel; with a shadow layer (and the pixel centres offset
// by half a source pixel) or without. The caller has made every check.
template <bool tSHADOW>
void rotateOnto(ovxBitmap& target, const ovxBitmap& source, const ovxBitmap& overlay, const ovxBitmap* shadow,
                float angle, float opacity)
{
    const float* recip = ovxBitmap::reciprocals();
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    // Mathematically 1; it evens out rounding in the computed sine and cosine.
    const float k = 1.0f / (c * c + s * s);
    const int width = target.GetWidth();
    const int height = target.GetHeight();
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    // The shadow's offset in target pixels, taken from the width for both directions: 4 for a
    // target 64 wide. It is subtracted before the turn, so the shadow falls right and down at any
    // angle.
    const float W16 = W * 0.0625f;
    const float centre = tSHADOW ? 0.5f : 0.0f;
    for (int i = 0; i < height; ++i)
    {
        unsigned char* d = target.rowPixels(i);
        const unsigned char* ov = overlay.rowPixels(i);
        const float v = 2.0f * i + centre;
        const float fi = static_cast<float>(i);
        for (int j = 0; j < width; ++j, d += 4, ov += 4)
        {
            const float u = 2.0f * j + centre;
            // W and H are half the source's size, so for a square target they mark its middle, the
            // pivot. At angle 0 this reduces to u - 0.5: column 10 samples source column 20 with a
            // shadow and 19.5 without.
            const float sx = k * ((u + (c - 1.0f) * W) * c + (v + (s - 1.0f) * H) * s) - 0.5f;
            const float sy = (W - u) * s + (H - 0.5f) + (v - (H - W) * s - H) * c;
            const RotationSample sample = sampleRotated(source, sx, sy, opacity, recip);
            // Pixels the image does not reach stay untouched, which means they get no shadow
            // either.
            if (!sample.inside)
                continue;
            PixelVector under = PixelVector::ofBytes(d);
            if (tSHADOW)
            {
                const float fj = static_cast<float>(j);
                // The shadow layer is in target scale and read at one pixel without interpolation.
                // At angle 0, X is j - W16.
                const int X =
                    truncInt(k * ((fj + 0.5f * (c - 1.0f) * W - W16) * c + (fi + 0.5f * (s - 1.0f) * H - W16) * s));
                const int Y = truncInt((W * 0.5f + W16 - fj) * s +
                                       (fi - ((H * 0.5f - W * 0.5f) * s + H * 0.5f) - W16) * c + H * 0.5f);
                if (X >= 0 && X < width && Y >= 0 && Y < height)
                {
                    const unsigned char* sh = shadow->rowPixels(Y) + 4 * X;
                    const float a = sh[A] / 255.0f * opacity;
                    under = under * (1.0f - a) + PixelVector::ofBytes(sh) * a;
                }
            }
            composeRotated(d, under, sample, ov);
        }
    }
}

// The layers a rotation reads at target positions must cover the target.
bool covers(const ovxBitmap* layer, const ovxBitmap& target)
{
    // Layers larger than the target are accepted; they are read from their top-left corner.
    return layer != nullptr && layer->IsOk() && layer->hasPixelAccess() && layer->GetWidth() >= target.GetWidth() &&
           layer->GetHeight() >= target.GetHeight();
}
} // namespace

bool ovxBitmap::drawRotated(const ovxBitmap* source, const ovxBitmap* overlay, const ovxBitmap* shadow, float angle,
                            float opacity)
{
    if (shadow == nullptr)
        return drawRotatedNoShadow(source, overlay, angle, opacity);
    // Half the source, rounded down, must equal the target, because the position formulas take
    // target coordinates times two.
    if (!checkSource(source) || source->width / 2 != width || source->height / 2 != height)
        return false;
    if (!hasPixelAccess() || !source->hasPixelAccess() || !covers(overlay, *this) || !covers(shadow, *this))
        return false;
    rotateOnto<true>(*this, *source, *overlay, shadow, angle, opacity);
    return true;
}

bool ovxBitmap::drawRotated(ovxBitmapPtr source, ovxBitmapPtr overlay, ovxBitmapPtr shadow, float angle,
                            float opacity)
{
    ovxBitmapPtr heldSource = std::move(source);
    ovxBitmapPtr heldOverlay = std::move(overlay);
    ovxBitmapPtr heldShadow = std::move(shadow);
    return drawRotated(heldSource.get(), heldOverlay.get(), heldShadow.get(), angle, opacity);
}

bool ovxBitmap::drawRotatedNoShadow(const ovxBitmap* source, const ovxBitmap* overlay, float angle, float opacity)
{
    if (!checkSource(source) || source->width / 2 != width || source->height / 2 != height)
        return false;
    if (!hasPixelAccess() || !source->hasPixelAccess() || !covers(overlay, *this))
        return false;
    rotateOnto<false>(*this, *source, *overlay, nullptr, angle, opacity);
    return true;
}

bool ovxBitmap::rotateFrom(const ovxBitmap* source, float angle)
{
    if (!checkSource(source) || source->width / 2 != width || source->height / 2 != height)
        return false;
    if (!hasPixelAccess() || !source->hasPixelAccess())
        return false;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float k = 1.0f / (c * c + s * s);
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    const float sw = static_cast<float>(source->width);
    const float sh = static_cast<float>(source->height);
    for (int i = 0; i < height; ++i)
    {
        unsigned char* d = rowPixels(i);
        const float fi = static_cast<float>(i);
        for (int j = 0; j < width; ++j, d += 4)
        {
            const float fj = static_cast<float>(j);
            // Pixel centres are used here: at angle 0 target column 10 samples source column 21,
            // so results differ slightly in position from rotateOnto.
            const float sx = 2.0f * k * ((((c - 1.0f) * W / 2.0f) + fj + 0.5f) * c + (((s - 1.0f) * H / 2.0f) + fi + 0.5f) * s);
            const float sy = 2.0f * ((W / 2.0f - fj - 0.5f) * s + H / 2.0f + (fi + 0.5f - (H / 2.0f - W / 2.0f) * s - H / 2.0f) * c);
            // The first two tests are negated so that NaN also fails them and is skipped before
            // the casts.
            if (!(sx >= 2.0f) || !(sy >= 2.0f) || sx >= sw - 2.0f || sy >= sh - 2.0f)
                continue;
            const int x0 = static_cast<int>(sx);
            const int y0 = static_cast<int>(sy);
            const float fx = sx - x0;
            const float fy = sy - y0;
            const unsigned char* top = source->rowPixels(y0) + 4 * x0;
            const unsigned char* below = source->rowPixels(y0 + 1) + 4 * x0;
            const unsigned char* px[4] = {top, below, top + 4, below + 4};
            const float w[4] = {(1.0f - fx) * (1.0f - fy), (1.0f - fx) * fy, fx * (1.0f - fy), fx * fy};
            float coverage = 0.0f;
            for (int q = 0; q < 4; ++q)
                coverage += w[q] * px[q][A];
            // Colour is blended by plain bilinear weights and then by coverage, without the alpha
            // weighting sampleRotated uses. Four opaque pixels give J = 1 and replace the target's
            // colour; four transparent ones leave it. Target alpha stays.
            const float J = coverage / 255.0f;
            for (int ch = 0; ch < 3; ++ch)
            {
                float sum = 0.0f;
                for (int q = 0; q < 4; ++q)
                    sum += w[q] * px[q][ch];
                d[ch] = clampByte(sum * J + d[ch] * (1.0f - J));
            }
        }
    }
    return true;
}
