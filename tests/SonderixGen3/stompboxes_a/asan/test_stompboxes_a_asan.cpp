// Every stomp box A, in both builds, at the host rates 44.1, 48, 96 and 192 kHz (the mix-down build
// at four times those), under AddressSanitizer: prepared, played in blocks of 1 to 4096 samples,
// every parameter it answers swept through its range and through values no control gives, damaged
// and over-long blocks loaded and prepared again, and destroyed. A read or write outside a buffer
// stops the test; the output must stay finite.

#include "compressor_simple.h"
#include "fx_noisegate.h"
#include "ovxModuleAsanExercise.h"
#include "ped_dravel.h"
#include "ped_kelwah.h"
#include "ped_qtm01.h"
#include "ped_qtm03.h"
#include "ped_qtm04.h"
#include "ped_tolbek.h"
#include "treblebooster.h"
#include "wah.h"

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
std::vector<ovxAsanEntry<T, q>> stompboxes()
{
    return {
        {"treblebooster", &treblebooster<T, q>::createModuleInstance},
        {"ped_kelwah", &ped_kelwah<T, q>::createModuleInstance},
        {"ped_dravel", &ped_dravel<T, q>::createModuleInstance},
        {"compressor_simple", &compressor_simple<T, q>::createModuleInstance},
        {"ped_tolbek", &ped_tolbek<T, q>::createModuleInstance},
        {"fx_noisegate", &fx_noisegate<T, q>::createModuleInstance},
        {"ped_qtm01", &ped_qtm01<T, q>::createModuleInstance},
        {"ped_qtm04", &ped_qtm04<T, q>::createModuleInstance},
        {"ped_qtm03", &ped_qtm03<T, q>::createModuleInstance},
        {"wah", &wah<T, q>::createModuleInstance},
    };
}

template <typename T>
class StompboxesUnderAddressSanitizer : public ::testing::Test
{
};
using Builds = ::testing::Types<float, double>;
TYPED_TEST_SUITE(StompboxesUnderAddressSanitizer, Builds);
}  // namespace

TYPED_TEST(StompboxesUnderAddressSanitizer, EveryRateBlockSizeParameterAndDamagedBlock)
{
    constexpr int q = std::is_same_v<TypeParam, double> ? 1 : 0;
    for (float rate : kHostRates)
    {
        SCOPED_TRACE(testing::Message() << "host rate " << rate);
        ovxAsanExercise<TypeParam, q>(rate, stompboxes<TypeParam, q>());
    }
}
