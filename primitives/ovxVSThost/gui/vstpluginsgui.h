#pragma once
// The plug-in manager: the user's search folders for VST 2 plug-ins, the list of the plug-ins a scan
// found (with its marks for disabled, crashed and non-plug-in files and a search filter), the scan
// itself, and the choice of the plug-in a `vsthost` module runs. Built as a local object by its
// openers and shown modally; the lists and their files are ovxVSTPluginList's. GUI thread only.

#include "ovxGenericGUI.h"
#include "ovxVSTPluginList.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>
#include <string>

class wxButton;
class wxCheckBox;
class wxGenericProgressDialog;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

class VSTpluginsgui : public wxDialog
{
    wxDECLARE_DYNAMIC_CLASS(VSTpluginsgui);
    wxDECLARE_EVENT_TABLE();

public:
    enum
    {
        ID_DIALOG = 10000,
        ID_PATHS = 10001,
        ID_ADD_PATH = 10002,
        ID_DELETE_PATH = 10003,
        ID_PLUGINS = 10004,
        ID_RESCAN = 10005,
        ID_REFRESH = 10006,
        ID_ALWAYS_REFRESH = 10007,
        ID_SEARCH = 10008,
        ID_CLEAR_SEARCH = 10009,
        ID_DELETE_LIST = 10010,
        ID_LABEL = 5105,
    };
    static constexpr int kOpenDelayMs = 250;
    // A scan's walk through the folders shows its progress from this many folders on, and reports
    // (keeping the window alive, Cancel stopping it) at every so many after.
    static constexpr int kWalkFoldersShown = 500;
    static constexpr int kWalkFoldersPerReport = 50;

    VSTpluginsgui();
    VSTpluginsgui(wxWindow* parent, bool* alwaysRefresh, wxWindowID id = ID_DIALOG,
                  const wxString& caption = "VST plug-ins", const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxSize(400, 300), long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    ~VSTpluginsgui() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    void CreateControls();

    // Shows the manager modally over `parent`; the chosen plug-in's path, empty when none.
    static std::string choosePlugin(wxWindow* parent, bool* alwaysRefresh);

    // ---- the lists and their files ----
    // Replaces the plug-in list by "vst_plugins.ini"; tells of an outdated list when shown over a parent.
    void loadPluginList();
    // Saves the search folders into "vst_paths.ini" (merged with what others saved since); a file
    // the disk refuses is told of in a box, or only traced without `tellUser`.
    void savePaths(bool tellUser = true);
    void loadPaths();
    void fillPathList();
    void fillPluginList();
    // Brings the plug-in list in step with the library files below the search folders, testing
    // only new files (every file for a deep scan), and shows whether something changed. While
    // files are tested, or a long walk through the folders runs, a progress dialog shows where it
    // is and offers Cancel; a stopped scan keeps what it learnt, and the next one goes on from there.
    void scanForPlugins(bool deep = false);
    // Called at every report of the scan's progress dialog with the file being tested, or the
    // folder its walk is in (tests).
    std::function<void(wxGenericProgressDialog& progress, const std::string& path)> scanProgressWatcher;
    // Tests the file of entry `index` again in the helper program, with the progress dialog of a
    // scan, and records what it found in the list and its file. True when it is a plug-in now.
    // A file that failed its test (or is no plug-in) is tested so before the user may choose it:
    // what crashes or hangs there must never run in this program.
    bool testAgain(int index);

    // Ends the modal loop; a scan or test under way stops at its next report. Ended otherwise than
    // by its close box or a choice (the session's end, a host closing the plug-in), the manager
    // saves its search folders as the close box does.
    void EndModal(int code) override;
    bool isEnding() const { return m_bEnding; }

    // ---- the choice ----
    bool getEntry(int index, ovxVSTPluginEntry& entry) const;
    bool findEntryById(int32_t id, ovxVSTPluginEntry& entry) const;
    // The library of a plug-in by id, empty for an unknown id or one of the list's marks.
    std::string getPathForId(int32_t id) const;
    const ovxVSTPluginEntry& chosenEntry() const { return m_chosen; }
    ovxVSTPluginList& lists() { return m_list; }
    size_t pluginCount() const { return m_list.m_plugins.size(); }

    // The folder chooser: a folder dialog, or what a test put in its place (empty: cancelled). The
    // folders go in and come out as the bytes of their file names; the chooser, as the dialog,
    // takes and gives them as text.
    std::string choosePath(const std::string& startFolder);
    using FolderChooser = std::function<wxString(wxWindow* parent, const wxString& startFolder)>;
    static void setFolderChooser(FolderChooser chooser);
    // The file test the scan runs on new files; the helper program's test unless a test replaced it.
    static void setQuery(ovxVSTPluginList::QueryFunction query);

    // ---- controls, for the handlers and the tests ----
    wxListBox* pathListBox() const { return m_pPathList; }
    wxListBox* pluginListBox() const { return m_pPluginList; }
    wxTextCtrl* searchField() const { return m_pSearch; }
    wxStaticText* countLabel() const { return m_pCount; }
    wxStaticText* statusLabel() const { return m_pStatus; }
    wxButton* refreshButton() const { return m_pRefresh; }
    wxCheckBox* alwaysRefreshBox() const { return m_pAlwaysRefresh; }
    bool openWorkPending() const { return m_bOpenPending; }

    void OnActivate(wxActivateEvent& event);
    void OnInitDialog(wxInitDialogEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnAddPath(wxCommandEvent& event);
    void OnDeletePath(wxCommandEvent& event);
    void OnPathDoubleClick(wxCommandEvent& event);
    void OnAlwaysRefresh(wxCommandEvent& event);
    void OnRefreshNow(wxCommandEvent& event);
    void OnRescan(wxCommandEvent& event);
    void OnSearchText(wxCommandEvent& event);
    void OnClearSearch(wxCommandEvent& event);
    void OnDeleteList(wxCommandEvent& event);
    void OnPluginSelected(wxCommandEvent& event);
    void OnPluginDoubleClick(wxCommandEvent& event);

private:
    void init();
    void endWithChoice();
    // Runs `test` (which calls the query with the reporting function the dialog's progress gives,
    // and walks the folders with the walking one) with a progress dialog shown from the first file
    // on, or from a long walk's kWalkFoldersShown-th folder; Cancel or the end of the dialog stop it.
    void withTestProgress(const std::function<void(const ovxVSTPluginList::ProgressFunction& step,
                                                   const ovxVSTPluginList::WalkFunction& walking)>& test);
    // Starts the one-shot timer of the open-time work the first time; false afterwards.
    bool startOpenWork();

    ovxVSTPluginList m_list;
    bool* m_pbAlwaysRefresh = nullptr;
    bool m_bOwnAlwaysRefresh = true;   // the switch when the opener lends none
    bool m_bOpenPending = false;
    bool m_bEnding = false;            // the modal loop was ended: tests under way stop
    bool m_bPathsSaved = false;        // the close box or a choice saved the search folders
    wxTimer m_openTimer;
    ovxVSTPluginEntry m_chosen;
    autoModalWindow m_modal;

    wxCheckBox* m_pAlwaysRefresh = nullptr;
    wxButton* m_pRefresh = nullptr;
    wxListBox* m_pPathList = nullptr;
    wxTextCtrl* m_pSearch = nullptr;
    wxListBox* m_pPluginList = nullptr;
    wxStaticText* m_pCount = nullptr;
    wxStaticText* m_pStatus = nullptr;
};

// Lends the host objects the editor window and this manager (the editor layer's registration).
void ovxInstallVSThostGui();
