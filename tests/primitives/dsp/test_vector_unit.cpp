#include "ovxVectorUnit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Puts the choice back to the processor's features whatever a test forced.
struct VectorUnitTest : testing::Test
{
    void TearDown() override { ovxVectorUnit::forceBaseline(false); }
};

TEST_F(VectorUnitTest, TheBaselineCanBeForcedAndGivenBack)
{
    ovxVectorUnit::forceBaseline(false);
    EXPECT_EQ(ovxVectorUnit::useAvx2(), ovxVectorUnit::processorHasAvx2());
    ovxVectorUnit::forceBaseline(true);
    EXPECT_FALSE(ovxVectorUnit::useAvx2());
    EXPECT_STREQ(ovxVectorUnit::activeName(), "baseline");
    ovxVectorUnit::forceBaseline(false);
    EXPECT_EQ(ovxVectorUnit::useAvx2(), ovxVectorUnit::processorHasAvx2());
    EXPECT_STREQ(ovxVectorUnit::activeName(), ovxVectorUnit::processorHasAvx2() ? "avx2" : "baseline");
}

} // namespace
