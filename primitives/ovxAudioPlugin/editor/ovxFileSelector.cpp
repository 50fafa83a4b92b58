/*
 * Lets the user browse folders and turns a picked row or a typed name into one full path. Before
 * the dialog is shown, prepare sets the root, the extensions and the load or save mode; readFolder
 * then collects sorted names and fillList draws them as rows. Going to another folder reads again
 * through enterFolder, while confirming a name runs pathForName and then acceptPath, which stores
 * m_selectedPath and ends the dialog. Folder rows come first, and the handlers rely on that to
 * tell folders from files by row number. The chooser and the drop-down picker at the end run the
 * dialog and return its path.
 */
#include "ovxFileSelector.h"

#include "chooseModuleDialog.h"

#include "ovxDropDown.h"
#include "ovxMessage.h"
#include "ovxPathChooser.h"
#include "ovxPaths.h"
#include "ovxPushButton.h"

#include <wx/button.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace
{
enum
{
    ID_NAME = 10001,
    ID_LIST = 10002,
    ID_OK = 10003,
    ID_CANCEL = 10004,
    ID_UP = 10005,
    ID_ROOT = 10006,
};

// Lets a name be appended whether or not the folder already ends in a separator. An empty folder
// gives the separator alone.
wxString withSeparator(const wxString& folder)
{
    if (folder.EndsWith("/") || folder.EndsWith("\\"))
        return folder;
    return folder + wxFILE_SEP_PATH;
}

// A folder as its components, after "." and ".." (no file system access).
wxArrayString componentsOf(const wxString& path)
{
    wxArrayString parts;
    // The escape character is switched off with 0, since wxSplit would otherwise treat a backslash
    // in a folder name as an escape.
    const wxArrayString raw = wxSplit(path, '/', 0);
    for (const wxString& part : raw)
    {
        if (part.empty() || part == ".")
            continue;
        // A ".." removes the component before it and is dropped when there is none, so
        // "/a/./b//../c" gives "a" and "c".
        if (part == "..")
        {
            if (!parts.empty())
                parts.RemoveAt(parts.size() - 1);
            continue;
        }
        parts.Add(part);
    }
    return parts;
}
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(ovxFileSelector, wxDialog);

wxBEGIN_EVENT_TABLE(ovxFileSelector, wxDialog)
    EVT_TEXT(ID_NAME, ovxFileSelector::OnTextUpdated)
    EVT_BUTTON(ID_OK, ovxFileSelector::OnButtonOk)
    EVT_BUTTON(ID_UP, ovxFileSelector::OnButtonUpOneLevel)
    EVT_BUTTON(ID_ROOT, ovxFileSelector::OnButtonRoot)
    EVT_BUTTON(ID_CANCEL, ovxFileSelector::OnButtonCancel)
    EVT_LIST_ITEM_SELECTED(ID_LIST, ovxFileSelector::OnListItemSelected)
    EVT_LIST_ITEM_ACTIVATED(ID_LIST, ovxFileSelector::OnListItemActivated)
    EVT_CHAR_HOOK(ovxFileSelector::OnCharHook)
wxEND_EVENT_TABLE()

ovxFileSelector::ovxFileSelector()
{
    Init();
}

ovxFileSelector::ovxFileSelector(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                                 const wxSize& size, long style)
{
    Init();
    Create(parent, id, caption, position, size, style);
}

ovxFileSelector::~ovxFileSelector()
{
    // The list control is a child window, destroyed by the base class after this class's members.
    // It has to let go of m_imageList here, or it would be left pointing at a destroyed image
    // list. The pointer is null when Create was never called.
    if (m_pList)
        m_pList->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
    delete m_pFolderImage;
    delete m_pFileImage;
    delete m_pFilteredImage;
}

void ovxFileSelector::Init()
{
    m_pNameField = nullptr;
    m_pOkButton = nullptr;
    m_pTypeLine = nullptr;
    m_pCancelButton = nullptr;
    m_pList = nullptr;
}

bool ovxFileSelector::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                             const wxSize& size, long style)
{
    // Keeps command events of the dialog's controls from travelling on to the parent window, whose
    // handlers may use the same ids.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, position, size, style, "dialog");
    CreateControls();
    CentreOnParent(wxBOTH);
    m_bSuppressFilter = false;
    if (GetSizer())
    {
        GetSizer()->Fit(this);
        GetSizer()->SetSizeHints(this);
    }
    // Fit may have changed the size since the first centring, so the position is worked out again.
    CentreOnParent(wxBOTH);
    m_modal.set(this, ovxFindEditor(parent));
    return true;
}

