// What the audio thread may ask of every stomp box once it is in the chain: its very first block
// and every parameter write (a host's automation arrives on the audio thread) allocate nothing, in
// both engines, at the lowest and the highest host rate. Every module of the catalogue's stomp-box
// category is checked, so a stomp box joins by registering.

#include "stompbox_test_support.h"

using namespace stompbox_test;

namespace
{
template <typename T>
class StompboxesRealtime : public ::testing::Test
{
};
TYPED_TEST_SUITE(StompboxesRealtime, ovxSampleTypes);
}  // namespace

TYPED_TEST(StompboxesRealtime, TheFirstBlockAfterAPrepareAllocatesNothing)
{
    const std::vector<std::string> names = catalogueModules(OVX_CATEGORY_STOMPBOXES);
    // The twenty-one stomp boxes built so far, at least.
    EXPECT_GE(names.size(), 21u);
    expectFirstBlockAllocatesNothing<TypeParam>(names);
}

TYPED_TEST(StompboxesRealtime, ParameterWritesAfterAPrepareAllocateNothing)
{
    expectParameterWritesAllocateNothing<TypeParam>(catalogueModules(OVX_CATEGORY_STOMPBOXES));
}
