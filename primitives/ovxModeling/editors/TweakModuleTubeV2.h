#pragma once
// The tube stage editor: one stage's tube record (type, character, circuit, non-physical tweaks)
// with the stage's bypass and Miller corner frequencies, Apply to the running stage, and the tube's
// internal constants in a dialog of their own.
//
// The controls edit a working copy of the module's record. The copy goes back into the module
// under the engine lock at Apply, Done and close, so the module never holds a half-written record
// and a module that left the chain meanwhile is not written. A value the record holds outside a
// slider's range is shown at the slider's end and kept until that slider moves, so opening and
// closing the editor leaves the module as it sounded. Apply also has the module prepared again
// inside its skip-processing section, under the engine lock, so each stage takes the record at the
// module's own rate and set-up.
//
// GUI thread only.

#include "ovxTubeEditorAccess.h"
#include "ovxTweakEditorSupport.h"
#include "ovxcTubeRecord.h"

#include <functional>

class Sn_ovxcTube;
class ovxStaticBitmap;
class wxCheckBox;
class wxGenericProgressDialog;
class wxRadioButton;
class wxStaticText;

class TweakModuleTubeV2 : public ovxTweakEditorDialog, public ovxTubeEditorAccess
{
public:
    enum : int
    {
        kHeadroomSliderId = 10000,  // the ids below are shared by controls of different kinds
        kCouplingId = 10001,
        kCharacterId = 10002,
        kPlateLoadId = 10002,
        kVppId = 10003,
        kClassId = 10004,
        kSineWaveId = 10004,
        kCathodeResistorId = 10005,
        kBiasVoltId = 10005,
        kTubeTypeId = 10008,
        kSingleEndedId = 10011,
        kCathodeCapacitorCheckId = 10013,
        kPlateFollowerId = 10016,
        kExtraHeadroomId = 10016,
        kCathodeCapacitorId = 10017,
        kApplyId = 10018,
        kPushPullId = 10019,
        kOnlyInternalsId = 10021,
        kBiasAdjustId = 10021,
        kGridResistorId = 10025,
        kBiasShiftId = 10026,
        kTransientId = 10027,
        kEditInternalsId = 10028,
        kDoneId = 10030,
        kTransferId = 10031,
        kAttenuationId = 10032,
        kClipLimitId = 10033,
        kClipSoftnessId = 10034,
        kDynamicBiasId = 10035,
        kBodeId = 10115,
        kPictureId = 10118,
        kForceBiasId = 10124,
        kDisableId = 10125,
        kFeedbackId = 10128,
    };
    // Option bit: the plate-to-grid feedback slider stays (the single-tube tool).
    static constexpr int kKeepFeedback = 1;
    // The last tube type the editor lists.
    static constexpr int kListedTypes = 18;

    TweakModuleTubeV2();
    TweakModuleTubeV2(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                      const wxSize& size, long style);

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls() override;

    // Edits record (the module's, read now under its lock) for stages[0 .. count - 1], which run
    // in module; count 0 leaves Apply disabled. The first stage answers the readouts, whatever the
    // count.
    void set(ovxcTubeRecord* record, Sn_miscCoreAccess* module, Sn_ovxcTube* const* stages, int count, int options);
    void set(ovxcTubeRecord* record, Sn_miscCoreAccess* module, Sn_ovxcTube* stage, int count, int options) override
    {
        set(record, module, &stage, count, options);
    }

    void refreshFromRecord();
    void showBypassFrequency(bool valid);
    void showMillerFrequency(bool valid);
    bool storeCharacter();

    // The readout texts of a stage's figures.
    static wxString bypassText(float hz, float db);
    static wxString millerText(float hz);

    void OnCloseWindow(wxCloseEvent& event);
    void OnTubeTypeSelected(wxCommandEvent& event);
    void OnEditInternalsClick(wxCommandEvent& event);
    void OnPlateFollowerSelected(wxCommandEvent& event);
    void OnPushPullSelected(wxCommandEvent& event);
    void OnSingleEndedSelected(wxCommandEvent& event);
    void OnBypassSliderScroll(wxScrollEvent& event);
    void OnMillerSliderScroll(wxScrollEvent& event);
    void OnCathodeCapacitorClick(wxCommandEvent& event);
    void OnForceBiasClick(wxCommandEvent& event);
    void OnApplyClick(wxCommandEvent& event);
    void OnDoneClick(wxCommandEvent& event);
    void OnDisableCircuitClick(wxCommandEvent& event);
    void OnBodeClick(wxCommandEvent& event);
    void OnTransferClick(wxCommandEvent& event);
    void OnTransientClick(wxCommandEvent& event);
    void OnSineWaveClick(wxCommandEvent& event);

