// The graph: value-to-pixel mapping with the curved x axis, labels with unit prefixes, axes marked
// at round values with labels that never overlap, curves and markers, zoom by a dragged rectangle and back, the cursor read-out with the -3 dB bandwidth, the
// axis units, samples that are not numbers or far out of range, and golden faces.
#include "ovxBitmap.h"
#include "ovxCommaLocale.h"
#include "ovxGraph.h"
#include "ovxPopupMenu.h"
#include "ovxSkinControlTest.h"

#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

#include <cmath>
#include <vector>

namespace
{
class GraphTest : public ovxSkinControlTest
{
protected:
    void SetUp() override
    {
        ovxSkinControlTest::SetUp();
        addHandler(new ovxGraphXmlHandler);
    }

    ovxGraph* graph(int w = 200, int h = 150,
                    const wxString& properties = "<BITMAP_PATH>skins</BITMAP_PATH><TYPE>0</TYPE>")
    {
        ovxGraph* g = load<ovxGraph>(wxString::Format("<object class=\"ovxGraph\" name=\"IDS_GRAPH\"><pos>0,0</pos>"
                                                      "<size>%d,%d</size>",
                                                      w, h) +
                                         properties + "</object>",
                                     "IDS_GRAPH");
        if (g)
        {
            g->SetSize(w, h);
            wxSizeEvent size(wxSize(w, h));
            g->OnSize(size);
        }
        return g;
    }

    // A graph over the audio band with the usual warp and a level range on side 0.
    ovxGraph* audioGraph(int w, int h, float levelMin, float levelMax)
    {
        ovxGraph* g = graph(w, h);
        if (g)
        {
            g->setRangeX(20.0f, 20000.0f, 0);
            g->setAlinearityX(5.0f, 0);
            g->setRangeY(levelMin, levelMax, 0);
        }
        return g;
    }
};

TEST_F(GraphTest, XrcReadsFolderTypeAndCurvature)
{
    ovxGraph* g = graph(200, 150, "<BITMAP_PATH>skins</BITMAP_PATH><TYPE>0</TYPE><ALINEARITY_X>2.5</ALINEARITY_X>");
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->alinearityX[0], 2.5f);
    EXPECT_FLOAT_EQ(g->alinearityX[1], -1.0f);
    EXPECT_TRUE(g->imagesLoaded);
    EXPECT_NE(g->circleBitmap, nullptr);
}

TEST_F(GraphTest, WarpSpreadsTheLowEndAndUnwarpUndoesIt)
{
    EXPECT_NEAR(ovxGraph::warp(0.5f, 5.0f), 0.863f, 1e-3f);
    EXPECT_NEAR(ovxGraph::warp(0.1f, 5.0f), 0.551f, 1e-3f);
    for (const float t : {0.0f, 0.1f, 0.5f, 0.9f, 1.0f})
    {
        EXPECT_NEAR(ovxGraph::unwarp(ovxGraph::warp(t, 5.0f), 5.0f), t, 1e-5f);
        EXPECT_EQ(ovxGraph::warp(t, -1.0f), t);
        EXPECT_EQ(ovxGraph::unwarp(t, 0.0f), t);
    }
}

TEST_F(GraphTest, MappingOfA500By400Plot)
{
    ovxGraph* g = graph(500, 400);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->plotWidth(0), 410);
    EXPECT_EQ(g->plotHeight(0), 310);
    g->setRangeX(0.0f, 100.0f, 0);
    g->setRangeY(-40.0f, 20.0f, 0);
    EXPECT_FLOAT_EQ(g->xToPixel(50.0f, 0), 205.0f);
    EXPECT_FLOAT_EQ(g->yToPixel(20.0f, 0), 0.0f);
    EXPECT_FLOAT_EQ(g->yToPixel(-40.0f, 0), 310.0f);
    EXPECT_NEAR(g->pixelToY(155.0f, 0), -10.0f, 1e-4f);
    g->setCurve(std::vector<float>(100, 0.0f).data(), 100, 0, 0, *wxRED, 0);
    EXPECT_FLOAT_EQ(g->sampleXValue(0, 50), 50.0f);
    EXPECT_EQ(g->sampleIndexAt(100.0f, 0, 0), 99);
    EXPECT_EQ(g->sampleIndexAt(-5.0f, 0, 0), 0);
    // An empty range maps everything to its start instead of dividing by zero.
    g->setRangeX(3.0f, 3.0f, 0);
    EXPECT_EQ(g->xToPixel(7.0f, 0), 0.0f);
}

