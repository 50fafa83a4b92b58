#pragma once
// A resizable modal window around one plot of one or two curves, each side scaled to its own
// values with a tenth of their span to spare above and below. Callers either fill `graph` of a
// window of their own, or hand their values to showGraph, which builds, shows and destroys the
// window in one call.
//
// GUI thread only.

#include "ovxTweakEditorSupport.h"

#include <cstddef>

class ovxGraph;

class ovxAutoGraph : public ovxTweakEditorDialog
{
public:
    static constexpr int kGraphId = 10001;
    static constexpr int kAlwaysKey = 13;  // the Return key's code: show without asking the keyboard

    ovxAutoGraph();
    ovxAutoGraph(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                 const wxSize& size, long style);

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls() override;

    // A labelled point on the plot (kind -1: the label alone, in the legend).
    void addMarker(float x, float y, const wxString& label, bool refresh, int kind);

    // Shows first (side 0, black) and second values (side 1, in the second side's colour; none:
    // one curve) over xLower .. xUpper in a window of their own until it is closed. keyCode 13
    // always shows it; any other code only while Ctrl and that key are held. A null parent is
    // the active window. The double form converts to float; without first values it plots count
    // zeros.
    static void showGraph(wxWindow* parent, const float* first, std::size_t count, float xLower, float xUpper,
                          int keyCode, const float* second, float xAlinearity, const wxString& unitY0,
                          const wxString& unitY1, const wxString& unitX, const wxString& title);
    static void showGraph(wxWindow* parent, const double* first, std::size_t count, float xLower, float xUpper,
                          int keyCode, const double* second, float xAlinearity, const wxString& unitY0,
                          const wxString& unitY1, const wxString& unitX, const wxString& title);
    // Whether showGraph shows its window for a key code now.
    static bool keyGatePasses(int keyCode);
    // Fills the window's plot as showGraph does.
    void plot(const float* first, int count, float xLower, float xUpper, const float* second, float xAlinearity,
              const wxString& unitY0, const wxString& unitY1, const wxString& unitX);

    ovxGraph* graph = nullptr;

private:
    wxDECLARE_DYNAMIC_CLASS(ovxAutoGraph);
};
