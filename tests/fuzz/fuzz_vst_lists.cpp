// The hosted plug-in list files, "vst_plugins.ini" and "vst_paths.ini", as the plug-in manager
// reads them.
//
// Promises checked: a list read and written reads back with the same ids, paths, enabled marks
// and checksum, and with its names as the list stores them (control characters as blanks, no
// blanks at the ends); search folders read and written read back exactly, at most 16 of them.

#include "ovxFuzzSupport.h"

#include "ovxVSTPluginList.h"

namespace
{
std::string storedName(const std::string& name)
{
    std::string clean = ovxVSTPluginList::cleanName(name);
    const size_t first = clean.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return clean.substr(first, clean.find_last_not_of(' ') - first + 1);
}

void pluginList(const std::string& path)
{
    ovxVSTPluginList list;
    int version = 0;
    if (!list.loadPluginList(path, &version))
        return;
    OVX_FUZZ_CHECK(list.savePluginList(path));
    ovxVSTPluginList again;
    OVX_FUZZ_CHECK(again.loadPluginList(path, &version));
    OVX_FUZZ_CHECK(version == ovxVSTPluginList::kListVersion);
    OVX_FUZZ_CHECK(again.m_iStoredCrc == list.m_iStoredCrc);
    OVX_FUZZ_CHECK(again.m_plugins.size() == list.m_plugins.size());
    for (size_t i = 0; i < list.m_plugins.size(); ++i)
    {
        const ovxVSTPluginEntry& before = list.m_plugins[i];
        const ovxVSTPluginEntry& after = again.m_plugins[i];
        OVX_FUZZ_CHECK(after.id == before.id);
        OVX_FUZZ_CHECK(after.path == before.path);
        OVX_FUZZ_CHECK(after.enabled == before.enabled);
        OVX_FUZZ_CHECK(after.name == storedName(before.name));
    }
    // Lookups by id never hand out a marked entry's path.
    for (const ovxVSTPluginEntry& entry : again.m_plugins)
        if (entry.id == 0 || entry.id == OVX_VST_ID_CRASHED || entry.id == OVX_VST_ID_NOT_LOADABLE)
            OVX_FUZZ_CHECK(again.getPathForId(entry.id).empty());
}

void pathsFile(const std::string& path)
{
    ovxVSTPluginList list;
    if (!list.loadPaths(path))
        return;
    OVX_FUZZ_CHECK(list.m_searchPaths.size() <= static_cast<size_t>(ovxVSTPluginList::kMaxSearchPaths));
    OVX_FUZZ_CHECK(list.savePaths(path));
    ovxVSTPluginList again;
    OVX_FUZZ_CHECK(again.loadPaths(path));
    OVX_FUZZ_CHECK(again.m_searchPaths == list.m_searchPaths);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ovxFuzzPlace& fuzz = ovxFuzzPlace::get();
    pluginList(std::string(fuzz.write("vst_plugins.ini", data, size).utf8_str()));
    pathsFile(std::string(fuzz.write("vst_paths.ini", data, size).utf8_str()));
    return 0;
}
