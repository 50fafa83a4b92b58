// What the vsthost module tests share: our own test plug-ins and Debian's zam-plugins named in the
// plug-in list of a rig's installation folder, preset blocks naming a plug-in, and the module as
// its panel sees it.
#pragma once

#include "ovxDspInstances.h"
#include "ovxModuleTestRig.h"
#include "ovxTestSignals.h"
#include "ovxVSTPluginList.h"
#include "vsthost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace vsthost_test
{
template <typename T>
using Module = ovxcModuleCore<T, ovxQualityMode<T>>;
template <typename T>
using Rig = ovxModuleRig<T, ovxQualityMode<T>>;

// A library of ours (tests/primitives/ovxVSThost/ovxTestPlugin.cpp): "gain" halves its input.
inline std::string testPlugin(const char* kind)
{
    return std::string(OVX_TEST_PLUGIN_DIR) + "/" + kind + ".so";
}

// The unique id of one of our test plug-ins by its kind number (1 gain, 4 liar, 5 garbage, 6 nan).
inline std::int32_t testPluginId(int kind)
{
    return ovxFourCharCode("OvGn") + kind;
}
inline const std::int32_t kGainId = testPluginId(1);

// Writes the plug-in list of the current installation folder (the rig's).
inline void writePluginList(const std::vector<ovxVSTPluginEntry>& entries)
{
    ovxVSTPluginList list;
    list.m_plugins = entries;
    ASSERT_FALSE(ovxVSTPluginList::pluginListFile().empty());
    ASSERT_TRUE(list.savePluginList(ovxVSTPluginList::pluginListFile()));
}

inline void listGainPlugin()
{
    writePluginList({{"Test Gain", testPlugin("gain"), kGainId, true}});
}

// A preset block naming a plug-in, with a state and levels.
inline ovxBytes blockFor(std::int32_t id, const std::string& name, const std::vector<std::uint8_t>& state = {},
                         int paramCount = 0, int compressed = 0, float inputDb = 0.0f, float outputDb = 0.0f)
{
    VSTHOST_PRESET b{};
    b.pluginID = id;
    vsthostAccess::storeName(b.pluginName, name);
    b.dataSize = static_cast<std::int32_t>(state.size());
    b.paramCount = paramCount;
    if (!state.empty())
        std::memcpy(b.data, state.data(), std::min<std::size_t>(state.size(), sizeof b.data));
    b.compressed = compressed;
    b.inputLevel = inputDb;
    b.outputLevel = outputDb;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&b);
    return ovxBytes(bytes, bytes + sizeof b);
}

inline std::vector<std::uint8_t> bytesOf(const char* text, std::size_t size)
{
    return std::vector<std::uint8_t>(text, text + size);
}

// Hands a module a block the way a preset reader does, and prepares it.
template <typename T>
void loadBlock(Module<T>& module, const ovxBytes& block)
{
    module.unprepare();
    ASSERT_TRUE(module.setPresetBlock(block.data(), static_cast<int>(block.size())));
    module.prepare();
}

template <typename T>
vsthostAccess& access(Module<T>& module)
{
    return dynamic_cast<vsthostAccess&>(module);
}

// The root mean square of samples [from, to).
template <typename S>
double rms(const std::vector<S>& s, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(s[i]) * static_cast<double>(s[i]);
    return std::sqrt(sum / static_cast<double>(to - from));
}
}  // namespace vsthost_test
