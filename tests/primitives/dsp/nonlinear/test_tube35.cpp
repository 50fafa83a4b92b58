// The v3.5 tube stage: operating point and table of the worked 12AX7 example, the record repairs,
// bypassing, filters and corner frequencies, and the per-sample operations (supply table, clip,
// conduction, long-tailed pair, input stage, the gate's step without supply).

#include "nonlinear_test_support.h"

#include "ovxcTube35.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using nonlinear_test::DoubleRealTime;
using nonlinear_test::MixDown;
using nonlinear_test::RealTime;

template <typename I>
class Tube35Test : public ::testing::Test
{
protected:
    using T = typename I::T;
    using Stage = ovxcTube35<T, I::M>;
    static constexpr double rel = std::is_same_v<T, float> ? 2e-6 : 1e-12;

    // A configured stage of a tube type's defaults, with an optional change to the record first.
    static std::unique_ptr<Stage> make(int type, const std::function<void(ovxcTubeRecord&)>& edit = {},
                                       float rate = 44100.0f)
    {
        return nonlinear_test::makeStage<Stage>(type, edit, rate);
    }
    static std::unique_ptr<Stage> make(int type, float rate) { return make(type, {}, rate); }
};
using Tube35Instances = ::testing::Types<RealTime, MixDown, DoubleRealTime>;
TYPED_TEST_SUITE(Tube35Test, Tube35Instances);

TYPED_TEST(Tube35Test, OperatingPointOfThe12AX7PlateFollower)
{
    using T = typename TestFixture::T;
    auto stage = TestFixture::make(16);
    const double I = 250.0 / ((62.5 + 100.0 + 101.0 * 1.0) * 1000.0);
    const double rel = TestFixture::rel;
    EXPECT_TRUE(stage->m_isTriode);
    EXPECT_FALSE(stage->m_bypassed);
    EXPECT_NEAR(double(stage->m_idleCurrent), I, I * rel);
    EXPECT_NEAR(double(stage->m_plateVoltage), 250.0 - 100.0 * I * 1000.0, 250.0 * rel);
    EXPECT_NEAR(double(stage->m_biasVoltage), 1000.0 * I, rel);
    EXPECT_EQ(stage->m_stageGain, T(100.0f * 100.0f / 162.5f));
    EXPECT_EQ(double(stage->m_supplyVoltage), 250.0);

    // The curve turned into an output-voltage table: slope A at input 0, the plate voltage there.
    EXPECT_NEAR(double(stage->m_table.slope(T(0), 0)), 10000.0 / 162.5, 1e-3 * 61.5);
    // The inverse lookups that place the axis weigh in table units, so they hit within one step's rise.
    const double rise = 61.6 * double(stage->m_table.m_step);
    EXPECT_NEAR(double(stage->m_table.lookup(T(0), 0)), double(stage->m_plateVoltage), rise);
    // Full supply puts the operating point where the table reaches 0.99 of the plate voltage.
    EXPECT_EQ(stage->m_fullSupplyBias, stage->m_supplyTable[99]);
    EXPECT_NEAR(double(stage->m_table.lookup(stage->m_fullSupplyBias, 0)), 0.99 * double(stage->m_plateVoltage), rise);
    for (int k = 1; k < 100; ++k)
        EXPECT_GT(stage->m_supplyTable[k], stage->m_supplyTable[k - 1]) << k;

    auto unbypassed = TestFixture::make(16, [](ovxcTubeRecord& r) { r.noCathodeCapacitor = true; });
    EXPECT_EQ(unbypassed->m_stageGain, T(100.0f * 100.0f / (162.5f + 101.0f)));
}

