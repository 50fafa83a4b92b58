/*
 * Holds sampled curves and markers for two axis sides, each with its own range, margins and zoom,
 * and converts between values and plot pixels. The conversions take their ends from xView and
 * yView, which return the zoom when one is set and the full range otherwise, so zooming just
 * writes the zoom fields. Whatever alters the x mapping calls dropPoints, and gridDirty marks the
 * grid for redrawing. The mouse hooks collect a rectangle in zoomRect, turn it into a zoom on
 * release, and show the value under the cursor as a tooltip.
 */
#include "ovxGraph.h"

#include "ovxPaths.h"
#include "ovxPopupMenu.h"
#include "ovxSkinOverlay.h"
#include "ovxSkinText.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cmath>

wxIMPLEMENT_DYNAMIC_CLASS(ovxGraph, ovxControl);
wxIMPLEMENT_DYNAMIC_CLASS(ovxGraphXmlHandler, wxXmlResourceHandler);

wxBEGIN_EVENT_TABLE(ovxGraph, ovxControl) EVT_SIZE(ovxGraph::OnSize) wxEND_EVENT_TABLE()

    ovxGraph::ovxGraph()
{
    init();
}

ovxGraph::ovxGraph(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                   const wxValidator& validator, const wxString& name)
    : ovxControl(parent, id, pos, size, style | wxNO_BORDER, validator, name)
{
    init();
}

void ovxGraph::init()
{
    setDefaults();
    // This is the id OnRightClickHook gives its menu entry, so choosing that entry lands in
    // zoomOutFull.
    Bind(wxEVT_MENU, &ovxGraph::zoomOutFull, this, XRCID("IDS_ZOOM_OUT_FULL"));
}

void ovxGraph::setDefaults()
{
    // The three pointers must be null or owned on entry, since they are deleted before being
    // cleared.
    delete gridBitmap;
    delete highlightBitmap;
    delete circleBitmap;
    gridBitmap = highlightBitmap = circleBitmap = nullptr;
    dirty = true;
    gridDirty = true;
    backgroundColour = wxColour(215, 215, 210);
    xLimitMin = -1000000.0f;
    xLimitMax = 1000000.0f;
    for (int s = 0; s < 2; ++s)
    {
        yMin[s] = 0.0f;
        yMax[s] = 1.0f;
        xMin[s] = 0.0f;
        xMax[s] = 1.0f;
        // Curvature that is not positive means a linear axis, see warp.
        alinearityX[s] = -1.0f;
        alinearityY[s] = -1.0f;
        marginX[s] = 45;
        marginY[s] = 45;
        axisColour[s] = *wxBLACK;
        useAxisColour[s] = false;
        // Equal ends mean "not zoomed"; xView and yView test for exactly that.
        zoomXMin[s] = zoomXMax[s] = zoomYMin[s] = zoomYMax[s] = 0.0f;
    }
    clearMarkers();
    std::fill(std::begin(zoomRect), std::end(zoomRect), 0);
}

ovxGraph::~ovxGraph()
{
    delete gridBitmap;
    delete highlightBitmap;
    delete circleBitmap;
}

// ---- filling ----

void ovxGraph::refreshAfterChange(int mode)
{
    // Mode 0 leaves redrawing to the caller, 1 calls refresh(true) and any other value
    // refresh(false).
    if (mode == 0)
        return;
    refresh(mode == 1);
}

// Copies the samples, so the caller's array is not needed afterwards. Without data, or with a
// count of zero or less, the curve is disabled but its old samples and count stay. An index out of
// range returns before any refresh.
void ovxGraph::setCurve(const float* floatSamples, const double* doubleSamples, int count, int refreshMode,
                        int curveIndex, wxColour colour, int side)
{
    if (curveIndex < 0 || curveIndex >= kCurves)
        return;
    ovxGraphCurve& curve = curves[curveIndex];
    if ((floatSamples || doubleSamples) && count > 0)
    {
        // assign() keeps the array when the count is unchanged (a spectrum at every update).
        if (floatSamples)
            curve.samples.assign(floatSamples, floatSamples + count);
        else
            curve.samples.resize(static_cast<std::size_t>(count));
        // Doubles are narrowed to float, and they win if both arrays are given.
        if (doubleSamples)
            for (int i = 0; i < count; ++i)
                curve.samples[static_cast<std::size_t>(i)] = static_cast<float>(doubleSamples[i]);
        curve.count = count;
        curve.enabled = true;
        curve.side = side;
        curve.colour = colour;
        curve.points.clear();
        curve.pointsValid = false;
    }
    else
        curve.enabled = false;
    refreshAfterChange(refreshMode);
}

