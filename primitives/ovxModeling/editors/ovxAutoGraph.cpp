/*
 * Builds a dialog around a single graph and scales each curve to its own finite values before
 * drawing it. The static showGraph checks the key gate, builds the dialog on the stack, lets plot
 * fill the graph and then blocks in a modal loop; its double form converts the values and forwards
 * them. The graph pointer is the state that plot and addMarker share: both use it unchecked, so
 * CreateControls must have run first.
 */
#include "ovxAutoGraph.h"

#include "ovxControl.h"
#include "ovxGraph.h"

#include <wx/sizer.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <vector>

wxIMPLEMENT_DYNAMIC_CLASS(ovxAutoGraph, ovxTweakEditorDialog);

// Leaves the window uncreated, as wxWidgets' dynamic creation needs; Create has to follow before
// the graph is used.
ovxAutoGraph::ovxAutoGraph() = default;

ovxAutoGraph::ovxAutoGraph(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                           const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

bool ovxAutoGraph::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                          const wxSize& size, long style)
{
    // Cleared before the base call, not after it: showGraph plots right after construction, so a
    // pointer set on the way must survive Create.
    graph = nullptr;
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

void ovxAutoGraph::CreateControls()
{
    // No growable row or column: the plot keeps its size when the window is resized.
    auto* grid = new wxFlexGridSizer(2, 1, 0, 0);
    SetSizer(grid);
    graph = ovxMakeMeasureGraph(this, kGraphId, wxSize(512, 400));
    graph->setAlinearityX(-1.0f, 0);
    grid->Add(graph, 0, wxEXPAND | wxALL, 5);
}

void ovxAutoGraph::addMarker(float x, float y, const wxString& label, bool refresh, int kind)
{
    graph->addMarker(x, y, label, refresh, kind);
}

bool ovxAutoGraph::keyGatePasses(int keyCode)
{
    // Code 13 passes before either key is read, so Return cannot serve as a key to hold with Ctrl.
    return keyCode == kAlwaysKey || (ovxControl::isKeyDown(WXK_CONTROL) && ovxControl::isKeyDown(keyCode));
}

void ovxAutoGraph::plot(const float* first, int count, float xLower, float xUpper, const float* second,
                        float xAlinearity, const wxString& unitY0, const wxString& unitY1, const wxString& unitX)
{
    auto side = [&](const float* values, int index, const wxString& unitY) {
        // Non-finite values stay out of the range (they are not drawn); a flat curve spans one unit
        // either side, so that it shows as a line in the middle.
        float low = 0.0f, high = 0.0f;
        // The first finite value seeds both ends, so values from 3 to 5 give 3..5 and not 0..5.
        // With no finite value the range stays 0..0 and becomes -1..1 below.
        bool any = false;
        for (int i = 0; i < count; ++i)
            if (std::isfinite(values[i]))
            {
                low = any ? std::min(low, values[i]) : values[i];
                high = any ? std::max(high, values[i]) : values[i];
                any = true;
            }
        if (!(high > low))
        {
            low -= 1.0f;
            high += 1.0f;
        }
        // Values from -2 to 8 get a margin of 1 and show as -3..9. The span is taken in double
        // because it can exceed float's range; where the margin would push an end to infinity, it
        // is dropped.
        float margin = static_cast<float>(0.1 * (static_cast<double>(high) - static_cast<double>(low)));
        if (!std::isfinite(low - margin) || !std::isfinite(high + margin))
            margin = 0.0f;
        graph->setUnitX(unitX, index);
        graph->setUnitY(unitY, index);
        graph->setRangeX(xLower, xUpper, index);
        graph->setRangeY(low - margin, high + margin, index);
        graph->setAlinearityX(xAlinearity, index);
    };
    if (first)
    {
        side(first, 0, unitY0);
        graph->setCurve(first, count, 2, 0, wxColour(0, 0, 0), 0);
    }
    if (second)
    {
        side(second, 1, unitY1);
        graph->setCurve(second, count, 2, 1, wxColour(170, 50, 50), 1);
        graph->setAxisColour(wxColour(160, 80, 80), 1);
    }
}

void ovxAutoGraph::showGraph(wxWindow* parent, const float* first, std::size_t count, float xLower, float xUpper,
                             int keyCode, const float* second, float xAlinearity, const wxString& unitY0,
                             const wxString& unitY1, const wxString& unitX, const wxString& title)
{
    if (!parent)
        parent = wxGetActiveWindow();
    if (!keyGatePasses(keyCode))
        return;
    ovxAutoGraph window(parent, wxID_ANY, title, wxDefaultPosition, wxSize(400, 300),
                        wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    window.plot(first, static_cast<int>(count), xLower, xUpper, second, xAlinearity, unitY0, unitY1, unitX);
    // Blocks until the window is closed, so the arrays passed in must stay valid for the whole
    // call.
    window.ShowModal();
}

void ovxAutoGraph::showGraph(wxWindow* parent, const double* first, std::size_t count, float xLower, float xUpper,
                             int keyCode, const double* second, float xAlinearity, const wxString& unitY0,
                             const wxString& unitY1, const wxString& unitX, const wxString& title)
{
    std::vector<float> firstFloats(count), secondFloats(second ? count : 0);
    for (std::size_t i = 0; i < count; ++i)
    {
        if (first)
            firstFloats[i] = static_cast<float>(first[i]);
        if (second)
            secondFloats[i] = static_cast<float>(second[i]);
    }
    // An absent second curve has to arrive as null, since plot decides by the pointer whether to
    // set up side 1.
    showGraph(parent, firstFloats.data(), count, xLower, xUpper, keyCode, second ? secondFloats.data() : nullptr,
              xAlinearity, unitY0, unitY1, unitX, title);
}
