// The tone stack: every circuit type against an independent model of its components, the worked
// numbers of the circuits, and the stage's own behaviour (band splits, switches, histories).

#include "ovxcTonestack.h"
#include "tonestack_model.h"

#include "ovxDspInstances.h"
#include "ovxTraceCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace model = tonestack_model;

template <typename T>
class Tonestack : public ::testing::Test
{
public:
    using Stack = ovxcTonestack<T, ovxQualityMode<T>>;
    // Relative agreement with the double-precision model.
    static constexpr double tol = sizeof(T) == 4 ? 2e-4 : 2e-5;
};
TYPED_TEST_SUITE(Tonestack, ovxSampleTypes);

constexpr double kRate = 44100.0;

ovxcTonestackRecord makeRecord(int id, float bass, float middle, float treble)
{
    ovxcTonestackRecord r;
    r.typeId = id;
    r.bass = bass;
    r.middle = middle;
    r.treble = treble;
    return r;
}

template <typename S>
void build(S& stack, int id, float bass, float middle, float treble, bool sw = false, double load = 0)
{
    stack.loadResistance = load;
    stack.configure(kRate, makeRecord(id, bass, middle, treble));
    if (sw)
        stack.setSwitch(0, 1);
}

// Relative comparison of two corners; every corner at or beyond the filter's 0.49 fs limit is alike.
bool sameCorner(double got, double want, double tol)
{
    if (want == 0 || got == 0)
        return want == got;
    if (want >= 0.49 * kRate && got >= 0.49 * kRate)
        return true;
    return std::fabs(got - want) <= tol * want;
}

struct Variant
{
    int id;
    bool sw;
    double load;
};

std::vector<Variant> allVariants()
{
    std::vector<Variant> v;
    for (int i = 0; i < kToneStackCount; ++i)
        v.push_back({toneStackNames[i].id, false, 0});
    for (int id : {7, 12, 27, 28, 30})
        v.push_back({id, true, 0});
    v.push_back({19, false, 200000});
    return v;
}

// Sections (corners and levels) of every circuit type at every combination of the knobs 0, 5 and
// 10 against the independent model.
TYPED_TEST(Tonestack, SectionsOfEveryTypeMatchTheComponentModel)
{
    using Stack = typename TestFixture::Stack;
    const double tol = TestFixture::tol;
    for (const Variant& v : allVariants())
        for (float bass : {0.0f, 5.0f, 10.0f})
            for (float middle : {0.0f, 5.0f, 10.0f})
                for (float treble : {0.0f, 5.0f, 10.0f})
                {
                    Stack stack;
                    build(stack, v.id, bass, middle, treble, v.sw, v.load);
                    const model::Stack want = model::build(v.id, bass / 10.0, middle / 10.0, treble / 10.0, v.sw, v.load);
                    const std::string where = "type " + std::to_string(v.id) + (v.sw ? " (switch)" : "") + " at " +
                                              std::to_string(int(bass)) + "/" + std::to_string(int(middle)) + "/" +
                                              std::to_string(int(treble));
                    ASSERT_EQ(stack.sectionCount, int(want.sections.size())) << where;
                    EXPECT_EQ(!stack.parallelSum, want.bandSplit) << where;
                    for (int i = 0; i < stack.sectionCount; ++i)
                    {
                        const auto& spec = stack.specs[i];
                        const auto& sec = want.sections[i];
                        EXPECT_NEAR(spec.gain, sec.level, tol * std::fabs(sec.level) + 1e-9) << where << " section " << i;
                        EXPECT_TRUE(sameCorner(Stack::highPassCorner(spec), sec.highPassHz, tol))
                            << where << " section " << i << " high pass " << Stack::highPassCorner(spec) << " Hz, model "
                            << sec.highPassHz;
                        EXPECT_TRUE(sameCorner(Stack::lowPassCorner(spec), sec.lowPassHz, tol))
                            << where << " section " << i << " low pass " << Stack::lowPassCorner(spec) << " Hz, model "
                            << sec.lowPassHz;
                    }
                    if (want.bandSplit)
                    {
                        for (int i = 0; i < 5; ++i)
                            EXPECT_NEAR(double(stack.bandGain[i]), want.bandGains[i], tol * want.bandGains[i]) << where;
                    }
                }
}

