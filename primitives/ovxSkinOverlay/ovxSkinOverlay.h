#pragma once
// The dotted frames the skinned controls draw over their composed image: the hover square of
// buttons and texts, the graph's zoom rectangle, the popup list's hover row. Each dot inverts the
// pixel under it, so the frame shows on any face. GTK's drawing contexts have no inverting raster
// operation, so the frame is drawn into a copy of the composed image and the copy is put on screen;
// the next paint of the plain image removes it. GUI thread only.

#include "ovxBitmap.h"

#include <wx/dc.h>
#include <wx/gdicmn.h>

// Inverts every second pixel along the edges of rect (clipped to the bitmap), in place.
void ovxInvertDottedFrame(ovxBitmap& bitmap, const wxRect& rect);

// Draws the composed image with the dotted frame over it at (x, y) of the DC.
void ovxDrawInvertedFrame(wxDC& dc, const ovxBitmap& composed, const wxRect& rect, int x = 0, int y = 0);
