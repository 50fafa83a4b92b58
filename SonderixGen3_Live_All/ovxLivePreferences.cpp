/*
 * Points the preferences store at its file, loads it and passes the load result back to the
 * caller, warning the user on the way when the file was damaged or had a foreign header.
 */
#include "ovxLivePreferences.h"

#include "ovxMessage.h"
#include "ovxPaths.h"
#include "ovxTrace.h"

#include <wx/filefn.h>
#include <wx/filename.h>

ovxPrefLoadResult ovxOpenLivePreferences(ovxPref& preferences, const wxString& dataFolder)
{
    OVX_SCOPE("MyApp::openPreferences");
    const wxString path = ovxJoinPath(dataFolder, "preferences.dat");
    preferences.setFile(path);
    const ovxPrefLoadResult result = preferences.loadWithResult();
    // Other results, whatever they are, go back without a message.
    if (result != ovxPrefLoadResult::Damaged && result != ovxPrefLoadResult::ForeignHeader)
        return result;
    wxString text = wxString::Format(
        "The preferences file \"%s\" was damaged: the preferences that could not be read were reset to their "
        "defaults.",
        path);
    // An empty file has nothing worth keeping.
    if (wxFileName::GetSize(path) != 0)
        text += wxString::Format("\nA copy of the damaged file is kept as \"%s\".", ovxPref::keptAsideName(path));
    // The text goes in as an argument, so a percent sign in the path is not read as a format.
    ovxMessage(wxOK | wxICON_WARNING, "%s", static_cast<const char*>(text.utf8_str()));
    return result;
}
