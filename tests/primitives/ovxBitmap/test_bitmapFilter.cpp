// Resampling and filters on the worked cases.
#include "bitmapTestSupport.h"

namespace
{
TEST(BitmapFilter, ResampleAveragesBoxesAndMakesOpaque)
{
    // 4 x 4 with distinct red bytes and alpha 10.
    auto source = std::make_unique<ovxBitmap>(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            put(*source, x, y, {16 * y + 4 * x, 100, 8, 10});
    // Halving maps each target pixel to a 2 x 2 source block. The source alpha of 10 must not
    // survive: the expected alpha is 255.
    ovxBitmap half(2, 2);
    EXPECT_TRUE(half.resampleFrom(source.get()));
    // Block (0, 0): reds 0, 4, 16, 20 -> 10.
    EXPECT_EQ(px(half, 0, 0), (Px{10, 100, 8, 255}));
    // Block (1, 1) holds reds 40, 44, 56 and 60, whose mean is 50, the same as 32 + 8 + 10.
    EXPECT_EQ(px(half, 1, 1), (Px{16 * 2 + 8 + 10, 100, 8, 255}));

    ovxBitmap twice(8, 8);
    // When enlarging, each source pixel fills a 2 x 2 block unblended, hence the integer halving
    // of x and y below.
    EXPECT_TRUE(twice.resampleFrom(source.get()));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(px(twice, x, y), (Px{16 * (y / 2) + 4 * (x / 2), 100, 8, 255})) << x << "," << y;
}

TEST(BitmapFilter, ZoomRepeatsTheEdgeBeyondTheSource)
{
    // Zoom 0 of 100 x 50 into 50 x 50: step 2; rows 25 and below repeat the bottom row.
    auto source = std::make_unique<ovxBitmap>(100, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            put(*source, x, y, {x, y, 0, 255});
    ovxBitmap fitted(50, 50);
    // The width needs a step of 100 / 50 = 2 and the height only 1; the larger serves both axes.
    // Target row 24 reads source row 48, while row 25 would read row 50, past the last row 49, and
    // is held there.
    EXPECT_TRUE(fitted.zoomFrom(source.get(), 0.0f));
    EXPECT_EQ(px(fitted, 10, 10), (Px{20, 20, 0, 255}));
    EXPECT_EQ(px(fitted, 49, 24), (Px{98, 48, 0, 255}));
    EXPECT_EQ(px(fitted, 3, 25), (Px{6, 49, 0, 255}));
    EXPECT_EQ(px(fitted, 3, 49), (Px{6, 49, 0, 255}));

    // Zoom 2 into the source's own size: its top-left quarter doubled.
    auto picture = gradient(10, 10);
    ovxBitmap doubled(10, 10);
    // The step is 0.5 and positions round down: target (9, 9) falls on 4.5 and reads source pixel
    // (4, 4).
    EXPECT_TRUE(doubled.zoomFrom(picture.get(), 2.0f));
    EXPECT_EQ(px(doubled, 9, 9), px(*picture, 4, 4));
    EXPECT_EQ(px(doubled, 6, 3), px(*picture, 3, 1));
}

TEST(BitmapFilter, ZoomRotateLeftPutsTheRightColumnOnTop)
{
    auto source = gradient(6, 4);
    ovxBitmap turned(4, 6);
    // Width and height are swapped in the target. Target (x, y) reads source (5 - y, x), so the
    // last row holds the source's left column.
    EXPECT_TRUE(turned.zoomRotateLeftFrom(source.get(), 1.0f));
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(px(turned, j, 0), px(*source, 5, j));   // right column, top to bottom
    EXPECT_EQ(px(turned, 2, 5), px(*source, 0, 2));
}

TEST(BitmapFilter, BoxBlur)
{
    auto source = gradient(5, 5, 200);
    put(*source, 0, 0, {0, 0, 0, 0});
    ovxBitmap copy(5, 5);
    EXPECT_TRUE(copy.boxBlurFrom(source.get(), 1));
    EXPECT_TRUE(samePixels(copy, *source));

    // n = 3: the corner is the mean of four pixels, alpha averaged like the colours.
    ovxBitmap blurred(5, 5);
    // The window is clipped at the border and the sum is divided by the pixels really covered,
    // here 4 and not 9, so edges do not darken.
    EXPECT_TRUE(blurred.boxBlurFrom(source.get(), 3));
    const Px c00 = px(*source, 0, 0), c10 = px(*source, 1, 0), c01 = px(*source, 0, 1), c11 = px(*source, 1, 1);
    EXPECT_EQ(px(blurred, 0, 0), (Px{(c00.r + c10.r + c01.r + c11.r) / 4, (c00.g + c10.g + c01.g + c11.g) / 4,
                                     (c00.b + c10.b + c01.b + c11.b) / 4, (c00.a + c10.a + c01.a + c11.a) / 4}));

    // n = 2: itself with its left, upper and upper-left neighbours.
    ovxBitmap pair(5, 5);
    EXPECT_TRUE(pair.boxBlurFrom(source.get(), 2));
    const Px a = px(*source, 2, 2), b = px(*source, 1, 2), c = px(*source, 2, 1), d = px(*source, 1, 1);
    EXPECT_EQ(px(pair, 2, 2).b, (a.b + b.b + c.b + d.b) / 4);
    // Column 0 has no left neighbours, which leaves two pixels to average.
    EXPECT_EQ(px(pair, 0, 3).b, (px(*source, 0, 3).b + px(*source, 0, 2).b) / 2);

    ovxBitmap taller(5, 6);
    EXPECT_FALSE(taller.boxBlurFrom(source.get(), 3));
    ovxBitmap untouched(5, 5);
    // Size 0 succeeds without writing, so a true result does not prove that the target was filled.
    EXPECT_TRUE(untouched.boxBlurFrom(source.get(), 0));
    EXPECT_EQ(px(untouched, 2, 2), (Px{0, 0, 0, 0}));
}

TEST(BitmapFilter, Desaturate)
{
    auto bitmap = solid(2, 1, {200, 100, 100, 77});
    put(*bitmap, 1, 0, {68, 32, 130, 77});
    bitmap->desaturate(0.0f);
    EXPECT_EQ(px(*bitmap, 0, 0), (Px{200, 100, 100, 77}));
    EXPECT_EQ(px(*bitmap, 1, 0), (Px{67, 31, 130, 77}));   // the round trip's one unit
    // This works in place, on the result of the first call. Full strength gives the mean: (200 +
    // 100 + 100) / 3 is 133, alpha kept.
    bitmap->desaturate(1.0f);
    EXPECT_EQ(px(*bitmap, 0, 0), (Px{133, 133, 133, 77}));
}

TEST(BitmapFilter, MissingSourcesAreRefused)
{
    ovxBitmap target(4, 4);
    // A bitmap without pixels is refused as a source just like a null pointer.
    ovxBitmap failed(0, 0);
    EXPECT_FALSE(target.resampleFrom(nullptr));
    EXPECT_FALSE(target.zoomFrom(&failed, 1.0f));
    EXPECT_FALSE(target.zoomRotateLeftFrom(&failed, 1.0f));
    EXPECT_FALSE(target.boxBlurFrom(nullptr, 2));
}
} // namespace