// The frequency response of every circuit type, measured from the stage, against the analytic
// response of the independent model. Method: the stage's impulse response at 44.1 kHz, taken until
// it has decayed below 1e-13 of its peak (at most 2^17 samples), is transformed by a direct DFT at
// 16 frequencies from 20 Hz to 20 kHz; the model's response is the closed form of its first-order
// sections (see tonestack_model.h). Both must agree within 0.2 % of the response's size.
TYPED_TEST(Tonestack, ResponseOfEveryTypeMatchesTheComponentModel)
{
    using T = TypeParam;
    using Stack = typename TestFixture::Stack;
    constexpr int kLength = 1 << 17;
    std::vector<double> frequencies;
    for (int i = 0; i < 16; ++i)
        frequencies.push_back(20.0 * std::pow(1000.0, i / 15.0));

    const float settings[][3] = {{0, 0, 0}, {5, 5, 5}, {10, 10, 10}, {2, 7, 9}};
    std::vector<double> impulse(kLength);
    for (const Variant& v : allVariants())
        for (const auto& knobs : settings)
        {
            Stack stack;
            build(stack, v.id, knobs[0], knobs[1], knobs[2], v.sw, v.load);
            double impulsePeak = 0;
            for (int n = 0; n < kLength; ++n)
            {
                impulse[n] = double(stack.process(T(n == 0 ? 1 : 0), 0));
                impulsePeak = std::max(impulsePeak, std::fabs(impulse[n]));
            }
            int length = kLength;
            while (length > 1 && std::fabs(impulse[length - 1]) < 1e-13 * impulsePeak)
                --length;
            const model::Stack want = model::build(v.id, knobs[0] / 10.0, knobs[1] / 10.0, knobs[2] / 10.0, v.sw, v.load);

            double peak = 0;
            std::vector<std::complex<double>> expected;
            for (double f : frequencies)
            {
                expected.push_back(model::response(want, f, kRate));
                peak = std::max(peak, std::abs(expected.back()));
            }
            for (std::size_t i = 0; i < frequencies.size(); ++i)
            {
                // The DFT term by a rotating phasor, renormalised now and then.
                const std::complex<double> step = std::polar(1.0, -2.0 * M_PI * frequencies[i] / kRate);
                std::complex<double> phasor = 1, measured = 0;
                for (int n = 0; n < length; ++n)
                {
                    measured += impulse[n] * phasor;
                    phasor *= step;
                    if ((n & 4095) == 4095)
                        phasor /= std::abs(phasor);
                }
                EXPECT_LE(std::abs(measured - expected[i]), 2e-3 * (std::abs(expected[i]) + 1e-3 * peak))
                    << "type " << v.id << (v.sw ? " (switch)" : "") << " knobs " << knobs[0] << "/" << knobs[1] << "/"
                    << knobs[2] << " at " << frequencies[i] << " Hz: " << std::abs(measured) << " against "
                    << std::abs(expected[i]);
            }
        }
}

