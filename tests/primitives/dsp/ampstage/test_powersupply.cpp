// The classic power supply: templates, derived numbers, sag and recovery, taps, damaged records.

#include "ovxcPowerSupply.h"

#include "ovxDspInstances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Feeds the power supply model records of known types and checks the levels it hands to the amp
// stages. setDefaultRecord fills a record, configure turns it into per-sample factors and tap
// filters, and then processSample and recover move the level of one channel while getStageSupply
// reads it for stages 0 to 3. The typed tests run for the sample types in ovxSampleTypes, with the
// quality mode that ovxQualityMode gives for the type. Several tests read member fields directly,
// so a change in what those fields hold shows up here too.
template <typename T>
class PowerSupply : public ::testing::Test
{
};
TYPED_TEST_SUITE(PowerSupply, ovxSampleTypes);

// Goes through the float instantiation whatever sample type the calling test has, which works
// because the record type does not depend on the template arguments.
ovxcPowerSupplyRecord recordOfType(int type)
{
    ovxcPowerSupplyRecord r;
    ovxcPowerSupply<float, 0>::setDefaultRecord(type, &r);
    return r;
}

TEST(PowerSupplyRecord, Templates)
{
    const struct { int type; float drain; float charge; } rows[] = {
        {0, 0, 1}, {1, 0.025f, 0.0002f}, {2, 0.01f, 0.0002f}, {3, 0.04f, 0.0008f}, {4, 0.02f, 0.0008f}, {5, 0.001f, 0.0008f},
    };
    for (const auto& row : rows)
    {
        ovxcPowerSupplyRecord r;
        // The fill pattern makes a stray write visible: setDefaultRecord has to leave these bytes
        // alone, and the check below reads the last of them, 28 + 51 = 79.
        std::memset(r.reserved, 0xAB, sizeof(r.reserved));
        ovxcPowerSupply<double, 1>::setDefaultRecord(row.type, &r);
        EXPECT_EQ(r.supplyType, row.type);
        EXPECT_EQ(r.drainTimeConstant, row.drain);
        EXPECT_EQ(r.chargeSpeed, row.charge);
        EXPECT_EQ(r.tapCapacitance, 15.0f);
        EXPECT_EQ(r.influenceSet, 2006);
        EXPECT_EQ(r.influence, 0.1f);
        EXPECT_EQ(r.reserved4, 0);
        EXPECT_EQ(r.reserved[51], 0xAB);  // bytes 28..79 untouched
    }
    ovxcPowerSupplyRecord r;
    r.drainTimeConstant = 7;
    r.chargeSpeed = 8;
    // Type 9 has no template, so the drain and charge values set just before must survive the
    // call.
    ovxcPowerSupply<float, 0>::setDefaultRecord(9, &r);
    EXPECT_EQ(r.drainTimeConstant, 7.0f);
    EXPECT_EQ(r.chargeSpeed, 8.0f);
    EXPECT_STREQ(ovxPowerSupplyTemplateNames[1], "Tube sagging");
}

TYPED_TEST(PowerSupply, DerivedNumbers)
{
    using Supply = ovxcPowerSupply<TypeParam, ovxQualityMode<TypeParam>>;
    // With the word 2006 and a finite influence, types 2 and 4 take it as the depth and lose half
    // of it from the ratio: 0.3 gives 1 - 0.15 = 0.85. Type 0 stays at ratio 1 and depth 0
    // regardless. Without the word, or with NaN, the influence is ignored and fixed numbers come
    // out.
    const struct { int type; int influenceSet; float influence; float ratio; float depth; } rows[] = {
        {4, 2006, 0.1f, 0.95f, 0.1f}, {4, 0, 0.1f, 0.75f, 0.25f}, {0, 2006, 0.1f, 1, 0}, {2, 2006, 0.3f, 0.85f, 0.3f},
        {2, 2006, NAN, 0.75f, 0.5f},
    };
    for (const auto& row : rows)
    {
        ovxcPowerSupplyRecord r = recordOfType(row.type);
        r.influenceSet = row.influenceSet;
        r.influence = row.influence;
        Supply s;
        s.configure(TypeParam(44100), &r);
        EXPECT_FLOAT_EQ(s.getVoltageRatio(), row.ratio) << row.type;
        EXPECT_FLOAT_EQ(s.getSagDepth(), row.depth) << row.type;
    }
    Supply fresh;  // zero record: answers as an ideal supply
    EXPECT_EQ(fresh.getVoltageRatio(), 1.0f);
    EXPECT_EQ(fresh.getSagDepth(), 0.0f);
    EXPECT_EQ(fresh.getStageSupply(0, 0), TypeParam(1));
}

