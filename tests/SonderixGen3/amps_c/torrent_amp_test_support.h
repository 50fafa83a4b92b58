// What the Torrent family's amp tests check the same way: the catalogue identity of an amp model
// (with its default cabinet among the factory impulses the build makes), a tweak tree against a
// table of captions, pictures and columns, and a fingerprint of a module's output.
#pragma once

#include "amp_test_support.h"
#include "ovxTweakPages.h"

#include <wx/filename.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace amp_test
{
// FNV-1a over the bytes of every sample of every channel.
template <typename T>
std::uint64_t fingerprint(const std::vector<std::vector<T>>& out)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const std::vector<T>& channel : out)
        for (const T& v : channel)
        {
            unsigned char bytes[sizeof(T)];
            std::memcpy(bytes, &v, sizeof(T));
            for (unsigned char b : bytes)
                h = (h ^ b) * 1099511628211ull;
        }
    return h;
}

// An amp model of category 4, mono, of its block size, naming `cabinet`, which the build installs.
template <typename T>
void expectAmpIdentity(Module<T>& amp, const char* name, int blockSize, const char* cabinet)
{
    EXPECT_STREQ(amp.moduleName(), name);
    EXPECT_EQ(amp.presetDataSize(), blockSize);
    EXPECT_EQ(amp.moduleCategory(), 4);
    EXPECT_EQ(amp.maxChannels(), 1);
    EXPECT_EQ(amp.getDefaultCabinetFile(), cabinet);
    const std::string path = std::string(OVX_TEST_BINARY_DIR) + "/bin/data/impulses/" + cabinet;
    EXPECT_TRUE(wxFileExists(wxString::FromUTF8(path))) << path;
}

// One page: its caption, its picture and its column.
using TweakRow = std::tuple<const char*, const char*, int>;

inline void expectTweakPages(const std::vector<ovxTweakPage>& pages, const std::vector<TweakRow>& expected)
{
    ASSERT_EQ(pages.size(), expected.size());
    for (std::size_t i = 0; i < pages.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].caption, std::get<0>(expected[i]));
        EXPECT_EQ(pages[i].picture, std::get<1>(expected[i]));
        EXPECT_EQ(pages[i].column, std::get<2>(expected[i]));
    }
}
}  // namespace amp_test
