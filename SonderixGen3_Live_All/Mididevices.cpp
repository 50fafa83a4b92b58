/*
 * Shows one list of MIDI inputs and writes the chosen entry's value into the caller's integer as
 * soon as it is picked. Create() must run before setup(), which fills the list and m_entries in
 * the same order so that a position leads to its device id. The control ids and the "Done"
 * behaviour are shared with the audio dialog.
 */
#include "Mididevices.h"

#include "Audiodevices.h"
#include "ovxTrace.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxIMPLEMENT_DYNAMIC_CLASS(Mididevices, wxDialog);

wxBEGIN_EVENT_TABLE(Mididevices, wxDialog)
    EVT_CHOICE(ID_AUDIO_INPUT, Mididevices::OnDeviceSelected)
    EVT_BUTTON(ID_DEVICES_DONE, Mididevices::OnDone)
wxEND_EVENT_TABLE()

Mididevices::Mididevices() = default;

Mididevices::Mididevices(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                         const wxSize& size, long style)
{
    Create(parent, id, caption, pos, size, style);
}

bool Mididevices::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                         const wxSize& size, long style)
{
    OVX_SCOPE("Mididevices::Create");
    m_pList = nullptr;
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
    CreateControls();
    if (GetSizer())
    {
        GetSizer()->Fit(this);
        GetSizer()->SetSizeHints(this);
    }
    Centre(wxBOTH);
    return true;
}

void Mididevices::CreateControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    sizer->Add(new wxStaticText(this, wxID_STATIC, "Input device"), 0, wxGROW | wxLEFT | wxRIGHT | wxTOP, 5);
    m_pList = new wxChoice(this, ID_AUDIO_INPUT, wxDefaultPosition, wxSize(250, -1));
    sizer->Add(m_pList, 0, wxGROW | wxALL, 5);
    sizer->Add(new wxButton(this, ID_DEVICES_DONE, "Done"), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

void Mididevices::setup(int& deviceId, const std::vector<ovxMidiDeviceInfo>& devices)
{
    OVX_SCOPE("Mididevices::setup");
    // Only the address is kept, so the caller's id must outlive the dialog's use.
    m_pDeviceId = &deviceId;
    m_entries = ovxMidiInputEntries(devices);
    m_pList->Clear();
    for (const ovxListEntry& entry : m_entries)
        m_pList->Append(entry.label);
    // An id without an entry leaves the list unselected and is not overwritten: the caller keeps
    // it until the user picks a device.
    const int selection = ovxFindEntry(m_entries, deviceId);
    if (selection >= 0)
        m_pList->SetSelection(selection);
}

int Mididevices::selection() const
{
    // Before Create() there is no list, which reads as no selection.
    return m_pList ? m_pList->GetSelection() : wxNOT_FOUND;
}

void Mididevices::OnDeviceSelected(wxCommandEvent&)
{
    const int selection = m_pList->GetSelection();
    // Without a selection the position is -1 and the id stays unchanged.
    if (m_pDeviceId && selection >= 0 && selection < static_cast<int>(m_entries.size()))
        *m_pDeviceId = m_entries[selection].value;
}

void Mididevices::OnDone(wxCommandEvent&)
{
    ovxDeviceDialogDone(*this);
}

void Mididevices::chooseDevice(int index)
{
    // Set before the event is sent, because OnDeviceSelected reads the position from the list and
    // ignores the event's own number.
    m_pList->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, ID_AUDIO_INPUT);
    event.SetInt(index);
    ProcessEvent(event);
}
