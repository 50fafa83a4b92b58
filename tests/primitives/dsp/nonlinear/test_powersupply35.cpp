// The tube35 power supply: its record and template types, the charged start, steady sag under a
// constant load, the sag under a loud burst and its recovery, and node counts out of range.

#include "nonlinear_test_support.h"

#include "ovxcPowerSupply35.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using nonlinear_test::EngineInstances;

// The typed tests run once for each entry of EngineInstances, in that entry's number type. Settled
// levels are therefore compared in double with a tolerance, and exact equality is kept for values
// that must not move at all.
template <typename I>
class PowerSupply35Test : public ::testing::Test
{
protected:
    using T = typename I::T;
    using Supply = ovxcPowerSupply35<T, I::M>;

    // Builds the record from the type's template, so a test can start from known values and
    // overwrite single fields before configure. Pass a nonzero node count: 0 would keep whatever
    // count the new record holds.
    static ovxcPowerSupply35Record record(int type, int nodes)
    {
        ovxcPowerSupply35Record r;
        Supply::setDefaultRecord(type, r, nodes);
        return r;
    }
};
TYPED_TEST_SUITE(PowerSupply35Test, EngineInstances);

// setDefaultRecord is called without a supply object, and the record is not a template, so one
// instance is enough here.
TEST(PowerSupply35Record, LayoutAndTemplates)
{
    using Supply = ovxcPowerSupply35<float, 0>;
    struct Case
    {
        int type, nodes;
        float consumptionSpeed, consumption, firstSpeed, otherSpeed;
        std::vector<float> coefficients;
    };
    // The last node in use gets its own coefficient and all the others share one, including those
    // past the count: type 1 with 4 nodes has 0.25 at index 3 and 0.95 elsewhere. Type 0 has no
    // consumption and no coefficients, and type 9 gets the same values as type 1.
    const Case cases[] = {
        {1, 4, 1.0f, 0.25f, 80.0f, 0.5f, {0.95f, 0.95f, 0.95f, 0.25f, 0.95f, 0.95f, 0.95f, 0.95f}},
        {4, 3, 0.5f, 0.125f, 80.0f, 0.25f, {0.25f, 0.25f, 0.125f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f}},
        {0, 4, 1.0f, 0.0f, 80.0f, 0.5f, {0, 0, 0, 0, 0, 0, 0, 0}},
        {2, 8, 1.0f, 0.25f, 80.0f, 0.5f, {0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.25f}},
        {3, 1, 0.5f, 0.25f, 80.0f, 0.5f, {0.125f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f}},
        {9, 2, 1.0f, 0.25f, 80.0f, 0.5f, {0.95f, 0.25f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f}},
    };
    for (const Case& c : cases)
    {
        ovxcPowerSupply35Record r;
        Supply::setDefaultRecord(c.type, r, c.nodes);
        // Nineteen four-byte fields: two consumption values, eight speeds from offset 8, eight
        // coefficients from offset 40 and the count at 72.
        std::uint8_t bytes[76];
        r.writeTo(bytes);
        // Copies the bytes out, because reading a float through a cast pointer into a byte array
        // would break the aliasing and alignment rules.
        auto at = [&](int offset) {
            float v;
            std::memcpy(&v, bytes + offset, 4);
            return v;
        };
        EXPECT_EQ(at(0), c.consumptionSpeed) << c.type;
        EXPECT_EQ(at(4), c.consumption) << c.type;
        EXPECT_EQ(at(8), c.firstSpeed) << c.type;
        for (int k = 1; k < 8; ++k)
            EXPECT_EQ(at(8 + 4 * k), c.otherSpeed) << c.type << " speed " << k;
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(at(40 + 4 * k), c.coefficients[k]) << c.type << " coefficient " << k;
        std::int32_t count;
        std::memcpy(&count, bytes + 72, 4);
        EXPECT_EQ(count, c.nodes);
    }

    // Node count 0 keeps the stored count: a stored 3 makes coefficient 2 the last node's.
    ovxcPowerSupply35Record r;
    r.nodeCount = 3;
    Supply::setDefaultRecord(1, r, 0);
    EXPECT_EQ(r.nodeCount, 3);
    EXPECT_EQ(float(r.nodeCoeff[2]), 0.25f);
    EXPECT_EQ(float(r.nodeCoeff[3]), 0.95f);
    // Stored counts outside 1..8 mark the nearest node and stay as they are in the record.
    for (std::int32_t stored : {0, -4, 12, INT_MAX})
    {
        ovxcPowerSupply35Record damaged;
        damaged.nodeCount = stored;
        Supply::setDefaultRecord(1, damaged, 0);
        EXPECT_EQ(damaged.nodeCount, stored);
        // The count is limited only to choose the node to mark: -4 marks index 0 and 12 marks
        // index 7.
        const int last = stored < 1 ? 0 : 7;
        EXPECT_EQ(float(damaged.nodeCoeff[last]), 0.25f) << stored;
        EXPECT_EQ(float(damaged.nodeSpeed[7]), 0.5f) << stored;  // never written past or before
    }
}

