#pragma once
// The internal constants of one tube stage: the five Koren model constants and the grid-to-plate
// capacitance, each on a slider that writes into the tube record at once (there is no cancel).
// The record belongs to the caller, normally the tube editor's working copy; the running stage
// takes it only when the editor applies it. A field is written only when its slider moves, within
// the slider's range; a stored value outside it is shown at the slider's end and kept.
//
// GUI thread only.

#include "ovxTweakEditorSupport.h"

struct ovxcTubeRecord;

class Tubeinternalproperties : public ovxTweakEditorDialog
{
public:
    static constexpr int kMuId = 10000;
    static constexpr int kKg1Id = 10001;
    static constexpr int kExId = 10002;
    static constexpr int kKpId = 10003;
    static constexpr int kKvbId = 10004;
    static constexpr int kCapacitanceId = 10005;
    static constexpr int kDoneId = 10030;
    // The id and caption the tube editor opens it with.
    static constexpr int kDialogId = 10029;
    static constexpr const char* kCaption = "Tube internal properties";

    Tubeinternalproperties();
    Tubeinternalproperties(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                           const wxSize& size, long style);

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls() override;

    // Binds the sliders to record (which must outlive the dialog) and shows its values.
    void setTubeRecord(ovxcTubeRecord* record);

    void OnCloseWindow(wxCloseEvent& event);
    void OnCapacitanceScroll(wxScrollEvent& event);
    void OnDoneClick(wxCommandEvent& event);

    ovxcTubeRecord* tubeRecord = nullptr;
    ovxSlider* muSlider = nullptr;
    ovxSlider* exSlider = nullptr;
    ovxSlider* kg1Slider = nullptr;
    ovxSlider* kpSlider = nullptr;
    ovxSlider* kvbSlider = nullptr;
    ovxSlider* capacitanceSlider = nullptr;

private:
    void Init();

    wxDECLARE_DYNAMIC_CLASS(Tubeinternalproperties);
    wxDECLARE_EVENT_TABLE();
};
