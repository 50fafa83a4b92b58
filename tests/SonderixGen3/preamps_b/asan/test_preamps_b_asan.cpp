// Every numbered preamp, in both builds, at the host rates 44.1, 48, 96 and 192 kHz (the mix-down
// build at four times those), under AddressSanitizer: prepared, played in blocks of 1 to 4096
// samples on one and two channels, every parameter it answers swept through its range and through
// values no control gives, damaged and over-long blocks loaded and prepared again, and destroyed. A
// read or write outside a buffer (the tube and diode tables, the filters' histories, the preset
// block) stops the test; the output must stay finite.

#include "ovxModuleAsanExercise.h"
#include "pre_01.h"
#include "pre_02.h"
#include "pre_03.h"
#include "pre_04.h"
#include "pre_05.h"
#include "pre_06.h"
#include "pre_07.h"
#include "pre_08.h"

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
std::vector<ovxAsanEntry<T, q>> preamps()
{
    return {
        {"pre_01", &pre_01<T, q>::createModuleInstance}, {"pre_02", &pre_02<T, q>::createModuleInstance},
        {"pre_03", &pre_03<T, q>::createModuleInstance}, {"pre_04", &pre_04<T, q>::createModuleInstance},
        {"pre_05", &pre_05<T, q>::createModuleInstance}, {"pre_06", &pre_06<T, q>::createModuleInstance},
        {"pre_07", &pre_07<T, q>::createModuleInstance}, {"pre_08", &pre_08<T, q>::createModuleInstance},
    };
}

template <typename T>
class PreampsUnderAddressSanitizer : public ::testing::Test
{
};
using Builds = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PreampsUnderAddressSanitizer, Builds);
}  // namespace

TYPED_TEST(PreampsUnderAddressSanitizer, EveryRateBlockSizeParameterAndDamagedBlock)
{
    constexpr int q = std::is_same_v<TypeParam, double> ? 1 : 0;
    for (float rate : kHostRates)
    {
        SCOPED_TRACE(testing::Message() << "host rate " << rate);
        ovxAsanExercise<TypeParam, q>(rate, preamps<TypeParam, q>());
    }
}
