#pragma once
// The frequency-response measurement: the module's answer to an impulse, its level in dB and its
// phase plotted over 0 Hz to half the sample rate, with a slider that stretches the frequency
// axis toward the low end (one setting for the whole program, shared with the impulse view).
// "Refresh" measures again; the module plays silence while it is measured.
//
// GUI thread only.

#include "ovxTweakEditorSupport.h"

class ovxGraph;
struct ovxFrequencyResponse;

// The x non-linearity of the frequency plots, 1 .. 12; shared by every plot of a response.
extern float frequencyAxisWarp;

// What the response plots share: the units, the frequency range and the shared warp on the graph
// and its slider; the level (curve 0, side 0) and phase curves (curve 1, side 1, in its own colour)
// with the phase axis around them; and a move of the warp slider.
void ovxShowFrequencyAxis(ovxGraph* graph, ovxSlider* warpSlider, float sampleRate);
void ovxPlotResponseCurves(ovxGraph* graph, const ovxFrequencyResponse& response);
void ovxWarpFrequencyAxis(ovxGraph* graph, ovxSlider* warpSlider);

class TweakModuleFrequencyResponse : public ovxTweakEditorDialog
{
public:
    static constexpr int kWarpSliderId = 10000;
    static constexpr int kRefreshId = 10001;
    static constexpr int kGraphId = 10032;

    TweakModuleFrequencyResponse();
    TweakModuleFrequencyResponse(wxWindow* parent, wxWindowID id, const wxString& caption,
                                 const wxPoint& position, const wxSize& size, long style);

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls() override;

    // Measures the module and plots its response. Returns 0.
    int set(Sn_miscCoreAccess* module);

    void OnRefreshClick(wxCommandEvent& event);
    void OnWarpScroll(wxScrollEvent& event);

    Sn_miscCoreAccess* moduleCore = nullptr;
    ovxGraph* graph = nullptr;
    ovxSlider* warpSlider = nullptr;

private:
    wxDECLARE_DYNAMIC_CLASS(TweakModuleFrequencyResponse);
    wxDECLARE_EVENT_TABLE();
};
