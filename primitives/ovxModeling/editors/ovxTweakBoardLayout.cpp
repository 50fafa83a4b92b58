/*
 * Computes where the tweak board's pages stand and which of them a point falls on. Items with x
 * and y both -1 are unplaced; placeTopRow and layoutColumns give those a centre and leave the
 * others alone, so they can run again after items were added. hitTest then works on the centres
 * they wrote.
 */
#include "ovxTweakBoardLayout.h"

#include <algorithm>

namespace ovxTweakBoardLayout
{
namespace
{
bool isColumnItem(const ovxTweakBoardItem& item)
{
    return !item.topRow && item.column >= 0 && item.x == -1 && item.y == -1;
}
}  // namespace

int placeTopRow(std::vector<ovxTweakBoardItem>& items)
{
    int next = kTopRowStart;
    for (ovxTweakBoardItem& item : items)
    {
        if (!item.topRow)
            continue;
        if (item.x == -1 && item.y == -1)
        {
            item.x = next + item.width / 2;
            item.y = kTopRowY;
        }
        // An item that already had a place still uses up its width here, so the next ones start
        // further right.
        next += item.width + kTopRowGap;
    }
    return next;
}

void layoutColumns(std::vector<ovxTweakBoardItem>& items, int boardWidth, int boardHeight)
{
    int columns = 1;
    for (const ovxTweakBoardItem& item : items)
        if (isColumnItem(item))
            columns = std::max(columns, item.column + 1);
    std::vector<int> widths(columns, 0);
    std::vector<int> counts(columns, 0);
    for (const ovxTweakBoardItem& item : items)
        if (isColumnItem(item))
        {
            widths[item.column] = std::max(widths[item.column], item.width);
            ++counts[item.column];
        }
    int total = 0;
    for (int w : widths)
        total += w;
    // Columns 100 and 60 wide on a board of 750 start at 375 - 80 = 295, which puts their centres
    // at 345 and 425.
    int x0 = boardWidth / 2 - total / 2;
    // Marked first, placed after: a placed item no longer counts as a column item.
    std::vector<ovxTweakBoardItem*> toPlace;
    for (ovxTweakBoardItem& item : items)
        if (isColumnItem(item))
            toPlace.push_back(&item);
    for (int j = 0; j < columns; ++j)
    {
        const int k = counts[j];
        if (k == 0)
            continue;
        const int half = widths[j] / 2;
        int e = 0;
        for (ovxTweakBoardItem* item : toPlace)
        {
            if (item->column != j)
                continue;
            item->x = x0 + half;
            // Three pages on a board 402 high stand at 137, 201 and 265.
            item->y = static_cast<int>(static_cast<float>(boardHeight) * 0.5f -
                                       static_cast<float>(k - 1) * 0.5f * static_cast<float>(kColumnPitch) +
                                       static_cast<float>(kColumnPitch * e));
            ++e;
        }
        x0 += half + half;
    }
}

int hitTest(const std::vector<ovxTweakBoardItem>& items, int clientX, int clientY)
{
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
    {
        const ovxTweakBoardItem& item = items[i];
        // A picture 100 wide centred at 345 covers client x 300 to 399.
        const int left = item.x - item.width / 2 + kClientOffset;
        const int top = item.y - item.height / 2 + kClientOffset;
        if (clientX >= left && clientX < left + item.width && clientY >= top && clientY < top + item.height)
            return i;
    }
    return -1;
}
}  // namespace ovxTweakBoardLayout
