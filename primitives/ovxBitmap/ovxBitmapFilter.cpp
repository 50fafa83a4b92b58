// Resampling and filters: this bitmap filled from a whole source by box averaging, nearest-pixel
// zoom (also turned a quarter left) or a box blur; and desaturation in place.
#include "ovxBitmap.h"

#include "ovxBitmapPixels.h"

#include <cmath>
#include <cstring>

using namespace ovxPixels;

// Four of the operations read a source bitmap and write into this one, whose size stays as it is;
// the fifth rewrites its own pixels. The source operations check both bitmaps first and return
// false before any pixel is written. After that they walk the destination row by row and work out
// which source pixels belong to each position, so scale follows from the two sizes or from a step
// between source positions. The two zooms share the helpers that choose that step and keep
// positions inside the source, while averaging and blurring clip their windows to it instead.
bool ovxBitmap::resampleFrom(const ovxBitmap* source)
{
    if (!checkSource(source) || !hasPixelAccess() || !source->hasPixelAccess() || width <= 0 || height <= 0)
        return false;
    // The factors are single precision, then used in double precision.
    const double a = static_cast<float>(source->height) / static_cast<float>(height);
    const double b = static_cast<float>(source->width) / static_cast<float>(width);
    for (int i = 0; i < height; ++i)
    {
        // The window is about as many source rows as one destination row stands for. With a = 4
        // and i = 1, rowBase is 4, rowFirst trunc(5 - 2) = 3 and rowLast 6, so four rows; at i = 0
        // rowFirst is -1 and the loop's clipping leaves rows 0..2. With a at 1 or below the window
        // is the single row rowBase.
        const int rowBase = truncInt(i * a);
        const int rowFirst = truncInt(rowBase + 1 - a / 2);
        const int rowLast = rowBase + truncInt(a / 2);
        unsigned char* d = rowPixels(i);
        for (int j = 0; j < width; ++j, d += 4)
        {
            const int columnBase = truncInt(j * b);
            const int columnFirst = truncInt(columnBase + 1 - b / 2);
            const int columnLast = columnBase + truncInt(b / 2);
            double sum[3] = {0.0, 0.0, 0.0};
            int count = 0;
            for (int y = std::max(rowFirst, 0); y <= rowLast && y < source->height; ++y)
            {
                const unsigned char* p = source->rowPixels(y);
                for (int x = std::max(columnFirst, 0); x <= columnLast && x < source->width; ++x)
                {
                    sum[0] += p[4 * x + B];
                    sum[1] += p[4 * x + G];
                    sum[2] += p[4 * x + R];
                    ++count;
                }
            }
            // Dividing by the pixels really summed keeps averages at the border from darkening; a
            // window without pixels gives black.
            for (int c = 0; c < 3; ++c)
                d[c] = count > 0 ? static_cast<unsigned char>(std::min(truncInt(sum[c] / count), 255)) : 0;
            // Source alpha takes no part: the result is opaque.
            d[A] = 255;
        }
    }
    return true;
}

namespace
{
// Source pixels to advance per destination pixel: zoom 2 gives 0.5, so source pixels are taken
// twice. A zoom of 0 or less, or NaN, fits the source by the larger ratio: 200 x 100 into 100 x
// 100 gives max(1, 2) = 2. The destination's sides must not be 0 here, which the callers check
// first.
float zoomStep(const ovxBitmap& source, const ovxBitmap& destination, float zoom)
{
    if (zoom > 0.0f)
        return 1.0f / zoom;
    return std::max(static_cast<float>(source.GetHeight()) / destination.GetHeight(),
                    static_cast<float>(source.GetWidth()) / destination.GetWidth());
}

// The source coordinate of a running position, kept inside 0..last.
int sourceIndex(float position, int last)
{
    return std::clamp(truncInt(position), 0, last);
}
} // namespace

