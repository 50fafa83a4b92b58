// The measurements against known answers: a module of closed-form response, a clean path and known
// static curves through the analyses; the one way every measurement drives a module (silent
// output while it measures, the engine lock only around the processing); and the two measuring
// dialogs opened from the board's pages, driven in their modal loop and drawn.

#include "tweakEditorTestSupport.h"

#include "TweakModuleFrequencyResponse.h"
#include "TweakModuleIR.h"
#include "TweakModuleOscilloscope.h"
#include "TweakModuleTransient.h"
#include "TweakModuleThdAnalysis.h"
#include "delay.h"
#include "ovxFileSelector.h"
#include "ovxGoldenImage.h"
#include "ovxGraph.h"
#include "ovxModuleMeasurement.h"
#include "ovxRunCommand.h"
#include "ovxSlider.h"
#include "ovxmmFileHandling.h"
#include "ovxcGenericNative.h"
#include "ovxPlatformThreads.h"

#include <wx/dir.h>
#include <wx/file.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// A module that runs each channel through a function of its own and writes down, in order, what
// a measurement asks of it and how far the engine's skip counter stood while it processed; for the
// real-time engine (float) or the mix-down engine (double).
template <typename tFLOAT, int tQUALITYMODE>
class MeasuredModuleOf : public ovxEditorTestModule<tFLOAT, tQUALITYMODE>
{
public:
    using Base = ovxEditorTestModule<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Base::Buffer;
    explicit MeasuredModuleOf(Sn_miscNativeAccess* engine) : Base(engine) {}

    void skipProcessing() override
    {
        events.push_back("skip");
        Base::skipProcessing();
    }
    void resumeProcessing() override
    {
        events.push_back("resume");
        Base::resumeProcessing();
    }
    void lockEngine() override
    {
        events.push_back("lock");
        ++lockDepth;
        Base::lockEngine();
    }
    void unlockEngine() override
    {
        events.push_back("unlock");
        --lockDepth;
        Base::unlockEngine();
    }
    void processFloat(float** channels, int frames, int channelCount) override
    {
        events.push_back("process " + std::to_string(frames));
        Base::processFloat(channels, frames, channelCount);
    }
    void processBlock(Buffer* buffers, int frames, int channelCount) override
    {
        if (auto* native = dynamic_cast<ovxcGenericNative<tFLOAT, tQUALITYMODE>*>(Base::getEngine()))
            lowestSkipSeen = std::min(lowestSkipSeen, native->getSkipCounter());
        if (lockDepth != 1)
            processedUnlocked = true;
        for (int c = 0; c < channelCount; ++c)
            for (int i = 0; i < frames; ++i)
                if (effect)
                    buffers[c].data[i] = static_cast<tFLOAT>(effect(static_cast<float>(buffers[c].data[i]), c));
    }

    void OnPrepare() override
    {
        events.push_back("prepare");
        if (onPrepare)
            onPrepare();
    }

    std::function<float(float, int)> effect;
    std::function<void()> onPrepare;   // what a preparation starts over
    std::vector<std::string> events;
    int lockDepth = 0;
    int lowestSkipSeen = 1 << 30;
    bool processedUnlocked = false;
};
using MeasuredModule = MeasuredModuleOf<float, 0>;

// A biquad per channel on normalised coefficients, with its closed-form response.
struct Biquad
{
    double b0, b1, b2, a1, a2;
    double x1[2] = {0, 0}, x2[2] = {0, 0}, y1[2] = {0, 0}, y2[2] = {0, 0};

    float operator()(float in, int c)
    {
        const double x = in;
        const double y = b0 * x + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];
        x2[c] = x1[c];
        x1[c] = x;
        y2[c] = y1[c];
        y1[c] = y;
        return static_cast<float>(y);
    }
    std::complex<double> response(double w) const
    {
        const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
        return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
    }
    // The cookbook peaking equaliser and low pass.
    static Biquad peaking(double rate, double f, double gainDb, double q)
    {
        const double a = std::pow(10.0, gainDb / 40.0), w = 2 * kPi * f / rate, alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha / a;
        return {(1 + alpha * a) / a0, -2 * std::cos(w) / a0, (1 - alpha * a) / a0, -2 * std::cos(w) / a0,
                (1 - alpha / a) / a0};
    }
    static Biquad lowPass(double rate, double f, double q)
    {
        const double w = 2 * kPi * f / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
        return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
    }
    static Biquad highPass(double rate, double f, double q)
    {
        const double w = 2 * kPi * f / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
        return {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
    }
};

// The difference of two phases taken modulo pi, within -pi/2 .. pi/2.
double phaseModPi(double a)
{
    return std::remainder(a, kPi);
}

// A filter of the cases below, by its name.
struct FilterCase
{
    const char* name;
    Biquad filter;
};

// The largest difference between a measured response and the filter's closed form, in dB and in
// degrees (modulo pi), over the bins from one frequency to another.
struct ResponseError
{
    double db = 0.0, degrees = 0.0;
};
ResponseError worstError(const ovxFrequencyResponse& r, const Biquad& filter, double rate, double from, double to)
{
    ResponseError worst;
    for (int m = 1; m < kMeasureBins; ++m)
    {
        const double f = m * rate / kMeasureLength;
        if (f < from || f > to)
            continue;
        const std::complex<double> h = filter.response(2 * kPi * f / rate);
        worst.db = std::max(worst.db, std::fabs(r.level[m] - 8.656 * std::log(std::abs(h))));
        worst.degrees = std::max(worst.degrees, std::fabs(phaseModPi(r.phase[m] - std::arg(h))) * 180.0 / kPi);
    }
    return worst;
}

class MeasurementTest : public TweakEditorTest
{
protected:
    void SetUp() override
    {
        TweakEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        module = std::make_unique<MeasuredModule>(engine());
        rate = module->getHostSampleRate();
    }
    void TearDown() override
    {
        module.reset();
        TweakEditorTest::TearDown();
    }
    int skipCounter() const
    {
        auto* native = dynamic_cast<ovxcGenericNative<float, 0>*>(engine());
        return native ? native->getSkipCounter() : -1;
    }
    // A measuring dialog built as the board builds it and measured once.
    template <typename tDIALOG> std::unique_ptr<wxDialog> measured(const char* caption)
    {
        std::unique_ptr<tDIALOG> dialog = make<tDIALOG>(caption);
        dialog->set(module.get());
        return dialog;
    }
    ovxHarmonicSpectrum harmonics(float frequency, float levelDb, int count)
    {
        ovxMeasurementSession session(module.get());
        return ovxMeasureHarmonics(session, frequency, levelDb, count);
    }
    static const ovxHarmonicMarker* markerOf(const ovxHarmonicSpectrum& s, int order)
    {
        for (const auto& m : s.markers)
            if (m.order == order)
                return &m;
        return nullptr;
    }

    std::unique_ptr<MeasuredModule> module;
    float rate = 0.0f;
};

TEST_F(MeasurementTest, FiltersOfClosedFormResponseReadWithinATenthOfADbAndOneDegree)
{
    ASSERT_GT(rate, 0.0f);
    const FilterCase cases[] = {
        {"peak +6 dB at 1 kHz", Biquad::peaking(rate, 1000.0, 6.0, 1.0)},
        {"dip -12 dB at 5 kHz", Biquad::peaking(rate, 5000.0, -12.0, 2.0)},
        {"low pass at 2 kHz", Biquad::lowPass(rate, 2000.0, 0.7071)},
    };
    for (const FilterCase& c : cases)
    {
        Biquad filter = c.filter;
        module->effect = std::ref(filter);
        ovxMeasurementSession session(module.get());
        const ovxFrequencyResponse r = ovxMeasureFrequencyResponse(session);
        ASSERT_EQ(r.level.size(), static_cast<size_t>(kMeasureBins));
        const ResponseError worst = worstError(r, c.filter, rate, 20.0, 20000.0);
        EXPECT_LT(worst.db, 0.1) << c.name;
        EXPECT_LT(worst.degrees, 1.0) << c.name;
    }
}

