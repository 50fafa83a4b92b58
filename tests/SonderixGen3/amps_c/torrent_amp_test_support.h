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
#include <type_traits>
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

// A voicing of a Torrent model (its channel switch 180, bright 181 and crunch 182, the gain knobs
// 106 and 107 at 8) and the fingerprint of its mono output in blocks of 256 in each engine.
struct TorrentVoicing
{
    bool rhythm, crunch, bright;
    std::uint64_t realTime, mixDown;
};

// The model `name` in voicing k plays `in` (one channel) in blocks of 256 to k's fingerprint, and in
// blocks of other sizes to the same bits.
template <typename T>
void expectTheVoicingsBits(const char* name, const TorrentVoicing& k, const std::vector<std::vector<double>>& in)
{
    SCOPED_TRACE(testing::Message() << name << (k.rhythm ? ", rhythm" : ", lead") << (k.crunch ? ", crunch" : "")
                                    << (k.bright ? ", bright" : ""));
    Rig<T> rig(48000.0f);
    auto make = [&rig, &k, name] {
        auto m = rig.create(name);
        m->setBool(180, k.rhythm);
        m->setBool(181, k.bright);
        m->setBool(182, k.crunch);
        m->setFloat(106, 8.0f);
        m->setFloat(107, 8.0f);
        m->prepare();
        return m;
    };
    auto module = make();
    const std::uint64_t expected = std::is_same_v<T, float> ? k.realTime : k.mixDown;
    const std::uint64_t got = fingerprint(ovxRunModuleChannels(*module, in, 256));
    EXPECT_EQ(got, expected) << std::hex << "0x" << got << "ull";
    ovxExpectBlockSizesKeepTheBits(make, {1, 63, 65, 129, 700}, 1);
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
