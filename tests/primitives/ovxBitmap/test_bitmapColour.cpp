// Colour and fill operations and the program's own hue/saturation/lightness, on the worked numbers.
#include "bitmapTestSupport.h"
#include "ovxBitmapPixels.h"

#include <cmath>

namespace
{
// Pins the colour arithmetic of ovxBitmap to worked bytes, first on single colours, then on small
// bitmaps that are changed in place and read back. Colours are compared as Px records; rgbOf sets
// their alpha to 255, so alpha plays no part in those comparisons. Channel results are cut to
// whole bytes rather than rounded, so a reordered calculation can shift an expected byte by one.
// The colour forms are checked against fixed numbers and the pixel forms against the colour forms,
// so a change to one must be made in both.
Px rgbOf(const wxColour& c)
{
    return {c.Red(), c.Green(), c.Blue(), 255};
}

TEST(BitmapColour, ColourToHslOfTheWorkedColours)
{
    struct Case
    {
        wxColour colour;
        float h, s, l;
    };
    // Hue is a fraction of a turn: green lies at 1/3 and blue at 2/3. Pure red comes out as 1, not
    // 0, and black has saturation 1 although the grey has 0, so code that compares hues must treat
    // 0 and 1 as equal.
    const Case cases[] = {
        {wxColour(255, 0, 0), 1.0f, 1.0f, 0.5f},           // r is max and g is min: sector 5 + 1
        {wxColour(0, 255, 0), 1.0f / 3.0f, 1.0f, 0.5f},
        {wxColour(0, 0, 255), 2.0f / 3.0f, 1.0f, 0.5f},
        {wxColour(255, 255, 0), 1.0f / 6.0f, 1.0f, 0.5f},
        {wxColour(128, 128, 128), 0.0f, 0.0f, 128.0f / 255.0f},
        {wxColour(0, 0, 0), 0.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.colour.Red()) << " " << int(c.colour.Green()) << " "
                                        << int(c.colour.Blue()));
        // The results start at -1, which no case expects, so an output left unwritten fails.
        float h = -1, s = -1, l = -1;
        ovxBitmap::colourToHsl(c.colour, &h, &s, &l);
        EXPECT_FLOAT_EQ(h, c.h);
        EXPECT_FLOAT_EQ(s, c.s);
        EXPECT_FLOAT_EQ(l, c.l);
    }
}

