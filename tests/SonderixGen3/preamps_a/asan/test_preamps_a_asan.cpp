// Built with AddressSanitizer (this file, the four named preamps, their blocks and the stages they
// run): each preamp in both engines at host rates of 44.1, 48, 96 and 192 kHz (the mix-down engine
// at four times those), with its spring impulse where it has one, in blocks of 1 to 4096 frames on
// one and two channels, every parameter it answers set through and far beyond its range, damaged
// and over-long blocks loaded and prepared again. A read or write outside a buffer ends the test
// with the sanitizer's report; the output must stay finite.

#include "ovxModuleTestRig.h"
#include "ovxTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace
{
const char* const kPreamps[] = {"pre_velkorTorrent", "pre_velkorGlowcrest", "pre_velkorHeron25", "pre_velkorKRQ"};

template <typename T>
class PreampsUnderAddressSanitizer : public ::testing::Test
{
};
using Builds = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PreampsUnderAddressSanitizer, Builds);

template <typename T, int q>
void expectFinite(ovxcModuleCore<T, q>& module, const std::vector<double>& in, int block, int channels)
{
    const auto out = ovxRunModuleChannels(module, std::vector<std::vector<double>>(std::size_t(channels), in), block);
    for (const auto& channel : out)
        for (T y : channel)
            ASSERT_TRUE(std::isfinite(double(y))) << module.moduleName() << " block " << block;
}
}  // namespace

TYPED_TEST(PreampsUnderAddressSanitizer, EveryRateBlockSizeParameterAndDamagedBlock)
{
    using T = TypeParam;
    constexpr int q = std::is_same_v<T, double> ? 1 : 0;
    const std::vector<double> pluck = ovxTestSignals::pluck(82.4, 0.8, 48000.0, 4096);
    const float values[] = {-1e30f, -100, -1, 0, 0.5f, 5, 10, 44, 100, 1e30f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), 1e-40f};
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
        for (const char* name : kPreamps)
        {
            SCOPED_TRACE(testing::Message() << name << " at " << rate);
            ovxModuleRig<T, q> rig(rate);
            rig.installation.linkFactoryContent();
            auto module = rig.create(name);
            ASSERT_NE(module, nullptr);
            module->prepare();
            for (int block : {1, 37, 256, 4096})
                for (int channels : {1, 2})
                    expectFinite(*module, pluck, block, channels);

            for (int id = 0; id < 512; ++id)
            {
                float f = 0;
                int i = 0;
                bool b = false;
                if (!module->getParameter(id, &f, &i, &b))
                    continue;
                for (float v : values)
                {
                    module->setParameter(id, v, 0, v > 0);
                    expectFinite(*module, std::vector<double>(pluck.begin(), pluck.begin() + 512), 256, 1);
                }
            }

            const int size = module->presetDataSize();
            ovxTestSignals::Noise noise(0x5eedu);
            for (int k = 0; k < 3; ++k)
            {
                std::vector<unsigned char> bytes(std::size_t(size) + 4096);
                for (unsigned char& byte : bytes)
                    byte = static_cast<unsigned char>(int((noise.next() + 1.0) * 128.0) & 0xff);
                if (k == 1)
                    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
                    {
                        const float huge = at % 8 ? 1e30f : -1e30f;
                        std::memcpy(bytes.data() + at, &huge, 4);
                    }
                module->unprepare();
                module->setPresetBlock(bytes.data(), int(bytes.size()));
                module->prepare();
                expectFinite(*module, pluck, 64, 1);
            }
            module->setPresetBlock(nullptr, 0);
            module->unprepare();
            module->prepare();
            std::unique_ptr<unsigned char[]> preset(module->OnGetPreset());
            ASSERT_NE(preset, nullptr);
        }
}
