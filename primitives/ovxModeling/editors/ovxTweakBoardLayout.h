#pragma once
// The geometry of the tweak board, apart from any window: where the pages stand and which one a
// point falls on. A page stands with its picture's centre at (x, y) in board pixels; the board is
// drawn 5 pixels in from the dialog's client corner, so points given in client pixels are moved
// by that offset before they are compared. Every halving truncates toward zero.
//
// Any thread (pure arithmetic).

#include <vector>

struct ovxTweakBoardItem
{
    int x = -1;          // centre on the board; -1 with y -1: placed by the layout
    int y = -1;
    int column = 0;      // column of the column layout; ignored on the top row
    int width = 0;       // the picture's size
    int height = 0;
    bool topRow = false; // one of the top row's tools and parts, placed left to right
};

namespace ovxTweakBoardLayout
{
constexpr int kClientOffset = 5;    // board corner in the dialog's client area
constexpr int kColumnPitch = 64;    // between the centres of one column's pages
constexpr int kTopRowY = 40;
constexpr int kTopRowStart = 10;
constexpr int kTopRowGap = 5;
constexpr int kBoardWidth = 750;    // the board area of the dialog
constexpr int kBoardHeight = 402;

// Top-row items without a place, in list order from x = 10 with 5-pixel gaps, centred on y = 40;
// returns the next free x.
int placeTopRow(std::vector<ovxTweakBoardItem>& items);
// Column items without a place: each column as wide as its widest picture, the columns side by
// side centred on the board, a column's pages 64 pixels apart centred on its mid-height. Items
// placed already (by an earlier run or by their adder) stay where they are.
void layoutColumns(std::vector<ovxTweakBoardItem>& items, int boardWidth, int boardHeight);
// The first item whose picture covers the client point (left and top edges inside, right and
// bottom outside); -1 for none.
int hitTest(const std::vector<ovxTweakBoardItem>& items, int clientX, int clientY);
}  // namespace ovxTweakBoardLayout
