#include "ovxPaths.h"

#include "ovxFile.h"
#include "ovxMessage.h"
#include "ovxPlatformPaths.h"
#include "ovxTrace.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <filesystem>
#include <memory>
#include <mutex>

wxString g_programDir;
wxString g_installationKey;
wxString g_installationDir;
wxString g_installationPath;
wxString g_userDataDir;

namespace
{
// The factory folder a test gave instead of the one beside the program; null: none given.
std::unique_ptr<wxString> g_factoryFolderForTests;
}  // namespace

void ovxSetFactoryFolderForTests(const wxString* folder)
{
    g_factoryFolderForTests = folder ? std::make_unique<wxString>(*folder) : nullptr;
}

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

// The folders are process-wide texts that every instance and every thread reads; each instance's
// start-up sets them again, to what they hold by then: a text that does not change is not written,
// so a reader on another thread never meets it mid-assignment.
void keep(wxString& global, const wxString& value)
{
    if (global != value)
        global = value;
}
} // namespace

wxString ovxGetProgramDir()
{
    wxString dir = ovxPlatformModuleFile();
    ovxStripFileName(dir);
    keep(g_programDir, dir);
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

wxString ovxPerUserDataFolder(const wxString& product, const wxString& maker)
{
    wxString base = ovxPlatformFolderFromEnvironment("XDG_DATA_HOME");
    if (!base.StartsWith("/"))
    {
        const wxString home = wxGetHomeDir();
        if (home.empty() || !home.StartsWith("/"))
            return wxString();
        base = ovxJoinPath(home, ".local/share");
    }
    return ovxJoinPath(ovxJoinPath(base, maker), product);
}

ovxDataFolderChoice ovxChooseDataFolder(const ovxDataFolderCandidates& candidates, const wxString& product)
{
    ovxDataFolderChoice choice;
    wxString report;
    auto note = [&report](const wxString& line) { report += line + "\n"; };
    auto quoted = [](const wxString& folder) { return "\"" + folder + "\""; };

    if (!candidates.fromEnvironment.empty())
    {
        if (wxDirExists(candidates.fromEnvironment))
        {
            choice.folder = candidates.fromEnvironment;
            return choice;
        }
        note(wxString::Format("%s names %s, which is not an existing folder.", OVX_INSTALLATION_DIR_ENV,
                              quoted(candidates.fromEnvironment)));
    }
    if (!candidates.fromConfig.empty())
    {
        if (wxDirExists(candidates.fromConfig))
            choice.folder = candidates.fromConfig;
        else
            trace(__FILE__, __LINE__, OVX_LOG_WARNING, "Recorded installation directory %s does not exist",
                  static_cast<const char*>(candidates.fromConfig.utf8_str()));
    }
    // The default and the per-user folder are ours to create; a folder named from outside is not.
    for (const wxString* folder : {&candidates.besideProgram, &candidates.perUser})
    {
        if (!choice.folder.empty() || folder->empty())
            continue;
        if (wxDirExists(*folder))
        {
            choice.folder = *folder;
            continue;
        }
        bool made = false;
        if (!wxFileExists(*folder))
        {
            wxLogNull quiet;   // the failure goes into the one box below, not a toolkit box of its own
            made = wxFileName::Mkdir(*folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        }
        if (made)
        {
            trace(__FILE__, __LINE__, OVX_LOG_STATUS, "Created the data folder %s",
                  static_cast<const char*>(folder->utf8_str()));
            choice.folder = *folder;
            continue;
        }
        note(wxString::Format("Could not create the data folder %s.", quoted(*folder)));
    }
    if (!report.empty())
    {
        if (choice.folder.empty())
            note(wxString::Format("%s runs without a data folder: settings, snapshot and log are not kept.", product));
        else
            note(wxString::Format("Using the data folder %s.", quoted(choice.folder)));
        report.RemoveLast();
    }
    choice.report = report;
    return choice;
}

wxString ovxGetInstallationDir(const wxString& product, const wxString& maker)
{
    keep(g_installationKey, wxString::Format("SOFTWARE\\%s\\%s", maker, product));

    ovxDataFolderCandidates candidates;
    candidates.fromEnvironment = ovxPlatformInstallationDirFromEnvironment();
    candidates.fromConfig = ovxPlatformInstallationDirFromConfig(product, maker);
    // The build and the installed program both keep the data folder beside the executable.
    const wxString programDir = g_programDir.empty() ? ovxGetProgramDir() : g_programDir;
    candidates.besideProgram = ovxJoinPath(programDir, "data");
    candidates.perUser = ovxPerUserDataFolder(product, maker);

    const ovxDataFolderChoice choice = ovxChooseDataFolder(candidates, product);
    keep(g_installationDir, choice.folder);
    if (!choice.folder.empty())
        ovxProvideFactoryContent(choice.folder, g_factoryFolderForTests ? *g_factoryFolderForTests : candidates.besideProgram);
    trace(__FILE__, __LINE__, OVX_LOG_VERBOSE, "Installation directory: %s",
          static_cast<const char*>(g_installationDir.utf8_str()));
    if (!choice.report.empty())
        ovxMessage(wxOK | wxICON_WARNING, "%s", static_cast<const char*>(choice.report.utf8_str()));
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
    const wxString path = ovxJoinPath(g_installationDir, relative);
    keep(g_installationPath, path);
    return path;
}

wxString ovxSetUpDataFolder(const wxString& product, const wxString& maker)
{
    // Instances made on several host threads at once: one at a time, so that the first one's
    // folders (and the factory content it copies into a new data folder) are whole before the next
    // looks. Recursive: a box shown here on the GUI thread runs events that may make another.
    static std::recursive_mutex lock;
    std::lock_guard<std::recursive_mutex> guard(lock);
    ovxGetProgramDir();
    ovxGetInstallationDir(product, maker);
    ovxMakeInstallationPath("");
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

const std::vector<wxString>& ovxFactoryContent()
{
    static const std::vector<wxString> entries = {"skins", "impulses", "reverbs", "speakers", "banks", "userguide.pdf"};
    return entries;
}

std::vector<wxString> ovxProvideFactoryContent(const wxString& dataFolder, const wxString& factoryFolder)
{
    namespace fs = std::filesystem;
    std::vector<wxString> copied;
    const fs::path data(ovxNativeFileName(dataFolder)), factory(ovxNativeFileName(factoryFolder));
    std::error_code ec;
    if (dataFolder.empty() || factoryFolder.empty() || !fs::is_directory(factory, ec) || fs::equivalent(data, factory, ec))
        return copied;
    for (const wxString& name : ovxFactoryContent())
    {
        const fs::path from = factory / ovxNativeFileName(name), to = data / ovxNativeFileName(name);
        if (!fs::exists(from, ec) || fs::exists(fs::symlink_status(to, ec)))
            continue;
        // Copied under a temporary name and put in place whole, so an interrupted copy never looks
        // like content that is there.
        const fs::path partial = data / (ovxNativeFileName(name) + ".partial");
        fs::remove_all(partial, ec);
        // Copied, never linked: whatever is written into the data folder stays the user's.
        fs::copy(from, partial, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (!ec)
            fs::rename(partial, to, ec);
        if (ec)
        {
            trace(__FILE__, __LINE__, OVX_LOG_ERROR, "Could not copy %s into the data folder %s: %s",
                  static_cast<const char*>(from.string().c_str()), static_cast<const char*>(dataFolder.utf8_str()),
                  ec.message().c_str());
            std::error_code ignored;
            fs::remove_all(partial, ignored);
            continue;
        }
        trace(__FILE__, __LINE__, OVX_LOG_STATUS, "Copied the factory content %s into the data folder %s",
              static_cast<const char*>(name.utf8_str()), static_cast<const char*>(dataFolder.utf8_str()));
        copied.push_back(name);
    }
    return copied;
}

