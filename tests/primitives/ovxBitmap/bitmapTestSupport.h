// Small helpers for the pixel tests: bitmaps filled with one colour, pixels read and written as
// {r, g, b, a} records, and a whole-bitmap comparison.
#pragma once

#include "ovxBitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>

struct Px
{
    int r, g, b, a;
    bool operator==(const Px& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

inline std::ostream& operator<<(std::ostream& out, const Px& p)
{
    return out << "{r " << p.r << ", g " << p.g << ", b " << p.b << ", a " << p.a << "}";
}

inline Px px(const ovxBitmap& bitmap, int x, int y)
{
    unsigned char r, g, b, a;
    bitmap.getPixel(x, y, r, g, b, a);
    return {r, g, b, a};
}

inline void put(ovxBitmap& bitmap, int x, int y, Px p)
{
    bitmap.setPixel(x, y, static_cast<unsigned char>(p.r), static_cast<unsigned char>(p.g),
                    static_cast<unsigned char>(p.b), static_cast<unsigned char>(p.a));
}

inline std::unique_ptr<ovxBitmap> solid(int w, int h, Px p)
{
    auto bitmap = std::make_unique<ovxBitmap>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put(*bitmap, x, y, p);
    return bitmap;
}

// A bitmap whose every pixel differs: r = x, g = y, b = 10 x + y, a = 255 (fits below 26 x 26).
inline std::unique_ptr<ovxBitmap> gradient(int w, int h, int alpha = 255)
{
    auto bitmap = std::make_unique<ovxBitmap>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put(*bitmap, x, y, {x, y, (10 * x + y) & 255, alpha});
    return bitmap;
}

inline bool samePixels(const ovxBitmap& a, const ovxBitmap& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (!(px(a, x, y) == px(b, x, y)))
                return false;
    return true;
}
