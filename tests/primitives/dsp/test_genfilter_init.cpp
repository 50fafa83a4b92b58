/*
 * Checks that each init call of ovxcGenfilter replaces the filter's parameters and designs its
 * coefficients afresh. A table pairs the init calls with their type numbers, and two tests walk it
 * to check storage and the clamping of q and slope. Later tests pin worked values, a frequency
 * ceiling and the survival of sample history across a redesign. The shelf tests drive
 * processFirstOrderShelf to its steady state through settle, with a constant and with an
 * alternating input, and the last test looks at default-constructed sections.
 */
#include "genfilter_test_support.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace genfilter_test;
using F = ovxcGenfilter<double, 1>;

struct InitCase
{
    const char* name;
    int type;
    bool takesGain;
    std::function<void(F&, double fs, double f, double g, double q)> init;
};

const std::vector<InitCase>& initCases()
{
    static const std::vector<InitCase> cases = {
        {"initEqualizer", 1, true, [](F& x, double fs, double f, double g, double q) { x.initEqualizer(fs, f, g, q); }},
        {"initLowShelf", 2, true, [](F& x, double fs, double f, double g, double q) { x.initLowShelf(fs, f, g, q); }},
        {"initHighShelf", 3, true, [](F& x, double fs, double f, double g, double q) { x.initHighShelf(fs, f, g, q); }},
        {"initLowPass", 4, false, [](F& x, double fs, double f, double, double q) { x.initLowPass(fs, f, q); }},
        {"initHighPass", 5, false, [](F& x, double fs, double f, double, double q) { x.initHighPass(fs, f, q); }},
        {"initBandPass", 7, false, [](F& x, double fs, double f, double, double q) { x.initBandPass(fs, f, q); }},
        {"initLowShelfCentred", 8, true,
         [](F& x, double fs, double f, double g, double q) { x.initLowShelfCentred(fs, f, g, q); }},
        {"initHighShelfCentred", 9, true,
         [](F& x, double fs, double f, double g, double q) { x.initHighShelfCentred(fs, f, g, q); }},
        {"initLowShelfFromLowPass", 10, true,
         [](F& x, double fs, double f, double g, double q) { x.initLowShelfFromLowPass(fs, f, g, q); }},
        {"initHighShelfFromHighPass", 11, true,
         [](F& x, double fs, double f, double g, double q) { x.initHighShelfFromHighPass(fs, f, g, q); }},
    };
    return cases;
}

// Picks the types whose slope is held to the narrower range: 2, 3 and, in this table, 8 to 11.
bool isShelf(int type)
{
    return type == 2 || type == 3 || type >= 8;
}

TEST(GenfilterInit, EachStoresItsWholeParameterSet)
{
    for (const InitCase& c : initCases())
    {
        SCOPED_TRACE(c.name);
        // Type 6 and 22050 Hz appear in no row, so an init that left the type or the rate alone
        // would show.
        F f(6, 22050);
        f.setLevel(0.5);
        c.init(f, 48000, 2500, -4.5, 0.8);
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.sampleRate, 48000);
        EXPECT_EQ(f.frequency, 2500);
        EXPECT_EQ(f.gainDb, c.takesGain ? -4.5 : 0.0);
        EXPECT_EQ(f.q, 0.8);
        EXPECT_EQ(f.slope, 0.8);
        EXPECT_EQ(f.level, 1.0);  // an earlier setLevel is discarded
        EXPECT_TRUE(f.coefficientsValid);

        // Same as reaching the parameters through the setters.
        F viaSetters(c.type, 48000);
        viaSetters.setFrequency(2500);
        viaSetters.setGainDb(c.takesGain ? -4.5 : 0.0);
        viaSetters.setQ(0.8);
        EXPECT_DOUBLE_EQ(f.nb0, viaSetters.nb0);
        EXPECT_DOUBLE_EQ(f.nb1, viaSetters.nb1);
        EXPECT_DOUBLE_EQ(f.na1, viaSetters.na1);
        EXPECT_DOUBLE_EQ(f.na2, viaSetters.na2);
        EXPECT_DOUBLE_EQ(f.pole, viaSetters.pole);
        EXPECT_DOUBLE_EQ(f.gain0, viaSetters.gain0);
    }
}