TYPED_TEST(Tube35Test, CornerFrequenciesOfThe12AX7)
{
    auto stage = TestFixture::make(16);
    const float A = 10000.0f / 162.5f;
    const float miller = 1.0f / (68000.0f * 6.283185f * (2.3e-12f + 2.4e-12f * (A + 1.0f)));
    EXPECT_FLOAT_EQ(stage->getMillerFrequency(), miller);
    EXPECT_EQ(double(stage->m_millerFilter.frequency), double(typename TestFixture::T(miller)));
    EXPECT_EQ(stage->m_millerFilter.type, OVX_FILTER_LOW_PASS);

    // Cathode bypass: 1 kOhm parallel to (RL + rp) / (mu + 1), 1 uF; the gain it restores in dB.
    const float Rc = 1.0f / (1.0f / 1000.0f + 1.0f / (162.5f * 1000.0f / 101.0f));
    EXPECT_NEAR(stage->getBypassCutFrequency(), 1.0f / (Rc * 6.283185f * 1e-6f), 0.01);
    const double ratio = (10000.0 / 162.5) / (10000.0 / 263.5);
    EXPECT_NEAR(stage->getBypassGainDb(), -8.656 * std::log(ratio), 1e-4);
    EXPECT_NEAR(double(stage->m_bypassLowPass.frequency), 1.0 / (1000.0 * 6.283185 * 1e-6), 0.01);
    EXPECT_NEAR(double(stage->m_bypassHighPass.level), 1.0 / double(stage->m_table.slope(0, 0)), 1e-9);

    auto unbypassed = TestFixture::make(16, [](ovxcTubeRecord& r) { r.noCathodeCapacitor = true; });
    EXPECT_EQ(unbypassed->getBypassCutFrequency(), -1.0f);
    EXPECT_EQ(unbypassed->getBypassGainDb(), 0.0f);
    EXPECT_EQ(double(unbypassed->m_bypassLowPass.level), 0.0);
    EXPECT_EQ(double(unbypassed->m_bypassHighPass.level), 0.0);

    // A Miller corner above 35 kHz is designed at 35 kHz where the rate allows it, else neutral.
    auto low = [](ovxcTubeRecord& r) { r.gridResistor = 1.0f; };
    auto fast = TestFixture::make(16, low, 96000.0f);
    EXPECT_GT(fast->getMillerFrequency(), 35000.0f);
    EXPECT_EQ(double(fast->m_millerFilter.frequency), 35000.0);
    EXPECT_EQ(fast->m_millerFilter.type, OVX_FILTER_LOW_PASS);
    auto slow = TestFixture::make(16, low, 44100.0f);
    EXPECT_EQ(slow->m_millerFilter.type, OVX_FILTER_LOW_SHELF);
    EXPECT_EQ(double(slow->m_millerFilter.gainDb), 0.0);
}

TYPED_TEST(Tube35Test, BiasShiftCornerIsRepairedInTheCallersRecord)
{
    struct Case
    {
        float stored;
        float inRecord;  // after configure
        double designed;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.01f, 25.0f, 25.0}, {0.0f, 25.0f, 25.0}, {-3.0f, 25.0f, 25.0}, {1e-40f, 25.0f, 25.0},
        {std::numeric_limits<float>::quiet_NaN(), 25.0f, 25.0}, {inf, inf, 0.5}, {0.03f, 0.03f, 0.03f},
    };
    for (const Case& c : cases)
    {
        typename TestFixture::Stage stage;
        ovxcTubeRecord r;
        TestFixture::Stage::setDefaultRecord(16, r);
        r.biasShiftFrequency = c.stored;
        stage.configure(44100.0f, r);
        EXPECT_EQ(float(r.biasShiftFrequency), c.inRecord) << c.stored;
        const ovxcTubeRecord& kept = stage.m_record;
        EXPECT_TRUE(std::memcmp(&kept.biasShiftFrequency, &c.stored, 4) == 0) << c.stored;  // the copy keeps it
        EXPECT_NEAR(double(stage.m_biasShiftFilter.frequency), c.designed, 1e-6) << c.stored;
    }
}

TYPED_TEST(Tube35Test, PentodeOperatingPoints)
{
    using T = typename TestFixture::T;
    auto fixed = TestFixture::make(15, [](ovxcTubeRecord& r) {
        r.fixedBiasOn = true;
        r.fixedBias = -30.0f;
    });
    EXPECT_FALSE(fixed->m_isTriode);
    EXPECT_EQ(double(fixed->m_biasVoltage), -30.0);
    EXPECT_NEAR(double(fixed->m_idleCurrent), double(fixed->m_table.lookup(T(-30), 0)), 1e-6);
    for (T entry : fixed->m_supplyTable)
        EXPECT_EQ(entry, T(0));  // a pentode's operating point does not move with the supply

    // Push-pull: the idle current is the class share of the current limit.
    auto pushPull = TestFixture::make(15);
    const double limit = 2.0 * 250.0 / (100.0 + 1000.0);
    EXPECT_NEAR(double(pushPull->m_idleCurrent), 0.65 * limit, 1e-6);
    EXPECT_NEAR(double(pushPull->m_table.lookup(pushPull->m_biasVoltage, 0)), 0.65 * limit, 2e-3);
    EXPECT_EQ(double(pushPull->m_plateVoltage), double(T(0.98f) * T(250)));
    EXPECT_EQ(pushPull->m_airFilter.type, OVX_FILTER_LOW_SHELF);  // pentodes keep their top

    // A curve still conducting at -199 V ends the cut-off search at -201.
    auto wide = TestFixture::make(15, [](ovxcTubeRecord& r) { r.kp = 1.0f; });
    EXPECT_EQ(double(wide->m_table.m_low), -201.0);
}

