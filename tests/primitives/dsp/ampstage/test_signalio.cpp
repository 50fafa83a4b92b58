// The amp input/output stage: the default record, filter switches, filters of type 0 and flat
// filters, rate changes, channels, damaged records.

#include "ovxcSignalIO.h"

#include "ovxDspInstances.h"
#include "ovxTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

template <typename T>
class SignalIO : public ::testing::Test
{
};
TYPED_TEST_SUITE(SignalIO, ovxSampleTypes);

template <typename T>
constexpr double tol() { return sizeof(T) == 4 ? 2e-6 : 1e-12; }

TEST(SignalIORecord, LayoutAndDefaults)
{
    ovxcSignalIORecord zero;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&zero);
    for (std::size_t i = 0; i < sizeof(zero); ++i)
        ASSERT_EQ(bytes[i], 0) << i;

    ovxcSignalIORecord r;
    ovxcSignalIO<float, 0>::setDefaultRecord(&r);
    EXPECT_NEAR(r.nominalInputLevel, 0.0992081f, 1e-7f);
    const struct { const ovxcFilterRecord& f; float hz; float q; int type; } rows[] = {
        {r.inputShaping[0], 160, 0.5f, 2},  {r.inputShaping[1], 550, 0.4f, 1},  {r.inputShaping[2], 4250, 0.5f, 3},
        {r.outputShaping[0], 50, 0.5f, 2},  {r.outputShaping[1], 750, 0.4f, 1}, {r.outputShaping[2], 4250, 0.5f, 3},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.f.frequency, row.hz);
        EXPECT_EQ(row.f.q, row.q);
        EXPECT_EQ(row.f.type, row.type);
        EXPECT_EQ(row.f.gainDb, 0.0f);
        EXPECT_EQ(row.f.levelDb, 0.0f);
        for (unsigned char b : row.f.reserved)
            EXPECT_EQ(b, 0);
    }
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(r.inputShapingEnable[i], 0);
        EXPECT_EQ(r.outputShapingEnable[i], 0);
    }
}

TYPED_TEST(SignalIO, DefaultRecordOnlyScalesTheInput)
{
    using T = TypeParam;
    ovxcSignalIO<T, ovxQualityMode<T>> stage;
    ovxcSignalIORecord r;
    stage.setDefaultRecord(&r);
    stage.prepare(T(48000), &r);
    for (int n = 0; n < 100; ++n)
    {
        const T x = T(std::sin(n * 0.3));
        EXPECT_EQ(stage.processInput(x, n & 1), x * stage.m_inputGain) << n;
        EXPECT_EQ(stage.processOutput(x, n & 1), x);
    }
    EXPECT_EQ(double(stage.m_inputGain), double(std::exp(-20.0f / 8.656f)));
}

// Flat designs switched on (gain 0 dB, level 0 dB, types 1 to 3) and filters of type 0 pass the
// signal at unity; a switch word of 1 (not 2006) leaves its filter out.
TYPED_TEST(SignalIO, FlatAndSwitchedOffFilters)
{
    using T = TypeParam;
    ovxcSignalIORecord r;
    ovxcSignalIO<T, ovxQualityMode<T>>::setDefaultRecord(&r);
    r.nominalInputLevel = 1;
    for (int i = 0; i < 3; ++i)
    {
        r.inputShapingEnable[i] = 2006;
        r.outputShapingEnable[i] = 2006;
    }
    r.outputShaping[1].type = 0;  // switched on, but of type 0
    ovxcSignalIO<T, ovxQualityMode<T>> stage;
    stage.prepare(T(44100), &r);
    for (int n = 0; n < 400; ++n)
    {
        const T x = T(std::sin(n * 0.21) * 0.8);
        EXPECT_NEAR(double(stage.processInput(x, 0)), double(x), 20 * tol<T>());
        EXPECT_NEAR(double(stage.processOutput(x, 1)), double(x), 20 * tol<T>());
    }

    // A cut of 12 dB on input filter 1 is heard only while its word is 2006.
    r.inputShaping[1].gainDb = -12;
    r.inputShaping[1].frequency = 1000;
    r.inputShapingEnable[1] = 1;
    r.inputShapingEnable[0] = r.inputShapingEnable[2] = 0;
    ovxcSignalIO<T, ovxQualityMode<T>> off;
    off.prepare(T(44100), &r);
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(off.processInput(T(0.5), 0), T(0.5));
}

