// The module documentation generator: for the panel's module, a picture of the panel, a copy of the
// module's logo, a page-variable file for the web site and the module's registration source and
// header. A developer tool the engine's module performance measurement runs for every module.
//
// Output, beside the installation folder (its parent folder): docs/skins/full_<background>,
// logo_<background>, module_<category>_<module>.php, and docs/registerfiles/<module>_register.cpp
// and .h. Nothing is written unless docs/skins exists.

#include "ovxModulePanel.h"

#include "ovxModuleSkinInfo.h"
#include "Sn_miscCoreAccess.h"

#include "ovxPaths.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/image.h>

namespace
{
const char* const kRegisterSource =
    "// Registers the module <MODULENAME> in the module catalogue. Made by the documentation generator.\n"
    "#include <wx/wxprec.h>\n"
    "\n"
    "#include \"ovxModuleCoreInfo.h\"\n"
    "#include \"ovxcGenericNative.h\"\n"
    "\n"
    "#include \"<MODULENAME>.h\"\n"
    "\n"
    "void <MODULENAME>_register(ovxModuleCoreList& cores)\n"
    "{\n"
    "    REGISTER_CORE(\"<MODULENAME>\", <MODULENAME>, <CATNAME>);\n"
    "}\n";

const char* const kRegisterHeader =
    "// The catalogue entry of the module <MODULENAME>. Made by the documentation generator.\n"
    "#ifndef <MODULENAME>_REGISTER_H\n"
    "#define <MODULENAME>_REGISTER_H\n"
    "\n"
    "#include \"ovxcModuleCore.h\"\n"
    "\n"
    "void <MODULENAME>_register(ovxModuleCoreList& cores);\n"
    "\n"
    "#endif\n";

wxString escapeQuotes(const wxString& text)
{
    wxString out = text;
    out.Replace("\"", "\\\"");
    return out;
}

bool writeText(const wxString& path, const wxString& text)
{
    wxFile file;
    if (!file.Create(path, true, wxS_IRUSR | wxS_IWUSR | wxS_IRGRP | wxS_IWGRP | wxS_IROTH | wxS_IWOTH))
        return false;
    const wxScopedCharBuffer bytes = text.utf8_str();
    return file.Write(bytes.data(), bytes.length()) == bytes.length();
}

// The drawing alone: the performance measurement calls this with the engine lock held and a chain
// of its own in place, so a click, a key or a command (a program chosen, a module deleted, a
// dialog opened) must wait until the run is over.
void yieldIfNeeded()
{
    wxEventLoopBase* const loop = wxEventLoopBase::GetActive();
    if (loop && loop->Pending())
        loop->YieldFor(wxEVT_CATEGORY_UI);
}
}  // namespace

void ovxModulePanel::generateDocumentation(int category)
{
    Sn_miscCoreAccess* core = moduleCore();
    if (!m_bSetupDone || !core)
        return;

    // The panel up to date before its picture is taken.
    Refresh(true);
    yieldIfNeeded();
    Update();
    yieldIfNeeded();

    wxString parent = g_installationPath;
    ovxStripFileName(parent);
    const wxString docs = parent + "/docs/skins";
    if (!wxDirExists(docs))
        return;

    const wxString moduleName = core->moduleName();
    const wxString background = getBackgroundName();

    // The picture is composed in memory from the panel's face and its controls' faces.
    if (const ovxBitmapPtr face = renderSnapshot())
    {
        wxImage image = face->toImage();
        image.SetOption(wxIMAGE_OPTION_QUALITY, 99);
        image.SaveFile(docs + "/full_" + background);
    }

    wxCopyFile(g_installationPath + "/skins/" + moduleName + "_logo.jpg", docs + "/logo_" + background, true);

    const ovxModuleSkinText text = ovxReadModuleSkinText(moduleName, "Cool!", "No description available");
    const wxString page = wxString("<?PHP\n") + "$module_title = \"" + escapeQuotes(text.name) + "\";\n" +
                          "$module_desc = \"" + escapeQuotes(text.description) + "\";\n" +
                          "$module_small_image = \"logo_" + background + "\";\n" +
                          "$module_large_image = \"full_" + background + "\";\n" +
                          wxString::Format("$module_category = %d;\n", category) +
                          "$module_internal_name = \"" + moduleName + "\"\n" + "?>";
    writeText(wxString::Format("%s/module_%d_%s.php", docs, category, moduleName), page);

    const wxString registerFolder = parent + "/docs/registerfiles";
    const wxString categoryText = wxString::Format("%d", core->moduleCategory());
    wxString source(kRegisterSource);
    source.Replace("<MODULENAME>", moduleName);
    source.Replace("<CATNAME>", categoryText);
    wxString header(kRegisterHeader);
    header.Replace("<MODULENAME>", moduleName);
    header.Replace("<CATNAME>", categoryText);
    if (wxDirExists(registerFolder))
    {
        writeText(registerFolder + "/" + moduleName + "_register.cpp", source);
        writeText(registerFolder + "/" + moduleName + "_register.h", header);
    }
}
