/*
 * Finds the user guide that fits the system's language and opens it with an installed opener or
 * the desktop's application. ovxOpenUserGuide runs the whole path: language name, suffix,
 * translated or plain file, then ovxOpenDocument, with a message box if the file is missing or
 * can't be opened. The installed opener is process-wide state without a lock.
 */
#include "ovxUserGuide.h"

#include "Sn_miscNativeAccess.h"

#include "ovxMessage.h"
#include "ovxPaths.h"
#include "ovxTrace.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/uilocale.h>
#include <wx/utils.h>

#include <cstdlib>

namespace
{
constexpr const char* kSource = "SonderixGen3/chainHeaderPanel";

ovxDocumentOpener& opener()
{
    static ovxDocumentOpener current;
    return current;
}
}  // namespace

wxString ovxUserGuideSuffix(const wxString& canonicalLanguage)
{
    // A prefix test, so "es", "es_ES" and "es_MX" all give the same suffix.
    if (canonicalLanguage.StartsWith("es"))
        return "_esp";
    if (canonicalLanguage.StartsWith("fr"))
        return "_fr";
    return wxString();
}

wxString ovxLocalisedUserGuidePath(const wxString& installationFolder, const wxString& fileName,
                          const wxString& canonicalLanguage)
{
    const wxString plain = installationFolder + "/" + fileName;
    const wxString suffix = ovxUserGuideSuffix(canonicalLanguage);
    if (suffix.empty())
        return plain;
    // SetName changes the base name and keeps folder and extension: "userguide.pdf" with "_fr"
    // becomes "userguide_fr.pdf".
    wxFileName translated(plain);
    translated.SetName(translated.GetName() + suffix);
    return wxFileExists(translated.GetFullPath()) ? translated.GetFullPath() : plain;
}

wxString ovxSystemLanguageName()
{
    // Asked without installing a locale: a constructed locale would change the whole process's.
    const wxString name = wxUILocale::GetCurrent().GetName();
    // "C" and "POSIX" name no language, so the system's language setting is asked instead.
    if (!name.empty() && name != "C" && name != "POSIX")
        return name;
    const int language = wxLocale::GetSystemLanguage();
    const wxLanguageInfo* info = wxLocale::GetLanguageInfo(language);
    // An unknown language gives an empty name, which leads to the plain guide.
    return info ? info->CanonicalName : wxString();
}

ovxDocumentOpener ovxSetDocumentOpener(ovxDocumentOpener replacement)
{
    // The previous opener goes back to the caller so that it can be restored; installing an empty
    // one brings back the default behaviour.
    ovxDocumentOpener previous = std::move(opener());
    opener() = std::move(replacement);
    return previous;
}

bool ovxOpenDocument(const wxString& path)
{
    if (opener())
        return opener()(path);
    // The variable's presence counts, not its value; an installed opener has already taken
    // precedence.
    if (std::getenv("SONDERIX_NONINTERACTIVE"))
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Would open %s", static_cast<const char*>(path.utf8_str()));
        return true;
    }
    return wxLaunchDefaultApplication(path);
}

void ovxOpenUserGuide(Sn_miscNativeAccess* engine, const wxString& topic)
{
    const wxString name = engine ? engine->getUserGuideFileName() : wxString("userguide.pdf");
    const wxString language = ovxSystemLanguageName();
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Canonical language code is %s", static_cast<const char*>(language.utf8_str()));
    const wxString path = ovxLocalisedUserGuidePath(g_installationPath, name, language);
    trace(kSource, __LINE__, OVX_LOG_STATUS, "Opening the user guide %s (%s)", static_cast<const char*>(path.utf8_str()),
          static_cast<const char*>(topic.utf8_str()));
    // The file is tested first, so a missing guide never reaches the opener and ends in the same
    // message.
    if (!wxFileExists(path) || !ovxOpenDocument(path))
    {
        const wxString text = "Could not open the help file: " + name + "\n\nPlease install an appropriate reader.";
        // The text is passed as an argument, not as the format, so a percent sign in the file name
        // is shown as it is.
        ovxMessage(wxOK, "%s", static_cast<const char*>(text.utf8_str()));
    }
}