void ovxGraph::setCurve(const float* samples, int count, int refreshMode, int curveIndex, wxColour colour, int side)
{
    setCurve(samples, nullptr, count, refreshMode, curveIndex, colour, side);
}

void ovxGraph::setCurve(const double* samples, int count, int refreshMode, int curveIndex, wxColour colour, int side)
{
    setCurve(nullptr, samples, count, refreshMode, curveIndex, colour, side);
}

void ovxGraph::addMarker(float x, float y, const wxString& label, bool refreshNow, int side)
{
    // An empty label marks a free slot. When all slots are taken the new marker is dropped, and
    // one added with an empty label leaves its slot free.
    for (ovxGraphMarker& m : markers)
        if (m.label.empty())
        {
            m.label = label;
            m.x = x;
            m.y = y;
            m.side = side;
            break;
        }
    if (refreshNow)
        refresh(true);
}

void ovxGraph::clearMarkers()
{
    // Clearing the label is enough to free a slot; the old coordinates are overwritten on reuse.
    for (ovxGraphMarker& m : markers)
        m.label.clear();
}

void ovxGraph::dropPoints()
{
    for (ovxGraphCurve& c : curves)
    {
        c.points.clear();
        c.pointsValid = false;
    }
}

// Neither repaints nor ends a zoom: while one is set, xView goes on returning the zoom's ends, and
// the new range shows after zooming out.
void ovxGraph::setRangeX(float min, float max, int side)
{
    if (!validSide(side))
        return;
    xMin[side] = min;
    xMax[side] = max;
    gridDirty = true;
    dropPoints();
}

void ovxGraph::setRangeY(float min, float max, int side)
{
    if (!validSide(side))
        return;
    yMin[side] = min;
    yMax[side] = max;
    gridDirty = true;
    dropPoints();
}

void ovxGraph::setAlinearityX(float v, int side)
{
    if (!validSide(side))
        return;
    alinearityX[side] = v;
    gridDirty = true;
    dropPoints();
}

void ovxGraph::setAlinearityY(float v, int side)
{
    if (!validSide(side))
        return;
    alinearityY[side] = v;
    gridDirty = true;
}

void ovxGraph::setAxisColour(wxColour colour, int side)
{
    if (!validSide(side))
        return;
    axisColour[side] = colour;
    useAxisColour[side] = true;
}

void ovxGraph::setXLimits(float min, float max)
{
    xLimitMin = min;
    xLimitMax = max;
    dropPoints();
}

void ovxGraph::setUnitX(const wxString& unit, int side)
{
    if (!validSide(side))
        return;
    unitX[side] = unit;
    gridDirty = true;
}

void ovxGraph::setUnitY(const wxString& unit, int side)
{
    if (!validSide(side))
        return;
    unitY[side] = unit;
    gridDirty = true;
}

// ---- mapping ----

float ovxGraph::warp(float t, float c)
{
    // Written as a negation so that NaN, like zero and negative curvature, takes the linear path
    // and never reaches the division by c.
    if (!(c > 0.0f))
        return t;
    // Keeps 0 at 0 and 1 at 1 but gives the low end more room: with c = 2, t = 0.1 moves to about
    // 0.247.
    return std::log(t * (std::exp(c) - 1.0f) + 1.0f) / c;
}

// Inverse of warp: with c = 2, 0.247 comes back as about 0.1. Only the curved branch is clamped,
// so on a linear axis a pixel outside the plot gives a value outside the view.
float ovxGraph::unwarp(float t, float c)
{
    if (!(c > 0.0f))
        return t;
    return std::clamp((std::exp(t * c) - 1.0f) / (std::exp(c) - 1.0f), 0.0f, 1.0f);
}

