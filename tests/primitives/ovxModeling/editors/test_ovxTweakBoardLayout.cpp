// The tweak board's geometry: the top row from left to right, the columns centred on the board
// with their pages 64 pixels apart, and the hit test's edges, as the dialog uses them.

#include "ovxTweakBoardLayout.h"

#include <gtest/gtest.h>

namespace
{
using Items = std::vector<ovxTweakBoardItem>;

ovxTweakBoardItem columnItem(int column, int width, int height = 40)
{
    ovxTweakBoardItem item;
    item.column = column;
    item.width = width;
    item.height = height;
    return item;
}

ovxTweakBoardItem topItem(int width)
{
    ovxTweakBoardItem item = columnItem(-1, width);
    item.topRow = true;
    return item;
}

TEST(TweakBoardLayout, TopRowRunsFromTheLeftWithGaps)
{
    struct Case
    {
        const char* what;
        std::vector<int> widths;
        std::vector<int> centres;
        int next;
    };
    const Case cases[] = {
        {"five tools of 40", {40, 40, 40, 40, 40}, {30, 75, 120, 165, 210}, 235},
        {"then a supply of 60", {40, 40, 40, 40, 40, 60}, {30, 75, 120, 165, 210, 265}, 300},
        {"an odd width halves down", {41}, {30}, 56},
        {"nothing", {}, {}, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Items items;
        for (int w : c.widths)
            items.push_back(topItem(w));
        EXPECT_EQ(ovxTweakBoardLayout::placeTopRow(items), c.next);
        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ(items[i].x, c.centres[i]);
            EXPECT_EQ(items[i].y, 40);
        }
    }
}

TEST(TweakBoardLayout, ColumnsStandSideBySideCentredOnTheBoard)
{
    // Columns 0 and 2 only, widest pictures 100 and 60: x0 = 375 - 80.
    Items items = {columnItem(0, 100), columnItem(0, 80), columnItem(0, 60), columnItem(2, 60), columnItem(2, 40)};
    ovxTweakBoardItem fixed = columnItem(1, 30);
    fixed.x = 500;
    fixed.y = 300;
    items.push_back(fixed);
    ovxTweakBoardItem top = topItem(40);
    top.x = 30;
    top.y = 40;
    items.push_back(top);
    ovxTweakBoardLayout::layoutColumns(items, 750, 402);
    const struct
    {
        int x, y;
    } expected[] = {{345, 137}, {345, 201}, {345, 265}, {425, 169}, {425, 233}, {500, 300}, {30, 40}};
    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].x, expected[i].x);
        EXPECT_EQ(items[i].y, expected[i].y);
    }
    // A second run places nothing anew.
    const Items before = items;
    ovxTweakBoardLayout::layoutColumns(items, 750, 402);
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].x, before[i].x);
}

TEST(TweakBoardLayout, ColumnWidthsAdvanceByTwoTruncatedHalves)
{
    struct Case
    {
        const char* what;
        int firstWidth;
        int singleY;
        int secondX;
    };
    // With a second column of 20 the row is w + 20 wide, so x0 = 375 - (w + 20) / 2.
    const Case cases[] = {
        {"even", 50, 201, 375 - 35 + 50 + 10},
        {"odd: 51 advances by 50", 51, 201, 375 - 35 + 50 + 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Items items = {columnItem(0, c.firstWidth), columnItem(1, 20)};
        ovxTweakBoardLayout::layoutColumns(items, 750, 402);
        EXPECT_EQ(items[0].y, c.singleY);
        EXPECT_EQ(items[1].x, c.secondX);
    }
}

TEST(TweakBoardLayout, HitTestTakesLeftAndTopEdgesAndTheFirstOfOverlappingPages)
{
    // A 40 x 30 page centred at (100, 50): client rectangle 85..124 x 40..69.
    ovxTweakBoardItem a;
    a.x = 100;
    a.y = 50;
    a.width = 40;
    a.height = 30;
    ovxTweakBoardItem b = a;
    b.x = 120;  // overlaps a on its right half
    const Items items = {a, b};
    const struct
    {
        int x, y, hit;
    } cases[] = {
        {85, 40, 0},    // left and top edge: inside
        {124, 69, 0},   // a's last pixel, which b covers too: the first page added wins
        {144, 55, 1},   // b's last column
        {145, 55, -1},  // b's right edge: outside
        {125, 70, -1},  // below both
        {84, 55, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ovxTweakBoardLayout::hitTest(items, c.x, c.y), c.hit) << c.x << ", " << c.y;
}
}  // namespace
