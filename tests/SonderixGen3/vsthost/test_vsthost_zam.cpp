// Real plug-ins of another maker in the module: Debian's zam-plugins (tools/setup.sh installs
// them). An equaliser's master gain measured in both engines against the level its own display
// shows, and its parameter state through a program chunk and a bank of our own; a reverb's tail.

#include "vsthost_test_support.h"

using namespace vsthost_test;

namespace
{
const char* const kEqualiser = "/usr/lib/vst/ZamEQ2-vst.so";
const char* const kReverb = "/usr/lib/vst/ZamVerb-vst.so";

template <typename T>
using VstHostZam = BothEngines<T>;
TYPED_TEST_SUITE(VstHostZam, ovxSampleTypes);

TYPED_TEST(VstHostZam, AnEqualisersMasterGainIsWhatItsDisplaySays)
{
    using T = TypeParam;
    Rig<T> rig;
    Module<T>* module = insertWithLibrary(rig, kEqualiser);
    vsthostAccess& host = access(*module);
    ASSERT_TRUE(host.isPluginLoaded());
    EXPECT_FALSE(host.host().exactBlockSizes()) << "told the longest block once, not every size";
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

    reloadThroughChunkAndBank<T>(rig, [&](Module<T>& module) {
        vsthostAccess& back = access(module);
        ASSERT_TRUE(back.isPluginLoaded());
        EXPECT_EQ(back.parameterValue(master), 0.625f);
        EXPECT_EQ(back.parameterDisplay(master), shown);
        EXPECT_EQ(ovxPresetBlockOf(module), saved);
    });
}

TYPED_TEST(VstHostZam, AReverbLeavesATailInTheChain)
{
    using T = TypeParam;
    Rig<T> rig;
    Module<T>* module = insertWithLibrary(rig, kReverb);
    ASSERT_TRUE(access(*module).isPluginLoaded());
    // It convolves only blocks of exactly the size it was told and passes others dry: it is told
    // every new size.
    EXPECT_TRUE(access(*module).host().exactBlockSizes());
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
