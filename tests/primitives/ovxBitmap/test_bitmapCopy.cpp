// Copying, scaling by two and rotation, on the worked numbers; the knob rotation against its own
// formulas at angle 0 and a quarter turn.
#include "bitmapTestSupport.h"
#include "ovxGoldenImage.h"

#include <cmath>

namespace
{
constexpr Px kBlack{0, 0, 0, 255};

TEST(BitmapCopy, RectangleCopiesClipAndCheckSizes)
{
    auto source = gradient(10, 6);
    auto wide = gradient(12, 4);
    auto target = solid(10, 6, kBlack);
    EXPECT_FALSE(target->copyRectFrom(wide.get(), 0, 0, 4, 4, 0, 0));   // wider than the target

    // x -3, width 10: source columns srcX + 3 onward at target column 0, 7 columns.
    EXPECT_TRUE(target->copyRectFrom(source.get(), -3, 0, 10, 2, 1, 2));
    EXPECT_EQ(px(*target, 0, 0), px(*source, 4, 2));
    EXPECT_EQ(px(*target, 5, 1), px(*source, 9, 3));   // cut at the source's right edge
    EXPECT_EQ(px(*target, 6, 0), kBlack);
    EXPECT_EQ(px(*target, 0, 2), kBlack);

    // copyRectRows has no size comparison: a wider source is fine.
    auto rows = solid(10, 6, kBlack);
    EXPECT_TRUE(rows->copyRectRows(wide.get(), 0, 0, 3, 2, 9, 1));
    EXPECT_EQ(px(*rows, 2, 1), px(*wide, 11, 2));
    EXPECT_FALSE(rows->copyRectRows(nullptr, 0, 0, 3, 2, 0, 0));

    // copyFrom copies from the source's own origin.
    auto from = solid(10, 6, kBlack);
    EXPECT_TRUE(from->copyFrom(source.get(), 2, 3, 4, 4));
    EXPECT_EQ(px(*from, 2, 3), px(*source, 0, 0));
    EXPECT_EQ(px(*from, 5, 5), px(*source, 3, 2));
}

TEST(BitmapCopy, ARectangleEndingAtTheSourcesLastRowAndColumnIsCopied)
{
    // A control flush with the right and bottom edge of its panel's background gets its background.
    auto panel = gradient(10, 8);
    auto buffer = solid(4, 3, kBlack);
    EXPECT_TRUE(buffer->copyRectRows(panel.get(), 0, 0, 4, 3, 6, 5));
    EXPECT_EQ(px(*buffer, 3, 2), px(*panel, 9, 7));
    EXPECT_EQ(px(*buffer, 0, 0), px(*panel, 6, 5));
}

TEST(BitmapCopy, CrossfadeCopyAndLinearLight)
{
    auto source = solid(2, 2, {200, 100, 0, 40});
    auto none = solid(2, 2, {10, 20, 30, 255});
    EXPECT_TRUE(none->crossfadeRectFrom(source.get(), 0, 0, 2, 2, 0, 0, 0.0f));
    EXPECT_EQ(px(*none, 1, 1), (Px{10, 20, 30, 40}));   // colour kept, alpha the source's
    auto all = solid(2, 2, {10, 20, 30, 255});
    EXPECT_TRUE(all->crossfadeRectFrom(source.get(), 0, 0, 2, 2, 0, 0, 1.0f));
    EXPECT_EQ(px(*all, 1, 1), (Px{200, 100, 0, 40}));

    auto grey = solid(3, 3, {127, 127, 127, 90});
    auto picture = gradient(5, 5);
    const ovxBitmap before(*picture);
    EXPECT_TRUE(picture->linearLightBlit(grey.get(), 1, 1));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
        {
            Px expected = px(before, x, y);
            if (x >= 1 && x <= 3 && y >= 1 && y <= 3)
                expected.a = 90;   // only the alpha changes
            EXPECT_EQ(px(*picture, x, y), expected);
        }
    auto relief = solid(1, 1, {0, 255, 130, 255});
    auto mid = solid(1, 1, {100, 100, 100, 255});
    EXPECT_TRUE(mid->linearLightBlit(relief.get(), 0, 0));
    EXPECT_EQ(px(*mid, 0, 0), (Px{0, 255, 106, 255}));
}

TEST(BitmapCopy, ShiftColumnsKeepsTheFreedColumns)
{
    auto row = std::make_unique<ovxBitmap>(4, 1);
    auto fill = [&] {
        for (int x = 0; x < 4; ++x)
            put(*row, x, 0, {x + 1, 0, 0, 255});
    };
    auto reds = [&] {
        std::vector<int> r;
        for (int x = 0; x < 4; ++x)
            r.push_back(px(*row, x, 0).r);
        return r;
    };
    fill();
    row->shiftColumns(1);
    EXPECT_EQ(reds(), (std::vector<int>{2, 3, 4, 4}));
    fill();
    row->shiftColumns(-1);
    EXPECT_EQ(reds(), (std::vector<int>{1, 1, 2, 3}));
    fill();
    row->shiftColumns(4);
    EXPECT_EQ(reds(), (std::vector<int>{1, 2, 3, 4}));
}

TEST(BitmapCopy, DoubleAndHalve)
{
    auto small = gradient(10, 10);
    ovxBitmap twice(20, 20);
    EXPECT_TRUE(twice.doubleFrom(small.get()));
    EXPECT_EQ(px(twice, 7, 5), px(*small, 3, 2));
    auto odd = gradient(11, 10);
    EXPECT_FALSE(twice.doubleFrom(odd.get()));

    ovxBitmap half(10, 10);
    EXPECT_TRUE(half.halveFrom(&twice));
    EXPECT_TRUE(samePixels(half, *small));
    auto larger = gradient(21, 21);
    EXPECT_TRUE(half.halveFrom(larger.get()));   // the odd last row and column are not read

    // A 2 x 2 block: colours 1, 2, 3, 4 give 2 (floor of 2.5); alphas 255, 255, 0, 0 give 127.
    auto block = std::make_unique<ovxBitmap>(2, 2);
    put(*block, 0, 0, {1, 1, 1, 255});
    put(*block, 1, 0, {2, 2, 2, 255});
    put(*block, 0, 1, {3, 3, 3, 0});
    put(*block, 1, 1, {4, 4, 4, 0});
    ovxBitmap one(1, 1);
    EXPECT_TRUE(one.halveFrom(block.get()));
    EXPECT_EQ(px(one, 0, 0), (Px{2, 2, 2, 127}));
    // The opaque reduction takes the colour from the two opaque pixels only.
    EXPECT_TRUE(one.halveFromOpaque(block.get()));
    EXPECT_EQ(px(one, 0, 0), (Px{1, 1, 1, 127}));
    auto clear = solid(2, 2, {50, 60, 70, 0});
    EXPECT_TRUE(one.halveFromOpaque(clear.get()));
    EXPECT_EQ(px(one, 0, 0), (Px{0, 0, 0, 0}));

    // The shared-pointer overloads release their copy.
    ovxBitmapPtr shared = std::make_shared<ovxBitmap>(2, 2);
    EXPECT_TRUE(one.halveFrom(shared));
    ovxBitmap big(4, 4);
    EXPECT_TRUE(big.doubleFrom(shared));
    EXPECT_EQ(shared.use_count(), 1);
}

// The knob's image: a source of twice the target's size, opaque grey with a bright mark.
struct KnobLayers
{
    std::unique_ptr<ovxBitmap> source = std::make_unique<ovxBitmap>(40, 40);
    std::unique_ptr<ovxBitmap> overlay = solid(20, 20, {0, 0, 0, 0});
    std::unique_ptr<ovxBitmap> shadow = solid(20, 20, {0, 0, 0, 0});
    KnobLayers()
    {
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                put(*source, x, y, {(3 * x + 5 * y) % 200, x * 6, y * 6, (x + y) % 3 == 0 ? 255 : 128});
    }
};

TEST(BitmapCopy, RotationAtAngleZeroCompositesTheSourceSampledEveryOtherPixel)
{
    KnobLayers layers;
    auto target = solid(20, 20, {30, 60, 90, 255});
    EXPECT_TRUE(target->drawRotated(layers.source.get(), layers.overlay.get(), layers.shadow.get(), 0.0f, 1.0f));
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
        {
            const Px got = px(*target, j, i);
            if (i == 0 || j == 0 || i == 19 || j == 19)
            {
                EXPECT_EQ(got, (Px{30, 60, 90, 255})) << j << "," << i;
                continue;
            }
            const Px s = px(*layers.source, 2 * j, 2 * i);
            const float a = s.a / 255.0f;
            auto over = [&](int sc, int dc) { return sc * a + dc * (1.0f - a); };
            EXPECT_NEAR(got.r, over(s.r, 30), 1.0) << j << "," << i;
            EXPECT_NEAR(got.g, over(s.g, 60), 1.0) << j << "," << i;
            EXPECT_NEAR(got.b, over(s.b, 90), 1.0) << j << "," << i;
            EXPECT_EQ(got.a, 255);
        }
}

TEST(BitmapCopy, RotationWithoutShadowAndWithoutOverlay)
{
    KnobLayers layers;
    auto withNull = solid(20, 20, {30, 60, 90, 255});
    auto without = solid(20, 20, {30, 60, 90, 255});
    EXPECT_TRUE(withNull->drawRotated(layers.source.get(), layers.overlay.get(), nullptr, 0.7f, 0.8f));
    EXPECT_TRUE(without->drawRotatedNoShadow(layers.source.get(), layers.overlay.get(), 0.7f, 0.8f));
    EXPECT_TRUE(samePixels(*withNull, *without));

    auto untouched = solid(20, 20, {30, 60, 90, 255});
    EXPECT_FALSE(untouched->drawRotated(layers.source.get(), nullptr, layers.shadow.get(), 0.0f, 1.0f));
    auto smallOverlay = solid(10, 10, {0, 0, 0, 0});
    EXPECT_FALSE(untouched->drawRotated(layers.source.get(), smallOverlay.get(), layers.shadow.get(), 0.0f, 1.0f));
    auto wrongSize = gradient(30, 30);
    EXPECT_FALSE(untouched->drawRotated(wrongSize.get(), layers.overlay.get(), layers.shadow.get(), 0.0f, 1.0f));
    EXPECT_TRUE(samePixels(*untouched, *solid(20, 20, {30, 60, 90, 255})));
}

TEST(BitmapCopy, AQuarterTurnCarriesAMarkFromTheRightEdgeToTheBottom)
{
    // A transparent source with an opaque white mark near the middle of its right edge.
    auto source = solid(40, 40, {0, 0, 0, 0});
    for (int y = 18; y < 22; ++y)
        for (int x = 30; x < 36; ++x)
            put(*source, x, y, {255, 255, 255, 255});
    auto overlay = solid(20, 20, {0, 0, 0, 0});
    auto lit = [&](const ovxBitmap& t, int x0, int x1, int y0, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += px(t, x, y).r > 128 ? 1 : 0;
        return count;
    };
    auto straight = solid(20, 20, kBlack);
    EXPECT_TRUE(straight->drawRotatedNoShadow(source.get(), overlay.get(), 0.0f, 1.0f));
    EXPECT_GT(lit(*straight, 14, 19, 8, 12), 0);
    auto turned = solid(20, 20, kBlack);
    EXPECT_TRUE(turned->drawRotatedNoShadow(source.get(), overlay.get(), static_cast<float>(M_PI / 2), 1.0f));
    EXPECT_GT(lit(*turned, 8, 12, 14, 19), 0);      // now at the bottom
    EXPECT_EQ(lit(*turned, 14, 19, 8, 12), 0);      // and gone from the right

    // The shadow turns along and lies a sixteenth of the width (1.25 pixels) to the right and below:
    // its pixel (5, 5) shows under target pixel (7, 7).
    auto shadowLayer = solid(20, 20, {0, 0, 0, 0});
    put(*shadowLayer, 5, 5, {0, 0, 255, 255});
    auto shaded = solid(20, 20, kBlack);
    auto coverAll = solid(40, 40, {0, 0, 0, 1});   // almost transparent image over the shadow
    EXPECT_TRUE(shaded->drawRotated(coverAll.get(), overlay.get(), shadowLayer.get(), 0.0f, 1.0f));
    EXPECT_GT(px(*shaded, 7, 7).b, 200);
    EXPECT_LT(px(*shaded, 6, 6).b, 10);
}

TEST(BitmapCopy, PlainRotationIsAlphaCompositing)
{
    auto source = solid(40, 40, {200, 100, 50, 255});
    auto target = solid(20, 20, {0, 0, 0, 9});
    EXPECT_TRUE(target->rotateFrom(source.get(), 0.0f));
    EXPECT_EQ(px(*target, 10, 10), (Px{200, 100, 50, 9}));   // covered: the source, alpha kept
    EXPECT_TRUE(target->rotateFrom(source.get(), 0.3f));
    EXPECT_NEAR(px(*target, 10, 10).r, 200, 1);
    EXPECT_EQ(px(*target, 0, 0), (Px{0, 0, 0, 9}));          // too near the edge: untouched
    auto wrong = gradient(41, 40);
    EXPECT_TRUE(target->rotateFrom(wrong.get(), 0.0f));      // 41 / 2 is 20
    auto tooSmall = gradient(30, 40);
    EXPECT_FALSE(target->rotateFrom(tooSmall.get(), 0.0f));
}

TEST(BitmapCopy, ReciprocalTableIsFilledOnce)
{
    ovxBitmap::initReciprocals();
    const float* table = ovxBitmap::reciprocals();
    const float first = table[7];
    ovxBitmap::initReciprocals();
    EXPECT_EQ(table[0], 1.0f);
    EXPECT_EQ(table[7], first);
    EXPECT_EQ(table[255], 1.0f / 255.0f);
}
} // namespace

