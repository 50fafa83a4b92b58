#pragma once
// A module's skin ini file "<data folder>/skins/<module>.ini": its display name ("Module name") and
// description ("Description"), read by the module chooser and the documentation generator, and the
// logo "skins/<module>_logo.jpg" beside it.

#include <wx/string.h>

struct ovxModuleSkinText
{
    bool exists = false;   // the ini file is there
    bool opened = false;   // and could be read
    wxString name;         // the defaults when a key is missing or the file cannot be read
    wxString description;
};

// The ini file's full path.
wxString ovxModuleSkinIniPath(const wxString& moduleName);
// The logo's path relative to the data folder, and whether the file exists.
wxString ovxModuleLogoFile(const wxString& moduleName);
bool ovxModuleLogoExists(const wxString& moduleName);
// Reads the two keys (exact, case included; the first line of a key with a value wins).
ovxModuleSkinText ovxReadModuleSkinText(const wxString& moduleName, const wxString& defaultName,
                                        const wxString& defaultDescription);
// "(R)", "(C)" and "(TM)" as the registered, copyright and trade mark signs.
wxString ovxWithTrademarkSigns(const wxString& text);
