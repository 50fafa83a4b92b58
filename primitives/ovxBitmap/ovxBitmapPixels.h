#pragma once
// Helpers shared by the pixel code: the operations of ovxBitmap and the controls that compose pixels.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ovxPixels
{
// Byte offsets inside a pixel.
constexpr int B = 0;
constexpr int G = 1;
constexpr int R = 2;
constexpr int A = 3;

// Truncation toward zero, then clamped to 0..255 (the same as clamping first). Written without
// branches, so that the compiler can use min and max instructions: max(0, v) turns NaN into 0, and
// no float-to-int conversion can leave the int range.
inline std::uint8_t clampByte(float v)
{
    const float low = std::max(0.0f, v);
    const float both = std::min(255.0f, low);
    return static_cast<std::uint8_t>(static_cast<int>(both));
}

// trunc() of a float into an int, saturating outside the int range (NaN gives 0).
inline int truncInt(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return 2147483520;
    if (v <= -2147483520.0f)
        return -2147483520;
    return static_cast<int>(v);
}

inline int truncInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483647.0)
        return -2147483647;
    return static_cast<int>(v);
}

// The rectangle one blit covers after clipping.
struct Span
{
    int x, y, w, h;   // in the destination
    int sx, sy;       // origin in the (first) source
    int bx, by;       // origin in the second source (two-source blits)
    bool empty() const { return w <= 0 || h <= 0; }
};

// Two sources moved and clipped together; the size is limited by source B, then by source A.
inline Span clipTwo(int dstW, int dstH, int aW, int aH, int bW, int bH, int x, int y, int w, int h, int ax,
                    int ay, int bx, int by)
{
    Span s{x, y, w, h, ax, ay, bx, by};
    if (s.x < 0)
    {
        s.sx -= s.x;
        s.bx -= s.x;
        s.w += s.x;
        s.x = 0;
    }
    if (s.y < 0)
    {
        s.sy -= s.y;
        s.by -= s.y;
        s.h += s.y;
        s.y = 0;
    }
    if (s.y + s.h >= dstH)
        s.h = dstH - s.y;
    if (s.x + s.w >= dstW)
        s.w = dstW - s.x;
    s.sx = std::max(s.sx, 0);
    s.sy = std::max(s.sy, 0);
    s.bx = std::max(s.bx, 0);
    s.by = std::max(s.by, 0);
    s.w = std::min(s.w, bW - s.bx);
    s.h = std::min(s.h, bH - s.by);
    s.w = std::min(s.w, aW - s.sx);
    s.h = std::min(s.h, aH - s.sy);
    return s;
}

// A source rectangle (w x h from sx, sy) at (x, y); never reaches outside the source. A whole
// source is the rectangle (0, 0, srcW, srcH).
inline Span clipRect(int dstW, int dstH, int srcW, int srcH, int x, int y, int w, int h, int sx, int sy)
{
    return clipTwo(dstW, dstH, srcW, srcH, srcW, srcH, x, y, w, h, sx, sy, sx, sy);
}

// Byte-indexed values that the blends would otherwise divide for at every pixel; each entry is the
// very float the expression gives, so the results are the same to the bit.
struct ByteTables
{
    float over255[256];    // k / 255
    float oneMinus[256];   // 1 - k / 255
};

inline const ByteTables& byteTables()
{
    static const ByteTables tables = [] {
        ByteTables t{};
        for (int k = 0; k < 256; ++k)
        {
            t.over255[k] = static_cast<float>(k) / 255.0f;
            t.oneMinus[k] = 1.0f - static_cast<float>(k) / 255.0f;
        }
        return t;
    }();
    return tables;
}

// (opacity x k) / 255 for every byte k, for one opacity at a time; the last one is kept, since
// text and layers are drawn glyph by glyph at one opacity. GUI thread (one table per thread).
inline const float* opacityWeights(float opacity)
{
    thread_local float weights[256];
    thread_local float lastOpacity = -1.0f;
    thread_local bool filled = false;
    if (!filled || !(opacity == lastOpacity))
    {
        for (int k = 0; k < 256; ++k)
            weights[k] = opacity * static_cast<float>(k) / 255.0f;
        lastOpacity = opacity;
        filled = true;
    }
    return weights;
}

// The alpha that a blend leaves: 255 (1 - (1 - as)(1 - ad)), each factor first, as written; the
// caller gives 1 - as.
inline std::uint8_t combineAlpha(float oneMinusSource, std::uint8_t destinationAlpha, const ByteTables& t)
{
    const float product = oneMinusSource * t.oneMinus[destinationAlpha];
    return clampByte(255.0f * (1.0f - product));
}
} // namespace ovxPixels
