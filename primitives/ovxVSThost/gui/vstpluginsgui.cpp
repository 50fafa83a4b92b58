#include "vstpluginsgui.h"

#include "ovxByteText.h"
#include "ovxFile.h"
#include "ovxMessage.h"
#include "ovxTrace.h"
#include "ovxVSTEditorProxy.h"
#include "ovxWindowPlace.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/dirdlg.h>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <memory>

wxIMPLEMENT_DYNAMIC_CLASS(VSTpluginsgui, wxDialog);

wxBEGIN_EVENT_TABLE(VSTpluginsgui, wxDialog)
    EVT_CLOSE(VSTpluginsgui::OnCloseWindow)
    EVT_CHECKBOX(VSTpluginsgui::ID_ALWAYS_REFRESH, VSTpluginsgui::OnAlwaysRefresh)
    EVT_BUTTON(VSTpluginsgui::ID_REFRESH, VSTpluginsgui::OnRefreshNow)
    EVT_BUTTON(VSTpluginsgui::ID_RESCAN, VSTpluginsgui::OnRescan)
    EVT_BUTTON(VSTpluginsgui::ID_ADD_PATH, VSTpluginsgui::OnAddPath)
    EVT_BUTTON(VSTpluginsgui::ID_DELETE_PATH, VSTpluginsgui::OnDeletePath)
    EVT_LISTBOX_DCLICK(VSTpluginsgui::ID_PATHS, VSTpluginsgui::OnPathDoubleClick)
    EVT_TEXT(VSTpluginsgui::ID_SEARCH, VSTpluginsgui::OnSearchText)
    EVT_BUTTON(VSTpluginsgui::ID_CLEAR_SEARCH, VSTpluginsgui::OnClearSearch)
    EVT_BUTTON(VSTpluginsgui::ID_DELETE_LIST, VSTpluginsgui::OnDeleteList)
    EVT_LISTBOX(VSTpluginsgui::ID_PLUGINS, VSTpluginsgui::OnPluginSelected)
    EVT_LISTBOX_DCLICK(VSTpluginsgui::ID_PLUGINS, VSTpluginsgui::OnPluginDoubleClick)
    EVT_ACTIVATE(VSTpluginsgui::OnActivate)
    EVT_INIT_DIALOG(VSTpluginsgui::OnInitDialog)
    EVT_TIMER(wxID_ANY, VSTpluginsgui::OnTimer)
wxEND_EVENT_TABLE()

namespace
{
VSTpluginsgui::FolderChooser& folderChooser()
{
    static VSTpluginsgui::FolderChooser chooser;
    return chooser;
}

ovxVSTPluginList::QueryFunction& scanQuery()
{
    static ovxVSTPluginList::QueryFunction query;
    return query;
}

// The file test of scans and of tests again: the helper program's, unless a test replaced it.
ovxVSTPluginList::QueryFunction fileTest()
{
    return scanQuery() ? scanQuery() : ovxVSTPluginList::QueryFunction(ovxVSThost::queryFileIsolated);
}

// A folder as the bytes of its file name, the ones it has on disk in the user's locale (in ISO
// 8859-1 where the locale keeps file names so), which the scan and the paths file take as they are.
std::string toBytes(const wxString& text)
{
    return ovxNativeFileName(text);
}

// A progress message as the progress window can show it on its screen: a long folder or file name
// is shortened in its middle, to two thirds of the screen's width, rather than widening the window
// past the screen's edge and its Cancel button with it.
wxString messageOnScreen(wxGenericProgressDialog& progress, const wxString& text)
{
    wxClientDC dc(&progress);
    dc.SetFont(progress.GetFont());
    const int room = std::max(320, ovxWorkAreaOf(progress).width * 2 / 3);
    return wxControl::Ellipsize(text, dc, wxELLIPSIZE_MIDDLE, room);
}

// The progress window grows to the right and down with a longer message: brought back onto the
// screen's work area where it then leaves it.
void keepOnScreen(wxGenericProgressDialog& progress)
{
    const wxRect area = ovxWorkAreaOf(progress);
    const wxRect placed = progress.GetScreenRect();
    const int x = std::max(area.x, std::min(placed.x, area.GetRight() + 1 - placed.width));
    const int y = std::max(area.y, std::min(placed.y, area.GetBottom() + 1 - placed.height));
    if (x != placed.x || y != placed.y)
        progress.Move(x, y);
}

// The editor the dialog is shown over, to register on its stack of modal windows.
ovxGenericGUI* editorAbove(wxWindow* window)
{
    for (wxWindow* w = window; w; w = w->GetParent())
        if (auto* editor = dynamic_cast<ovxGenericGUI*>(w))
            return editor;
    return nullptr;
}
}