// Worked numbers of the circuit descriptions.
TYPED_TEST(Tonestack, WorkedNumbers)
{
    using Stack = typename TestFixture::Stack;
    const double g5 = std::exp(-5 / 8.656);

    {  // British at 5: treble 1539 Hz at 0.5, bass 64.2 Hz / 219.2 Hz at 1, middle 219.2 Hz at 0.2155
        Stack s;
        build(s, 0, 5, 5, 5);
        ASSERT_EQ(s.sectionCount, 3);
        EXPECT_NEAR(Stack::highPassCorner(s.specs[0]), 1539, 1);
        EXPECT_NEAR(s.specs[0].gain, 0.5 * g5, 1e-5);
        EXPECT_NEAR(s.specs[1].r1, 112684, 2);
        EXPECT_NEAR(Stack::highPassCorner(s.specs[1]), 64.2, 0.05);
        EXPECT_NEAR(Stack::lowPassCorner(s.specs[1]), 219.2, 0.1);
        EXPECT_NEAR(s.specs[1].gain, g5, 1e-5);
        EXPECT_NEAR(Stack::highPassCorner(s.specs[2]), 219.2, 0.1);
        EXPECT_NEAR(s.specs[2].gain, 0.2155 * g5, 1e-4);
    }
    {  // No tonestack: one 7.23 Hz high pass at unity, whatever the knobs
        Stack s;
        build(s, 9, 3, 8, 1);
        ASSERT_EQ(s.sectionCount, 1);
        EXPECT_NEAR(Stack::highPassCorner(s.specs[0]), 7.234, 0.001);
        EXPECT_EQ(s.specs[0].gain, 1.0f);
        EXPECT_EQ(s.specs[0].c2, 0.0f);
    }
    {  // KRQ (Crunch) at 10: positions 227.5, Ga(227.5) = 5.275, band 0 at -4.725 dB
        Stack s;
        build(s, 16, 10, 10, 10);
        EXPECT_FALSE(s.parallelSum);
        EXPECT_NEAR(double(s.bandGain[0]), std::exp(-4.725 / 8.656), 1e-4);
        EXPECT_NEAR(double(s.bandGain[0]), 0.579, 0.001);
    }
    {  // Heron 25 with switch 0: 47 nF treble capacitor; bass and middle lose 3.968 dB
        Stack plain, switched;
        build(plain, 12, 5, 5, 5);
        build(switched, 12, 5, 5, 5, true);
        EXPECT_FLOAT_EQ(switched.specs[0].c1, 4.6999997e-8f);
        const double loss = std::exp(-3.968 / 8.656);
        EXPECT_NEAR(switched.specs[1].gain / plain.specs[1].gain, loss, 1e-4);
        EXPECT_NEAR(switched.specs[2].gain / plain.specs[2].gain, loss, 1e-4);
    }
    {  // Glowcrest (Lead): a load of 0 means 500 kOhm; 200 kOhm loses 3.43 dB
        Stack open, loaded;
        build(open, 19, 5, 5, 5, false, 0);
        Stack reference;
        build(reference, 19, 5, 5, 5, false, 500000);
        build(loaded, 19, 5, 5, 5, false, 200000);
        EXPECT_EQ(open.specs[1].gain, reference.specs[1].gain);
        EXPECT_NEAR(loaded.specs[1].gain / open.specs[1].gain, std::exp(-3.4286 / 8.656), 1e-4);
    }
    {  // Opaline 40, switch 0 clear: one 637 Hz high pass at 0.5 x dB(-1), whatever the knobs
        for (float knob : {0.0f, 7.0f})
        {
            Stack s;
            build(s, 30, knob, knob, knob);
            ASSERT_EQ(s.sectionCount, 1);
            EXPECT_NEAR(Stack::highPassCorner(s.specs[0]), 636.6, 0.1);
            EXPECT_NEAR(s.specs[0].gain, 0.5 * std::exp(-1 / 8.656), 1e-6);
        }
    }
    {  // Kest'rl with the treble at 0: the 5 kHz section at dB(-50) (plus the +6 dB output)
        Stack s;
        build(s, 2, 5, 5, 0);
        ASSERT_EQ(s.sectionCount, 4);
        EXPECT_NEAR(Stack::highPassCorner(s.specs[2]), 5000, 0.01);
        EXPECT_NEAR(s.specs[2].gain, std::exp(-50 / 8.656) * std::exp(6 / 8.656), 1e-8);
        // The first section: a 350 Hz low pass only, set up from its corner.
        EXPECT_EQ(s.specs[0].c1, 0.0f);
        EXPECT_NEAR(s.specs[0].c2, 4.5473e-4, 1e-8);
        EXPECT_EQ(s.specs[0].r2, 1.0f);
    }
}

// The classic stack's load loss: 0 dB at 1 MOhm and at exactly 500 kOhm, -3.968 dB at 152777.78.
TYPED_TEST(Tonestack, ClassicLoadLoss)
{
    using Stack = typename TestFixture::Stack;
    const struct { double load; double lossDb; } rows[] = {{1e6, 0}, {500000, 0}, {152777.78, -3.968}, {200000, -3.4286}};
    for (const auto& row : rows)
    {
        Stack reference, loaded;
        build(reference, 19, 5, 5, 5, false, 1e6);
        build(loaded, 19, 5, 5, 5, false, row.load);
        EXPECT_NEAR(loaded.specs[2].gain / reference.specs[2].gain, std::exp(row.lossDb / 8.656), 1e-4) << row.load;
    }
}

