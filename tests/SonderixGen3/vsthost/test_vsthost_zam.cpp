// Real plug-ins of another maker in the module: Debian's zam-plugins (tools/setup.sh installs
// them). An equaliser's master gain measured in both engines against the level its own display
// shows, and its parameter state through a program chunk and a bank of our own; a reverb's tail.

#include "vsthost_test_support.h"

#include <filesystem>

using namespace vsthost_test;

namespace
{
const char* const kEqualiser = "/usr/lib/vst/ZamEQ2-vst.so";
const char* const kReverb = "/usr/lib/vst/ZamVerb-vst.so";

// Lists a library of the package under its id and name, as a scan would.
std::int32_t listLibrary(const char* path, std::string* name = nullptr)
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
int parameterIndex(vsthostAccess& host, const std::string& name)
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

template <typename T>
class VstHostZam : public ::testing::Test
{
};
TYPED_TEST_SUITE(VstHostZam, ovxSampleTypes);

TYPED_TEST(VstHostZam, AnEqualisersMasterGainIsWhatItsDisplaySays)
{
    using T = TypeParam;
    Rig<T> rig;
    Module<T>* module = insertWithLibrary(rig, kEqualiser);
    vsthostAccess& host = access(*module);
    ASSERT_TRUE(host.isPluginLoaded());
    const int master = parameterIndex(host, "Master Gain");
    ASSERT_GE(master, 0);
    const std::vector<double> tone = ovxTestSignals::sine(1000.0, 0.25, 48000.0, 96 * 256);
    for (float value : {0.5f, 0.7f, 0.3f})
    {
        host.setParameterValue(master, value);
        const double shownDb = std::stod(host.parameterDisplay(master));
        SCOPED_TRACE(testing::Message() << "value " << value << " shows " << shownDb << " dB");
        const auto out = rig.play(tone, tone, 256);
        const double measuredDb = 20.0 * std::log10(rms(out[0], 12000, 24000) / rms(tone, 12000, 24000));
        EXPECT_NEAR(measuredDb, shownDb, 0.1);
        EXPECT_NEAR(rms(out[1], 12000, 24000), rms(out[0], 12000, 24000), 1e-4);
    }
}

TYPED_TEST(VstHostZam, ItsParameterStateRoundTripsThroughAProgramChunkAndABank)
{
    using T = TypeParam;
    Rig<T> rig;
    Module<T>* module = insertWithLibrary(rig, kEqualiser);
    vsthostAccess& host = access(*module);
    ASSERT_TRUE(host.isPluginLoaded());
    const std::int32_t id = host.pluginID();
    const std::string name = host.pluginName();
    const int master = parameterIndex(host, "Master Gain");
    ASSERT_GE(master, 0);
    host.setParameterValue(master, 0.625f);
    const std::string shown = host.parameterDisplay(master);
    const ovxBytes saved = ovxPresetBlockOf(*module);
    EXPECT_EQ(ovxIntAt(saved, 0), id);
    EXPECT_EQ(vsthostAccess::storedName(host.presetBlock()), name);
    const int count = ovxIntAt(saved, 72);
    if (count > 0)
    {
        // No chunk of its own: its parameter values, in order.
        EXPECT_EQ(count, host.parameterCount());
        EXPECT_EQ(ovxIntAt(saved, 68), 4 * count);
        EXPECT_EQ(ovxFloatAt(saved, 76 + 4 * static_cast<std::size_t>(master)), 0.625f);
    }
    else
        EXPECT_GT(ovxIntAt(saved, 68), 0) << "its chunk";

    const ovxBytes chunk = rig.programChunk();
    const int program = rig.engine.saveProgramToBank("Effects", 65, "Equaliser", -1);
    ASSERT_GE(program, 0);
    for (int way = 0; way < 2; ++way)
    {
        SCOPED_TRACE(way == 0 ? "through the program chunk" : "through the bank");
        ASSERT_TRUE(rig.engine.loadEmptyPreset());
        if (way == 0)
            ASSERT_TRUE(rig.engine.setPreset(chunk.data(), static_cast<int>(chunk.size()), false));
        else
        {
            ASSERT_TRUE(rig.engine.selectBank(65));
            ASSERT_TRUE(rig.engine.loadProgram(program));
        }
        ASSERT_EQ(rig.engine.getModuleCount(), 1);
        vsthostAccess& back = access(*rig.engine.modules().back());
        ASSERT_TRUE(back.isPluginLoaded());
        EXPECT_EQ(back.parameterValue(master), 0.625f);
        EXPECT_EQ(back.parameterDisplay(master), shown);
        EXPECT_EQ(ovxPresetBlockOf(*rig.engine.modules().back()), saved);
    }
}

TYPED_TEST(VstHostZam, AReverbLeavesATailInTheChain)
{
    using T = TypeParam;
    Rig<T> rig;
    Module<T>* module = insertWithLibrary(rig, kReverb);
    ASSERT_TRUE(access(*module).isPluginLoaded());
    // The burst comes once the module's fade-in after its prepare (100 ms) is over.
    constexpr std::size_t start = 47 * 256;
    std::vector<double> burst(start + 188 * 256, 0.0);
    for (std::size_t i = start; i < start + 480; ++i)
        burst[i] = 0.5 * std::sin(0.3 * static_cast<double>(i));
    // This reverb allocates in its own processing (the gain and equaliser tests hold the module to
    // no allocation): the checker is left out here.
    const auto out = rig.play(burst, burst, 256, false);
    // 50 to 500 ms after a 10 ms burst a dry path is silent; a reverb is not.
    EXPECT_GT(rms(out[0], start + 2400, start + 24000), 1e-4);
    for (const auto& channel : out)
        for (float s : channel)
            ASSERT_TRUE(std::isfinite(s));
}
}  // namespace
