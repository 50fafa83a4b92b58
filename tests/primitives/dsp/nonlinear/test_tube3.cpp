// The v3 tube stage: its two supply tables, operating points and repairs, its 26 filters and
// getters, and the per-sample operations (plain, oversampled, push-pull, long-tailed pair).

#include "nonlinear_test_support.h"

#include "ovxcNonFiniteState.h"
#include "ovxcTube3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

using nonlinear_test::EngineInstances;

template <typename I>
class Tube3Test : public ::testing::Test
{
protected:
    using T = typename I::T;
    using Stage = ovxcTube3<T, I::M>;
    static constexpr double rel = std::is_same_v<T, float> ? 2e-6 : 1e-12;

    static std::unique_ptr<Stage> make(int type, const std::function<void(ovxcTubeRecord&)>& edit = {},
                                       float rate = 44100.0f)
    {
        return nonlinear_test::makeStage<Stage>(type, edit, rate);
    }
    static std::unique_ptr<Stage> make(int type, float rate) { return make(type, {}, rate); }
};
TYPED_TEST_SUITE(Tube3Test, EngineInstances);

TYPED_TEST(Tube3Test, OperatingPointOfThe12AX7PlateFollower)
{
    using T = typename TestFixture::T;
    auto stage = TestFixture::make(16);
    const double I = 250.0 / ((62.5 + 100.0 + 101.0) * 1000.0);
    EXPECT_EQ(stage->m_tableIndex, 2);
    EXPECT_NEAR(double(stage->m_idleCurrent), I, I * TestFixture::rel);
    EXPECT_NEAR(double(stage->m_biasVoltage), 1000.0 * I, TestFixture::rel);
    EXPECT_EQ(stage->m_bias[0][0], stage->m_biasVoltage);  // no bias adjust
    EXPECT_EQ(stage->m_bias[0][1], stage->m_bias[0][0]);
    EXPECT_EQ(stage->m_stageGain, T(100.0f * 100.0f / 162.5f));
    EXPECT_EQ(stage->getGain(), stage->m_stageGain);
    EXPECT_EQ(double(stage->m_tableHigh), double(T(1.0f) * T(10) * T(1.0f) * T(1.0f) * T(1.0f)));
    // The slope at the operating point of table 0 is the analytic gain (two lookups 0.02 V apart).
    const T b = stage->m_bias[0][0];
    const double slope = double(stage->m_tables.lookup(b + T(0.01), 0) - stage->m_tables.lookup(b - T(0.01), 0)) * 50.0;
    EXPECT_NEAR(slope, 10000.0 / 162.5, 0.02);
    // Table 1 is taken at 0.85 of the supply: less plate swing.
    EXPECT_LT(stage->m_tables.lookup(b + T(3), 1), stage->m_tables.lookup(b + T(3), 0));
    EXPECT_GT(stage->m_invMaxSlope, T(0));
    EXPECT_NEAR(double(stage->m_leakCoefficient), 0.99, 1e-6);
    EXPECT_NEAR(double(stage->m_factorOverMu), 0.02 / 100.0, 1e-9);
    EXPECT_NEAR(double(stage->m_feedbackGain), std::exp(-6.0 / 8.656) / (10000.0 / 162.5), 1e-6);
}

TYPED_TEST(Tube3Test, SecondSupplyFactorOfOneGivesTwoEqualTables)
{
    using T = typename TestFixture::T;
    auto stage = TestFixture::make(5, [](ovxcTubeRecord& r) { r.secondSupplyFactor = 1.0f; });
    for (int i = 0; i < 4096; i += 5)
        ASSERT_EQ(stage->m_tables.table(0)[i], stage->m_tables.table(1)[i]) << i;
    EXPECT_EQ(stage->m_bias[0][0], stage->m_bias[1][0]);
    EXPECT_EQ(stage->m_lineSlope[0], stage->m_lineSlope[1]);
    (void)T(0);
}