TEST(GenfilterInit, ClampsQAndSlopeByType)
{
    for (const InitCase& c : initCases())
    {
        SCOPED_TRACE(c.name);
        F f;
        c.init(f, 44100, 1000, 6, 0.01);
        // 0.01 is below the floor, so q is raised to 0.05 in single precision, widened to double.
        // The slope has its own rule: a shelf lifts it to 0.5, while the other types here keep the
        // raw 0.01.
        EXPECT_EQ(f.q, 0.05000000074505806);
        EXPECT_EQ(f.slope, isShelf(c.type) ? 0.5 : 0.01);

        c.init(f, 44100, 160, 6, 3);
        EXPECT_EQ(f.q, 3.0);
        EXPECT_EQ(f.slope, isShelf(c.type) ? 1.899999976158142 : 3.0);
        // alpha is worked from the slope, not from q: after asking for 3, a shelf divides sinW0 by
        // about 3.8 while the others divide by 6.
        EXPECT_DOUBLE_EQ(f.alpha, f.sinW0 / (2 * (isShelf(c.type) ? 1.899999976158142 : 3.0)));
    }
}

TEST(GenfilterInit, LowPassWorkedValuesAndCeiling)
{
    F f;
    f.initLowPass(44100, 30000, 0.707);
    // 30000 Hz lies above half the rate, so the frequency is held to 0.49f times the rate: 44100 *
    // 0.49f = 21609.0004.
    EXPECT_EQ(f.frequency, 21609.000420570374);
    EXPECT_EQ(f.gainDb, 0);
    EXPECT_EQ(f.level, 1);
    EXPECT_EQ(f.q, 0.707);
    EXPECT_EQ(f.slope, 0.707);

    F g;
    g.initLowPass(44100, 1000, 1);
    // With w0 = 1000 * 6.283 / 44100 = 0.14247, nb0 is (1 - cos w0) / 2 over 1 + sin w0 / 2, and
    // pole is exp(-w0).
    EXPECT_NEAR(g.nb0, 0.004730148039, 1e-12);
    EXPECT_NEAR(g.pole, 0.8672121349, 1e-10);
    EXPECT_NEAR(g.gain0, 0.1185605941, 1e-10);
}

TEST(GenfilterInit, ThreeEighthsLowPass)
{
    struct Case { double fs, frequency; };
    for (const Case& c : {Case{44100, 16537.5}, Case{176400, 66150}, Case{48000, 18000}})
    {
        F f;
        f.initLowPassAtThreeEighths(c.fs);
        EXPECT_EQ(f.type, 4);
        EXPECT_EQ(f.frequency, c.frequency);
        EXPECT_EQ(f.q, 0.699999988079071);
        EXPECT_EQ(f.gainDb, 0);
        ovxcGenfilter<float, 0> g;
        g.initLowPassAtThreeEighths(float(c.fs));
        EXPECT_EQ(g.frequency, float(c.frequency));
        EXPECT_EQ(g.q, 0.7f);
    }
}

TEST(GenfilterInit, RepeatedInitRedesignsAndKeepsHistory)
{
    F f;
    f.initHighPass(44100, 200, 0.7);
    f.processBiquad(1.0, 0);
    f.processBiquad(-0.5, 0);
    const F snapshot = f;
    f.coefficientsValid = false;
    f.initHighPass(44100, 200, 0.7);
    EXPECT_TRUE(f.coefficientsValid);  // no change test: the design ran again
    EXPECT_EQ(f.nb0, snapshot.nb0);
    EXPECT_EQ(f.na2, snapshot.na2);
    EXPECT_EQ(f.x1[0], snapshot.x1[0]);
    EXPECT_EQ(f.y2[0], snapshot.y2[0]);

    // New coefficients continue from the old history.
    f.initLowPass(44100, 3000, 0.7);
    // The history holds past inputs and outputs themselves, not values scaled by the old design,
    // so the new coefficients apply straight to it.
    const double expected = f.nb0 * 0.25 + f.nb1 * snapshot.x1[0] + f.nb2 * snapshot.x2[0] -
                            f.na1 * snapshot.y1[0] - f.na2 * snapshot.y2[0];
    EXPECT_DOUBLE_EQ(f.processBiquad(0.25, 0), expected);
}

// ---------------------------------------------------------------------------------------------
// Shelves built from a pass filter, run through processFirstOrderShelf.

