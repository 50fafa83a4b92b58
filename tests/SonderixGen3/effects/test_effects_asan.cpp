// The effect modules built with AddressSanitizer: every engine rate up to the mix-down engine's
// 768 kHz, every block size, the delay and length parameters driven to both ends of their ranges and
// beyond while audio runs, and damaged blocks. Any read or write outside a delay line, a reverb ring,
// a table or a work buffer stops this test with the sanitizer's report.

#include "effects_test_support.h"

// The toolkit and the engine keep objects until the process ends; only bad accesses count here.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

using namespace effects_test;

namespace
{
const char* const kModules[] = {"fx_vcl2", "fx_volume", "fx_01",       "fx_gr8",          "eq8",
                                "fx_02",   "reverb_2",  "compressor2", "compressor_tube", "stereo_delay"};

// Parameters that move a read position, size a line or pick a table row, and values for them.
const int kMovers[] = {24, 70, 127, 128, 140, 141, 142, 144, 162, 168, 232, 11, 15, 64, 77, 83, 89, 95, 101, 276, 278};
const float kValues[] = {0.0f, 1.0f, 20.0f, 100.0f, 150.0f, 370.0f, 2000.0f, 3000.0f, 22000.0f,
                         -5.0f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(), 0.5f};

template <typename T>
class EffectsAsan : public ::testing::Test
{
};
TYPED_TEST_SUITE(EffectsAsan, ovxSampleTypes);
}  // namespace

TYPED_TEST(EffectsAsan, EveryRateAndMovingParametersStayInsideTheirBuffers)
{
    using T = TypeParam;
    std::vector<double> in = ovxTestSignals::pluck(110.0, 0.6, 48000.0, 1500);
    const std::vector<double> burst = ovxTestSignals::silenceThenBurst(0.6, 100, 1500);
    in.insert(in.end(), burst.begin(), burst.end());
    for (float hostRate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
    {
        Rig<T> rig(hostRate);
        for (const char* name : kModules)
        {
            SCOPED_TRACE(testing::Message() << name << " at " << hostRate);
            auto module = rig.create(name);
            module->setChannelMode(2);
            module->prepare();
            for (int block : {1, 97, 4096})
                runModule<T>(*module, {in, in}, block);
            for (int id : kMovers)
                for (float v : kValues)
                {
                    module->setFloat(id, v);
                    runModule<T>(*module, {in, in}, 300);
                }
            // Prepared again at what the parameters left in the block.
            module->unprepare();
            module->prepare();
            runModule<T>(*module, {in, in}, 512);
        }
    }
}

TYPED_TEST(EffectsAsan, DamagedBlocksAtTheHighestRate)
{
    using T = TypeParam;
    for (const char* name : kModules)
    {
        SCOPED_TRACE(name);
        expectHostileBlocksStayFinite<T>(name, {}, 1e12, 192000.0f);
    }
}
