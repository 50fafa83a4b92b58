#include "ovxPaths.h"

#include "ovxMessage.h"
#include "ovxPlatformPaths.h"
#include "ovxTrace.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

wxString g_programDir;
wxString g_installationKey;
wxString g_installationDir;
wxString g_installationPath;
wxString g_userDataDir;

namespace
{
bool isSeparator(wxUniChar c)
{
    return c == '/' || c == '\\';
}

bool endsWithSeparator(const wxString& path)
{
    return !path.empty() && isSeparator(path.Last());
}
} // namespace

wxString ovxGetProgramDir()
{
    wxString dir = ovxPlatformModuleFile();
    ovxStripFileName(dir);
    g_programDir = dir;
    return dir;
}

void ovxStripFileName(wxString& path)
{
    while (!path.empty())
    {
        const bool separator = isSeparator(path.Last());
        path.RemoveLast();
        if (separator)
            break;
    }
}

wxString ovxGetInstallationDir(const wxString& product, const wxString& maker)
{
    g_installationKey = wxString::Format("SOFTWARE\\%s\\%s", maker, product);

    const wxString fromEnvironment = ovxPlatformInstallationDirFromEnvironment();
    const wxString fromConfig = ovxPlatformInstallationDirFromConfig(product, maker);
    for (const wxString* recorded : {&fromEnvironment, &fromConfig})
    {
        if (!recorded->empty() && !wxDirExists(*recorded))
            trace(__FILE__, __LINE__, OVX_LOG_WARNING, "Recorded installation directory %s does not exist",
                  static_cast<const char*>(recorded->utf8_str()));
    }
    if (!fromEnvironment.empty() && wxDirExists(fromEnvironment))
        g_installationDir = fromEnvironment;
    else if (!fromConfig.empty() && wxDirExists(fromConfig))
        g_installationDir = fromConfig;
    else
    {
        // The build and the installed program both keep the data folder beside the executable.
        const wxString programDir = g_programDir.empty() ? ovxGetProgramDir() : g_programDir;
        const wxString besideProgram = ovxJoinPath(programDir, "data");
        if (!besideProgram.empty() && wxDirExists(besideProgram))
            g_installationDir = besideProgram;
        else if (!fromEnvironment.empty())
            g_installationDir = fromEnvironment;   // name what the user asked for in the message
        else if (!fromConfig.empty())
            g_installationDir = fromConfig;
    }
    trace(__FILE__, __LINE__, OVX_LOG_VERBOSE, "Installation directory: %s",
          static_cast<const char*>(g_installationDir.utf8_str()));

    if (g_installationDir.empty() || !wxDirExists(g_installationDir))
        ovxMessage(wxOK | wxICON_HAND, "Could not find directory \"%s\"\n%s may not be installed properly.",
                   static_cast<const char*>(g_installationDir.utf8_str()),
                   static_cast<const char*>(product.utf8_str()));
    return g_installationDir;
}

wxString ovxJoinPath(const wxString& base, const wxString& relative)
{
    if (base.empty())
        return wxString();
    wxString result = base;
    if (!relative.empty())
    {
        if (!isSeparator(relative[0]))
            result += '/';
        result += relative;
    }
    if (endsWithSeparator(result))
        result.RemoveLast();
    return result;
}

wxString ovxMakeInstallationPath(const wxString& relative)
{
    if (g_installationDir.empty())
        return wxString();
    g_installationPath = ovxJoinPath(g_installationDir, relative);
    return g_installationPath;
}

wxString ovxMakeProgramPath(const wxString& relative)
{
    return ovxJoinPath(g_programDir, relative);
}

wxString ovxGetUserDataDir(const wxString& subFolder)
{
    wxString dir = wxStandardPaths::Get().GetUserConfigDir();
    if (!endsWithSeparator(dir))
        dir += wxFileName::GetPathSeparator();
    dir += subFolder;
    if (endsWithSeparator(dir))
        dir.RemoveLast();
    g_userDataDir = dir;
    return dir;
}
