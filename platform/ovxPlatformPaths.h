#pragma once
// Where this platform keeps what the Windows build took from the module handle and the registry:
// the file of the running program or plug-in library, and the recorded installation folder.

#include <wx/string.h>

// The environment variable that names the installation folder ahead of any recorded value.
#define OVX_INSTALLATION_DIR_ENV "SONDERIX_INSTALLATION_DIR"
// The value name under which the installation folder is recorded.
#define OVX_INSTALLATION_DIR_VALUE "InstallationDir"

// Full file name of the module that holds this code: the executable when linked into a program,
// the shared library when linked into a plug-in (never the host's executable). Empty if unknown.
wxString ovxPlatformModuleFile();

// The folder an environment variable names, its bytes taken as the toolkit's file calls take a file
// name's, whatever locale the process runs in; empty when unset.
wxString ovxPlatformFolderFromEnvironment(const char* variable);

// The installation folder named by OVX_INSTALLATION_DIR_ENV; empty when unset.
wxString ovxPlatformInstallationDirFromEnvironment();

// The value "InstallationDir" of the per-user configuration of this maker and product; empty when
// there is none. Only reads: a missing configuration file is not created.
wxString ovxPlatformInstallationDirFromConfig(const wxString& product, const wxString& maker);

// Records the installation folder in that per-user configuration (what an installer does).
bool ovxPlatformRecordInstallationDir(const wxString& product, const wxString& maker, const wxString& dir);