int ovxGraph::plotWidth(int side) const
{
    // Zero or negative once the control is no wider than its two margins, which is why pixelToX
    // checks it before dividing.
    return cachedWidth - 2 * marginX[side];
}

int ovxGraph::plotHeight(int side) const
{
    return cachedHeight - 2 * marginY[side];
}

void ovxGraph::xView(int s, float* lo, float* hi, float* c) const
{
    if (zoomXMin[s] != zoomXMax[s])
    {
        *lo = zoomXMin[s];
        *hi = zoomXMax[s];
        // The curvature shrinks with the part of the range in view: zooming 0..1000 with curvature
        // 4 to 0..250 leaves 1, so a narrow zoom is nearly linear. An empty full range keeps the
        // curvature instead of dividing by zero.
        const float full = xMax[s] - xMin[s];
        *c = full != 0.0f ? alinearityX[s] * (zoomXMax[s] - zoomXMin[s]) / full : alinearityX[s];
    }
    else
    {
        *lo = xMin[s];
        *hi = xMax[s];
        *c = alinearityX[s];
    }
}

void ovxGraph::yView(int s, float* lo, float* hi) const
{
    const bool zoomed = zoomYMin[s] != zoomYMax[s];
    *lo = zoomed ? zoomYMin[s] : yMin[s];
    *hi = zoomed ? zoomYMax[s] : yMax[s];
}

// A view whose ends are equal (or not numbers) has no inside: everything maps to its start.
float ovxGraph::xToPixel(float x, int side) const
{
    float lo, hi, c;
    xView(side, &lo, &hi, &c);
    const float span = hi - lo;
    if (!(span != 0.0f) || !std::isfinite(span))
        return 0.0f;
    // Counted from the left edge of the plot, without the margin. Values outside the view are not
    // cut off here.
    return warp((x - lo) / span, c) * static_cast<float>(plotWidth(side));
}

float ovxGraph::pixelToX(float p, int side) const
{
    float lo, hi, c;
    xView(side, &lo, &hi, &c);
    const int W = plotWidth(side);
    if (W <= 0)
        return lo;
    return lo + unwarp(p / static_cast<float>(W), c) * (hi - lo);
}

float ovxGraph::yToPixel(float y, int side) const
{
    float lo, hi;
    yView(side, &lo, &hi);
    const float H = static_cast<float>(plotHeight(side));
    const float span = hi - lo;
    if (!(span != 0.0f) || !std::isfinite(span))
        return H;
    // Pixels grow downwards, so the axis is flipped: in a plot 200 high with range 0..1, y = 0.25
    // lands on pixel 150.
    return H - (y - lo) / span * H;
}

float ovxGraph::pixelToY(float p, int side) const
{
    float lo, hi;
    yView(side, &lo, &hi);
    const int H = plotHeight(side);
    if (H <= 0)
        return lo;
    return lo + (static_cast<float>(H) - p) / static_cast<float>(H) * (hi - lo);
}

float ovxGraph::sampleXValue(int curveIndex, int j) const
{
    const ovxGraphCurve& c = curves[curveIndex];
    const int s = validSide(c.side) ? c.side : 0;
    if (c.count <= 0)
        return xMin[s];
    // Divides by count, not count - 1, so a sample sits at the left edge of its slot: four samples
    // over 0..100 lie at 0, 25, 50 and 75. The full range is used even under a zoom.
    return xMin[s] + static_cast<float>(j) / static_cast<float>(c.count) * (xMax[s] - xMin[s]);
}

int ovxGraph::sampleIndexAt(float x, int curveIndex, int side) const
{
    const int count = curves[curveIndex].count;
    if (count <= 0)
        return 0;
    // Inverse of sampleXValue, rounding down: with four samples over 0..100, x = 60 gives 2.4 and
    // so index 2. An empty range yields NaN or infinity, which the two tests below turn into the
    // first or last index before the cast. The side must be valid, as it is not checked.
    const float i = (x - xMin[side]) / (xMax[side] - xMin[side]) * static_cast<float>(count);
    if (!(i >= 0.0f))
        return 0;   // below the range, or not a number
    if (i >= static_cast<float>(count - 1))
        return count - 1;
    return static_cast<int>(i);
}

