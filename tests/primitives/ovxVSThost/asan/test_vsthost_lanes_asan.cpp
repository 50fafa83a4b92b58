// The host object under AddressSanitizer with plug-ins of 64 inputs and 64 outputs: our own wide
// plug-in, instrumented as well, so that a pointer list or a lane shorter than what it reads and
// writes stops the test; and every plug-in of Debian's IEM suite, at 44.1 and 96 kHz in blocks of
// 64 to 4096 frames on one and two channels.

#include "ovxTestPluginCalls.h"
#include "ovxWidePluginChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

// The IEM plug-ins' own code copies overlapping ranges inside memory of their own: their fault, not
// a read or write of ours, and not one through anything the host hands them. Reports from calls
// their libraries make are left out; everything of the host stays checked.
extern "C" const char* __asan_default_suppressions()
{
    return "interceptor_via_lib:iem.at\n";
}

namespace
{
const char* const kIemFolder = "/usr/lib/vst/iem.at";
}

TEST(VstHostLanesUnderAddressSanitizer, OurWidePlugInReadsAndWritesEveryLane)
{
    const std::string path = std::string(OVX_ASAN_PLUGIN_DIR) + "/wide.so";
    ovxtest::HeldLibrary held(path);
    ASSERT_NE(held.handle(), nullptr) << dlerror();
    ovxVSThost host;
    ASSERT_TRUE(host.loadPlugin(path)) << host.getLoadError();
    ovxtest::runOurWidePlugIn(host, held.handle());
}

TEST(VstHostLanesUnderAddressSanitizer, OurWidePlugInWidenedAsItIsSwitchedOnWaitsForItsLanes)
{
    const std::string path = std::string(OVX_ASAN_PLUGIN_DIR) + "/wide.so";
    ovxtest::HeldLibrary held(path);
    ASSERT_NE(held.handle(), nullptr) << dlerror();
    ovxVSThost host;
    ASSERT_TRUE(host.loadPlugin(path)) << host.getLoadError();
    ovxtest::widenOurWidePlugInWhileItIsSwitchedOn(host, held.handle());
}

// Each declares 64 inputs and 64 outputs and writes them all: they run, and give finite sound.
TEST(VstHostLanesUnderAddressSanitizer, EveryPlugInOfTheIemSuiteRunsWithAllItsLanes)
{
    ASSERT_TRUE(std::filesystem::is_directory(kIemFolder)) << kIemFolder << " is missing: run tools/setup.sh";
    std::vector<std::string> libraries;
    for (const auto& item : std::filesystem::directory_iterator(kIemFolder))
        if (item.path().extension() == ".so")
            libraries.push_back(item.path().string());
    std::sort(libraries.begin(), libraries.end());
    EXPECT_EQ(libraries.size(), 21u);
    for (const std::string& path : libraries)
    {
        SCOPED_TRACE(path);
        ovxVSThost host;
        ASSERT_TRUE(host.loadPlugin(path)) << host.getLoadError();
        ovxtest::runEveryLane(host, 64, false, [](const std::vector<float>&, const std::vector<float>&, int) {});
    }
}