TYPED_TEST(Tube35Test, DisabledStageIsAnInverterWithItsClip)
{
    using T = typename TestFixture::T;
    auto stage = TestFixture::make(16, [](ovxcTubeRecord& r) { r.disabled = true; });
    EXPECT_TRUE(stage->m_bypassed);
    EXPECT_EQ(stage->m_stageGain, T(1));
    EXPECT_EQ(stage->m_invStageGain, T(1));
    EXPECT_EQ(stage->m_fullSupplyBias, T(0));
    for (T entry : stage->m_supplyTable)
        EXPECT_EQ(entry, T(0));  // no bias offset riding on the supply
    const double tol = std::is_same_v<T, float> ? 1e-4 : 1e-9;
    for (T x : {T(-3), T(0), T(0.37), T(2.5), T(-50), T(400)})
        EXPECT_NEAR(double(stage->m_table.lookup(x, 0)), double(x), tol * std::max(1.0, std::fabs(double(x))));
    EXPECT_EQ(stage->m_idleCurrent, T(0));
    EXPECT_EQ(stage->m_biasVoltage, T(0));
    // The editor still reads the corners of the circuit.
    EXPECT_GT(stage->getMillerFrequency(), 0.0f);

    // Small signals come out inverted; the clip follows the supply; grid conduction lowers the
    // swing by the divider above the limit input.
    const double small = 0.25;
    EXPECT_NEAR(double(stage->process(T(small), T(1), 0)), -small, 1e-3);
    EXPECT_NEAR(double(stage->process(T(-1000), T(0.005), 1)), 0.005 * 250.0, 1e-2);
    const double g = 10.0;
    const double expected = g - (g - double(stage->m_limitInput)) * double(stage->m_gridDivider);
    auto twin = TestFixture::make(16, [](ovxcTubeRecord& r) { r.disabled = true; });
    EXPECT_NEAR(double(twin->process(T(-g), T(1), 0)), expected, 1e-2);
}

TYPED_TEST(Tube35Test, SupplyTableLookupAndTheOperatingPoint)
{
    using T = typename TestFixture::T;
    auto stage = TestFixture::make(16);
    const T* table = stage->m_supplyTable;
    EXPECT_EQ(stage->supplyTableLookup(T(1)), table[99]);
    EXPECT_EQ(stage->supplyTableLookup(T(0.995)), table[99]);
    EXPECT_EQ(stage->supplyTableLookup(T(1.7)), table[99]);
    EXPECT_EQ(stage->supplyTableLookup(T(0.005)), table[0]);
    EXPECT_EQ(stage->supplyTableLookup(T(-2)), table[0]);
    EXPECT_EQ(stage->supplyTableLookup(std::numeric_limits<T>::quiet_NaN()), table[99]);
    EXPECT_NEAR(double(stage->supplyTableLookup(T(0.505))), 0.5 * double(table[50] + table[51]),
                1e-5 * std::fabs(double(table[50])));

    // A plate follower starts with its coupling capacitor charged: the first sample of silence is
    // silence (the cathode bypass then charges on its own time constant).
    EXPECT_EQ(stage->process(T(0), T(1), 0), T(0));
    EXPECT_EQ(stage->process(T(0), T(1), 1), T(0));
}

