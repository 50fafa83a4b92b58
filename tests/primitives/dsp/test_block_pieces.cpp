// A long block in pieces: where each piece starts, how long it is, and that a block that fits is
// one piece.

#include "ovxcBlockPieces.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Pieces = std::vector<std::pair<int, int>>;

Pieces piecesOf(int frames, int longest)
{
    Pieces got;
    ovxcInPieces(frames, longest, [&](int at, int count) { got.emplace_back(at, count); });
    return got;
}

TEST(BlockPieces, PiecesCoverTheBlockInOrderAtMostTheLongestLength)
{
    struct Case
    {
        int frames, longest;
        Pieces pieces;
    };
    const Case cases[] = {
        {4096, 256, {}},                                      // sixteen of 256, filled below
        {600, 256, {{0, 256}, {256, 256}, {512, 88}}},        // the last one shorter
        {512, 256, {{0, 256}, {256, 256}}},                   // no empty piece after an exact fit
        {257, 256, {{0, 256}, {256, 1}}},
        {256, 256, {{0, 256}}},                               // a block that fits is itself
        {100, 256, {{0, 100}}},
        {0, 256, {{0, 0}}},                                   // a block of no frames still plays
        {65536, 0, {{0, 65536}}},                             // no limit
        {65536, -1, {{0, 65536}}},
        {7, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}},
    };
    for (const Case& c : cases)
    {
        Pieces want = c.pieces;
        if (want.empty())
            for (int at = 0; at < c.frames; at += c.longest)
                want.emplace_back(at, c.longest);
        EXPECT_EQ(piecesOf(c.frames, c.longest), want) << c.frames << " frames in pieces of " << c.longest;
    }
}

}  // namespace
