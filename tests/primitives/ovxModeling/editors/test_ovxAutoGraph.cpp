// The auto-scaling graph window: its key gate, each side scaled to its own values with a tenth of
// their span to spare, the double form's conversion, a plot that keeps its size, and its picture.

#include "tweakEditorTestSupport.h"

#include "ovxAutoGraph.h"
#include "ovxGoldenImage.h"
#include "ovxGraph.h"

#include <limits>
#include <set>
#include <vector>

namespace
{
// Drives the auto-scaling graph window through its static showGraph() and checks what the user
// would see. Because showGraph() gives its caller no window to inspect, shown() lets a driver
// catch the dialog while it is up, copies the graph's state into m_seen and closes it, and the
// tests then read m_seen. That state belongs to the latest shown() call alone, so a test checks
// the count before trusting the rest. The last test builds the window itself instead, which lets
// it add a marker and compare the drawn picture after the dialog has closed.
class AutoGraphTest : public TweakEditorTest
{
protected:
    // Runs showGraph with a driver that records the window shown and closes it by its close box.
    template <typename tCALL> void shown(tCALL call)
    {
        // Clears what an earlier call left, so a call that shows no window can't pass on old
        // values.
        m_seen = {};
        // The driver has to exist before call() runs, since the modal dialog holds call() until
        // something closes it.
        ModalDriver driver([&](wxDialog* dialog) {
            auto* window = dynamic_cast<ovxAutoGraph*>(dialog);
            EXPECT_NE(window, nullptr);
            // EXPECT_NE reports a failure but carries on, so the pointer still needs this guard.
            if (window)
            {
                m_seen.title = window->GetTitle();
                const ovxGraph& g = *window->graph;
                for (int side = 0; side < 2; ++side)
                {
                    m_seen.graph.yMin[side] = g.yMin[side];
                    m_seen.graph.yMax[side] = g.yMax[side];
                    m_seen.graph.xMax[side] = g.xMax[side];
                    m_seen.graph.alinearityX[side] = g.alinearityX[side];
                    m_seen.graph.unitY[side] = g.unitY[side];
                    m_seen.graph.curves[side] = g.curves[side];
                }
                m_seen.graphSize = window->graph->GetSize();
                // The first size is already stored. Enlarging the window and laying it out again
                // would stretch a plot that followed its window, and the second size would then
                // differ.
                window->SetSize(900, 800);
                window->Layout();
                m_seen.resizedGraphSize = window->graph->GetSize();
                m_seen.parent = window->GetParent();
            }
            // Stands outside the guard so that a dialog of another type is closed too and call()
            // can return.
            dialog->Close();
        });
        call();
        m_seen.count = driver.handled;
    }
    struct Seen
    {
        int count = 0;
        wxString title;
        // The float arrays have no initialisers of their own; the assignment from {} in shown()
        // zeroes them.
        struct
        {
            float yMin[2], yMax[2], xMax[2], alinearityX[2];
            wxString unitY[2];
            ovxGraphCurve curves[2];
        } graph;
        wxSize graphSize, resizedGraphSize;
        wxWindow* parent = nullptr;
    };
    Seen m_seen;
};

TEST_F(AutoGraphTest, ReturnAlwaysShowsAndAnyOtherKeyOnlyWithCtrlHeld)
{
    const struct
    {
        // Key 13 passes whatever is held. Another key needs both Ctrl and itself down: 'G' with
        // only Ctrl held fails, and so does 'G' with Ctrl and 'H'.
        int key;
        std::set<int> held;
        bool shows;
    } cases[] = {
        {13, {}, true},           {13, {WXK_CONTROL}, true},  {'G', {WXK_CONTROL, 'G'}, true},
        {'G', {'G'}, false},      {'G', {WXK_CONTROL}, false}, {'G', {WXK_CONTROL, 'H'}, false},
        {WXK_F5, {}, false},      {WXK_F5, {WXK_CONTROL, WXK_F5}, true},
    };
    const float values[] = {1.0f, 2.0f};
    for (const auto& c : cases)
    {
        // Replaces the real keyboard state with the case's set, which both the direct gate check
        // and showGraph() then see.
        ovxControl::setKeyQuery([&](int key) { return c.held.count(key) > 0; });
        EXPECT_EQ(ovxAutoGraph::keyGatePasses(c.key), c.shows) << c.key;
        shown([&] { ovxAutoGraph::showGraph(editor(), values, 2, 0, 1, c.key, nullptr, -1, "dB", "", "Hz", "t"); });
        EXPECT_EQ(m_seen.count, c.shows ? 1 : 0) << c.key;
    }
}

TEST_F(AutoGraphTest, ANullParentMakesTheActiveWindowTheParent)
{
    const float values[] = {1.0f, 2.0f, 3.0f};
    editor()->SetFocus();
    flush();
    // Read before the call, because the dialog may itself become the active window once shown.
    wxWindow* active = wxGetActiveWindow();
    shown([&] { ovxAutoGraph::showGraph(nullptr, values, 3, 0, 1, 13, nullptr, -1, "dB", "", "Hz", "no parent"); });
    ASSERT_EQ(m_seen.count, 1);
    EXPECT_EQ(m_seen.title, "no parent");
    EXPECT_EQ(m_seen.parent, active);
    EXPECT_EQ(m_seen.graph.curves[0].count, 3);
}

TEST_F(AutoGraphTest, EachSideSpansItsOwnValuesWithATenthToSpare)
{
    const std::vector<double> magnitude = {-2.0, 8.0, 3.0, 0.5}, phase = {0.25, -0.25, 0.0, 0.1};
    shown([&] {
        ovxAutoGraph::showGraph(editor(), magnitude.data(), 4, 0.0f, 22050.0f, 13, phase.data(), 8.0f, "dB",
                                "Radians", "Hz", "Probe 2");
    });
    ASSERT_EQ(m_seen.count, 1);
    const auto& g = m_seen.graph;
    EXPECT_EQ(m_seen.title, "Probe 2");
    // The values run from -2 to 8, a span of 10, so a tenth adds 1 at each end: -3 to 9. The
    // second side spans 0.5 and gains 0.05, giving -0.3 to 0.3.
    EXPECT_FLOAT_EQ(g.yMin[0], -3.0f);
    EXPECT_FLOAT_EQ(g.yMax[0], 9.0f);
    EXPECT_FLOAT_EQ(g.yMin[1], -0.3f);
    EXPECT_FLOAT_EQ(g.yMax[1], 0.3f);
    EXPECT_FLOAT_EQ(g.xMax[0], 22050.0f);
    EXPECT_FLOAT_EQ(g.xMax[1], 22050.0f);
    EXPECT_FLOAT_EQ(g.alinearityX[0], 8.0f);
    EXPECT_FLOAT_EQ(g.alinearityX[1], 8.0f);
    EXPECT_EQ(g.unitY[0], "dB");
    EXPECT_EQ(g.unitY[1], "Radians");
    ASSERT_EQ(g.curves[0].count, 4);
    // Exact comparison holds after the conversion to float because 8 and 0.25 are representable in
    // both types.
    EXPECT_EQ(g.curves[0].samples[1], 8.0f);
    EXPECT_EQ(g.curves[1].samples[0], 0.25f);
    EXPECT_EQ(g.curves[0].colour, wxColour(0, 0, 0));
    EXPECT_EQ(m_seen.graphSize, wxSize(512, 400));
    EXPECT_EQ(m_seen.resizedGraphSize, wxSize(512, 400)) << "the plot keeps its size";
    EXPECT_EQ(m_seen.parent, editor());
}

TEST_F(AutoGraphTest, OneCurveLeavesTheSecondSideAloneAndNoFirstValuesPlotZeros)
{
    const double values[] = {4.0, 4.0, 4.0};
    shown([&] { ovxAutoGraph::showGraph(editor(), values, 3, 0, 1, 13, static_cast<const double*>(nullptr), -1, "V", "", "ms", "one"); });
    ASSERT_EQ(m_seen.count, 1);
    EXPECT_EQ(m_seen.graph.curves[0].count, 3);
    EXPECT_EQ(m_seen.graph.curves[1].count, 0);
    // Still 0 to 1: scaling an empty side as if it held zeros would have given -1.2 to 1.2.
    EXPECT_FLOAT_EQ(m_seen.graph.yMin[1], 0.0f);
    EXPECT_FLOAT_EQ(m_seen.graph.yMax[1], 1.0f);
    // All values are 4, so the range opens to 3 to 5, and a tenth of that span of 2 gives 2.8 to
    // 5.2.
    EXPECT_FLOAT_EQ(m_seen.graph.yMin[0], 2.8f) << "a flat curve spans one unit either side, and a tenth to spare";
    EXPECT_FLOAT_EQ(m_seen.graph.yMax[0], 5.2f);

    shown([&] {
        // A bare nullptr carries no element type, so the cast is what selects the double form.
        ovxAutoGraph::showGraph(editor(), static_cast<const double*>(nullptr), 5, 0, 1, 13, nullptr, -1, "V", "", "ms",
                                "zeros");
    });
    ASSERT_EQ(m_seen.graph.curves[0].count, 5);
    EXPECT_EQ(m_seen.graph.curves[0].samples, std::vector<float>(5, 0.0f));
    EXPECT_FLOAT_EQ(m_seen.graph.yMin[0], -1.2f);
    EXPECT_FLOAT_EQ(m_seen.graph.yMax[0], 1.2f);
}

TEST_F(AutoGraphTest, RangesLeaveNonFiniteValuesOutAndNeverOverflow)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        // Only finite values count: 1, inf, 3 spans 1 to 3 and becomes 0.8 to 3.2. With no finite
        // value at all the range is that of a flat zero curve, -1.2 to 1.2.
        std::vector<float> values;
        float low, high;
    } cases[] = {
        {{1.0f, inf, 3.0f}, 0.8f, 3.2f},
        {{nan, 2.0f, -inf, 4.0f}, 1.8f, 4.2f},
        {{nan, nan}, -1.2f, 1.2f},
        {{inf, -inf}, -1.2f, 1.2f},
        // A span this wide has no room for a tenth more: the range is the values' own.
        {{-3.4028235e38f, 3.0e38f}, -3.4028235e38f, 3.0e38f},
    };
    for (const auto& c : cases)
    {
        shown([&] {
            ovxAutoGraph::showGraph(editor(), c.values.data(), c.values.size(), 0, 1, 13, nullptr, -1, "dB", "",
                                    "Hz", "range");
        });
        ASSERT_EQ(m_seen.count, 1);
        EXPECT_FLOAT_EQ(m_seen.graph.yMin[0], c.low) << c.values[0];
        EXPECT_FLOAT_EQ(m_seen.graph.yMax[0], c.high) << c.values[0];
    }
}