TYPED_TEST(Tube35Test, CharacterAndCouplingFilters)
{
    using T = typename TestFixture::T;
    auto neutral = TestFixture::make(16, [](ovxcTubeRecord& r) {
        r.character = 5;
        r.extraHeadroomDb = 6.0f;
    });
    EXPECT_EQ(neutral->m_preEmphasis.type, OVX_FILTER_LOW_SHELF);
    EXPECT_EQ(neutral->m_preEmphasis.level, T(std::exp(-6.0f / 8.656f)));
    EXPECT_EQ(neutral->m_deEmphasis.level, T(std::exp(6.0f / 8.656f)));

    auto bright = TestFixture::make(16, [](ovxcTubeRecord& r) { r.character = 2; });
    EXPECT_EQ(bright->m_preEmphasis.type, OVX_FILTER_EQUALIZER);
    EXPECT_EQ(double(bright->m_preEmphasis.frequency), 4400.0);
    EXPECT_EQ(double(bright->m_preEmphasis.gainDb), -8.0);
    EXPECT_EQ(bright->m_preEmphasis.q, T(0.35f));
    EXPECT_EQ(double(bright->m_deEmphasis.gainDb), 12.0);

    auto treble = TestFixture::make(16, [](ovxcTubeRecord& r) { r.character = 13; });
    EXPECT_EQ(treble->m_preEmphasis.type, OVX_FILTER_HIGH_SHELF);
    EXPECT_EQ(treble->m_deEmphasis.type, OVX_FILTER_LOW_PASS);

    auto singleEnded = TestFixture::make(16, [](ovxcTubeRecord& r) { r.circuit = 3; });
    EXPECT_EQ(singleEnded->m_couplingFilter.type, OVX_FILTER_LOW_PASS);
    EXPECT_EQ(double(singleEnded->m_couplingFilter.frequency), 15000.0);
    auto follower = TestFixture::make(16);
    EXPECT_EQ(follower->m_couplingFilter.type, OVX_FILTER_HIGH_PASS);
    EXPECT_EQ(double(follower->m_couplingFilter.frequency), 10.0);
}

TYPED_TEST(Tube35Test, TrebleRollOffDrawsWithinTheRateRangeTheSameEveryConfigure)
{
    struct Case
    {
        float rate;
        double lo, hi;
    };
    for (const Case& c : {Case{44100.0f, 15500, 17499}, Case{88200.0f, 20000, 24999}})
    {
        typename TestFixture::Stage stage;
        ovxcTubeRecord r;
        TestFixture::Stage::setDefaultRecord(16, r);
        // Every configure of the same record draws the same corner: a preset loaded again, or a
        // module prepared again, sounds as it did.
        double first = -1;
        for (int k = 0; k < 6; ++k)
        {
            stage.configure(c.rate, r);
            const double corner = double(stage.m_airFilter.frequency);
            EXPECT_GE(corner, c.lo);
            EXPECT_LE(corner, c.hi);
            if (k == 0)
                first = corner;
            EXPECT_EQ(corner, first) << c.rate << ", configure " << k;
        }
    }
}

TYPED_TEST(Tube35Test, LongTailedPair)
{
    using T = typename TestFixture::T;
    // Four identical stages: a pair, and two singles that replay each half.
    auto a = TestFixture::make(16), b = TestFixture::make(16), c = TestFixture::make(16), d = TestFixture::make(16);
    a->setupLongTailedPair(b.get(), T(18000));
    c->setupLongTailedPair(d.get(), T(18000));
    EXPECT_EQ(a->m_partner, b.get());
    EXPECT_EQ(a->m_airFilter.type, OVX_FILTER_LOW_SHELF);
    EXPECT_EQ(b->m_airFilter.level, T(1));
    const std::vector<double> x = ovxTestSignals::sine(440.0, 0.8, 44100.0, 400);
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        T plus, minus;
        a->processLongTailedPair(T(x[n]), T(0), &plus, &minus, T(0.9), 1);
        ASSERT_EQ(plus, c->process(T(x[n]), T(0.9), 1)) << n;
        ASSERT_EQ(minus, d->process(T(-x[n]), T(0.9), 1)) << n;
    }
    // Signal equal to feedback: both halves see 0, so they move alike and start at rest.
    auto e = TestFixture::make(16), f = TestFixture::make(16);
    e->setupLongTailedPair(f.get(), T(19000));
    for (int n = 0; n < 16; ++n)
    {
        T plus, minus;
        e->processLongTailedPair(T(0.3), T(0.3), &plus, &minus, T(1), 0);
        if (n == 0)
        {
            EXPECT_EQ(plus, T(0));
        }
        EXPECT_EQ(plus, minus) << n;
    }
    // A configure takes the air filter back; without a partner only this half runs.
    ovxcTubeRecord r;
    TestFixture::Stage::setDefaultRecord(16, r);
    a->configure(44100.0f, r);
    EXPECT_EQ(a->m_airFilter.type, OVX_FILTER_LOW_PASS);
    typename TestFixture::Stage alone;
    alone.configure(44100.0f, r);
    T plus = 1, minus = 1;
    alone.processLongTailedPair(T(0.5), T(0), &plus, &minus, T(1), 0);
    EXPECT_TRUE(std::isfinite(double(plus)));
    EXPECT_EQ(minus, T(0));
}

