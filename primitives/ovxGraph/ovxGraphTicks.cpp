// Where the grid marks its axes: at round values (multiples of 1, 2 or 5 times a power of ten on a
// linear axis; the powers of ten, then their doubles and halves where they fit, on the curved
// frequency axis), labelled with as few digits as the value needs, and never two labels (of one
// axis or of two), or a label and the axis's unit, on top of each other.
#include "ovxGraph.h"

#include "ovxBitmap.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kLabelGapX = 8;   // pixels between two labels of the x axis
constexpr int kLabelGapY = 4;   // and of a value axis
constexpr int kFontSize = 12;

wxSize extentOf(ovxBitmap& measure, const wxString& text)
{
    int w = 0, h = 0;
    measure.getTextExtent(text, &w, &h);
    return wxSize(w, h);
}

// How round a value is: fewer significant digits first, then a last digit of 1, 5, 2, other.
int roundness(double v)
{
    if (v == 0.0)
        return 0;
    const double a = std::fabs(v);
    const double mantissa = a / std::pow(10.0, std::floor(std::log10(a)));
    for (int digits = 0; digits < 6; ++digits)
    {
        const double scaled = mantissa * std::pow(10.0, digits);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled)
        {
            const long last = std::lround(scaled) % 10;
            return digits * 4 + (last == 1 ? 0 : last == 5 ? 1 : last == 2 ? 2 : 3);
        }
    }
    return 100;
}

// A value of a step series, rid of the float noise of k * step.
double clean(double v, double step)
{
    const double unit = step / 1000.0;
    return std::round(v / unit) * unit;
}

// 1, 2 or 5 times a power of ten, the smallest not below `at`.
double niceStepAtLeast(double at)
{
    const double decade = std::pow(10.0, std::floor(std::log10(at)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * decade >= at * (1.0 - 1e-9))
            return m * decade;
    return 10.0 * decade;
}
}  // namespace

wxString ovxGraph::tickLabel(float value)
{
    const double v = value;
    const double a = std::fabs(v);
    if (a == 0.0 || std::isnan(v))
        return "0";
    struct Prefix
    {
        double below, scale;
        const char* letter;
    };
    static const Prefix prefixes[] = {{1e-3, 1e6, "u"}, {1.0, 1e3, "m"}, {1e3, 1.0, ""}, {1e6, 1e-3, "k"},
                                      {1e9, 1e-6, "M"}};
    double scale = 1e-9;
    const char* letter = "G";
    for (const Prefix& p : prefixes)
        if (a < p.below)
        {
            scale = p.scale;
            letter = p.letter;
            break;
        }
    // Three decimals at most, trailing zeros dropped: 2.5k, 100, 12.5m. The decimals follow the
    // separator of the locale the process runs in (a host may give it a decimal comma), so the
    // separator goes with the last decimal by where it stands, not by what it is.
    wxString number = wxString::Format("%.3f", v * scale);
    std::size_t end = number.length();
    int decimals = 3;
    while (decimals > 0 && end > 0 && number[end - 1] == '0')
    {
        --end;
        --decimals;
    }
    if (decimals == 0)
    {
        std::size_t whole = 0;
        while (whole < end && (number[whole] == '-' || (number[whole] >= '0' && number[whole] <= '9')))
            ++whole;
        end = whole;
    }
    number.erase(end);
    if (number == "-0")
        number = "0";
    return number + letter;
}