TYPED_TEST(SignalIO, RateChangeRedesignsAndKeepsHistory)
{
    using T = TypeParam;
    ovxcSignalIORecord r;
    ovxcSignalIO<T, ovxQualityMode<T>>::setDefaultRecord(&r);
    r.outputShaping[2].gainDb = 6;
    r.outputShapingEnable[2] = 2006;
    ovxcSignalIO<T, ovxQualityMode<T>> stage;
    stage.prepare(T(44100), &r);
    EXPECT_EQ(double(stage.m_outputFilters[2].sampleRate), 44100.0);
    for (int n = 0; n < 50; ++n)
        stage.processOutput(T(std::sin(n * 0.5)), 0);
    const T y1 = stage.m_outputFilters[2].y1[0];
    stage.prepare(T(96000), &r);
    EXPECT_EQ(double(stage.m_outputFilters[2].sampleRate), 96000.0);
    EXPECT_EQ(stage.m_outputFilters[2].y1[0], y1);
    EXPECT_EQ(stage.m_sampleRate, 96000.0f);
}

TYPED_TEST(SignalIO, ChannelsKeepSeparateStates)
{
    using T = TypeParam;
    ovxcSignalIORecord r;
    ovxcSignalIO<T, ovxQualityMode<T>>::setDefaultRecord(&r);
    r.inputShaping[0].gainDb = 9;
    r.inputShapingEnable[0] = 2006;
    ovxcSignalIO<T, ovxQualityMode<T>> a, b;
    a.prepare(T(44100), &r);
    b.prepare(T(44100), &r);
    for (int n = 0; n < 200; ++n)
    {
        const T x = T(std::cos(n * 0.05));
        const T ya = a.processInput(x, 0);
        b.processInput(T(-0.9), 1);
        EXPECT_EQ(b.processInput(x, 0), ya);
    }
}

// Damaged records: NaN and infinite numbers, negative corners, huge gains, silence levels. The
// stage never puts out a number that is not finite.
TYPED_TEST(SignalIO, DamagedRecordsGiveFiniteOutput)
{
    using T = TypeParam;
    ovxcSignalIORecord r;
    r.nominalInputLevel = NAN;
    const float bad[][4] = {{NAN, INFINITY, -1, 1e30f}, {-500, 1e38f, 1e-40f, -INFINITY}, {0, 0, 0, 0},
                            {1e30f, -3e38f, NAN, 0}, {-1e-39f, 40, 0.001f, 3.4e38f}, {1e9f, -90, 1e9f, -1e9f}};
    for (int i = 0; i < 3; ++i)
    {
        ovxcFilterRecord* f[2] = {&r.inputShaping[i], &r.outputShaping[i]};
        for (int j = 0; j < 2; ++j)
        {
            const float* v = bad[2 * i + j];
            f[j]->frequency = v[0];
            f[j]->gainDb = v[1];
            f[j]->q = v[2];
            f[j]->levelDb = v[3];
            f[j]->type = (2 * i + j) % 12;
        }
        r.inputShapingEnable[i] = r.outputShapingEnable[i] = 2006;
    }
    ovxcSignalIO<T, ovxQualityMode<T>> stage;
    stage.prepare(T(44100), &r);
    EXPECT_EQ(double(stage.m_inputGain), 0.5);
    for (int n = 0; n < 20000; ++n)
    {
        const T x = T(std::sin(n * 0.07));
        ASSERT_TRUE(std::isfinite(double(stage.processInput(x, n & 1)))) << n;
        ASSERT_TRUE(std::isfinite(double(stage.processOutput(x, n & 1)))) << n;
    }
}

TYPED_TEST(SignalIO, OutputFlushesTinyInput)
{
    using T = TypeParam;
    ovxcSignalIO<T, ovxQualityMode<T>> stage;
    ovxcSignalIORecord r;
    stage.prepare(T(44100), &r);
    EXPECT_EQ(stage.processOutput(sizeof(T) == 4 ? T(1e-39f) : T(1e-310), 0), T(0));
    // Before any prepare the stage is neutral.
    ovxcSignalIO<T, ovxQualityMode<T>> fresh;
    EXPECT_EQ(fresh.processInput(T(0.3), 0), T(0.3));
    EXPECT_EQ(fresh.processOutput(T(0.3), 1), T(0.3));
}

