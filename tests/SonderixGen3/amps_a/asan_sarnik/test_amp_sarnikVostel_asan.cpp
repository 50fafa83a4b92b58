// The three-channel head, in both builds, at the host rates 44.1, 48, 96 and 192 kHz (the mix-down
// build at four times those), under AddressSanitizer: prepared, played in blocks of 1 to 4096
// samples, every parameter it answers swept through its range and through values no control gives,
// damaged and over-long blocks loaded and prepared again, and destroyed. A read or write outside a
// buffer stops the test; the output must stay finite.

#include "amp_sarnikVostel.h"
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

template <typename T>
class SarnikVostelUnderAddressSanitizer : public ::testing::Test
{
};
using Builds = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SarnikVostelUnderAddressSanitizer, Builds);
}  // namespace

TYPED_TEST(SarnikVostelUnderAddressSanitizer, EveryRateBlockSizeParameterAndDamagedBlock)
{
    constexpr int q = std::is_same_v<TypeParam, double> ? 1 : 0;
    const std::vector<ovxAsanEntry<TypeParam, q>> amp = {
        {"amp_sarnikVostel", &amp_sarnikVostel<TypeParam, q>::createModuleInstance}};
    for (float rate : kHostRates)
    {
        SCOPED_TRACE(testing::Message() << "host rate " << rate);
        ovxAsanExercise<TypeParam, q>(rate, amp);
    }
}
