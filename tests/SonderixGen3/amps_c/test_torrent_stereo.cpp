// The Torrent path (pre_velkorTorrent, amp_velkorTorrent) on two channels: both channels stepped
// frame by frame give the bits the path gave running channel 0's block and then channel 1's
// (fingerprints of those outputs, different signals on the channels, non-finite samples among
// them, both channel voicings, blocks of several sizes); channel 0 sounds as the module in mono;
// the non-finite samples pass out as they came. In mono, each voicing of the channels gives its
// worked bits in blocks of every size.

#include "amp_velkorTorrent.h"
#include "pre_velkorTorrent.h"
#include "torrent_amp_test_support.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace amp_test;

namespace
{
// Two different signals: a rising and falling sine on channel 0, noise with a low tone on
// channel 1, each with silence, a NaN and infinities in it.
std::vector<std::vector<double>> stereoSignal()
{
    constexpr int kFrames = 3000;
    std::vector<std::vector<double>> in(2, std::vector<double>(kFrames));
    std::uint32_t state = 777u;
    for (int n = 0; n < kFrames; ++n)
    {
        const double level = 0.002 * std::pow(10.0, 3.0 * (n < 1500 ? n : kFrames - n) / 1500.0);
        in[0][static_cast<std::size_t>(n)] = level * std::sin(0.043 * n);
        state = state * 1664525u + 1013904223u;
        in[1][static_cast<std::size_t>(n)] =
            0.3 * (static_cast<double>(state >> 8) / 8388608.0 - 1.0) + 0.5 * std::sin(0.011 * n);
    }
    for (int n = 900; n < 960; ++n)
        in[1][static_cast<std::size_t>(n)] = 0.0;
    in[0][211] = std::numeric_limits<double>::quiet_NaN();
    in[1][212] = std::numeric_limits<double>::infinity();
    in[0][1717] = -std::numeric_limits<double>::infinity();
    in[1][2400] = std::numeric_limits<double>::quiet_NaN();
    return in;
}

struct Case
{
    const char* module;
    bool rhythm;
    int block;
    std::uint64_t realTime;  // the path's fingerprint when it ran channel after channel
    std::uint64_t mixDown;
};

// Worked by the path as it ran channel 0's block, then channel 1's.
const Case kCases[] = {
    {"pre_velkorTorrent", false, 256, 0xc17a29e2a34f661eull, 0x07b7b7ea480cb89aull},
    {"pre_velkorTorrent", true, 100, 0x23914839a4bad8faull, 0x89eaffd79bac94feull},
    {"amp_velkorTorrent", false, 256, 0xf5dd205a3875bf33ull, 0x1d59e6f216a63f31ull},
    {"amp_velkorTorrent", true, 77, 0xa7058ffcb7a00f49ull, 0x8a5f2dd4f373c745ull},
};

template <typename T>
class TorrentStereo : public ::testing::Test
{
};
TYPED_TEST_SUITE(TorrentStereo, ovxSampleTypes);
}  // namespace

TYPED_TEST(TorrentStereo, BothChannelsGiveTheBitsOfOneAfterTheOther)
{
    using T = TypeParam;
    const auto in = stereoSignal();
    for (const Case& k : kCases)
    {
        SCOPED_TRACE(testing::Message() << k.module << (k.rhythm ? ", rhythm" : ", lead") << ", blocks of " << k.block);
        Rig<T> rig(48000.0f);
        auto stereo = rig.create(k.module);
        auto mono = rig.create(k.module);
        ASSERT_TRUE(stereo && mono);
        for (auto* m : {stereo.get(), mono.get()})
        {
            m->setBool(180, k.rhythm);
            m->setFloat(106, 8.0f);
            m->setFloat(107, 8.0f);
            m->prepare();
        }
        const auto out = ovxRunModuleChannels(*stereo, in, k.block);
        const std::uint64_t expected = std::is_same_v<T, float> ? k.realTime : k.mixDown;
        EXPECT_EQ(fingerprint(out), expected) << std::hex << "0x" << fingerprint(out) << "ull";
        // Channel 0 is the module in mono.
        const auto alone = ovxRunModuleChannels(*mono, std::vector<std::vector<double>>{in[0]}, k.block);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < alone[0].size(); ++i)
            differing += std::memcmp(&alone[0][i], &out[0][i], sizeof(T)) != 0;
        EXPECT_EQ(differing, 0u);
        // The non-finite samples come out as they came in.
        EXPECT_TRUE(std::isnan(out[0][211]));
        EXPECT_TRUE(std::isinf(out[1][212]) && out[1][212] > 0);
        EXPECT_TRUE(std::isinf(out[0][1717]) && out[0][1717] < 0);
        EXPECT_TRUE(std::isnan(out[1][2400]));
    }
}

TYPED_TEST(TorrentStereo, BlockSizesKeepTheBits)
{
    using T = TypeParam;
    for (const char* name : {"pre_velkorTorrent", "amp_velkorTorrent"})
    {
        SCOPED_TRACE(name);
        Rig<T> rig(48000.0f);
        ovxExpectBlockSizesKeepTheBits(
            [&rig, name] {
                auto m = rig.create(name);
                m->prepare();
                return m;
            },
            {1, 7, 64, 300});
    }
}

TYPED_TEST(TorrentStereo, MonoVoicingsGiveTheirWorkedBitsInBlocksOfEverySize)
{
    // Worked by the path sample by sample.
    const TorrentVoicing pre[] = {
        {false, false, false, 0x852c7951c48ccaaull, 0x65f5c273795df65eull},
        {true, false, false, 0x43b8c379b5d3cfa6ull, 0x37bc27934ad9cfdull},
        {true, true, false, 0x48cbc94dddb32abull, 0xa24998c5e5ef31c1ull},
        {true, false, true, 0x106ca38b982b8873ull, 0x19742dd06b7c14beull},
    };
    const TorrentVoicing amp[] = {
        {false, false, false, 0xdd1552633452f2edull, 0x2faa926b7677560full},
        {true, false, false, 0x4368d26b5c3d7d26ull, 0x91853f26f50fa7a9ull},
        {true, true, false, 0xfdc634864609ba22ull, 0x4ba7ddd604082789ull},
        {true, false, true, 0xa0d309ae328f6b4dull, 0xab787f491ed1610dull},
    };
    const std::vector<std::vector<double>> in{stereoSignal()[0]};
    for (const TorrentVoicing& k : pre)
        expectTheVoicingsBits<TypeParam>("pre_velkorTorrent", k, in);
    for (const TorrentVoicing& k : amp)
        expectTheVoicingsBits<TypeParam>("amp_velkorTorrent", k, in);
}
