/*
 * Builds the paths of a module's skin files under g_installationPath and reads the display texts
 * from its ini file, with the caller's defaults standing in for whatever can't be read.
 */
#include "ovxModuleSkinInfo.h"

#include "ovxPaths.h"
#include "ovxTextFile.h"

#include <wx/filefn.h>

wxString ovxModuleSkinIniPath(const wxString& moduleName)
{
    return wxString::Format("%s/skins/%s.ini", g_installationPath, moduleName);
}

wxString ovxModuleLogoFile(const wxString& moduleName)
{
    return wxString::Format("skins/%s_logo.jpg", moduleName);
}

bool ovxModuleLogoExists(const wxString& moduleName)
{
    return wxFileExists(g_installationPath + "/" + ovxModuleLogoFile(moduleName));
}

ovxModuleSkinText ovxReadModuleSkinText(const wxString& moduleName, const wxString& defaultName,
                                        const wxString& defaultDescription)
{
    ovxModuleSkinText text;
    // The defaults go in first, so both early returns below still give usable texts; exists and
    // opened tell the caller which step failed.
    text.name = defaultName;
    text.description = defaultDescription;
    const wxString path = ovxModuleSkinIniPath(moduleName);
    text.exists = wxFileExists(path);
    if (!text.exists)
        return text;
    ovxTextFile file(path);
    if (!file.Open())
        return text;
    text.opened = true;
    text.name = file.getValue("Module name", defaultName);
    text.description = file.getValue("Description", defaultDescription);
    file.Close();
    return text;
}

wxString ovxWithTrademarkSigns(const wxString& text)
{
    wxString out = text;
    // The match is case-sensitive and covers every occurrence: "Fuzz(R)" gets the sign, "Fuzz(r)"
    // stays as it is.
    out.Replace("(R)", wxString(wxUniChar(0x00AE)));
    out.Replace("(C)", wxString(wxUniChar(0x00A9)));
    out.Replace("(TM)", wxString(wxUniChar(0x2122)));
    return out;
}
