// What the vsthost module tests share: our own test plug-ins and Debian's plug-ins named in the
// plug-in list of a rig's installation folder, preset blocks naming a plug-in, the module as its
// panel sees it, and the chain through a program chunk and a bank.
#pragma once

#include "ovxDspInstances.h"
#include "ovxModuleTestRig.h"
#include "ovxTestSignals.h"
#include "ovxVSTPluginList.h"
#include "vsthost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vsthost_test
{
template <typename T>
using Module = ovxcModuleCore<T, ovxQualityMode<T>>;
template <typename T>
using Rig = ovxModuleRig<T, ovxQualityMode<T>>;
// A typed suite over both engines' sample types (each test file names its own).
template <typename T>
class BothEngines : public ::testing::Test
{
};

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

// A module of the rig, not in its chain, with our gain plug-in loaded by the id its block names.
template <typename T>
std::unique_ptr<Module<T>> moduleWithGain(Rig<T>& rig)
{
    listGainPlugin();
    auto module = rig.create("vsthost");
    loadBlock(*module, blockFor(kGainId, "Test Gain"));
    EXPECT_TRUE(access(*module).isPluginLoaded());
    return module;
}

// Lists a library of another maker under its id and name, as a scan would.
inline std::int32_t listLibrary(const char* path, std::string* name = nullptr)
{
    EXPECT_TRUE(std::filesystem::exists(path)) << path << " is missing: run tools/setup.sh";
    std::int32_t id = 0;
    std::string found;
    EXPECT_TRUE(ovxVSThost::queryFileTry(path, id, found));
    writePluginList({{found, path, id, true}});
    if (name)
        *name = found;
    return id;
}

// The index of a parameter by its name; -1 when there is none.
inline int parameterIndex(vsthostAccess& host, const std::string& name)
{
    for (int i = 0; i < host.parameterCount(); ++i)
        if (host.parameterName(i) == name)
            return i;
    return -1;
}

// The module in the rig's chain with the library loaded by the id the list gives it.
template <typename T>
Module<T>* insertWithLibrary(Rig<T>& rig, const char* path)
{
    std::string name;
    const std::int32_t id = listLibrary(path, &name);
    Module<T>* module = rig.insert("vsthost");
    loadBlock(*module, blockFor(id, name));
    rig.engine.finishRamps();
    EXPECT_TRUE(access(*module).isPluginLoaded()) << access(*module).loadError();
    EXPECT_EQ(access(*module).pluginID(), id);
    return module;
}

// The rig's chain (one vsthost module) through a program chunk and through a bank of our own, each
// loaded into an empty chain again; `check` sees the module that came back each way.
template <typename T>
void reloadThroughChunkAndBank(Rig<T>& rig, const std::function<void(Module<T>& back)>& check)
{
    const ovxBytes chunk = rig.programChunk();
    const int program = rig.engine.saveProgramToBank("Effects", 65, "Hosted", -1);
    ASSERT_GE(program, 0);
    for (int through = 0; through < 2; ++through)
    {
        const char* way = through == 0 ? "through the program chunk" : "through the bank";
        SCOPED_TRACE(way);
        ASSERT_TRUE(rig.engine.loadEmptyPreset());
        if (through == 0)
            ASSERT_TRUE(rig.engine.setPreset(chunk.data(), static_cast<int>(chunk.size()), false));
        else
        {
            ASSERT_TRUE(rig.engine.selectBank(65));
            ASSERT_TRUE(rig.engine.loadProgram(program));
        }
        ASSERT_EQ(rig.engine.getModuleCount(), 1);
        check(*rig.engine.modules().back());
    }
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