TEST_F(GraphTest, LabelsCarryUnitPrefixes)
{
    const struct
    {
        float value;
        const char* axis;
        const char* x;
    } cases[] = {{0.0005f, "500.0u", "0.5m"},   {0.25f, "250.0m", "250.0m"},  {12.34f, "12.3", "12.3"},
                 {2500.0f, "2.5k", "2.5k"},     {3000000.0f, "3.0M", "3.0M"}, {2000000000.0f, "2.0G", "2.0G"},
                 {-0.5f, "-500.0m", "-500.0m"}, {0.0f, "0.0", "0.0"},         {NAN, "0.0", "0.0"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(ovxGraph::valueAxisLabel(c.value), c.axis) << c.value;
        EXPECT_EQ(ovxGraph::xAxisLabel(c.value), c.x) << c.value;
    }
    EXPECT_EQ(ovxGraph::formatPrefixed(1000.0f, ""), "1.00k");
    EXPECT_EQ(ovxGraph::formatPrefixed(-6.02f, "%.2f"), "-6.02");
    // A format that would read an argument that is not there is never used.
    EXPECT_EQ(ovxGraph::formatPrefixed(1.5f, "%s%n"), "1.50");
}

TEST_F(GraphTest, CurvesAreStoredHiddenAndMarkersFillTwelveSlots)
{
    ovxGraph* g = graph();
    ASSERT_NE(g, nullptr);
    std::vector<float> a(64, 0.5f);
    g->setCurve(a.data(), 64, 0, 3, *wxRED, 1);
    EXPECT_EQ(g->curves[3].count, 64);
    EXPECT_EQ(g->curves[3].side, 1);
    const float* kept = g->curves[3].samples.data();
    g->setCurve(a.data(), 64, 0, 3, *wxRED, 1);
    EXPECT_EQ(g->curves[3].samples.data(), kept);   // same count: the array is reused
    g->setCurve(static_cast<const float*>(nullptr), 0, 0, 3, *wxRED, 1);
    EXPECT_FALSE(g->curves[3].enabled);
    EXPECT_EQ(g->curves[3].count, 64);   // hidden, samples kept
    g->setCurve(a.data(), 64, 0, 8, *wxRED, 0);   // no slot 8: ignored
    std::vector<double> d = {1.0, 2.0};
    g->setCurve(d.data(), 2, 0, 0, *wxBLUE, 0);
    EXPECT_FLOAT_EQ(g->curves[0].samples[1], 2.0f);

    for (int i = 0; i < 13; ++i)
        g->addMarker(1.0f, 2.0f, wxString::Format("m%d", i), false, 0);
    EXPECT_EQ(g->markers[11].label, "m11");
    g->clearMarkers();
    g->addMarker(1.0f, 2.0f, "first", false, -1);
    EXPECT_EQ(g->markers[0].label, "first");
}

TEST_F(GraphTest, DraggedRectangleZoomsAndZoomsNest)
{
    ovxGraph* g = graph(500, 400);
    ASSERT_NE(g, nullptr);
    g->setRangeX(0.0f, 100.0f, 0);
    g->setRangeY(0.0f, 100.0f, 0);
    auto zoom = [&](int x0, int y0, int x1, int y1)
    {
        press(g, x0, y0);
        drag(g, x1, y1);
        release(g, x1, y1);
    };
    // The left half of the plot, from bottom right to top left.
    zoom(45 + 205, 400 - 45, 45, 45);
    EXPECT_NEAR(g->zoomXMin[0], 0.0f, 1e-3f);
    EXPECT_NEAR(g->zoomXMax[0], 50.0f, 1e-3f);
    EXPECT_NEAR(g->zoomYMin[0], 0.0f, 1e-3f);
    EXPECT_NEAR(g->zoomYMax[0], 100.0f, 1e-3f);
    EXPECT_TRUE(g->gridDirty);
    zoom(45, 45, 45 + 205, 400 - 45);
    EXPECT_NEAR(g->zoomXMax[0], 25.0f, 1e-3f);
    // A rectangle without width zooms nothing.
    zoom(100, 45, 100, 300);
    EXPECT_NEAR(g->zoomXMax[0], 25.0f, 1e-3f);
    // "Zoom out full" from the context menu.
    wxMenu* shown = nullptr;
    ovxPopupMenu::Presenter previous = ovxPopupMenu::setPresenter([&](wxWindow*, wxMenu* menu) { shown = menu; });
    mouse(g, wxEVT_RIGHT_DOWN, 100, 100, false);
    ovxPopupMenu::setPresenter(previous);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->GetMenuItemCount(), 1u);
    EXPECT_EQ(shown->FindItemByPosition(0)->GetId(), XRCID("IDS_ZOOM_OUT_FULL"));
    delete shown;
    wxCommandEvent out(wxEVT_MENU, XRCID("IDS_ZOOM_OUT_FULL"));
    g->GetEventHandler()->ProcessEvent(out);
    EXPECT_EQ(g->zoomXMin[0], 0.0f);
    EXPECT_EQ(g->zoomXMax[0], 0.0f);
    EXPECT_FLOAT_EQ(g->pixelToX(205.0f, 0), 50.0f);
}

