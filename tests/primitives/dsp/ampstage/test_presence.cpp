// The presence network with the components of the two amp families that use it.

#include "ovxcPresence.h"

#include "ovxDspInstances.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the presence network, two shelving filters in series whose corners and gains follow from
// component values and two knobs. The components are plain fields that setComponents fills; the
// filters are designed only when setPresence or setResonance runs, so the fields must be set
// first. The tests compare the designed corners and shelf gains with known numbers, then run
// process to check the settled level and the neutral state before any design.
template <typename T>
class Presence : public ::testing::Test
{
};
TYPED_TEST_SUITE(Presence, ovxSampleTypes);

// Only stores the values and designs nothing, so a setter has to follow before the filters reflect
// them. The presence corner comes from its own resistor and capacitor: 1 / (2 pi x 4700 x 1.33e-7)
// = 254.6 Hz, or 535.9 Hz with 1350 and 2.2e-7.
template <typename Net>
void setComponents(Net& n, bool torrent)
{
    n.sampleRate = 44100;
    n.presenceResistance = torrent ? 4700 : 1350;
    n.seriesResistance = torrent ? 39000 : 33000;
    n.presencePotResistance = 10000;
    n.presenceCapacitance = torrent ? 1.33e-7 : 2.2e-7;
    n.resonancePotResistance = 1000000;
    n.resonanceCapacitance = 1e-8;
}

TYPED_TEST(Presence, ShelfCornersAndGains)
{
    using Net = ovxcPresence<TypeParam, ovxQualityMode<TypeParam>>;
    // family, presence, resonance, f1, k1, f2, k2 (a negative value: not checked)
    const struct { bool torrent; float presence, resonance; double f1, k1, f2, k2; } rows[] = {
        {true, 0, 0, 254.6, 1, 6743, 0.9441},
        {true, 5, 0, 254.6, 0.3556, -1, -1},
        {true, 10, 10, 254.6, 0.06716, 421.8, 0.03774},
        {true, 0, 10, -1, -1, 393.1, 0.04049},
        {true, 10, 0, -1, -1, 6772, 0.9401},
        {false, 0, 0, 535.9, 1, 6832, 0.9319},
        {false, 10, 0, -1, 0.1621, -1, -1},
    };
    for (const auto& row : rows)
    {
        Net n;
        setComponents(n, row.torrent);
        n.setPresence(row.presence);
        // The resonance filter depends on the presence knob too: at resonance 10 its shelf gain is
        // 0.04049 with presence 0 and 0.03774 with presence 10.
        n.setResonance(row.resonance);
        if (row.f1 > 0)
        {
            EXPECT_NEAR(double(n.presenceFilter.frequency), row.f1, 0.1);
        }
        if (row.k1 > 0)
        {
            EXPECT_NEAR(double(n.presenceFilter.shelfGain), row.k1, 1e-4);
        }
        if (row.f2 > 0)
        {
            // The tolerance is wider than for the first corner because some table values are
            // rounded to whole hertz.
            EXPECT_NEAR(double(n.resonanceFilter.frequency), row.f2, 0.6);
        }
        if (row.k2 > 0)
        {
            EXPECT_NEAR(double(n.resonanceFilter.shelfGain), row.k2, 1e-4);
        }
    }
    // The tapers: presence 5 gives 0.15 of the pot, resonance 5 0.05 of it.
    Net n;
    setComponents(n, true);
    n.setPresence(12);
    // Holds the shelf gain alone; the comparison can be exact because 12 and 10 enter the design
    // as the same limited value.
    const auto coefficients = n.presenceFilter.shelfGain;
    n.setPresence(10);
    EXPECT_EQ(n.presenceFilter.shelfGain, coefficients);  // limited inside the taper
    n.setPresence(12);
    EXPECT_EQ(double(n.presence), 12.0);                  // stored as given
}

TYPED_TEST(Presence, ConstantInputSettlesAtTheResonanceShelf)
{
    using T = TypeParam;
    using Net = ovxcPresence<TypeParam, ovxQualityMode<TypeParam>>;
    Net n;
    setComponents(n, true);
    n.setPresence(6);
    n.setResonance(3);
    T y = 0;
    for (int i = 0; i < 100000; ++i)
        y = n.process(T(1), 0);
    // A constant passes the presence shelf at unity, so what remains is the low-frequency gain of
    // the resonance shelf.
    EXPECT_NEAR(double(y), double(n.resonanceFilter.shelfGain), 1e-5);
}

TYPED_TEST(Presence, NeutralUntilDesignedAndFiniteWhenComponentsAreZero)
{
    using T = TypeParam;
    using Net = ovxcPresence<TypeParam, ovxQualityMode<TypeParam>>;
    Net fresh;
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(fresh.process(T(std::sin(i * 0.9)), i & 1), T(std::sin(i * 0.9)));
    // Both inputs are subnormal in their type, and the flush applies even before any design has
    // run.
    EXPECT_EQ(fresh.process(sizeof(T) == 4 ? T(1e-39f) : T(1e-310), 0), T(0));  // tiny flushed

    Net zero;  // every component still zero: corners at 0.49 fs, both shelves 1
    // Setting the presence alone designs both filters, as the resonance checks below show. The
    // corner is 0.49 x 44100 = 21609 Hz although no rate is set here, so the rate starts at 44100.
    zero.setPresence(5);
    EXPECT_NEAR(double(zero.presenceFilter.frequency), 0.49 * 44100, 1e-3);
    EXPECT_NEAR(double(zero.resonanceFilter.frequency), 0.49 * 44100, 1e-3);
    EXPECT_EQ(double(zero.presenceFilter.shelfGain), 1.0);
    EXPECT_EQ(double(zero.resonanceFilter.shelfGain), 1.0);

    // Only the resonance set: the presence filter is redesigned with unchanged inputs.
    Net a;
    setComponents(a, false);
    a.setPresence(4);
    const T pole = a.presenceFilter.pole, g0 = a.presenceFilter.gain0;
    a.setResonance(8);
    // Exact equality holds only if the redesign takes nothing from the resonance knob.
    EXPECT_EQ(a.presenceFilter.pole, pole);
    EXPECT_EQ(a.presenceFilter.gain0, g0);
}

} // namespace