TYPED_TEST(PowerSupply35Test, ConfigureChargesEveryNode)
{
    using T = typename TestFixture::T;
    for (int type : {0, 1, 3, 4})
    {
        typename TestFixture::Supply supply;
        supply.configure(T(44100), TestFixture::record(type, 4));
        EXPECT_EQ(supply.m_nodeCount, 4);
        // Node 7 lies past the count of 4, so this shows that configure charges the unused nodes
        // too, in both channels.
        EXPECT_GE(double(supply.m_nodeFilters[7].y1[0]), 0.99) << type;
        EXPECT_GE(double(supply.m_nodeFilters[7].y1[1]), 0.99) << type;
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(supply.getNodeLevel(k), 1.0f, 0.01f) << type << " " << k;
        // Silence keeps every level at the rail.
        for (int n = 0; n < 44100; ++n)
            supply.process(T(0), n & 1);
        // The loop above alternates channels, so channel 1 has had 22050 silent samples. That
        // settles it to a tighter bound than the 0.01 allowed right after configure.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(double(supply.nodeLevel(k, 1)), 1.0, 1e-3) << type << " " << k;
    }
}

TYPED_TEST(PowerSupply35Test, SteadyLoadSettlesEachNode)
{
    using T = typename TestFixture::T;
    ovxcPowerSupply35Record r = TestFixture::record(1, 4);
    // The template has 0.5 for nodes 1 to 7 and 1 for the consumption. With 40 everywhere, each
    // node reaches its final level within the one second run here.
    for (auto& speed : r.nodeSpeed)
        speed = 40.0f;
    r.consumptionSpeed = 40.0f;
    typename TestFixture::Supply supply;
    supply.configure(T(44100), r);
    const double A = 2.0;
    // The sign flips every sample while the size stays at A, so the load is steady only if the
    // supply works from the magnitude; a plain average would be 0.
    for (int n = 0; n < 44100; ++n)
        supply.process(T(n % 2 ? A : -A), 0);
    // The raw sag is 0.1 * 0.25 * 2 = 0.05, with 0.25 being type 1's consumption. Each node
    // weights it by its own coefficient alone: node 0 settles at 1 - 0.95 * 0.05 = 0.9525 and node
    // 3 at 1 - 0.25 * 0.05 = 0.9875.
    const double coefficients[] = {0.95, 0.95, 0.95, 0.25};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(double(supply.nodeLevel(k, 0)), 1.0 - coefficients[k] * 0.1 * 0.25 * A, 1e-3) << k;
    // Node 0's raw state is the unweighted sag; the channel-0 level applies the coefficient.
    EXPECT_NEAR(supply.getSupplyState(), 1.0 - 0.1 * 0.25 * A, 1e-3);
    EXPECT_NEAR(supply.getNodeLevel(0), 1.0 - 0.95 * 0.1 * 0.25 * A, 1e-3);
    // Channel 1 saw no load.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(double(supply.nodeLevel(k, 1)), 1.0, 1e-2) << k;
}