TEST_F(GraphTest, ReadOutShowsValuesAndTheBandwidthOfDecibelPlots)
{
    ovxGraph* g = graph(500, 400);
    ASSERT_NE(g, nullptr);
    g->setRangeX(0.0f, 4100.0f, 0);
    g->setRangeY(-30.0f, 10.0f, 0);
    g->setUnitX("Hz", 0);
    g->setUnitY("dB", 0);
    // A resonance: 0 dB from 1000 to 2000 Hz, -10 dB elsewhere (41 samples, 100 Hz apart).
    std::vector<float> s(41, -10.0f);
    for (int i = 10; i <= 20; ++i)
        s[static_cast<std::size_t>(i)] = 0.0f;
    g->setCurve(s.data(), 41, 0, 0, *wxRED, 0);
    const int px = 45 + static_cast<int>(g->xToPixel(1500.0f, 0)) + 1;
    const wxString text = g->readOut(px, 45 + 100);
    EXPECT_NE(text.find("Cursor position: 1."), wxString::npos) << text;
    EXPECT_NE(text.find("kHz = "), wxString::npos) << text;
    EXPECT_NE(text.find("Graph values: "), wxString::npos);
    EXPECT_NE(text.find("0.0dB"), wxString::npos) << text;
    EXPECT_NE(text.find("\nBandwidth: 900 - 2100 Hz (+/-3dB)"), wxString::npos) << text;
    // Another unit, even "DB": no bandwidth line.
    g->setUnitY("DB", 0);
    EXPECT_EQ(g->readOut(px, 145).find("Bandwidth"), wxString::npos);
    // Over the margins: no read-out.
    EXPECT_TRUE(g->readOut(10, 10).empty());
    // The read-out becomes the value tip as a plain text.
    hover(g, px, 145);
    EXPECT_EQ(ovxControl::valueTipOwner(), g);
    hover(g, 5, 5);
    EXPECT_EQ(ovxControl::valueTipOwner(), nullptr);
}