TYPED_TEST(Tube3Test, BiasShiftCornerRepairAndTheFourFiltersThatUseIt)
{
    struct Case
    {
        float stored;
        float inRecord;
        double designed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{0.0f, 25.0f, 25.0}, {0.01f, 25.0f, 25.0}, {40.0f, 40.0f, 40.0}, {nan, nan, 0.5}};
    for (const Case& c : cases)
    {
        typename TestFixture::Stage stage;
        ovxcTubeRecord r;
        TestFixture::Stage::setDefaultRecord(16, r);
        r.biasShiftFrequency = c.stored;
        stage.configure(44100.0f, r);
        const float after = r.biasShiftFrequency;
        EXPECT_TRUE(std::memcmp(&after, &c.inRecord, 4) == 0) << c.stored;
        const float kept = stage.m_record.biasShiftFrequency;
        EXPECT_TRUE(std::memcmp(&kept, &c.stored, 4) == 0) << c.stored;
        EXPECT_NEAR(double(stage.m_biasShiftLowPass[0].frequency), c.designed, 1e-6) << c.stored;
        EXPECT_NEAR(double(stage.m_biasShiftLowPass[1].frequency), c.designed, 1e-6) << c.stored;
        EXPECT_NEAR(double(stage.m_biasLowPass.frequency), c.designed, 1e-6) << c.stored;
        EXPECT_NEAR(double(stage.m_biasShiftHighPass.frequency), c.designed, 1e-6) << c.stored;
        EXPECT_EQ(double(stage.m_biasShiftLowPass[1].sampleRate), 88200.0);
    }
}

TYPED_TEST(Tube3Test, CircuitKinds)
{
    using T = typename TestFixture::T;
    // Single ended: the plate sits at 0.98 of the supply and the coupling is a 15 kHz low pass.
    auto single = TestFixture::make(14, [](ovxcTubeRecord& r) {
        r.circuit = 3;
        r.cathodeResistor = 0.13f;
    });
    EXPECT_EQ(single->m_plateVoltage, T(0.98f) * (T(250) * T(0.85f)));  // table 1 was built last
    EXPECT_EQ(single->m_couplingFilter.type, OVX_FILTER_LOW_PASS);
    EXPECT_EQ(double(single->m_couplingFilter.frequency), 15000.0);
    EXPECT_TRUE(single->m_singleEnded);

    // Push-pull: each table reads 0 at its operating point.
    auto pushPull = TestFixture::make(15);
    EXPECT_TRUE(pushPull->m_pushPull);
    for (int t = 0; t < 2; ++t)
        EXPECT_NEAR(double(pushPull->m_tables.lookup(pushPull->m_bias[t][0], t)), 0.0, 1e-6) << t;

    // Fixed bias: the bias of each table is the fixed bias plus the adjust; the idle current is the
    // curve at the fixed bias on the full supply.
    auto fixed = TestFixture::make(15, [](ovxcTubeRecord& r) {
        r.fixedBiasOn = true;
        r.fixedBias = -30.0f;
        r.biasAdjust = 1.5f;
    });
    EXPECT_EQ(double(fixed->m_bias[0][0]), 1.5 - 30.0);
    EXPECT_EQ(double(fixed->m_bias[1][1]), 1.5 - 30.0);
    EXPECT_EQ(double(fixed->m_biasVoltage), -30.0);
    fixed->m_tableIndex = 0;
    fixed->prepareSupply();
    fixed->setPlateVoltage();
    const double curve = double(fixed->transfer(T(-30)));
    EXPECT_NEAR(double(fixed->m_idleCurrent), curve, 1e-3 * curve);
}