// A closed-form filter that plays something by itself, as a live amplifier does: after each
// preparation (it was just put into the chain, or measured before) a bias offset that settles over
// a tenth of a second, and the ringing of the noise it played live. Its response reads as its
// closed form, within a tenth of a dB from 50 Hz up and half a dB from 20 Hz, the lowest bins as
// smooth as the rest; the measurement starts it over twice, and the engine's next run a third time.
TEST_F(MeasurementTest, WhatAModulePlaysByItselfLeavesTheResponseSmooth)
{
    ASSERT_GT(rate, 0.0f);
    const FilterCase cases[] = {
        {"coupling high pass at 80 Hz", Biquad::highPass(rate, 80.0, 0.7071)},
        {"bass bump +6 dB at 100 Hz", Biquad::peaking(rate, 100.0, 6.0, 0.7)},
        {"low pass at 2 kHz", Biquad::lowPass(rate, 2000.0, 0.7071)},
    };
    for (const FilterCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Biquad filter = c.filter;
        double offset = 0.0;
        const double settling = std::exp(-1.0 / (0.1 * rate));
        module->onPrepare = [&] {
            filter = c.filter;
            offset = 0.02;   // twice the impulse
        };
        module->effect = [&](float x, int channel) {
            const float y = filter(x, channel);
            if (channel == 0)
                offset *= settling;
            return y + static_cast<float>(offset);
        };
        module->prepare();
        ASSERT_TRUE(module->isPrepared());
        // Live: noise through it, the last of it still ringing.
        std::vector<float> noise(4096), quiet(4096);
        std::uint32_t seed = 7;
        for (float& v : noise)
            v = static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
        quiet = noise;
        float* live[2] = {noise.data(), quiet.data()};
        module->processFloat(live, 4096, 2);

        module->events.clear();
        ovxMeasurementSession session(module.get());
        const ovxFrequencyResponse r = ovxMeasureFrequencyResponse(session);
        // Below 50 Hz the analysis's own resolution (bins 5.4 Hz apart, widened by the window)
        // rounds a steep slope off by a few tenths.
        EXPECT_LT(worstError(r, c.filter, rate, 20.0, 50.0).db, 0.5);
        EXPECT_LT(worstError(r, c.filter, rate, 50.0, 20000.0).db, 0.1);
        EXPECT_EQ(std::count(module->events.begin(), module->events.end(), "prepare"), 2);
        module->unprepare();
    }
}

// A module whose gain charges up after each preparation, as a power amplifier's supply charges from
// empty: 1 - e^(-t / tau) of its settled gain t after the preparation. What it plays once settled is
// its closed form, and so is its response, within a tenth of a dB from 50 Hz up (the window's own
// rounding of a bump, as for any closed form) however slowly it charges: the impulse comes after
// the charging, not 5120 samples into it (at 44.1 kHz a supply of 50 ms stands at 90 % there and
// the curve would read 0.9 dB low, one of 100 ms 3.3 dB low).
TEST_F(MeasurementTest, AModuleThatChargesUpAfterItsPreparationReadsAsItPlaysOnceCharged)
{
    ASSERT_GT(rate, 0.0f);
    const struct
    {
        const char* name;
        Biquad filter;
        double chargeSeconds;
    } cases[] = {
        {"flat path, 50 ms supply", Biquad::peaking(rate, 1000.0, 0.0, 1.0), 0.05},
        {"flat path, 100 ms supply", Biquad::peaking(rate, 1000.0, 0.0, 1.0), 0.1},
        {"bass bump +6 dB at 100 Hz, 100 ms supply", Biquad::peaking(rate, 100.0, 6.0, 0.7), 0.1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Biquad filter = c.filter;
        double charge = 0.0;
        const double step = std::exp(-1.0 / (c.chargeSeconds * rate));
        module->onPrepare = [&] {
            filter = c.filter;
            charge = 0.0;
        };
        module->effect = [&](float x, int channel) {
            const float y = filter(x, channel) * static_cast<float>(charge);
            if (channel == 1)
                charge = 1.0 - (1.0 - charge) * step;
            return y;
        };
        module->prepare();
        ASSERT_TRUE(module->isPrepared());
        ovxMeasurementSession session(module.get());
        const ovxFrequencyResponse r = ovxMeasureFrequencyResponse(session);
        EXPECT_LT(worstError(r, c.filter, rate, 50.0, 20000.0).db, 0.1);
        module->unprepare();
    }
}

TEST_F(MeasurementTest, PlainPathsReadTheirGainAndNoPhase)
{
    const struct
    {
        float gain;
        float level;
    } cases[] = {{1.0f, 0.0f}, {2.0f, 5.9999f}, {-1.0f, 0.0f}, {0.5f, -5.9999f}};
    for (const auto& c : cases)
    {
        module->effect = [&](float x, int) { return x * c.gain; };
        ovxMeasurementSession session(module.get());
        const ovxFrequencyResponse r = ovxMeasureFrequencyResponse(session);
        for (int m : {0, 1, 100, 2000, 4095})
        {
            EXPECT_NEAR(r.level[m], c.level, 2e-3) << c.gain << " bin " << m;
            EXPECT_NEAR(r.phase[m], 0.0f, 1e-3) << c.gain << " bin " << m;
        }
        EXPECT_NEAR(r.highestLevel, std::max(0.0f, c.level), 2e-3);
    }
}

TEST_F(MeasurementTest, ASilentModuleReadsTheLowestLevelAndAQuarterTurn)
{
    module->effect = [](float, int) { return 0.0f; };
    ovxMeasurementSession session(module.get());
    const ovxFrequencyResponse r = ovxMeasureFrequencyResponse(session);
    for (int m : {0, 7, 4095})
    {
        EXPECT_EQ(r.level[m], kLowestLevel);
        EXPECT_EQ(r.phase[m], 1.5707963f);
    }
    EXPECT_EQ(r.lowestPhase, 0.0f);
    EXPECT_EQ(r.highestPhase, 1.5707963f);
}

TEST_F(MeasurementTest, EveryMeasurementSilencesTheEngineAndLocksOnlyAroundTheProcessing)
{
    const int before = skipCounter();
    ASSERT_GE(before, 0);
    {
        ovxMeasurementSession session(module.get());
        EXPECT_EQ(skipCounter(), before + 1);
        ovxMeasureFrequencyResponse(session);
        EXPECT_EQ(module->lockDepth, 0) << "the analysis runs with the lock left";
    }
    EXPECT_EQ(skipCounter(), before);
    std::vector<std::string> expected = {"skip", "lock", "process 1024"};
    for (int k = 0; k < 8; ++k)
        expected.push_back("process 1024");
    expected.insert(expected.end(), {"process 1024", "unlock", "resume"});
    EXPECT_EQ(module->events, expected);

    module->events.clear();
    harmonics(1000.0f, 0.0f, 3);
    EXPECT_EQ(module->events, (std::vector<std::string>{"skip", "lock", "process 1024", "process 8192",
                                                         "process 1024", "unlock", "resume"}));
    EXPECT_EQ(module->lowestSkipSeen, before + 1) << "the chain ran while the module was measured";
    EXPECT_FALSE(module->processedUnlocked);
    EXPECT_EQ(skipCounter(), before);
}

TEST_F(MeasurementTest, ACleanPathHasNoHarmonicsAboveMinus90Db)
{
    for (float frequency : {1000.0f, 2000.0f, 600.0f})
    {
        const ovxHarmonicSpectrum s = harmonics(frequency, 0.0f, 6);
        ASSERT_NE(markerOf(s, 1), nullptr);
        EXPECT_NEAR(markerOf(s, 1)->level, 0.0f, 1e-4);
        double power = 0.0;
        for (const auto& m : s.markers)
            if (m.order > 1)
                power += std::exp(2.0 * m.level / 8.656);
        const double thd = power > 0.0 ? 8.656 * 0.5 * std::log(power) : -1000.0;
        EXPECT_LT(thd, -90.0) << frequency;
    }
}

TEST_F(MeasurementTest, HarmonicsOfKnownPolynomialsReadWithinHalfADb)
{
    // y = x + a2 x^2 + a3 x^3 on a sine of amplitude A: the fundamental A + 3 a3 A^3 / 4, the 2nd
    // harmonic a2 A^2 / 2, the 3rd a3 A^3 / 4.
    const struct
    {
        float a2, a3, levelDb;
    } cases[] = {{0.0f, -0.1f, 0.0f}, {0.05f, -0.1f, 0.0f}, {0.2f, 0.3f, -8.0f}, {0.0f, 0.01f, 8.0f}};
    for (const auto& c : cases)
    {
        module->effect = [&](float x, int) { return x + c.a2 * x * x + c.a3 * x * x * x; };
        const double a = std::exp(c.levelDb / 8.656);
        const double fundamental = std::fabs(a + 0.75 * c.a3 * a * a * a);
        // 186 bin spacings (1001.3 Hz at 44.1 kHz): every harmonic stands on a bin, where the Hann
        // window's peak reads true. Between bins a peak reads up to 1.42 dB low.
        const ovxHarmonicSpectrum s = harmonics(186.0f * rate / kMeasureLength, c.levelDb, 4);
        ASSERT_NE(markerOf(s, 3), nullptr);
        EXPECT_NEAR(markerOf(s, 3)->level, 8.656 * std::log(std::fabs(c.a3) * a * a * a / 4 / fundamental), 0.5)
            << c.a2 << " " << c.a3;
        if (c.a2 != 0.0f)
        {
            ASSERT_NE(markerOf(s, 2), nullptr);
            EXPECT_NEAR(markerOf(s, 2)->level, 8.656 * std::log(std::fabs(c.a2) * a * a / 2 / fundamental), 0.5);
        }
    }
}

TEST_F(MeasurementTest, HarmonicsBetweenBinsReadNoMoreThanTheWindowsScallopLow)
{
    module->effect = [](float x, int) { return x + 0.05f * x * x - 0.1f * x * x * x; };
    const double fundamental = 1.0 - 0.075;
    const ovxHarmonicSpectrum s = harmonics(1000.0f, 0.0f, 3);
    ASSERT_NE(markerOf(s, 2), nullptr);
    ASSERT_NE(markerOf(s, 3), nullptr);
    const double second = 8.656 * std::log(0.025 / fundamental), third = 8.656 * std::log(0.025 / fundamental);
    EXPECT_LE(markerOf(s, 2)->level, second + 0.01);
    EXPECT_GE(markerOf(s, 2)->level, second - 1.5);
    EXPECT_LE(markerOf(s, 3)->level, third + 0.5);
    EXPECT_GE(markerOf(s, 3)->level, third - 1.5);
}

// At the high rates the harmonics of a low tone stand a few bins apart: 50 Hz at 192 kHz puts one
// every 2.13 bins, at the mix-down engine's 176.4 kHz every 2.32. Each marker reads its own
// harmonic, never the fundamental's peak beside it: a tone of 2nd and 3rd harmonics at 1 % and
// 0.1 % standing on bins 2 or 3 apart reads them at -39.9 and -59.8 dB (within half a dB), and a
// clean sine at the choices of 50 to 150 Hz shows no harmonic within 20 dB of its fundamental.
TEST(HarmonicAnalysisTest, HarmonicsAFewBinsApartReadTheirOwnBins)
{
    const struct
    {
        float rate, frequency, second, third;
    } cases[] = {
        {192000.0f, 2.0f * 192000.0f / kMeasureLength, 0.01f, 0.001f},
        {192000.0f, 3.0f * 192000.0f / kMeasureLength, 0.01f, 0.001f},
        {176400.0f, 2.0f * 176400.0f / kMeasureLength, 0.01f, 0.001f},
        {96000.0f, 4.0f * 96000.0f / kMeasureLength, 0.01f, 0.001f},
        {192000.0f, 50.0f, 0.0f, 0.0f},
        {192000.0f, 100.0f, 0.0f, 0.0f},
        {192000.0f, 150.0f, 0.0f, 0.0f},
        {176400.0f, 50.0f, 0.0f, 0.0f},
        {176400.0f, 100.0f, 0.0f, 0.0f},
        {96000.0f, 50.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.frequency) + " Hz tone");
        std::vector<float> tone = ovxSineSignal(kMeasureLength, c.frequency, c.rate, 1.0f);
        const std::vector<float> second = ovxSineSignal(kMeasureLength, 2.0f * c.frequency, c.rate, c.second);
        const std::vector<float> third = ovxSineSignal(kMeasureLength, 3.0f * c.frequency, c.rate, c.third);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] += second[i] + third[i];
        const ovxHarmonicSpectrum s = ovxAnalyseHarmonics(tone.data(), c.rate, c.frequency, 6);
        ASSERT_EQ(s.markers.size(), 6u);
        EXPECT_NEAR(s.markers[0].level, 0.0f, 1e-4);
        if (c.second > 0.0f)
        {
            EXPECT_NEAR(s.markers[1].level, 8.656 * std::log(c.second), 0.5);
            EXPECT_NEAR(s.markers[2].level, 8.656 * std::log(c.third), 0.5);
        }
        for (size_t n = 1; n < s.markers.size(); ++n)
            EXPECT_LT(s.markers[n].level, -20.0f) << s.markers[n].label;
    }
}

