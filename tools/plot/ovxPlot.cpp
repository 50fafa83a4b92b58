/*
 * Draws line plots and grouped bar charts with cairo into a rectangle of a surface, and can write
 * one plot as a PNG. Curves and bars both derive their plotting area from the frame and the axes,
 * draw the grid and box first, the data over them and the legend last. The helpers share one cairo
 * context and communicate through its state: the source colour, line width, dash and clip set by
 * one step hold for the next until changed. The order of the calls therefore matters, and a step
 * that sets a dash or clip takes it back.
 */
#include "ovxPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Room for the text around the box: y labels start 40 pixels left of it, tick labels and the x
// name have baselines 14 and 30 below it, and the title sits above.
constexpr double kMarginLeft = 48, kMarginBottom = 34, kMarginTop = 26;

// The frame's plotting area, inside its margins and left of the legend.
struct Area
{
    double left, top, width, height;
};

Area areaOf(const ovxPlotFrame& frame, const ovxPlotAxes& axes)
{
    // A 1100 x 650 frame at the origin with the default legend width of 190 gives a box at (48,
    // 26), 854 wide and 590 high.
    return {frame.x + kMarginLeft, frame.y + kMarginTop, frame.width - kMarginLeft - axes.legendWidth - 8,
            frame.height - kMarginTop - kMarginBottom};
}

void grey(cairo_t* cr) { cairo_set_source_rgb(cr, 0.85, 0.85, 0.85); }
void black(cairo_t* cr) { cairo_set_source_rgb(cr, 0, 0, 0); }

void line(cairo_t* cr, double x0, double y0, double x1, double y1)
{
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// Grid lines and labels of the y axis, the frame's box, its title and the axis names.
void drawFrame(cairo_t* cr, const ovxPlotFrame& frame, const Area& a, const ovxPlotAxes& axes)
{
    // Pixels grow downwards, so yMax maps to the top edge and yMin to the bottom; on the default
    // axes 0 lies 20/80 of the height down. The two limits must differ.
    auto py = [&](double y) { return a.top + (axes.yMax - y) / (axes.yMax - axes.yMin) * a.height; };
    cairo_set_line_width(cr, 1);
    const double step = axes.yStep > 0 ? axes.yStep : (axes.yMax - axes.yMin) / 8;
    // Starts at the first multiple of the step inside the range: yMin -55 with step 10 starts at
    // -50. The small tolerance keeps the top line when repeated addition overshoots yMax by a
    // rounding error.
    for (double v = std::ceil(axes.yMin / step) * step; v <= axes.yMax + 1e-9; v += step)
    {
        grey(cr);
        line(cr, a.left, py(v), a.left + a.width, py(v));
        char label[32];
        std::snprintf(label, sizeof label, std::fabs(step) < 1 ? "%.2g" : "%.0f", v);
        ovxPlot::text(cr, a.left - 40, py(v) + 4, label, 10);
    }
    black(cr);
    cairo_rectangle(cr, a.left, a.top, a.width, a.height);
    cairo_stroke(cr);
    ovxPlot::text(cr, frame.x + kMarginLeft, frame.y + 16, axes.title, 13, true);
    ovxPlot::text(cr, a.left + a.width - 40, a.top + a.height + 30, axes.xLabel, 10);
    ovxPlot::text(cr, frame.x + 4, a.top - 6, axes.yLabel, 10);
}

// A bar of the palette's colour i from (x, y), solid or as a pale tint outlined in the colour.
void bar(cairo_t* cr, int i, bool pale, double x, double y, double width, double height)
{
    if (pale)
    {
        ovxPlot::paleColour(cr, i);
        cairo_rectangle(cr, x, y, width, height);
        cairo_fill(cr);
        ovxPlot::colour(cr, i);
        cairo_set_line_width(cr, 1);
        // A stroke is centred on its path, so the half-pixel inset keeps the outline within the
        // filled bar; the maximum prevents a negative size for bars under a pixel.
        cairo_rectangle(cr, x + 0.5, y + 0.5, std::max(width - 1, 0.0), std::max(height - 1, 0.0));
        cairo_stroke(cr);
        return;
    }
    ovxPlot::colour(cr, i);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
}

// Legend line `row` in the palette's colour i.
void legend(cairo_t* cr, const Area& a, const ovxPlotAxes& axes, int row, int i, const std::string& label, bool dashed,
            bool box, bool pale = false)
{
    const double x = a.left + a.width + 10, y = a.top + 14.0 * row + 6;
    ovxPlot::colour(cr, i);
    if (box)
        bar(cr, i, pale, x, y - 4, 18, 8);
    else
    {
        const double dash[] = {6, 4};
        // A dash count of 0 means a solid line.
        cairo_set_dash(cr, dash, dashed ? 2 : 0, 0);
        cairo_set_line_width(cr, 1.6);
        line(cr, x, y, x + 18, y);
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    black(cr);
    // Cuts the label to the legend's width at an estimated 5.6 pixels per character, less 24 for
    // the sample: width 190 leaves 29.
    ovxPlot::text(cr, x + 22, y + 4, label.substr(0, static_cast<std::size_t>((axes.legendWidth - 24) / 5.6)), 10);
}
} // namespace

namespace ovxPlot
{
void colour(cairo_t* cr, int i)
{
    static const double palette[][3] = {{0.85, 0.1, 0.1}, {0.1, 0.4, 0.85}, {0.1, 0.6, 0.2}, {0.7, 0.4, 0.0},
                                        {0.5, 0.1, 0.6}, {0.0, 0.6, 0.6}, {0.4, 0.4, 0.4}, {0.9, 0.5, 0.7}};
    // Indices past the palette wrap, so 9 gives colour 1. A negative index would stay negative
    // under %, so callers replace -1 by a list position first.
    const auto& c = palette[i % 8];
    cairo_set_source_rgb(cr, c[0], c[1], c[2]);
}

void paleColour(cairo_t* cr, int i)
{
    colour(cr, i);
    double r, g, b, alpha;
    // Reads back the solid colour just set, then mixes 40% of it with 60% white: a channel of 0.1
    // becomes 0.64.
    cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &alpha);
    cairo_set_source_rgb(cr, 1 - 0.4 * (1 - r), 1 - 0.4 * (1 - g), 1 - 0.4 * (1 - b));
}

void text(cairo_t* cr, double x, double y, const std::string& line, double size, bool bold)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, line.c_str());
}