TYPED_TEST(PowerSupply, FactorsScaleWithTheRate)
{
    using T = TypeParam;
    using Supply = ovxcPowerSupply<TypeParam, ovxQualityMode<TypeParam>>;
    ovxcPowerSupplyRecord r = recordOfType(1);
    Supply s;
    s.configure(T(44100), &r);
    EXPECT_NEAR(double(s.m_charge), 0.0002, 1e-9);
    // The drain factor is the product of both record values: 0.025 x 0.0002 = 0.000005 at 44100
    // Hz.
    EXPECT_NEAR(double(s.m_drain), 0.000005, 1e-11);
    // Configuring the same supply again must start from the record, not from the factors already
    // derived; twice the rate then halves both.
    s.configure(T(88200), &r);
    EXPECT_NEAR(double(s.m_charge), 0.0001, 1e-9);
    EXPECT_NEAR(double(s.m_drain), 0.0000025, 1e-11);
}

TYPED_TEST(PowerSupply, TapCapacitorRepairAndCorner)
{
    using T = TypeParam;
    using Supply = ovxcPowerSupply<TypeParam, ovxQualityMode<TypeParam>>;
    // 0.5 is positive and finite and still gets replaced, while the 5 further down is kept, so the
    // lower limit lies between them.
    for (float bad : {0.5f, 0.0f, 1e-40f, INFINITY, NAN, -3.0f})
    {
        // A new record for each value, because configure overwrites the bad capacitance in the
        // record it is given.
        ovxcPowerSupplyRecord r = recordOfType(4);
        r.tapCapacitance = bad;
        Supply s;
        s.configure(T(44100), &r);
        EXPECT_EQ(r.tapCapacitance, 15.0f) << bad;  // written back to the owner's record
        EXPECT_NEAR(double(s.m_tapFilters[1].frequency), 1.061, 0.001) << bad;
    }
    ovxcPowerSupplyRecord r = recordOfType(4);
    r.tapCapacitance = 5;
    Supply s;
    s.configure(T(44100), &r);
    // The corner follows the inverse of the capacitance: a third of 15 gives three times 1.061 Hz.
    EXPECT_NEAR(double(s.m_tapFilters[3].frequency), 3.183, 0.001);
    EXPECT_EQ(r.tapCapacitance, 5.0f);
}

TYPED_TEST(PowerSupply, IdealSupplyStaysAtFullRail)
{
    using T = TypeParam;
    using Supply = ovxcPowerSupply<TypeParam, ovxQualityMode<TypeParam>>;
    ovxcPowerSupplyRecord r = recordOfType(0);
    Supply s;
    s.configure(T(44100), &r);
    // Configuring resets even an ideal supply to 0; the first processSample and recover pair
    // brings it to full rail at once, without a ramp.
    EXPECT_EQ(s.getStageSupply(0, 0), T(0));
    for (int n = 0; n < 1000; ++n)
    {
        s.processSample(T(5 * std::sin(n * 0.1)), 0);
        s.recover(0);
        EXPECT_EQ(s.getStageSupply(0, 0), T(1));
    }
}