TEST_F(MeasurementTest, MarkerLabelsAndTheHarmonicsBeyondTheSpectrum)
{
    const ovxHarmonicSpectrum s = harmonics(150.0f, 0.0f, 6);
    ASSERT_EQ(s.markers.size(), 6u);
    EXPECT_EQ(s.markers[0].label, "Fundamental (150 Hz) 0.0 dB");
    EXPECT_TRUE(s.markers[1].label.StartsWith("2nd, even, (300 Hz) ")) << s.markers[1].label;
    EXPECT_TRUE(s.markers[2].label.StartsWith("3rd, odd,  (450 Hz) ")) << s.markers[2].label;
    EXPECT_TRUE(s.markers[5].label.StartsWith("6th, even, (900 Hz) ")) << s.markers[5].label;
    // At 44.1 kHz the 5th harmonic of 5 kHz lies beyond the last bin.
    if (rate == 44100.0f)
    {
        EXPECT_EQ(harmonics(5000.0f, 0.0f, 12).markers.size(), 4u);
    }
    module->effect = [](float, int) { return 0.0f; };
    EXPECT_TRUE(harmonics(1000.0f, 0.0f, 6).markers.empty());
}

TEST_F(MeasurementTest, TestLevelsAreTheHouseDecibels)
{
    EXPECT_FLOAT_EQ(ovxMeasureAmplitude(0.0f), 1.0f);
    EXPECT_NEAR(ovxMeasureAmplitude(-3.0f), 0.7071f, 1e-4);
    EXPECT_NEAR(ovxMeasureAmplitude(64.0f), 1625.7f, 0.1);
    EXPECT_NEAR(ovxMeasureAmplitude(-64.0f), 0.000615f, 1e-6);
    EXPECT_EQ(ovxMeasureAmplitude(kLowestLevel), 0.0f);
    EXPECT_EQ(ovxMeasureLevel(0.0f), kLowestLevel);
}

// ---- the live output after a measurement ----

// The engine's left output, in blocks of 256, while the host plays a faint tick in the middle of every
// block (just above the level that wakes the chain, which sleeps while its input and output are
// silent) and, when given, a louder click in the middle of the ninth block, after the engine's
// input fade-in.
std::vector<float> playTicks(Sn_miscNativeAccess* engine, double seconds, float click = 0.0f)
{
    constexpr int kBlock = 256;
    std::vector<float> out;
    std::vector<float> left(kBlock), right(kBlock);
    for (int done = 0; done < static_cast<int>(seconds * 44100.0); done += kBlock)
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        left[kBlock / 2] = right[kBlock / 2] = done == 8 * kBlock && click != 0.0f ? click : 1e-4f;
        float* io[2] = {left.data(), right.data()};
        engine->processReplacing(io, io, kBlock);
        out.insert(out.end(), left.begin(), left.end());
    }
    return out;
}

float loudestOf(const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX)
{
    float loudest = 0.0f;
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        loudest = std::max(loudest, std::fabs(samples[i]));
    return loudest;
}

