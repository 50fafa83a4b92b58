#pragma once
// The tone-stack editor: picks the circuit of one tone stack from the thirty models by name. The
// choice goes into the record's circuit id when the dialog is left, by "Done" or by its close box
// (under the module's engine lock); the module builds the circuit when it is prepared again, which
// the opener asks for right after.
//
//   TweakModuleTonestack dialog(board, wxID_ANY, caption, wxDefaultPosition, wxSize(400, 300),
//                               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
//   dialog.set(record, module);
//   dialog.ShowModal();
//
// GUI thread only.

#include "ovxTonestackEditorAccess.h"
#include "ovxTweakEditorSupport.h"

class wxChoice;
class wxStaticText;

class TweakModuleTonestack : public ovxTweakEditorDialog, public ovxTonestackEditorAccess
{
public:
    static constexpr int kModelId = 10086;
    static constexpr int kDoneId = 10027;

    TweakModuleTonestack();
    TweakModuleTonestack(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                         const wxSize& size, long style);
    ~TweakModuleTonestack() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls() override;

    // Lists the models and selects the record's (none when its id names no model).
    void set(ovxcTonestackRecord* record, Sn_miscCoreAccess* module = nullptr) override;
    // The selected model's id into the record; no selection leaves the record as it is.
    void storeSelection();

    void OnDoneClick(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    ovxcTonestackRecord* tonestackRecord = nullptr;
    wxStaticText* titleText = nullptr;
    wxChoice* modelChoice = nullptr;

private:
    wxDECLARE_DYNAMIC_CLASS(TweakModuleTonestack);
    wxDECLARE_EVENT_TABLE();
};
