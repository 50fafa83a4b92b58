// The four named preamps, in both builds, at the host rates 44.1, 48, 96 and 192 kHz (the mix-down
// build at four times those), under AddressSanitizer, with their spring impulses where they have
// one: prepared, played in blocks of 1 to 4096 samples on one and two channels, every parameter it
// answers swept through its range and through values no control gives, damaged and over-long blocks
// loaded and prepared again, and destroyed. A read or write outside a buffer (the tube and
// transformer tables, the convolver's partitions, the filters' histories, the preset block) stops
// the test; the output must stay finite.

#include "ovxModuleAsanExercise.h"
#include "pre_velkorGlowcrest.h"
#include "pre_velkorHeron25.h"
#include "pre_velkorKRQ.h"
#include "pre_velkorTorrent.h"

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
std::vector<ovxAsanEntry<T, q>> namedPreamps()
{
    return {
        {"pre_velkorTorrent", &pre_velkorTorrent<T, q>::createModuleInstance},
        {"pre_velkorGlowcrest", &pre_velkorGlowcrest<T, q>::createModuleInstance},
        {"pre_velkorHeron25", &pre_velkorHeron25<T, q>::createModuleInstance},
        {"pre_velkorKRQ", &pre_velkorKRQ<T, q>::createModuleInstance},
    };
}

template <typename T>
class NamedPreampsUnderAddressSanitizer : public ::testing::Test
{
};
using Builds = ::testing::Types<float, double>;
TYPED_TEST_SUITE(NamedPreampsUnderAddressSanitizer, Builds);
}  // namespace

TYPED_TEST(NamedPreampsUnderAddressSanitizer, EveryRateBlockSizeParameterAndDamagedBlock)
{
    constexpr int q = std::is_same_v<TypeParam, double> ? 1 : 0;
    for (float rate : kHostRates)
    {
        SCOPED_TRACE(testing::Message() << "host rate " << rate);
        ovxAsanExercise<TypeParam, q>(rate, namedPreamps<TypeParam, q>(), true);
    }
}
