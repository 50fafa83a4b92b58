#pragma once
// The plot control: up to eight curves of samples over a shared x axis (linear, or curved to spread
// the low end like a frequency axis) against a left (side 0) and a right (side 1) value axis, a
// grid with labels and unit prefixes, up to twelve labelled markers, zoom by dragging a rectangle
// ("Zoom out full" on the right button) and a read-out of the values under the pointer. The grid
// layer is drawn only when something changed it; each curve's polyline is kept in plot pixels until
// its samples or the mapping change. GUI thread only.

#include "ovxControl.h"
#include "ovxControlXmlHandler.h"

#include <cstdint>
#include <vector>

struct ovxGraphCurve
{
    std::vector<float> samples;   // empty: never set
    std::int32_t count = 0;
    wxColour colour;
    std::int32_t side = 0;   // 0 or 1; any other side is never drawn
    bool enabled = true;
    std::vector<ovxFloatPoint> points;   // cached polyline in plot pixels
    bool pointsValid = false;
};

// A mark of an axis: its value, its pixel along the control (x for the x axis, y for a value axis),
// its label and where the label is drawn.
struct ovxGraphTick
{
    float value;
    float pixel;
    wxString label;
    wxRect labelRect;
};

struct ovxGraphMarker
{
    float x = 0.0f;
    float y = 0.0f;
    wxString label;   // empty: a free slot
    std::int32_t side = 0;   // 0 or 1: point and leader line; other: label only
};

class ovxGraph : public ovxControl
{
public:
    static constexpr int kCurves = 8;
    static constexpr int kMarkers = 12;

    ovxGraph();
    ovxGraph(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
             const wxString& name = "control");
    ~ovxGraph() override;

    void setDefaults();

    // ---- filling the graph ----

    // Stores a copy of the samples as curve curveIndex (0..7) on a side; null samples or a count of
    // 0 only hide the curve. refreshMode 0: no repaint, 1: recompose and repaint at once, else later.
    void setCurve(const float* samples, int count, int refreshMode, int curveIndex, wxColour colour, int side);
    void setCurve(const double* samples, int count, int refreshMode, int curveIndex, wxColour colour, int side);
    void setCurve(const float* floatSamples, const double* doubleSamples, int count, int refreshMode, int curveIndex,
                  wxColour colour, int side);
    void refreshAfterChange(int mode);
    // Fills the first free marker slot (nothing when all twelve are used).
    void addMarker(float x, float y, const wxString& label, bool refresh, int side);
    void clearMarkers();
    void setRangeX(float min, float max, int side);
    void setRangeY(float min, float max, int side);
    void setAlinearityX(float value, int side);
    void setAlinearityY(float value, int side);
    void setAxisColour(wxColour colour, int side);
    void setXLimits(float min, float max);
    // Units: an empty value unit hides that side's grid, ticks, labels and vertical axis line;
    // "dB" on side 0 adds the bandwidth to the read-out. Sides other than 0 and 1 are ignored.
    void setUnitX(const wxString& unit, int side);
    void setUnitY(const wxString& unit, int side);

    // ---- mapping ----

    static float warp(float t, float c);
    static float unwarp(float t, float c);
    int plotWidth(int side) const;
    int plotHeight(int side) const;
    float xToPixel(float x, int side) const;
    float pixelToX(float p, int side) const;
    float yToPixel(float y, int side) const;
    float pixelToY(float p, int side) const;
    float sampleXValue(int curveIndex, int j) const;
    int sampleIndexAt(float x, int curveIndex, int side) const;

    // ---- drawing, zoom and read-out ----

    bool OnLoadBitmaps() override;
    bool OnDoComposeBitmap() override;
    void drawGrid();
    void OnDrawOverlay(wxDC& dc) override;
    void OnLeftDownHook(wxMouseEvent& event) override;
    void OnRightClickHook(wxMouseEvent& event) override;
    void OnLeftUpHook(wxMouseEvent& event) override;
    void OnMouseMoveHook(wxMouseEvent& event) override;
    bool handlesRightClick() override { return true; }
    void zoomOutFull(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    bool findBandwidth(int start, float* lower, float* upper, float drop);
    // The value with a unit prefix letter (u, m, k, M, G); an empty format means "%.2f".
    static wxString formatPrefixed(float value, const wxString& format);
    // The grid's value-axis and x-axis labels.
    static wxString valueAxisLabel(float value);
    static wxString xAxisLabel(float value);
    // A grid label: the value with a unit prefix and no more digits than it has (2.5k, 100, 50m).
    static wxString tickLabel(float value);
    // Where the grid marks an axis (0: the x axis; 1 and 2: the value axes of sides 0 and 1): at
    // round values whose labels do not overlap each other or the axis's unit, left to right or top
    // to bottom. None for a value axis without its unit.
    std::vector<ovxGraphTick> axisTicks(int axis) const;
    // Where each marker's label is drawn (an empty rectangle for a free slot): one under another
    // at the top right, clear of the units, the axes' labels and each other.
    std::vector<wxRect> markerLabelRects() const;
    // Where marker j's dot is drawn, in control pixels; false for a free slot or a point that is
    // not a number. A point beyond the ranges (a harmonic below the floor) sits on the plot's
    // edge, as its curve does; its label keeps the true value.
    bool markerPoint(int j, wxPoint& at) const;
    // Where marker j's line to its label ends: 5 pixels left of the column of labels it stands
    // in, at the height of its own line, so that the line from a point left of the column meets
    // none of the column's texts (a longer label under its own included).
    wxPoint markerLeaderEnd(int j, const std::vector<wxRect>& labels) const;
    // The read-out for a pointer at control pixel (x, y); empty over the margins or without curve 0.
    wxString readOut(int x, int y);

    // ---- fields ----

    ovxBitmap* gridBitmap = nullptr;
    ovxBitmap* highlightBitmap = nullptr;
    ovxBitmap* circleBitmap = nullptr;
    bool gridDirty = true;
    wxColour backgroundColour;
    ovxGraphMarker markers[kMarkers];
    float alinearityX[2];
    float alinearityY[2];
    std::int32_t marginX[2];
    std::int32_t marginY[2];
    float yMin[2], yMax[2];
    float xMin[2], xMax[2];
    wxString unitX[2];
    wxString unitY[2];
    wxColour axisColour[2];
    bool useAxisColour[2];
    float zoomXMin[2], zoomXMax[2], zoomYMin[2], zoomYMax[2];
    ovxGraphCurve curves[kCurves];
    float xLimitMin = -1000000.0f;
    float xLimitMax = 1000000.0f;
    std::int32_t zoomRect[4] = {0, 0, 0, 0};   // x where pressed, current x, y where pressed, current y

private:
    void init();
    void dropPoints();
    void computePoints(int k);
    // The view of a side: x range and curvature, y range.
    void xView(int side, float* lo, float* hi, float* c) const;
    void yView(int side, float* lo, float* hi) const;
    static bool validSide(int side) { return side == 0 || side == 1; }

    wxDECLARE_DYNAMIC_CLASS(ovxGraph);
    wxDECLARE_EVENT_TABLE();
};

class ovxGraphXmlHandler : public ovxControlXmlHandler
{
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(ovxGraphXmlHandler);
};