// What a player hears from the stage as its page changes a filter while he plays: noise at 0.3
// through both sides in blocks of 10 ms, a filter of each side shaping a 20 Hz band at +24 dB, Q 10
// (the resonant low band whose history rings loudest under another design).
template <typename T>
class PageChangeWhilePlaying
{
public:
    using Stage = ovxcSignalIO<T, ovxQualityMode<T>>;
    explicit PageChangeWhilePlaying(float rate) : m_rate(rate) {}

    // The record a setting gives: input and output filter `band` on, of the type.
    ovxcSignalIORecord recordOf(int type, int band) const
    {
        ovxcSignalIORecord r;
        Stage::setDefaultRecord(&r);
        r.nominalInputLevel = 1.0f;
        for (ovxcFilterRecord* f : {&r.inputShaping[band], &r.outputShaping[band]})
        {
            f->frequency = 20.0f;
            f->gainDb = 24.0f;
            f->q = 10.0f;
            f->type = type;
        }
        r.inputShapingEnable[band] = r.outputShapingEnable[band] = 2006;
        return r;
    }
    // The stage prepared with the first record, then handed each of the others as the page hands
    // it an edit, 0.5 s apart: the peak of the 1 s after the last.
    double changedPeak(std::initializer_list<ovxcSignalIORecord> records)
    {
        Stage stage;
        ovxTestSignals::Noise noise(9);
        double peak = 0;
        for (const ovxcSignalIORecord& r : records)
        {
            if (&r == records.begin())
                stage.prepare(T(m_rate), &r);
            else
                stage.setRecord(&r);
            peak = play(stage, noise, &r == records.end() - 1 ? 1.0 : 0.5);
        }
        return peak;
    }
    // The peak of a record held: 1 s after 0.5 s from its preparation.
    double heldPeak(const ovxcSignalIORecord& r)
    {
        Stage stage;
        stage.prepare(T(m_rate), &r);
        ovxTestSignals::Noise noise(9);
        play(stage, noise, 0.5);
        return play(stage, noise, 1.0);
    }

private:
    double play(Stage& stage, ovxTestSignals::Noise& noise, double seconds)
    {
        double peak = 0;
        const int frames = static_cast<int>(m_rate * 0.01f);
        for (int k = 0; k * 0.01 < seconds; ++k)
            for (int i = 0; i < frames; ++i)
            {
                const T x = T(0.3 * noise.next());
                const T y = stage.processOutput(stage.processInput(x, 0), 0);
                peak = std::max(peak, std::fabs(double(y)));
            }
        return peak;
    }
    float m_rate;
};

// The page's type list run from each type it offers to each other on a filter of each side, and a
// filter switched off and on again, while playing: the stage plays within 3 dB of the louder of the
// two settings held. The new type's design ran on the last samples of the old one and rang out up to
// 67 dB over.
TYPED_TEST(SignalIO, APageChangeWhilePlayingStaysWithinItsDesigns)
{
    using T = TypeParam;
    for (const float rate : {44100.0f, 48000.0f, 96000.0f})
        for (int band = 0; band < 3; ++band)
        {
            PageChangeWhilePlaying<T> player(rate);
            for (int from = 1; from <= 7; ++from)
                for (int to = 1; to <= 7; ++to)
                {
                    if (from == to)
                        continue;
                    SCOPED_TRACE(testing::Message() << rate << " Hz, filter " << band << ", type " << from << " to " << to);
                    const ovxcSignalIORecord a = player.recordOf(from, band), b = player.recordOf(to, band);
                    const double held = std::max(player.heldPeak(a), player.heldPeak(b));
                    EXPECT_LT(20.0 * std::log10(player.changedPeak({a, b}) / held), 3.0);
                }
            // Switched off for half a second, and on again.
            for (int type = 1; type <= 7; ++type)
            {
                SCOPED_TRACE(testing::Message() << rate << " Hz, filter " << band << " of type " << type
                                                << " switched off and on");
                const ovxcSignalIORecord on = player.recordOf(type, band);
                ovxcSignalIORecord off = on;
                off.inputShapingEnable[band] = off.outputShapingEnable[band] = 0;
                const double held = std::max(player.heldPeak(on), player.heldPeak(off));
                EXPECT_LT(20.0 * std::log10(player.changedPeak({on, off, on}) / held), 3.0);
            }
        }
}

} // namespace
