#pragma once
// The header bar above the rack: the controls that belong to the engine as a whole. Input and
// output level knobs with their normalise buttons, three level meters and the output-limiter lamp,
// the program and bank drop-downs with the buttons that save, create, delete, clear, export and
// import programs and banks, and the buttons that open the user guide, the about box and the
// options dialog (and, in the standalone host, its audio and MIDI device dialogs). A module panel
// without a module: every parameter it touches is the engine's. GUI thread only.

#include "ovxModulePanel.h"

#include <wx/timer.h>

class ovxControl;
class ovxDropDown;
class ovxPushButton;

inline constexpr int OVX_HEADER_TIMER_ID = 101;
inline constexpr int OVX_HEADER_TIMER_MS = 100;
// Timer ticks a normalise button stays pressed on its own.
inline constexpr int OVX_NORMALIZE_TICKS = 50;

class chainHeaderPanel : public ovxModulePanel
{
public:
    chainHeaderPanel(wxWindow* parentEditor, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                     const wxPoint& position);
    ~chainHeaderPanel() override;

    unsigned getButtonGroupFeatures() override { return 0; }
    wxString getBackgroundName() override { return "chainHeader_background.jpg"; }
    bool OnCreatePanelAndControls() override;
    void OnReflectPresetOnGUI() override;
    void OnRefreshLists() override { refreshDropDowns(); }

    // Refills both lists from the preset manager's cache and selects the current bank and program.
    void refreshDropDowns();
    // Opens the name editor over a list's item (a program number, or a bank's id in the bank list)
    // once the posted refills have run, while the bank is still the current one.
    void editAfterRefill(ovxDropDown* chainHeaderPanel::*list, int bankId, int itemId);

    // The standalone host shows its audio and MIDI device buttons on the header; a plug-in has none.
    static void setDeviceButtonsShown(bool shown);

    // ---- handlers ----

    void OnTimerLevels(wxTimerEvent& event);
    void OnScrollInputLevel(wxScrollEvent& event);
    void OnScrollOutputLevel(wxScrollEvent& event);
    void OnButtonNormalizeInput(wxCommandEvent& event);
    void OnButtonNormalizeOutput(wxCommandEvent& event);
    void OnButtonSaveProgram(wxCommandEvent& event);
    void OnButtonNewProgram(wxCommandEvent& event);
    void OnButtonExportProgram(wxCommandEvent& event);
    void OnButtonImportProgram(wxCommandEvent& event);
    void OnButtonDeleteProgram(wxCommandEvent& event);
    void OnButtonClearPreset(wxCommandEvent& event);
    void OnButtonHelpFile(wxCommandEvent& event);
    void OnButtonAbout(wxCommandEvent& event);
    void OnButtonOptions(wxCommandEvent& event);
    void OnButtonSaveBank(wxCommandEvent& event);
    void OnButtonDeleteBank(wxCommandEvent& event);
    void OnButtonNewBank(wxCommandEvent& event);
    void OnButtonExportBank(wxCommandEvent& event);
    void OnButtonImportBank(wxCommandEvent& event);
    void OnSelectProgram(wxCommandEvent& event);
    void OnSelectBank(wxCommandEvent& event);
    void OnTextProgramName(wxCommandEvent& event);
    void OnTextBankName(wxCommandEvent& event);

    // ---- the controls (null where the skin has none) ----

    ovxControl* m_pInputLevel = nullptr;
    ovxControl* m_pOutputLevel = nullptr;
    ovxPushButton* m_pNormalizeInput = nullptr;
    ovxPushButton* m_pNormalizeOutput = nullptr;
    ovxDropDown* m_pPrograms = nullptr;
    ovxDropDown* m_pBanks = nullptr;
    ovxControl* m_pInputMeter = nullptr;
    ovxControl* m_pOutputMeter = nullptr;
    ovxControl* m_pLimiterLamp = nullptr;
    ovxControl* m_pDacMeter = nullptr;
    wxTimer* m_pTimer = nullptr;
    int m_iInputCountdown = -1;
    int m_iOutputCountdown = -1;
    unsigned m_uListGeneration = 0;  // the preset manager's cache the lists were filled from

private:
    // The level knob's value as written: mirrored for an inverted knob, whole numbers while it is
    // integer-locked or Ctrl is held.
    void setLevel(ovxControl* knob, int id, ovxPushButton* normalize, bool input);
    void switchNormalizeOff(bool input);
    void countDown(int& countdown, bool input);
    // Stores the chain as the selected program under the names in the lists; a save that failed
    // keeps the names typed on their items, unsaved.
    void saveSelectedProgram();

    wxDECLARE_EVENT_TABLE();
};