// ---- images ----

bool ovxGraph::OnLoadBitmaps()
{
    // The highlight doubles as the "already loaded" mark. Without a highlight image a later call
    // runs through again, so the old circle is deleted before it is replaced.
    if (highlightBitmap)
        return false;
    const wxString highlightPath =
        wxString::Format("%s/%s/graph_highlight_%d.jpg", g_installationPath, imageFolder, type);
    // The size is checked before the image is rescaled to it.
    if (wxFileName::FileExists(highlightPath) && ovxBitmap::canHold(cachedWidth, cachedHeight))
    {
        wxImage image;
        if (image.LoadFile(highlightPath, wxBITMAP_TYPE_ANY) && image.IsOk())
        {
            image.Rescale(cachedWidth, cachedHeight, wxIMAGE_QUALITY_HIGH);
            highlightBitmap = new ovxBitmap(image);
            // JPEG carries no alpha channel, so opacity is set explicitly.
            highlightBitmap->setAlpha(1.0f);
        }
    }
    const wxString circlePath = wxString::Format("%s/%s/graph_circle_%d.jpg", g_installationPath, imageFolder, type);
    if (wxFileName::FileExists(circlePath))
    {
        delete circleBitmap;
        circleBitmap = new ovxBitmap(circlePath, wxBITMAP_TYPE_ANY);
    }
    if (highlightBitmap)
    {
        cachedWidth = highlightBitmap->GetWidth();
        cachedHeight = highlightBitmap->GetHeight();
    }
    return true;
}

void ovxGraph::OnSize(wxSizeEvent&)
{
    const wxSize size = GetClientSize();
    cachedWidth = size.GetWidth();
    cachedHeight = size.GetHeight();
    // The grid image belongs to the old size. The pointer is cleared as well, so that the
    // destructor does not delete it twice.
    delete gridBitmap;
    gridBitmap = nullptr;
    // The back buffer follows the new size at the next paint.
    backBuffer.reset();
    dropPoints();
    refresh(true);
}

// ---- zoom and read-out ----

void ovxGraph::OnLeftDownHook(wxMouseEvent& event)
{
    // Entries 0 and 1 are the start and current x, 2 and 3 the same for y, in window pixels with
    // the margins included. Equal pairs mean no rectangle, so a plain click neither draws a frame
    // nor zooms.
    zoomRect[0] = zoomRect[1] = event.GetX();
    zoomRect[2] = zoomRect[3] = event.GetY();
    Refresh(true);
}

void ovxGraph::OnDrawOverlay(wxDC& dc)
{
    if (zoomRect[0] == zoomRect[1] || zoomRect[2] == zoomRect[3] || !backBuffer)
        return;
    // Ordering the corners lets the drag run in any direction.
    const int left = std::min(zoomRect[0], zoomRect[1]), right = std::max(zoomRect[0], zoomRect[1]);
    const int top = std::min(zoomRect[2], zoomRect[3]), bottom = std::max(zoomRect[2], zoomRect[3]);
    ovxDrawInvertedFrame(dc, *backBuffer, wxRect(left, top, right - left, bottom - top));
}