// A delay of the running chain with long echoes at full level, measured by each dialog as the board
// opens it: when the engine plays on, nothing of the test signal comes back out of its lines (what
// is heard is no louder than the faint ticks' own echoes), and the module still echoes what it is
// played.
TEST_F(MeasurementTest, TheEnginePlaysNoneOfTheTestSignalAfterAnyMeasurement)
{
    ovxModulePanel* panel = insertModulePanel("delay");
    ASSERT_NE(panel, nullptr);
    Sn_miscCoreAccess* echo = panel->moduleCore();
    ASSERT_TRUE(echo->isPrepared());
    using Delay = delay<float, 0>;
    ASSERT_TRUE(echo->setFloat(Delay::kFeedback, 10.0f));
    ASSERT_TRUE(echo->setFloat(Delay::kMix, 100.0f));
    // Without the sweep of its delay a click comes back whole, wherever the sweep would be then.
    ASSERT_TRUE(echo->setFloat(Delay::kDepth, 0.0f));
    const int before = skipCounter();
    // The ticks alone, echoed for ever.
    const float ticks = loudestOf(playTicks(engine(), 2.0));
    ASSERT_GT(ticks, 0.0f);
    const struct
    {
        const char* name;
        std::function<void()> measure;
    } cases[] = {
        {"frequency response", [&] { make<TweakModuleFrequencyResponse>("Frequency response")->set(echo); }},
        {"impulse-response view", [&] { make<TweakModuleIR>("Save as IR...")->set(echo); }},
        {"impulse file",
         [&] {
             auto view = make<TweakModuleIR>("Save as IR...");
             view->moduleCore = echo;
             EXPECT_TRUE(view->saveImpulseResponse(file("echo")));
         }},
        {"harmonic distortion", [&] { make<TweakModuleThdAnalysis>("Harmonic Distortion Analysis")->set(echo); }},
        {"oscilloscope", [&] { make<TweakModuleOscilloscope>("Oscilloscope")->set(echo); }},
        {"transient", [&] { make<TweakModuleTransient>("Transient")->set(echo); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.measure();
        EXPECT_EQ(skipCounter(), before);
        EXPECT_TRUE(echo->isPrepared());
        EXPECT_LT(loudestOf(playTicks(engine(), 2.0)), 2.0f * ticks) << "the test signal's echoes play on";
    }
    // Still a delay: a click comes back 300 ms later.
    const std::vector<float> played = playTicks(engine(), 1.0, 0.5f);
    const size_t click = 8 * 256 + 128, delayed = click + 13230;
    EXPECT_LT(loudestOf(played, click + 1000, delayed - 1000), 2.0f * ticks);
    EXPECT_GT(loudestOf(played, delayed - 1000, delayed + 1000), 0.05f);
}

// ---- the time plots ----

// Falls from above 0 to below it: one per period of a sine that starts at phase 0.
int downwardCrossings(const float* samples, int count)
{
    int n = 0;
    for (int i = 1; i < count; ++i)
        n += samples[i - 1] > 0.0f && samples[i] <= 0.0f;
    return n;
}

class TimePlotTest : public MeasurementTest
{
protected:
    void TearDown() override
    {
        oscFrequencyHz = 300.0f;
        oscLevelDb = 0.0f;
        oscPeriodCount = 4.0f;
        transientFrequencyHz = 300.0f;
        transientVolumeDb = 0.0f;
        transientLengthMs = 100.0f;
        transientAnalysisMs = 1000.0f;
        MeasurementTest::TearDown();
    }
};

// What a time plot's measurement asks of the module: one channel, a signal of count samples in
// blocks of 1024, between silences.
std::vector<std::string> drivenInBlocks(int count)
{
    std::vector<std::string> expected = {"skip", "lock", "process 1024"};
    for (int done = 0; done < count; done += 1024)
        expected.push_back("process " + std::to_string(std::min(1024, count - done)));
    expected.insert(expected.end(), {"process 1024", "unlock", "resume"});
    return expected;
}

TEST_F(TimePlotTest, OscilloscopeShowsTheChosenPeriodsOverTheirTrueDurationEachOnItsOwnScale)
{
    ASSERT_EQ(rate, 44100.0f);
    const struct
    {
        float frequency, periods, level;
        int count;
        int blocks;
    } cases[] = {{300, 4, 0, 588, 1}, {5000, 1, 12, 8, 1}, {50, 10, -24, 8820, 9}, {1000, 7, 6, 308, 1}};
    module->effect = [](float x, int) { return -2.0f * x; };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        oscFrequencyHz = c.frequency;
        oscPeriodCount = c.periods;
        oscLevelDb = c.level;
        auto scope = make<TweakModuleOscilloscope>("Oscilloscope");
        module->events.clear();
        scope->set(module.get());
        const ovxGraph& g = *scope->graph;
        ASSERT_EQ(g.curves[1].count, c.count);
        ASSERT_EQ(g.curves[0].count, c.count);
        EXPECT_NEAR(g.xMax[0], c.count * 1000.0f / rate, 1e-3);
        EXPECT_EQ(g.unitX[0], "ms");
        const float amplitude = std::exp(c.level / 8.656f);
        float inputPeak = 0.0f;
        for (float v : g.curves[1].samples)
            inputPeak = std::max(inputPeak, std::fabs(v));
        EXPECT_NEAR(g.yMax[1], 1.5f * inputPeak, 1e-6);
        EXPECT_NEAR(g.yMax[0], 3.0f * inputPeak, 1e-5);
        EXPECT_LE(inputPeak, amplitude * 1.000001f);
        if (c.count > 100)
        {
            EXPECT_NEAR(inputPeak, amplitude, amplitude * 1e-3);
            EXPECT_EQ(downwardCrossings(g.curves[1].samples.data(), c.count), static_cast<int>(c.periods));
        }
        for (int i = 0; i < c.count; ++i)
            ASSERT_NEAR(g.curves[0].samples[static_cast<size_t>(i)], -2.0f * g.curves[1].samples[static_cast<size_t>(i)], 1e-5);
        EXPECT_EQ(g.markers[0].label, "Output (Red)");
        EXPECT_EQ(g.markers[1].label, "Input (Blue)");
        EXPECT_TRUE(g.markers[2].label.empty());
        EXPECT_EQ(module->events, drivenInBlocks(c.count));
        EXPECT_EQ(static_cast<int>(module->events.size()), c.blocks + 6);
    }
}

TEST_F(TimePlotTest, TheTransientBurstStartsAQuarterInAndHalvesEveryTransientLength)
{
    ASSERT_EQ(rate, 44100.0f);
    const struct
    {
        float frequency, volume, lengthMs, analysisMs;
    } cases[] = {{300, 0, 100, 1000}, {1000, 6, 1, 10}, {50, -24, 25, 100}, {5000, 24, 2, 100}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lengthMs);
        transientFrequencyHz = c.frequency;
        transientVolumeDb = c.volume;
        transientLengthMs = c.lengthMs;
        transientAnalysisMs = c.analysisMs;
        const std::vector<float> burst = TweakModuleTransient::burst(rate);
        const int count = static_cast<int>(c.analysisMs * rate / 1000.0f);
        ASSERT_EQ(static_cast<int>(burst.size()), count);
        const int first = (count + 3) / 4;
        const double amplitude = std::exp(c.volume / 8.656), halfLife = c.lengthMs * rate / 1000.0;
        for (int i = 0; i < count; ++i)
        {
            const double expected =
                i < first ? 0.0
                          : amplitude * std::pow(0.5, (i - first) / halfLife) *
                                std::sin(2.0 * kPi * c.frequency * (i - first) / rate);
            ASSERT_NEAR(burst[static_cast<size_t>(i)], expected, 1e-5 * std::max(1.0, amplitude)) << i;
        }
    }
}

