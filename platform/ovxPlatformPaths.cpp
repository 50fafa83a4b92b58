#include "ovxPlatformPaths.h"

#include <wx/fileconf.h>
#include <wx/utils.h>

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace
{
wxString fromNative(const char* text)
{
    return text ? wxString(text, *wxConvFileName) : wxString();
}

// The address asked about: a function of internal linkage, which no other loaded object can
// interpose, so the answer names the object this code was linked into.
void moduleAnchor() {}

wxString executableFile()
{
    char buffer[PATH_MAX + 1] = {};
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    return n > 0 ? fromNative(buffer) : wxString();
}
} // namespace

wxString ovxPlatformModuleFile()
{
    // Ask the dynamic linker which loaded object holds this very function: inside a plug-in that
    // is our shared library, inside a program the main executable (whose link map has no name).
    Dl_info info{};
    link_map* map = nullptr;
    if (::dladdr1(reinterpret_cast<void*>(&moduleAnchor), &info, reinterpret_cast<void**>(&map),
                  RTLD_DL_LINKMAP) != 0
        && map && map->l_name && map->l_name[0] != 0)
    {
        if (char* real = ::realpath(map->l_name, nullptr))
        {
            const wxString file = fromNative(real);
            std::free(real);
            return file;
        }
        return fromNative(map->l_name);
    }
    return executableFile();
}

wxString ovxPlatformFolderFromEnvironment(const char* variable)
{
    // Not through the C library's conversion: in the C locale, where the standalone host runs, that
    // takes no letter beyond ASCII, and a folder named with one would come out empty.
    return fromNative(std::getenv(variable));
}

wxString ovxPlatformInstallationDirFromEnvironment()
{
    return ovxPlatformFolderFromEnvironment(OVX_INSTALLATION_DIR_ENV);
}

wxString ovxPlatformInstallationDirFromConfig(const wxString& product, const wxString& maker)
{
    // Without a local file wxFileConfig reads nothing; as nothing is changed, nothing is written.
    wxFileConfig config(product, maker, wxString(), wxString(), wxCONFIG_USE_LOCAL_FILE);
    config.SetExpandEnvVars(false);   // a folder name is taken as written
    wxString value;
    if (!config.Read(OVX_INSTALLATION_DIR_VALUE, &value))
        return wxString();
    return value;
}

bool ovxPlatformRecordInstallationDir(const wxString& product, const wxString& maker, const wxString& dir)
{
    wxFileConfig config(product, maker, wxString(), wxString(), wxCONFIG_USE_LOCAL_FILE);
    return config.Write(OVX_INSTALLATION_DIR_VALUE, dir) && config.Flush();
}