TYPED_TEST(Tonestack, NoTonestackRemovesDcOnly)
{
    using T = TypeParam;
    using Stack = typename TestFixture::Stack;
    Stack s;
    build(s, 9, 5, 5, 5);
    T y = 0;
    for (int n = 0; n < 200000; ++n)
        y = s.process(T(0.5), 0);
    EXPECT_NEAR(double(y), 0.0, 1e-6);  // DC gone
    // A 1 kHz tone passes at unity.
    double peak = 0;
    for (int n = 0; n < 20000; ++n)
    {
        const double v = double(s.process(T(std::sin(2 * M_PI * 1000 * n / kRate)), 0));
        if (n > 10000)
            peak = std::max(peak, std::fabs(v));
    }
    EXPECT_NEAR(peak, 1.0, 1e-3);
}

TYPED_TEST(Tonestack, BandSplitWithUnityGainsTelescopes)
{
    using T = TypeParam;
    using Stack = typename TestFixture::Stack;
    Stack s;
    build(s, 15, 3, 6, 8);
    for (auto& g : s.bandGain)
        g = 1;
    for (int n = 0; n < 2000; ++n)
    {
        const T x = T(std::sin(n * 0.37) + 0.3 * std::cos(n * 0.011));
        EXPECT_NEAR(double(s.process(x, n & 1)), double(x), sizeof(T) == 4 ? 1e-5 : 1e-12);
    }
}

// A preset with an id of no circuit (21, negative, later versions) plays flat, not silent; the
// record keeps its id.
TYPED_TEST(Tonestack, UnknownTypeBuildsNoTonestack)
{
    using Stack = typename TestFixture::Stack;
    for (int id : {21, -1, 31, 1000})
    {
        ovxTraceCapture capture;
        Stack s;
        build(s, id, 5, 5, 5);
        s.setBass(3);  // rebuilt: reported only once
        EXPECT_EQ(s.record.typeId, id);
        ASSERT_EQ(s.sectionCount, 1) << id;
        EXPECT_NEAR(Stack::highPassCorner(s.specs[0]), 7.234, 0.001);
        EXPECT_EQ(capture.count("Unknown tonestack type " + std::to_string(id)), 1);
    }
    EXPECT_FALSE(isToneStackType(21));
    EXPECT_EQ(toneStackName(21), nullptr);
}

TYPED_TEST(Tonestack, SwitchesAndKnobsThatACircuitIgnores)
{
    using Stack = typename TestFixture::Stack;
    auto sameSpecs = [](const Stack& a, const Stack& b) {
        return a.sectionCount == b.sectionCount && std::memcmp(a.specs, b.specs, sizeof(a.specs)) == 0;
    };
    {  // configure clears a switch set before it
        Stack a, b;
        build(a, 12, 5, 5, 5);
        b.setSwitch(0, 1);
        b.configure(kRate, makeRecord(12, 5, 5, 5));
        EXPECT_EQ(b.switches[0], 0);
        EXPECT_TRUE(sameSpecs(a, b));
    }
    {  // only switch 0 is read
        Stack a, b;
        build(a, 12, 5, 5, 5);
        build(b, 12, 5, 5, 5);
        b.setSwitch(3, 1);
        EXPECT_TRUE(sameSpecs(a, b));
        b.setSwitch(8, 1);  // outside the eight switches: ignored
        EXPECT_TRUE(sameSpecs(a, b));
    }
    for (int id : {7, 8})  // Tweed bass and Wren do not read the middle knob
    {
        Stack a, b;
        build(a, id, 5, 0, 5);
        build(b, id, 5, 10, 5);
        EXPECT_TRUE(sameSpecs(a, b)) << id;
    }
    {  // Tweed bass switch 0: 94 nF and 2 kOhm
        Stack s;
        build(s, 7, 5, 5, 5, true);
        EXPECT_FLOAT_EQ(s.specs[1].c2, 94e-9f);
        EXPECT_NEAR(s.specs[2].gain, 2000.0 / 102000.0 * std::exp(-1 / 8.656), 1e-7);
    }
}