TEST_F(GraphTest, SamplesThatAreNotNumbersOrFarOutOfRangeAreDrawnSafely)
{
    ovxGraph* g = graph(300, 200);
    ASSERT_NE(g, nullptr);
    std::vector<float> s(1000);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float>(std::sin(i * 0.05));
    s[10] = NAN;
    s[20] = INFINITY;
    s[30] = -INFINITY;
    s[40] = 1e30f;
    s[50] = -1e30f;
    g->setCurve(s.data(), static_cast<int>(s.size()), 0, 0, *wxRED, 0);
    g->setCurve(s.data(), 40, 0, 1, *wxBLUE, 0);   // sparse
    g->setRangeY(-1.0f, 1.0f, 0);
    g->setUnitY("V", 0);
    attachBackground(g);
    compose(g);
    ASSERT_TRUE(g->backBuffer);
    for (const ovxFloatPoint& p : g->curves[0].points)
    {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        EXPECT_LT(std::fabs(p.y), 2000.0f);
    }
}

// A marker's dot stays on its plot: beyond a range it sits on the edge its value lies past (a
// harmonic far below the floor of a distortion plot), while its label keeps the value.
TEST_F(GraphTest, MarkersBeyondTheRangesSitOnThePlotsEdge)
{
    ovxGraph* g = audioGraph(300, 200, -124.0f, 0.0f);
    ASSERT_NE(g, nullptr);
    g->setRangeX(20.0f, 20000.0f, 1);
    g->setRangeY(-180.0f, 180.0f, 1);
    const int left = g->marginX[0], top = g->marginY[0];
    const int right = left + g->plotWidth(0), bottom = top + g->plotHeight(0);
    const struct
    {
        float x, y;
        int side;
        bool drawn;
        int atX, atY;   // -1: where the mapping puts it
    } cases[] = {
        {1000.0f, -60.0f, 0, true, -1, -1},
        {1000.0f, -142.4f, 0, true, -1, bottom},
        {1000.0f, 1e30f, 0, true, -1, top},
        {1e9f, -INFINITY, 0, true, right, bottom},
        {1.0f, -60.0f, 0, true, left, -1},
        {1000.0f, NAN, 0, false, 0, 0},
        {NAN, -60.0f, 0, false, 0, 0},
        {1000.0f, -60.0f, -1, false, 0, 0},
        {1000.0f, 400.0f, 1, true, -1, g->marginY[1]},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y << " on side " << c.side);
        g->clearMarkers();
        g->addMarker(c.x, c.y, "H", false, c.side);
        wxPoint at;
        ASSERT_EQ(g->markerPoint(0, at), c.drawn);
        if (!c.drawn)
            continue;
        const int side = c.side;
        EXPECT_EQ(at.x, c.atX >= 0 ? c.atX : g->marginX[side] + static_cast<int>(g->xToPixel(c.x, side)));
        EXPECT_EQ(at.y, c.atY >= 0 ? c.atY : g->marginY[side] + static_cast<int>(g->yToPixel(c.y, side)));
        EXPECT_EQ(g->markers[0].y, c.y);
    }
    g->clearMarkers();
    wxPoint at;
    EXPECT_FALSE(g->markerPoint(0, at));
    EXPECT_FALSE(g->markerPoint(ovxGraph::kMarkers, at));
}

TEST_F(GraphTest, AxisUnitsSwitchTheirSidesScales)
{
    ovxGraph* g = graph(300, 200);
    ASSERT_NE(g, nullptr);
    g->setUnitY("dB", 0);
    g->setUnitY("Phase", 1);
    g->setUnitX("Hz", 0);
    g->setUnitY("x", 2);   // no side 2: ignored
    EXPECT_EQ(g->unitY[0], "dB");
    EXPECT_EQ(g->unitY[1], "Phase");
    EXPECT_EQ(g->unitX[0], "Hz");
    EXPECT_TRUE(g->gridDirty);
}