void VSTpluginsgui::setFolderChooser(FolderChooser chooser)
{
    folderChooser() = std::move(chooser);
}

void VSTpluginsgui::setQuery(ovxVSTPluginList::QueryFunction query)
{
    scanQuery() = std::move(query);
}

VSTpluginsgui::VSTpluginsgui()
{
    init();
}

VSTpluginsgui::VSTpluginsgui(wxWindow* parent, bool* alwaysRefresh, wxWindowID id, const wxString& caption,
                             const wxPoint& pos, const wxSize& size, long style)
{
    init();
    m_pbAlwaysRefresh = alwaysRefresh ? alwaysRefresh : &m_bOwnAlwaysRefresh;
    m_modal.set(this, editorAbove(parent));
    Create(parent, id, caption, pos, size, style);
}

void VSTpluginsgui::init()
{
    m_list = ovxVSTPluginList();
    m_chosen = ovxVSTPluginEntry();
    m_bOpenPending = false;
    m_pbAlwaysRefresh = &m_bOwnAlwaysRefresh;
}

VSTpluginsgui::~VSTpluginsgui()
{
    m_openTimer.Stop();
}

bool VSTpluginsgui::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                           const wxSize& size, long style)
{
    m_pAlwaysRefresh = nullptr;
    m_pRefresh = nullptr;
    m_pPathList = nullptr;
    m_pSearch = nullptr;
    m_pPluginList = nullptr;
    m_pCount = nullptr;
    m_pStatus = nullptr;
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, wxGetTranslation(caption), pos, size, style, "dialog");
    CreateControls();
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    return true;
}

