// Both Ostrel amplifiers, in both builds, at the host rates 44.1, 48, 96 and 192 kHz (the mix-down
// build at four times those), under AddressSanitizer: prepared, played in blocks of 1 to 4096
// samples, every parameter they answer swept through its range and through values no control
// gives, damaged and over-long blocks loaded and prepared again, and destroyed. A read or write
// outside a buffer stops the test; the output must stay finite.

#include "amp_ostrelPK12.h"
#include "amp_ostrelW15.h"
#include "ovxModuleAsanExercise.h"

#include <gtest/gtest.h>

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

template <typename T, int q>
std::vector<ovxAsanEntry<T, q>> amps()
{
    return {
        {"amp_ostrelPK12", &amp_ostrelPK12<T, q>::createModuleInstance},
        {"amp_ostrelW15", &amp_ostrelW15<T, q>::createModuleInstance},
    };
}

template <typename T>
class OstrelUnderAddressSanitizer : public ::testing::Test
{
};
using Builds = ::testing::Types<float, double>;
TYPED_TEST_SUITE(OstrelUnderAddressSanitizer, Builds);
}  // namespace

TYPED_TEST(OstrelUnderAddressSanitizer, EveryRateBlockSizeParameterAndDamagedBlock)
{
    constexpr int q = std::is_same_v<TypeParam, double> ? 1 : 0;
    for (float rate : kHostRates)
    {
        SCOPED_TRACE(testing::Message() << "host rate " << rate);
        ovxAsanExercise<TypeParam, q>(rate, amps<TypeParam, q>());
    }
}
