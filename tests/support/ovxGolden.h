// Golden outputs: a signal compared with a stored one within a tolerance, so that an optimisation
// can prove it changed no sample (beyond the tolerance) and a change of sound is seen at once.
//
//   EXPECT_TRUE(ovxMatchesGolden("dsp/tube35_float_sine", output, 1e-5));
//
// Files live in tests/golden/<name>.f32: the raw samples as little-endian 32-bit floats. Run a test
// with OVX_REGENERATE_GOLDEN=1 in the environment to write its files anew (into the source tree);
// the test then passes and says which file it wrote. The comment of each test says how its
// signal is made, so that a golden file can always be made again.
//
// Header-only: the including test executable defines OVX_TEST_SOURCE_DIR (ovx_add_test does).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string ovxGoldenPath(const std::string& name)
{
    return std::string(OVX_TEST_SOURCE_DIR) + "/tests/golden/" + name + ".f32";
}

template <typename T>
::testing::AssertionResult ovxMatchesGolden(const std::string& name, const std::vector<T>& signal, double tolerance)
{
    const std::string path = ovxGoldenPath(name);
    for (std::size_t i = 0; i < signal.size(); ++i)
        if (!std::isfinite(static_cast<double>(signal[i])))
            return ::testing::AssertionFailure() << name << ": sample " << i << " is not finite";

    const char* regenerate = std::getenv("OVX_REGENERATE_GOLDEN");
    if (regenerate && *regenerate && std::string(regenerate) != "0")
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (T v : signal)
        {
            const float f = static_cast<float>(v);
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                            static_cast<unsigned char>(bits >> 16),
                                            static_cast<unsigned char>(bits >> 24)};
            out.write(reinterpret_cast<const char*>(bytes), 4);
        }
        if (!out)
            return ::testing::AssertionFailure() << "could not write " << path;
        std::printf("[ GOLDEN   ] wrote %s (%zu samples)\n", path.c_str(), signal.size());
        return ::testing::AssertionSuccess();
    }

    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ::testing::AssertionFailure() << "no golden file " << path
                                             << " (run with OVX_REGENERATE_GOLDEN=1 to make it)";
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != signal.size() * 4)
        return ::testing::AssertionFailure() << name << ": golden file holds " << bytes.size() / 4
                                             << " samples, the signal " << signal.size();
    double worst = 0.0;
    std::size_t worstAt = 0;
    for (std::size_t i = 0; i < signal.size(); ++i)
    {
        const std::uint32_t bits = static_cast<std::uint32_t>(bytes[4 * i]) |
                                   (static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8) |
                                   (static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16) |
                                   (static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24);
        float f;
        std::memcpy(&f, &bits, 4);
        const double d = std::fabs(static_cast<double>(f) - static_cast<double>(signal[i]));
        if (d > worst)
        {
            worst = d;
            worstAt = i;
        }
    }
    if (worst > tolerance)
        return ::testing::AssertionFailure() << name << ": sample " << worstAt << " differs by " << worst
                                             << " (tolerance " << tolerance << ")";
    return ::testing::AssertionSuccess();
}