TYPED_TEST(PowerSupply35Test, LoudBurstSagsAndRecovers)
{
    using T = typename TestFixture::T;
    typename TestFixture::Supply supply;
    supply.configure(T(44100), TestFixture::record(1, 4));
    const std::vector<double> burst = ovxTestSignals::silenceThenBurst(4.0, 0, 22050);
    double lowest[4] = {1, 1, 1, 1};
    int lowestAt[4] = {0, 0, 0, 0};
    const int total = 22050 + 8 * 44100;
    for (int n = 0; n < total; ++n)
    {
        // The burst is read only below 22050; silence follows for the rest of the run.
        supply.process(T(n < 22050 ? burst[n] : 0.0), 0);
        for (int k = 0; k < 4; ++k)
        {
            const double level = double(supply.nodeLevel(k, 0));
            // The strict comparison keeps the first sample of each minimum, so a level that stays
            // flat at its lowest does not move lowestAt and upset the order checked below.
            if (level < lowest[k])
            {
                lowest[k] = level;
                lowestAt[k] = n;
            }
        }
    }
    // The power tubes' rail sags under the burst; the preamp end follows later and weaker.
    EXPECT_LT(lowest[0], 0.97);
    EXPECT_LT(lowestAt[0], lowestAt[1]);
    EXPECT_LT(lowestAt[1], lowestAt[3]);
    EXPECT_GT(lowest[3], lowest[0]);
    // Eight seconds later the supply is back at the rail.
    for (int k = 0; k < 4; ++k)
        EXPECT_GT(double(supply.nodeLevel(k, 0)), 0.99) << k;
}

// The two extremes: a supply that never sags, and a chain of one node.
TYPED_TEST(PowerSupply35Test, IdealSupplyAndSingleNode)
{
    using T = typename TestFixture::T;
    typename TestFixture::Supply ideal;
    ideal.configure(T(48000), TestFixture::record(0, 4));
    const std::vector<double> loud = ovxTestSignals::silenceThenBurst(30.0, 100, 20000);
    for (std::size_t n = 0; n < loud.size(); ++n)
    {
        ideal.process(T(loud[n]), int(n & 1));
        // Exact equality is meant: with zero coefficients no load, however loud, may shift a level
        // by even one bit.
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ(ideal.nodeLevel(k, int(n & 1)), T(1)) << n << " " << k;
    }

    typename TestFixture::Supply single;
    single.configure(T(44100), TestFixture::record(1, 1));
    // Taken after configure, which charges all nodes, so any later change could come only from
    // process stepping a node past the count.
    const T before = single.m_nodeFilters[1].y1[0];
    for (std::size_t n = 0; n < loud.size(); ++n)
        single.process(T(loud[n]), 0);
    // Reads the raw filter state, since the only node is also the last and has coefficient 0.25: a
    // raw 0.9 would show as a level of 0.975.
    EXPECT_LT(double(single.m_nodeFilters[0].y1[0]), 0.9);
    EXPECT_EQ(single.m_nodeFilters[1].y1[0], before);
}

TYPED_TEST(PowerSupply35Test, NodeCountsAndIndicesOutOfRange)
{
    using T = typename TestFixture::T;
    // Takes in the nearest values outside 1 to 8 as well as the ends of the integer range.
    for (std::int32_t stored : {0, -1, 9, INT_MIN, INT_MAX})
    {
        ovxcPowerSupply35Record r = TestFixture::record(1, 4);
        // Overwritten after the template is filled in, so configure itself has to bring the count
        // into range.
        r.nodeCount = stored;
        typename TestFixture::Supply supply;
        supply.configure(T(44100), r);
        EXPECT_GE(supply.m_nodeCount, 1);
        EXPECT_LE(supply.m_nodeCount, 8);
        for (int n = 0; n < 1000; ++n)
            supply.process(T(3), 0);
        // Node indices are limited to 0 to 7 as well, so -3 reads node 0 and 12 reads node 7.
        EXPECT_EQ(supply.getNodeLevel(-3), supply.getNodeLevel(0));
        EXPECT_EQ(supply.getNodeLevel(12), supply.getNodeLevel(7));
        EXPECT_TRUE(std::isfinite(supply.getNodeLevel(7)));
    }
    // Before any configure the supply reads full and processing touches only node 0.
    typename TestFixture::Supply fresh;
    EXPECT_EQ(fresh.getNodeLevel(5), 1.0f);
    fresh.process(T(1), 0);
    EXPECT_EQ(fresh.getNodeLevel(0), 1.0f);
}

} // namespace