TEST_F(AutoGraphTest, TheWindowOfACallerKeepsItsPlotAndLabelsAndIsDrawn)
{
    ovxAutoGraph window(editor(), wxID_ANY, "Tube transfer function", wxDefaultPosition, wxSize(400, 300),
                        wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    std::vector<float> transfer(256);
    // An S-curve from about 50 to 250 that passes through 150 at i = 128, the middle of the -4 to
    // 4 axis, where the marker is placed.
    for (size_t i = 0; i < transfer.size(); ++i)
        transfer[i] = std::tanh((static_cast<float>(i) - 128.0f) / 40.0f) * 100.0f + 150.0f;
    std::vector<float> slope(256);
    // Starts at 1 because the first sample has no predecessor; slope[0] stays 0.
    for (size_t i = 1; i < slope.size(); ++i)
        slope[i] = transfer[i] - transfer[i - 1];
    window.plot(transfer.data(), 256, -4.0f, 4.0f, slope.data(), -1.0f, "V", "V/V", "V");
    window.addMarker(0.0f, 150.0f, "Bias point", false, 0);
    EXPECT_EQ(window.graph->markers[0].label, "Bias point");
    const int result = runModal<ovxAutoGraph>(window, [](ovxAutoGraph& w) { w.Close(); });
    EXPECT_EQ(result, wxID_CANCEL);
    window.graph->dirty = true;
    // Composed by direct call, so the picture doesn't depend on a paint event having arrived.
    window.graph->composeBackBuffer();
    ASSERT_TRUE(window.graph->backBuffer);
    EXPECT_TRUE(ovxMatchesGoldenImage("measure/auto_graph", window.graph->backBuffer->toImage(), {40, 0.02}));
}
}  // namespace