TEST_F(GraphTest, FaceMatchesTheGoldenImage)
{
    ovxGraph* g = audioGraph(200, 150, -24.0f, 12.0f);
    ASSERT_NE(g, nullptr);
    g->setUnitX("Hz", 0);
    g->setUnitY("dB", 0);
    std::vector<float> s(256);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float>(6.0 * std::sin(i * 0.07) - 6.0);
    g->setCurve(s.data(), static_cast<int>(s.size()), 0, 0, wxColour(200, 0, 0), 0);
    g->addMarker(5000.0f, 0.0f, "peak", false, 0);
    attachBackground(g);
    compose(g);
    ASSERT_TRUE(g->backBuffer);
    EXPECT_TRUE(matchesGoldenImage("gui/graph", *g->backBuffer, 2, 0.05));
}
// Every property of the handler, each damaged in turn: read as the handler's rules say, limited
// where it sizes or indexes something, and the control still composes.
TEST_F(GraphTest, DamagedPropertyValuesAreReadSafely)
{
    expectSurvivesDamagedProperties("ovxGraph", "<BITMAP_PATH>skins</BITMAP_PATH><TYPE>0</TYPE>",
                                    {"BITMAP_PATH", "TYPE", "ALINEARITY_X", "ALINEARITY_Y"});
}

// A damaged skin's size, beyond what a store can hold on either side: the graph composes at once
// and marks no axis (along 55 million pixels it would place every label that fits, one by one).
TEST_F(GraphTest, AGraphTooLargeForAnyStoreComposesAtOnceAndDrawsNoGrid)
{
    for (const wxSize size : {wxSize(70000, 100), wxSize(55001100, 55001100)})
    {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        ovxGraph* g = graph(size.x, size.y);
        ASSERT_NE(g, nullptr);
        g->setRangeX(0.0f, 1000.0f, 0);
        g->setRangeY(-60.0f, 0.0f, 0);
        g->composeBackBuffer();
        ASSERT_TRUE(g->backBuffer);
        EXPECT_FALSE(g->backBuffer->isReady());
        EXPECT_EQ(g->gridBitmap, nullptr);
        g->Destroy();
    }
}
}   // namespace

namespace
{
// The significant digits of a value (2500 has 2, 0.05 has 1).
int significantDigits(double v)
{
    if (v == 0.0)
        return 1;
    const double mantissa = std::fabs(v) / std::pow(10.0, std::floor(std::log10(std::fabs(v))));
    for (int digits = 0; digits < 8; ++digits)
    {
        const double scaled = mantissa * std::pow(10.0, digits);
        if (std::fabs(scaled - std::round(scaled)) < 1e-4 * scaled)
            return digits + 1;
    }
    return 9;
}
}  // namespace

TEST_F(GraphTest, TickLabelsHaveNoMoreDigitsThanTheirValues)
{
    const struct
    {
        float value;
        const char* label;
    } cases[] = {{100.0f, "100"}, {2500.0f, "2.5k"}, {20000.0f, "20k"}, {0.05f, "50m"}, {-12.0f, "-12"},
                 {0.0f, "0"},     {1.5e6f, "1.5M"},  {0.0002f, "200u"}, {12.5f, "12.5"}};
    for (const auto& c : cases)
        EXPECT_EQ(ovxGraph::tickLabel(c.value), c.label) << c.value;
}

// A host may run the plug-in in its user's locale: the labels take that locale's decimal comma, and
// a value without decimals ends on its last digit, not on the comma.
TEST_F(GraphTest, TickLabelsInALocaleOfADecimalCommaEndOnTheirLastDigit)
{
    ovxCommaLocale comma;
    ASSERT_TRUE(comma.ok()) << comma.problem();
    const struct
    {
        float value;
        const char* label;
    } cases[] = {{100.0f, "100"}, {2500.0f, "2,5k"}, {20000.0f, "20k"},   {0.05f, "50m"},   {-12.0f, "-12"},
                 {0.0f, "0"},     {1.5e6f, "1,5M"},  {0.0002f, "200u"}, {12.5f, "12,5"}, {1000.0f, "1k"},
                 {-4e-7f, "-0,4u"}, {0.125f, "125m"},  {-0.25f, "-250m"}, {3.75f, "3,75"}};
    for (const auto& c : cases)
        EXPECT_EQ(ovxGraph::tickLabel(c.value), c.label) << c.value;
}