template <typename G>
double settle(G& f, bool alternate, int samples = 20000)
{
    using T = decltype(G::nb0);
    // Only the last output is returned: the gain at zero frequency for a constant input, at half
    // the sample rate for an alternating one. The last of 20000 samples has an odd index, so the
    // alternating run ends on an input of -1 and callers take the absolute value.
    double y = 0;
    for (int n = 0; n < samples; ++n)
        y = double(f.processFirstOrderShelf(alternate && (n % 2) ? T(-1) : T(1), 0));
    return y;
}

template <typename G>
void expectShelfStepWorkedValues(double tol)
{
    using T = decltype(G::nb0);
    G low;
    low.initLowShelfFromLowPass(44100, 1000, -6, T(0.5f));
    EXPECT_NEAR(double(low.shelfGain), 0.4999932, 1e-7);
    // The first value is gain0 + shelfGain * (1 - gain0) = 0.11856 + 0.49999 * 0.88144, and the
    // third is the pole, 0.86721, times the second.
    const double impulse[] = {0.559274, 0.0585230, 0.0507519};
    for (int n = 0; n < 3; ++n)
        EXPECT_NEAR(double(low.processFirstOrderShelf(n == 0 ? T(1) : T(0), 0)), impulse[n], 1e-6) << n;

    G a = low, b = low;
    // The copies carry the history of the impulse above, so it is zeroed to start both runs from
    // silence.
    a.y1[0] = a.x1[0] = b.y1[0] = b.x1[0] = 0;
    EXPECT_NEAR(settle(a, false), 1.0, tol);
    // The low pass's own band goes through at unity and the rest is scaled by shelfGain. The
    // result sits above 0.49999 because the low pass still lets a little through at half the rate.
    EXPECT_NEAR(std::abs(settle(b, true)), 0.527932, 1e-6);

    G high;
    high.initHighShelfFromHighPass(44100, 1000, -6, T(0.5f));
    G c = high, d = high;
    EXPECT_NEAR(settle(c, false), 0.4999932, 1e-6);
    EXPECT_NEAR(std::abs(settle(d, true)), 1.0, tol);
}

TEST(GenfilterShelfStep, WorkedValues)
{
    expectShelfStepWorkedValues<ovxcGenfilter<double, 1>>(1e-9);
    expectShelfStepWorkedValues<ovxcGenfilter<float, 0>>(1e-5);
}

TEST(GenfilterShelfStep, ZeroDbIsTransparent)
{
    for (int type : {10, 11})
    {
        F f;
        if (type == 10)
            f.initLowShelfFromLowPass(44100, 800, 0, 0.7);
        else
            f.initHighShelfFromHighPass(44100, 800, 0, 0.7);
        EXPECT_EQ(f.shelfGain, 1.0);
        for (double x : {0.3, -1.0, 0.77, 0.0, 0.5})
            EXPECT_NEAR(f.processFirstOrderShelf(x, 0), x, 1e-15) << type;
    }
}

TEST(GenfilterShelfStep, ShelfGainOnlyFromTypesTenAndEleven)
{
    F f;
    f.initLowShelfFromLowPass(44100, 1000, -6, 0.5);
    const double shelfGain = f.shelfGain;
    f.initEqualizer(44100, 1000, 3, 1);
    // The equaliser design leaves shelfGain alone, so the value from the earlier shelf stays in
    // the object.
    EXPECT_EQ(f.shelfGain, shelfGain);
    f.initHighShelfFromHighPass(44100, 1000, ovxSilenceDb, 0.5);
    EXPECT_EQ(f.shelfGain, 0.0);  // silence: the shelf band is muted
}

// ---------------------------------------------------------------------------------------------

TEST(TonestackSection, ElementsStartAsFlatEqualisers)
{
    ovxcTonestackSection<float, 0> sections[8];
    for (auto& s : sections)
        for (auto* f : {&s.first, &s.second})
        {
            EXPECT_EQ(f->type, 1);
            EXPECT_EQ(f->frequency, 600.0f);
            EXPECT_EQ(f->shelfGain, 0.0f);
            // At 0 dB the equaliser's numerator equals its denominator, so the output follows the
            // input to within rounding.
            for (float x : {0.5f, -0.25f, 1.0f})
                EXPECT_NEAR(f->processBiquad(x, 0), x, 1e-6f);
        }
    ovxcTonestackSection<double, 1> d;
    EXPECT_EQ(d.second.nb0, 1.0);
}

} // namespace
