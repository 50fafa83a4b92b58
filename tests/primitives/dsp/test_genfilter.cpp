/*
 * Checks the filter's design formulas, setters and sample processing against worked numbers and
 * analytic responses. Most tests build a filter, change it through setters and then read its
 * public coefficients, or feed samples through processBiquad and processFirstOrder. A setter
 * redesigns only when its value really changes, so tests clear coefficientsValid by hand to see
 * whether a design ran. Both processing routes share one history per channel, which is why they
 * are run on separate filters or separate channels. Shared checks are templates, repeated over
 * float and double instances with matching tolerances.
 */
#include "genfilter_test_support.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>

namespace {

using namespace genfilter_test;

// ---------------------------------------------------------------------------------------------
// Worked coefficients at 44100 Hz, every instance.

struct CoefficientCase
{
    int type;
    double frequency, q, gainDb;
    double nb0, nb1, nb2, na1, na2, pole, gain0, gain1;
};

// The biquad subtracts its feedback terms while the first-order step adds pole x y1. For type 4
// the first-order gain at DC is (0.1185606 + 0.0142273) / (1 - 0.8672121) = 1. Type 7 has no
// first-order section of its own, so pole 0, gain0 1 and gain1 0 pass samples unchanged.
const CoefficientCase kWorkedCoefficients[] = {
    {4, 1000, 1, 0, 0.004730148039, 0.009460296078, 0.004730148039, -1.84850162, 0.8674222122,
     0.8672121349, 0.1185605941, 0.01422727097},
    {5, 1000, 1, 0, 0.928980958, -1.857961916, 0.928980958, -1.84850162, 0.8674222122,
     0.8672121349, 0.9336060675, -0.9336060675},
    {7, 1000, 1, 0, 0.06628889392, 0, -0.06628889392, -1.84850162, 0.8674222122, 0, 1, 0},
    {2, 160, 0.7, 6, 1.00672857, -1.967274142, 0.9612677581, -1.96745426, 0.96781621,
     0.9774623888, 1.011397551, -0.9663217135},
};

// Rows for types 4, 5 and 7 repeat the constructor's defaults, so the setters' change test leaves
// the constructor's design in place. In the shelf row only Q and gain change.
template <typename F>
void expectWorkedCoefficients(double tol)
{
    for (const CoefficientCase& c : kWorkedCoefficients)
    {
        using T = decltype(F::nb0);
        F f(c.type, 44100);
        f.setFrequency(T(c.frequency));
        // Q goes through float first, so the double instances design from the same rounded 0.7 as
        // a record with a float field would give.
        f.setQ(T(float(c.q)));
        f.setGainDb(T(c.gainDb));
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        EXPECT_TRUE(f.coefficientsValid);
        EXPECT_NEAR(f.nb0, c.nb0, tol);
        EXPECT_NEAR(f.nb1, c.nb1, tol);
        EXPECT_NEAR(f.nb2, c.nb2, tol);
        EXPECT_NEAR(f.na1, c.na1, tol);
        EXPECT_NEAR(f.na2, c.na2, tol);
        EXPECT_NEAR(f.pole, c.pole, tol);
        EXPECT_NEAR(f.gain0, c.gain0, tol);
        EXPECT_NEAR(f.gain1, c.gain1, tol);
    }
}

TEST(GenfilterDesign, WorkedCoefficientsAllInstances)
{
    expectWorkedCoefficients<ovxcGenfilter<double, 1>>(1e-9);
    expectWorkedCoefficients<ovxcGenfilter<double, 0>>(1e-9);
    // The float tolerance is about sixteen steps of single precision near 1, where the larger
    // coefficients lie.
    expectWorkedCoefficients<ovxcGenfilter<float, 0>>(2e-6);
}

// A unit impulse on channel 0 of a new type-4 filter (1000 Hz, Q 1), through each step.
template <typename F>
void expectWorkedImpulseResponses(double tol)
{
    using T = decltype(F::nb0);
    // The first output is nb0 and the second is nb1 - na1 x nb0 = 0.0094603 + 1.8485016 x
    // 0.0047301 = 0.0182040.
    const double biquad[] = {0.004730148039, 0.01820398239, 0.0342772035, 0.04757092753, 0.05820212891};
    // Here the second output is gain1 + pole x gain0 = 0.0142273 + 0.8672121 x 0.1185606 =
    // 0.1170445.
    const double firstOrder[] = {0.1185605941, 0.1170444569, 0.1015023733, 0.08802408989};

    F a(4, 44100);
    for (int n = 0; n < 5; ++n)
        EXPECT_NEAR(double(a.processBiquad(n == 0 ? T(1) : T(0), 0)), biquad[n], tol) << n;
    // A second filter is needed because the first-order step uses the same x1 and y1 slots that
    // the biquad has just filled.
    F b(4, 44100);
    for (int n = 0; n < 4; ++n)
        EXPECT_NEAR(double(b.processFirstOrder(n == 0 ? T(1) : T(0), 0)), firstOrder[n], tol) << n;

    for (const F* f : {&a, &b})
    {
        EXPECT_EQ(f->x1[1], T(0));
        EXPECT_EQ(f->x2[1], T(0));
        EXPECT_EQ(f->y1[1], T(0));
        EXPECT_EQ(f->y2[1], T(0));
    }
    // The first-order step never touches the second history slots.
    EXPECT_EQ(b.x2[0], T(0));
    EXPECT_EQ(b.y2[0], T(0));
}

TEST(GenfilterDesign, WorkedImpulseResponsesLeaveChannelOneAlone)
{
    expectWorkedImpulseResponses<ovxcGenfilter<double, 1>>(1e-10);
    expectWorkedImpulseResponses<ovxcGenfilter<double, 0>>(1e-10);
    expectWorkedImpulseResponses<ovxcGenfilter<float, 0>>(5e-7);

    const double biquad[] = {0.004730148039, 0.01820398239, 0.0342772035, 0.04757092753, 0.05820212891};
    // Channels are independent: the same impulse on channel 1 of a filter busy on channel 0.
    ovxcGenfilter<float, 0> c(4, 44100);
    for (int n = 0; n < 5; ++n)
    {
        // Channel 0 gets its sample just before channel 1 each time, so any shared slot would
        // disturb the impulse response at once.
        c.processBiquad(n % 2 ? 0.3f : -0.7f, 0);
        EXPECT_NEAR(c.processBiquad(n == 0 ? 1.0f : 0.0f, 1), biquad[n], 5e-7) << n;
    }
}

TEST(GenfilterDesign, ConstructorDefaultsByType)
{
    struct Case { int type; double frequency; };
    // The rate passed in is 48000 rather than the 44100 of the default settings, to show that it
    // is kept. Types 0 and 12 still get parameters, but no design.
    const Case cases[] = {{1, 600}, {2, 160}, {8, 160}, {3, 12000}, {9, 12000}, {4, 1000}, {5, 1000},
                          {6, 1000}, {7, 1000}, {10, 1000}, {11, 1000}, {0, 1000}, {12, 1000}};
    for (const Case& c : cases)
    {
        ovxcGenfilter<double, 1> f(c.type, 48000);
        SCOPED_TRACE(c.type);
        EXPECT_EQ(f.frequency, c.frequency);
        EXPECT_EQ(f.sampleRate, 48000);
        EXPECT_EQ(f.q, 1);
        EXPECT_EQ(f.level, 1);
        EXPECT_EQ(f.gainDb, 0);
        EXPECT_EQ(f.shelfGain, (c.type == 10 || c.type == 11) ? 1.0 : 0.0);
        const bool known = c.type >= 1 && c.type <= 11;
        EXPECT_EQ(f.coefficientsValid, known);
        EXPECT_EQ(f.designedOnce, known);
    }

    // The element constructor: a flat 600 Hz equaliser at 44100 Hz.
    ovxcGenfilter<float, 0> flat;
    EXPECT_EQ(flat.type, 1);
    EXPECT_EQ(flat.frequency, 600.0f);
    EXPECT_EQ(flat.sampleRate, 44100.0f);
    // With nb0 = 1 and the remaining numerator terms equal to the feedback terms, numerator and
    // denominator cancel and the response is flat.
    EXPECT_EQ(flat.nb0, 1.0f);
    EXPECT_EQ(flat.nb1, flat.na1);
    EXPECT_EQ(flat.nb2, flat.na2);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int n = 0; n < 1000; ++n)
    {
        const float x = noise(rng);
        // Rounding noise recirculates through poles near z = 1; exact arithmetic gives x.
        EXPECT_NEAR(flat.processBiquad(x, 0), x, 2e-5f);
    }
}