// The usual order: read the stages, run the circuit, drain, recover. Levels start at 0, rise
// towards 1 (the remaining distance shrinks by 1 - charge per silent sample), sag under a load,
// and the taps follow later and smoother.
TYPED_TEST(PowerSupply, SagRecoveryAndTaps)
{
    using T = TypeParam;
    using Supply = ovxcPowerSupply<TypeParam, ovxQualityMode<TypeParam>>;
    ovxcPowerSupplyRecord r = recordOfType(3);
    Supply s;
    s.configure(T(44100), &r);
    for (int stage = 0; stage < 4; ++stage)
        EXPECT_EQ(s.getStageSupply(stage, 0), T(0));
    s.processSample(0, 0);
    s.recover(0);
    const double charge = double(s.m_charge);
    // From level 0 the distance to full rail is 1, so one silent sample raises the level by
    // exactly the charge factor.
    EXPECT_NEAR(double(s.getStageSupply(0, 0)), charge, 1e-9);
    // With a charge of 0.0008 the remaining distance after 20000 samples is about exp(-16), near
    // 1e-7, which is what the limit of 0.999999 below relies on.
    for (int n = 0; n < 20000; ++n)
    {
        const T before = s.getStageSupply(0, 0);
        for (int stage = 1; stage < 4; ++stage)
        {
            const T tap = s.getStageSupply(stage, 0);
            // stageLevel only reads back the stored level, so it can be compared with what
            // getStageSupply returned without disturbing the tap.
            ASSERT_EQ(s.stageLevel(stage, 0), tap);   // the level the tap just gave, read again
        }
        ASSERT_EQ(s.stageLevel(0, 0), before);
        s.processSample(0, 0);
        s.recover(0);
        EXPECT_NEAR(double(T(1) - s.getStageSupply(0, 0)), double(T(1) - before) * (1 - charge), 1e-6);
    }
    const double rested = double(s.getStageSupply(0, 0));
    // Single precision stops short of 1: the last steps are below half a unit of the level.
    EXPECT_GT(rested, sizeof(T) == 4 ? 0.9999 : 0.999999);
    // Read from the field, since these are the levels the last getStageSupply calls in the loop
    // left behind.
    EXPECT_LT(double(s.m_stageLevel[3][0]), double(s.m_stageLevel[2][0]));  // the taps lag behind

    // A steady load: the level settles near charge / (charge + drain x d) with d the smoothed |x|.
    for (int n = 0; n < 200000; ++n)
    {
        // The sign alternates but |x| is 1 on every sample, so the smoothed load d settles at 1.
        s.processSample(T(n % 2 ? 1.0 : -1.0), 0);
        s.recover(0);
    }
    const double settled = double(s.getStageSupply(0, 0));
    // For type 3 this comes to 0.0008 / (0.0008 + 0.000032), about 0.9615.
    const double expected = charge / (charge + double(s.m_drain) * 1.0);
    EXPECT_NEAR(settled, expected, 2e-3);
    EXPECT_EQ(s.getStageSupply(0, 1), T(0));  // channel 1 untouched
}

TYPED_TEST(PowerSupply, ZeroDrainIgnoresTheLoad)
{
    using T = TypeParam;
    using Supply = ovxcPowerSupply<TypeParam, ovxQualityMode<TypeParam>>;
    ovxcPowerSupplyRecord r = recordOfType(4);
    r.drainTimeConstant = 0;
    Supply s;
    s.configure(T(44100), &r);
    T last = 0;
    for (int n = 0; n < 5000; ++n)
    {
        s.processSample(T(10), 1);
        s.recover(1);
        const T now = s.getStageSupply(0, 1);
        // A strict rise can be asked for in single precision only because the loop ends early:
        // after 5000 samples about 0.018 of the way is left, and a step of 0.0008 x 0.018 is still
        // far above the resolution of a float near 1.
        EXPECT_GT(now, last);
        EXPECT_LE(now, T(1));
        last = now;
    }
}

// Damaged records: every level stays within 0..1 and finite, even with factors that overflow.
TYPED_TEST(PowerSupply, DamagedRecordsKeepLevelsInRange)
{
    using T = TypeParam;
    using Supply = ovxcPowerSupply<TypeParam, ovxQualityMode<TypeParam>>;
    const float values[] = {NAN, INFINITY, -INFINITY, 3e38f, -3e38f, -1, 1e-40f};
    for (float drain : values)
        for (float charge : values)
        {
            ovxcPowerSupplyRecord r = recordOfType(2);
            r.drainTimeConstant = drain;
            r.chargeSpeed = charge;
            Supply s;
            s.configure(T(44100), &r);
            for (int n = 0; n < 300; ++n)
            {
                for (int stage = 0; stage < 4; ++stage)
                {
                    const double v = double(s.getStageSupply(stage, n & 1));
                    // NaN fails both comparisons, so this range check also catches levels that are
                    // not finite.
                    ASSERT_TRUE(v >= 0.0 && v <= 1.0) << drain << " " << charge << " stage " << stage << ": " << v;
                }
                // The channel alternates with n, so both channel states run through the damaged
                // factors.
                s.processSample(T(n % 3 ? 2.0 : -2.0), n & 1);
                s.recover(n & 1);
            }
        }
}

// Before the first configure a supply is an ideal one at full rail.
TYPED_TEST(PowerSupply, UnconfiguredSupplyIsNeutral)
{
    using T = TypeParam;
    ovxcPowerSupply<TypeParam, ovxQualityMode<TypeParam>> s;
    s.processSample(T(3), 0);
    s.recover(0);
    EXPECT_EQ(s.getStageSupply(0, 0), T(1));
    // Processing must not mark the supply as configured; only configure may do that.
    EXPECT_FALSE(s.m_bConfigured);
}

} // namespace
