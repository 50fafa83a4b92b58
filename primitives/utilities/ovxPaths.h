#pragma once
// The installation folder, the program folder and the joins that every data file name is built
// from. The strings are set once by the engine factory on the thread that creates the first
// engine; afterwards every thread reads them without a lock because they no longer change.

#include <wx/string.h>

#include <vector>

extern wxString g_programDir;        // folder of the running program or plug-in library
extern wxString g_installationKey;   // key path of the last installation lookup
extern wxString g_installationDir;   // the installation folder as recorded (maybe with a trailing separator)
extern wxString g_installationPath;  // the last join over the installation folder; after start-up the folder itself
extern wxString g_userDataDir;       // the last user-data folder asked for

// Folder of the running module (program or plug-in library); stored in g_programDir.
wxString ovxGetProgramDir();

// Removes the last path component and the separator ('/' or '\\') in front of it, in place.
void ovxStripFileName(wxString& path);

// Looks the installation folder up: the environment variable SONDERIX_INSTALLATION_DIR, then the
// value "InstallationDir" of the per-user configuration of maker and product, then the folder
// "data" beside the running module, created when it is missing, then the per-user data folder
// (ovxPerUserDataFolder), created when it is missing. The first usable one wins; a variable that
// names no folder, and every folder that could not be created, is told to the user in one box
// that names the folder in use. Empty when no folder could be had: then nothing may be written.
// A folder other than the one beside the program is given the factory content it lacks from
// there (ovxProvideFactoryContent). Stored in g_installationDir.
wxString ovxGetInstallationDir(const wxString& product, const wxString& maker);

// The candidates of the lookup above and its outcome, without the message box (for tests).
struct ovxDataFolderCandidates
{
    wxString fromEnvironment;   // SONDERIX_INSTALLATION_DIR; empty when unset
    wxString fromConfig;        // the recorded "InstallationDir"; empty when none
    wxString besideProgram;     // the default: "data" beside the running module
    wxString perUser;           // the fallback when the default cannot be created
};
struct ovxDataFolderChoice
{
    wxString folder;   // the folder to use; empty when none could be had
    wxString report;   // what the user must be told; empty when nothing went wrong
};
// Creates the default or the per-user folder when needed (nothing else is created).
ovxDataFolderChoice ovxChooseDataFolder(const ovxDataFolderCandidates& candidates, const wxString& product);

// What the program brings in the "data" folder beside itself for every data folder: the skin, the
// impulse responses, the reverbs, the speaker models, the factory banks and the user guide. The
// data folder belongs to the user; this content belongs to the program.
const std::vector<wxString>& ovxFactoryContent();
// Fills a data folder with the factory content it lacks, copied from the factory folder (the
// "data" folder beside the program): each entry the data folder does not have is copied whole; an
// entry it has, and every file of the user, is left as it is. Nothing when both are one folder.
// Answers the entries copied; a failed copy is traced and leaves what was copied.
std::vector<wxString> ovxProvideFactoryContent(const wxString& dataFolder, const wxString& factoryFolder);
// Where ovxGetInstallationDir takes the factory content from instead of the folder beside the
// program (tests whose scratch data folders must stay bare give an empty string); null restores it.
void ovxSetFactoryFolderForTests(const wxString* folder);

// "$XDG_DATA_HOME/<maker>/<product>", or "~/.local/share/<maker>/<product>" when that variable is
// unset or not absolute; empty without a home folder.
wxString ovxPerUserDataFolder(const wxString& product, const wxString& maker);

// Joins base and relative: a relative path beginning with a separator is appended as it is,
// otherwise after a '/'; one trailing separator of the result is removed. Empty base gives "".
wxString ovxJoinPath(const wxString& base, const wxString& relative);

// g_installationDir joined with `relative`; stored in g_installationPath (unless empty).
wxString ovxMakeInstallationPath(const wxString& relative);
// An instance's start-up of the folders: ovxGetProgramDir, ovxGetInstallationDir and
// ovxMakeInstallationPath(""), one thread at a time. Answers the data folder (g_installationPath).
wxString ovxSetUpDataFolder(const wxString& product, const wxString& maker);
// g_programDir joined with `relative`; g_installationPath is left alone.
wxString ovxMakeProgramPath(const wxString& relative);

// The user's configuration folder with `subFolder` appended; stored in g_userDataDir.
wxString ovxGetUserDataDir(const wxString& subFolder);