TEST_F(TimePlotTest, TransientDialogPlotsTheModulesAnswerToTheBurst)
{
    module->effect = [](float x, int) { return 0.5f * x; };
    auto dialog = make<TweakModuleTransient>("Transient");
    EXPECT_EQ(dialog->frequencyChoice->GetStringSelection(), "300 Hz");
    EXPECT_EQ(dialog->volumeChoice->GetStringSelection(), "0 dB");
    EXPECT_EQ(dialog->transientChoice->GetStringSelection(), "100 ms");
    EXPECT_EQ(dialog->analysisChoice->GetStringSelection(), "1 sec");
    module->events.clear();
    dialog->set(module.get());
    EXPECT_EQ(module->events, drivenInBlocks(44100)) << "a second of burst in blocks of 1024";
    const ovxGraph& g = *dialog->graph;
    ASSERT_EQ(g.curves[0].count, 44100);
    EXPECT_NEAR(g.xMax[0], 1000.0f, 1e-3);
    // The burst's first crest, a quarter period (36.75 samples) after its start, has decayed by
    // 0.5^(36.75 / 4410) = 0.99424.
    EXPECT_NEAR(g.yMax[1], 1.5f * 0.99424f, 1e-3);
    EXPECT_NEAR(g.yMax[0], 0.75f * 0.99424f, 5e-4);
    EXPECT_EQ(g.markers[0].label, "Output (Red)");

    const int result = runModal<TweakModuleTransient>(*dialog, [&](TweakModuleTransient& d) {
        choose(d.analysisChoice, 0);      // 10 ms
        choose(d.transientChoice, 1);     // 2 ms
        choose(d.frequencyChoice, 5);     // 1000 Hz
        choose(d.volumeChoice, 7);        // 6 dB
        EXPECT_EQ(d.graph->curves[0].count, 44100) << "a choice alone measures nothing";
        press(d, TweakModuleTransient::kRefreshId);
        EXPECT_EQ(d.graph->curves[0].count, 441);
        press(d, wxID_CANCEL);
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(transientAnalysisMs, 10.0f);
    EXPECT_EQ(transientLengthMs, 2.0f);
    EXPECT_EQ(transientFrequencyHz, 1000.0f);
    EXPECT_EQ(transientVolumeDb, 6.0f);
    auto again = make<TweakModuleTransient>("Transient");
    EXPECT_EQ(again->analysisChoice->GetStringSelection(), "10 ms");
    again->set(module.get());
    again->graph->dirty = true;
    again->graph->composeBackBuffer();
    ASSERT_TRUE(again->graph->backBuffer);
    EXPECT_TRUE(ovxMatchesGoldenImage("measure/transient", again->graph->backBuffer->toImage(), {40, 0.02}));
}

TEST_F(TimePlotTest, OscilloscopeKeepsItsChoicesAndIsDrawn)
{
    module->effect = [](float x, int) { return std::tanh(2.0f * x); };
    auto scope = make<TweakModuleOscilloscope>("Oscilloscope");
    EXPECT_EQ(scope->frequencyChoice->GetStringSelection(), "300 Hz");
    EXPECT_EQ(scope->levelChoice->GetStringSelection(), "0 dB");
    EXPECT_EQ(scope->periodsChoice->GetStringSelection(), "4 periods");
    scope->set(module.get());
    const int result = runModal<TweakModuleOscilloscope>(*scope, [&](TweakModuleOscilloscope& d) {
        choose(d.periodsChoice, 1);  // 2 periods
        choose(d.levelChoice, 7);    // 6 dB
        press(d, TweakModuleOscilloscope::kRefreshId);
        EXPECT_EQ(d.graph->curves[0].count, 294);
        d.Close();
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(oscPeriodCount, 2.0f);
    EXPECT_EQ(oscLevelDb, 6.0f);
    scope->graph->dirty = true;
    scope->graph->composeBackBuffer();
    ASSERT_TRUE(scope->graph->backBuffer);
    EXPECT_TRUE(ovxMatchesGoldenImage("measure/oscilloscope", scope->graph->backBuffer->toImage(), {40, 0.02}));
}

// ---- the impulse for a file ----

TEST_F(MeasurementTest, ImpulseCaptureRunsASecondOfSilenceThenTheImpulseAndTrimsToWhatIsHeard)
{
    ASSERT_EQ(rate, 44100.0f);
    {
        ovxMeasurementSession session(module.get());
        const std::vector<float> plain = ovxCaptureImpulseResponse(session).interleaved;
        EXPECT_EQ(plain, (std::vector<float>{1.0f, 1.0f}));
    }
    // 44 blocks of silence, 44 with the impulse, nothing after it.
    std::vector<std::string> expected = {"skip", "lock"};
    expected.insert(expected.end(), 88, "process 1024");
    expected.insert(expected.end(), {"unlock", "resume"});
    EXPECT_EQ(module->events, expected);

    const struct
    {
        const char* name;
        std::function<float(float, int)> effect;
        std::vector<float> expected;
    } cases[] = {
        // A two-tap echo at half level, the left channel louder: peak to 1, both taps kept, nothing
        // after the last.
        {"echo",
         [state = std::vector<float>(8)](float x, int c) mutable {
             const float y = x + 0.5f * state[static_cast<size_t>(c) * 4 + 2];
             for (int k = 3; k > 0; --k)
                 state[static_cast<size_t>(c) * 4 + static_cast<size_t>(k)] = state[static_cast<size_t>(c) * 4 + static_cast<size_t>(k) - 1];
             state[static_cast<size_t>(c) * 4] = x;
             return c == 0 ? 2.0f * y : y;
         },
         {1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.25f}},
        // Anti-phase channels: heard on both, though their mono sum is silent.
        {"anti-phase", [](float x, int c) { return c == 0 ? x : -x; }, {1.0f, -1.0f}},
        {"silent", [](float, int) { return 0.0f; }, {}},
        {"below -48 dB after the first frame",
         [n = 0](float x, int) mutable { return x != 0.0f ? x : (++n % 100 == 0 ? 0.003f : 0.0f); },
         {1.0f, 1.0f}},
    };
    for (const auto& c : cases)
    {
        module->effect = c.effect;
        ovxMeasurementSession session(module.get());
        const ovxImpulseCapture capture = ovxCaptureImpulseResponse(session);
        EXPECT_TRUE(capture.finite) << c.name;
        EXPECT_EQ(capture.interleaved, c.expected) << c.name;
    }
}

TEST_F(MeasurementTest, AnImpulseResponseWithASampleThatIsNoNumberOrInfiniteIsNoneAtAll)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        std::vector<float> response;
        int frames;
    } trims[] = {
        {"plain", {0.0f, 0.0f, 0.5f, -0.25f, 0.0f, 0.0f}, 1},
        {"silent", {0.0f, 0.0f, 0.0f, 0.0f}, 0},
        {"infinite peak", {0.0f, 0.0f, kInf, 0.5f}, kImpulseNotFinite},
        {"minus infinity", {0.5f, 0.0f, 0.0f, -kInf}, kImpulseNotFinite},
        {"a NaN beside a loud frame", {1.0f, 1.0f, kNaN, 0.0f, 0.5f, 0.5f}, kImpulseNotFinite},
        {"NaN alone", {kNaN, kNaN}, kImpulseNotFinite},
    };
    for (const auto& c : trims)
    {
        std::vector<float> response = c.response;
        EXPECT_EQ(ovxTrimImpulseResponse(response), c.frames) << c.name;
        EXPECT_EQ(response.size(), 2 * static_cast<size_t>(std::max(c.frames, 0))) << c.name;
    }

    // Through the capture: a module that answers with a NaN or an infinity somewhere in its tail.
    for (float bad : {kNaN, kInf})
    {
        module->effect = [bad, n = 0](float x, int c) mutable { return c == 1 && ++n == 45056 + 300 ? bad : x; };
        ovxMeasurementSession session(module.get());
        const ovxImpulseCapture capture = ovxCaptureImpulseResponse(session);
        EXPECT_FALSE(capture.finite) << bad;
        EXPECT_TRUE(capture.interleaved.empty()) << bad;
    }
}

// The impulse file at path as our own reader takes it: stereo 32-bit float samples at rate, one
// frame (left, right).
void expectOneFrameFile(const wxString& path, int rate, float left, float right)
{
    SCOPED_TRACE(std::string(path.utf8_str()));
    ovxmmFileHandling reader(path, OVX_MMFILE_RIFF, false);
    ASSERT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.getChannels(), 2);
    EXPECT_EQ(reader.getSampleRate(), rate);
    EXPECT_EQ(reader.getFormatTag(), 3);
    EXPECT_EQ(reader.getBitsPerSample(), 32);
    int32_t frames = 0;
    const std::unique_ptr<float[]> samples(reader.readFloatSamples(1000, &frames, OVX_CHUNK_DATA));
    ASSERT_NE(samples, nullptr);
    ASSERT_EQ(frames, 1);
    EXPECT_EQ(samples[0], left);
    EXPECT_EQ(samples[1], right);
}

class ImpulseFileTest : public MeasurementTest
{
protected:
    void SetUp() override
    {
        MeasurementTest::SetUp();
        // The file selector of "Save!" lists the home folder: here, the scratch installation.
        const char* home = std::getenv("HOME");
        m_home = home ? home : "";
        m_bHadHome = home != nullptr;
        setenv("HOME", installation().utf8_str().data(), 1);
    }
    void TearDown() override
    {
        if (m_bHadHome)
            setenv("HOME", m_home.c_str(), 1);
        else
            unsetenv("HOME");
        MeasurementTest::TearDown();
    }
    std::unique_ptr<TweakModuleIR> openView()
    {
        auto view = make<TweakModuleIR>("Save as IR...");
        view->set(module.get());
        return view;
    }
    // "Save!" pressed in the view's modal loop, the name typed into the file selector it opens and
    // OK pressed (an empty name: Cancel). The view's modal result; kLeftOpen when it stayed open.
    int saveAs(TweakModuleIR& view, const wxString& name)
    {
        return runModal<TweakModuleIR>(view, [&](TweakModuleIR& d) {
            ModalDriver answer(
                [&](wxDialog* dialog) {
                    auto* selector = as<ovxFileSelector>(dialog);
                    ASSERT_NE(selector, nullptr) << "another dialog is modal";
                    EXPECT_EQ(selector->currentFolder(), installation());
                    EXPECT_EQ(selector->GetTitle(), "Save Impulse Response");
                    const int id = name.empty() ? 10004 : 10003;  // Cancel, OK
                    selector->nameField()->SetValue(name);
                    wxCommandEvent press(wxEVT_BUTTON, id);
                    selector->GetEventHandler()->ProcessEvent(press);
                    if (selector->IsModal())
                        selector->EndModal(wxID_CANCEL);  // kept open (No to a question): given up
                },
                &d);
            press(d, TweakModuleIR::kSaveId);
            EXPECT_EQ(answer.handled, 1) << "no file selector came up";
        });
    }
    std::string contentOf(const wxString& path) const
    {
        wxFile in(path);
        std::string bytes(static_cast<size_t>(std::max<wxFileOffset>(in.Length(), 0)), '\0');
        in.Read(bytes.data(), bytes.size());
        return bytes;
    }

private:
    std::string m_home;
    bool m_bHadHome = false;
};

// "Save!": the selector's name with the extension "wav"; a successful save ends the view with 1;
// a cancel writes nothing; and the file that would be replaced is the one asked about, whether
// the name typed was already its name or only becomes it by the extension.
TEST_F(ImpulseFileTest, SaveAsksAboutTheFileItReplacesAndEndsTheViewOnceWritten)
{
    module->effect = [](float x, int c) { return c == 0 ? x : 0.5f * x; };
    const std::string kept = "an older take";
    const struct
    {
        const char* name;
        const char* existing;  // a file there before, or none
        int answer;            // to every question
        int result;
        const char* written;   // the file holding the response afterwards, or none
        size_t questions;
    } cases[] = {
        {"", nullptr, wxYES, kLeftOpen, nullptr, 0},
        {"take1", nullptr, wxYES, 1, "take1.wav", 0},
        {"take2.txt", nullptr, wxYES, 1, "take2.wav", 0},
        {"x", "x.wav", wxNO, kLeftOpen, nullptr, 1},
        {"x", "x.wav", wxYES, 1, "x.wav", 1},
        {"y.wav", "y.wav", wxNO, kLeftOpen, nullptr, 1},
        {"y.wav", "y.wav", wxYES, 1, "y.wav", 1},
        {"z.txt", "z.wav", wxNO, kLeftOpen, nullptr, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.answer == wxYES ? " yes" : " no"));
        if (c.existing)
            writeFile(c.existing, kept);
        boxes().clear();
        boxes().setAnswer(c.answer);
        auto view = openView();
        EXPECT_EQ(saveAs(*view, c.name), c.result);
        const auto shown = boxes().boxes();
        EXPECT_EQ(shown.size(), c.questions);
        for (const auto& box : shown)
            EXPECT_EQ(box.text, "Overwrite file?");
        if (c.existing && !c.written)
        {
            EXPECT_EQ(contentOf(file(c.existing)), kept) << "replaced without being asked";
        }
        if (c.written)
        {
            expectOneFrameFile(file(c.written), 44100, 1.0f, 0.5f);
        }
        if (!c.existing && !c.written)
        {
            wxArrayString waves;
            EXPECT_EQ(wxDir::GetAllFiles(installation(), &waves, "*.wav", wxDIR_FILES), 0u) << "a cancel writes nothing";
        }
        if (c.written)
            wxRemoveFile(file(c.written));
        if (c.existing)
            wxRemoveFile(file(c.existing));
    }
}

