/*
 * Decides what the menus can offer by asking for each thing a command needs at the moment of the
 * call, with nothing remembered. The user guide's availability comes from the same function that
 * yields its open command, so the two follow the same rules.
 */
#include "ovxLiveMenus.h"

#include "Sn_miscNativeAccess.h"
#include "ovxMidiMap.h"
#include "ovxPaths.h"

#include <wx/filefn.h>
#include <wx/mimetype.h>

#include <memory>

wxString ovxPdfOpenCommand(const wxString& path)
{
    // The manager hands over ownership of the file type, or null for an unknown extension.
    std::unique_ptr<wxFileType> type(wxTheMimeTypesManager->GetFileTypeFromExtension("pdf"));
    return type ? type->GetOpenCommand(path) : wxString();
}

wxString ovxUserGuidePath(const wxString& dataFolder)
{
    return ovxJoinPath(dataFolder, "userguide.pdf");
}

wxString ovxUserGuideCommand(const wxString& dataFolder, const ovxOpenCommandLookup& openCommand)
{
    const wxString path = ovxUserGuidePath(dataFolder);
    // An empty lookup is caught here because calling an empty std::function throws.
    if (path.empty() || !wxFileExists(path) || !openCommand)
        return wxString();
    return openCommand(path);
}

ovxMenuAvailability ovxLiveMenuAvailability(Sn_miscNativeAccess* engine, const wxString& dataFolder,
                                            const ovxOpenCommandLookup& openCommand)
{
    ovxMenuAvailability available;
    available.midiMap = static_cast<bool>(ovxGetMidiMapDialogFactory());
    available.about = engine && engine->getEditor();
    available.userGuide = !ovxUserGuideCommand(dataFolder, openCommand).empty();
    return available;
}