TYPED_TEST(Tonestack, KnobSettersAndSanitising)
{
    using Stack = typename TestFixture::Stack;
    Stack viaSetters, viaRecord;
    build(viaSetters, 4, 0, 0, 0);
    viaSetters.setBass(3);
    viaSetters.setMiddle(6);
    viaSetters.setTreble(9);
    build(viaRecord, 4, 3, 6, 9);
    EXPECT_EQ(std::memcmp(viaSetters.specs, viaRecord.specs, sizeof(viaRecord.specs)), 0);

    // A NaN knob reads as 0.5 (a fraction of 0.05); an infinite one too.
    Stack nan, half;
    build(nan, 4, std::nanf(""), 5, INFINITY);
    build(half, 4, 0.5f, 5, 0.5f);
    EXPECT_EQ(std::memcmp(nan.specs, half.specs, sizeof(half.specs)), 0);

    // A knob beyond its range is held at 10 (a stored 10.02 must not break the ln taper).
    Stack over, ten;
    build(over, 0, 10.02f, 12, 11);
    build(ten, 0, 10, 10, 10);
    EXPECT_EQ(std::memcmp(over.specs, ten.specs, sizeof(ten.specs)), 0);
}

TYPED_TEST(Tonestack, OwnerBytesOfTheRecordAreKept)
{
    using Stack = typename TestFixture::Stack;
    ovxcTonestackRecord r = makeRecord(1, 7, 4, 8);
    r.knob4 = 5;
    r.ownerSwitch = 2006;
    for (int i = 0; i < 124; ++i)
        r.ownerData[i] = std::uint8_t(i * 7 + 1);
    Stack s;
    s.configure(kRate, r);
    EXPECT_EQ(std::memcmp(&s.record, &r, sizeof(r)), 0);
}

TYPED_TEST(Tonestack, TypeChangeKeepsHistoriesAndChannelsAreSeparate)
{
    using T = TypeParam;
    using Stack = typename TestFixture::Stack;
    Stack a, b;
    build(a, 0, 5, 5, 5);
    build(b, 0, 5, 5, 5);
    for (int n = 0; n < 300; ++n)
    {
        a.process(T(std::sin(n * 0.1)), 0);
        b.process(T(std::sin(n * 0.1)), 0);
        b.process(T(0.7), 1);  // channel 1 must not disturb channel 0
    }
    EXPECT_EQ(a.process(T(0.25), 0), b.process(T(0.25), 0));

    // A fresh stack of type 4 and one switched from type 0 differ: the history carries over.
    Stack fresh;
    build(fresh, 4, 5, 5, 5);
    a.record.typeId = 4;
    a.update();
    EXPECT_NE(a.process(T(0), 0), fresh.process(T(0), 0));
}

