// The scripted plug-in library (ovxFuzzScriptedPlugin.cpp) as the targets that host it open it:
// once, kept open, so that the host's loads and unloads find the same library and the input
// reaches it. The target is built with OVX_FUZZ_SCRIPTED_PLUGIN, the library's path.
#pragma once

#include "ovxFuzzHostedScript.h"
#include "ovxFuzzSupport.h"

#include <dlfcn.h>

class ovxFuzzScriptedLibrary
{
public:
    static ovxFuzzScriptedLibrary& get()
    {
        static ovxFuzzScriptedLibrary library;
        return library;
    }
    void use(ovxFuzzSessionReader* script) { m_use(script); }

private:
    ovxFuzzScriptedLibrary()
    {
        m_handle = dlopen(OVX_FUZZ_SCRIPTED_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        OVX_FUZZ_CHECK(m_handle != nullptr);
        m_use = reinterpret_cast<void (*)(ovxFuzzSessionReader*)>(dlsym(m_handle, "ovxFuzzScriptedPluginUse"));
        OVX_FUZZ_CHECK(m_use != nullptr);
    }
    void* m_handle = nullptr;
    void (*m_use)(ovxFuzzSessionReader*) = nullptr;
};
