#pragma once
// The audio devices dialog: driver technology, input and output device or channels, sample rate.
// It owns no settings: every choice is written into the caller's integers the moment it is made.
// GUI thread; shown modally by the main frame.

#include "ovxDeviceLists.h"

#include <wx/dialog.h>

#include <vector>

class wxButton;
class wxChoice;
class wxStaticText;

enum
{
    ID_AUDIODEVICES_DIALOG = 10000,
    ID_AUDIO_DRIVER = 10001,
    ID_AUDIO_INPUT = 10002,
    ID_AUDIO_OUTPUT = 10003,
    ID_DEVICES_DONE = 10004,
    ID_AUDIO_CONTROL_PANEL = 10005,
    ID_AUDIO_MESSAGE = 10006,
    ID_AUDIO_SAMPLERATE = 10007,
};

class Audiodevices : public wxDialog
{
    wxDECLARE_DYNAMIC_CLASS(Audiodevices);
    wxDECLARE_EVENT_TABLE();

public:
    Audiodevices();
    Audiodevices(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                 long style);

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    void CreateControls();

    // Binds the dialog to the caller's integers and fills the lists from them and from what the
    // machine offers (only usable technologies are listed).
    void setup(int& technology, int& inputDevice, int& outputDevice, int& sampleRate, int& bufferMultiplier,
               const wxString& message, const ovxAudioCatalog& catalog);

    void refreshLists();
    void fillDeviceList(bool input);
    void fillSamplerates();

    void OnDriverSelected(wxCommandEvent& event);
    void OnInputSelected(wxCommandEvent& event);
    void OnOutputSelected(wxCommandEvent& event);
    void OnSamplerateSelected(wxCommandEvent& event);
    void OnDone(wxCommandEvent& event);

    // What the lists hold now (for tests and the host's own checks).
    const std::vector<ovxListEntry>& technologyEntries() const { return m_technologies; }
    const std::vector<ovxListEntry>& inputEntries() const { return m_inputs; }
    const std::vector<ovxListEntry>& outputEntries() const { return m_outputs; }
    const std::vector<ovxListEntry>& sampleRateEntries() const { return m_rates; }
    wxString messageText() const;
    // Selects a list entry as a user would and runs its handler.
    void chooseTechnology(int index);
    void chooseInput(int index);
    void chooseOutput(int index);
    void chooseSampleRate(int index);

private:
    void init();

    int* m_pTechnology = nullptr;
    int* m_pInputDevice = nullptr;
    int* m_pOutputDevice = nullptr;
    int* m_pSampleRate = nullptr;
    int* m_pBufferMultiplier = nullptr;

    wxStaticText* m_pMessage = nullptr;
    wxChoice* m_pDriver = nullptr;
    wxChoice* m_pInput = nullptr;
    wxChoice* m_pOutput = nullptr;
    wxChoice* m_pSampleRateList = nullptr;

    ovxAudioCatalog m_catalog;
    std::vector<ovxListEntry> m_technologies;
    std::vector<ovxListEntry> m_inputs;
    std::vector<ovxListEntry> m_outputs;
    std::vector<ovxListEntry> m_rates;
};

// "Done" of both device dialogs: ends the modal loop with 0 (a dialog not shown modally stays).
void ovxDeviceDialogDone(wxDialog& dialog);
