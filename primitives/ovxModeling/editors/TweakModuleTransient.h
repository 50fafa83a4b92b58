#pragma once
// The transient measurement: a decaying tone burst through the module, its output and its input
// plotted over time, each on a value axis of its own scaled to its own peak. The burst starts a
// quarter into the capture at a chosen peak volume and halves every chosen transient length. The
// choices are one set for the whole program; "Refresh" measures again.
//
// GUI thread only.

#include "ovxTweakEditorSupport.h"

#include <vector>

class ovxGraph;
class ovxTubeStageRunner;
template <typename tFLOAT, int tQUALITYMODE> class ovxcTube3;
class wxChoice;

extern float transientFrequencyHz;
extern float transientVolumeDb;
extern float transientLengthMs;
extern float transientAnalysisMs;

class TweakModuleTransient : public ovxTweakEditorDialog
{
public:
    static constexpr int kGraphId = 10032;
    static constexpr int kRefreshId = 10033;
    static constexpr int kFrequencyId = 10035;
    static constexpr int kVolumeId = 10036;
    static constexpr int kTransientLengthId = 10038;
    static constexpr int kAnalysisLengthId = 10081;

    TweakModuleTransient();
    TweakModuleTransient(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                         const wxSize& size, long style);

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls() override;

    // Measures with the current choices and plots output and input. Returns 0. With a stage, the
    // signal runs through that stage (a private one, not in the chain) at the module's rate, and the
    // engine is neither stopped nor locked; without one, through the module.
    int set(Sn_miscCoreAccess* module, ovxcTube3<float, 0>* stage = nullptr);
    // The same through a private stage of either family, at the rate it was made for; the module
    // is kept but not read.
    int set(Sn_miscCoreAccess* module, ovxTubeStageRunner* stage);
    // The burst at a rate: the capture of the chosen analysis length.
    static std::vector<float> burst(float sampleRate);

    void OnFrequencySelected(wxCommandEvent& event);
    void OnVolumeSelected(wxCommandEvent& event);
    void OnTransientLengthSelected(wxCommandEvent& event);
    void OnAnalysisLengthSelected(wxCommandEvent& event);
    void OnRefreshClick(wxCommandEvent& event);

    Sn_miscCoreAccess* moduleCore = nullptr;
    ovxcTube3<float, 0>* tubeStage = nullptr;  // not owned; measured in place of the module when set
    ovxTubeStageRunner* stageRunner = nullptr;  // not owned; what a refresh measures when set
    wxChoice* frequencyChoice = nullptr;
    wxChoice* volumeChoice = nullptr;
    wxChoice* transientChoice = nullptr;
    wxChoice* analysisChoice = nullptr;
    ovxGraph* graph = nullptr;

private:
    wxDECLARE_DYNAMIC_CLASS(TweakModuleTransient);
    wxDECLARE_EVENT_TABLE();
};
