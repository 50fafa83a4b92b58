// Drawing operations on their worked numbers: lines and points, spans, bevels, shadows, frames,
// borders, ring shading and single pixels.
#include "bitmapTestSupport.h"
#include "ovxTraceCapture.h"

#include <cmath>

namespace
{
constexpr Px kBlack{0, 0, 0, 255};
constexpr Px kWhite{255, 255, 255, 255};

// The pixels of one row as red bytes.
std::vector<int> redRow(const ovxBitmap& bitmap, int y)
{
    std::vector<int> row;
    for (int x = 0; x < bitmap.GetWidth(); ++x)
        row.push_back(px(bitmap, x, y).r);
    return row;
}

std::vector<int> redColumn(const ovxBitmap& bitmap, int x)
{
    std::vector<int> column;
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        column.push_back(px(bitmap, x, y).r);
    return column;
}

TEST(BitmapDraw, PlotSpreadsAPointOverFourPixels)
{
    auto bitmap = solid(8, 8, kBlack);
    bitmap->plotAntialiased(3.5f, 4.0f, 255, 255, 255, 1.0f);
    EXPECT_EQ(px(*bitmap, 3, 4), (Px{127, 127, 127, 255}));
    EXPECT_EQ(px(*bitmap, 4, 4), (Px{127, 127, 127, 255}));
    EXPECT_EQ(redRow(*bitmap, 5), std::vector<int>(8, 0));
}

TEST(BitmapDraw, LinesStepOnePixelAndSkipTheOuterRowsAndColumns)
{
    // Horizontal from (0, 5) to (10, 5): the point at x 0 is on the outer column, the one at x 10
    // has weight opacity x 0.
    auto bitmap = solid(20, 10, kBlack);
    bitmap->drawLine(0, 5, 10, 5, *wxWHITE, 1.0f);
    std::vector<int> expected(20, 0);
    for (int x = 1; x <= 9; ++x)
        expected[x] = 255;
    EXPECT_EQ(redRow(*bitmap, 5), expected);
    EXPECT_EQ(redRow(*bitmap, 6), std::vector<int>(20, 0));

    // Length 3.5: points at 0, 1, 2 and 3 from the start, the last with half the opacity.
    auto half = solid(10, 5, kBlack);
    half->drawLine(2, 2, 5.5f, 2, *wxWHITE, 1.0f);
    EXPECT_EQ(redRow(*half, 2), (std::vector<int>{0, 0, 255, 255, 255, 127, 0, 0, 0, 0}));

    // On the first or the last row nothing is drawn; nor does a line of length 0 draw.
    auto edges = solid(10, 5, kBlack);
    edges->drawLine(1, 0, 8, 0, *wxWHITE, 1.0f);
    edges->drawLine(1, 4, 8, 4, *wxWHITE, 1.0f);
    edges->drawLine(2, 2, 2, 2, *wxWHITE, 1.0f);
    EXPECT_TRUE(samePixels(*edges, *solid(10, 5, kBlack)));
}

TEST(BitmapDraw, LinesOfAbsurdLengthEndAndNonFiniteOnesDrawNothing)
{
    // A blown-up value on a graph: only the steps that can land inside are walked.
    auto bitmap = solid(20, 10, kBlack);
    bitmap->drawLine(-1e6f, 5, 1e6f, 5, *wxWHITE, 1.0f);
    std::vector<int> expected(20, 255);
    expected[0] = expected[19] = 0;
    EXPECT_EQ(redRow(*bitmap, 5), expected);
    bitmap->drawLine(-3e38f, 3, 3e38f, 3, *wxWHITE, 1.0f);
    for (float bad : {NAN, INFINITY, -INFINITY})
    {
        auto untouched = solid(10, 10, kBlack);
        untouched->drawLine(bad, 2, 5, 5, *wxWHITE, 1.0f);
        untouched->drawLine(1, 2, 5, bad, *wxWHITE, 1.0f);
        EXPECT_TRUE(samePixels(*untouched, *solid(10, 10, kBlack)));
    }
}

TEST(BitmapDraw, PolylineJoinsItsLinesAndRefusesOnePoint)
{
    auto bitmap = solid(10, 10, kBlack);
    const ovxFloatPoint points[] = {{1, 1}, {4, 1}, {4, 4}};
    bitmap->drawPolyline(3, points, *wxWHITE, 1.0f, 0, 0);
    EXPECT_EQ(px(*bitmap, 1, 1), kWhite);
    EXPECT_EQ(px(*bitmap, 4, 1), kWhite);   // the second line starts with a full point
    EXPECT_EQ(px(*bitmap, 4, 3), kWhite);
    EXPECT_EQ(px(*bitmap, 4, 4), kBlack);   // its last point has weight 0

    ovxTraceCapture log;
    auto untouched = solid(10, 10, kBlack);
    untouched->drawPolyline(1, points, *wxWHITE, 1.0f, 2, 2);
    EXPECT_EQ(log.count("Need more than 1 point to draw a line. Duh."), 1);
    EXPECT_TRUE(samePixels(*untouched, *solid(10, 10, kBlack)));

    // The offset moves every point.
    auto moved = solid(10, 10, kBlack);
    moved->drawPolyline(2, points, *wxWHITE, 1.0f, 2, 3);
    EXPECT_EQ(px(*moved, 3, 4), kWhite);
}

TEST(BitmapDraw, VerticalSpanWithFeatheredEnds)
{
    auto bitmap = solid(3, 10, kBlack);
    bitmap->drawVerticalSpan(*wxWHITE, 1, 2, 5, 0, 8);
    EXPECT_EQ(redColumn(*bitmap, 1), (std::vector<int>{0, 127, 255, 255, 255, 255, 169, 84, 0, 0}));
    EXPECT_EQ(redColumn(*bitmap, 0), std::vector<int>(10, 0));

    // Without feathering, the partly covered rows above and below.
    auto plain = solid(1, 10, kBlack);
    plain->drawVerticalSpan(*wxWHITE, 0, 2.5f, 5.25f, 2.5f, 5.25f);
    EXPECT_EQ(redColumn(*plain, 0), (std::vector<int>{0, 0, 127, 255, 255, 255, 63, 0, 0, 0}));

    auto nothing = solid(2, 10, kBlack);
    nothing->drawVerticalSpan(*wxWHITE, 0, 2.5f, 2.5f, 0, 9);   // trunc 2 < ceil 3
    nothing->drawVerticalSpan(*wxWHITE, 2, 0, 9, 0, 9);         // column outside
    EXPECT_TRUE(samePixels(*nothing, *solid(2, 10, kBlack)));
}

TEST(BitmapDraw, BevelShadesEachEdgeFromItsFullColourHalfwayToTheBase)
{
    // Base grey 100: light 164, dark 36.
    auto bitmap = solid(12, 12, {100, 100, 100, 200});
    bitmap->drawBevel(wxRect(0, 0, 10, 10), wxColour(100, 100, 100), false);
    EXPECT_EQ(px(*bitmap, 0, 0), (Px{164, 164, 164, 200}));
    EXPECT_EQ(px(*bitmap, 8, 0).r, 138);
    EXPECT_EQ(px(*bitmap, 9, 0).r, 68);    // right edge only, weight 0.5
    EXPECT_EQ(px(*bitmap, 0, 8).r, 138);   // bottom first, then the left edge wins
    EXPECT_EQ(px(*bitmap, 8, 8).r, 42);
    EXPECT_EQ(px(*bitmap, 9, 8).r, 42);
    EXPECT_EQ(redRow(*bitmap, 9), std::vector<int>(12, 100));
    EXPECT_EQ(px(*bitmap, 4, 4).r, 100);

    auto sunken = solid(12, 12, {100, 100, 100, 255});
    sunken->drawBevel(wxRect(0, 0, 10, 10), wxColour(100, 100, 100), true);
    EXPECT_EQ(px(*sunken, 0, 0).r, 36);
    EXPECT_EQ(px(*sunken, 9, 0).r, 132);
}

TEST(BitmapDraw, ShadowDarkensTopLeftAndLightensBottomRight)
{
    auto bitmap = solid(12, 12, {128, 128, 128, 255});
    bitmap->drawShadow(wxRect(0, 0, 10, 10), 64);
    EXPECT_EQ(px(*bitmap, 0, 0).r, 0);      // top and then left
    EXPECT_EQ(px(*bitmap, 9, 0).r, 160);    // right edge only
    EXPECT_EQ(px(*bitmap, 0, 8).r, 120);    // bottom +32, then left -40
    EXPECT_EQ(redRow(*bitmap, 9), std::vector<int>(12, 128));

    auto none = solid(12, 12, {128, 128, 128, 255});
    none->drawShadow(wxRect(0, 0, 10, 10), 0);
    EXPECT_TRUE(samePixels(*none, *solid(12, 12, {128, 128, 128, 255})));

    // Rows above the bitmap are skipped; the weights start at the first drawn pixel.
    auto above = solid(4, 4, {128, 128, 128, 255});
    above->drawShadow(wxRect(0, -2, 4, 5), 64);
    EXPECT_EQ(px(*above, 0, 0).r, 64);   // left edge, first drawn pixel: weight 1
}

TEST(BitmapDraw, FrameBorderAndRings)
{
    auto frame = solid(6, 6, kBlack);
    frame->drawFrame(wxRect(1, 1, 4, 4), *wxRED);
    const std::vector<std::string> expected = {
        "......",
        ".XXXX.",
        ".X..X.",
        ".XXXX.",
        "......",
        "......",
    };
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(px(*frame, x, y).r == 255, expected[y][x] == 'X') << x << "," << y;

    auto one = solid(1, 1, kBlack);
    one->drawBorder(*wxRED);
    EXPECT_EQ(px(*one, 0, 0), (Px{255, 0, 0, 255}));
    auto border = solid(4, 3, kBlack);
    border->drawBorder(*wxRED);
    EXPECT_EQ(px(*border, 1, 1).r, 0);
    EXPECT_EQ(px(*border, 3, 1).r, 255);

    auto rings = solid(6, 6, {100, 100, 100, 255});
    rings->shadeEdges(2, 20.0f, -20.0f);
    EXPECT_EQ(px(*rings, 0, 0).r, 140);   // top and left amounts
    EXPECT_EQ(px(*rings, 5, 0).r, 100);   // top, then the right column's -20
    EXPECT_EQ(px(*rings, 0, 5).r, 80);    // bottom-left: only the bottom amount
    EXPECT_EQ(px(*rings, 5, 5).r, 80);
    EXPECT_EQ(px(*rings, 1, 1).r, 120);   // second ring at half strength, twice
    EXPECT_EQ(px(*rings, 2, 2).r, 100);
    auto flat = solid(6, 6, {100, 100, 100, 255});
    flat->shadeEdges(0, 20.0f, -20.0f);
    EXPECT_TRUE(samePixels(*flat, *solid(6, 6, {100, 100, 100, 255})));
}

TEST(BitmapDraw, SinglePixelsStayInsideTheStore)
{
    auto bitmap = solid(3, 3, {100, 100, 100, 7});
    bitmap->addToPixel(1, 1, wxColour(50, 60, 255), 0.5f);
    EXPECT_EQ(px(*bitmap, 1, 1), (Px{125, 130, 227, 7}));
    bitmap->setPixelColour(0, 0, wxColour(1, 2, 3));
    EXPECT_EQ(px(*bitmap, 0, 0), (Px{1, 2, 3, 7}));
    // Outside: nothing written, zeros read.
    bitmap->setPixel(-1, 0, 9, 9, 9, 9);
    bitmap->setPixel(3, 0, 9, 9, 9, 9);
    bitmap->addToPixel(0, 3, *wxWHITE, 1.0f);
    bitmap->setPixelColour(5, 5, *wxWHITE);
    bitmap->plotAntialiased(2.5f, 2.5f, 255, 255, 255, 1.0f);
    EXPECT_EQ(px(*bitmap, 7, 7), (Px{0, 0, 0, 0}));
    EXPECT_EQ(px(*bitmap, 2, 2), (Px{100, 100, 100, 7}));
}
} // namespace
