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

// Truncation toward zero, then clamped to 0..255. Non-finite values and values below 1 give 0,
// so no float-to-int conversion can leave the int range.
inline std::uint8_t clampByte(float v)
{
    if (!(v >= 1.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<std::uint8_t>(static_cast<int>(v));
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

// The alpha that a blend leaves: 255 (1 - (1 - as)(1 - ad)), each factor first, as written.
inline std::uint8_t combineAlpha(float sourceAlpha01, std::uint8_t destinationAlpha)
{
    const float a = 1.0f - sourceAlpha01;
    const float d = 1.0f - destinationAlpha / 255.0f;
    const float product = a * d;
    return clampByte(255.0f * (1.0f - product));
}
} // namespace ovxPixels
