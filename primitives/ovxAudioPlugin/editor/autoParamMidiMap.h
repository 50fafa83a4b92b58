#pragma once
// The MIDI map dialog (MIDI learn). In list mode it lists the engine's MIDI map (module,
// parameter, assignment); the user picks a row and the next MIDI message's kind (status without
// channel) and first data byte become that row's assignment. In single-parameter mode (a
// control's "Midi learn...") it shows no list, waits for one message, assigns it and closes.
//
// The engine owns its life (openMidiMapDialog): it publishes the dialog, so that its MIDI input goes
// to receiveMidi instead of the chain, runs it modally, withdraws it under the engine lock and then
// lets it go (destroyLater). receiveMidi may run on any thread; it only stores the message in
// atomics, and the GUI thread writes the assignment.

#include "ovxGenericGUI.h"
#include "ovxMidiMap.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <atomic>

class Sn_miscCoreAccess;
class ovxModulePanel;
class wxButton;
class wxListCtrl;
class wxListEvent;
class wxStaticText;

class autoParamMidiMap : public wxDialog, public ovxMidiMapDialogAccess
{
public:
    autoParamMidiMap();
    autoParamMidiMap(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                     const wxSize& size, long style);
    ~autoParamMidiMap() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                const wxSize& size, long style);
    void CreateControls();

    // ovxMidiMapDialogAccess
    void fillList(Sn_miscNativeAccess* engine, int modulePosition, int parameterId) override;
    int showModal() override { return ShowModal(); }
    void destroyLater() override { Destroy(); }
    // Any thread. Takes a message while waiting for one (true); otherwise, and for messages that
    // cannot be learned (system messages, note-off and note-on with velocity 0), false.
    bool receiveMidi(int status, int data1, int data2) override;

    // The text of an assignment: "CC (7)", "Note On (60)", ...; empty for none.
    static wxString mappingText(int status, int data1);
    // The mapping column of a row: its assignment's text, marked for a parameter no controller
    // moves (a choice by number), which the row shows but does not learn.
    static wxString rowMappingText(int status, int data1, bool driven);
    // Whether a message can become an assignment.
    static bool isLearnable(int status, int data1, int data2);

    bool isLearning() const { return m_bLearning.load(); }
    bool isSingleParameterMode() const { return m_iTargetModule != -1 || m_iTargetParameter != -1; }
    int selectedRow() const { return m_iSelectedRow; }
    wxListCtrl* list() const { return m_pList; }
    wxStaticText* statusText() const { return m_pStatusText; }
    wxButton* clearButton() const { return m_pClearButton; }
    wxButton* cancelButton() const { return m_pCancelButton; }
    // The map entry of each shown row.
    const std::vector<int>& rowEntries() const { return m_rowEntries; }

    void OnListItemSelected(wxListEvent& event);
    void OnButtonClear(wxCommandEvent& event);
    void OnButtonCancel(wxCommandEvent& event);
    void OnApplyMidiMap(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    // Starts learning for a row (as a click on it does).
    void selectRow(int row);

private:
    void resetLearning();
    void apply();

    Sn_miscNativeAccess* m_pEngine = nullptr;
    std::atomic<int> m_iLearnedStatus{-1};
    std::atomic<int> m_iLearnedData{-1};
    std::atomic<bool> m_bLearning{false};
    std::atomic<bool> m_bApplyPending{false};
    int m_iSelectedRow = -1;
    int m_iTargetModule = -1;
    int m_iTargetParameter = -1;
    // The learning control's panel and its module as the dialog opened: the chain may change while
    // the dialog waits (a program the host loads), and the assignment follows the module itself.
    ovxModulePanel* m_pTargetPanel = nullptr;
    Sn_miscCoreAccess* m_pTargetCore = nullptr;
    wxListCtrl* m_pList = nullptr;
    wxStaticText* m_pStatusText = nullptr;
    wxButton* m_pClearButton = nullptr;
    wxButton* m_pCancelButton = nullptr;
    bool m_bModuleColumns = true;
    std::vector<int> m_rowEntries;
    // What each row showed of its entry: a program loaded while the list is up (a host's, on its
    // own thread) puts another entry at that place, which must not take the row's assignment.
    struct RowEntry
    {
        int module, parameter;
        wxString moduleName;
        bool driven;   // a controller moves the parameter
    };
    std::vector<RowEntry> m_rowShown;
    wxTimer m_timer;
    autoModalWindow m_modal;

    wxDECLARE_DYNAMIC_CLASS(autoParamMidiMap);
    wxDECLARE_EVENT_TABLE();
};

// Installs the dialog where the engine makes its MIDI map dialog. GUI thread.
void ovxInstallMidiMapDialog();