void curves(cairo_t* cr, const ovxPlotFrame& frame, const ovxPlotAxes& axes, const std::vector<ovxPlotCurve>& curves)
{
    const Area a = areaOf(frame, axes);
    auto px = [&](double x) {
        // On a logarithmic axis equal ratios take equal widths: from 20 to 20000, 200 lies a third
        // of the way. Both limits must be positive.
        const double t = axes.logX ? std::log(x / axes.xMin) / std::log(axes.xMax / axes.xMin)
                                   : (x - axes.xMin) / (axes.xMax - axes.xMin);
        return a.left + t * a.width;
    };
    auto py = [&](double y) { return a.top + (axes.yMax - y) / (axes.yMax - axes.yMin) * a.height; };

    std::vector<double> ticks;
    if (axes.logX)
    {
        // Ticks at 1, 2 and 5 times each power of ten within the limits: 20 to 20000 gives ten,
        // from 20, 50, 100 up to 20000.
        for (double decade = 1; decade <= axes.xMax; decade *= 10)
            for (double m : {1.0, 2.0, 5.0})
                if (m * decade >= axes.xMin - 1e-9 && m * decade <= axes.xMax + 1e-9)
                    ticks.push_back(m * decade);
    }
    else
    {
        for (int k = 0; k <= 10; ++k)
            ticks.push_back(axes.xMin + (axes.xMax - axes.xMin) * k / 10);
    }
    cairo_set_line_width(cr, 1);
    for (double t : ticks)
    {
        grey(cr);
        line(cr, px(t), a.top, px(t), a.top + a.height);
        black(cr);
        char label[32];
        if (axes.logX)
            std::snprintf(label, sizeof label, t >= 1000 ? "%gk" : "%g", t >= 1000 ? t / 1000 : t);
        else
            std::snprintf(label, sizeof label, std::fabs(t) >= 1000 ? "%.0f" : "%.3g", t);  // 1200, not 1.2e+03
        text(cr, px(t) - 8, a.top + a.height + 14, label, 10);
    }
    drawFrame(cr, frame, a, axes);

    // The clip lasts until the restore; without that the legend, which lies right of the box,
    // would be cut away.
    cairo_save(cr);
    cairo_rectangle(cr, a.left, a.top, a.width, a.height);
    cairo_clip(cr);
    for (std::size_t i = 0; i < curves.size(); ++i)
    {
        const ovxPlotCurve& c = curves[i];
        colour(cr, c.colour >= 0 ? c.colour : static_cast<int>(i));
        cairo_set_line_width(cr, 1.6);
        const double dash[] = {6, 4};
        cairo_set_dash(cr, dash, c.dashed ? 2 : 0, 0);
        bool drawing = false;
        for (std::size_t k = 0; k < c.x.size() && k < c.y.size(); ++k)
        {
            // A value that is not a number breaks the curve; others are held just outside the box.
            if (!std::isfinite(c.y[k]) || !std::isfinite(c.x[k]) || (axes.logX && c.x[k] <= 0))
            {
                // The next usable point starts a new piece, leaving a gap. A single point between
                // two gaps draws nothing.
                drawing = false;
                continue;
            }
            // On the default axes 1000 becomes 220, still far above the box, so the clipped line
            // leaves through the edge instead of running along it.
            const double y = std::clamp(c.y[k], axes.yMin - 20 * axes.yStep, axes.yMax + 20 * axes.yStep);
            if (!drawing)
                cairo_move_to(cr, px(c.x[k]), py(y));
            else
                cairo_line_to(cr, px(c.x[k]), py(y));
            drawing = true;
        }
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    cairo_restore(cr);
    for (std::size_t i = 0; i < curves.size(); ++i)
        legend(cr, a, axes, static_cast<int>(i), curves[i].colour >= 0 ? curves[i].colour : static_cast<int>(i),
               curves[i].label, curves[i].dashed, false);
}

void bars(cairo_t* cr, const ovxPlotFrame& frame, const ovxPlotAxes& axes, const std::vector<std::string>& categories,
          const std::vector<ovxPlotBars>& groups)
{
    const Area a = areaOf(frame, axes);
    auto py = [&](double y) { return a.top + (axes.yMax - y) / (axes.yMax - axes.yMin) * a.height; };
    drawFrame(cr, frame, a, axes);
    // The maximum avoids a division by zero for empty lists. Bars share the middle 80% of a slot:
    // four categories in 854 pixels give slots of 213.5, and two groups get 85.4 each.
    const double slot = a.width / static_cast<double>(std::max<std::size_t>(categories.size(), 1));
    const double barWidth = slot * 0.8 / static_cast<double>(std::max<std::size_t>(groups.size(), 1));
    for (std::size_t c = 0; c < categories.size(); ++c)
    {
        black(cr);
        text(cr, a.left + slot * static_cast<double>(c) + slot / 2 - 4, a.top + a.height + 14, categories[c], 10);
        for (std::size_t g = 0; g < groups.size(); ++g)
        {
            if (c >= groups[g].values.size())
                continue;
            // Values above the axis, infinity included, become full-height bars. With the value as
            // first argument, std::min passes NaN through, and the next test drops it.
            const double v = std::min(groups[g].values[c], axes.yMax);
            if (!std::isfinite(v) || v <= axes.yMin)
                continue;
            const double x = a.left + slot * static_cast<double>(c) + slot * 0.1 + barWidth * static_cast<double>(g);
            bar(cr, groups[g].colour >= 0 ? groups[g].colour : static_cast<int>(g), groups[g].pale, x, py(v),
                barWidth * 0.9, py(axes.yMin) - py(v));
        }
    }
    for (std::size_t g = 0; g < groups.size(); ++g)
        legend(cr, a, axes, static_cast<int>(g), groups[g].colour >= 0 ? groups[g].colour : static_cast<int>(g),
               groups[g].label, false, true, groups[g].pale);
}

Sheet::Sheet(int width, int height)
    : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)), cr(cairo_create(surface))
{
    // A new image surface starts out zeroed, which is black in this format, so it is painted
    // white.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
}

Sheet::~Sheet()
{
    // The context holds its own reference to the surface; each create is matched by one destroy,
    // and copying is deleted so neither is released twice.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

bool Sheet::writePng(const std::string& path) const
{
    cairo_surface_flush(surface);
    // Cairo keeps errors in the surface, so a surface that could not be created also gives false
    // here, as an unwritable path does.
    return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool writeCurves(const std::string& path, const ovxPlotAxes& axes, const std::vector<ovxPlotCurve>& list, int width,
                 int height)
{
    Sheet sheet(width, height);
    curves(sheet.cr, {0, 0, static_cast<double>(width), static_cast<double>(height)}, axes, list);
    return sheet.writePng(path);
}
} // namespace ovxPlot
