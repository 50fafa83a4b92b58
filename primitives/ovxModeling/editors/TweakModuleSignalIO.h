#pragma once
// The input and output shaping editor: the nominal input level and the six shaping filters (three
// on the input, three on the output) of a module's signal stage. Every change goes into the record
// and is handed to the running stage at once, both under the module's engine lock, so it is heard
// while the dialog is open; "Done" and the close box keep everything.
//
// GUI thread only.

#include "ovxTweakEditorSupport.h"

struct ovxcSignalIORecord;
struct ovxcFilterRecord;
class Sn_ovxcSignalIO;
class wxCheckBox;
class wxChoice;

class TweakModuleSignalIO : public ovxTweakEditorDialog
{
public:
    static constexpr int kBands = 6;  // input 1..3, output 1..3
    static constexpr int kLevelId = 10002;
    static constexpr int kDoneId = 10027;
    struct BandIds
    {
        int enable, type, gain, frequency, q;
    };
    static const BandIds kBandIds[kBands];

    TweakModuleSignalIO();
    TweakModuleSignalIO(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                        const wxSize& size, long style);
    ~TweakModuleSignalIO() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls() override;

    // Shows the record and hands it to the stage.
    void set(ovxcSignalIORecord* signal, Sn_ovxcSignalIO* stage, Sn_miscCoreAccess* module = nullptr);
    // Whether a filter type uses the band gain.
    static bool gainApplies(int type);

    void OnEnableClicked(wxCommandEvent& event);
    void OnTypeSelected(wxCommandEvent& event);
    void OnDone(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    ovxcSignalIORecord* record = nullptr;
    Sn_ovxcSignalIO* dspObject = nullptr;
    ovxSlider* levelSlider = nullptr;
    struct Band
    {
        wxCheckBox* enableCheck = nullptr;
        wxChoice* typeChoice = nullptr;
        ovxSlider* gainSlider = nullptr;
        ovxSlider* frequencySlider = nullptr;
        ovxSlider* qSlider = nullptr;
    };
    Band bands[kBands];

private:
    ovxcFilterRecord& bandRecord(int band) const;
    std::int32_t& bandSwitch(int band) const;
    // The controls' enabled states from the record.
    void showStates();
    // The record to the stage (under the lock).
    void apply();

    bool m_bLinked = false;

    wxDECLARE_DYNAMIC_CLASS(TweakModuleSignalIO);
    wxDECLARE_EVENT_TABLE();
};