TEST_F(GraphTest, AxesAreMarkedAtRoundValuesWithLabelsThatNeverOverlap)
{
    const struct
    {
        int width, height;
        float xLo, xHi, curve, yLo, yHi;
        bool unitRight;
    } cases[] = {
        {500, 400, 0.0f, 100.0f, -1.0f, -40.0f, 20.0f, false},      // linear both ways
        {200, 150, 20.0f, 20000.0f, 5.0f, -24.0f, 12.0f, false},    // the curved frequency axis
        {500, 300, 20.0f, 20000.0f, 5.0f, -60.0f, 6.0f, true},      // wider, and a right-hand axis
        {400, 200, 98.0f, 414.5f, 1.2f, -3.3f, 7.7f, false},        // a zoomed view of odd ends
        {150, 120, 20.0f, 20000.0f, 5.0f, -24.0f, 12.0f, false},    // very narrow
        {300, 200, 0.001f, 0.0052f, -1.0f, 0.0f, 1.0f, false},      // milliseconds
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " " << c.xLo << ".." << c.xHi);
        ovxGraph* g = graph(c.width, c.height);
        ASSERT_NE(g, nullptr);
        g->setRangeX(c.xLo, c.xHi, 0);
        g->setAlinearityX(c.curve, 0);
        g->setRangeY(c.yLo, c.yHi, 0);
        g->setUnitX("Hz", 0);
        g->setUnitY("dB", 0);
        if (c.unitRight)
        {
            g->setRangeY(-180.0f, 180.0f, 1);
            g->setUnitY("deg", 1);
        }
        std::vector<wxRect> labels;
        for (int axis = 0; axis < (c.unitRight ? 3 : 2); ++axis)
        {
            const std::vector<ovxGraphTick> ticks = g->axisTicks(axis);
            EXPECT_GE(ticks.size(), 2u) << "axis " << axis;
            for (const ovxGraphTick& tick : ticks)
            {
                EXPECT_LE(significantDigits(tick.value), 2) << tick.value;
                EXPECT_EQ(tick.label, ovxGraph::tickLabel(tick.value));
                EXPECT_TRUE(wxRect(0, 0, c.width, c.height).Contains(tick.labelRect)) << tick.label;
                for (const wxRect& other : labels)
                    EXPECT_FALSE(other.Intersects(tick.labelRect)) << tick.label << " overlaps another label";
                labels.push_back(tick.labelRect);
            }
        }
        // Nor over the x unit at the right end of the axis.
        const std::vector<ovxGraphTick> xTicks = g->axisTicks(0);
        ASSERT_FALSE(xTicks.empty());
        EXPECT_LT(xTicks.back().labelRect.GetRight(), c.width - 2 - 12) << xTicks.back().label;
    }
}

// A frequency axis from 0 Hz to half the rate, curved as the measurement windows curve it (the
// frequency response from 1 to 12, the distortion analysis and the Bode window): its marks are 0
// and whole hertz and up, never the hundredths of a hertz that crowd its first pixels.
TEST_F(GraphTest, AFrequencyAxisFromZeroIsMarkedInWholeHertz)
{
    for (const float curve : {1.0f, 4.5f, 5.0f, 12.0f})
        for (const float half : {22050.0f, 24000.0f, 96000.0f})
        {
            SCOPED_TRACE(::testing::Message() << curve << " " << half);
            ovxGraph* g = graph(500, 400);
            ASSERT_NE(g, nullptr);
            g->setRangeX(0.0f, half, 0);
            g->setAlinearityX(curve, 0);
            g->setRangeY(-60.0f, 6.0f, 0);
            g->setUnitX("Hz", 0);
            g->setUnitY("dB", 0);
            const std::vector<ovxGraphTick> ticks = g->axisTicks(0);
            ASSERT_GE(ticks.size(), 3u);
            for (const ovxGraphTick& tick : ticks)
                EXPECT_TRUE(tick.value == 0.0f || tick.value >= 1.0f) << tick.label.ToStdString();
        }
}

