/*
 * Checks how ovxVectorUnit settles on a unit: a limit can lower the active one but not lift it
 * past the processor's widest, and a text value maps to the highest unit it permits.
 */
#include "ovxVectorUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using ovxVectorUnit::Unit;

// Puts the choice back to the processor's features whatever a test forced.
struct VectorUnitTest : testing::Test
{
    void TearDown() override { ovxVectorUnit::forceBaseline(false); }
};

TEST_F(VectorUnitTest, EachUnitCanBeTakenUpToTheProcessorsWidestAndGivenBack)
{
    const Unit widest = ovxVectorUnit::processorUnit();
    // Relies on Unit being ordered baseline, avx2, avx512: a processor reporting AVX-512 must
    // report AVX2 too.
    EXPECT_EQ(ovxVectorUnit::processorHasAvx2(), widest >= Unit::avx2);
    EXPECT_EQ(ovxVectorUnit::processorHasAvx512(), widest >= Unit::avx512);
    struct Case
    {
        Unit limit;
        const char* name;
    };
    for (const Case& c : {Case{Unit::avx512, "avx512"}, Case{Unit::avx2, "avx2"}, Case{Unit::baseline, "baseline"}})
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(ovxVectorUnit::name(c.limit), c.name);
        ovxVectorUnit::limitTo(c.limit);
        // On an AVX2 processor the three limits give avx2, avx2 and baseline.
        const Unit expected = std::min(c.limit, widest);
        EXPECT_EQ(ovxVectorUnit::active(), expected);
        EXPECT_EQ(ovxVectorUnit::useAvx2(), expected >= Unit::avx2);
        EXPECT_EQ(ovxVectorUnit::useAvx512(), expected == Unit::avx512);
        EXPECT_STREQ(ovxVectorUnit::activeName(), ovxVectorUnit::name(expected));
    }
    // The loop ends limited to baseline, so this also shows that false lifts a limit set by
    // limitTo.
    ovxVectorUnit::forceBaseline(false);
    EXPECT_EQ(ovxVectorUnit::active(), widest);
    ovxVectorUnit::forceBaseline(true);
    EXPECT_EQ(ovxVectorUnit::active(), Unit::baseline);
    EXPECT_STREQ(ovxVectorUnit::activeName(), "baseline");
}

TEST_F(VectorUnitTest, TheEnvironmentCapsTheUnitsOnlyWithANameItKnows)
{
    struct Case
    {
        const char* value;
        Unit allowed;
    };
    // Names match exactly: "AVX2" and "avx" leave avx512 allowed, as null does.
    for (const Case& c : {Case{nullptr, Unit::avx512}, Case{"baseline", Unit::baseline}, Case{"avx2", Unit::avx2},
                          Case{"avx512", Unit::avx512}, Case{"", Unit::avx512}, Case{"AVX2", Unit::avx512},
                          Case{"avx", Unit::avx512}})
    {
        SCOPED_TRACE(c.value == nullptr ? "no value" : c.value);
        // The value is passed in, so the environment stays untouched, and the result does not
        // depend on the processor.
        EXPECT_EQ(ovxVectorUnit::allowedBy(c.value), c.allowed);
    }
}

} // namespace
