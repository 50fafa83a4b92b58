#include "ovxImpulsePanel.h"

#include "ovxControl.h"
#include "ovxDropDown.h"
#include "ovxFileSelector.h"
#include "ovxPaths.h"
#include "ovxPushButton.h"
#include "ovxSkinText.h"
#include "ovxTrace.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

namespace
{
// One folder's names of a kind, in name order without regard to case. The pattern matches
// without regard to case too: "Cab.WAV", copied from a system whose file names ignore it, is an
// impulse file there as much as "cab.wav".
wxArrayString sortedNames(const wxString& folder, const wxString& pattern, int flags)
{
    wxArrayString names;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return names;
    const wxString lowerPattern = pattern.Lower();
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, flags); more; more = dir.GetNext(&name))
    {
        if (lowerPattern.empty() || name.Lower().Matches(lowerPattern))
            names.Add(name);
    }
    names.Sort([](const wxString& a, const wxString& b) {
        const int c = a.CmpNoCase(b);
        return c != 0 ? c : a.Cmp(b);
    });
    return names;
}

void walk(const wxString& folder, const wxString& pattern, wxArrayString& out, int depth)
{
    // A folder tree deeper than this is a link loop, not a collection of impulses.
    if (depth > 32)
        return;
    const wxString base = folder.EndsWith("/") ? folder : folder + "/";
    for (const wxString& sub : sortedNames(folder, wxEmptyString, wxDIR_DIRS | wxDIR_HIDDEN))
        walk(base + sub, pattern, out, depth + 1);
    for (const wxString& file : sortedNames(folder, pattern, wxDIR_FILES | wxDIR_HIDDEN))
        out.Add(base + file);
}
}   // namespace

ovxImpulsePanel::ovxImpulsePanel(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                 const wxPoint& position, const char* background, const char* xrcPanel,
                                 std::vector<ovxGuiControl> rows, const char* folder, const char* loadTip,
                                 wxString& lastLoadFolder)
    : ovxModuleGui(parent, core, engine, position, background, xrcPanel, std::move(rows)),
      m_folder(folder),
      m_loadTip(loadTip),
      m_lastLoadFolder(lastLoadFolder)
{
}

wxString ovxImpulsePanel::installationFolder(const char* folder)
{
    return g_installationDir + "/" + folder;
}

wxArrayString ovxImpulsePanel::impulseFiles(const wxString& folder)
{
    wxArrayString files;
    walk(folder, "*.ewav", files, 0);
    walk(folder, "*.wav", files, 0);
    return files;
}

wxString ovxImpulsePanel::labelFor(const wxString& value)
{
    wxString label = value;
    label.Replace("/", " | ");
    label.Replace("\\", " | ");
    label.Replace(".ewav", "");
    return label;
}

void ovxImpulsePanel::adaptFace()
{
    m_pFiles = dynamic_cast<ovxDropDown*>(FindWindow(wxXmlResource::GetXRCID("IDS_DROPDOWN_FILES")));
    if (m_pFiles)
        Bind(wxEVT_COMBOBOX, &ovxImpulsePanel::OnDropDownFiles, this, m_pFiles->GetId());
    fillImpulseFileList(installationFolder(m_folder));
    if (auto* load = dynamic_cast<ovxPushButton*>(FindWindow(wxXmlResource::GetXRCID("IDS_LOAD"))))
    {
        // The data folder without a trailing separator (ovxMakeInstallationPath's result).
        wxString data = g_installationDir;
        while (data.size() > 1 && (data.EndsWith("/") || data.EndsWith("\\")))
            data.RemoveLast();
        const wxString tip = wxString(m_loadTip) +
                             "\nPlease consider copying the file(s) or directory directly into\n\n" + data +
                             wxFileName::GetPathSeparator() + m_folder + "\n\ninstead of using \"Load\".";
        load->setToolTip(ovxLiteralFormat(tip), false);
        Bind(wxEVT_BUTTON, &ovxImpulsePanel::OnButtonLoad, this, load->GetId());
    }
}

void ovxImpulsePanel::fillImpulseFileList(wxString folder)
{
    if (!m_pFiles)
        return;
    m_pFiles->setBrowseFolder(folder);
    if (!folder.EndsWith("/") && !folder.EndsWith("\\"))
        folder += "/";
    for (const wxString& path : impulseFiles(folder))
    {
        const wxString value = path.Mid(folder.size());
        m_pFiles->addItem(labelFor(value), value, 0, false);
    }
}

void ovxImpulsePanel::reflectFileName()
{
    if (!m_pFiles)
        return;
    bool relative = false;
    wxString name;
    if (!getParamBool(kRelative, &relative) || !getParamString(kFileName, &name))
        return;
    if (relative)
        m_pFiles->selectByValue(name);
    else
        m_pFiles->setText(name);
}

void ovxImpulsePanel::OnDropDownFiles(wxCommandEvent&)
{
    if (!m_pFiles)
        return;
    const wxString value = m_pFiles->getSelectedValue();
    // A file picked in the list's selector that is not one of its items selects nothing: the
    // impulse that plays stays.
    if (value.empty())
        return;
    chooseFile(true, value);
}

void ovxImpulsePanel::chooseFile(bool relative, const wxString& name)
{
    // The name is read in the path mode set before it. A file the module refuses leaves the name
    // that plays, and with it its mode: the pair is what the next preparation and a saved program
    // read the file by.
    bool wasRelative = relative;
    getParamBool(kRelative, &wasRelative);
    setParamBool(kRelative, relative, false);
    setParamString(kFileName, name);
    wxString playing;
    if (wasRelative != relative && getParamString(kFileName, &playing) && playing != name)
        setParamBool(kRelative, wasRelative, false);
    reflectFileName();
}

void ovxImpulsePanel::OnButtonLoad(wxCommandEvent&)
{
    if (m_lastLoadFolder.empty())
        m_lastLoadFolder = installationFolder(m_folder);
    ovxFileSelector selector(this, wxID_ANY, "Load impulse files", wxDefaultPosition, wxDefaultSize,
                             wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxTAB_TRAVERSAL);
    wxArrayString extensions;
    extensions.Add("wav");
    selector.prepare("/", m_lastLoadFolder, extensions, "Load impulse files", true);
    selector.ShowModal();
    const wxString path = selector.m_selectedPath;
    if (path.empty())
        return;
    ovxScopeTrace scope(__FILE__, __LINE__, "ovxImpulsePanel::OnButtonLoad");
    chooseFile(false, path);
    m_lastLoadFolder = wxFileName(path).GetPath();
}