void VSTpluginsgui::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);

    auto* pathsBox = new wxStaticBox(this, wxID_ANY, _("Search paths"));
    auto* paths = new wxStaticBoxSizer(pathsBox, wxVERTICAL);
    top->Add(paths, 0, wxGROW | wxALL, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    paths->Add(row, 0, wxALIGN_RIGHT, 0);
    m_pAlwaysRefresh = new wxCheckBox(this, ID_ALWAYS_REFRESH, _("Always refresh on open"));
    row->Add(m_pAlwaysRefresh, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pRefresh = new wxButton(this, ID_REFRESH, _("Refresh now"));
    m_pRefresh->SetDefault();
    m_pRefresh->SetToolTip(_("Scan disk for new or removed VST plug-ins."));
    row->Add(m_pRefresh, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* rescan = new wxButton(this, ID_RESCAN, _("Rescan"));
    rescan->SetToolTip(_("Deep scan. Asks plug-in for name and features."));
    rescan->Show(false);
    row->Add(rescan, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(new wxButton(this, ID_ADD_PATH, _("Add path")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(new wxButton(this, ID_DELETE_PATH, _("Delete path")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* pathColumn = new wxBoxSizer(wxVERTICAL);
    paths->Add(pathColumn, 0, wxGROW, 0);
    m_pPathList = new wxListBox(this, ID_PATHS, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    pathColumn->Add(m_pPathList, 0, wxGROW | wxALL, 5);

    auto* pluginsBox = new wxStaticBox(this, wxID_ANY, _("Available VST plug-ins"));
    auto* plugins = new wxStaticBoxSizer(pluginsBox, wxVERTICAL);
    top->Add(plugins, 0, wxGROW, 0);
    auto* pluginColumn = new wxBoxSizer(wxVERTICAL);
    plugins->Add(pluginColumn, 0, wxGROW, 0);
    auto* searchRow = new wxBoxSizer(wxHORIZONTAL);
    pluginColumn->Add(searchRow, 0, wxGROW, 0);
    searchRow->Add(new wxStaticText(this, ID_LABEL, _("Type to search list:")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pSearch = new wxTextCtrl(this, ID_SEARCH, wxEmptyString, wxDefaultPosition, wxSize(200, -1));
    searchRow->Add(m_pSearch, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* clear = new wxButton(this, ID_CLEAR_SEARCH, _("Clear search"));
    clear->SetToolTip(_("Clear search text field."));
    searchRow->Add(clear, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* deleteList = new wxButton(this, ID_DELETE_LIST, _("Delete!"));
    deleteList->SetToolTip(_("Deletes and forgets the entire plug-in list."));
    searchRow->Add(deleteList, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pPluginList = new wxListBox(this, ID_PLUGINS, wxDefaultPosition, wxSize(-1, 200), 0, nullptr, wxLB_SINGLE);
    pluginColumn->Add(m_pPluginList, 0, wxGROW | wxALL, 5);
    auto* labels = new wxBoxSizer(wxHORIZONTAL);
    pluginColumn->Add(labels, 0, wxGROW, 0);
    m_pCount = new wxStaticText(this, ID_LABEL, "Counting..." + wxString(' ', 37));
    labels->Add(m_pCount, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pStatus = new wxStaticText(this, ID_LABEL, wxString(' ', 54));
    labels->Add(m_pStatus, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    m_pAlwaysRefresh->SetValue(*m_pbAlwaysRefresh);
    m_bOpenPending = true;
}

// ---- opening ----

void VSTpluginsgui::OnActivate(wxActivateEvent& event)
{
    if (!startOpenWork())
        event.Skip();
}

void VSTpluginsgui::OnInitDialog(wxInitDialogEvent& event)
{
    // Without a window manager (a bare X server) a dialog may never be activated: showing it
    // starts the open-time work as well.
    startOpenWork();
    event.Skip();
}

bool VSTpluginsgui::startOpenWork()
{
    if (!m_bOpenPending)
        return false;
    m_bOpenPending = false;
    m_openTimer.SetOwner(this, wxID_ANY);
    m_openTimer.StartOnce(kOpenDelayMs);
    return true;
}

void VSTpluginsgui::OnTimer(wxTimerEvent&)
{
    m_openTimer.Stop();
    if (m_bEnding)
        return;   // ended before its open-time work came: nothing is read, asked or scanned
    loadPaths();
    bool anyFolder = false;
    for (const std::string& folder : m_list.searchFolders())
        anyFolder = anyFolder || wxDirExists(ovxTextFromBytes(folder));
    if (m_list.m_searchPaths.empty() && !anyFolder)
    {
        // Neither a folder of the user's nor one of the usual plug-in folders exists.
        ovxMessage(wxOK, "%s",
                   "There are no VST plug-in folders specified.\n\nPlease continue to specify a folder which either "
                   "contains plug-ins\nor where you intend to install plug-ins at a later time.");
        const std::string folder = choosePath(toBytes(wxGetHomeDir()));
        if (!folder.empty())
            m_list.addSearchPath(folder);
    }
    fillPathList();
    loadPluginList();
    if (*m_pbAlwaysRefresh)
    {
        m_pRefresh->Enable(false);
        wxCommandEvent click(wxEVT_BUTTON, ID_REFRESH);
        click.SetEventObject(m_pRefresh);
        wxPostEvent(this, click);
    }
    else
        fillPluginList();
    Refresh(true);
    Update();
}

void VSTpluginsgui::OnCloseWindow(wxCloseEvent& event)
{
    savePaths();
    m_bPathsSaved = true;
    event.Skip();
}

// ---- search paths ----

void VSTpluginsgui::loadPaths()
{
    m_list.loadPaths(ovxVSTPluginList::pathsFile());
}

void VSTpluginsgui::savePaths(bool tellUser)
{
    const std::string file = ovxVSTPluginList::pathsFile();
    if (file.empty())
    {
        OVX_TRACE(OVX_LOG_ERROR, "No installation folder: the VST search paths are not saved");
        return;
    }
    // The folders stay in the dialog's list; the user is told that the file has not taken them.
    if (!m_list.savePaths(file) && tellUser)
        ovxWriteFailureMessage(file.c_str());
}

void VSTpluginsgui::fillPathList()
{
    m_pPathList->Clear();
    for (const std::string& path : m_list.m_searchPaths)
        m_pPathList->Append(ovxTextFromBytes(path));
}

std::string VSTpluginsgui::choosePath(const std::string& startFolder)
{
    const wxString start = ovxTextFromBytes(startFolder);
    wxString chosen;
    if (folderChooser())
        chosen = folderChooser()(this, start);
    else
    {
        wxDirDialog dialog(this, _("Choose VST path"), start, wxDD_DEFAULT_STYLE);
        if (dialog.ShowModal() == wxID_OK)
            chosen = dialog.GetPath();
    }
    return chosen.empty() ? std::string() : toBytes(chosen);
}

void VSTpluginsgui::OnAddPath(wxCommandEvent&)
{
    const std::string folder = choosePath({});
    if (folder.empty())
        return;
    if (static_cast<int>(m_list.m_searchPaths.size()) >= ovxVSTPluginList::kMaxSearchPaths)
    {
        // The paths file holds 16 folders: a 17th would be scanned now and lost on closing.
        ovxMessage(wxOK | wxICON_EXCLAMATION, "At most %d VST plug-in folders can be kept.\nPlease delete one first.",
                   ovxVSTPluginList::kMaxSearchPaths);
        return;
    }
    if (m_list.addSearchPath(folder))
        fillPathList();
}

void VSTpluginsgui::OnDeletePath(wxCommandEvent&)
{
    const int selected = m_pPathList->GetSelection();
    if (selected == wxNOT_FOUND || selected >= static_cast<int>(m_list.m_searchPaths.size()))
        return;
    m_list.m_searchPaths.erase(m_list.m_searchPaths.begin() + selected);
    fillPathList();
}

void VSTpluginsgui::OnPathDoubleClick(wxCommandEvent&)
{
    const int selected = m_pPathList->GetSelection();
    if (selected == wxNOT_FOUND || selected >= static_cast<int>(m_list.m_searchPaths.size()))
        return;
    const std::string folder = choosePath(m_list.m_searchPaths[static_cast<size_t>(selected)]);
    if (folder.empty() || folder.find_first_of("\r\n") != std::string::npos)
        return;
    m_list.m_searchPaths[static_cast<size_t>(selected)] = folder;
    fillPathList();
}

// ---- the plug-in list ----

void VSTpluginsgui::loadPluginList()
{
    int version = 0;
    const std::string file = ovxVSTPluginList::pluginListFile();
    if (file.empty() || !m_list.loadPluginList(file, &version))
        return;
    if (version != ovxVSTPluginList::kListVersion && GetParent())
        ovxMessage(wxOK, "%s",
                   "The stored plug-in list is outdated and some plug-ins may be marked\nas \"disabled\". The plug-ins "
                   "can be used anyway but it is recommended you delete & refresh the list.");
}

void VSTpluginsgui::withTestProgress(const std::function<void(const ovxVSTPluginList::ProgressFunction& step,
                                                               const ovxVSTPluginList::WalkFunction& walking)>& test)
{
    wxBusyCursor busy;
    // Shown once a file is to be tested: a scan that finds nothing new shows none. Each test runs
    // in the helper program for up to its timeout; the dialog keeps the window alive meanwhile.
    std::unique_ptr<wxGenericProgressDialog> progress;
    const auto showProgress = [&](int count) {
        if (!progress)
            progress = std::make_unique<wxGenericProgressDialog>(
                _("VST plug-ins"), _("Testing VST plug-ins...") + wxString(' ', 40), std::max(count, 1), this,
                wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME);
        else if (progress->GetRange() != std::max(count, 1))
            progress->SetRange(std::max(count, 1));
    };
    std::string testing;
    int done = 0;
    const auto report = [&]() {
        if (scanProgressWatcher)
            scanProgressWatcher(*progress, testing);
        const bool goOn = progress->Update(
            done, messageOnScreen(*progress, wxString::Format(_("Testing %s"),
                                                              ovxTextFromBytes(ovxVSThost::fileBaseName(testing)))));
        keepOnScreen(*progress);
        return goOn && !m_bEnding;
    };
    const ovxVSTPluginList::ProgressFunction step = [&](const std::string& path, int index, int count) {
        if (m_bEnding)
            return false;
        showProgress(count);
        testing = path;
        done = std::min(index, count);
        return report();
    };
    // A walk through many folders shows the dialog as well, once it has entered so many that it
    // takes a while (a home folder, or a link into the system's folders, takes seconds), and
    // keeps the window alive and the walk stoppable from then on.
    int folders = 0;
    const ovxVSTPluginList::WalkFunction walking = [&](const std::string& folder) {
        if (m_bEnding)
            return false;
        if (++folders < kWalkFoldersShown || folders % kWalkFoldersPerReport != 0)
            return true;
        showProgress(1);
        if (scanProgressWatcher)
            scanProgressWatcher(*progress, folder);
        const bool goOn = progress->Pulse(
            messageOnScreen(*progress, wxString::Format(_("Looking for VST plug-ins in %s"), ovxTextFromBytes(folder))));
        keepOnScreen(*progress);
        return goOn && !m_bEnding;
    };
    ovxVSThost::setQueryWaitHook([&]() { return !m_bEnding && (!progress || report()); });
    test(step, walking);
    ovxVSThost::setQueryWaitHook({});
}

void VSTpluginsgui::scanForPlugins(bool deep)
{
    const std::string file = ovxVSTPluginList::pluginListFile();
    ovxVSTPluginList::ScanResult result;
    withTestProgress([&](const ovxVSTPluginList::ProgressFunction& step, const ovxVSTPluginList::WalkFunction& walking) {
        result = m_list.scanForPlugins(m_list.searchFolders(), file, fileTest(), step, deep, walking);
    });
    if (result.listNotSaved)
        ovxWriteFailureMessage(file.c_str());
    if (result.stopped)
        m_pStatus->SetLabel(_("(Scan stopped: refresh to go on)"));
    else
        m_pStatus->SetLabel(result.changed ? _("(Changes were found!)") : wxString());
}

bool VSTpluginsgui::testAgain(int index)
{
    if (index < 0 || index >= static_cast<int>(m_list.m_plugins.size()))
        return false;
    ovxVSTPluginEntry entry = m_list.m_plugins[static_cast<size_t>(index)];
    const std::string name = entry.shownName();   // as the user chose it
    OVX_SCOPE("VSTpluginsgui::testAgain");
    OVX_TRACE(OVX_LOG_STATUS, "Testing %s again before it is used", entry.path.c_str());
    ovxVstQueryOutcome outcome = ovxVstQueryOutcome::stopped;
    withTestProgress([&](const ovxVSTPluginList::ProgressFunction& step, const ovxVSTPluginList::WalkFunction&) {
        if (step(entry.path, 0, 1))
            outcome = fileTest()(entry.path, entry.id, entry.name);
    });
    if (outcome == ovxVstQueryOutcome::stopped || outcome == ovxVstQueryOutcome::noHelper)
        return false;   // nothing learnt (the helper's absence is told by the test itself)
    ovxVSTPluginList::recordOutcome(entry, outcome);
    // The dialog's list keeps its order (the caller goes on with the index); the file takes the
    // new result beside what other managers wrote since this list was read.
    m_list.m_plugins[static_cast<size_t>(index)] = entry;
    if (const std::string file = ovxVSTPluginList::pluginListFile(); !file.empty() && !m_list.storeEntries(file, {entry}))
        ovxWriteFailureMessage(file.c_str());
    if (outcome == ovxVstQueryOutcome::plugin)
        return true;
    if (outcome == ovxVstQueryOutcome::crashed)
        ovxMessage(wxOK | wxICON_EXCLAMATION, "The plug-in \"%s\" crashed in its test again.\nIt is not loaded.",
                   name.c_str());
    else if (outcome == ovxVstQueryOutcome::hung)
        ovxMessage(wxOK | wxICON_EXCLAMATION,
                   "The plug-in \"%s\" did not finish its test in time again.\nIt is not loaded.", name.c_str());
    else
        ovxMessage(wxOK | wxICON_EXCLAMATION, "The file \"%s\" is no VST plug-in that could be loaded.",
                   entry.path.c_str());
    fillPluginList();
    return false;
}

void VSTpluginsgui::EndModal(int code)
{
    // Ended from outside (Ctrl-C, a logout, the host closing the plug-in or the program): no close
    // event comes, so the folders added or deleted here are saved now. No box is shown: the session
    // is ending, and a box would hold it up; the failure is in the session log.
    if (!m_bEnding && !m_bPathsSaved)
    {
        savePaths(false);
        m_bPathsSaved = true;
    }
    m_bEnding = true;
    wxDialog::EndModal(code);
}

void VSTpluginsgui::OnRefreshNow(wxCommandEvent&)
{
    scanForPlugins();
    fillPluginList();
    m_pRefresh->Enable(true);
}

// The deep scan: every library asked again, whether or not the files changed.
void VSTpluginsgui::OnRescan(wxCommandEvent&)
{
    scanForPlugins(true);
    fillPluginList();
}

void VSTpluginsgui::fillPluginList()
{
    const wxString search = m_pSearch->GetValue().Upper();
    m_pPluginList->Clear();
    const std::vector<ovxVSTPluginEntry>& plugins = m_list.m_plugins;
    for (size_t i = 0; i < plugins.size(); ++i)
    {
        const ovxVSTPluginEntry& entry = plugins[i];
        // Files that are no plug-in are kept in the list only so that no scan loads them again.
        if (entry.id == OVX_VST_ID_NOT_LOADABLE)
            continue;
        const wxString name = ovxTextFromBytes(entry.shownName());
        if (!search.empty() && !name.Upper().Contains(search))
            continue;
        wxString line;
        if (!entry.enabled)
            line += "DISABLED - ";
        if (entry.id == OVX_VST_ID_CRASHED)
            line += entry.hung ? "HUNG - " : "CRASHED - ";
        line += name;
        // Each line carries its entry's index, so that a filtered box maps back to the entry.
        m_pPluginList->Append(line, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    }
    m_pCount->SetLabel(wxString::Format("Number of items in list: %d", static_cast<int>(m_pPluginList->GetCount())));
}

bool VSTpluginsgui::getEntry(int index, ovxVSTPluginEntry& entry) const
{
    if (index < 0 || index >= static_cast<int>(m_list.m_plugins.size()))
    {
        entry.name.clear();
        entry.path.clear();
        entry.id = 0;
        return false;
    }
    entry = m_list.m_plugins[static_cast<size_t>(index)];
    return true;
}

bool VSTpluginsgui::findEntryById(int32_t id, ovxVSTPluginEntry& entry) const
{
    const ovxVSTPluginEntry* found = m_list.findEntryById(id);
    if (!found)
        return false;
    entry = *found;
    return true;
}

std::string VSTpluginsgui::getPathForId(int32_t id) const
{
    return m_list.getPathForId(id);
}

void VSTpluginsgui::OnSearchText(wxCommandEvent&)
{
    fillPluginList();
}

void VSTpluginsgui::OnClearSearch(wxCommandEvent&)
{
    m_pSearch->SetValue(wxEmptyString);
}

void VSTpluginsgui::OnAlwaysRefresh(wxCommandEvent&)
{
    *m_pbAlwaysRefresh = m_pAlwaysRefresh->GetValue();
}

void VSTpluginsgui::OnDeleteList(wxCommandEvent&)
{
    if (ovxMessage(wxYES_NO | wxICON_INFORMATION, "%s",
                   "Are you sure you wish to delete the entire list of plug-ins?\nYou must refresh the list manually.")
        != wxYES)
        return;
    m_list.m_plugins.clear();
    m_list.m_iStoredCrc = 0;
    const std::string file = ovxVSTPluginList::pluginListFile();
    if (!file.empty())
        std::remove(file.c_str());
    fillPluginList();
}

void VSTpluginsgui::OnPluginSelected(wxCommandEvent&)
{
    const int line = m_pPluginList->GetSelection();
    if (line == wxNOT_FOUND)
        return;
    const int index = static_cast<int>(reinterpret_cast<intptr_t>(m_pPluginList->GetClientData(static_cast<unsigned>(line))));
    ovxVSTPluginEntry entry;
    if (!getEntry(index, entry))
        return;
    if (!entry.enabled)
    {
        // Used anyway only after its file passes the test again, out of this program: a library
        // that crashed, hung or was no plug-in there never runs here on the user's word alone.
        const bool useAnyway =
            ovxMessage(wxYES_NO | wxICON_INFORMATION,
                       "The plug-in \"%s\" is marked as disabled.\nDo you wish to override and use it anyway?",
                       entry.shownName().c_str())
            == wxYES;
        if (!useAnyway || !testAgain(index) || !getEntry(index, entry))
        {
            if (m_pPluginList->GetSelection() != wxNOT_FOUND)
                m_pPluginList->DeselectAll();
            return;
        }
    }
    else if (ovxVSTPluginList::changedSinceTest(entry) && (!testAgain(index) || !getEntry(index, entry)))
    {
        // Its file was replaced since its test (a list shown without a refresh): tested again first.
        if (m_pPluginList->GetSelection() != wxNOT_FOUND)
            m_pPluginList->DeselectAll();
        return;
    }
    m_chosen = entry;
    savePaths();
    m_bPathsSaved = true;
    endWithChoice();
}

void VSTpluginsgui::OnPluginDoubleClick(wxCommandEvent& event)
{
    OnPluginSelected(event);
}

void VSTpluginsgui::endWithChoice()
{
    if (IsModal())
        EndModal(1);
    else
        SetReturnCode(1);
}

// ---- the editor layer's registration ----

std::string VSTpluginsgui::choosePlugin(wxWindow* parent, bool* alwaysRefresh)
{
    VSTpluginsgui dialog(parent, alwaysRefresh, ID_DIALOG, wxGetTranslation("VST plug-ins"));
    dialog.ShowModal();
    return dialog.chosenEntry().path;
}

void ovxInstallVSThostGui()
{
    ovxVSThostGuiServices services;
    services.openEditor = [](ovxVSThost& host, wxWindow* parent) {
        // The window enters itself in the host's slot and deletes itself when it closes.
        new ovxVSTEditorProxy(parent, host.editorSlot(), &host);
    };
    services.choosePlugin = &VSTpluginsgui::choosePlugin;
    ovxVSThost::setGuiServices(std::move(services));
}