bool ovxBitmap::zoomFrom(const ovxBitmap* source, float zoom)
{
    if (!checkSource(source) || !hasPixelAccess() || !source->hasPixelAccess() || width <= 0 || height <= 0)
        return false;
    const float step = zoomStep(*source, *this, zoom);
    float rowPosition = 0.0f;
    // Positions past the source's end repeat its last row or column, so the destination is filled
    // completely. Pixels are copied as whole 32-bit words, alpha included.
    for (int i = 0; i < height; ++i, rowPosition += step)
    {
        const std::uint32_t* p =
            reinterpret_cast<const std::uint32_t*>(source->rowPixels(sourceIndex(rowPosition, source->height - 1)));
        std::uint32_t* d = reinterpret_cast<std::uint32_t*>(rowPixels(i));
        float columnPosition = 0.0f;
        for (int j = 0; j < width; ++j, columnPosition += step)
            d[j] = p[sourceIndex(columnPosition, source->width - 1)];
    }
    return true;
}

bool ovxBitmap::zoomRotateLeftFrom(const ovxBitmap* source, float zoom)
{
    if (!checkSource(source) || !hasPixelAccess() || !source->hasPixelAccess() || width <= 0 || height <= 0)
        return false;
    const float step = zoomStep(*source, *this, zoom);
    // Destination rows walk the source columns from right to left, and destination columns walk
    // the source rows downwards. The source's top right pixel therefore lands at the top left.
    float columnPosition = static_cast<float>(source->width - 1);
    for (int i = 0; i < height; ++i, columnPosition -= step)
    {
        const int column = sourceIndex(columnPosition, source->width - 1);
        std::uint32_t* d = reinterpret_cast<std::uint32_t*>(rowPixels(i));
        float rowPosition = 0.0f;
        for (int j = 0; j < width; ++j, rowPosition += step)
        {
            // The source row changes with j, so its pointer is fetched for each pixel, while the
            // column stays fixed along a destination row.
            const std::uint32_t* p = reinterpret_cast<const std::uint32_t*>(
                source->rowPixels(sourceIndex(rowPosition, source->height - 1)));
            d[j] = p[column];
        }
    }
    return true;
}

bool ovxBitmap::boxBlurFrom(const ovxBitmap* source, int n)
{
    if (!checkSource(source) || source->width != width || source->height != height)
        return false;
    if (!hasPixelAccess() || !source->hasPixelAccess())
        return false;
    // With no window this bitmap keeps its pixels, and the call still counts as a success.
    if (n <= 0)
        return true;
    // Only the window's pixels that lie inside the source count.
    const int half = n / 2;
    for (int y = 0; y < height; ++y)
    {
        // An odd n centres the window: n = 3 covers y - 1..y + 1. An even n reaches one further
        // back than forward: n = 4 covers y - 2..y + 1.
        const int rowFirst = std::max(y - half, 0);
        const int rowLast = std::min(y - half + n - 1, height - 1);
        unsigned char* d = rowPixels(y);
        for (int x = 0; x < width; ++x, d += 4)
        {
            const int columnFirst = std::max(x - half, 0);
            const int columnLast = std::min(x - half + n - 1, width - 1);
            unsigned sum[4] = {0, 0, 0, 0};
            unsigned count = 0;
            for (int yy = rowFirst; yy <= rowLast; ++yy)
            {
                const unsigned char* p = source->rowPixels(yy) + 4 * columnFirst;
                for (int xx = columnFirst; xx <= columnLast; ++xx, p += 4)
                {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                    sum[3] += p[3];
                    ++count;
                }
            }
            if (count == 0)
                continue;
            // Alpha is averaged like the colours, and fractions are dropped.
            for (int c = 0; c < 4; ++c)
                d[c] = static_cast<unsigned char>(sum[c] / count);
        }
    }
    return true;
}

void ovxBitmap::desaturate(float amount)
{
    if (!isReady())
        return;
    // An amount of 1 leaves no saturation and 0 keeps it all; 0.25 turns a saturation of 0.8 into
    // 0.6. Hue and lightness are passed on as read.
    const float keep = 1.0f - amount;
    for (int y = 0; y < height; ++y)
    {
        unsigned char* p = rowPixels(y);
        for (int x = 0; x < width; ++x, p += 4)
        {
            float h, s, l;
            pixelToHsl(p, &h, &s, &l);
            hslToPixel(h, s * keep, l, 1.0f, p);
        }
    }
}