void ovxGraph::OnLeftUpHook(wxMouseEvent&)
{
    if (!dragging || zoomRect[0] == zoomRect[1] || zoomRect[2] == zoomRect[3])
        return;
    const int left = std::min(zoomRect[0], zoomRect[1]), right = std::max(zoomRect[0], zoomRect[1]);
    const int top = std::min(zoomRect[2], zoomRect[3]), bottom = std::max(zoomRect[2], zoomRect[3]);
    for (int s = 0; s < 2; ++s)
    {
        // Each side from the view it has before this zoom, so zooms nest.
        const float y0 = pixelToY(static_cast<float>(bottom - marginY[s]), s);
        const float y1 = pixelToY(static_cast<float>(top - marginY[s]), s);
        // The margin comes off first, as the mapping counts from the plot's edge: with margin 45,
        // a plot 200 wide and a linear range 0..100, left = 95 becomes pixel 50 and value 25.
        const float x0 = pixelToX(static_cast<float>(left - marginX[s]), s);
        const float x1 = pixelToX(static_cast<float>(right - marginX[s]), s);
        // Stored only after all four ends are known, because pixelToX and pixelToY read these
        // fields through the view.
        zoomYMin[s] = y0;
        zoomYMax[s] = y1;
        zoomXMin[s] = x0;
        zoomXMax[s] = x1;
    }
    gridDirty = true;
    // Empties the rectangle, so the overlay no longer draws its frame.
    std::fill(std::begin(zoomRect), std::end(zoomRect), 0);
    dropPoints();
    refresh(false);
}

void ovxGraph::zoomOutFull(wxCommandEvent&)
{
    // Nested zooms are not remembered, so this goes back to the full range in one step.
    for (int s = 0; s < 2; ++s)
        zoomXMin[s] = zoomXMax[s] = zoomYMin[s] = zoomYMax[s] = 0.0f;
    std::fill(std::begin(zoomRect), std::end(zoomRect), 0);
    gridDirty = true;
    dropPoints();
    refresh(false);
}

void ovxGraph::OnRightClickHook(wxMouseEvent&)
{
    auto* menu = new wxMenu;
    menu->Append(XRCID("IDS_ZOOM_OUT_FULL"), wxGetTranslation("Zoom out full"), wxEmptyString);
    ovxPopupMenu::show(this, menu);
}

wxString ovxGraph::formatPrefixed(float value, const wxString& format)
{
    // Only a format of one floating conversion is ever used as a format.
    const wxString f = (format.empty() || ovxFormatConversions(format) != "f") ? wxString("%.2f") : format;
    // The size picks the prefix while the value keeps its sign: with "%.2f", -1500 gives "-1.50k",
    // 0.25 gives "250.00m" and 0.0005 gives "500.00u". Zero and NaN give "0.0" whatever the
    // format.
    const float a = std::fabs(value);
    if (a == 0.0f || std::isnan(value))
        return "0.0";
    if (a < 0.001f)
        return wxString::Format(f + "u", static_cast<double>(value * 1000000.0f));
    if (a < 1.0f)
        return wxString::Format(f + "m", static_cast<double>(value * 1000.0f));
    if (a < 1000.0f)
        return wxString::Format(f, static_cast<double>(value));
    if (a < 1000000.0f)
        return wxString::Format(f + "k", static_cast<double>(value * 0.001f));
    // Giga is tested before the last return, which leaves mega for what lies between a million and
    // a thousand million.
    if (a >= 1000000000.0f)
        return wxString::Format(f + "G", static_cast<double>(value * 0.000000001f));
    return wxString::Format(f + "M", static_cast<double>(value * 0.000001f));
}

wxString ovxGraph::valueAxisLabel(float value)
{
    return formatPrefixed(value, "%.1f");
}

wxString ovxGraph::xAxisLabel(float value)
{
    // The x axis has no micro: anything below one is written in thousandths.
    const float a = std::fabs(value);
    // 0.0005 becomes "0.5m" here, where formatPrefixed would write "500.0u".
    if (a != 0.0f && !std::isnan(value) && a < 0.001f)
        return wxString::Format("%.1fm", static_cast<double>(value * 1000.0f));
    return formatPrefixed(value, "%.1f");
}

