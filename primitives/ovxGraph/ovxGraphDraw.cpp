// The graph's two layers: the grid, drawn only when marked dirty, and the curves and markers over
// a copy of it at every compose.
#include "ovxGraph.h"

#include <algorithm>
#include <cmath>

namespace
{
// Pixel coordinates are kept within a band a few plots wide: a blown-up sample or a deep zoom
// would otherwise ask the line drawing to walk millions of pixels off the bitmap.
float band(float v, float size)
{
    return std::clamp(v, -2.0f * size - 2.0f, 3.0f * size + 2.0f);
}
}   // namespace

void ovxGraph::computePoints(int k)
{
    ovxGraphCurve& curve = curves[k];
    curve.points.clear();
    curve.pointsValid = true;
    const int s = curve.side;
    const int W = plotWidth(s), H = plotHeight(s);
    const int n = curve.count;
    if (W <= 0 || H <= 0 || n <= 0)
        return;
    const float fw = static_cast<float>(W), fh = static_cast<float>(H);
    curve.points.reserve(static_cast<std::size_t>(std::min(n, W)));
    auto append = [&](float x, float value)
    {
        const float y = std::min(yToPixel(value, s), fh);
        // Samples that are not numbers leave a gap instead of a line to nowhere.
        if (std::isfinite(x) && std::isfinite(y))
            curve.points.push_back({band(x, fw), band(y, fh)});
    };
    if (n < W)
    {
        for (int j = 0; j < n; ++j)
            append(xToPixel(sampleXValue(k, j), s), curve.samples[static_cast<std::size_t>(j)]);
        return;
    }
    const bool peaks = !markers[0].label.empty();
    int previous = -1;
    for (int col = 0; col < W; ++col)
    {
        const float x = pixelToX(static_cast<float>(col), s);
        if (x < xLimitMin || x > xLimitMax)
            continue;
        const int a = sampleIndexAt(x, k, s);
        float v = curve.samples[static_cast<std::size_t>(a)];
        int index = a;
        if (peaks)
        {
            // With markers shown, the highest sample of the column, so narrow peaks survive.
            const int b = sampleIndexAt(pixelToX(static_cast<float>(std::min(col + 1, W - 1)), s), k, s);
            for (int j = a + 1; j < b; ++j)
                v = std::max(v, curve.samples[static_cast<std::size_t>(j)]);
            index = b;
        }
        if (index != previous)
            append(static_cast<float>(col), v);
        previous = index;
    }
}

void ovxGraph::drawGrid()
{
    loadImages();
    ovxBitmap& g = *gridBitmap;
    g.tintRect(backgroundColour, 0, 0, 10000, 10000, 1.0f);
    g.fontSize = 12;
    g.fontBold = false;
    const wxColour gridColour = ovxBitmap::mixColours(*wxBLACK, backgroundColour, 0.15f);
    const wxColour axisLine = ovxBitmap::mixColours(backgroundColour, *wxBLACK, 0.5f);
    const float CW = static_cast<float>(cachedWidth), CH = static_cast<float>(cachedHeight);

    for (int s = 0; s < 2; ++s)
    {
        const wxColour sideColour = useAxisColour[s] ? axisColour[s] : axisLine;
        g.textColour = sideColour;
        if (unitY[s].empty())
            continue;
        int tw = 0, th = 0;
        g.getTextExtent(unitY[s], &tw, &th);
        g.drawText(unitY[s], s == 0 ? marginX[0] - tw - 2 : cachedWidth - tw - 2, 2, 1.0f);
        const float mx = static_cast<float>(marginX[s]);
        for (const ovxGraphTick& tick : axisTicks(s + 1))
        {
            g.drawLine(mx, tick.pixel, CW - mx, tick.pixel, gridColour, 1.0f);
            const float t = s == 0 ? mx - 3.0f : CW - mx;
            g.drawLine(t, tick.pixel, t + 3.0f, tick.pixel, sideColour, 1.0f);
            g.drawText(tick.label, tick.labelRect.x, tick.labelRect.y, 1.0f);
        }
    }

    {
        const float my = static_cast<float>(marginY[0]);
        g.textColour = axisLine;
        for (const ovxGraphTick& tick : axisTicks(0))
        {
            g.drawLine(tick.pixel, my, tick.pixel, CH - my + 5.0f, gridColour, 1.0f);
            g.drawLine(tick.pixel, CH - my, tick.pixel, CH - my + 5.0f, axisLine, 1.0f);
            g.drawText(tick.label, tick.labelRect.x, tick.labelRect.y, 1.0f);
        }
    }
    if (!unitX[0].empty())
    {
        int tw = 0, th = 0;
        g.textColour = axisLine;
        g.getTextExtent(unitX[0], &tw, &th);
        g.drawText(unitX[0], cachedWidth - tw - 2, cachedHeight - marginY[0] + 5, 1.0f);
    }
    for (int s = 0; s < 2; ++s)
    {
        const float mx = static_cast<float>(marginX[s]), my = static_cast<float>(marginY[s]);
        g.drawLine(mx, CH - my, CW - mx, CH - my, axisLine, 1.0f);
        if (!unitY[s].empty())
        {
            const float a = s == 0 ? mx : CW - mx;
            g.drawLine(a, CH - my, a, my, useAxisColour[s] ? axisColour[s] : axisLine, 1.0f);
        }
    }
    g.drawBevel(wxRect(0, 0, cachedWidth, cachedHeight), backgroundColour, true);
    if (highlightBitmap)
        g.addBlit(highlightBitmap, 0, 0, 0.125f);
}

