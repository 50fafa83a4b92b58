// The read-outs that the tube editor's transfer plot takes from a configured single-precision
// stage: the bias (the record's sanitised bias adjustment plus the grid bias configure computed)
// and the table at a voltage, looked up as the stage's own step looks it up, inside the table and
// continued on its end slopes beyond both ends.

#include "nonlinear_test_support.h"

#include "ovxcTube3.h"
#include "ovxcTube35.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Tube3 = ovxcTube3<float, 0>;
using Tube35 = ovxcTube35<float, 0>;

// The lookup rule at table position x (computed in double): the first entry continued on the low
// slope below the table, the last continued on the high slope above it, linear in between.
template <typename tTABLE>
double ruleAt(const tTABLE& t, double x)
{
    const float* T = t.table(0);
    const double i = std::floor(x);
    if (i < 0)
        return T[0] + x * t.m_lowSlope;
    if (i > 4094)
        return T[4095] + (x - 4095) * t.m_highSlope;
    const int k = static_cast<int>(i);
    return (1 - (x - i)) * T[k] + (x - i) * T[k + 1];
}

const struct BiasCase
{
    int type;
    int circuit;
    float biasAdjust;
    float sanitised;
} kBiasCases[] = {
    {16, OVX_TUBE_PLATE_FOLLOWER, 0.0f, 0.0f},
    {16, OVX_TUBE_PLATE_FOLLOWER, 0.75f, 0.75f},
    {16, OVX_TUBE_PLATE_FOLLOWER, -1.25f, -1.25f},
    {16, OVX_TUBE_PLATE_FOLLOWER, std::numeric_limits<float>::quiet_NaN(), 0.5f},
    {16, OVX_TUBE_PLATE_FOLLOWER, std::numeric_limits<float>::infinity(), 0.5f},
    {16, OVX_TUBE_PLATE_FOLLOWER, std::numeric_limits<float>::denorm_min(), 0.0f},
    {3, OVX_TUBE_PUSH_PULL, 0.5f, 0.5f},
    {3, OVX_TUBE_SINGLE_ENDED, 0.0f, 0.0f},
};

TEST(TubeReadouts, BiasIsTheSanitisedAdjustmentPlusTheComputedGridBias)
{
    for (const BiasCase& c : kBiasCases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", circuit " << c.circuit << ", adjust " << c.biasAdjust);
        auto edit = [&](ovxcTubeRecord& r) {
            r.circuit = c.circuit;
            r.biasAdjust = c.biasAdjust;
        };
        auto v3 = nonlinear_test::makeStage<Tube3>(c.type, edit);
        EXPECT_EQ(v3->getBias(), c.sanitised + v3->m_biasVoltage);
        auto v35 = nonlinear_test::makeStage<Tube35>(c.type, edit);
        EXPECT_EQ(v35->getBias(), c.sanitised + v35->m_biasVoltage);
        if (c.type == 16 && c.sanitised == 0.0f)
        {
            EXPECT_NE(v3->m_biasVoltage, 0.0f) << "a cathode-biased triode has a grid bias of its own";
        }
    }
}

// Positions below, inside, between entries, on the last step and beyond the table.
const double kPositions[] = {-300.0, -0.5, 0.0, 17.25, 2048.5, 4094.0, 4094.75, 4095.0, 4200.5};

TEST(TubeReadouts, FirstGenerationTransferAtAGridVoltageFollowsTheLookupRule)
{
    for (int type : {16, 3})
    {
        auto stage = nonlinear_test::makeStage<Tube3>(type);
        const auto& t = stage->m_tables;
        ASSERT_TRUE(t.hasTable(0));
        for (double x : kPositions)
        {
            const float volts = static_cast<float>(t.m_low + x / t.m_invStep);
            const double position = (double(volts) - double(t.m_low)) * double(t.m_invStep);
            const double expected = ruleAt(t, position);
            EXPECT_NEAR(stage->transferAt(volts), expected, 1e-4 * (1.0 + std::fabs(expected)))
                << "type " << type << " at position " << x;
        }
        // The operating point lies on the curve where the stage's step reads a silent input.
        const float bias = stage->getBias();
        EXPECT_EQ(stage->transferAt(bias), t.lookupPosition((stage->m_bias[0][0] - t.m_low) * t.m_invStep, 0));
    }
}

TEST(TubeReadouts, SecondGenerationTransferAtAnOffsetFromTheOperatingPoint)
{
    for (int type : {16, 3})
    {
        auto stage = nonlinear_test::makeStage<Tube35>(type, [](ovxcTubeRecord& r) { r.biasAdjust = 0.3f; });
        const auto& t = stage->m_table;
        ASSERT_TRUE(t.hasTable(0));
        const float b = stage->biasPoint();
        EXPECT_EQ(b, stage->supplyTableLookup(1.0f));
        // At no offset, the value where the step reads a silent input at full supply.
        EXPECT_EQ(stage->transferAt(0.0f), t.lookup(b, 0));
        for (double x : kPositions)
        {
            const float offset = static_cast<float>(t.m_low + x / t.m_invStep - b);
            const double position = (double(b) - double(t.m_low) + double(offset)) * double(t.m_invStep);
            const double expected = ruleAt(t, position);
            EXPECT_NEAR(stage->transferAt(offset), expected, 1e-4 * (1.0 + std::fabs(expected)))
                << "type " << type << " at position " << x;
        }
    }
}

}  // namespace