bool ovxGraph::findBandwidth(int start, float* lower, float* upper, float drop)
{
    *lower = -1.0f;
    *upper = -1.0f;
    const ovxGraphCurve& c = curves[0];
    const int n = c.count;
    if (n <= 0 || start < 0 || start >= n)
        return false;
    // The threshold is relative to the starting sample, not to the curve's peak: a start of 10
    // with a drop of 3 looks for the nearest sample at or below 7 on either side.
    const float threshold = c.samples[static_cast<std::size_t>(start)] - drop;
    auto edge = [&](int j) { return xMin[0] + static_cast<float>(j) / static_cast<float>(n) * (xMax[0] - xMin[0]); };
    auto fallen = [&](int j)
    {
        const float v = c.samples[static_cast<std::size_t>(j)];
        return !(v > threshold);   // at or below the threshold, or not a number
    };
    for (int j = start; j >= 0; --j)
        if (fallen(j))
        {
            *lower = edge(j);
            break;
        }
    for (int j = start; j < n; ++j)
        if (fallen(j))
        {
            *upper = edge(j);
            break;
        }
    // -1 stands for "no edge", so this relies on an x axis that does not go below zero. One edge
    // may be set even when the result is false, and readOut makes use of that.
    return *lower >= 0.0f && *upper >= 0.0f;
}

wxString ovxGraph::readOut(int px, int py)
{
    const int p = px - marginX[0], q = py - marginY[0];
    const ovxGraphCurve& c = curves[0];
    // An empty string means the cursor is outside the plot or curve 0 has no samples, and
    // OnMouseMoveHook then hides the tip.
    if (p < 0 || p >= plotWidth(0) || q < 0 || q >= plotHeight(0) || c.count <= 0 || c.samples.empty())
        return wxString();
    const float x = pixelToX(static_cast<float>(p), 0);
    // The pixel goes through the zoomed view to a value, and the value through the full range to
    // an index, so the right sample is found at any zoom.
    const int i = sampleIndexAt(x, 0, 0);
    const float v = c.samples[static_cast<std::size_t>(i)];
    const float y = pixelToY(static_cast<float>(q), 0);
    const wxString X = formatPrefixed(x, "%.2f"), Y = formatPrefixed(y, "%.2f"), V = formatPrefixed(v, "%.2f");
    wxString text = "Cursor position: " + X + unitX[0] + " = " + Y + unitY[0] + "\n\n" + "Graph values: " + X +
                    unitX[0] + " = " + V + unitY[0];
    if (unitY[0] == "dB")
    {
        float lower = -1.0f, upper = -1.0f;
        findBandwidth(i, &lower, &upper, 3.0f);
        // Looks at the edges instead of the return value, so a band open on one side is still
        // shown, for example as "< - 4000".
        if (lower >= 0.0f || upper >= 0.0f)
        {
            const wxString lo = lower >= 0.0f ? wxString::Format("%.0f", static_cast<double>(lower)) : wxString("<");
            const wxString hi = upper >= 0.0f ? wxString::Format("%.0f", static_cast<double>(upper)) : wxString(">");
            text += "\nBandwidth: " + lo + " - " + hi + " Hz (+/-3dB)";
        }
    }
    return text;
}

void ovxGraph::OnMouseMoveHook(wxMouseEvent& event)
{
    if (dragging)
    {
        // Moves only the current corner; the start set on mouse down stays.
        zoomRect[1] = event.GetX();
        zoomRect[3] = event.GetY();
        Refresh(true);
    }
    const wxString text = readOut(event.GetX(), event.GetY());
    if (text.empty())
    {
        setToolTip(wxString(), false);
        hideValueTip();
        return;
    }
    // The read-out is shown as it stands, never used as a format.
    setToolTip(ovxLiteralFormat(text), true);
}

// ---- XRC ----

bool ovxGraphXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "ovxGraph");
}

wxObject* ovxGraphXmlHandler::DoCreateResource()
{
    ovxGraph* graph = createControl<ovxGraph>();
    applyBitmapPath(graph);
    long number = 0;
    // Clamped while still a long, so the cast to 32 bits cannot overflow.
    if (readInteger("TYPE", &number))
        graph->setType(static_cast<std::int32_t>(std::clamp(number, -1L, 99999L)));
    // XRC sets the curvature of side 0 only; without the property the default of -1 keeps the axis
    // linear.
    float alinearity = 0.0f;
    if (readNumber("ALINEARITY_X", &alinearity))
        graph->setAlinearityX(alinearity, 0);
    if (readNumber("ALINEARITY_Y", &alinearity))
        graph->setAlinearityY(alinearity, 0);
    SetupWindow(graph);
    return graph;
}
