// The host against real Linux VST 2 plug-ins of another maker, from Debian's zam-plugins package
// (tools/setup.sh installs it): the scan tests and records every library of its folder, and a
// loaded reverb and delay process blocks with the effect they promise.

#include "ovxVSTPluginList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace
{
const char* const kFolder = "/usr/lib/vst";

std::string library(const char* name)
{
    const std::string path = std::string(kFolder) + "/" + name;
    EXPECT_TRUE(std::filesystem::exists(path)) << path << " is missing: run tools/setup.sh";
    return path;
}

// Runs an impulse and then silence through the plug-in; the output of each channel.
std::vector<std::vector<float>> impulseResponse(ovxVSThost& host, int blocks, int frames = 256)
{
    std::vector<std::vector<float>> out(2);
    std::vector<float> left(frames), right(frames);
    for (int b = 0; b < blocks; ++b)
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        if (b == 0)
            left[0] = right[0] = 1.0f;
        float* channels[2] = {left.data(), right.data()};
        host.processReplacing(channels, frames, 2, 48000.0f);
        out[0].insert(out[0].end(), left.begin(), left.end());
        out[1].insert(out[1].end(), right.begin(), right.end());
    }
    return out;
}

double energy(const std::vector<float>& samples, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to && i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return sum;
}

TEST(VstHostDebian, ScanRecordsEveryLibraryOfThePackage)
{
    ovxVSThost::setQueryHelper(OVX_VST_PROBE);
    ovxVSThost::setQueryTimeoutMs(20000);
    const std::string file = std::string(OVX_TEST_BINARY_DIR) + "/vsthost-debian-" + std::to_string(getpid()) + ".ini";
    ovxVSTPluginList list;
    const auto result = list.scanForPlugins({kFolder}, file);
    EXPECT_TRUE(result.changed);
    EXPECT_GE(result.queried, 10);
    for (const ovxVSTPluginEntry& entry : list.m_plugins)
    {
        SCOPED_TRACE(entry.path);
        EXPECT_TRUE(entry.enabled);
        EXPECT_FALSE(entry.name.empty());
        EXPECT_NE(entry.id, 0);
    }
    const ovxVSTPluginEntry* verb = list.findEntryByPath(library("ZamVerb-vst.so"));
    ASSERT_NE(verb, nullptr);
    EXPECT_EQ(list.getPathForId(verb->id), verb->path);
    ovxVSTPluginList stored;
    ASSERT_TRUE(stored.loadPluginList(file));
    EXPECT_EQ(stored.m_plugins, list.m_plugins);
    std::filesystem::remove(file);
}

TEST(VstHostDebian, AReverbLeavesATail)
{
    ovxVSThost verb;
    ASSERT_TRUE(verb.loadPlugin(library("ZamVerb-vst.so"))) << verb.getLoadError();
    EXPECT_EQ(verb.getName(), "ZamVerb");
    EXPECT_EQ(verb.getNumOutputs(), 2);
    verb.prepareProcessing(48000.0f, 256, 2);
    const auto response = impulseResponse(verb, 100);
    for (const auto& channel : response)
    {
        // Between 50 ms and 0.5 s after the impulse a dry path is silent; the reverb is not.
        EXPECT_GT(energy(channel, 2400, 24000), 1e-4);
        for (float sample : channel)
            ASSERT_TRUE(std::isfinite(sample));
    }
    EXPECT_EQ(verb.takeNonFiniteCount(), 0u);
}

TEST(VstHostDebian, AMonoDelayEchoesOnBothChannelsAtItsTime)
{
    ovxVSThost delay;
    ASSERT_TRUE(delay.loadPlugin(library("ZamDelay-vst.so"))) << delay.getLoadError();
    ASSERT_EQ(delay.getNumInputs(), 1);
    ASSERT_EQ(delay.getNumOutputs(), 1);
    ASSERT_EQ(delay.getParamText(effGetParamName, 1), "Time");
    // Its parameters as state: a value set reads back.
    const float time = delay.getParameter(1);
    delay.setParameter(1, time);
    EXPECT_FLOAT_EQ(delay.getParameter(1), time);
    EXPECT_EQ(delay.getParamText(effGetParamDisplay, 1), "160.000000");   // milliseconds

    delay.prepareProcessing(48000.0f, 256, 2);
    const auto response = impulseResponse(delay, 60);
    size_t peak = 1000;
    for (size_t i = 1000; i < response[0].size(); ++i)
        if (std::fabs(response[0][i]) > std::fabs(response[0][peak]))
            peak = i;
    // 160 ms at 48 kHz.
    EXPECT_NEAR(static_cast<double>(peak), 7680.0, 48.0);
    EXPECT_GT(std::fabs(response[0][peak]), 0.1f);
    // A one-channel plug-in in a two-channel chain: the mono fold goes in, its output to both.
    EXPECT_EQ(response[0], response[1]);
}
}
