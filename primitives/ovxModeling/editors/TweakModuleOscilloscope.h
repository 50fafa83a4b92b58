#pragma once
// The oscilloscope: a whole number of periods of a sine of a chosen frequency and level through the
// module, its output and its input plotted over time, each on a value axis of its own scaled to
// its own peak. The choices are one set for the whole program; "Refresh" measures again.
//
// GUI thread only.

#include "ovxTweakEditorSupport.h"

class ovxGraph;
class ovxTubeStageRunner;
template <typename tFLOAT, int tQUALITYMODE> class ovxcTube3;
class wxChoice;

extern float oscFrequencyHz;
extern float oscLevelDb;
extern float oscPeriodCount;

class TweakModuleOscilloscope : public ovxTweakEditorDialog
{
public:
    static constexpr int kGraphId = 10032;
    static constexpr int kRefreshId = 10033;
    static constexpr int kFrequencyId = 10035;
    static constexpr int kLevelId = 10036;
    static constexpr int kPeriodsId = 10038;

    TweakModuleOscilloscope();
    TweakModuleOscilloscope(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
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
    // The samples in the chosen number of periods at a rate.
    static int sampleCount(float sampleRate);

    void OnFrequencySelected(wxCommandEvent& event);
    void OnLevelSelected(wxCommandEvent& event);
    void OnPeriodsSelected(wxCommandEvent& event);
    void OnRefreshClick(wxCommandEvent& event);

    Sn_miscCoreAccess* moduleCore = nullptr;
    ovxcTube3<float, 0>* tubeStage = nullptr;  // not owned; measured in place of the module when set
    ovxTubeStageRunner* stageRunner = nullptr;  // not owned; what a refresh measures when set
    wxChoice* frequencyChoice = nullptr;
    wxChoice* levelChoice = nullptr;
    wxChoice* periodsChoice = nullptr;
    ovxGraph* graph = nullptr;

private:
    wxDECLARE_DYNAMIC_CLASS(TweakModuleOscilloscope);
    wxDECLARE_EVENT_TABLE();
};
