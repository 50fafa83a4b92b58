// The tube stages in the two engines' precisions: one model in single and in double precision. The
// curve's soft knee stays finite where its exponential overflows single precision, both precisions
// cut off at the same grid voltage and tabulate the same curve, a quiet note comes out of a
// single-precision stage as out of a double one, and the stage settles at the rest its steps are
// held against.

#include "nonlinear_test_support.h"

#include "ovxcTube3.h"
#include "ovxcTube35.h"
#include "ovxcTubeStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using nonlinear_test::makeStage;

constexpr double kPi = 3.14159265358979323846;

template <typename T>
void expectSoftKnee(T z)
{
    const T plain = std::log(T(1) + std::exp(z));
    const T knee = ovxcSoftKnee(z);
    if (std::isnan(z))
        EXPECT_TRUE(std::isnan(knee));
    else if (std::isfinite(std::exp(z)))
        EXPECT_EQ(knee, plain) << z;  // the plain form, bit for bit
    else if (std::isinf(z))
        EXPECT_EQ(knee, z);
    else
    {
        EXPECT_TRUE(std::isfinite(knee)) << z;
        EXPECT_EQ(knee, z) << z;  // e^-z is far below z's last bit
    }
}

TEST(TubePrecision, SoftKneeIsThePlainFormWhereItsExponentialIsFiniteAndStaysFiniteBeyond)
{
    for (float z : {-200.0f, -20.0f, -1.0f, 0.0f, 1.0f, 20.0f, 88.0f, 88.7f, 88.8f, 100.0f, 500.0f, 1e30f,
                    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()})
        expectSoftKnee(z);
    for (double z : {-800.0, -20.0, 0.0, 88.8, 500.0, 709.0, 709.8, 710.0, 1e300,
                     std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        expectSoftKnee(z);
}

// The tube types of both families: triodes and pentodes.
const int kTubeTypes[] = {0, 1, 2, 4, 5, 6, 8, 10, 11, 12, 14, 15, 16, 17};

TEST(TubePrecision, BothPrecisionsCutOffAtTheSameGridVoltageAndTabulateTheSameCurve)
{
    for (int type : kTubeTypes)
    {
        SCOPED_TRACE(type);
        const auto single = makeStage<ovxcTube3<float, 0>>(type, {}, 48000.0f);
        const auto twin = makeStage<ovxcTube3<double, 1>>(type, {}, 192000.0f);
        EXPECT_EQ(double(single->m_tableLow), double(twin->m_tableLow));
        EXPECT_EQ(double(single->m_tableHigh), double(float(twin->m_tableHigh)));
        // Every entry of both tables as in double precision: the single-precision curve does not
        // turn into a straight line where its exponential would overflow.
        for (int t = 0; t < 2; ++t)
        {
            const float* p = single->m_tables.table(t);
            const double* q = twin->m_tables.table(t);
            double peak = 0, worst = 0;
            for (int i = 0; i < 4096; ++i)
            {
                peak = std::max(peak, std::fabs(q[i]));
                worst = std::max(worst, std::fabs(double(p[i]) - q[i]));
            }
            EXPECT_LT(worst, 2e-3 * peak) << "table " << t;
        }
        const auto single35 = makeStage<ovxcTube35<float, 0>>(type, {}, 48000.0f);
        const auto twin35 = makeStage<ovxcTube35<double, 1>>(type, {}, 192000.0f);
        // The v3.5 triode's table is moved and rescaled in the sample type after it is built: the
        // single-precision range and gain lie within a few ten-thousandths of the double ones.
        const double span = double(twin35->m_table.m_high - twin35->m_table.m_low);
        EXPECT_NEAR(double(single35->m_table.m_low), double(twin35->m_table.m_low), 1e-3 * span);
        EXPECT_NEAR(double(single35->m_table.m_high), double(twin35->m_table.m_high), 1e-3 * span);
        EXPECT_NEAR(double(single35->m_stageGain), double(twin35->m_stageGain), 1e-3 * double(twin35->m_stageGain));
    }
}

// The plate signal of a stage for a 110 Hz sine of amplitude `amplitude` volts at 48 kHz, after
// three seconds in which the stage settles from its configure (its cathode and bias paths start
// away from their rest): half a second, measured. `step` runs one sample through the stage.
constexpr int kSettled = 3 * 48000, kMeasured = 24000;

template <typename Stage, typename Step>
std::vector<double> played(Stage& stage, double amplitude, Step step)
{
    std::vector<double> out;
    for (int n = 0; n < kSettled + kMeasured; ++n)
    {
        const double y = double(step(stage, amplitude * std::sin(2 * kPi * 110.0 * n / 48000.0)));
        if (n >= kSettled)
            out.push_back(y);
    }
    return out;
}

// How far a single-precision rendering lies from the double one, in dB below the latter's signal,
// once the two are scaled alike: single precision's configuration may leave the stages a few
// thousandths of a decibel apart in gain, which no ear hears and which is not the rounding of the
// signal looked for here.
double apartDb(const std::vector<double>& single, const std::vector<double>& twin)
{
    double cross = 0, signal = 0;
    for (std::size_t n = 0; n < single.size(); ++n)
    {
        cross += single[n] * twin[n];
        signal += twin[n] * twin[n];
    }
    const double gain = signal > 0 ? cross / signal : 1.0;
    double difference = 0;
    for (std::size_t n = 0; n < single.size(); ++n)
        difference += (single[n] - gain * twin[n]) * (single[n] - gain * twin[n]);
    EXPECT_NEAR(gain, 1.0, 1e-3);
    return 10 * std::log10(std::max(difference, 1e-300) / std::max(signal, 1e-300));
}

TEST(TubePrecision, AQuietNoteComesOutOfASingleStageAsOutOfADoubleOne)
{
    // A tenth of a millivolt at the grid, at the same rate in both precisions: what is left between
    // them is the rounding of single precision alone. Read beside the operating point's volts in one
    // number, the signal would lose all but a few bits (-30 dB and worse); held apart from them, the
    // renderings agree to single precision's own resolution of the signal.
    const double amplitude = 1e-4;
    const struct
    {
        int type;
        bool oversampled;
    } cases[] = {{16, false}, {16, true}, {1, false}, {4, true}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.type);
        SCOPED_TRACE(k.oversampled ? "oversampled" : "at the rate");
        auto single = makeStage<ovxcTube3<float, 0>>(k.type, {}, 48000.0f);
        auto twin = makeStage<ovxcTube3<double, 1>>(k.type, {}, 48000.0f);
        auto run = [&](auto& stage, double x) {
            using T = std::remove_reference_t<decltype(stage.m_restOutput)>;
            return k.oversampled ? stage.processOversampled(T(x), T(1), 0) : stage.process(T(x), T(1), 0);
        };
        EXPECT_LT(apartDb(played(*single, amplitude, run), played(*twin, amplitude, run)), -75.0);
    }
    for (int type : {16, 1})
    {
        SCOPED_TRACE(type);
        auto single = makeStage<ovxcTube35<float, 0>>(type, {}, 48000.0f);
        auto twin = makeStage<ovxcTube35<double, 0>>(type, {}, 48000.0f);
        auto run = [](auto& stage, double x) {
            using T = std::remove_reference_t<decltype(stage.m_stageGain)>;
            return stage.process(T(x), T(1), 0);
        };
        EXPECT_LT(apartDb(played(*single, amplitude, run), played(*twin, amplitude, run)), -75.0);
    }
}

TEST(TubePrecision, AStageSettlesAtTheRestItsStepsAreHeldAgainst)
{
    // The stage's dynamic bias settles where the cathode path's low pass, fed the tangent gap at
    // that shift, gives the shift back: the rest shift configure finds, against which the sample
    // steps hold the shift and at which a configure starts it. Silence from a shift put back at 0,
    // away from its rest, brings it there.
    for (int type : kTubeTypes)
    {
        SCOPED_TRACE(type);
        auto stage = makeStage<ovxcTube3<double, 1>>(type, {}, 192000.0f);
        if (stage->m_circuitKind != OVX_TUBE_PLATE_FOLLOWER)
            continue;
        const double rest = double(stage->m_restBiasShift);
        const double level = double(stage->m_biasShiftLowPass[0].level);
        EXPECT_NEAR(rest + level * double(stage->m_restTangentGap), 0.0, 1e-9 * std::max(1.0, std::fabs(rest)));
        EXPECT_EQ(double(stage->m_biasShift[0]), 0.0) << "a configure starts the shift at its rest";
        stage->m_biasShift[0] = -stage->m_restBiasShift;
        for (int n = 0; n < 6 * 192000; ++n)
            stage->process(0.0, 1.0, 0);
        EXPECT_NEAR(double(stage->m_biasShift[0]), 0.0, 1e-6 * std::max(1.0, std::fabs(rest)));
    }
}

} // namespace
