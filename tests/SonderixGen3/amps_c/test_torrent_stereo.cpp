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
    {"pre_velkorTorrent", false, 256, 0xc4a591f74e4641caull, 0xd9311a2fda718011ull},
    {"pre_velkorTorrent", true, 100, 0xfee855312fe0afffull, 0xd1e8159e6a8f00efull},
    {"amp_velkorTorrent", false, 256, 0xece3d30173f02354ull, 0xf60cdd850462acb4ull},
    {"amp_velkorTorrent", true, 77, 0x825a5cf93db649e0ull, 0x9c1c41e71c3d9e17ull},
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
        {false, false, false, 0x757dc03a991d72d9ull, 0x374e6301240c818full},
        {true, false, false, 0xcebb0bdbbe1d34bfull, 0x74bc2bc27467fab0ull},
        {true, true, false, 0x789b3dcc5e2f8c34ull, 0x16d74244becbbull},
        {true, false, true, 0x8f22405109c2af83ull, 0xe27a83999844656bull},
    };
    const TorrentVoicing amp[] = {
        {false, false, false, 0xdfad70b4b116d6f7ull, 0xe3c5402ea3c24fc9ull},
        {true, false, false, 0x3423f577cd421260ull, 0x326b20d6dc787f68ull},
        {true, true, false, 0xd01d18b5d75ac86eull, 0x193cd9972d5f9b07ull},
        {true, false, true, 0x5d591b1c64dbbf08ull, 0x2b9865b7c77d5e14ull},
    };
    const std::vector<std::vector<double>> in{stereoSignal()[0]};
    for (const TorrentVoicing& k : pre)
        expectTheVoicingsBits<TypeParam>("pre_velkorTorrent", k, in);
    for (const TorrentVoicing& k : amp)
        expectTheVoicingsBits<TypeParam>("amp_velkorTorrent", k, in);
}
