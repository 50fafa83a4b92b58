// Built with AddressSanitizer (this file, the three modules and their primitives): each module at
// host rates of 44.1, 48, 96 and 192 kHz in both engines, blocks of 1 to 4096 frames, one and two
// channels, its switches and names changed between blocks; the cabinet convolver at every chunk
// boundary; the speaker model file reader on every length around its two layouts. A read or
// write outside a buffer ends the test with the sanitizer's report.

#include "cabinetTestSupport.h"
#include "ovxSpeakerModelFile.h"
#include "ovxcConvolver.h"

using namespace cabtest;

namespace {

template <typename T>
class CabinetRatesTest : public ::testing::Test
{
};
TYPED_TEST_SUITE(CabinetRatesTest, ovxSampleTypes);

TYPED_TEST(CabinetRatesTest, EveryModuleAtEveryRateAndBlockSize)
{
    using T = TypeParam;
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
    {
        SCOPED_TRACE(rate);
        Rig<T> rig(rate);
        for (const char* name : {"convolver", "speaker_01", "reverb_3"})
        {
            SCOPED_TRACE(name);
            auto module = rig.create(name);
            ASSERT_NE(module, nullptr);
            module->setBool(117, true);   // the cabinet's half-rate path
            module->prepare();
            ovxTestSignals::Noise noise(9);
            ovxcSampleBuffer<T> buffers[2];
            buffers[0].grow(4096);
            buffers[1].grow(4096);
            int step = 0;
            for (int block : {1, 2, 3, 37, 256, 255, 4096, 1, 513})
            {
                for (int channels : {1, 2})
                {
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < block; ++i)
                            buffers[c].data[i] = T(0.5 * noise.next());
                    module->processBlock(buffers, block, channels);
                    for (int i = 0; i < block; ++i)
                        ASSERT_TRUE(std::isfinite(double(buffers[0].data[i])));
                }
                if (++step == 4)
                {
                    module->setBool(117, false);
                    module->setBool(119, true);
                    module->setString(116, "Velkor Collection/Heron 2x12/md421.ewav");
                }
            }
            module->unprepare();
        }
    }
}

TYPED_TEST(CabinetRatesTest, TheCabinetConvolverAtEveryChunkBoundary)
{
    using T = TypeParam;
    for (int taps : {2, 3, 31, 32, 33, 257, 1000})
    {
        std::vector<T> h(static_cast<std::size_t>(taps), T(0.3));
        ovxcConvolver<T, ovxQualityMode<T>> conv;
        conv.setImpulse(h.data(), taps, 1, 48000.0f, 48000.0f, -32.0f);
        ASSERT_EQ(conv.m_iLength, taps);
        std::vector<T> x(1100, T(0.1));
        for (int n : {1, 31, 32, 33, 255, 256, 257, 1100})
            conv.processBlock(x.data(), n, n & 1);
    }
}

TEST(CabinetRatesParse, EveryLengthAroundTheTwoLayouts)
{
    ovxTestSignals::Noise noise(5);
    for (std::size_t n = 0; n <= 400; ++n)
    {
        // Exactly n bytes on the heap, so a read past them is seen.
        std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[n ? n : 1]);
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<std::uint8_t>(noise.next() * 127.0 + 128.0);
        eq8Block block{};
        const ovxSpeakerModelLayout layout = ovxSpeakerModelFile::parse(bytes.get(), n, block);
        EXPECT_EQ(layout != ovxSpeakerModelLayout::invalid, n == 228 || n == 384) << n;
    }
}

} // namespace