std::vector<ovxGraphTick> ovxGraph::axisTicks(int axis) const
{
    std::vector<ovxGraphTick> ticks;
    const bool xAxis = axis == 0;
    const int side = xAxis ? 0 : axis - 1;
    const int length = xAxis ? plotWidth(0) : plotHeight(side);
    if (length <= 0 || (!xAxis && unitY[side].empty()))
        return ticks;
    float flo, fhi, c = 0.0f;
    if (xAxis)
        xView(0, &flo, &fhi, &c);
    else
        yView(side, &flo, &fhi);
    const double lo = std::min(flo, fhi), hi = std::max(flo, fhi);
    const double span = hi - lo;
    if (!(span > 0.0) || !std::isfinite(span))
        return ticks;

    ovxBitmap measure(1, 1);
    measure.fontSize = kFontSize;
    measure.fontBold = false;
    auto extentOf = [&measure](const wxString& text) { return ::extentOf(measure, text); };

    // Where labels may go: the x labels below the plot, clear of the unit at the right end; the
    // value labels beside their axis, below the unit at the top.
    wxRect allowed;
    std::vector<wxRect> taken;
    if (xAxis)
    {
        allowed = wxRect(0, cachedHeight - marginY[0] + 5, cachedWidth, marginY[0]);
        if (!unitX[0].empty())
        {
            const wxSize unit = extentOf(unitX[0]);
            taken.emplace_back(cachedWidth - unit.x - 2 - kLabelGapX, allowed.y, unit.x + kLabelGapX, unit.y);
        }
        // The lowest value labels reach down beside the x labels.
        for (int valueAxis : {1, 2})
            for (const ovxGraphTick& t : axisTicks(valueAxis))
                taken.push_back(t.labelRect);
    }
    else
    {
        const int top = unitY[side].empty() ? 0 : extentOf(unitY[side]).y + 2;
        allowed = wxRect(0, top, cachedWidth, cachedHeight - top);
    }

    auto place = [&](double v) -> bool {
        const float pixel = xAxis ? static_cast<float>(marginX[0]) + xToPixel(static_cast<float>(v), 0)
                                  : static_cast<float>(marginY[side]) + yToPixel(static_cast<float>(v), side);
        if (!std::isfinite(pixel))
            return false;
        const wxString label = tickLabel(static_cast<float>(v));
        const wxSize e = extentOf(label);
        const int p = static_cast<int>(std::lround(pixel));
        wxRect r;
        if (xAxis)
            r = wxRect(p - e.x / 2, allowed.y, e.x, e.y);
        else
            r = wxRect(side == 0 ? marginX[0] - e.x - 4 : cachedWidth - marginX[1] + 4, p - e.y / 2, e.x, e.y);
        if (r.x < allowed.x || r.GetRight() > allowed.GetRight() || r.y < allowed.y || r.GetBottom() > allowed.GetBottom())
            return false;
        const wxRect spaced = xAxis ? wxRect(r.x - kLabelGapX, r.y, r.width + 2 * kLabelGapX, r.height)
                                    : wxRect(r.x, r.y - kLabelGapY, r.width, r.height + 2 * kLabelGapY);
        for (const wxRect& t : taken)
            if (spaced.Intersects(t))
                return false;
        for (const ovxGraphTick& t : ticks)
            if (spaced.Intersects(t.labelRect))
                return false;
        ticks.push_back({static_cast<float>(v), pixel, label, r});
        return true;
    };

    // A curved view of a decade or more is marked decade by decade; a closer view reads as linear.
    if (xAxis && c > 0.0f && lo >= 0.0 && hi >= 10.0 * lo)
    {
        // The curved axis: decade by decade, 1, 5 and 2 times its power of ten in that order,
        // wherever they fit.
        std::vector<double> candidates;
        // From 0 (a spectrum's axis) the marks begin at the unit's decade: the hundredths below
        // it lie within the first pixels, where 0 stands.
        const double top = std::floor(std::log10(hi));
        const double first = lo > 0.0 ? std::floor(std::log10(lo))
                                      : std::min(top, std::max(std::floor(std::log10(hi * 1e-6)), 0.0));
        for (double k = first; k <= std::ceil(std::log10(hi)); k += 1.0)
            for (int m : {1, 2, 5})
            {
                const double v = clean(m * std::pow(10.0, k), std::pow(10.0, k));
                if (v >= lo && v <= hi)
                    candidates.push_back(v);
            }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](double a, double b) { return roundness(a) < roundness(b); });
        // An axis from 0 is marked 0 first, where it has room.
        if (lo == 0.0)
            candidates.insert(candidates.begin(), 0.0);
        for (double v : candidates)
            place(v);
    }
    else
    {
        // A linear axis: the finest 1-2-5 step at which every label fits, evenly spaced; only a
        // label at either end may give way (to the other axis's label or the unit there).
        const double least = span / std::max(1.0, length / (xAxis ? 40.0 : 20.0));
        for (double step = niceStepAtLeast(least); step <= span * 1.0001; step = niceStepAtLeast(step * 1.5))
        {
            ticks.clear();
            const double first = std::ceil(lo / step - 1e-9) * step;
            const int count = static_cast<int>(std::floor((hi - first) / step + 1e-9)) + 1;
            bool inner = true;
            for (int i = 0; i < count && inner; ++i)
                inner = place(clean(first + i * step, step)) || i == 0 || i == count - 1;
            if (inner && ticks.size() >= 2)
                break;
        }
        if (ticks.size() < 2)
        {
            // Not even two labels fit: the ends of the view, where they can.
            ticks.clear();
            place(lo);
            place(hi);
        }
    }
    std::sort(ticks.begin(), ticks.end(), [](const ovxGraphTick& a, const ovxGraphTick& b) { return a.pixel < b.pixel; });
    return ticks;
}

std::vector<wxRect> ovxGraph::markerLabelRects() const
{
    std::vector<wxRect> rects(kMarkers);
    ovxBitmap measure(1, 1);
    measure.fontSize = 11;
    measure.fontBold = false;
    // A column at the top right: below the right-hand unit and left of the right-hand axis's
    // labels when there is such an axis, above the x axis's labels; a column that is full goes on
    // to the left of it.
    const bool rightAxis = !unitY[1].empty();
    const int right = rightAxis ? cachedWidth - marginX[1] - 4 : cachedWidth - 5;
    const int top = rightAxis ? extentOf(measure, unitY[1]).y + 4 : 5;
    const int bottom = cachedHeight - marginY[0] - 2;
    int columnRight = right, columnWidth = 0, y = top;
    for (int j = 0; j < kMarkers; ++j)
    {
        if (markers[j].label.empty())
            continue;
        const wxSize e = extentOf(measure, markers[j].label);
        if (y + e.y > bottom && y > top)
        {
            columnRight -= columnWidth + 8;
            columnWidth = 0;
            y = top;
        }
        rects[static_cast<std::size_t>(j)] = wxRect(columnRight - e.x, y, e.x, e.y);
        columnWidth = std::max(columnWidth, e.x);
        y += 14;
    }
    return rects;
}

