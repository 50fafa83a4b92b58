#pragma once
// The speakers editor: which loudspeaker the speaker model simulates ("Speaker type", a list whose
// position is the stored type index and names the model file the module loads) and how many of them
// the cabinet holds ("Speakers in cabinet": 1, 2 or 4). Picking in the lists changes nothing until
// the dialog closes; "Done" and the close box both write the two back.
//
//   TweakModuleSpeakers dialog(panel, 10014, _("Speakers"), wxDefaultPosition, wxSize(400, 300),
//                              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
//   module->attachSpeakersEditor(&dialog);   // setStruct with the module's cabinet and type
//   dialog.ShowModal();
//
// GUI thread only.

#include "ovxSpeakerModelEditors.h"
#include "ovxTweakEditorSupport.h"

class wxChoice;

class TweakModuleSpeakers : public ovxTweakEditorDialog, public ovxSpeakersEditor
{
public:
    static constexpr int kCountId = 10025;
    static constexpr int kTypeId = 10081;
    static constexpr int kDoneId = 10027;
    static constexpr int kSpeakerTypes = 9;

    TweakModuleSpeakers();
    TweakModuleSpeakers(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                        const wxSize& size, long style);
    ~TweakModuleSpeakers() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                const wxSize& size, long style);
    void CreateControls() override;

    void setStruct(cabinetBoxRecord* cabinet, std::int32_t* type, Sn_miscCoreAccess* module) override;
    // The lists into the bound count and type. A list without a selection (a stored value the list
    // does not offer) leaves its value as it is.
    bool getStruct();

    void OnDone(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    cabinetBoxRecord* record = nullptr;
    std::int32_t* speakerType = nullptr;
    wxChoice* speakerTypeChoice = nullptr;
    wxChoice* speakerCountChoice = nullptr;

private:
    wxDECLARE_DYNAMIC_CLASS(TweakModuleSpeakers);
    wxDECLARE_EVENT_TABLE();
};