TEST_F(ImpulseFileTest, SavedImpulseReadsBackWithSoxAndOurOwnReader)
{
    module->effect = [](float x, int c) { return c == 0 ? 0.5f * x : -0.25f * x; };
    auto view = openView();
    EXPECT_TRUE(view->saveImpulseResponse(file("take1")));
    EXPECT_TRUE(view->saveImpulseResponse(file("take2.txt")));
    EXPECT_EQ(boxes().count(), 0u);
    EXPECT_FALSE(wxFileExists(file("take1"))) << "the extension is always wav";
    for (const char* name : {"take1.wav", "take2.wav"})
    {
        SCOPED_TRACE(name);
        expectOneFrameFile(file(name), 44100, 1.0f, -0.5f);

        // tools/setup.sh installs sox: a run without it has not checked the file.
        ASSERT_TRUE(ovxHaveProgram("sox")) << "sox cannot be run";
        std::string info, raw;
        ASSERT_EQ(ovxRunCommand("sox --i '" + std::string(file(name).utf8_str()) + "'", &info), 0) << info;
        EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
        EXPECT_NE(info.find("Sample Rate    : 44100"), std::string::npos) << info;
        EXPECT_NE(info.find("32-bit Floating Point PCM"), std::string::npos) << info;
        ASSERT_EQ(ovxRunCommand("sox '" + std::string(file(name).utf8_str()) + "' -t f32 -e floating-point -", &raw),
                  0);
        ASSERT_EQ(raw.size(), 8u);
        float read[2];
        std::memcpy(read, raw.data(), 8);
        EXPECT_EQ(read[0], 1.0f);
        EXPECT_EQ(read[1], -0.5f);
    }
}

TEST_F(ImpulseFileTest, ASilentModuleOrAnUnwritablePlaceSaysSoAndWritesNothing)
{
    auto view = openView();
    module->effect = [](float, int) { return 0.0f; };
    EXPECT_FALSE(view->saveImpulseResponse(file("quiet")));
    EXPECT_FALSE(wxFileExists(file("quiet.wav")));
    module->effect = {};
    EXPECT_FALSE(view->saveImpulseResponse(file("no/such/folder/x")));
    const auto shown = boxes().boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "The module's impulse response is silent: nothing was saved.");
    EXPECT_EQ(shown[0].flags, wxOK | wxICON_ERROR);
    EXPECT_TRUE(shown[1].text == "Please provide a filename." || shown[1].text == "Could not save file.")
        << shown[1].text;
}

TEST_F(ImpulseFileTest, AResponseThatIsNoNumberOrInfiniteIsRefusedAndWritesNothing)
{
    auto view = openView();
    const struct
    {
        const char* name;
        float bad;
    } cases[] = {{"nan", std::numeric_limits<float>::quiet_NaN()}, {"inf", std::numeric_limits<float>::infinity()}};
    for (const auto& c : cases)
    {
        boxes().clear();
        // The right channel goes bad a little after the impulse of the capture.
        module->effect = [bad = c.bad, n = 0](float x, int channel) mutable {
            return channel == 1 && ++n == 45056 + 300 ? bad : x;
        };
        EXPECT_FALSE(view->saveImpulseResponse(file(c.name))) << c.name;
        EXPECT_FALSE(wxFileExists(file(wxString(c.name) + ".wav"))) << c.name;
        ASSERT_EQ(boxes().count(), 1u) << c.name;
        EXPECT_EQ(boxes().boxes()[0].text,
                  "The module's impulse response holds samples that are no number or infinite: nothing was saved.");
        EXPECT_EQ(boxes().boxes()[0].flags, wxOK | wxICON_ERROR);
    }
}

TEST_F(ImpulseFileTest, TheViewDrawsItsLoudestBinAtZeroAndAQuieterResponseWhereItIs)
{
    const struct
    {
        float gain;
        float drawn;
    } cases[] = {{4.0f, 0.0f}, {0.25f, static_cast<float>(8.656 * std::log(0.25))}, {1.0f, 0.0f}};
    for (const auto& c : cases)
    {
        module->effect = [&](float x, int) { return x * c.gain; };
        auto view = openView();
        ASSERT_EQ(view->graph->curves[0].count, kMeasureBins);
        EXPECT_NEAR(view->graph->curves[0].samples[100], c.drawn, 0.01) << c.gain;
        EXPECT_FLOAT_EQ(view->graph->yMin[0], -64.0f);
        EXPECT_FLOAT_EQ(view->graph->yMax[0], 6.0f);
        EXPECT_EQ(view->propertiesText->GetLabel(), "44100 Hz, Stereo, 32 bit float.");
    }
    Biquad filter = Biquad::lowPass(rate, 2000.0, 0.7071);
    module->effect = std::ref(filter);
    frequencyAxisWarp = 4.5f;
    auto view = openView();
    view->graph->dirty = true;
    view->graph->composeBackBuffer();
    ASSERT_TRUE(view->graph->backBuffer);
    EXPECT_TRUE(ovxMatchesGoldenImage("measure/impulse_response", view->graph->backBuffer->toImage(), {40, 0.02}));
}

TEST_F(ImpulseFileTest, RefreshMeasuresAgainAndTheCloseBoxEndsTheView)
{
    auto view = openView();
    const int result = runModal<TweakModuleIR>(*view, [&](TweakModuleIR& d) {
        module->events.clear();
        press(d, TweakModuleIR::kRefreshId);
        ASSERT_FALSE(module->events.empty());
        EXPECT_EQ(module->events.front(), "skip");
        EXPECT_EQ(module->events.back(), "resume");
        d.Close();
    });
    EXPECT_EQ(result, wxID_CANCEL);
}

// ---- the dialogs ----