void ovxFileSelector::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    top->Add(outer, 1, wxGROW, 0);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    outer->Add(inner, 0, wxGROW, 0);
    // Three columns filled row by row: label, name field and Ok, then navigation buttons, type
    // line and Cancel. Column 1 takes the spare width, so the name field grows with the dialog.
    auto* grid = new wxFlexGridSizer(3, 0, 0);
    grid->AddGrowableCol(1);
    inner->Add(grid, 0, wxGROW, 0);

    grid->Add(new wxStaticText(this, wxID_STATIC, wxGetTranslation("File name:")), 0,
              wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pNameField = new wxTextCtrl(this, ID_NAME, wxString(), wxDefaultPosition, wxSize(300, -1), 0);
    grid->Add(m_pNameField, 0, wxGROW | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pOkButton = new wxButton(this, ID_OK, wxGetTranslation("Ok"));
    m_pOkButton->SetDefault();
    grid->Add(m_pOkButton, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);

    auto* navigation = new wxBoxSizer(wxHORIZONTAL);
    grid->Add(navigation, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 0);
    const struct
    {
        int id;
        int type;
        const char* tip;
    } buttons[] = {{ID_UP, 300, "Up one level"}, {ID_ROOT, 301, "Go to allowed root level of this file selector"}};
    for (const auto& b : buttons)
    {
        auto* button = new ovxPushButton(this, b.id, wxDefaultPosition, wxDefaultSize, wxNO_BORDER);
        button->setBitmapPath("skins");
        button->group = 0;
        button->hoverSquare = true;
        button->setHslModifiers(wxString());
        button->sticky = true;
        button->midiAware = false;
        button->setType(b.type);
        button->setToolTip(b.tip, false);
        button->SetSize(button->GetBestSize());
        button->SetMinSize(button->GetBestSize());
        navigation->Add(button, 0, wxALL, 5);
    }
    m_pTypeLine = new wxStaticText(this, wxID_STATIC, wxGetTranslation("Wildcard"));
    grid->Add(m_pTypeLine, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pCancelButton = new wxButton(this, ID_CANCEL, wxGetTranslation("Cancel"));
    grid->Add(m_pCancelButton, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);

    m_pList = new wxListCtrl(this, ID_LIST, wxDefaultPosition, wxSize(-1, 200), wxLC_LIST | wxLC_SINGLE_SEL);
    inner->Add(m_pList, 0, wxGROW | wxALL, 5);

    m_pFolderImage = new ovxBitmap(g_installationPath + "/skins/generic_folder.png", wxBITMAP_TYPE_ANY);
    m_pFileImage = new ovxBitmap(g_installationPath + "/skins/generic_file.png", wxBITMAP_TYPE_ANY);
    m_pFilteredImage = new ovxBitmap(g_installationPath + "/skins/filtered_file.png", wxBITMAP_TYPE_ANY);
    m_imageList.Create(18, 18, false, 1);
    // The order of this loop fixes the icon numbers that fillList uses: 0 for a folder, 1 for a
    // file, 2 for a file that passed a filter. Each pass adds exactly one image, because a skipped
    // one would shift the numbers after it.
    for (ovxBitmap* image : {m_pFolderImage, m_pFileImage, m_pFilteredImage})
    {
        // A missing icon keeps its place in the list as an empty one.
        if (image->IsOk() && image->GetWidth() == 18 && image->GetHeight() == 18)
            m_imageList.Add(image->asWxBitmap());
        else
        {
            ovxBitmap blank(18, 18);
            m_imageList.Add(blank.asWxBitmap());
        }
    }
    m_pList->SetImageList(&m_imageList, wxIMAGE_LIST_SMALL);
    // Creation resets the mode, so a caller sets m_bHideExtension after the dialog is created and
    // before prepare, which derives the default extension from it.
    m_bHideExtension = false;
    m_defaultExtension.clear();
}

void ovxFileSelector::prepare(const wxString& rootFolder, const wxString& startFolder, const wxArrayString& extensions,
                              const wxString& title, bool mustExist)
{
    m_lastFolder = startFolder;
    m_rootFolder = rootFolder;
    m_currentFolder = startFolder.empty() ? rootFolder : startFolder;
    m_extensions = extensions;
    m_title = title;
    m_bMustExist = mustExist;
    SetTitle(title);

    wxString typeLine;
    if (m_bHideExtension)
    {
        typeLine = "Displaying files.";
        // The stored extension always carries its dot, so "bank" and ".bank" both become ".bank".
        // labelForFile and pathForName can then cut and append it as it stands.
        if (!m_extensions.empty())
            m_defaultExtension = m_extensions[0].StartsWith(".") ? m_extensions[0] : "." + m_extensions[0];
    }
    else if (!m_extensions.empty())
    {
        wxArrayString patterns;
        for (const wxString& e : m_extensions)
            patterns.Add(e.StartsWith(".") ? "*" + e : "*." + e);
        // The list "wav" and "ewav" is shown as "*.wav, *.ewav". The joining escape is off, so the
        // text is not altered before the spaces are put in.
        typeLine = "Displaying files of type: " + wxJoin(patterns, ',', 0);
        typeLine.Replace(",", ", ");
    }
    else
        typeLine = "Displaying files of all types.";
    m_pTypeLine->SetLabel(typeLine);
    Layout();
    readFolder();
}

bool ovxFileSelector::matchesExtension(const wxString& name) const
{
    if (m_extensions.empty())
        return true;
    for (const wxString& e : m_extensions)
    {
        // The dot takes part in the comparison, so the extension "wav" does not match "a.ewav":
        // its last four characters are "ewav", not ".wav".
        const wxString dotted = e.StartsWith(".") ? e : "." + e;
        if (name.length() >= dotted.length() && name.Right(dotted.length()).CmpNoCase(dotted) == 0)
            return true;
    }
    return false;
}

void ovxFileSelector::readFolder()
{
    // Both lists are emptied first, so a folder that is missing or can't be opened shows as empty
    // rather than with the previous folder's names.
    m_folderNames.clear();
    m_fileNames.clear();
    if (wxDirExists(m_currentFolder))
    {
        // Silences the toolkit's log messages while the folder is read, so an unreadable one
        // raises no error box.
        wxLogNull quiet;
        wxDir dir(m_currentFolder);
        wxString entry;
        if (dir.IsOpened())
            for (bool more = dir.GetFirst(&entry, wxString(), wxDIR_FILES | wxDIR_DIRS); more; more = dir.GetNext(&entry))
            {
                const wxString full = withSeparator(m_currentFolder) + entry;
                // The full path decides what an entry is, so a link to a folder is listed as a
                // folder. Extensions are tested on files only.
                if (wxDirExists(full))
                    m_folderNames.Add(entry);
                else if (matchesExtension(entry))
                    m_fileNames.Add(entry);
            }
    }
    // The reader's order is the file system's: names are listed sorted, as a user looks for them.
    auto byName = [](const wxString& a, const wxString& b) { return a.CmpNoCase(b) < 0 || (a.CmpNoCase(b) == 0 && a < b); };
    // Names that differ only in letter case fall back to an exact comparison, so their order does
    // not depend on the order in which they were read.
    std::sort(m_folderNames.begin(), m_folderNames.end(), byName);
    std::sort(m_fileNames.begin(), m_fileNames.end(), byName);
    fillList(wxString());
    // Recorded on every read, so after the dialog ends, by choice or by cancel, the caller can
    // learn which folder was listed last.
    m_lastFolder = m_currentFolder;
}

// The default extension is hidden where it ends the name, and a chosen name's two closing spaces
// stand for it: the label maps back to the one name it was made from, also where a name holds two
// spaces in a row or the extension's text before its end ("My  Lead.abc", "Lead.abc.abc").
wxString ovxFileSelector::labelForFile(const wxString& name) const
{
    wxString label = name;
    // Letter case counts here, unlike in matchesExtension. With the default ".abc", "Lead.ABC" is
    // listed under its full name, and as that label has no closing spaces, pathForName returns it
    // unchanged.
    if (!m_defaultExtension.empty() && label.EndsWith(m_defaultExtension))
        label = label.Left(label.length() - m_defaultExtension.length()) + "  ";
    return label;
}

void ovxFileSelector::fillList(const wxString& filter)
{
    m_pList->ClearAll();
    long index = 0;
    // Folders stay listed under any filter and take rows 0 to count - 1. The selection handlers
    // compare row numbers with that count, so nothing may be inserted before them.
    for (const wxString& folder : m_folderNames)
        m_pList->InsertItem(index++, folder, 0);
    const wxString wanted = filter.Upper();
    for (const wxString& file : m_fileNames)
    {
        if (wanted.empty())
            m_pList->InsertItem(index++, labelForFile(file), 1);
        else if (file.Upper().Contains(wanted))
            m_pList->InsertItem(index++, labelForFile(file), 2);
    }
}

bool ovxFileSelector::isPlainName(const wxString& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // Both separators are refused on every platform, and so is a NUL character, at which C file
    // functions would end the name.
    return name.find_first_of("/\\") == wxString::npos && name.find('\0') == wxString::npos;
}

wxString ovxFileSelector::pathForName(const wxString& name) const
{
    wxString chosen = name;
    if (!m_defaultExtension.empty() && chosen.EndsWith("  "))
        chosen = chosen.Left(chosen.length() - 2) + m_defaultExtension;
    const wxString path = withSeparator(m_currentFolder) + chosen;
    // A name that is not plain goes back without an extension being set, which leaves it
    // recognisable for acceptPath to refuse.
    if (m_bMustExist || m_extensions.empty() || !isPlainName(chosen))
        return path;
    // The save form names the file that will be written, which carries the first listed extension
    // (a typed "Lead" or "Lead.txt" is written as "Lead.bank"): the question about a file that is
    // there is asked of that file.
    const auto undotted = [](const wxString& e) { return e.StartsWith(".") ? e.Mid(1) : e; };
    wxFileName file(path);
    // Any listed extension is kept, not just the first: with "wav" and "ewav", "hit.ewav" stays
    // and "hit.txt" becomes "hit.wav". Letter case counts, so "hit.WAV" becomes "hit.wav" too.
    if (std::none_of(m_extensions.begin(), m_extensions.end(),
                     [&](const wxString& e) { return file.GetExt() == undotted(e); }))
        file.SetExt(undotted(m_extensions[0]));
    return file.GetFullPath();
}

bool ovxFileSelector::isInsideRoot(const wxString& path) const
{
    const wxArrayString root = componentsOf(m_rootFolder);
    const wxArrayString parts = componentsOf(path);
    if (parts.size() < root.size())
        return false;
    // Whole components are compared because a text prefix would be too generous: with the root
    // "/home/a", the path "/home/ab/x" fails at "ab". The root itself counts as inside.
    for (size_t i = 0; i < root.size(); ++i)
        if (parts[i] != root[i])
            return false;
    return true;
}

bool ovxFileSelector::acceptPath(const wxString& path)
{
    const wxString name = wxFileName(path).GetFullName();
    const bool exists = wxFileExists(path);
    // Only a plain name inside the root folder can be chosen: no empty name (it would name the
    // folder itself, or a hidden file after an extension is set), no way out of the root.
    // A typed name with a separator in it ("a/b.bank") would reach past the listed folder.
    const bool inListedFolder = componentsOf(wxFileName(path).GetPath()) == componentsOf(m_currentFolder);
    bool acceptable = isPlainName(name) && inListedFolder && isInsideRoot(path) && !wxDirExists(path);
    if (acceptable && m_bMustExist && !exists)
        acceptable = false;
    if (!acceptable)
    {
        m_bSuppressFilter = false;
        // ChangeValue sends no text event, unlike SetValue, so the list is refilled by hand to
        // drop the old filter. The dialog stays open for another try.
        m_pNameField->ChangeValue(wxString());
        fillList(wxString());
        return false;
    }
    // Answering anything but yes keeps the dialog open with the typed name in place, so the user
    // can alter it.
    if (!m_bMustExist && exists && ::ovxMessage(wxYES | wxNO | wxICON_QUESTION, "Overwrite file?") != wxYES)
        return false;
    // Stored before finish, since ending the modal loop hands control back to a caller that reads
    // this member.
    m_selectedPath = path;
    finish();
    return true;
}

void ovxFileSelector::setNameQuietly(const wxString& text)
{
    // SetValue sends a text event, and the raised flag makes OnTextUpdated skip the filtering.
    // Otherwise clicking a row would rebuild the list and lose the selection just made. Lowering
    // the flag afterwards keeps the user's next keystroke from being ignored.
    m_bSuppressFilter = true;
    m_pNameField->SetValue(text);
    m_bSuppressFilter = false;
}

void ovxFileSelector::enterFolder(const wxString& folder)
{
    m_currentFolder = folder;
    readFolder();
}

void ovxFileSelector::OnTextUpdated(wxCommandEvent&)
{
    if (!m_bSuppressFilter)
        fillList(m_pNameField->GetValue());
    m_bSuppressFilter = false;
}

void ovxFileSelector::OnButtonOk(wxCommandEvent&)
{
    acceptPath(pathForName(m_pNameField->GetValue()));
}

void ovxFileSelector::OnButtonUpOneLevel(wxCommandEvent&)
{
    wxString folder = m_currentFolder;
    if (!folder.empty())
        folder.RemoveLast();
    ovxStripFileName(folder);
    // At the root level (or above it) the root as given, with its own spelling.
    if (folder.empty() || !isInsideRoot(folder) || componentsOf(folder).size() <= componentsOf(m_rootFolder).size())
        folder = m_rootFolder;
    enterFolder(folder);
}

void ovxFileSelector::OnButtonRoot(wxCommandEvent&)
{
    enterFolder(m_rootFolder);
}

void ovxFileSelector::OnButtonCancel(wxCommandEvent&)
{
    m_selectedPath.clear();
    finish();
}

void ovxFileSelector::OnCharHook(wxKeyEvent& event)
{
    // The toolkit turns Escape into a press of a button with the cancel id, and ours has its own
    // id: Escape ends the dialog the way its close box does, with nothing chosen.
    if (event.GetKeyCode() != WXK_ESCAPE)
    {
        // Without Skip the other keys would stop here and never reach the name field or the list.
        event.Skip();
        return;
    }
    m_selectedPath.clear();
    Close();
}

void ovxFileSelector::finish()
{
    // Shown without a loop of its own (embedded, or driven by a caller) there is no loop to end.
    if (IsModal())
        EndModal(0);
    else
        Hide();
}

void ovxFileSelector::OnListItemSelected(wxListEvent& event)
{
    const long item = event.GetIndex();
    if (item < 0)
        return;
    // A folder row empties the name field, so Ok then has no name to accept. A file row copies its
    // label, including the two closing spaces that pathForName turns back into the extension.
    if (item < static_cast<long>(m_folderNames.size()))
        setNameQuietly(wxString());
    else
        setNameQuietly(m_pList->GetItemText(item));
}

void ovxFileSelector::OnListItemActivated(wxListEvent& event)
{
    const long item = event.GetIndex();
    if (item < 0)
        return;
    // The label is copied before enterFolder clears the list. A folder's label is its real name
    // and can be appended directly, while a file's has to pass through pathForName.
    const wxString label = m_pList->GetItemText(item);
    if (item < static_cast<long>(m_folderNames.size()))
        enterFolder(withSeparator(m_currentFolder) + label);
    else
        acceptPath(pathForName(label));
}

// ---- where the engine and the drop-downs ask for files ---------------------------------------------------

namespace
{
class ovxEditorPathChooser : public ovxPathChooser
{
public:
    // Each request gets its own dialog, which starts at the root because no start folder is
    // passed. Without an extension in the request all files are listed. The result is empty after
    // a cancel.
    wxString choosePath(const ovxPathRequest& request) override
    {
        ovxFileSelector selector(request.parent, 10000, wxGetTranslation("File Selector"), wxDefaultPosition,
                                 wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);
        wxArrayString extensions;
        if (!request.extension.empty())
            extensions.Add(request.extension);
        selector.prepare(request.rootFolder, wxString(), extensions, request.title, !request.forSaving);
        selector.ShowModal();
        return selector.m_selectedPath;
    }
};
}  // namespace

void ovxInstallFileSelector()
{
    // Static because the chooser is registered by address and has to outlive this call.
    static ovxEditorPathChooser chooser;
    ovxSetPathChooser(&chooser);
    ovxDropDown::setFilePicker([](wxWindow* parent, const wxString& root, wxString& startFolder) {
        ovxFileSelector selector(parent, 10000, wxGetTranslation("File Selector"), wxDefaultPosition, wxDefaultSize,
                                 wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);
        wxArrayString extensions;
        extensions.Add("wav");
        extensions.Add("ewav");
        selector.prepare(root, startFolder, extensions, "Please pick Impulse Response", true);
        selector.ShowModal();
        // startFolder is both input and output: the folder listed last goes back to the drop-down,
        // even after a cancel, so it can open the next pick there.
        startFolder = selector.m_lastFolder;
        return selector.m_selectedPath;
    });
}