TEST(BitmapColour, HslToColourOfTheWorkedTriples)
{
    struct Case
    {
        float h, s, l, scale;
        Px expected;
    };
    // Bytes are truncated: lightness 0.25 without saturation is 63.75 and gives 63. Hue 0.25 is
    // 1.5 sectors, halfway from yellow to green, so red is 127.5 and gives 127.
    const Case cases[] = {
        {0.0f, 1.0f, 0.5f, 1.0f, {255, 0, 0, 255}},
        {0.0f, 1.0f, 1.0f, 1.0f, {255, 0, 0, 255}},   // V = 2 clamps
        {1.0f, 1.0f, 0.5f, 1.0f, {255, 0, 0, 255}},   // sector 6 is sector 0
        {0.5f, 0.0f, 0.25f, 1.0f, {63, 63, 63, 255}},
        {1.25f, 1.0f, 0.5f, 1.0f, {127, 255, 0, 255}},   // whole turns removed: 0.25
        {-0.75f, 1.0f, 0.5f, 1.0f, {127, 255, 0, 255}},
        {2.0f, 1.0f, 0.5f, 1.0f, {255, 0, 0, 255}},
        {1e30f, 1.0f, 0.5f, 1.0f, {255, 0, 0, 255}},    // huge offsets end without a loop
        {NAN, 1.0f, 0.5f, 1.0f, {0, 0, 0, 255}},        // a hue that is not a number: black
        {INFINITY, 1.0f, 0.5f, 1.0f, {0, 0, 0, 255}},
        {0.0f, NAN, NAN, 1.0f, {0, 0, 0, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.h << " " << c.s << " " << c.l);
        EXPECT_EQ(rgbOf(ovxBitmap::hslToColour(c.h, c.s, c.l, c.scale)), c.expected);
    }
}

TEST(BitmapColour, RoundTripLosesAtMostOneUnitPerChannel)
{
    // (68, 32, 130): red and green come back one lower through the truncations; blue, the
    // maximum, is 130.0000075 in single precision on the way back and stays.
    float h, s, l;
    ovxBitmap::colourToHsl(wxColour(68, 32, 130), &h, &s, &l);
    EXPECT_EQ(rgbOf(ovxBitmap::hslToColour(h, s, l, 1.0f)), (Px{67, 31, 130, 255}));
    // Greys must come back exactly, both ends included. Black takes its own route, with saturation
    // 1 and lightness 0.
    for (int grey : {0, 1, 77, 128, 254, 255})
    {
        ovxBitmap::colourToHsl(wxColour(grey, grey, grey), &h, &s, &l);
        EXPECT_EQ(rgbOf(ovxBitmap::hslToColour(h, s, l, 1.0f)), (Px{grey, grey, grey, 255}));
    }
}

// The loops over pixels take the pixel forms: they must give what the colour forms (pinned above)
// give, and leave the alpha byte alone.
TEST(BitmapColour, APixelsOwnBytesGiveWhatItsColourGives)
{
    using namespace ovxPixels;
    // Steps of 15 hit both 0 and 255, giving 18 values a channel and 5832 colours, with greys,
    // black and white among them.
    for (int r = 0; r <= 255; r += 15)
        for (int g = 0; g <= 255; g += 15)
            for (int b = 0; b <= 255; b += 15)
            {
                SCOPED_TRACE(testing::Message() << r << " " << g << " " << b);
                unsigned char pixel[4];
                pixel[R] = static_cast<unsigned char>(r);
                pixel[G] = static_cast<unsigned char>(g);
                pixel[B] = static_cast<unsigned char>(b);
                pixel[A] = 77;
                float h, s, l, hc, sc, lc;
                ovxBitmap::pixelToHsl(pixel, &h, &s, &l);
                ovxBitmap::colourToHsl(wxColour(r, g, b), &hc, &sc, &lc);
                // Exact equality is wanted here, since a difference in the last bit could later
                // fall on the other side of a truncation.
                ASSERT_EQ(h, hc);
                ASSERT_EQ(s, sc);
                ASSERT_EQ(l, lc);
                // The shifts push hue past a whole turn and saturation and lightness out of 0 to
                // 1, so wrapping and clamping are compared too.
                for (const float shift : {0.0f, 0.3f, -1.7f})
                {
                    const wxColour c = ovxBitmap::hslToColour(h + shift, s - shift, l + shift, 1.5f);
                    ovxBitmap::hslToPixel(h + shift, s - shift, l + shift, 1.5f, pixel);
                    ASSERT_EQ((Px{pixel[R], pixel[G], pixel[B], pixel[A]}), (Px{c.Red(), c.Green(), c.Blue(), 77}));
                }
            }
}

TEST(BitmapColour, ShiftsAndMixes)
{
    // Red has hue 1, so the sum is 4/3, and dropping the whole turn leaves 1/3, green.
    EXPECT_EQ(rgbOf(ovxBitmap::shiftHue(wxColour(255, 0, 0), 1.0f / 3.0f)), (Px{0, 255, 0, 255}));
    EXPECT_EQ(rgbOf(ovxBitmap::shiftHue(wxColour(255, 0, 0), -1.0f / 3.0f)), (Px{0, 0, 255, 255}));
    // Saturation is (200 - 100) / 200 = 0.5; minus 1 it falls below 0 and counts as 0. What
    // remains is the lightness, 200 / 1.5 = 133.3, cut to 133.
    EXPECT_EQ(rgbOf(ovxBitmap::shiftSaturation(wxColour(200, 100, 100), -1.0f)), (Px{133, 133, 133, 255}));
    // The fraction is the share of the first colour: 0.25 x 255 = 63.75. With the arguments
    // swapped the result would be 191.
    EXPECT_EQ(rgbOf(ovxBitmap::mixColours(*wxWHITE, *wxBLACK, 0.25f)), (Px{63, 63, 63, 255}));
    // A factor of -1 subtracts: 200 - 64 = 136, 10 - 64 stops at 0, and 128 - 64 = 64.
    EXPECT_EQ(rgbOf(ovxBitmap::addColours(wxColour(200, 10, 128), wxColour(64, 64, 64), -1.0f)),
              (Px{136, 0, 64, 255}));
    // Lightness 1 on a grey of 100: l = 100/255, plus 0.2.
    EXPECT_EQ(rgbOf(ovxBitmap::shiftLightness(wxColour(100, 100, 100), 0.2f)), (Px{151, 151, 151, 255}));
}

TEST(BitmapColour, ModifyHslScalesAndShifts)
{
    struct Case
    {
        Px in;
        float hueOffset, saturationOffset, lightnessOffset, scale;
        Px out;
    };
    // The scale acts on the finished channels and each is clamped by itself: (200, 100, 100)
    // doubled is (400, 200, 200), stored as (255, 200, 200), which is paler than the input.
    const Case cases[] = {
        {{100, 100, 100, 9}, 0, 0, 0, 2, {200, 200, 200, 9}},
        {{128, 128, 128, 9}, 0, 0, 0, 2, {255, 255, 255, 9}},
        {{200, 100, 100, 9}, 0, 0, 0, 2, {255, 200, 200, 9}},
        {{200, 100, 100, 9}, 0, -1, 0, 1, {133, 133, 133, 9}},   // grey at max / (1 + s)
        {{255, 0, 0, 200}, 1.0f / 3.0f, 0, 0, 1, {0, 255, 0, 200}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.in);
        auto bitmap = solid(2, 1, c.in);
        EXPECT_TRUE(bitmap->modifyHsl(c.hueOffset, c.saturationOffset, c.lightnessOffset, c.scale));
        EXPECT_EQ(px(*bitmap, 1, 0), c.out);
    }
    ovxBitmap failed(0, 0);
    EXPECT_FALSE(failed.modifyHsl(0, 0, 0, 1));
}

TEST(BitmapColour, AlphaAndChannelScaling)
{
    auto bitmap = solid(2, 2, {100, 150, 200, 255});
    bitmap->setAlpha(1.5f);
    EXPECT_EQ(px(*bitmap, 0, 0).a, 255);
    bitmap->setAlpha(-1.0f);
    EXPECT_EQ(px(*bitmap, 0, 0).a, 0);
    // scaleAlpha multiplies the stored byte, so alpha has to be raised from 0 first; 255 x 0.5 =
    // 127.5 is then cut to 127.
    bitmap->setAlpha(1.0f);
    bitmap->scaleAlpha(0.5f);
    EXPECT_EQ(px(*bitmap, 1, 1).a, 127);
    // Works on the bytes left by the calls above: 150 x 2 clamps to 255, and alpha 127 x 2 gives
    // 254, not 255.
    bitmap->scaleChannels(0.5f, 2.0f, 1.0f, 2.0f);
    EXPECT_EQ(px(*bitmap, 1, 0), (Px{50, 255, 200, 254}));
}

TEST(BitmapColour, InvertTwiceRestoresAndKeepsAlpha)
{
    auto bitmap = gradient(7, 5, 33);
    // The copy must own its pixels; if it shared them, the final comparison would hold whatever
    // invert did.
    const ovxBitmap original(*bitmap);
    EXPECT_TRUE(bitmap->invert());
    EXPECT_EQ(px(*bitmap, 3, 2), (Px{255 - 3, 255 - 2, 255 - 32, 33}));
    EXPECT_TRUE(bitmap->invert());
    EXPECT_TRUE(samePixels(*bitmap, original));
}

TEST(BitmapColour, UnpremultiplyAndFlatten)
{
    auto bitmap = solid(2, 1, {50, 50, 50, 128});
    put(*bitmap, 1, 0, {50, 60, 70, 0});
    // 50 x 255 / 128 = 99.6, cut to 99. Alpha 0 offers no divisor, so that pixel keeps its bytes.
    bitmap->unpremultiply();
    EXPECT_EQ(px(*bitmap, 0, 0), (Px{99, 99, 99, 128}));
    EXPECT_EQ(px(*bitmap, 1, 0), (Px{50, 60, 70, 0}));

    auto layer = solid(2, 1, {10, 20, 30, 0});
    put(*layer, 1, 0, {10, 20, 30, 255});
    // Flattening leaves the result opaque: where alpha was 0 the given colour shows alone, where
    // it was 255 the pixel's own.
    layer->flattenOnColour(*wxWHITE);
    EXPECT_EQ(px(*layer, 0, 0), (Px{255, 255, 255, 255}));
    EXPECT_EQ(px(*layer, 1, 0), (Px{10, 20, 30, 255}));
}

TEST(BitmapColour, FillsAndClear)
{
    auto bitmap = solid(3, 2, {1, 2, 3, 4});
    // The flag decides whether alpha is set to 255 or left as it was.
    bitmap->fill(wxColour(9, 8, 7), false);
    EXPECT_EQ(px(*bitmap, 2, 1), (Px{9, 8, 7, 4}));
    bitmap->fill(wxColour(9, 8, 7), true);
    EXPECT_EQ(px(*bitmap, 2, 1), (Px{9, 8, 7, 255}));
    bitmap->clear();
    EXPECT_EQ(px(*bitmap, 0, 0), (Px{0, 0, 0, 0}));
}

// Which pixels of a 20 x 20 bitmap a fill reached (alpha left at 0 by the non-opaque fill, so the
// red byte tells).
std::vector<std::pair<int, int>> filled(const ovxBitmap& bitmap)
{
    std::vector<std::pair<int, int>> at;
    // Rows are the outer loop, so front() is the top left and back() the bottom right pixel of a
    // filled rectangle, as the clip tests assume.
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        for (int x = 0; x < bitmap.GetWidth(); ++x)
            if (px(bitmap, x, y).r == 255)
                at.emplace_back(x, y);
    return at;
}

TEST(BitmapColour, FillRectOpaqueLeavesTheLastRowAndColumn)
{
    auto bitmap = solid(20, 20, {0, 0, 0, 0});
    // Ten rows and columns lose their last one: 9 x 9 = 81, with (8, 8) the furthest pixel
    // reached.
    bitmap->fillRectOpaque(*wxRED, wxRect(0, 0, 10, 10));
    EXPECT_EQ(filled(*bitmap).size(), 81u);
    EXPECT_EQ(px(*bitmap, 8, 8), (Px{255, 0, 0, 255}));

    auto negative = solid(20, 20, {0, 0, 0, 0});
    // The rectangle spans -5 to 4; without its last line and the part below 0, 0 to 3 remain, 4 x
    // 4 = 16.
    negative->fillRectOpaque(*wxRED, wxRect(-5, -5, 10, 10));
    EXPECT_EQ(filled(*negative).size(), 16u);   // rows and columns 0 to 3
    EXPECT_EQ(px(*negative, 3, 3).r, 255);

    auto thin = solid(20, 20, {0, 0, 0, 0});
    // A width of 1 is all last column, so nothing is drawn.
    thin->fillRectOpaque(*wxRED, wxRect(2, 2, 1, 5));
    EXPECT_TRUE(filled(*thin).empty());
}

TEST(BitmapColour, FillRectHonoursTheClipSides)
{
    auto bitmap = solid(20, 20, {0, 0, 0, 0});
    // The four numbers are edges, not a size, with right and bottom excluded: 5 to 14 each way. A
    // clip side of -1 sets no limit.
    bitmap->fillRect(*wxRED, 5, 5, 15, 15, -1, -1, -1, -1);
    auto at = filled(*bitmap);
    EXPECT_EQ(at.size(), 100u);
    EXPECT_EQ(at.front(), std::make_pair(5, 5));
    EXPECT_EQ(at.back(), std::make_pair(14, 14));
    EXPECT_EQ(px(*bitmap, 5, 5).a, 0);   // alpha unchanged

    auto clipped = solid(20, 20, {0, 0, 0, 0});
    // Clip sides follow the order left, top, right, bottom: columns 8 to 11 by rows 5 to 14 make
    // 40.
    clipped->fillRect(*wxRED, 5, 5, 15, 15, 8, 0, 12, -1);
    at = filled(*clipped);
    EXPECT_EQ(at.size(), 40u);
    EXPECT_EQ(at.front(), std::make_pair(8, 5));
    EXPECT_EQ(at.back(), std::make_pair(11, 14));

    // A rectangle reaching past the bitmap is cut at its edge.
    auto edge = solid(20, 20, {0, 0, 0, 0});
    edge->fillRect(*wxRED, -3, 18, 30, 40, -1, -1, -1, -1);
    EXPECT_EQ(filled(*edge).size(), 40u);
}

TEST(BitmapColour, RadialFade)
{
    ovxBitmap fade(300, 96);
    // Alpha runs from 255 in the top left corner to 0 at distance 96, here also the height.
    // Halfway, 127.5 is cut to 127; further out it has to stop at 0 instead of wrapping round.
    fade.fillRadialFade(*wxWHITE);
    EXPECT_EQ(px(fade, 0, 0), (Px{255, 255, 255, 255}));
    EXPECT_EQ(px(fade, 48, 0).a, 127);
    for (int y = 0; y < 96; ++y)
        EXPECT_EQ(px(fade, 96, y).a, 0);
    EXPECT_EQ(px(fade, 299, 95).a, 0);
}

TEST(BitmapColour, ReliefOfAUniformBitmapChangesNothing)
{
    auto relief = solid(6, 4, {90, 160, 30, 255});
    // In a uniform bitmap no pixel departs from the mean, so the relief is 127 throughout, the
    // value that reliefBlit takes as no change.
    relief->toRelief(0.5f);
    EXPECT_EQ(px(*relief, 5, 3), (Px{127, 127, 127, 255}));
    auto picture = gradient(6, 4);
    const ovxBitmap before(*picture);
    picture->reliefBlit(relief.get());
    EXPECT_TRUE(samePixels(*picture, before));
}

TEST(BitmapColour, ReliefDepartsFromMidGreyByTheScaledDifference)
{
    // Red 0 and 200 in two pixels: mean 100; contrast 0.5 gives 127 -/+ 50.
    auto relief = solid(2, 1, {0, 0, 0, 255});
    put(*relief, 1, 0, {200, 0, 0, 255});
    relief->toRelief(0.5f);
    EXPECT_EQ(px(*relief, 0, 0).r, 77);
    EXPECT_EQ(px(*relief, 1, 0).r, 177);
    // Laid over 100 with relief alpha 255: 100 - 50 and 100 + 50.
    auto picture = solid(2, 1, {100, 100, 100, 255});
    picture->reliefBlit(relief.get());
    EXPECT_EQ(px(*picture, 0, 0).r, 50);
    EXPECT_EQ(px(*picture, 1, 0).r, 150);
    // A relief of another size changes nothing.
    auto other = solid(3, 1, {0, 0, 0, 255});
    // This relief is black, far from 127, so it would darken the picture if the size check let it
    // through.
    picture->reliefBlit(other.get());
    EXPECT_EQ(px(*picture, 0, 0).r, 50);
}

TEST(BitmapColour, AverageColour)
{
    auto bitmap = solid(5, 5, {10, 10, 10, 255});
    put(*bitmap, 0, 0, {100, 50, 0, 255});
    // Radius 1 reaches the centre pixel alone, so the neighbours of 10 do not weigh in.
    EXPECT_EQ(rgbOf(bitmap->getAverageColour(0, 0, 1)), (Px{100, 50, 0, 255}));
    // Radius 2 at a corner: 9 pixels inside, the corner weighted 1 and 8 others 0.125.
    // (100 + 8 x 0.125 x 10) / 2 = 55; (50 + 10) / 2 = 30; (0 + 10) / 2 = 5.
    EXPECT_EQ(rgbOf(bitmap->getAverageColour(0, 0, 2)), (Px{55, 30, 5, 255}));
    // No pixel lies within reach, so there is no weight to divide by and the answer is black.
    EXPECT_EQ(rgbOf(bitmap->getAverageColour(50, 50, 2)), (Px{0, 0, 0, 255}));
    ovxBitmap failed(0, 0);   // no pixel access: the colour that says so
    EXPECT_EQ(rgbOf(failed.getAverageColour(0, 0, 3)), (Px{255, 0, 255, 255}));
}

TEST(BitmapColour, BitmapsWithoutAStoreStayUnchanged)
{
    // A 0 x 0 request gets no store; the calls below report nothing back, so the test shows that
    // they return and leave the bitmap as it was.
    ovxBitmap failed(0, 0);
    failed.fill(*wxRED, true);
    failed.setAlpha(1.0f);
    failed.toRelief(0.5f);
    failed.desaturate(1.0f);
    EXPECT_EQ(failed.GetWidth(), 0);
    EXPECT_FALSE(failed.IsOk());
}
} // namespace
