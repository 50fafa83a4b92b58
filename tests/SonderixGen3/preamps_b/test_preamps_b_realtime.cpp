// What the audio thread may ask of every preamp once it is in the chain: its very first block and
// every parameter write (a host's automation arrives on the audio thread) allocate nothing, in both
// engines, at the lowest and the highest host rate. Every module of the catalogue's preamp category
// is checked, so a preamp joins by registering.

#include "preamp_test_support.h"

using namespace preamp_test;

namespace
{
template <typename T>
class PreampsRealtime : public ::testing::Test
{
};
TYPED_TEST_SUITE(PreampsRealtime, ovxSampleTypes);
}  // namespace

TYPED_TEST(PreampsRealtime, TheFirstBlockAfterAPrepareAllocatesNothing)
{
    const std::vector<std::string> names = catalogueModules(OVX_CATEGORY_PREAMPS);
    // The eight numbered preamps, at least.
    EXPECT_GE(names.size(), 8u);
    expectFirstBlockAllocatesNothing<TypeParam>(names);
}

TYPED_TEST(PreampsRealtime, ParameterWritesAfterAPrepareAllocateNothing)
{
    expectParameterWritesAllocateNothing<TypeParam>(catalogueModules(OVX_CATEGORY_PREAMPS));
}