    // The rate of the plots other than Bode: the module's processing rate as it was read under the
    // lock at set and Apply (44.1 kHz without a module). The plots take no lock and touch no module.
    float plotSampleRate() const;
    // Whether Apply may hand the record over: a stage to take it, and a tube type and circuit the
    // editor offers (the stages would read any other as a pentode in an unknown circuit).
    bool applicable() const;

    ovxcTubeRecord* record = nullptr;  // the module's; written only under its lock
    ovxcTubeRecord working;            // what the controls edit
    Sn_ovxcTube* stages[2] = {nullptr, nullptr};  // the module's; reached only under its lock
    int stageCount = 0;
    int options = 0;
    float moduleRate = 0.0f;

    wxChoice* tubeTypeChoice = nullptr;
    wxCheckBox* onlyInternalsCheck = nullptr;
    wxChoice* characterChoice = nullptr;
    wxRadioButton* plateFollowerRadio = nullptr;
    wxRadioButton* pushPullRadio = nullptr;
    wxRadioButton* singleEndedRadio = nullptr;
    wxRadioButton* noCircuitRadio = nullptr;  // hidden: checked while none of the three applies
    ovxSlider* vppSlider = nullptr;
    ovxSlider* plateLoadSlider = nullptr;
    ovxSlider* attenuationSlider = nullptr;
    ovxSlider* feedbackSlider = nullptr;
    ovxSlider* cathodeResistorSlider = nullptr;
    wxCheckBox* cathodeCapacitorCheck = nullptr;
    ovxSlider* cathodeCapacitorSlider = nullptr;
    ovxSlider* gridResistorSlider = nullptr;
    ovxSlider* couplingSlider = nullptr;
    ovxSlider* classSlider = nullptr;
    wxCheckBox* forceBiasCheck = nullptr;
    ovxSlider* biasVoltSlider = nullptr;
    wxButton* sineWaveButton = nullptr;
    wxButton* transientButton = nullptr;
    wxButton* transferButton = nullptr;
    wxButton* bodeButton = nullptr;
    ovxSlider* clipLimitSlider = nullptr;
    ovxSlider* clipSoftnessSlider = nullptr;
    ovxSlider* dynamicBiasSlider = nullptr;
    ovxSlider* biasShiftSlider = nullptr;
    ovxSlider* trebleBoostSlider = nullptr;
    ovxSlider* biasAdjustSlider = nullptr;
    ovxSlider* headroomSlider = nullptr;
    ovxStaticBitmap* picture = nullptr;
    wxStaticText* bypassReadout = nullptr;
    wxStaticText* millerReadout = nullptr;
    wxButton* applyButton = nullptr;
    wxCheckBox* disableCheck = nullptr;

    // Called at every progress report of a Bode sweep with its progress dialog, before the dialog
    // is updated: a way to watch or cancel the sweep as the user would. Null normally.
    std::function<void(wxGenericProgressDialog& progress, int done)> bodeProgressWatcher;

private:
    void linkControls();
    void bindControl(ovxSlider* slider, ovxcRecordFloat& field);
    void writeBack();
    // The type and schematic handlers: the dialog filled again, the readouts out of date until
    // Apply configures the stages from the new record.
    void refreshForNewStage();
    // A readout's text from the first stage, under the module's lock ("??" when none is there).
    wxString askStage(const std::function<wxString(Sn_ovxcTube&)>& text, const char* unknown);
    // A measuring window of the kind tWINDOW on a private stage of the record's own model,
    // configured from the edited record at the module's rate; returns when it is closed.
    template <typename tWINDOW> void showStageMeasurement(const char* caption);

    wxDECLARE_DYNAMIC_CLASS(TweakModuleTubeV2);
    wxDECLARE_EVENT_TABLE();
};

// Opens the editor over parent for one stage, modally, and returns when it is closed.
void ovxOpenTubeEditor(wxWindow* parent, const wxString& caption, ovxcTubeRecord* record, Sn_miscCoreAccess* module,
                       Sn_ovxcTube* stage, int options);