TYPED_TEST(Tube3Test, FiltersAndGetters)
{
    using T = typename TestFixture::T;
    auto stage = TestFixture::make(16);
    const float A = 10000.0f / 162.5f;
    EXPECT_FLOAT_EQ(stage->getMillerFrequency(), 1.0f / (68000.0f * 6.283185f * (2.3e-12f + 2.4e-12f * (A + 1.0f))));
    EXPECT_LT(stage->getBypassGainDb(), 0.0f);
    EXPECT_GT(stage->getBypassCutFrequency(), 0.0f);
    EXPECT_EQ(stage->m_bypassShelf.type, OVX_FILTER_LOW_SHELF_CENTRED);
    EXPECT_LE(double(stage->m_bypassLowPass[0].level), 0.95);
    EXPECT_EQ(stage->m_bypassHighPass[0].level, stage->m_invStageGain);
    EXPECT_EQ(double(stage->m_decimationFilter[2].frequency), 44100.0 * 0.25);
    EXPECT_EQ(double(stage->m_tiltShelf[1].frequency), 500.0);
    EXPECT_EQ(double(stage->m_slowLowPass.frequency), 10.0);
    EXPECT_EQ(double(stage->m_pairFilter.frequency), 1000.0);
    EXPECT_EQ(double(stage->m_millerFilter[2].sampleRate), 88200.0);
    // Filters 3 and 6 are exact copies of 2 and 5.
    EXPECT_EQ(std::memcmp(&stage->m_preEmphasis[0].nb0, &stage->m_preEmphasis[1].nb0, sizeof(T) * 5), 0);
    EXPECT_EQ(stage->m_deEmphasis[1].frequency, stage->m_deEmphasis[0].frequency);
    // Preset 5 of this family is a pair of flat peaking designs, not the neutral shelf.
    EXPECT_EQ(stage->m_preEmphasis[0].type, OVX_FILTER_EQUALIZER);
    EXPECT_EQ(double(stage->m_preEmphasis[0].frequency), 100.0);

    auto unbypassed = TestFixture::make(16, [](ovxcTubeRecord& r) { r.noCathodeCapacitor = true; });
    EXPECT_EQ(unbypassed->getBypassCutFrequency(), -1.0f);
    EXPECT_EQ(unbypassed->getBypassGainDb(), 0.0f);
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_EQ(double(unbypassed->m_bypassLowPass[k].level), 0.0);
        EXPECT_EQ(double(unbypassed->m_bypassHighPass[k].level), 0.0);
    }
    EXPECT_EQ(unbypassed->m_bypassShelf.type, OVX_FILTER_LOW_SHELF);
    EXPECT_EQ(unbypassed->m_stageGain, T(100.0f * 100.0f / (162.5f + 101.0f)));

    // A Miller corner of 30 kHz at 44.1 kHz: filter 9 keeps its (clamped) design, 10 and 11 pass.
    auto fast = TestFixture::make(16, [](ovxcTubeRecord& r) { r.gridResistor = 34.8f; });
    EXPECT_GT(fast->getMillerFrequency(), 22050.0f);
    EXPECT_EQ(fast->m_millerFilter[0].type, OVX_FILTER_LOW_PASS);
    EXPECT_EQ(fast->m_millerFilter[1].type, OVX_FILTER_LOW_SHELF);
    EXPECT_EQ(fast->m_millerFilter[2].type, OVX_FILTER_LOW_SHELF);

    // An unknown character keeps the previous designs (with cleared history at the new rate).
    ovxcTubeRecord r;
    TestFixture::Stage::setDefaultRecord(16, r);
    r.character = 2;
    stage->configure(44100.0f, r);
    r.character = 16;
    stage->configure(48000.0f, r);
    EXPECT_EQ(double(stage->m_preEmphasis[0].frequency), 4400.0);
    EXPECT_EQ(double(stage->m_preEmphasis[1].sampleRate), 48000.0);

    // The roll-off lies in its rate's range; pentodes pass their top.
    auto high = TestFixture::make(16, 96000.0f);
    EXPECT_GE(double(high->m_airFilter.frequency), 20000.0);
    EXPECT_LE(double(high->m_airFilter.frequency), 24999.0);
    auto pentode = TestFixture::make(15);
    EXPECT_EQ(pentode->m_airFilter.type, OVX_FILTER_LOW_SHELF);
    EXPECT_EQ(double(pentode->m_bypassLowPass[0].level), 0.0);
}