// A knob that only scales parts of the network (the treble of a classic stack, a middle that sets a
// divider), turned while a note sounds, lands where it is set with nothing left behind: right after
// the turn the stack plays what a stack set there from the start plays. Turns of 2 to 8 and back
// over 20 ms in steps of 32 samples, on 110 Hz and 700 Hz sines, at 44.1, 96 and 192 kHz.
TYPED_TEST(Tonestack, KnobThatScalesTheNetworkLeavesNoStepWhenTurned)
{
    using T = TypeParam;
    using Stack = typename TestFixture::Stack;
    enum Knob { kBass, kMiddle, kTreble };
    struct Case
    {
        int id;
        bool sw;
        Knob knob;
    };
    const Case cases[] = {
        {4, false, kTreble},  {4, false, kMiddle},   {5, false, kTreble},   {11, false, kTreble},
        {11, false, kMiddle}, {12, false, kTreble},  {12, true, kTreble},   {13, false, kTreble},
        {14, false, kMiddle}, {17, false, kTreble},  {17, false, kMiddle},  {18, false, kTreble},
        {18, false, kMiddle}, {19, false, kTreble},  {19, false, kMiddle},  {27, false, kTreble},
        {29, false, kTreble}, {29, false, kMiddle},  {22, false, kTreble},  {0, false, kTreble},
        {1, false, kTreble},  {1, false, kMiddle},   {7, true, kTreble},    {23, false, kMiddle},
        {25, false, kTreble}, {26, false, kMiddle},  {28, false, kMiddle},  {2, false, kBass},
        {2, false, kTreble},  {30, true, kTreble},   {30, true, kMiddle},
    };
    auto setKnob = [](Stack& s, Knob knob, T v) {
        if (knob == kBass)
            s.setBass(v);
        else if (knob == kMiddle)
            s.setMiddle(v);
        else
            s.setTreble(v);
    };
    for (const Case& c : cases)
        for (double rate : {44100.0, 96000.0, 192000.0})
            for (float from : {2.0f, 8.0f})
                for (double hz : {110.0, 700.0})
                {
                    const float to = 10.0f - from;
                    float start[3] = {5, 5, 5}, end[3] = {5, 5, 5};
                    start[c.knob] = from;
                    end[c.knob] = to;
                    Stack turned, set;
                    turned.configure(T(rate), makeRecord(c.id, start[0], start[1], start[2]));
                    set.configure(T(rate), makeRecord(c.id, end[0], end[1], end[2]));
                    if (c.sw)
                    {
                        turned.setSwitch(0, 1);
                        set.setSwitch(0, 1);
                    }
                    const int settle = int(rate / 2), turn = int(rate / 50), after = int(rate / 5);
                    double residual = 0, amplitude = 0;
                    for (int n = 0; n < settle + turn + after; ++n)
                    {
                        if (n >= settle && n < settle + turn && (n - settle) % 32 == 0)
                        {
                            const float share = std::min(1.0f, float(n - settle + 32) / float(turn));
                            setKnob(turned, c.knob, T(from + (to - from) * share));
                        }
                        const T x = T(std::sin(2 * 3.141592653589793 * hz * n / rate));
                        const double a = double(turned.process(x, 0)), b = double(set.process(x, 0));
                        if (n >= settle + turn)
                        {
                            residual = std::max(residual, std::fabs(a - b));
                            amplitude = std::max(amplitude, std::fabs(b));
                        }
                    }
                    EXPECT_LT(residual, 1e-4 * amplitude)
                        << "type " << c.id << (c.sw ? " (switch)" : "") << " knob " << int(c.knob) << " " << from
                        << " to " << to << " at " << rate << " Hz, " << hz << " Hz sine: left "
                        << 20 * std::log10(residual / amplitude) << " dB of the note";
                }
}

TEST(TonestackNames, EditorListInOrder)
{
    ASSERT_EQ(toneStackCount(), 30);
    const int order[] = {9, 0, 1, 7, 8, 5, 6, 4, 2, 3, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23, 24, 25, 26,
                         27, 28, 29, 30};
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(toneStackNames[i].id, order[i]);
    EXPECT_STREQ(toneStackName(5), "Durnvale \"Cobalt\"");
    EXPECT_STREQ(toneStackName(14), "Velkor Torrent+ (Rythm)");
    EXPECT_STREQ(toneStackName(20), "Velkor Iron Vane (Crunch & Lead)");
}

TEST(TonestackOpaline, ComponentFunction)
{
    const ovxcOpaline40Components off = ovxcTonestack<float, 0>::opaline40Components(0.3f, 0.6f, 0.9f, 0);
    EXPECT_EQ(off.level1, 0.5f);
    EXPECT_EQ(off.r1s1, 1e6f);
    EXPECT_LT(off.level2, 0.0f);
    EXPECT_LT(off.level3, 0.0f);
    const ovxcOpaline40Components on = ovxcTonestack<float, 0>::opaline40Components(1.0f, 1.0f, 1.0f, 1);
    EXPECT_EQ(on.level1, 1.0f);
    EXPECT_EQ(on.r1s2, 660000.0f);                           // 500 k + 160 k
    EXPECT_NEAR(on.level2, 115909.09 * 0.55 / 115909.0859375, 1e-6);  // (510 k || 150 k) x 0.55 / itself
    EXPECT_NEAR(on.level3, 250000.0 * 0.8908966 / 400000.0, 1e-6);
}

} // namespace
