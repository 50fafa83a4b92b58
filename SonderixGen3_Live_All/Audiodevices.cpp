/*
 * Lays out the audio dialog and keeps three things in step: the visible lists, the entry vectors
 * behind them and the caller's integers. Create() must run before setup(), which fills the
 * controls and binds the integers. From then on a handler turns a list position into a value
 * through the vector of the same order and stores it at once. A new driver refills the device and
 * rate lists, while a new input refills only the outputs.
 */
#include "Audiodevices.h"

#include "ovxLiveAudio.h"
#include "ovxTrace.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxIMPLEMENT_DYNAMIC_CLASS(Audiodevices, wxDialog);

wxBEGIN_EVENT_TABLE(Audiodevices, wxDialog)
    EVT_CHOICE(ID_AUDIO_DRIVER, Audiodevices::OnDriverSelected)
    EVT_CHOICE(ID_AUDIO_INPUT, Audiodevices::OnInputSelected)
    EVT_CHOICE(ID_AUDIO_OUTPUT, Audiodevices::OnOutputSelected)
    EVT_CHOICE(ID_AUDIO_SAMPLERATE, Audiodevices::OnSamplerateSelected)
    EVT_BUTTON(ID_DEVICES_DONE, Audiodevices::OnDone)
wxEND_EVENT_TABLE()

namespace
{
// Keeps item i of the list equal to entries[i], which the handlers rely on when they turn a
// selection into a value. Clear() also drops the selection, so the caller has to set it again
// afterwards.
void fillChoice(wxChoice* choice, const std::vector<ovxListEntry>& entries)
{
    choice->Clear();
    for (const ovxListEntry& entry : entries)
        choice->Append(entry.label);
}
}  // namespace

void ovxDeviceDialogDone(wxDialog& dialog)
{
    // EndModal is only valid while a modal loop runs. The 0 is what mainFrame::showAudioDevices
    // compares with to report that the dialog ended with "Done".
    if (dialog.IsModal())
        dialog.EndModal(0);
}

Audiodevices::Audiodevices()
{
    init();
}

Audiodevices::Audiodevices(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                           const wxSize& size, long style)
{
    init();
    Create(parent, id, caption, pos, size, style);
}

// Resets the control pointers only; the pointers to the caller's integers start as null in the
// class and are set by setup().
void Audiodevices::init()
{
    m_pMessage = nullptr;
    m_pDriver = nullptr;
    m_pInput = nullptr;
    m_pOutput = nullptr;
    m_pSampleRateList = nullptr;
}

bool Audiodevices::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                          const wxSize& size, long style)
{
    OVX_SCOPE("Audiodevices::Create");
    init();
    // Command events stop at the dialog instead of travelling on to its parent window.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
    CreateControls();
    // SetSizeHints also fits the dialog to its contents, so the 300 by 16 that the main frame
    // passes is just a starting size.
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    return true;
}

