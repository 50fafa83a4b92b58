// Every power amp, in both builds, at the host rates 44.1, 48, 96 and 192 kHz (the mix-down build
// at four times those), under AddressSanitizer: prepared, played in blocks of 1 to 4096 samples,
// every parameter it answers swept through its range and through values no control gives, damaged
// and over-long blocks loaded and prepared again, and destroyed. A read or write outside a buffer
// stops the test; the output must stay finite.

#include "ovxTestModules.h"
#include "ovxTestSignals.h"
#include "power_01.h"
#include "power_02.h"
#include "power_03.h"
#include "power_04.h"
#include "power_05.h"
#include "power_06.h"
#include "power_velkorGlowcrest.h"
#include "power_velkorHeron25.h"
#include "power_velkorTorrent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// The engine and the toolkit keep what they allocate until the process ends; only buffer overruns
// are this test's matter.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace
{
constexpr float kHostRates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f};
constexpr int kBlocks[] = {1, 37, 256, 4096};

template <typename T, int q>
struct Entry
{
    const char* name;
    ovxcModuleCore<T, q>* (*create)(ovxcGenericNative<T, q>*);
};

template <typename T, int q>
std::vector<Entry<T, q>> poweramps()
{
    return {
        {"power_velkorTorrent", &power_velkorTorrent<T, q>::createModuleInstance},
        {"power_velkorGlowcrest", &power_velkorGlowcrest<T, q>::createModuleInstance},
        {"power_velkorHeron25", &power_velkorHeron25<T, q>::createModuleInstance},
        {"power_01", &power_01<T, q>::createModuleInstance},
        {"power_02", &power_02<T, q>::createModuleInstance},
        {"power_03", &power_03<T, q>::createModuleInstance},
        {"power_04", &power_04<T, q>::createModuleInstance},
        {"power_05", &power_05<T, q>::createModuleInstance},
        {"power_06", &power_06<T, q>::createModuleInstance},
    };
}

template <typename T, int q>
void play(ovxcModuleCore<T, q>& module, const std::vector<double>& in, int block, int channels)
{
    ovxcSampleBuffer<T> buffers[2];
    buffers[0].grow(block);
    buffers[1].grow(block);
    for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - at));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffers[c].data[i] = static_cast<T>(in[at + static_cast<std::size_t>(i)]);
        module.processBlock(buffers, n, channels);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(std::isfinite(static_cast<double>(buffers[c].data[i])))
                    << module.moduleName() << " block " << block << " sample " << at + static_cast<std::size_t>(i);
    }
}

std::vector<double> signal(std::size_t frames)
{
    std::vector<double> s = ovxTestSignals::pluck(82.4, 0.8, 48000.0, frames / 2);
    const std::vector<double> burst = ovxTestSignals::silenceThenBurst(0.8, frames / 8, frames - frames / 2);
    s.insert(s.end(), burst.begin(), burst.end());
    return s;
}

const std::vector<double>& sweepValues()
{
    static const std::vector<double> values = {-1e30, -1000, -48, -1, 0, 0.5, 1, 5, 10, 24, 100, 1000, 22000, 1e30,
                                               std::numeric_limits<double>::quiet_NaN(),
                                               std::numeric_limits<double>::infinity(),
                                               -std::numeric_limits<double>::infinity(), 1e-40};
    return values;
}

template <typename T, int q>
void exercise(float hostRate)
{
    ovxTestInstallation installation;
    ovxRecordingResponder boxes;
    ovxFormatWrapperLive wrapper;
    ovxTestEngine<T, q> engine(&wrapper);
    engine.postCtor(-1, -1);
    engine.setChannels(2);
    engine.setExternalSampleRate(hostRate);
    engine.prepareProcessing();

    for (const Entry<T, q>& entry : poweramps<T, q>())
    {
        SCOPED_TRACE(entry.name);
        std::unique_ptr<ovxcModuleCore<T, q>> module(entry.create(&engine));
        ASSERT_NE(module, nullptr);
        module->prepare();
        for (int block : kBlocks)
            for (int channels : {1, 2})
                play(*module, signal(8192), block, channels);

        // Every parameter id the module answers, with every kind of value.
        for (int id = 0; id < 512; ++id)
        {
            float f = 0.0f;
            int i = 0;
            bool b = false;
            if (!module->getParameter(id, &f, &i, &b))
                continue;
            for (double v : sweepValues())
            {
                module->setParameter(id, static_cast<float>(v), std::isfinite(v) && std::fabs(v) < 1e9 ? static_cast<int>(v) : -7,
                                     v > 0);
                play(*module, signal(512), 256, 1);
            }
        }
        // Meters and answers that are written but not answered.
        for (int id : {120, 251, 252, 253, 254, 255})
        {
            float f = 0.0f;
            int i = 0;
            bool b = false;
            module->getParameter(id, &f, &i, &b);
        }

        // Damaged blocks: random bytes, every word hostile, and blocks longer than the module's.
        const int size = module->presetDataSize();
        ovxTestSignals::Noise noise(0xa5a5u);
        for (int k = 0; k < 4; ++k)
        {
            std::vector<unsigned char> bytes(static_cast<std::size_t>(size) + 4096);
            for (unsigned char& byte : bytes)
                byte = static_cast<unsigned char>(static_cast<int>((noise.next() + 1.0) * 128.0) & 0xff);
            if (k == 1)
                for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
                {
                    const float huge = at % 8 ? 1e30f : -1e30f;
                    std::memcpy(bytes.data() + at, &huge, 4);
                }
            module->unprepare();
            module->setPresetBlock(bytes.data(), static_cast<int>(bytes.size()));
            module->setPresetBlock(bytes.data(), k);
            module->prepare();
            play(*module, signal(2048), 64, 1);
        }
        module->setPresetBlock(nullptr, 0);
        module->unprepare();
        module->prepare();
        play(*module, signal(1024), 1000, 1);
        std::unique_ptr<unsigned char[]> preset(module->OnGetPreset());
        ASSERT_NE(preset, nullptr);
        module->unprepare();
    }
}

template <typename T>
class PowerAmpsUnderAddressSanitizer : public ::testing::Test
{
};
using Builds = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PowerAmpsUnderAddressSanitizer, Builds);
}  // namespace

TYPED_TEST(PowerAmpsUnderAddressSanitizer, EveryRateBlockSizeParameterAndDamagedBlock)
{
    constexpr int q = std::is_same_v<TypeParam, double> ? 1 : 0;
    for (float rate : kHostRates)
    {
        SCOPED_TRACE(testing::Message() << "host rate " << rate);
        exercise<TypeParam, q>(rate);
    }
}
