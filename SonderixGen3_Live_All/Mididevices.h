#pragma once
// The MIDI devices dialog: one list of PortMidi input devices, bound to the caller's device id.
// GUI thread; shown modally by the main frame.

#include "ovxDeviceLists.h"

#include <wx/dialog.h>

#include <vector>

class wxChoice;

class Mididevices : public wxDialog
{
    wxDECLARE_DYNAMIC_CLASS(Mididevices);
    wxDECLARE_EVENT_TABLE();

public:
    Mididevices();
    Mididevices(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    void CreateControls();

    // Binds the dialog to the caller's id and lists the inputs of `devices`.
    void setup(int& deviceId, const std::vector<ovxMidiDeviceInfo>& devices);
    void setup(int& deviceId) { setup(deviceId, ovxPortMidiDevices()); }

    void OnDeviceSelected(wxCommandEvent& event);
    void OnDone(wxCommandEvent& event);

    const std::vector<ovxListEntry>& entries() const { return m_entries; }
    int selection() const;
    void chooseDevice(int index);

private:
    int* m_pDeviceId = nullptr;
    wxChoice* m_pList = nullptr;
    std::vector<ovxListEntry> m_entries;
};