TEST_F(MeasurementTest, FrequencyResponseDialogPlotsOpensWithTheSharedWarpAndEndsOnDone)
{
    Biquad filter = Biquad::peaking(rate, 1000.0, 6.0, 1.0);
    module->effect = std::ref(filter);
    frequencyAxisWarp = 7.0f;
    auto dialog = make<TweakModuleFrequencyResponse>("Frequency response");
    EXPECT_EQ(dialog->set(module.get()), 0);
    EXPECT_FLOAT_EQ(dialog->warpSlider->value, 7.0f);
    EXPECT_FLOAT_EQ(dialog->graph->alinearityX[0], 7.0f);
    EXPECT_FLOAT_EQ(dialog->graph->alinearityX[1], 7.0f);
    EXPECT_FLOAT_EQ(dialog->graph->xMax[0], rate * 0.5f);
    EXPECT_NEAR(dialog->graph->yMax[0], 6.0f * 8.656f / 8.6859f + 1.0f, 0.05);
    EXPECT_EQ(dialog->graph->unitY[1], "Phase");

    const int result = runModal<TweakModuleFrequencyResponse>(*dialog, [&](TweakModuleFrequencyResponse& d) {
        d.warpSlider->setValue(3.0f);
        wxScrollEvent scroll(wxEVT_SCROLL_THUMBTRACK, TweakModuleFrequencyResponse::kWarpSliderId, 3);
        scroll.SetEventObject(d.warpSlider);
        d.warpSlider->ProcessWindowEvent(scroll);
        module->events.clear();
        press(d, TweakModuleFrequencyResponse::kRefreshId);
        EXPECT_EQ(module->events.front(), "skip");
        EXPECT_EQ(module->events.back(), "resume");
        press(d, wxID_CANCEL);
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_FLOAT_EQ(frequencyAxisWarp, 3.0f);
    EXPECT_FLOAT_EQ(dialog->graph->alinearityX[1], 3.0f);

    frequencyAxisWarp = 4.5f;
    dialog->set(module.get());
    dialog->graph->dirty = true;
    dialog->graph->composeBackBuffer();
    ASSERT_TRUE(dialog->graph->backBuffer);
    EXPECT_TRUE(ovxMatchesGoldenImage("measure/frequency_response", dialog->graph->backBuffer->toImage(),
                                      {40, 0.02}));
}

TEST_F(MeasurementTest, ThdDialogKeepsItsChoicesForTheNextOpeningAndMeasuresOnRefresh)
{
    module->effect = [](float x, int) { return x + 0.05f * x * x - 0.1f * x * x * x; };
    thdFrequencyHz = 150.0f;
    thdLevelDb = 0.0f;
    thdHarmonicCount = 6;
    auto dialog = make<TweakModuleThdAnalysis>("Harmonic Distortion Analysis");
    EXPECT_EQ(dialog->frequencyChoice->GetStringSelection(), "150 Hz");
    EXPECT_EQ(dialog->levelChoice->GetStringSelection(), "0 dB");
    EXPECT_EQ(dialog->harmonicsChoice->GetStringSelection(), "6 harmonics");
    dialog->set(module.get());
    EXPECT_EQ(dialog->graph->markers[0].label, "Fundamental (150 Hz) 0.0 dB");
    EXPECT_FLOAT_EQ(dialog->graph->yMin[0], -124.0f);

    const int result = runModal<TweakModuleThdAnalysis>(*dialog, [&](TweakModuleThdAnalysis& d) {
        choose(d.frequencyChoice, 5);  // 1000 Hz
        choose(d.levelChoice, 4);      // -3 dB
        choose(d.harmonicsChoice, 2);  // 3 harmonics
        // A choice alone leaves the plot as it was.
        EXPECT_EQ(d.graph->markers[0].label, "Fundamental (150 Hz) 0.0 dB");
        press(d, TweakModuleThdAnalysis::kRefreshId);
        EXPECT_EQ(d.graph->markers[0].label, "Fundamental (1000 Hz) 0.0 dB");
        EXPECT_TRUE(d.graph->markers[3].label.empty());
        d.Close();
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(thdFrequencyHz, 1000.0f);
    EXPECT_EQ(thdLevelDb, -3.0f);
    EXPECT_EQ(thdHarmonicCount, 3);
    auto again = make<TweakModuleThdAnalysis>("Harmonic Distortion Analysis");
    EXPECT_EQ(again->frequencyChoice->GetStringSelection(), "1000 Hz");
    EXPECT_EQ(again->levelChoice->GetStringSelection(), "-3 dB");
    EXPECT_EQ(again->harmonicsChoice->GetStringSelection(), "3 harmonics");

    again->set(module.get());
    again->graph->dirty = true;
    again->graph->composeBackBuffer();
    ASSERT_TRUE(again->graph->backBuffer);
    EXPECT_TRUE(ovxMatchesGoldenImage("measure/thd_analysis", again->graph->backBuffer->toImage(), {40, 0.02}));
    thdFrequencyHz = 150.0f;
    thdLevelDb = 0.0f;
    thdHarmonicCount = 6;
}

TEST_F(MeasurementTest, TwelveHarmonicsFillEveryMarkerPlaceOfTheGraph)
{
    module->effect = [](float x, int) { return x + 0.05f * x * x - 0.1f * x * x * x + 0.01f * x * x * x * x * x; };
    thdHarmonicCount = 12;
    auto dialog = make<TweakModuleThdAnalysis>("Harmonic Distortion Analysis");
    EXPECT_EQ(dialog->harmonicsChoice->GetStringSelection(), "12 harmonics");
    dialog->set(module.get());
    static_assert(ovxGraph::kMarkers == 12);
    for (int n = 0; n < ovxGraph::kMarkers; ++n)
        EXPECT_FALSE(dialog->graph->markers[n].label.empty()) << "marker place " << n;
    EXPECT_EQ(dialog->graph->markers[0].label, "Fundamental (150 Hz) 0.0 dB");
    EXPECT_TRUE(dialog->graph->markers[3].label.StartsWith("4th, even, (600 Hz) ")) << dialog->graph->markers[3].label;
    EXPECT_TRUE(dialog->graph->markers[10].label.StartsWith("11th, odd, (1650 Hz) ")) << dialog->graph->markers[10].label;
    EXPECT_TRUE(dialog->graph->markers[11].label.StartsWith("12th, even, (1800 Hz) ")) << dialog->graph->markers[11].label;
    thdHarmonicCount = 6;
}

// The frequency axis's warp: moving either view's slider sets the one warp both views open with, in
// whole numbers only while Ctrl is held.
TEST_F(MeasurementTest, BothFrequencyViewsShareOneWarpWholeWhileCtrlIsHeld)
{
    const struct
    {
        float moved;
        bool ctrl;
        float warp;
    } cases[] = {{3.7f, false, 3.7f}, {3.7f, true, 3.0f}, {11.9f, true, 11.0f}, {12.0f, true, 12.0f},
                 {1.2f, true, 1.0f}, {7.25f, false, 7.25f}};
    auto response = make<TweakModuleFrequencyResponse>("Frequency response");
    auto view = make<TweakModuleIR>("Save as IR...");
    for (bool fromResponse : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << (fromResponse ? "response" : "impulse view") << " moved to " << c.moved
                                            << (c.ctrl ? " with Ctrl" : ""));
            frequencyAxisWarp = 4.5f;
            ovxSlider* moved = fromResponse ? response->warpSlider : view->warpSlider;
            ovxGraph* movedGraph = fromResponse ? response->graph : view->graph;
            holdCtrl(c.ctrl);
            moveSlider(moved, c.moved);
            holdCtrl(false);
            EXPECT_FLOAT_EQ(frequencyAxisWarp, c.warp);
            EXPECT_FLOAT_EQ(movedGraph->alinearityX[0], c.warp);
            EXPECT_FLOAT_EQ(movedGraph->alinearityX[1], c.warp);
            // The other view, opened now, measures with it.
            if (fromResponse)
                view->set(module.get());
            else
                response->set(module.get());
            ovxSlider* other = fromResponse ? view->warpSlider : response->warpSlider;
            ovxGraph* otherGraph = fromResponse ? view->graph : response->graph;
            EXPECT_FLOAT_EQ(other->getValue(), c.warp);
            EXPECT_FLOAT_EQ(otherGraph->alinearityX[0], c.warp);
            EXPECT_FLOAT_EQ(otherGraph->alinearityX[1], c.warp);
        }
    frequencyAxisWarp = 4.5f;
}

// ---- the dialogs as pictures ----

// A dialog's client area as this program draws it: each skinned control's picture at its place and
// every toolkit control a flat box of its size and place. The toolkit draws its own controls by its
// theme, and a display shared with other tests cannot be read back, so their looks stay out; their
// sizes, and with them the layout, stay in.
wxImage dialogPicture(wxDialog& dialog)
{
    dialog.Layout();
    const wxSize size = dialog.GetClientSize();
    wxImage picture(size.GetWidth(), size.GetHeight());
    picture.SetRGB(wxRect(0, 0, size.GetWidth(), size.GetHeight()), 232, 232, 232);
    for (wxWindow* child : dialog.GetChildren())
    {
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        const wxRect place = child->GetRect();
        if (auto* control = dynamic_cast<ovxControl*>(child))
        {
            control->dirty = true;
            control->composeBackBuffer();
            if (control->backBuffer)
                picture.Paste(control->backBuffer->toImage(), place.GetX(), place.GetY());
            continue;
        }
        picture.SetRGB(place, 128, 128, 128);
        picture.SetRGB(wxRect(place).Deflate(1), 200, 200, 200);
    }
    return picture;
}

// Each measuring dialog measured at its first opening's choices, as a picture.
TEST_F(MeasurementTest, EachMeasuringDialogMatchesItsGoldenPicture)
{
    ASSERT_EQ(rate, 44100.0f);
    frequencyAxisWarp = 4.5f;
    Biquad filter = Biquad::lowPass(rate, 2000.0, 0.7071);
    const struct
    {
        const char* name;
        std::function<float(float, int)> effect;
        std::function<std::unique_ptr<wxDialog>()> open;
    } cases[] = {
        {"frequency_response", std::ref(filter),
         [&] { return measured<TweakModuleFrequencyResponse>("Frequency response"); }},
        {"impulse_response", std::ref(filter),
         [&] { return measured<TweakModuleIR>("Save as IR..."); }},
        {"thd_analysis", [](float x, int) { return x + 0.05f * x * x - 0.1f * x * x * x; },
         [&] { return measured<TweakModuleThdAnalysis>("Harmonic Distortion Analysis"); }},
        {"oscilloscope", [](float x, int) { return std::tanh(2.0f * x); },
         [&] { return measured<TweakModuleOscilloscope>("Oscilloscope"); }},
        {"transient", [](float x, int) { return std::tanh(2.0f * x); },
         [&] { return measured<TweakModuleTransient>("Transient"); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        filter = Biquad::lowPass(rate, 2000.0, 0.7071);
        module->effect = c.effect;
        const std::unique_ptr<wxDialog> dialog = c.open();
        EXPECT_TRUE(ovxMatchesGoldenImage(std::string("measure/dialog_") + c.name, dialogPicture(*dialog), {40, 0.02}));
    }
}

// ---- the mix-down engine ----

// A low pass at 1 kHz, designed for the engine's rate each time it is prepared, as every filter of
// a chain's module is.
class LowPassModule : public ovxEditorTestModule<float, 0>
{
public:
    explicit LowPassModule(Sn_miscNativeAccess* engine) : ovxEditorTestModule<float, 0>(engine) {}
    void OnPrepare() override { filter = Biquad::lowPass(getHostSampleRate(), 1000.0, 0.7071); }
    void processBlock(Buffer* buffers, int frames, int channelCount) override
    {
        for (int c = 0; c < channelCount; ++c)
            for (int i = 0; i < frames; ++i)
                buffers[c].data[i] = filter(buffers[c].data[i], c);
    }
    Biquad filter = Biquad::lowPass(44100.0, 1000.0, 0.7071);
};

// The host switches its rate between 44.1 and 96 kHz on its own thread while the windows measure,
// as a host does when its project's rate is changed, each switch preparing the module again under
// the engine lock, and switches again as soon as it can, so that a measurement may be cut across
// at every attempt and its last must be made whole. Whatever the moment of a switch, every curve
// is drawn on the axis of the rate its module ran at: the frequency response of the low pass
// reads its closed form at the rate of its axis, within a tenth of a dB from 50 Hz to 10 kHz (it
// falls by 3 dB at 1 kHz, not at 460 Hz or 2.2 kHz), and the oscilloscope's 1 kHz sine comes out
// at 0.71 of its peak (its own test signal was made for the rate the module ran at, so the module
// heard 1 kHz).
TEST_F(TimePlotTest, AHostChangingItsRateMeanwhileLeavesEveryCurveOnTheAxisOfTheRateItRanAt)
{
    LowPassModule lowPass(engine());
    lowPass.prepare();
    ASSERT_TRUE(lowPass.isPrepared());
    std::atomic<bool> stop{false};
    std::atomic<int> switches{0};
    std::thread host([&] {
        float next = 96000.0f;
        while (!stop)
        {
            {
                ovxCriticalSectionLocker lock(*engine()->getEngineLock());
                engine()->setExternalSampleRate(next);
                if (lowPass.isPrepared())
                {
                    lowPass.unprepare();
                    lowPass.prepare();
                }
            }
            ++switches;
            next = next == 96000.0f ? 44100.0f : 96000.0f;
            std::this_thread::yield();
        }
    });
    oscFrequencyHz = 1000.0f;
    oscPeriodCount = 10.0f;
    oscLevelDb = 0.0f;
    int wrongResponses = 0, wrongSines = 0;
    for (int run = 0; run < 40; ++run)
    {
        auto response = make<TweakModuleFrequencyResponse>("Frequency response");
        response->set(&lowPass);
        const ovxGraph& g = *response->graph;
        const double axisRate = 2.0 * g.xMax[0];
        const Biquad closedForm = Biquad::lowPass(axisRate, 1000.0, 0.7071);
        double worst = 0.0;
        for (int m = 1; m < kMeasureBins; ++m)
        {
            const double f = m * axisRate / kMeasureLength;
            if (f >= 50.0 && f <= 10000.0)
                worst = std::max(worst, std::fabs(g.curves[0].samples[static_cast<size_t>(m)] -
                                                  8.656 * std::log(std::abs(closedForm.response(2 * kPi * f / axisRate)))));
        }
        if (worst > 0.1)
            ++wrongResponses;

        auto scope = make<TweakModuleOscilloscope>("Oscilloscope");
        scope->set(&lowPass);
        const ovxGraph& s = *scope->graph;
        // The last half of the ten periods, once the filter has settled.
        float peak = 0.0f;
        for (int i = s.curves[0].count / 2; i < s.curves[0].count; ++i)
            peak = std::max(peak, std::fabs(s.curves[0].samples[static_cast<size_t>(i)]));
        if (std::fabs(peak - 0.7071f) > 0.02f)
            ++wrongSines;
    }
    stop = true;
    host.join();
    engine()->setExternalSampleRate(44100.0f);
    EXPECT_GT(switches.load(), 40);
    EXPECT_EQ(wrongResponses, 0);
    EXPECT_EQ(wrongSines, 0);
}

// The editor over the mix-down engine, which runs its chain at four times the host's 44100 Hz, and
// a measured module of its build.
class MixdownMeasurementTest : public TweakEditorTest
{
protected:
    std::string options() const override
    {
        return "unit_height = 8\r\nqualitymode = true\r\nauto select cabs = false\r\n";
    }
    void SetUp() override
    {
        TweakEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        module = std::make_unique<MeasuredModuleOf<double, 1>>(engine());
    }
    void TearDown() override
    {
        module.reset();
        TweakEditorTest::TearDown();
    }
    std::unique_ptr<MeasuredModuleOf<double, 1>> module;
};

TEST_F(MixdownMeasurementTest, TheImpulseViewAndItsFileRunAtTheEnginesRate)
{
    ASSERT_EQ(module->getHostSampleRate(), 176400.0f);
    module->effect = [](float x, int c) { return c == 0 ? x : -0.5f * x; };
    auto view = make<TweakModuleIR>("Save as IR...");
    view->set(module.get());
    EXPECT_FLOAT_EQ(view->graph->xMax[0], 88200.0f);
    EXPECT_EQ(view->propertiesText->GetLabel(), "176400 Hz, Stereo, 32 bit float.");
    // Folded to mono, (1 - 0.5) / 2: drawn where it is, as at any rate.
    EXPECT_NEAR(view->graph->curves[0].samples[100], 8.656 * std::log(0.25), 0.01);

    // 173 blocks of silence, then 173 with the impulse (177152 frames each time).
    module->events.clear();
    EXPECT_TRUE(view->saveImpulseResponse(file("mixdown")));
    std::vector<std::string> expected = {"skip", "lock"};
    expected.insert(expected.end(), 2 * 173, "process 1024");
    expected.insert(expected.end(), {"unlock", "resume"});
    EXPECT_EQ(module->events, expected);

    expectOneFrameFile(file("mixdown.wav"), 176400, 1.0f, -0.5f);
    ASSERT_TRUE(ovxHaveProgram("sox")) << "sox cannot be run";
    std::string info;
    ASSERT_EQ(ovxRunCommand("sox --i '" + std::string(file("mixdown.wav").utf8_str()) + "'", &info), 0) << info;
    EXPECT_NE(info.find("Sample Rate    : 176400"), std::string::npos) << info;
}
}  // namespace