TYPED_TEST(Tube3Test, DisabledStage)
{
    using T = typename TestFixture::T;
    auto stage = TestFixture::make(16, [](ovxcTubeRecord& r) { r.disabled = true; });
    EXPECT_TRUE(stage->m_disabled);
    for (int t = 0; t < 2; ++t)
    {
        EXPECT_EQ(stage->m_bias[t][0], T(0));
        for (T x : {T(-5), T(0), T(1.25), T(7)})
            EXPECT_NEAR(double(stage->m_tables.lookup(x, t)), double(x), 1e-4) << t;
    }
    EXPECT_EQ(stage->m_stageGain, T(1));
    EXPECT_EQ(stage->m_attenuation, T(1));
    EXPECT_EQ(stage->getGain(), T(1));
    EXPECT_EQ(stage->m_bypassLowPass[1].level, T(0));
    EXPECT_EQ(stage->m_biasShiftLowPass[0].level, T(0));
    EXPECT_EQ(stage->m_couplingFilter.type, OVX_FILTER_LOW_SHELF);
    EXPECT_GT(stage->getMillerFrequency(), 0.0f);
    EXPECT_LT(stage->getBypassGainDb(), 0.0f);
    // A bypassed stage inverts (from the rest output its first sample takes).
    EXPECT_EQ(stage->process(T(0), T(1), 0), T(0));
    for (T x : {T(0.1), T(-0.4), T(2)})
        EXPECT_NEAR(double(stage->process(x, T(1), 0)), -double(x), 2e-3);
}

// A triode biased cold with a large cathode resistor, or hot with the bias adjustment (each as far
// as the tube editor's sliders go), still plays a quiet note: a 10 mV sine at 1 kHz comes out within
// 8 dB of the stage's analytic gain (its cathode bypassed from 22 uF, the corner far below), and
// large swings stay finite. The 12AX7 at 340 V with a 150 kOhm plate load is a preamp's input stage.
TYPED_TEST(Tube3Test, AColdOrHotOperatingPointStillPlaysAQuietNote)
{
    using T = typename TestFixture::T;
    const struct
    {
        float cathodeKohm;
        float biasAdjust;
    } cases[] = {{1.5f, 0.0f}, {10.0f, 0.0f}, {15.0f, 0.0f}, {25.0f, 0.0f}, {40.0f, 0.0f},
                 {60.0f, 0.0f}, {80.0f, 0.0f}, {1.5f, 2.5f}, {1.5f, 5.0f}, {40.0f, 5.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "Rk " << c.cathodeKohm << " kOhm, bias adjust " << c.biasAdjust << " V");
        auto stage = TestFixture::make(1, [&](ovxcTubeRecord& r) {
            r.supplyVoltage = 340.0f;
            r.plateLoad = 150.0f;
            r.cathodeCapacitor = 22.0f;
            r.cathodeResistor = c.cathodeKohm;
            r.biasAdjust = c.biasAdjust;
        });
        const double analytic = 100.0 * 150.0 / (150.0 + 62.5);
        for (int i = 0; i < 8820; ++i)
            stage->process(T(0), T(1), 0);
        double sum = 0.0;
        bool finite = true;
        constexpr int kFrames = 22050;
        for (int i = 0; i < kFrames; ++i)
        {
            const T x = T(0.01 * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0));
            const double y = double(stage->process(x, T(1), 0));
            finite = finite && std::isfinite(y);
            if (i >= kFrames / 2)
                sum += y * y;
        }
        const double gain = std::sqrt(sum / (kFrames / 2)) / (0.01 / std::sqrt(2.0));
        EXPECT_TRUE(finite);
        EXPECT_GT(gain, 0.4 * analytic);
        EXPECT_LT(gain, 2.0 * analytic);
        // Loud: ten volts on the grid clip, and stay numbers.
        for (int i = 0; i < 4410; ++i)
            finite = finite && std::isfinite(double(stage->process(T(10.0 * std::sin(2.0 * M_PI * 110.0 * i / 44100.0)), T(1), 0)));
        EXPECT_TRUE(finite);
    }
}

// A stage configured again from the same record is the same stage: the treble roll-off corner is
// drawn the same way every time, in its rate's range, so a preset sounds as it did when loaded again.
TYPED_TEST(Tube3Test, ConfiguringAgainGivesTheSameAirCorner)
{
    for (float rate : {44100.0f, 176400.0f})
    {
        auto stage = TestFixture::make(1, rate);
        const double first = double(stage->m_airFilter.frequency);
        EXPECT_GE(first, rate > 80000.0f ? 20000.0 : 15500.0) << rate;
        EXPECT_LE(first, rate > 80000.0f ? 24999.0 : 17499.0) << rate;
        ovxcTubeRecord record = stage->m_record;
        for (int k = 0; k < 4; ++k)
        {
            stage->configure(rate, &record);
            EXPECT_EQ(double(stage->m_airFilter.frequency), first) << rate << ", configure " << k;
        }
    }
}