TYPED_TEST(Tube35Test, GateStepWithoutSupplyIsTheInputStageWithoutBiasShift)
{
    using T = typename TestFixture::T;
    if constexpr (std::is_same_v<T, double>)
    {
        // Without a cathode capacitor the bias shift stays 0, and small signals never reach the clip:
        // the two reduced stages then agree sample for sample.
        auto edit = [](ovxcTubeRecord& r) { r.noCathodeCapacitor = true; };
        auto gate = TestFixture::make(1, edit), input = TestFixture::make(1, edit);
        const std::vector<double> x = ovxTestSignals::pluck(196.0, 0.2, 44100.0, 2000);
        for (std::size_t n = 0; n < x.size(); ++n)
            ASSERT_EQ(gate->processWithoutSupply(x[n], int(n & 1)), input->processInputStage(x[n], int(n & 1))) << n;
        EXPECT_EQ(input->m_biasShift[0], 0.0);
    }
    // Without a bias shift a plate follower at rest stays exactly at rest.
    auto rest = TestFixture::make(1);
    for (int n = 0; n < 32; ++n)
        ASSERT_EQ(rest->processWithoutSupply(T(0), n & 1), T(0)) << n;
}

// A stage configured twice from the same record, with nothing processed in between, is the stage
// configured once: a module prepared again sounds as one prepared for the first time.
// The grid side reads nothing the tube step leaves: taken over a run of 64 samples first and the
// tube step over the run after it, a stage gives the bits of one stepping sample by sample, at a
// sagging supply, on both channels.
TYPED_TEST(Tube35Test, GridSideAheadOfTheTubeStepKeepsTheBits)
{
    using T = typename TestFixture::T;
    const std::vector<double> x = ovxTestSignals::pluck(82.4, 4.0, 44100.0, 640);
    const auto supply = [](std::size_t n) { return T(1) - T(0.3) * T(double(n % 97) / 97.0); };
    constexpr std::size_t kRun = 64;
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(testing::Message() << "channel " << c);
        auto whole = TestFixture::make(16), split = TestFixture::make(16);
        for (std::size_t start = 0; start < x.size(); start += kRun)
        {
            T grid[kRun];
            for (std::size_t i = 0; i < kRun; ++i)
                grid[i] = split->gridStep(T(x[start + i]) * T(3), c);
            for (std::size_t i = 0; i < kRun; ++i)
            {
                const std::size_t n = start + i;
                const T expected = whole->process(T(x[n]) * T(3), supply(n), c);
                const T got = split->processFromGrid(grid[i], supply(n), c);
                ASSERT_EQ(std::memcmp(&expected, &got, sizeof(T)), 0) << n << ": " << expected << " " << got;
            }
        }
        EXPECT_NE(whole->m_biasShift[c], T(0)) << "the plate side moved the bias";
    }
}

// Both channels of a configured stage start at the same rest and play silence alike. Started one
// low-pass step from empty on channel 0 alone, a 12AX7's cathode path lay volts from rest there and
// hundreds on channel 1, and the two channels thumped apart.
TYPED_TEST(Tube35Test, BothChannelsPlaySilenceAlikeFromAConfigure)
{
    using T = typename TestFixture::T;
    for (int type : {1, 16})
    {
        SCOPED_TRACE(type);
        auto stage = TestFixture::make(type, 48000.0f);
        double farthest = 0;
        for (int n = 0; n < 48000; ++n)
        {
            const T left = stage->process(T(0), T(1), 0);
            const T right = stage->process(T(0), T(1), 1);
            ASSERT_EQ(left, right) << n;
            farthest = std::max(farthest, std::fabs(double(left)));
        }
        EXPECT_LT(farthest, 1e-3);
        if constexpr (std::is_same_v<T, double>)
        {
            // The reduced input stage, which runs the same cathode path.
            auto input = TestFixture::make(type, 48000.0f);
            double inputFarthest = 0;
            for (int n = 0; n < 48000; ++n)
                for (int c = 0; c < 2; ++c)
                    inputFarthest = std::max(inputFarthest, std::fabs(input->processInputStage(0.0, c)));
            EXPECT_LT(inputFarthest, 1e-3);
        }
    }
}

