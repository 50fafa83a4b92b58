#pragma once
// Plots for pictures a person reviews: curves on linear or logarithmic axes, and grouped bars,
// each drawn into a rectangle of a cairo surface, so that one sheet can hold many panels.

#include <cairo.h>

#include <string>
#include <vector>

struct ovxPlotCurve
{
    std::string label;
    std::vector<double> x, y;
    bool dashed = false;
    int colour = -1;  // palette index; -1: the curve's place in the list
};

struct ovxPlotAxes
{
    std::string title;
    double xMin = 20, xMax = 20000;
    bool logX = true;
    double yMin = -60, yMax = 20;
    double yStep = 10;
    std::string xLabel = "Hz", yLabel = "dB";
    double legendWidth = 190;  // pixels right of the box for the legend
};

// One group of bars (one value per category) with its legend line.
struct ovxPlotBars
{
    std::string label;
    std::vector<double> values;
    int colour = -1;     // palette index; -1: the group's place in the list
    bool pale = false;   // a light tint of the colour, outlined in it: a second series beside the first
};

// A rectangle of the surface: left, top, width, height in pixels.
struct ovxPlotFrame
{
    double x, y, width, height;
};

namespace ovxPlot
{
// The palette's colour i as the current source, and a light tint of it.
void colour(cairo_t* cr, int i);
void paleColour(cairo_t* cr, int i);

// Curves in a frame, with grid, tick labels, title and a legend at the frame's right.
void curves(cairo_t* cr, const ovxPlotFrame& frame, const ovxPlotAxes& axes, const std::vector<ovxPlotCurve>& curves);

// Bars for categories 0..n-1 labelled by `categories`, each category holding one bar per group,
// from yMin up (values below yMin are not drawn).
void bars(cairo_t* cr, const ovxPlotFrame& frame, const ovxPlotAxes& axes, const std::vector<std::string>& categories,
          const std::vector<ovxPlotBars>& groups);

// A text line at (x, y), in the given size and weight.
void text(cairo_t* cr, double x, double y, const std::string& line, double size = 12, bool bold = false);

// A white picture of width x height, its drawing context, and writing it as PNG.
struct Sheet
{
    cairo_surface_t* surface;
    cairo_t* cr;
    Sheet(int width, int height);
    ~Sheet();
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;
    bool writePng(const std::string& path) const;
};

// One plot alone on a picture of its own.
bool writeCurves(const std::string& path, const ovxPlotAxes& axes, const std::vector<ovxPlotCurve>& curves,
                 int width = 1100, int height = 650);
} // namespace ovxPlot
