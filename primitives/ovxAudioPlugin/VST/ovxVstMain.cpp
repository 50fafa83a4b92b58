// The plug-in library's entry: the host calls VSTPluginMain (or, older hosts, main) with its
// callback once per plug-in instance it wants, and owns the instance through the returned record.

#include "ovxTrace.h"
#include "ovxVSTWrapper.h"
#include "ovxVstToolkit.h"

#include <new>

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host)
{
    if (!host)
        return nullptr;
    // A host that does not even answer its version cannot run an instance.
    if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    // The first instance starts the toolkit, here and not at load, outside the loader's lock.
    if (!ovxVstToolkit::start())
        return nullptr;
    try
    {
        return (new ovxVSTWrapper(host))->getAeffect();
    }
    catch (const std::exception& e)
    {
        trace(__FILE__, __LINE__, OVX_LOG_BUG, "No plug-in instance: %s", e.what());
    }
    catch (...)
    {
        trace(__FILE__, __LINE__, OVX_LOG_BUG, "No plug-in instance");
    }
    return nullptr;
}

// The same function under the entry name of older hosts.
extern "C" __attribute__((visibility("default"), alias("VSTPluginMain"))) AEffect* ovxVstMainEntry(
    audioMasterCallback host) __asm__("main");