TYPED_TEST(Tube35Test, ConfiguringTwiceIsConfiguringOnce)
{
    using T = typename TestFixture::T;
    ovxcTubeRecord r;
    TestFixture::Stage::setDefaultRecord(1, r);
    typename TestFixture::Stage once, twice;
    once.configure(48000.0f, r);
    twice.configure(48000.0f, r);
    twice.configure(48000.0f, r);
    const std::vector<double> x = ovxTestSignals::pluck(110.0, 0.5, 48000.0, 3000);
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        ASSERT_EQ(twice.process(T(x[n]), T(1), 0), once.process(T(x[n]), T(1), 0)) << n;
        if constexpr (std::is_same_v<T, double>)
        {
            ASSERT_EQ(twice.processInputStage(x[n], 1), once.processInputStage(x[n], 1)) << n;
        }
    }
}

// A stage configured plays silence at full supply as silence from its first sample: its bias shift,
// the cathode path and bias-shift low pass that move it, and the coupling and plate filters of a
// stage that couples the plate itself, start where a long silence leaves them. The output of a
// silent stage is its resting plate through its coupling: 0 through a high pass, a constant through
// a single-ended stage's low pass. Started from one step of the cathode low pass, a 12AX7 input
// stage's bias shift climbed to 1.5 V within 2 ms and its output swung tens of volts.
TYPED_TEST(Tube35Test, SilenceAfterAConfigureStaysAtRest)
{
    using T = typename TestFixture::T;
    struct Case
    {
        const char* name;
        int type;
        int circuit;
        bool inputStage;
        bool afterALoudNote;
    };
    const Case cases[] = {
        {"12AX7 plate follower", 16, OVX_TUBE_PLATE_FOLLOWER, false, false},
        {"12AX7 plate follower, as an input stage", 16, OVX_TUBE_PLATE_FOLLOWER, true, false},
        {"12AX7 plate follower, configured again after a loud note", 16, OVX_TUBE_PLATE_FOLLOWER, false, true},
        {"12AX7 single-ended", 16, OVX_TUBE_SINGLE_ENDED, false, false},
        {"EL84 push-pull", 8, OVX_TUBE_PUSH_PULL, false, false},
        {"EL84 push-pull, configured again after a loud note", 8, OVX_TUBE_PUSH_PULL, false, true},
        {"EL84 single-ended", 8, OVX_TUBE_SINGLE_ENDED, false, false},
    };
    for (const Case& c : cases)
    {
        if (c.inputStage && !std::is_same_v<T, double>)
            continue;  // the input stage's step exists in double precision only
        ovxcTubeRecord r;
        TestFixture::Stage::setDefaultRecord(c.type, r);
        r.circuit = c.circuit;
        typename TestFixture::Stage stage;
        stage.configure(44100.0f, r);
        const auto step = [&](T x) -> double {
            if constexpr (std::is_same_v<T, double>)
                if (c.inputStage)
                    return stage.processInputStage(x, 0);
            return double(stage.process(x, T(1), 0));
        };
        if (c.afterALoudNote)
        {
            // The note and its tail through the grid and plate filters; the cathode path still
            // carries it when the stage is configured again.
            for (double v : ovxTestSignals::pluck(82.4, 3.0, 44100.0, 4410))
                step(T(v));
            for (int n = 0; n < 4410; ++n)
                step(T(0));
            stage.configure(44100.0f, r);
        }
        const bool singleEnded = c.circuit == OVX_TUBE_SINGLE_ENDED;
        EXPECT_LT(nonlinear_test::farthestFromRest([&] { return step(T(0)); }, singleEnded), 1e-3) << c.name;
        EXPECT_LT(std::fabs(double(stage.m_biasShift[0])), 1e-6) << c.name;
    }
}

} // namespace