// The tube editor's transfer plot: an operating point on the curve with its label, and under it
// three lines of text without points, the last the longest. The line from a point left of the
// column (a tube rests at a negative grid voltage) to its label crosses none of the four.
TEST_F(GraphTest, AMarkersLineCrossesNoneOfTheLabelsOfItsColumn)
{
    for (const float x : {-8.0f, -4.0f, -1.0f, 0.0f})
    {
        SCOPED_TRACE(x);
        ovxGraph* g = graph(512, 400);
        ASSERT_NE(g, nullptr);
        g->setRangeX(-10.0f, 6.0f, 0);
        g->setRangeY(-30.0f, 380.0f, 0);
        g->setUnitX("V", 0);
        g->setUnitY("V (rel)", 0);
        g->addMarker(x, 250.0f, "Bias: 1.73 Volt, Idle current: 1.084 mA", false, 0);
        g->addMarker(0.0f, 0.0f, "Voltage gain: 49.76 (33.82 dB)", false, -1);
        g->addMarker(0.0f, 0.0f, "Tube has MU: 103.44", false, -1);
        g->addMarker(0.0f, 0.0f, "VPP: 360.00 Volt, Plate voltage: 251.60 Volt", false, -1);
        const std::vector<wxRect> labels = g->markerLabelRects();
        wxPoint from;
        ASSERT_TRUE(g->markerPoint(0, from));
        const wxPoint to = g->markerLeaderEnd(0, labels);
        ASSERT_LT(from.x, labels[3].x) << "the point lies under the column";
        for (int j = 0; j < 4; ++j)
        {
            const wxRect& r = labels[static_cast<std::size_t>(j)];
            // Walk the line pixel by pixel.
            const int steps = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
            for (int k = 0; k <= steps; ++k)
            {
                const double t = steps > 0 ? static_cast<double>(k) / steps : 0.0;
                const wxPoint p(static_cast<int>(std::lround(from.x + t * (to.x - from.x))),
                                static_cast<int>(std::lround(from.y + t * (to.y - from.y))));
                EXPECT_FALSE(r.Contains(p)) << "the line runs through label " << j << " at " << p.x << "," << p.y;
            }
        }
    }
}

TEST_F(GraphTest, MarkerLabelsStayClearOfEachOtherTheUnitsAndTheAxisLabels)
{
    for (const wxSize size : {wxSize(500, 300), wxSize(260, 180)})
    {
        SCOPED_TRACE(::testing::Message() << size.x << "x" << size.y);
        ovxGraph* g = audioGraph(size.x, size.y, -60.0f, 6.0f);
        ASSERT_NE(g, nullptr);
        g->setRangeY(-180.0f, 180.0f, 1);
        g->setUnitX("Hz", 0);
        g->setUnitY("dB", 0);
        g->setUnitY("deg", 1);
        for (int j = 0; j < ovxGraph::kMarkers; ++j)
            g->addMarker(100.0f * (j + 1), -6.0f, wxString::Format("peak %d: %d Hz", j + 1, 100 * (j + 1)), false, j % 2);
        std::vector<wxRect> taken;
        for (int axis = 0; axis < 3; ++axis)
            for (const ovxGraphTick& tick : g->axisTicks(axis))
                taken.push_back(tick.labelRect);
        ovxBitmap measure(1, 1);
        measure.fontSize = 12;
        measure.fontBold = false;
        int tw = 0, th = 0;
        measure.getTextExtent("deg", &tw, &th);
        taken.emplace_back(size.x - tw - 2, 2, tw, th);   // the right-hand unit
        const std::vector<wxRect> labels = g->markerLabelRects();
        for (int j = 0; j < ovxGraph::kMarkers; ++j)
        {
            const wxRect& r = labels[static_cast<std::size_t>(j)];
            SCOPED_TRACE(j);
            ASSERT_FALSE(r.IsEmpty());
            EXPECT_TRUE(wxRect(0, 0, size.x, size.y).Contains(r));
            for (const wxRect& other : taken)
                EXPECT_FALSE(r.Intersects(other)) << r.x << "," << r.y << " meets " << other.x << "," << other.y;
            taken.push_back(r);
        }
    }
}
