#pragma once
// The microphone editor: which microphone listens to the speaker model's cabinet (or none), how far
// from the speakers it stands, where across the speaker (from the cone's centre to its edge) and the
// angle between the two virtual microphones of a stereo run. Working the controls changes nothing
// until the dialog closes; "Apply" and the close box both write the record back.
//
// The distance is shown as the stored value x 100 / 20 with an inch mark and the cone position in
// percent of the way to the edge, as the speaker model's editors have always shown them; the record
// keeps the model's own units.
//
//   TweakModuleMiking dialog(panel, 10014, _("Microphone"), wxDefaultPosition, wxSize(400, 300),
//                            wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
//   module->attachMikingEditor(&dialog);   // setStruct with the module's microphone record
//   dialog.ShowModal();
//
// GUI thread only.

#include "ovxSpeakerModelEditors.h"
#include "ovxTweakEditorSupport.h"

class ovxSlider;
class wxChoice;

class TweakModuleMiking : public ovxTweakEditorDialog, public ovxMikingEditor
{
public:
    static constexpr int kAngleId = 10000;
    static constexpr int kConePositionId = 10001;
    static constexpr int kModelId = 10025;
    static constexpr int kDistanceId = 10040;
    static constexpr int kApplyId = 10027;
    // "None" and the 20 microphone models.
    static constexpr int kListEntries = 21;

    TweakModuleMiking();
    TweakModuleMiking(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                      const wxSize& size, long style);
    ~TweakModuleMiking() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                const wxSize& size, long style);
    void CreateControls() override;

    void setStruct(mikingRecord* microphone, Sn_miscCoreAccess* module) override;
    // The controls into the bound record. A list without a selection (a stored model the list does
    // not offer) leaves the microphone's model and on/off word as they are.
    bool getStruct();

    void OnApply(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    mikingRecord* record = nullptr;
    wxChoice* modelChoice = nullptr;
    ovxSlider* distanceSlider = nullptr;
    ovxSlider* conePositionSlider = nullptr;
    ovxSlider* angleSlider = nullptr;

private:
    wxDECLARE_DYNAMIC_CLASS(TweakModuleMiking);
    wxDECLARE_EVENT_TABLE();
};