TEST(GenfilterDesign, TypeNames)
{
    // The index is the type number. Types 2, 8 and 10 share one name, as do 3, 9 and 11, so a name
    // does not identify a type.
    const char* names[] = {"Error", "Equalizer", "Low shelf", "High shelf", "Low pass", "High pass", "Notch",
                           "Band pass", "Low shelf", "High shelf", "Low shelf", "High shelf", "Error"};
    for (int type = 0; type <= 12; ++type)
        EXPECT_STREQ((ovxcGenfilter<double, 1>::typeName(type)), names[type]) << type;
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // arguments.
    EXPECT_STREQ((ovxcGenfilter<float, 0>::typeName(-1)), "Error");
}

// ---------------------------------------------------------------------------------------------
// Setters: change test, NaN, clamps written back.

TEST(GenfilterSetters, EqualOrNanValueDesignsNothing)
{
    using F = ovxcGenfilter<double, 1>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { const char* name; void (*set)(F&, double); double same; };
    // Lambdas without captures convert to the plain function pointer in Case, so one loop drives
    // all the numeric setters. The last value is what the filter holds after construction; for
    // levelDb, 0 dB equals the level of 1.
    const Case cases[] = {
        {"frequency", [](F& f, double v) { f.setFrequency(v); }, 1000},
        {"gain", [](F& f, double v) { f.setGainDb(v); }, 0},
        {"q", [](F& f, double v) { f.setQ(v); }, 1},
        {"level", [](F& f, double v) { f.setLevel(v); }, 1},
        {"levelDb", [](F& f, double v) { f.setLevelDb(v); }, 0},
        {"sampleRate", [](F& f, double v) { f.setSampleRate(v); }, 44100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        F f(4, 44100);
        // A design would set the flag again; none must run.
        f.coefficientsValid = false;
        c.set(f, c.same);
        EXPECT_FALSE(f.coefficientsValid);
        // A NaN in setLevelDb is not ignored but means level 0, which is a real change and has its
        // own test.
        if (std::strcmp(c.name, "levelDb") != 0)
        {
            c.set(f, nan);
            EXPECT_FALSE(f.coefficientsValid);
        }
        // The formula gives a different, valid value for each setter: 1000 becomes 503, 0 becomes
        // 3, 1 becomes 3.5 and 44100 becomes 22053.
        c.set(f, c.same * 0.5 + 3.0);  // a real change designs
        EXPECT_TRUE(f.coefficientsValid);
    }

    F t(4, 44100);
    t.coefficientsValid = false;
    t.setType(4);
    EXPECT_FALSE(t.coefficientsValid);
}

TEST(GenfilterSetters, LevelDbNanAndSilenceMeanLevelZero)
{
    for (double db : {std::numeric_limits<double>::quiet_NaN(), double(ovxSilenceDb)})
    {
        ovxcGenfilter<double, 1> f(4, 44100);
        f.setLevelDb(db);
        EXPECT_EQ(f.level, 0.0);
        // Level multiplies the numerators, so level 0 gives exact zeros there, and with empty
        // history the output is exactly zero.
        EXPECT_EQ(f.nb0, 0.0);
        EXPECT_EQ(f.gain0, 0.0);
        EXPECT_EQ(f.processBiquad(1.0, 0), 0.0);
    }
    ovxcGenfilter<float, 0> f(4, 44100);
    f.setLevelDb(6.0f);
    EXPECT_FLOAT_EQ(f.level, 2.0000274f);
    EXPECT_NEAR(f.nb0, 2.0000274 * 0.004730148039, 1e-7);
}

TEST(GenfilterSetters, FrequencyCeilingIsWrittenBack)
{
    ovxcGenfilter<double, 1> f(4, 44100);
    f.setFrequency(30000);
    EXPECT_EQ(f.frequency, 21609.000420570374);
    f.setSampleRate(96000);
    // The requested 30000 is not remembered. At 96000 Hz the ceiling would be about 47040, yet the
    // frequency stays at the value limited earlier.
    EXPECT_EQ(f.frequency, 21609.000420570374);

    ovxcGenfilter<float, 0> g(4, 44100);
    g.setFrequency(30000.0f);
    // In the float instance the product itself is rounded to float, so the expected value is
    // formed the same way to compare exactly.
    EXPECT_EQ(g.frequency, 0.49f * 44100.0f);
}

TEST(GenfilterSetters, QFloorAndShelfClamp)
{
    struct Case { int type; double setQ; double q, slope, designQ; };
    // Two limits act separately. The stored q has a floor of 0.05, while slope takes the value
    // passed in and is clamped to 0.5 to 1.9 for shelves only. Type 11 with 0.2 therefore keeps q
    // at 0.2 but designs with 0.5; type 4 with 0.01 keeps slope at 0.01 but designs with 0.05.
    const Case cases[] = {
        {4, 0.01, 0.05000000074505806, 0.01, 0.05000000074505806},
        {1, 0.01, 0.05000000074505806, 0.01, 0.05000000074505806},
        {2, 0.01, 0.05000000074505806, 0.5, 0.5},
        {3, 5, 5, 1.899999976158142, 1.899999976158142},
        {9, 5, 5, 1.899999976158142, 1.899999976158142},
        {11, 0.2, 0.2, 0.5, 0.5},
        {4, 3, 3, 3, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " Q " << c.setQ);
        ovxcGenfilter<double, 1> f(c.type, 44100);
        f.setQ(c.setQ);
        EXPECT_EQ(f.q, c.q);
        EXPECT_EQ(f.slope, c.slope);
        // At 0 dB gain, alpha shows which of q and slope the design used.
        EXPECT_DOUBLE_EQ(f.alpha, f.sinW0 / (2 * c.designQ));
    }
}

TEST(GenfilterSetters, UnknownTypeKeepsBiquadAndPassesFirstOrder)
{
    for (int badType : {12, 0, -1})
    {
        ovxcGenfilter<double, 1> f(4, 44100);
        const ovxcGenfilter<double, 1> before = f;
        f.setType(badType);
        SCOPED_TRACE(badType);
        EXPECT_EQ(f.type, badType);
        EXPECT_FALSE(f.coefficientsValid);
        // designedOnce records that some design has succeeded, so unlike coefficientsValid it
        // stays set after an unknown type.
        EXPECT_TRUE(f.designedOnce);
        EXPECT_EQ(f.b0, before.b0);
        EXPECT_EQ(f.a1, before.a1);
        EXPECT_EQ(f.nb0, before.nb0);
        EXPECT_EQ(f.na2, before.na2);
        // Only the biquad keeps its old design. The first-order section falls back to output =
        // input.
        EXPECT_EQ(f.pole, 0.0);
        EXPECT_EQ(f.gain0, 1.0);
        EXPECT_EQ(f.gain1, 0.0);
    }

    // Back from type 4 to type 1 the first-order section is pass-through again.
    ovxcGenfilter<double, 1> f(4, 44100);
    f.setType(1);
    EXPECT_TRUE(f.coefficientsValid);
    EXPECT_EQ(f.pole, 0.0);
    EXPECT_EQ(f.gain0, 1.0);
    EXPECT_EQ(f.gain1, 0.0);
}

TEST(GenfilterSetters, HistorySurvivesRedesign)
{
    ovxcGenfilter<double, 1> f(4, 44100);
    f.processBiquad(1.0, 0);
    // Two different samples fill both history slots, giving x1 = 0.5 and x2 = 1, so a swap or a
    // cleared slot would be noticed.
    f.processBiquad(0.5, 0);
    const double x1 = f.x1[0], x2 = f.x2[0], y1 = f.y1[0], y2 = f.y2[0];
    // Three routes to a new design follow each other: a parameter, the type and the defaults.
    f.setFrequency(2000);
    f.setType(5);
    f.setDefaults(false);
    EXPECT_EQ(f.x1[0], x1);
    EXPECT_EQ(f.x2[0], x2);
    EXPECT_EQ(f.y1[0], y1);
    EXPECT_EQ(f.y2[0], y2);
    // The next sample runs the new coefficients on the old history.
    const double expected = f.nb0 * 0.0 + f.nb1 * x1 + f.nb2 * x2 - f.na1 * y1 - f.na2 * y2;
    EXPECT_DOUBLE_EQ(f.processBiquad(0.0, 0), expected);
}

TEST(GenfilterSetters, DefaultsPassOrMute)
{
    ovxcGenfilter<float, 0> f(10, 48000);
    // Sets shelfGain through a gain change before the defaults are loaded, so the test can check
    // that setDefaults leaves it alone.
    f.setGainDb(-6.0f);
    const float shelfGain = f.shelfGain;
    f.setDefaults(false);
    EXPECT_EQ(f.type, 2);
    EXPECT_EQ(f.frequency, 1000.0f);
    EXPECT_EQ(f.sampleRate, 44100.0f);
    EXPECT_EQ(f.q, 0.5f);
    EXPECT_EQ(f.slope, 0.5f);
    EXPECT_EQ(f.shelfGain, shelfGain);  // left as it was
    for (float x : {1.0f, -0.25f, 0.75f, 0.0f, 0.5f})
    {
        // The biquad runs on channel 0 and the first-order step on channel 1; on one channel each
        // would overwrite the other's history.
        EXPECT_NEAR(f.processBiquad(x, 0), x, 1e-6f);
        EXPECT_NEAR(f.processFirstOrder(x, 1), x, 1e-6f);
    }

    f.setDefaults(true);
    EXPECT_EQ(f.level, 0.0f);
    // Muting works through the numerators, so na1, na2 and pole are not in this list.
    for (float c : {f.nb0, f.nb1, f.nb2, f.gain0, f.gain1})
        EXPECT_EQ(c, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Flush rule in the recursive history.

template <typename T>
bool tinyButNotZero(T v)
{
    if (v == 0)
        return false;
    // The float limit is the smallest normal number, so any subnormal counts as tiny. The double
    // limit is twice that type's smallest normal number, which also catches values just above the
    // subnormal range.
    return std::abs(v) < (sizeof(T) == 4 ? double(std::numeric_limits<float>::min())
                                         : 2.0 * std::numeric_limits<double>::min());
}

template <typename F>
void expectHistoryFallsToZero(int type, double q)
{
    using T = decltype(F::nb0);
    F f(type, 44100);
    f.setQ(T(q));
    // The copy carries the same design with its own empty history, so both routes can decay side
    // by side.
    F g = f;
    bool tiny = false;
    T yb = 0, yf = 0;
    // The slowest case, Q 5, has a pole radius near 0.986 and needs roughly 50,000 samples to fall
    // from 1 to the bottom of the double range. The loop leaves ample room beyond that.
    for (int n = 0; n < 400000; ++n)
    {
        yb = f.processBiquad(n == 0 ? T(1) : T(0), 0);
        yf = g.processFirstOrder(n == 0 ? T(1) : T(0), 0);
        // The flag latches, so a single tiny value anywhere in the decay fails the test even
        // though the end state is zero.
        tiny = tiny || tinyButNotZero(yb) || tinyButNotZero(f.y2[0]) || tinyButNotZero(yf);
    }
    EXPECT_FALSE(tiny);
    EXPECT_EQ(yb, T(0));
    EXPECT_EQ(f.y1[0], T(0));
    EXPECT_EQ(f.y2[0], T(0));
    EXPECT_EQ(g.y1[0], T(0));
}

TEST(GenfilterFlush, HistoryFallsToExactZero)
{
    expectHistoryFallsToZero<ovxcGenfilter<float, 0>>(4, 0.7);
    expectHistoryFallsToZero<ovxcGenfilter<double, 1>>(4, 0.7);
    expectHistoryFallsToZero<ovxcGenfilter<double, 0>>(4, 5.0);
    expectHistoryFallsToZero<ovxcGenfilter<double, 1>>(5, 0.7);
}

// ---------------------------------------------------------------------------------------------
// Analytic targets, over float and double.

template <typename T>
class GenfilterAnalytic : public testing::Test
{
};
using SampleTypes = testing::Types<float, double>;
// The fixture is empty; it exists so that each TYPED_TEST runs once with float and once with
// double.
TYPED_TEST_SUITE(GenfilterAnalytic, SampleTypes);

// The design's w0 uses 6.283 for two pi, so the design frequency f sits at f x 6.283 / 2pi.
double realHz(double designHz)
{
    // For example, 1000 Hz lands at about 999.97 Hz. Peaks, notches and corners are therefore
    // measured there, while DC and Nyquist need no correction.
    return designHz * double(6.283f) / (2.0 * M_PI);
}

TYPED_TEST(GenfilterAnalytic, PassTypesDcNyquistAndCorner)
{
    using F = typename Instance<TypeParam>::Filter;
    const double fs = 48000, tol = tolerance<TypeParam>();
    for (double fc : {100.0, 1000.0, 8000.0})
    {
        SCOPED_TRACE(fc);
        F lp(4, TypeParam(fs));
        lp.setFrequency(TypeParam(fc));
        lp.setQ(TypeParam(0.70710678f));
        const double minus3Db = double(TypeParam(0.70710678f));  // |H| at the corner equals Q
        EXPECT_NEAR(biquadMagnitude(lp, 0, fs), 1.0, tol);
        EXPECT_NEAR(biquadMagnitude(lp, fs / 2, fs), 0.0, tol);
        EXPECT_NEAR(biquadMagnitude(lp, realHz(fc), fs), minus3Db, 10 * tol);
        // Nyquist is not checked for this section: its zero lies at z = -0.12 rather than z = -1,
        // so some signal remains there.
        EXPECT_NEAR(firstOrderMagnitude(lp, 0, fs), 1.0, tol);

        F hp(5, TypeParam(fs));
        hp.setFrequency(TypeParam(fc));
        hp.setQ(TypeParam(0.70710678f));
        EXPECT_NEAR(biquadMagnitude(hp, 0, fs), 0.0, tol);
        EXPECT_NEAR(biquadMagnitude(hp, fs / 2, fs), 1.0, tol);
        EXPECT_NEAR(biquadMagnitude(hp, realHz(fc), fs), minus3Db, 10 * tol);
        // For the high pass gain1 = -gain0, which cancels at DC and adds at Nyquist. With the
        // worked values that is 2 x 0.9336061 / (1 + 0.8672121) = 1.
        EXPECT_NEAR(firstOrderMagnitude(hp, fs / 2, fs), 1.0, tol);
        EXPECT_NEAR(firstOrderMagnitude(hp, 0, fs), 0.0, tol);

        F bp(7, TypeParam(fs));
        bp.setFrequency(TypeParam(fc));
        bp.setQ(TypeParam(2));
        // The band pass peaks at 1 whatever its Q, so a Q of 2 needs no scaling of the target.
        EXPECT_NEAR(biquadMagnitude(bp, realHz(fc), fs), 1.0, 10 * tol);
        EXPECT_NEAR(biquadMagnitude(bp, 0, fs), 0.0, tol);

        F notch(6, TypeParam(fs));
        notch.setFrequency(TypeParam(fc));
        EXPECT_NEAR(biquadMagnitude(notch, realHz(fc), fs), 0.0, 10 * tol);
        EXPECT_NEAR(biquadMagnitude(notch, 0, fs), 1.0, tol);
    }
}

TYPED_TEST(GenfilterAnalytic, FirstOrderLowPassHasLevelAtDcAndZeroAtMinusK)
{
    using F = typename Instance<TypeParam>::Filter;
    const double fs = 44100, tol = tolerance<TypeParam>();
    F lp(4, TypeParam(fs));
    lp.setLevel(TypeParam(0.5));
    EXPECT_NEAR(firstOrderMagnitude(lp, 0, fs), 0.5, tol);
    // Level scales gain0 and gain1 alike, so their ratio stays at 0.12 even with the level at 0.5.
    EXPECT_NEAR(double(lp.gain1 / lp.gain0), double(0.12f), tol);
    F hp(5, TypeParam(fs));
    hp.setLevel(TypeParam(0.5));
    EXPECT_NEAR(firstOrderMagnitude(hp, fs / 2, fs), 0.5, tol);
    // Level scales the biquad numerator too.
    EXPECT_NEAR(biquadMagnitude(lp, 0, fs), 0.5, tol);
}

TYPED_TEST(GenfilterAnalytic, PeakingAndBiquadShelvesReachTheirGains)
{
    using F = typename Instance<TypeParam>::Filter;
    const double fs = 44100, tol = 10 * tolerance<TypeParam>();
    for (double g : {-12.0, 6.0, 15.0})
    {
        SCOPED_TRACE(g);
        // The biquad uses true decibels, 6 dB being 1.9952623, unlike the first-order shelves,
        // which use the 8.656 divisor and reach 2.0000274.
        const double linear = std::pow(10.0, g / 20.0);
        F eq(1, TypeParam(fs));
        eq.setFrequency(2000);
        eq.setGainDb(TypeParam(g));
        // The tolerance scales with the gain to keep it relative; 15 dB means a target of about
        // 5.62.
        EXPECT_NEAR(biquadMagnitude(eq, realHz(2000), fs), linear, tol * linear);
        EXPECT_NEAR(biquadMagnitude(eq, 0, fs), 1.0, tol);

        for (int type : {2, 8})
        {
            F ls(type, TypeParam(fs));
            ls.setGainDb(TypeParam(g));
            EXPECT_NEAR(biquadMagnitude(ls, 0, fs), linear, tol * linear) << type;
            EXPECT_NEAR(biquadMagnitude(ls, fs / 2, fs), 1.0, tol) << type;
        }
        for (int type : {3, 9})
        {
            F hs(type, TypeParam(fs));
            hs.setGainDb(TypeParam(g));
            EXPECT_NEAR(biquadMagnitude(hs, 0, fs), 1.0, tol) << type;
            EXPECT_NEAR(biquadMagnitude(hs, fs / 2, fs), linear, tol * linear) << type;
        }
    }
}

// A biquad shelf at the ends of the equalisers' knobs (+-24 dB, a Q from 1.9 to the panel's 10) and
// of the filter editor (+-32 dB) stays a shelf: its poles inside the unit circle, so that a note
// dies away after it, and no resonance more than 6 dB beyond its own gain (a slope of 1.9 at 20 dB
// overshoots by 4.3 dB, as its formula gives). Steep shelves at full gain had their poles on the
// unit circle: a pluck rang on at its own level seconds after it ended, a peak 60 to 90 dB high.
TYPED_TEST(GenfilterAnalytic, SteepShelvesAtFullGainStayStable)
{
    using F = typename Instance<TypeParam>::Filter;
    struct Case
    {
        double rate, hz, gainDb, q;
    };
    const Case cases[] = {
        {44100, 1000, 24, 2},   {44100, 1000, -24, 2},  {44100, 100, 24, 10},   {44100, 8000, -24, 10},
        {44100, 1000, 32, 1.5}, {44100, 300, -32, 1.5}, {48000, 300, 23.9, 1.9}, {192000, 100, 24, 5},
        {192000, 5000, -32, 1.9}, {44100, 1000, 20, 1.9},
    };
    for (const Case& c : cases)
        for (int type : {2, 3, 8, 9})
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " " << c.hz << " Hz " << c.gainDb << " dB Q " << c.q
                                            << " at " << c.rate);
            F shelf(type, TypeParam(c.rate));
            shelf.setFrequency(TypeParam(c.hz));
            shelf.setQ(TypeParam(c.q));
            shelf.setGainDb(TypeParam(c.gainDb));
            // Complex poles have the radius sqrt(a2); real ones lie inside when 1 + a1 + a2 > 0, 1 - a1 + a2 > 0.
            const double a1 = double(shelf.na1), a2 = double(shelf.na2);
            // For complex poles a2 is the squared radius, so the small margin also rejects poles
            // that sit on the unit circle to within rounding.
            EXPECT_LT(a2, 1.0 - 1e-6);
            EXPECT_GT(1.0 + a1 + a2, 0.0);
            EXPECT_GT(1.0 - a1 + a2, 0.0);
            double top = -1e9, bottom = 1e9;
            // The sweep is logarithmic from just above 20 Hz to just below 20 kHz; k = 2000 gives
            // 20 x 1000^0.5, about 632 Hz.
            for (int k = 1; k < 4000; ++k)
            {
                const double db = 20.0 * std::log10(biquadMagnitude(shelf, 20.0 * std::pow(1000.0, k / 4000.0), c.rate));
                top = std::max(top, db);
                bottom = std::min(bottom, db);
            }
            // A 24 dB boost must stay between -6 and 30 dB, and a 24 dB cut between -30 and 6 dB.
            EXPECT_LT(top, std::max(c.gainDb, 0.0) + 6.0);
            EXPECT_GT(bottom, std::min(c.gainDb, 0.0) - 6.0);
            // An impulse has died away 60 dB within half a second.
            double early = 0, late = 0;
            // One second of samples is run. The conditional below selects a variable to assign to,
            // so early collects the peak of the first half and late that of the second.
            const int n = static_cast<int>(c.rate);
            for (int i = 0; i < n; ++i)
            {
                const double y = std::fabs(double(shelf.processBiquad(TypeParam(i == 0 ? 1 : 0), 0)));
                (i < n / 2 ? early : late) = std::max(i < n / 2 ? early : late, y);
            }
            // Comparing with the early peak rather than a fixed level makes the test independent
            // of the shelf's gain.
            EXPECT_LT(late, 1e-3 * early);
        }
}

TYPED_TEST(GenfilterAnalytic, FirstOrderShelvesUse8656)
{
    using F = typename Instance<TypeParam>::Filter;
    // The shelf factor is a single-precision exp in every instance.
    const double fs = 44100, tol = sizeof(TypeParam) == 4 ? 2e-5 : 1e-6;
    for (double g : {-9.0, 0.0, 6.0})
    {
        // For 6 dB this is exp(6 / 8.656) = 2.0000274, so with a level of 0.8 the low shelf should
        // reach about 1.6 at DC.
        const double shelf = dbToLinear8656(g);
        SCOPED_TRACE(g);
        for (int type : {2, 8})
        {
            F ls(type, TypeParam(fs));
            ls.setFrequency(500);
            ls.setGainDb(TypeParam(g));
            ls.setLevel(TypeParam(0.8));
            EXPECT_NEAR(firstOrderMagnitude(ls, 0, fs), 0.8 * shelf, tol) << type;
            // At 20 kHz the response is only close to its plateau, hence the much wider tolerance
            // than at DC.
            EXPECT_NEAR(firstOrderMagnitude(ls, 20000, fs), 0.8, 0.02) << type;
        }
        for (int type : {3, 9})
        {
            F hs(type, TypeParam(fs));
            hs.setFrequency(200);
            hs.setGainDb(TypeParam(g));
            EXPECT_NEAR(firstOrderMagnitude(hs, 0, fs), 1.0, tol) << type;
            EXPECT_NEAR(firstOrderMagnitude(hs, 20000, fs), shelf, 0.02 * shelf) << type;
        }
    }

    // At 0 dB every shelf section is flat: zero and pole coincide.
    for (int type : {2, 3, 8, 9})
    {
        F s(type, TypeParam(fs));
        EXPECT_NEAR(double(s.gain1), -double(s.pole) * double(s.gain0), tolerance<TypeParam>()) << type;
        EXPECT_NEAR(double(s.gain0), 1.0, tolerance<TypeParam>()) << type;
    }
}

TYPED_TEST(GenfilterAnalytic, CentredShelvesAreHalfwayAtTheirFrequency)
{
    using F = typename Instance<TypeParam>::Filter;
    const double fs = 96000;
    const double g = 12;
    // Zero and pole sit symmetrically about f on a log scale: the response there is the
    // geometric mean of the two plateaus, to within the bilinear-free mapping's error.
    F ls(8, TypeParam(fs));
    ls.setFrequency(300);
    ls.setGainDb(TypeParam(g));
    // For 12 dB the shelf factor is exp(12 / 8.656), about 4.0001, so the target halfway point is
    // about 2.
    EXPECT_NEAR(firstOrderMagnitude(ls, realHz(300), fs), std::sqrt(dbToLinear8656(g)), 0.01);
    F hs(9, TypeParam(fs));
    hs.setFrequency(300);
    hs.setGainDb(TypeParam(g));
    EXPECT_NEAR(firstOrderMagnitude(hs, realHz(300), fs), std::sqrt(dbToLinear8656(g)), 0.01);
}

TYPED_TEST(GenfilterAnalytic, ProcessBiquadMatchesItsCoefficients)
{
    using F = typename Instance<TypeParam>::Filter;
    const double fs = 44100;
    F bp(7, TypeParam(fs));
    bp.setFrequency(1500);
    bp.setQ(3);
    for (double hz : {realHz(1500), 500.0, 5000.0})
    {
        // Each tone runs on a new copy with empty history, so one measurement cannot colour the
        // next.
        F run = bp;
        EXPECT_NEAR(measuredBiquadAmplitude(run, hz, fs), biquadMagnitude(bp, hz, fs), 2e-3) << hz;
    }
}

// ---------------------------------------------------------------------------------------------
// Gains from a damaged preset never give a non-finite coefficient.

template <typename F>
void expectFiniteForHugeGains()
{
    using T = decltype(F::nb0);
    // A plain 10^(800 / 20) = 1e40 already exceeds the float maximum of about 3.4e38, and 1e30 dB
    // would overflow double too. Negative gains probe the opposite end, where a factor can
    // underflow to zero and then be divided by.
    const double gains[] = {1200, -1200, 800, -800, 3000, -3000, 1e30, -1e30,
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (int type = 1; type <= 11; ++type)
        for (double g : gains)
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " gain " << g);
            F f(type, 44100);
            f.setGainDb(T(g));
            EXPECT_TRUE(f.coefficientsValid);
            for (T v : {f.nb0, f.nb1, f.nb2, f.na1, f.na2, f.pole, f.gain0, f.gain1, f.shelfGain})
                EXPECT_TRUE(std::isfinite(v));
            std::mt19937 rng(1);
            std::uniform_real_distribution<double> noise(-1, 1);
            for (int n = 0; n < 256; ++n)
            {
                const T x = T(noise(rng));
                EXPECT_TRUE(std::isfinite(f.processBiquad(x, 0)));
                // The shelf step runs on channel 1 so that it does not mix with the biquad's
                // history on channel 0.
                EXPECT_TRUE(std::isfinite(f.processFirstOrderShelf(x, 1)));
            }
        }
}