TYPED_TEST(Tube3Test, UnityGainSwitch)
{
    using T = typename TestFixture::T;
    for (int type : {16, 15, 2})
    {
        auto stage = TestFixture::make(type, [](ovxcTubeRecord& r) { r.unityGain = true; });
        EXPECT_EQ(stage->getGain(), T(1)) << type;
        EXPECT_EQ(stage->m_couplingFilter.level, stage->m_invStageGain) << type;
    }
}

TYPED_TEST(Tube3Test, FirstSampleAndChannels)
{
    using T = typename TestFixture::T;
    auto stage = TestFixture::make(16);
    // Silence in: the first sample takes the rest output and leaves the stage exactly at rest.
    EXPECT_EQ(stage->process(T(0), T(1), 0), T(0));
    EXPECT_TRUE(stage->m_restOutputSet);
    // Both channels, same signal, same output from the first sample on.
    auto twin = TestFixture::make(16);
    const std::vector<double> x = ovxTestSignals::pluck(82.4, 1.5, 44100.0, 1500);
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const T a = twin->process(T(x[n]), T(0.8), 0);
        const T b = twin->process(T(x[n]), T(0.8), 1);
        ASSERT_EQ(a, b) << n;
    }
    // A settled stage reconfigured with its own record starts its plate side at rest: the coupling
    // capacitor is not recharged to an operating point the plate side no longer sees (the bias
    // shift then settles again on its own time constants).
    ovxcTubeRecord r;
    TestFixture::Stage::setDefaultRecord(16, r);
    for (int n = 0; n < 2 * 44100; ++n)
        twin->process(T(0), T(1), 0);
    twin->configure(44100.0f, r);
    EXPECT_LT(std::fabs(double(twin->process(T(0), T(1), 0))), 1e-2);  // the rest voltage would be ~100
}

// A stage configured or reset plays silence as silence from its first sample: its bias shift, the
// tangent and cathode paths that settle it and a single-ended stage's plate filters start where a
// long silence at full supply leaves them. Started with the bias shift at 0, a 12AX7 plate
// follower's output swung to 26 V within 2 ms and took a second to come back, a thump at every
// program load.
TYPED_TEST(Tube3Test, SilenceAfterAConfigureOrAResetStaysAtRest)
{
    using T = typename TestFixture::T;
    struct Case
    {
        const char* name;
        int type;
        int circuit;
        bool oversampled;
        bool resetAfterALoudNote;
    };
    const Case cases[] = {
        {"12AX7 plate follower", 16, OVX_TUBE_PLATE_FOLLOWER, false, false},
        {"12AX7 plate follower, oversampled", 16, OVX_TUBE_PLATE_FOLLOWER, true, false},
        {"12AX7 plate follower, reset after a loud note", 16, OVX_TUBE_PLATE_FOLLOWER, false, true},
        {"EL84 single-ended", 8, OVX_TUBE_SINGLE_ENDED, false, false},
        {"EL84 single-ended, reset after a loud note", 8, OVX_TUBE_SINGLE_ENDED, false, true},
    };
    for (const Case& c : cases)
    {
        auto stage = TestFixture::make(c.type, [&](ovxcTubeRecord& r) { r.circuit = c.circuit; });
        const bool singleEnded = c.circuit == OVX_TUBE_SINGLE_ENDED;
        const auto step = [&](T x) {
            if (singleEnded)
                return double(stage->processPushPull(x, -x, T(1), 0));
            return double(c.oversampled ? stage->processOversampled(x, T(1), 0) : stage->process(x, T(1), 0));
        };
        if (c.resetAfterALoudNote)
        {
            const std::vector<double> x = ovxTestSignals::pluck(82.4, 3.0, 44100.0, 4410);
            for (double v : x)
                step(T(v));
            stage->clearHistory();
        }
        EXPECT_LT(nonlinear_test::farthestFromRest([&] { return step(T(0)); }, singleEnded), 1e-3) << c.name;
    }
}