namespace
{
// A knob turned by 40 degrees at opacity 0.8 over a gradient, with a highlight overlay and a
// shadow: the body is 96 x 96 with a varied colour and alpha per pixel, the overlay white at a
// quarter alpha on its upper half, the shadow black at half alpha. Stored as a golden picture so
// that a faster rotation can prove it gives the same bytes.
TEST(BitmapCopy, KnobRotationGivesTheSameBytesAsBefore)
{
    auto body = std::make_unique<ovxBitmap>(96, 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
        {
            const int dx = x - 48, dy = y - 48;
            const bool onBody = dx * dx + dy * dy < 44 * 44;
            put(*body, x, y, {(x * 5 + y) & 255, (y * 3) & 255, (x * y) & 255, onBody ? 255 : (x + y) % 64});
        }
    auto overlay = solid(48, 48, {0, 0, 0, 0});
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 48; ++x)
            put(*overlay, x, y, {255, 255, 255, 64});
    auto shadow = solid(48, 48, {0, 0, 0, 128});
    auto target = std::make_unique<ovxBitmap>(48, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            put(*target, x, y, {x * 5, y * 5, 100, 255});
    ASSERT_TRUE(target->drawRotated(body.get(), overlay.get(), shadow.get(), 0.6981317f, 0.8f));
    EXPECT_TRUE(ovxMatchesGoldenImage("bitmap/knob_rotation", target->toImage()));
    auto plain = std::make_unique<ovxBitmap>(*target);
    ASSERT_TRUE(plain->drawRotatedNoShadow(body.get(), overlay.get(), -1.2f, 1.0f));
    EXPECT_TRUE(ovxMatchesGoldenImage("bitmap/knob_rotation_no_shadow", plain->toImage()));
}
} // namespace
