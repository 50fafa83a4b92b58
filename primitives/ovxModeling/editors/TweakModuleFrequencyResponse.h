#pragma once
// The frequency-response measurement: the module's answer to an impulse, its level in dB and its
// phase plotted over 0 Hz to half the sample rate, with a slider that stretches the frequency
// axis toward the low end (one setting for the whole program, shared with the impulse view).
// "Refresh" measures again; the module plays silence while it is measured.
//
// GUI thread only.

#include "ovxTweakEditorSupport.h"

class ovxGraph;

// The x non-linearity of the frequency plots, 1 .. 12; shared by every plot of a response.
extern float frequencyAxisWarp;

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