TEST(GenfilterDesign, HugeGainsStayFinite)
{
    expectFiniteForHugeGains<ovxcGenfilter<float, 0>>();
    expectFiniteForHugeGains<ovxcGenfilter<double, 1>>();
}

TEST(GenfilterDesign, GainsBeyondThousandDbGiveFlatBiquad)
{
    for (int type = 1; type <= 11; ++type)
        for (double g : {1200.0, -1200.0})
        {
            ovxcGenfilter<double, 1> f(type, 44100);
            // The reference is the same type at 0 dB, not a pass-through filter: a low pass must
            // still be a low pass.
            ovxcGenfilter<double, 1> flat(type, 44100);
            f.setGainDb(g);
            SCOPED_TRACE(testing::Message() << "type " << type << " gain " << g);
            // The stored gain keeps the excessive value; only the amplitude used by the biquad
            // design falls back to 1.
            EXPECT_EQ(f.gainDb, g);
            EXPECT_EQ(f.amplitude, 1.0);
            EXPECT_EQ(f.nb0, flat.nb0);
            EXPECT_EQ(f.nb1, flat.nb1);
            EXPECT_EQ(f.na1, flat.na1);
        }
}

TEST(GenfilterDesign, NonFiniteRateKeepsPreviousCoefficients)
{
    ovxcGenfilter<double, 1> f(4, 44100);
    const double nb0 = f.nb0;
    // The design divides by the rate, so 0 leads to non-finite results, which must not replace the
    // working coefficients.
    f.setSampleRate(0);
    EXPECT_FALSE(f.coefficientsValid);
    EXPECT_EQ(f.nb0, nb0);
    // As with an unknown type, the first-order section becomes pass-through while the biquad keeps
    // its last design.
    EXPECT_EQ(f.gain0, 1.0);
    EXPECT_TRUE(std::isfinite(f.processBiquad(1.0, 0)));
    // A usable rate afterwards must bring the filter back without any other call.
    f.setSampleRate(48000);
    EXPECT_TRUE(f.coefficientsValid);
}

} // namespace
