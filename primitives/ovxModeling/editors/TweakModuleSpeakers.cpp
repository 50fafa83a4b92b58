#include "TweakModuleSpeakers.h"

#include "ovxTweakEditorSupport.h"

#include "speaker_model.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <iterator>

namespace
{
// Position = the stored type index = the number of the model file.
const char* const kSpeakers[TweakModuleSpeakers::kSpeakerTypes] = {
    "None",
    "Red Tinker 12\"",
    "Tinker Light 12\"",
    "Jensn P12R Vintage 12\"",
    "Heavenly Green 12\"",
    "Heavenly Vintage 12\"",
    "Heavenly Blue 12\"",
    "Jensn C15N Vintage 15\"",
    "Jensn Mod10-35 10\"",
};
// List position -> speakers in the cabinet.
const struct
{
    const char* entry;
    int count;
} kCounts[] = {{"1 speaker", 1}, {"2 speakers", 2}, {"4 speakers", 4}};
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleSpeakers, ovxTweakEditorDialog);

wxBEGIN_EVENT_TABLE(TweakModuleSpeakers, ovxTweakEditorDialog)
    EVT_CLOSE(TweakModuleSpeakers::OnCloseWindow)
    EVT_BUTTON(TweakModuleSpeakers::kDoneId, TweakModuleSpeakers::OnDone)
wxEND_EVENT_TABLE()

TweakModuleSpeakers::TweakModuleSpeakers() = default;

TweakModuleSpeakers::TweakModuleSpeakers(wxWindow* parent, wxWindowID id, const wxString& caption,
                                         const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

TweakModuleSpeakers::~TweakModuleSpeakers() = default;

bool TweakModuleSpeakers::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                                 const wxSize& size, long style)
{
    speakerTypeChoice = speakerCountChoice = nullptr;
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

void TweakModuleSpeakers::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    top->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    grid->Add(new wxStaticText(this, wxID_STATIC, wxGetTranslation("Speaker type"), wxDefaultPosition,
                               wxDefaultSize, 0, "staticText"),
              0, wxALIGN_RIGHT | wxALIGN_BOTTOM | wxALL, 5);
    wxArrayString speakers;
    for (const char* entry : kSpeakers)
        speakers.Add(entry);
    speakerTypeChoice = new wxChoice(this, kTypeId, wxDefaultPosition, wxDefaultSize, speakers, 0,
                                     wxDefaultValidator, "choice");
    grid->Add(speakerTypeChoice, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);

    grid->Add(new wxStaticText(this, wxID_STATIC, wxGetTranslation("Speakers in cabinet"), wxDefaultPosition,
                               wxDefaultSize, 0, "staticText"),
              0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    speakerCountChoice = new wxChoice(this, kCountId, wxDefaultPosition, wxSize(128, -1), wxArrayString(), 0,
                                      wxDefaultValidator, "choice");
    grid->Add(speakerCountChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    grid->Add(5, 5, 0, wxALL, 5);
    auto* done = new wxButton(this, kDoneId, wxGetTranslation("Done"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    done->SetDefault();
    grid->Add(done, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    for (const auto& c : kCounts)
        speakerCountChoice->Append(c.entry, reinterpret_cast<void*>(static_cast<wxIntPtr>(c.count)));
}

void TweakModuleSpeakers::setStruct(cabinetBoxRecord* cabinet, std::int32_t* type, Sn_miscCoreAccess* module)
{
    record = cabinet;
    speakerType = type;
    bindModule(module);
    int count = 0;
    int index = wxNOT_FOUND;
    underModuleLock([&] {
        if (record)
            count = record->speakerCount;
        if (speakerType)
            index = *speakerType;
    });
    int countPosition = wxNOT_FOUND;
    for (int i = 0; i < static_cast<int>(std::size(kCounts)); ++i)
        if (kCounts[i].count == count)
            countPosition = i;
    speakerCountChoice->SetSelection(countPosition);
    speakerTypeChoice->SetSelection(index >= 0 && index < kSpeakerTypes ? index : wxNOT_FOUND);
}

bool TweakModuleSpeakers::getStruct()
{
    const int countPosition = speakerCountChoice->GetSelection();
    const int index = speakerTypeChoice->GetSelection();
    underModuleLock([&] {
        if (record && countPosition >= 0 && countPosition < static_cast<int>(std::size(kCounts)))
            record->speakerCount = kCounts[countPosition].count;
        // No selection: the stored index names no entry; it stays rather than becoming -1.
        if (speakerType && index != wxNOT_FOUND)
            *speakerType = index;
    });
    return true;
}

void TweakModuleSpeakers::OnDone(wxCommandEvent&)
{
    getStruct();
    endEditing(0);
}

void TweakModuleSpeakers::OnCloseWindow(wxCloseEvent& event)
{
    getStruct();
    event.Skip();
}
