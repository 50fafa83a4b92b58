#pragma once
// The options dialog: the editor's height, host automation, the one-time session log, the
// automatic default cabinet and the engine's quality mode, shared by every plug-in instance and the
// standalone host through "options.ini" in the data folder. It keeps its own copy of the five
// values while open and writes them back only on "Done"; a value the user left alone that another
// instance changed meanwhile is written as that instance left it. GUI thread only.
//
//   Snd3options dialog(header, 10133, _("Options..."), wxDefaultPosition, wxSize(400, 300),
//                      wxDEFAULT_DIALOG_STYLE);
//   dialog.setPlugin(engine);
//   dialog.ShowModal();
//   engine->loadSettings();

#include "ovxGenericGUI.h"

#include <wx/dialog.h>

class Sn_miscNativeAccess;
class ovxSlider;
class wxCheckBox;
class wxRadioButton;

class Snd3options : public wxDialog
{
public:
    Snd3options();
    Snd3options(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    ~Snd3options() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void Init();
    void CreateControls();
    // Reads the five options and shows them.
    void setPlugin(Sn_miscNativeAccess* engine);
    void refreshControls();
    // Writes the five values to "options.ini" and checks that every one was written; tells the user
    // when one did not stick. True when all were written.
    bool assimilateOptions();

    void OnCloseWindow(wxCloseEvent& event);
    void OnAutoStretchHeight(wxCommandEvent& event);
    void OnModuleHeightScroll(wxScrollEvent& event);
    void OnEnableAutomation(wxCommandEvent& event);
    void OnCreateLogFile(wxCommandEvent& event);
    void OnLoadDefaultCabinet(wxCommandEvent& event);
    void OnRealTimeMode(wxCommandEvent& event);
    void OnMixDownMode(wxCommandEvent& event);
    void OnDone(wxCommandEvent& event);

    // The five values as one record: what the file held, what the dialog holds.
    struct Values
    {
        int unitHeight = 0;
        bool enableAutomation = true;
        bool autoSelectCabs = true;
        bool qualityMode = false;
        bool logOnce = false;
    };

    autoModalWindow m_modal;
    Sn_miscNativeAccess* m_pEngine = nullptr;
    int m_iUnitHeight = 0;
    bool m_bEnableAutomation = true;
    bool m_bAutoSelectCabs = true;
    bool m_bQualityMode = false;
    bool m_bLogOnce = false;
    wxCheckBox* m_pAutoStretch = nullptr;
    ovxSlider* m_pModuleHeight = nullptr;
    wxCheckBox* m_pAutomation = nullptr;
    wxCheckBox* m_pLogFile = nullptr;
    wxCheckBox* m_pDefaultCabinet = nullptr;
    wxRadioButton* m_pRealTime = nullptr;
    wxRadioButton* m_pMixDown = nullptr;

private:
    Values readValues();
    Values heldValues() const;
    void hold(const Values& values);

    Values m_read;    // the file's values when the dialog read them
    Values m_shown;   // what "Done" would write of them had the user changed nothing

    wxDECLARE_DYNAMIC_CLASS(Snd3options);
    wxDECLARE_EVENT_TABLE();
};
