#pragma once
// The base of the panels that play an impulse file (the cabinet convolver and the convolution
// reverb): a drop-down list of every impulse file under the panel's folder of the data folder, a
// Load button for a ".wav" file anywhere on disk, and the file name reflected from the module.
//
// The name travels as two parameters: 118 (true: relative to the module's folder, false: a full
// path), always first, then 116, on whose arrival the module loads the file.

#include "ovxModuleGui.h"

#include <wx/arrstr.h>

class ovxDropDown;

class ovxImpulsePanel : public ovxModuleGui
{
public:
    static constexpr int kFileName = 116;
    static constexpr int kRelative = 118;

    // folder: the panel's folder of the data folder ("impulses", "reverbs"); loadTip: the first
    // line of the Load button's tip; lastLoadFolder: the folder the next Load starts in, shared by
    // every panel of the kind for the program's run.
    ovxImpulsePanel(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position,
                    const char* background, const char* xrcPanel, std::vector<ovxGuiControl> rows,
                    const char* folder, const char* loadTip, wxString& lastLoadFolder);

    // The impulse files under a folder: for each folder its sub-folders first (each walked whole),
    // then its own files, each in name order (letters compared without case); every ".ewav" file,
    // then every ".wav" file. Full paths.
    static wxArrayString impulseFiles(const wxString& folder);
    // An item's label for its value (the path below the folder): separators shown as " | ",
    // ".ewav" left out.
    static wxString labelFor(const wxString& value);

    // Fills the list from a folder (its browse folder too).
    void fillImpulseFileList(wxString folder);
    // Reflection's part: the stored name selected in the list (relative) or shown as free text.
    void reflectFileName();
    // The Load dialog: a ".wav" file anywhere, sent as a full path.
    void OnButtonLoad(wxCommandEvent& event);
    // A list item chosen: its name, relative to the folder.
    void OnDropDownFiles(wxCommandEvent& event);
    // The module plays the file of this name in this path mode (relative: below the folder), or,
    // when it refuses the file, goes on with the name and mode it had; the list shows what plays.
    void chooseFile(bool relative, const wxString& name);

    ovxDropDown* fileList() const { return m_pFiles; }
    static wxString installationFolder(const char* folder);

protected:
    void adaptFace() override;

private:
    const char* m_folder;
    const char* m_loadTip;
    wxString& m_lastLoadFolder;
    ovxDropDown* m_pFiles = nullptr;
};