// What a stage says it gives at rest is what silence at full supply gives: the resting plate
// through a single-ended stage's low-pass coupling, nothing through a high pass; the same after a
// reset.
TYPED_TEST(Tube3Test, RestingOutputIsWhatSilenceGives)
{
    using T = typename TestFixture::T;
    for (int circuit : {OVX_TUBE_SINGLE_ENDED, OVX_TUBE_PUSH_PULL, OVX_TUBE_PLATE_FOLLOWER})
    {
        auto stage = TestFixture::make(circuit == OVX_TUBE_PLATE_FOLLOWER ? 16 : 8,
                                       [&](ovxcTubeRecord& r) { r.circuit = circuit; });
        for (int reset = 0; reset < 2; ++reset)
        {
            if (reset)
                stage->clearHistory();
            for (int c = 0; c < 2; ++c)
            {
                double last = 0;
                for (int n = 0; n < 44100; ++n)
                    last = double(circuit == OVX_TUBE_PLATE_FOLLOWER ? stage->process(T(0), T(1), c)
                                                                     : stage->processPushPull(T(0), T(0), T(1), c));
                const double resting = double(stage->restingOutput(c));
                EXPECT_NEAR(resting, last, 1e-4 * std::max(1.0, std::fabs(last))) << circuit << ", channel " << c;
                if (circuit == OVX_TUBE_SINGLE_ENDED)
                    EXPECT_GT(std::fabs(resting), 1.0) << "a single-ended plate rests at volts";
                else
                    EXPECT_EQ(resting, 0.0) << circuit;
            }
        }
    }
}

// A stage whose first sample after a configure is not a number comes back whole from one fault
// reset (its non-finite state cleared, then configured again), as the module's reset does it.
TYPED_TEST(Tube3Test, ANonFiniteFirstSampleIsGoneAfterOneFaultReset)
{
    using T = typename TestFixture::T;
    ovxcTubeRecord r;
    TestFixture::Stage::setDefaultRecord(16, r);
    auto stage = TestFixture::make(16);
    EXPECT_TRUE(std::isnan(double(stage->process(std::numeric_limits<T>::quiet_NaN(), T(1), 0))));
    EXPECT_TRUE(ovxcClearNonFinite(*stage));
    stage->configure(44100.0f, r);
    // At rest again: silence in gives exactly the rest, and a pluck plays within a new stage's swing
    // (not to the bit: a configured stage's bias shift settles on its own time constants).
    EXPECT_EQ(stage->process(T(0), T(1), 0), T(0));
    auto fresh = TestFixture::make(16);
    fresh->process(T(0), T(1), 0);
    const std::vector<double> x = ovxTestSignals::pluck(82.4, 1.5, 44100.0, 2000);
    double swing = 0, played = 0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const double y = double(stage->process(T(x[n]), T(0.8), 0));
        ASSERT_TRUE(std::isfinite(y)) << n;
        played = std::max(played, std::fabs(y));
        swing = std::max(swing, std::fabs(double(fresh->process(T(x[n]), T(0.8), 0))));
    }
    EXPECT_GT(played, 0.5 * swing);
    EXPECT_LT(played, 1.5 * swing);
}

TYPED_TEST(Tube3Test, OversampledOperation)
{
    using T = typename TestFixture::T;
    auto a = TestFixture::make(16), b = TestFixture::make(16);
    const T tiny = std::numeric_limits<T>::denorm_min() * T(4);
    const std::vector<double> x = ovxTestSignals::sine(300.0, 0.5, 44100.0, 800);
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        // Tiny inputs are flushed by one form only; every other input goes through both alike.
        const T in = (n % 50 == 7) ? tiny : T(x[n]);
        const T flushed = a->processOversampledFlushed(in, T(1), 0);
        const T plain = b->processOversampled(in == tiny ? T(0) : in, T(1), 0);
        ASSERT_EQ(flushed, plain) << n;
        EXPECT_TRUE(std::isfinite(double(flushed)));
    }
    EXPECT_EQ(a->m_oversamplingState[2], b->m_oversamplingState[2]);
}

