// Every stomp box B, in both builds, at the host rates 44.1, 48, 96 and 192 kHz (the mix-down build
// at four times those), under AddressSanitizer: prepared, played in blocks of 1 to 4096 samples,
// every parameter it answers swept through its range and through values no control gives, damaged
// and over-long blocks loaded and prepared again, and destroyed. A read or write outside a buffer
// stops the test; the output must stay finite.

#include "chorus.h"
#include "delay.h"
#include "flanger.h"
#include "fx_03.h"
#include "fx_auto_swell.h"
#include "fx_octapus.h"
#include "fx_tremolo.h"
#include "limiter.h"
#include "noisegate2.h"
#include "ovxModuleAsanExercise.h"
#include "vibrato.h"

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
        {"noisegate2", &noisegate2<T, q>::createModuleInstance},
        {"vibrato", &vibrato<T, q>::createModuleInstance},
        {"chorus", &chorus<T, q>::createModuleInstance},
        {"fx_tremolo", &fx_tremolo<T, q>::createModuleInstance},
        {"flanger", &flanger<T, q>::createModuleInstance},
        {"fx_03", &fx_03<T, q>::createModuleInstance},
        {"delay", &delay<T, q>::createModuleInstance},
        {"delay2", &delay2<T, q>::createModuleInstance},
        {"limiter", &limiter<T, q>::createModuleInstance},
        {"fx_auto_swell", &fx_auto_swell<T, q>::createModuleInstance},
        {"fx_octapus", &fx_octapus<T, q>::createModuleInstance},
    };
}

template <typename T>
class StompboxesBUnderAddressSanitizer : public ::testing::Test
{
};
using Builds = ::testing::Types<float, double>;
TYPED_TEST_SUITE(StompboxesBUnderAddressSanitizer, Builds);
}  // namespace

TYPED_TEST(StompboxesBUnderAddressSanitizer, EveryRateBlockSizeParameterAndDamagedBlock)
{
    constexpr int q = std::is_same_v<TypeParam, double> ? 1 : 0;
    for (float rate : kHostRates)
    {
        SCOPED_TRACE(testing::Message() << "host rate " << rate);
        ovxAsanExercise<TypeParam, q>(rate, stompboxes<TypeParam, q>());
    }
}