bool ovxGraph::OnDoComposeBitmap()
{
    // A size whose store could not be made (a damaged skin's, say) has nothing to draw into; its
    // axes would be marked for every label that fits along millions of pixels.
    if (!backBuffer || !backBuffer->isReady() || cachedWidth <= 0 || cachedHeight <= 0)
        return true;
    const bool fresh = !gridBitmap;
    if (fresh)
        gridBitmap = new ovxBitmap(cachedWidth, cachedHeight);
    if (fresh || gridDirty)
    {
        drawGrid();
        gridDirty = false;
    }
    backBuffer->copyPixelsFrom(gridBitmap);

    for (int s = 0; s < 2; ++s)
        for (int k = kCurves - 1; k >= 0; --k)
        {
            ovxGraphCurve& c = curves[k];
            if (c.samples.empty() || c.side != s || !c.enabled)
                continue;
            if (!c.pointsValid)
                computePoints(k);
            if (c.points.size() < 2)
                continue;
            backBuffer->drawPolyline(static_cast<int>(c.points.size()), c.points.data(),
                                     useAxisColour[s] ? axisColour[s] : c.colour, 0.5f, marginX[s], marginY[s]);
        }

    backBuffer->fontSize = 11;
    backBuffer->fontBold = false;
    if (markers[0].label.empty())
        return true;
    const std::vector<wxRect> labels = markerLabelRects();
    for (int s = 0; s < 2; ++s)
    {
        const wxColour markerLine = ovxBitmap::mixColours(backgroundColour, axisColour[s], 0.5f);
        for (int j = 0; j < kMarkers; ++j)
        {
            const ovxGraphMarker& m = markers[j];
            if (m.label.empty() || m.side != s)
                continue;
            wxPoint at;
            if (!markerPoint(j, at))
                continue;
            const int px = at.x, py = at.y;
            if (circleBitmap)
                backBuffer->alphaBlit(circleBitmap, px - circleBitmap->GetWidth() / 2,
                                      py - circleBitmap->GetHeight() / 2, 1.0f);
            const wxPoint end = markerLeaderEnd(j, labels);
            backBuffer->drawLine(static_cast<float>(px), static_cast<float>(py), static_cast<float>(end.x),
                                 static_cast<float>(end.y), markerLine, 0.5f);
            // Round a longer label under its own, along its own line of text, up to it.
            const wxRect& label = labels[static_cast<std::size_t>(j)];
            if (end.x < label.x - 5)
                backBuffer->drawLine(static_cast<float>(end.x), static_cast<float>(end.y),
                                     static_cast<float>(label.x - 3), static_cast<float>(end.y), markerLine, 0.5f);
        }
    }
    for (int j = 0; j < kMarkers; ++j)
    {
        const ovxGraphMarker& m = markers[j];
        if (m.label.empty())
            continue;
        const wxRect& label = labels[static_cast<std::size_t>(j)];
        backBuffer->drawText(m.label, label.x, label.y, 1.0f);
    }
    return true;
}

wxPoint ovxGraph::markerLeaderEnd(int j, const std::vector<wxRect>& labels) const
{
    const wxRect& label = labels[static_cast<std::size_t>(j)];
    // The labels of a column end at one right edge; a longer one under this label reaches further
    // left, and the line must pass left of it.
    int left = label.x;
    for (const wxRect& other : labels)
        if (!other.IsEmpty() && other.GetRight() == label.GetRight())
            left = std::min(left, other.x);
    return wxPoint(left - 5, label.y + label.height / 2);
}

bool ovxGraph::markerPoint(int j, wxPoint& at) const
{
    if (j < 0 || j >= kMarkers || markers[j].label.empty())
        return false;
    const ovxGraphMarker& m = markers[j];
    const int s = m.side;
    if (!validSide(s))
        return false;
    const float fx = std::clamp(xToPixel(m.x, s), 0.0f, static_cast<float>(plotWidth(s)));
    const float fy = std::clamp(yToPixel(m.y, s), 0.0f, static_cast<float>(plotHeight(s)));
    if (!std::isfinite(fx) || !std::isfinite(fy))
        return false;
    at = wxPoint(marginX[s] + static_cast<int>(fx), marginY[s] + static_cast<int>(fy));
    return true;
}