// The oversampled stage's input taken a run ahead of the tube (as an owner takes it ahead of its
// supply-coupled steps) gives the bits of the whole stage sample by sample, on a sagging supply and
// on both channels, and leaves the same state.
TYPED_TEST(Tube3Test, OversampledGridAheadOfTheTubeKeepsTheBits)
{
    using T = typename TestFixture::T;
    using Stage = typename TestFixture::Stage;
    auto whole = TestFixture::make(16), split = TestFixture::make(16);
    const std::vector<double> x = ovxTestSignals::sine(220.0, 2.0, 44100.0, 640);
    const auto supply = [](std::size_t n) { return T(0.97 - 0.2 * std::sin(0.01 * double(n))); };
    for (int c = 0; c < 2; ++c)
        for (std::size_t start = 0; start < x.size(); start += 64)
        {
            typename Stage::OversampledGrid in[64];
            for (std::size_t i = 0; i < 64; ++i)
                in[i] = split->oversampledGridStep(T((c ? -1.0 : 1.0) * x[start + i]), c);
            for (std::size_t i = 0; i < 64; ++i)
            {
                const std::size_t n = start + i;
                const T expected = whole->processOversampled(T((c ? -1.0 : 1.0) * x[n]), supply(n), c);
                ASSERT_EQ(split->processOversampledFromGrid(in[i], supply(n), c), expected) << c << " " << n;
            }
        }
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(split->m_oversamplingState[2 + c], whole->m_oversamplingState[2 + c]);
        EXPECT_EQ(split->m_biasShift[c], whole->m_biasShift[c]);
        EXPECT_EQ(split->m_airFilter.y1[c], whole->m_airFilter.y1[c]);
    }
}

TYPED_TEST(Tube3Test, PushPullOperation)
{
    using T = typename TestFixture::T;
    auto pair = TestFixture::make(15);
    ASSERT_TRUE(pair->m_pushPull);
    const std::vector<double> x = ovxTestSignals::sine(200.0, 20.0, 44100.0, 600);
    for (std::size_t n = 0; n < x.size(); ++n)
        ASSERT_EQ(pair->processPushPull(T(x[n]), T(x[n]), T(0.7), 0), T(0)) << n;  // equal halves cancel
    // Opposite phases add and come out inverted.
    auto driven = TestFixture::make(15);
    double sum = 0;
    for (std::size_t n = 0; n < x.size(); ++n)
        sum += double(driven->processPushPull(T(x[n]), T(-x[n]), T(1), 0)) * x[n];
    EXPECT_LT(sum, 0.0);

    // Another circuit kind runs one half on a and ignores b.
    auto one = TestFixture::make(16), other = TestFixture::make(16);
    for (std::size_t n = 0; n < x.size(); ++n)
        ASSERT_EQ(one->processPushPull(T(x[n] / 20), T(5), T(1), 1), other->processPushPull(T(x[n] / 20), T(-7), T(1), 1));
}

TYPED_TEST(Tube3Test, LongTailedPair)
{
    using T = typename TestFixture::T;
    auto a = TestFixture::make(16), b = TestFixture::make(16), c = TestFixture::make(16), d = TestFixture::make(16);
    a->setupLongTailedPair(b.get(), T(16000));
    c->setupLongTailedPair(d.get(), T(16000));
    EXPECT_EQ(double(a->m_pairFilter.frequency), 16000.0);
    EXPECT_EQ(a->m_bypassShelf.type, OVX_FILTER_LOW_SHELF);
    EXPECT_EQ(double(b->m_bypassShelf.frequency), 320.0);
    EXPECT_EQ(double(b->m_bypassShelf.gainDb), -2.0);
    EXPECT_EQ(a->m_airFilter.level, T(1));
    const std::vector<double> x = ovxTestSignals::sine(440.0, 1.0, 44100.0, 300);
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        T out1, out2;
        const T r = a->processLongTailedPair(T(x[n]), T(0), &out1, &out2, T(1), 0);
        ASSERT_EQ(r, out2);
        ASSERT_EQ(out1, T(6.35f) * c->process(T(x[n]) * T(0.157f), T(1), 0)) << n;
        ASSERT_EQ(out2, d->process(T(-x[n]), T(1), 0)) << n;
    }
    typename TestFixture::Stage alone;
    ovxcTubeRecord r;
    TestFixture::Stage::setDefaultRecord(16, r);
    alone.configure(44100.0f, r);
    T out1 = 1, out2 = 1;
    EXPECT_EQ(alone.processLongTailedPair(T(0.2), T(0.1), &out1, &out2, T(1), 0), T(0));
    EXPECT_EQ(out2, T(0));
}

} // namespace
