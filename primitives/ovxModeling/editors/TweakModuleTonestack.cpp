/*
 * Lets the user pick a tone stack model by name and stores the model's id in a record. set fills
 * the list and keeps the record pointer; storeSelection later writes through that pointer, from
 * OnDoneClick as well as OnCloseWindow. The record therefore has to outlive the dialog's use of
 * it, and set has to come after the controls exist.
 */
#include "TweakModuleTonestack.h"

#include "ovxcTonestack.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleTonestack, ovxTweakEditorDialog);

wxBEGIN_EVENT_TABLE(TweakModuleTonestack, ovxTweakEditorDialog)
    EVT_CLOSE(TweakModuleTonestack::OnCloseWindow)
    EVT_BUTTON(TweakModuleTonestack::kDoneId, TweakModuleTonestack::OnDoneClick)
wxEND_EVENT_TABLE()

TweakModuleTonestack::TweakModuleTonestack() = default;

TweakModuleTonestack::TweakModuleTonestack(wxWindow* parent, wxWindowID id, const wxString& caption,
                                           const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

TweakModuleTonestack::~TweakModuleTonestack() = default;

bool TweakModuleTonestack::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                                  const wxSize& size, long style)
{
    // Cleared before the base Create, which must not find its freshly built controls reset
    // afterwards. storeSelection relies on a null modelChoice meaning that there is no list yet.
    titleText = nullptr;
    modelChoice = nullptr;
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

void TweakModuleTonestack::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* grid = new wxFlexGridSizer(2, 2, 0, 0);
    top->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    titleText = new wxStaticText(this, wxID_STATIC, wxGetTranslation("Tonestack"), wxDefaultPosition, wxDefaultSize,
                                 0, "staticText");
    grid->Add(titleText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    modelChoice = new wxChoice(this, kModelId, wxDefaultPosition, wxSize(150, -1), wxArrayString(), 0,
                               wxDefaultValidator, "choice");
    modelChoice->SetToolTip(wxGetTranslation(
        "A \"tonestack\" is a set of tone controls, usually bass, mid and treble.\nMany amp manufacturers use a "
        "standard set of controls with the\nsame behaviour. Each set has a unique tone, and adds to the \noverall "
        "tone of the amp."));
    grid->Add(modelChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // An empty cell under the title, which pushes the Done button into the second column, below
    // the choice.
    grid->Add(5, 5, 0, wxALIGN_CENTER_VERTICAL | wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    grid->Add(ovxMakeTweakDoneButton(this, kDoneId), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

void TweakModuleTonestack::set(ovxcTonestackRecord* record, Sn_miscCoreAccess* module)
{
    tonestackRecord = record;
    bindModule(module);
    // The id is copied out under the lock, so the list can be filled without holding it. The -1
    // stands in when there is no record.
    std::int32_t id = -1;
    if (record)
        underModuleLock([&] { id = record->typeId; });
    // Lets set run again, for another record, without listing the models twice.
    modelChoice->Clear();
    for (int i = 0; i < toneStackCount(); ++i)
    {
        // The model's id travels as the item's client data, cast to pointer size. Position and id
        // are separate numbers: storeSelection reads the id back from the item and does not use
        // its index.
        modelChoice->Append(wxString::FromUTF8(toneStackNames[i].name),
                            reinterpret_cast<void*>(static_cast<wxIntPtr>(toneStackNames[i].id)));
        if (record && toneStackNames[i].id == id)
            modelChoice->SetSelection(i);
    }
}

void TweakModuleTonestack::storeSelection()
{
    // A missing list and a list without a selection end the same way, as wxNOT_FOUND. A record
    // whose id matched no model thus keeps that id unless the user picks one.
    const int selected = modelChoice ? modelChoice->GetSelection() : wxNOT_FOUND;
    if (!tonestackRecord || selected == wxNOT_FOUND)
        return;
    const auto id = static_cast<std::int32_t>(reinterpret_cast<wxIntPtr>(modelChoice->GetClientData(selected)));
    underModuleLock([&] { tonestackRecord->typeId = id; });
}

void TweakModuleTonestack::OnDoneClick(wxCommandEvent&)
{
    storeSelection();
    endEditing(0);
}

void TweakModuleTonestack::OnCloseWindow(wxCloseEvent& event)
{
    // Stored first, while the list still exists. Skip then passes the event on to the default
    // close handling; without it the dialog would stay open.
    storeSelection();
    event.Skip();
}
