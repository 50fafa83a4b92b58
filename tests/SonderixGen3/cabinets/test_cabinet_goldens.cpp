// Golden outputs of the three modules, each alone in an engine's chain with the factory content,
// in both builds. The signal: 5120 samples of quiet noise (amplitude 0.001, ovxTestSignals::Noise
// with seed 14; the module's and the engine's fade-ins pass), then a logarithmic sweep from 40 Hz to 16 kHz at 0.5, 8192 samples at a 48 kHz host
// rate, the same on both channels, in host blocks of 256 with the engine's ramps finished; the
// left output of the sweep is stored (tests/golden/SonderixGen3/cabinets/<module>_<build>_sweep).
// Run with OVX_REGENERATE_GOLDEN=1 to write the files anew.

#include "cabinetTestSupport.h"
#include "ovxGolden.h"
#include "ovxVectorUnit.h"

#include <cstring>

using namespace cabtest;

namespace {

template <typename T>
class CabinetGoldenTest : public ::testing::Test
{
};
TYPED_TEST_SUITE(CabinetGoldenTest, ovxSampleTypes);

template <typename T>
std::vector<float> sweepThrough(const char* module)
{
    Rig<T> rig(48000.0f);
    rig.engine.insertModuleLast(rig.engine.getStockIndex(module));
    EXPECT_EQ(rig.engine.getModuleCount(), 1);
    rig.engine.finishRamps();
    constexpr std::size_t kSilence = 5120;
    std::vector<double> sweep(kSilence, 0.0);
    ovxTestSignals::Noise noise(14);
    for (double& v : sweep)
        v = 0.001 * noise.next();
    const std::vector<double> tone = ovxTestSignals::sweep(40.0, 16000.0, 0.5, 48000.0, 8192);
    sweep.insert(sweep.end(), tone.begin(), tone.end());
    std::vector<float> out;
    float left[256], right[256];
    for (std::size_t at = 0; at < sweep.size(); at += 256)
    {
        for (std::size_t i = 0; i < 256; ++i)
            left[i] = right[i] = static_cast<float>(sweep[at + i]);
        float* io[2] = {left, right};
        ovxAllocGuard guard;
        rig.engine.processReplacing(io, io, 256);
        if (at > 0)   // the engine sizes its own buffers at its first block
        {
            EXPECT_EQ(guard.allocations(), 0u) << "block at " << at;
        }
        if (at >= kSilence)
            out.insert(out.end(), left, left + 256);
    }
    EXPECT_EQ(rig.boxes.count(), 0u) << "a factory file did not load";
    return out;
}

TYPED_TEST(CabinetGoldenTest, ASweepThroughEachModule)
{
    const double tolerance = sizeof(TypeParam) == 4 ? 1e-5 : 1e-6;
    for (const char* module : {"convolver", "speaker_01", "reverb_3"})
    {
        SCOPED_TRACE(module);
        const std::vector<float> out = sweepThrough<TypeParam>(module);
        double energy = 0;
        for (float v : out)
            energy += double(v) * double(v);
        EXPECT_GT(energy, 1.0);   // it plays
        EXPECT_TRUE(ovxMatchesGolden(std::string("SonderixGen3/cabinets/") + module + "_" + Build<TypeParam>::kName + "_sweep",
                                     out, tolerance));
    }
}

TYPED_TEST(CabinetGoldenTest, EveryVectorUnitPlaysTheSameBits)
{
    // The kernels of each vector unit round alike: the two modules that use them play the sweep
    // to the very same bits on the processor's widest unit and on each narrower one.
    struct BaselineOff
    {
        ~BaselineOff() { ovxVectorUnit::forceBaseline(false); }
    } restore;
    for (const char* module : {"convolver", "speaker_01"})
    {
        SCOPED_TRACE(module);
        ovxVectorUnit::forceBaseline(false);
        const std::vector<float> widest = sweepThrough<TypeParam>(module);
        for (ovxVectorUnit::Unit unit : {ovxVectorUnit::Unit::avx2, ovxVectorUnit::Unit::baseline})
        {
            SCOPED_TRACE(ovxVectorUnit::name(unit));
            ovxVectorUnit::limitTo(unit);
            const std::vector<float> narrower = sweepThrough<TypeParam>(module);
            ASSERT_EQ(widest.size(), narrower.size());
            EXPECT_EQ(0, std::memcmp(widest.data(), narrower.data(), sizeof(float) * widest.size()));
        }
    }
}

} // namespace
