// Compositing: every blend's per-pixel rule on single pixels (expected bytes worked out in single
// precision, in the order the rules are written), clipping of whole sources, rectangles and two
// sources, and the refusals.
#include "bitmapTestSupport.h"

namespace
{
// Source (r 200, g 100, b 50, a 128) over destination (r 40, g 80, b 160, a 64), one pixel each.
constexpr Px kSource{200, 100, 50, 128};
constexpr Px kDestination{40, 80, 160, 64};

struct BlendCase
{
    const char* name;
    float opacity;
    Px expected;
    bool (*run)(ovxBitmap& destination, const ovxBitmap& source, float opacity);
};

const BlendCase kBlends[] = {
    {"alpha, full", 1.0f, {120, 90, 104, 159},
     [](ovxBitmap& d, const ovxBitmap& s, float o) { return d.alphaBlit(&s, 0, 0, o); }},
    {"alpha, 0.7", 0.7f, {96, 87, 121, 159},
     [](ovxBitmap& d, const ovxBitmap& s, float o) { return d.alphaBlit(&s, 0, 0, o); }},
    {"alpha rect, 0.7", 0.7f, {96, 87, 121, 159},
     [](ovxBitmap& d, const ovxBitmap& s, float o) { return d.alphaBlitRect(s, 0, 0, 1, 1, 0, 0, o); }},
    {"squared alpha, 0.7", 0.7f, {79, 84, 132, 131},
     [](ovxBitmap& d, const ovxBitmap& s, float o) { return d.alphaBlitSquared(&s, 0, 0, o); }},
    {"squared alpha rect, 0.7", 0.7f, {79, 84, 132, 131},
     [](ovxBitmap& d, const ovxBitmap& s, float o) { return d.alphaBlitRectSquared(&s, 0, 0, 1, 1, 0, 0, o); }},
    {"additive, 0.7", 0.7f, {110, 115, 177, 159},
     [](ovxBitmap& d, const ovxBitmap& s, float o) { return d.addBlit(&s, 0, 0, o); }},
    {"additive rect, 0.7", 0.7f, {110, 115, 177, 159},
     [](ovxBitmap& d, const ovxBitmap& s, float o) { return d.addBlitRect(s, 0, 0, 1, 1, 0, 0, o); }},
    {"additive inside, 0.7", 0.7f, {110, 115, 177, 159},
     [](ovxBitmap& d, const ovxBitmap& s, float o) { return d.addBlitInside(&s, 0, 0, o); }},
    {"additive rect inside, 0.7", 0.7f, {110, 115, 177, 159},
     [](ovxBitmap& d, const ovxBitmap& s, float o) { return d.addBlitRectInside(&s, 0, 0, 1, 1, 0, 0, o); }},
};

TEST(BitmapBlend, EachRuleGivesItsWorkedBytes)
{
    for (const BlendCase& c : kBlends)
    {
        SCOPED_TRACE(c.name);
        auto source = solid(1, 1, kSource);
        auto destination = solid(1, 1, kDestination);
        EXPECT_TRUE(c.run(*destination, *source, c.opacity));
        EXPECT_EQ(px(*destination, 0, 0), c.expected);
    }
}

TEST(BitmapBlend, CrossfadesMixTheTwoSourcesBeforeTheyAreLaidOn)
{
    // A (200, 100, 50, 200) and B (10, 20, 30, 100) at fade 0.25 and opacity 0.8.
    struct Case
    {
        const char* name;
        Px expected;
        bool (*run)(ovxBitmap& d, const ovxBitmap& a, const ovxBitmap& b);
    };
    const Case cases[] = {
        {"crossfadeBlit", {46, 64, 110, 157},
         [](ovxBitmap& d, const ovxBitmap& a, const ovxBitmap& b) {
             return d.crossfadeBlit(&a, &b, 0.25f, 0, 0, 1, 1, 0, 0, 0, 0, 0.8f);
         }},
        {"crossfadeBlitRect", {46, 64, 110, 157},
         [](ovxBitmap& d, const ovxBitmap& a, const ovxBitmap& b) {
             return d.crossfadeBlitRect(&a, &b, 0.25f, 0, 0, 1, 1, 0, 0, 0.8f);
         }},
        {"crossfadeAddBlitRect", {62, 95, 173, 157},
         [](ovxBitmap& d, const ovxBitmap& a, const ovxBitmap& b) {
             return d.crossfadeAddBlitRect(&a, &b, 0.25f, 0, 0, 1, 1, 0, 0, 0.8f);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto a = solid(1, 1, {200, 100, 50, 200});
        auto b = solid(1, 1, {10, 20, 30, 100});
        auto destination = solid(1, 1, kDestination);
        EXPECT_TRUE(c.run(*destination, *a, *b));
        EXPECT_EQ(px(*destination, 0, 0), c.expected);
    }
}

TEST(BitmapBlend, ColourBlitPaintsTheColourWithTheSourceAlphaAsCoverage)
{
    auto glyph = solid(1, 1, {0, 0, 0, 128});
    auto destination = solid(1, 1, kDestination);
    EXPECT_TRUE(destination->colourBlitRect(glyph.get(), wxColour(255, 128, 0), 0, 0, 1, 1, 0, 0, 0.9f));
    EXPECT_EQ(px(*destination, 0, 0), (Px{137, 101, 87, 159}));
}

TEST(BitmapBlend, WorkedExamples)
{
    // Opaque white at opacity 0.5 over opaque black: trunc(127.5).
    auto white = solid(2, 2, {255, 255, 255, 255});
    auto black = solid(2, 2, {0, 0, 0, 255});
    EXPECT_TRUE(black->alphaBlit(white.get(), 0, 0, 0.5f));
    EXPECT_EQ(px(*black, 1, 1), (Px{127, 127, 127, 255}));

    // Opacity 0 keeps the colours but makes a transparent destination opaque under opaque source.
    auto clear = solid(1, 1, {10, 20, 30, 0});
    auto opaque = solid(1, 1, {200, 200, 200, 255});
    EXPECT_TRUE(clear->alphaBlit(opaque.get(), 0, 0, 0.0f));
    EXPECT_EQ(px(*clear, 0, 0), (Px{10, 20, 30, 255}));

    // Additive 200 onto 100 clamps.
    auto hundred = solid(1, 1, {100, 100, 100, 255});
    auto twoHundred = solid(1, 1, {200, 200, 200, 255});
    EXPECT_TRUE(hundred->addBlit(twoHundred.get(), 0, 0, 1.0f));
    EXPECT_EQ(px(*hundred, 0, 0), (Px{255, 255, 255, 255}));

    // tintRect over everything with white at 1.0: opaque white.
    auto any = gradient(5, 4, 17);
    EXPECT_TRUE(any->tintRect(*wxWHITE, 0, 0, 10000, 10000, 1.0f));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(px(*any, x, y), (Px{255, 255, 255, 255}));
}

TEST(BitmapBlend, TintRectMixesInsideItsClippedRectangle)
{
    auto bitmap = solid(6, 5, {40, 80, 160, 7});
    EXPECT_TRUE(bitmap->tintRect(wxColour(255, 128, 0), -3, 1, 4, 3, 0.3f));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
        {
            const bool inside = x < 4 && y >= 1 && y < 3;
            const Px expected = inside ? Px{104, 94, 112, 255} : Px{40, 80, 160, 7};
            EXPECT_EQ(px(*bitmap, x, y), expected) << x << "," << y;
        }
    // Starting beyond the right edge touches nothing.
    EXPECT_TRUE(bitmap->tintRect(*wxWHITE, 6, 0, 10, 10, 1.0f));
    EXPECT_EQ(px(*bitmap, 5, 0), (Px{40, 80, 160, 7}));
}

// An opaque source whose red byte is its column + 1, so that the drawn columns show which source
// columns arrived where.
std::unique_ptr<ovxBitmap> columns(int w, int h)
{
    auto bitmap = std::make_unique<ovxBitmap>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put(*bitmap, x, y, {x + 1, y + 1, 0, 255});
    return bitmap;
}

TEST(BitmapBlend, WholeSourcesAreClippedAtEveryEdge)
{
    auto source = columns(8, 3);
    auto destination = solid(10, 6, {0, 0, 0, 255});
    EXPECT_TRUE(destination->alphaBlit(source.get(), -5, 0, 1.0f));
    // Columns 5.. of the source at destination columns 0..2; nothing beyond.
    EXPECT_EQ(px(*destination, 0, 0).r, 6);
    EXPECT_EQ(px(*destination, 2, 2).r, 8);
    EXPECT_EQ(px(*destination, 3, 0).r, 0);

    auto untouched = solid(10, 6, {0, 0, 0, 255});
    EXPECT_TRUE(untouched->alphaBlit(source.get(), 10, 0, 1.0f));   // at the right edge: nothing, still true
    EXPECT_TRUE(untouched->alphaBlit(source.get(), 0, 6, 1.0f));
    EXPECT_TRUE(samePixels(*untouched, *solid(10, 6, {0, 0, 0, 255})));

    auto bottom = solid(10, 6, {0, 0, 0, 255});
    EXPECT_TRUE(bottom->alphaBlit(source.get(), 4, 4, 1.0f));
    EXPECT_EQ(px(*bottom, 4, 4), (Px{1, 1, 0, 255}));
    EXPECT_EQ(px(*bottom, 9, 5), (Px{6, 2, 0, 255}));
}

TEST(BitmapBlend, RectanglesNeverReadOutsideTheSource)
{
    auto source = columns(8, 3);
    auto destination = solid(10, 6, {0, 0, 0, 255});
    // Six columns from source column 5 would reach past column 7: cut at the source's edge.
    EXPECT_TRUE(destination->alphaBlitRect(source.get(), 1, 1, 6, 2, 5, 0, 1.0f));
    EXPECT_EQ(px(*destination, 1, 1).r, 6);
    EXPECT_EQ(px(*destination, 3, 1).r, 8);
    EXPECT_EQ(px(*destination, 4, 1).r, 0);
    // A negative position moves the source origin along.
    auto shifted = solid(10, 6, {0, 0, 0, 255});
    EXPECT_TRUE(shifted->alphaBlitRect(source.get(), -2, -1, 4, 3, 1, 0, 1.0f));
    EXPECT_EQ(px(*shifted, 0, 0), (Px{4, 2, 0, 255}));
    EXPECT_EQ(px(*shifted, 1, 1), (Px{5, 3, 0, 255}));
    EXPECT_EQ(px(*shifted, 2, 0).r, 0);
    // A negative source origin counts as 0.
    auto origin = solid(4, 4, {0, 0, 0, 255});
    EXPECT_TRUE(origin->alphaBlitRect(source.get(), 0, 0, 2, 1, -3, -2, 1.0f));
    EXPECT_EQ(px(*origin, 0, 0), (Px{1, 1, 0, 255}));
}

TEST(BitmapBlend, CrossfadeWithMinusOneCoversWhatTheSourcesAllow)
{
    auto a = columns(6, 4);
    auto b = columns(6, 4);
    auto destination = solid(8, 8, {0, 0, 0, 255});
    EXPECT_TRUE(destination->crossfadeBlitRect(a.get(), b.get(), 0.5f, 0, 0, -1, -1, 0, 0, 1.0f));
    EXPECT_EQ(px(*destination, 5, 3), (Px{6, 4, 0, 255}));
    EXPECT_EQ(px(*destination, 6, 0).r, 0);
    EXPECT_EQ(px(*destination, 0, 4).r, 0);

    // Two origins: B's columns are read from its own origin.
    auto two = solid(3, 1, {0, 0, 0, 255});
    EXPECT_TRUE(two->crossfadeBlit(a.get(), b.get(), 0.0f, 0, 0, 2, 1, 0, 0, 3, 0, 1.0f));
    EXPECT_EQ(px(*two, 0, 0).r, 4);
    EXPECT_EQ(px(*two, 1, 0).r, 5);
}

TEST(BitmapBlend, ChecksRefuseAndTouchNothing)
{
    auto destination = gradient(4, 4);
    const auto before = destination->clone();
    ovxBitmap failed(0, 0);   // a source that never got a store
    auto wider = solid(5, 4, {255, 255, 255, 255});
    auto small = solid(2, 2, {255, 255, 255, 255});
    auto other = solid(3, 2, {255, 255, 255, 255});

    EXPECT_FALSE(destination->alphaBlit(static_cast<const ovxBitmap*>(nullptr), 0, 0, 1.0f));
    EXPECT_FALSE(destination->alphaBlit(&failed, 0, 0, 1.0f));
    EXPECT_FALSE(destination->alphaBlit(ovxBitmapPtr(), 0, 0, 1.0f));
    EXPECT_FALSE(destination->addBlitInside(wider.get(), 0, 0, 1.0f));
    EXPECT_FALSE(destination->addBlitRectInside(wider.get(), 0, 0, 1, 1, 0, 0, 1.0f));
    EXPECT_FALSE(destination->crossfadeBlit(small.get(), other.get(), 0.5f, 0, 0, 1, 1, 0, 0, 0, 0, 1.0f));
    EXPECT_FALSE(destination->crossfadeBlitRect(wider.get(), wider.get(), 0.5f, 0, 0, 1, 1, 0, 0, 1.0f));
    EXPECT_FALSE(destination->colourBlitRect(&failed, *wxRED, 0, 0, 1, 1, 0, 0, 1.0f));
    EXPECT_FALSE(failed.alphaBlit(small.get(), 0, 0, 1.0f));
    EXPECT_FALSE(failed.tintRect(*wxWHITE, 0, 0, 10, 10, 1.0f));
    EXPECT_TRUE(samePixels(*destination, *before));
    delete before;

    // The default bitmap has a store but no size: blits onto it draw nothing and answer true.
    ovxBitmap empty;
    EXPECT_TRUE(empty.alphaBlit(small.get(), 0, 0, 1.0f));
}

TEST(BitmapBlend, TheSharedPointerOverloadReleasesItsCopy)
{
    ovxBitmapPtr source = std::make_shared<ovxBitmap>(2, 2);
    auto destination = solid(2, 2, {0, 0, 0, 255});
    EXPECT_TRUE(destination->alphaBlit(source, 0, 0, 1.0f));
    EXPECT_EQ(source.use_count(), 1);
}
} // namespace
