// What the Torrent family's amp tests check the same way: the catalogue identity of an amp model
// (with its default cabinet among the factory impulses the build makes) and a tweak tree against a
// table of captions, pictures and columns.
#pragma once

#include "amp_test_support.h"
#include "ovxTweakPages.h"

#include <wx/filename.h>

#include <string>
#include <tuple>
#include <vector>

namespace amp_test
{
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