void Audiodevices::CreateControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    const int textFlags = wxGROW | wxLEFT | wxRIGHT | wxTOP;

    m_pMessage = new wxStaticText(this, ID_AUDIO_MESSAGE, "Please select your devices.", wxDefaultPosition,
                                  wxDefaultSize, 0);
    m_pMessage->Wrap(280);
    sizer->Add(m_pMessage, 0, textFlags, 5);
    sizer->Add(new wxStaticText(this, wxID_STATIC, "Driver technology"), 0, textFlags, 5);
    m_pDriver = new wxChoice(this, ID_AUDIO_DRIVER, wxDefaultPosition, wxSize(250, -1));
    sizer->Add(m_pDriver, 0, wxGROW | wxALL, 5);
    sizer->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    sizer->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    sizer->Add(new wxStaticText(this, wxID_STATIC, "Input device"), 0, textFlags, 5);
    m_pInput = new wxChoice(this, ID_AUDIO_INPUT);
    sizer->Add(m_pInput, 0, wxGROW | wxALL, 5);
    sizer->Add(new wxStaticText(this, wxID_STATIC, "Output device"), 0, textFlags, 5);
    m_pOutput = new wxChoice(this, ID_AUDIO_OUTPUT);
    sizer->Add(m_pOutput, 0, wxGROW | wxALL, 5);
    sizer->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* rateRow = new wxBoxSizer(wxHORIZONTAL);
    rateRow->Add(new wxStaticText(this, wxID_STATIC, "Samplerate"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pSampleRateList = new wxChoice(this, ID_AUDIO_SAMPLERATE);
    m_pSampleRateList->SetToolTip("Please select one of the standard sample rates.");
    m_pSampleRateList->SetHelpText("Please select one of the standard sample rates.");
    rateRow->Add(m_pSampleRateList, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    sizer->Add(rateRow, 0, wxALIGN_RIGHT, 0);

    // No driver of this platform has a control panel of its own, so the row holds "Done" alone.
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->Add(new wxButton(this, ID_DEVICES_DONE, "Done"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    sizer->Add(buttonRow, 0, wxGROW, 0);
}

void Audiodevices::setup(int& technology, int& inputDevice, int& outputDevice, int& sampleRate, int& bufferMultiplier,
                         const wxString& message, const ovxAudioCatalog& catalog)
{
    OVX_SCOPE("Audiodevices::setup");
    // Only the addresses are kept: the caller's integers must stay alive for as long as the dialog
    // can handle events.
    m_pTechnology = &technology;
    m_pInputDevice = &inputDevice;
    m_pOutputDevice = &outputDevice;
    m_pSampleRate = &sampleRate;
    m_pBufferMultiplier = &bufferMultiplier;

    // Kept in a member because the handlers look up devices and rates again after setup() has
    // returned.
    m_catalog = catalog;
    // A technology without devices is not offered: choosing it could only fail.
    m_technologies = ovxTechnologyEntries([this](int t) { return m_catalog.find(t) != nullptr; });
    fillChoice(m_pDriver, m_technologies);
    // If no entry matches the stored technology, the driver list stays unselected. Both device
    // lists are then empty and the caller's device numbers unchanged until a driver is picked.
    const int selected = ovxFindEntry(m_technologies, technology);
    if (selected >= 0)
        m_pDriver->SetSelection(selected);
    // The caller's notice comes first, and the line break is added only if there is one, so the
    // text never starts with a blank line. Sound cards left behind are tested first: with no
    // technology either, that sentence gets the JACK hint instead of the second message.
    wxString text = message;
    if (m_catalog.soundCardsLeftBehind)
        text += wxString(text.empty() ? "" : "\n") +
                "The sound card stopped answering: its devices can be used again once the program has been restarted." +
                (m_catalog.technologies.empty() ? " Meanwhile a JACK server can be started, then press Done." : "");
    else if (m_catalog.technologies.empty())
        text += wxString(text.empty() ? "" : "\n") +
                "No audio device can be used now. Start a JACK server or connect a sound card, then press Done.";
    m_pMessage->SetLabel(text);
    // The message just set can need more room than the one the dialog was first fitted to.
    Layout();
    Fit();
    refreshLists();
}

void Audiodevices::refreshLists()
{
    // Inputs go first: filling them can change the caller's input device, and the output entries
    // are computed from that number.
    fillDeviceList(true);
    fillDeviceList(false);
    fillSamplerates();
}

void Audiodevices::fillDeviceList(bool input)
{
    // Nothing is bound before setup(), so there is no value to read or write.
    if (!m_pTechnology)
        return;
    wxChoice* list = input ? m_pInput : m_pOutput;
    std::vector<ovxListEntry>& entries = input ? m_inputs : m_outputs;
    int* value = input ? m_pInputDevice : m_pOutputDevice;
    entries.clear();
    list->Clear();
    const int driver = m_pDriver->GetSelection();
    // The lists were cleared above, so leaving here shows no devices rather than those of the
    // previous driver.
    if (driver == wxNOT_FOUND || driver >= static_cast<int>(m_technologies.size()))
        return;
    const ovxTechnologyDevices* table = m_catalog.find(m_technologies[driver].value);
    if (!table)
        return;
    // The channel rules follow the caller's technology, which the driver list has just set.
    entries = ovxAudioDeviceEntries(table->devices, *m_pTechnology, table->hostApi, input, *m_pInputDevice);
    fillChoice(list, entries);
    const int selection = ovxSelectEntry(entries, *value);
    if (selection >= 0)
    {
        // SetSelection sends no event, so OnInputSelected or OnOutputSelected will not store this
        // value; it is written here. If the stored number is 7 and the entry found holds 3, the
        // caller's number becomes 3.
        list->SetSelection(selection);
        *value = entries[selection].value;
    }
    else
    {
        // Nothing to choose: "no device" rather than a device of another technology.
        *value = -1;
    }
}

void Audiodevices::fillSamplerates()
{
    if (!m_pTechnology)
        return;
    const ovxTechnologyDevices* table = m_catalog.find(*m_pTechnology);
    m_rates = ovxSampleRateEntries(table ? table->serverRate : 0);
    fillChoice(m_pSampleRateList, m_rates);
    // A stored rate that is missing from a list of several leaves the list unselected and the
    // caller's rate as it was. With a single entry of 48000 and a stored 44100, the caller's rate
    // becomes 48000.
    const int selection = ovxFindEntry(m_rates, *m_pSampleRate);
    if (selection >= 0)
        m_pSampleRateList->SetSelection(selection);
    else if (m_rates.size() == 1)
    {
        // A server that fixes the rate leaves nothing to choose.
        m_pSampleRateList->SetSelection(0);
        *m_pSampleRate = m_rates[0].value;
    }
}

void Audiodevices::OnDriverSelected(wxCommandEvent&)
{
    const int selection = m_pDriver->GetSelection();
    if (m_pTechnology && selection >= 0 && selection < static_cast<int>(m_technologies.size()))
        *m_pTechnology = m_technologies[selection].value;
    // Must follow the assignment, since the device and rate lists are both built from the caller's
    // technology.
    refreshLists();
}

void Audiodevices::OnInputSelected(wxCommandEvent&)
{
    const int selection = m_pInput->GetSelection();
    if (m_pInputDevice && selection >= 0 && selection < static_cast<int>(m_inputs.size()))
        *m_pInputDevice = m_inputs[selection].value;
    // The output entries depend on the input device, so they are rebuilt, which can also change
    // the caller's output device. The input list itself stays as it is.
    fillDeviceList(false);
}

void Audiodevices::OnOutputSelected(wxCommandEvent&)
{
    const int selection = m_pOutput->GetSelection();
    if (m_pOutputDevice && selection >= 0 && selection < static_cast<int>(m_outputs.size()))
        *m_pOutputDevice = m_outputs[selection].value;
}

void Audiodevices::OnSamplerateSelected(wxCommandEvent&)
{
    const int selection = m_pSampleRateList->GetSelection();
    if (m_pSampleRate && selection >= 0 && selection < static_cast<int>(m_rates.size()))
        *m_pSampleRate = m_rates[selection].value;
}

void Audiodevices::OnDone(wxCommandEvent&)
{
    ovxDeviceDialogDone(*this);
}

wxString Audiodevices::messageText() const
{
    return m_pMessage ? m_pMessage->GetLabel() : wxString();
}

namespace
{
// The handlers read the position from the list and not from the event, so the selection is set
// first. ProcessEvent runs the handler before it returns, so the caller's integers are up to date
// afterwards.
void choose(wxChoice* list, int index, wxEvtHandler* handler, int id)
{
    list->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, id);
    event.SetInt(index);
    handler->ProcessEvent(event);
}
}  // namespace

// Refills the other lists, so positions taken from them earlier no longer hold: choose the
// technology first, then the input, then the output.
void Audiodevices::chooseTechnology(int index) { choose(m_pDriver, index, this, ID_AUDIO_DRIVER); }
void Audiodevices::chooseInput(int index) { choose(m_pInput, index, this, ID_AUDIO_INPUT); }
void Audiodevices::chooseOutput(int index) { choose(m_pOutput, index, this, ID_AUDIO_OUTPUT); }
void Audiodevices::chooseSampleRate(int index) { choose(m_pSampleRateList, index, this, ID_AUDIO_SAMPLERATE); }
