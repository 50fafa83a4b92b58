#pragma once
// The system's own modal file dialog. It shows one folder at a time (sub-folders first, then each
// file whose extension is on the caller's list), lets the user type a name (the typed text also
// filters the list), enter sub-folders, go up one level and jump back to the allowed root folder.
// Navigation and the chosen path never leave the root. The chosen full path is the public member
// m_selectedPath; empty means nothing was chosen.
//
//   ovxFileSelector selector(parent, 10000, _("File Selector"), wxDefaultPosition, wxDefaultSize,
//                            wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);
//   selector.prepare(wxGetHomeDir(), wxString(), {"bank"}, "Importing bank", true);   // load mode
//   selector.ShowModal();
//   if (!selector.m_selectedPath.empty()) ...
//
// Load mode accepts an existing file only; save mode asks before it overwrites one. In
// default-extension mode (m_bHideExtension, set before prepare) the list shows names without the
// first extension, which comes back in the returned path. GUI thread only.

#include "ovxBitmap.h"
#include "ovxGenericGUI.h"

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/imaglist.h>

class wxButton;
class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxTextCtrl;

class ovxFileSelector : public wxDialog
{
public:
    ovxFileSelector();
    ovxFileSelector(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                    const wxSize& size, long style);
    ~ovxFileSelector() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                const wxSize& size, long style);
    void Init();
    void CreateControls();

    // Sets the dialog up and lists the start folder (the root when the start folder is empty).
    // Load callers pass mustExist true, save callers false.
    void prepare(const wxString& rootFolder, const wxString& startFolder, const wxArrayString& extensions,
                 const wxString& title, bool mustExist);
    // Lists the current folder.
    void readFolder();
    // Refills the list: every folder, then the files (all with an empty filter, else those whose
    // names contain the filter text, in any letter case).
    void fillList(const wxString& filter);
    // With an empty list every name matches; else a name ending in one of the extensions (a leading
    // dot optional, letter case ignored).
    bool matchesExtension(const wxString& name) const;
    // The full path a chosen name or label stands for; in the save form with its extension set to
    // the first listed one unless it has a listed one already.
    wxString pathForName(const wxString& name) const;
    // Ends the dialog with the path when it may be chosen.
    bool acceptPath(const wxString& path);
    // Whether a path lies inside the root folder (compared folder by folder, after "." and "..").
    bool isInsideRoot(const wxString& path) const;
    // A name the user may choose: not empty, no separator, not "." or "..".
    static bool isPlainName(const wxString& name);
    // A folder's label in the list, and a file's.
    wxString labelForFile(const wxString& name) const;

    // ---- state (read by callers and tests) ----

    const wxString& currentFolder() const { return m_currentFolder; }
    const wxString& rootFolder() const { return m_rootFolder; }
    const wxArrayString& folderNames() const { return m_folderNames; }
    const wxArrayString& fileNames() const { return m_fileNames; }
    wxListCtrl* list() const { return m_pList; }
    wxTextCtrl* nameField() const { return m_pNameField; }
    wxStaticText* typeLine() const { return m_pTypeLine; }
    const wxString& defaultExtension() const { return m_defaultExtension; }

    // ---- event handlers ----

    void OnTextUpdated(wxCommandEvent& event);
    void OnButtonOk(wxCommandEvent& event);
    void OnButtonUpOneLevel(wxCommandEvent& event);
    void OnButtonRoot(wxCommandEvent& event);
    void OnButtonCancel(wxCommandEvent& event);
    void OnListItemSelected(wxListEvent& event);
    void OnListItemActivated(wxListEvent& event);
    // Escape: as the close box.
    void OnCharHook(wxKeyEvent& event);

    wxString m_lastFolder;
    bool m_bHideExtension = false;
    wxString m_selectedPath;

private:
    // Sets the name field without filtering the list.
    void setNameQuietly(const wxString& text);
    void enterFolder(const wxString& folder);
    // Ends the modal loop, or hides a selector shown without one.
    void finish();

    wxTextCtrl* m_pNameField = nullptr;
    wxButton* m_pOkButton = nullptr;
    wxStaticText* m_pTypeLine = nullptr;
    wxButton* m_pCancelButton = nullptr;
    wxListCtrl* m_pList = nullptr;
    wxString m_rootFolder;
    wxString m_currentFolder;
    wxArrayString m_extensions;
    wxString m_title;
    wxString m_defaultExtension;
    bool m_bMustExist = true;
    wxImageList m_imageList;
    ovxBitmap* m_pFolderImage = nullptr;
    ovxBitmap* m_pFileImage = nullptr;
    ovxBitmap* m_pFilteredImage = nullptr;
    wxArrayString m_fileNames;
    wxArrayString m_folderNames;
    bool m_bSuppressFilter = false;
    autoModalWindow m_modal;

    wxDECLARE_DYNAMIC_CLASS(ovxFileSelector);
    wxDECLARE_EVENT_TABLE();
};

// Installs the file selector where the engine and the file-list drop-downs ask for files: program
// and bank import and export, impulse files. GUI thread.
void ovxInstallFileSelector();
