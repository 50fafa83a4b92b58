// Replays what is kept for one fuzz target through it, in every build (no clang needed): the
// findings under tests/fuzz/regressions/<target>/ (each a minimised input that once broke a
// parser) and the seeds our own writers make for it. A broken promise aborts the test.

#include "ovxTestPromises.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Defined by the targets of the skinned controls, which do nothing without a display: whether their
// toolkit started on one. Where the test command promised a display, a replay without one fails.
extern "C" bool ovxFuzzDisplayReady() __attribute__((weak));

#define OVX_FUZZ_NEED_DISPLAY()                                                                      \
    OVX_NEED(ovxFuzzDisplayReady == nullptr || ovxFuzzDisplayReady(), "display",                     \
             "no display the toolkit could start on")

namespace
{
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

void replay(const std::vector<std::filesystem::path>& files)
{
    for (const std::filesystem::path& file : files)
    {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    }
}
}  // namespace

TEST(FuzzReplay, Regressions)
{
    OVX_FUZZ_NEED_DISPLAY();
    const auto files = filesIn(std::filesystem::path(OVX_TEST_SOURCE_DIR) / "tests/fuzz/regressions" / OVX_FUZZ_TARGET);
    if (files.empty())
        GTEST_SKIP() << "no finding kept for " << OVX_FUZZ_TARGET;
    replay(files);
}

TEST(FuzzReplay, SeedsOfOurOwnWriters)
{
    OVX_FUZZ_NEED_DISPLAY();
    const auto files = filesIn(std::filesystem::path(OVX_FUZZ_SEED_DIR) / OVX_FUZZ_TARGET);
    ASSERT_FALSE(files.empty()) << "the seed maker wrote nothing for " << OVX_FUZZ_TARGET;
    replay(files);
}
