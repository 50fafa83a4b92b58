#pragma once
// The harmonic distortion analysis: the module's spectrum for a sine of a chosen frequency and
// level, in dB relative to its strongest component, with a labelled marker on the fundamental and
// each harmonic up to the chosen count. The choices are one set for the whole program; a choice
// only stores its value, "Refresh" measures again.
//
// GUI thread only.

#include "ovxTweakEditorSupport.h"

class ovxGraph;
class wxChoice;

extern float thdFrequencyHz;
extern float thdLevelDb;
extern int thdHarmonicCount;

class TweakModuleThdAnalysis : public ovxTweakEditorDialog
{
public:
    static constexpr int kGraphId = 10032;
    static constexpr int kRefreshId = 10033;
    static constexpr int kFrequencyId = 10035;
    static constexpr int kLevelId = 10036;
    static constexpr int kHarmonicsId = 10038;

    TweakModuleThdAnalysis();
    TweakModuleThdAnalysis(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                           const wxSize& size, long style);

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls() override;

    // Measures the module with the current choices and plots the spectrum and its markers.
    // Returns 0.
    int set(Sn_miscCoreAccess* module);

    void OnFrequencySelected(wxCommandEvent& event);
    void OnLevelSelected(wxCommandEvent& event);
    void OnHarmonicsSelected(wxCommandEvent& event);
    void OnRefreshClick(wxCommandEvent& event);

    Sn_miscCoreAccess* moduleCore = nullptr;
    wxChoice* frequencyChoice = nullptr;
    wxChoice* levelChoice = nullptr;
    wxChoice* harmonicsChoice = nullptr;
    ovxGraph* graph = nullptr;

private:
    wxDECLARE_DYNAMIC_CLASS(TweakModuleThdAnalysis);
    wxDECLARE_EVENT_TABLE();
};
