// Every power amp, in both builds, at the host rates 44.1, 48, 96 and 192 kHz (the mix-down build
// at four times those), under AddressSanitizer: prepared, played in blocks of 1 to 4096 samples,
// every parameter it answers swept through its range and through values no control gives, damaged
// and over-long blocks loaded and prepared again, and destroyed. A read or write outside a buffer
// stops the test; the output must stay finite.

#include "ovxModuleAsanExercise.h"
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

#include <type_traits>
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
std::vector<ovxAsanEntry<T, q>> poweramps()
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
        ovxAsanExercise<TypeParam, q>(rate, poweramps<TypeParam, q>(), true);
    }
}
