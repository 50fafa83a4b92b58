// The probe logger: the sweep it makes and the blocks it captures, the level it adapts, the
// response it computes of paths with a known answer, and the windows it shows.

#include "tweakEditorTestSupport.h"

#include "ovxAutoGraph.h"
#include "ovxBodeFlogger.h"
#include "ovxGraph.h"
#include "ovxTubePlots.h"
#include "ovxcTubeRecord.h"

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using Logger = ovxBodeFlogger<double, 1>;
constexpr int kCycle = Logger::kSettling + Logger::kLength;  // 40960
constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// Runs steps of the reference followed by every path, each path's output logged under its line.
struct Path
{
    int line;
    std::function<double(double)> process;
};
void run(Logger& logger, int steps, std::vector<Path>& paths, std::vector<double>* references = nullptr)
{
    for (int i = 0; i < steps; ++i)
    {
        double x = 0.0;
        logger.log(&x, true, Logger::kReferenceLine, nullptr);
        if (references)
            references->push_back(x);
        for (auto& p : paths)
        {
            double y = p.process(x);
            logger.log(&y, true, p.line, nullptr);
        }
    }
}

// y[n] = a x[n] + (1 - a) y[n - 1]: H = a / (1 - (1 - a) e^-jw).
struct OnePole
{
    double a, state = 0.0;
    double operator()(double x) { return state = a * x + (1.0 - a) * state; }
    std::complex<double> response(double hz) const
    {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / kRate);
        return a / (1.0 - (1.0 - a) * z1);
    }
};

TEST(BodeFlogger, OneCycleSettlesThenStoresTheSweepOnce)
{
    Logger logger;
    std::vector<Path> paths = {{895, [](double x) { return x; }}};
    std::vector<double> sent;
    run(logger, kCycle, paths, &sent);
    ASSERT_EQ(logger.probeCount(), 2);
    for (int i = 0; i < Logger::kSettling; ++i)
        ASSERT_EQ(sent[i], 0.0) << "settling sample " << i;
    // The stored block: 0.001 sin(phase), the phase step growing from 6.283 / 44100 by 22050^(1/N).
    double phase = 0.0, step = 6.283 / 44100.0;
    const double ratio = std::pow(22050.0, 1.0 / Logger::kLength);
    const auto& reference = logger.probe(0).completed;
    for (int n = 0; n < Logger::kLength; ++n)
    {
        ASSERT_NEAR(reference[n], 0.001 * std::sin(phase), 1e-12) << n;
        ASSERT_EQ(sent[Logger::kSettling + n], reference[n]);
        phase += step;
        step *= ratio;
    }
    EXPECT_NEAR(step * 44100.0 / (2.0 * kPi) * (2.0 * kPi / 6.283), 22050.0, 1.0) << "the sweep ends at 22050 Hz";
    for (int n = 0; n < Logger::kLength; ++n)
        ASSERT_EQ(logger.probe(1).completed[n], reference[n]);
    EXPECT_EQ(logger.probe(0).writePosition, -Logger::kSettling) << "settling again";
    EXPECT_EQ(logger.probe(1).line, 895);
    EXPECT_EQ(logger.sweepIncrement(), 6.283 / 44100.0) << "the sweep restarts";
}

TEST(BodeFlogger, TheLevelAimsThePathsSwingAtOneHundredth)
{
    const struct
    {
        const char* what;
        std::vector<Path> paths;
        double amplitude;
    } cases[] = {
        // No probe but the reference: E = 1, halfway from 0.001.
        {"reference alone", {}, (1.0 + 0.001) / 2.0},
        // Swing 0.05 about a mean near 0 (the last slot not yet written): E = 0.2.
        {"swing 0.05",
         {{3, [n = 0](double) mutable { return (n++ % 2 == 0) ? 0.05 : -0.05; }}},
         (0.01 / (0.05 - 0.05 / Logger::kLength) + 0.001) / 2.0},
        // E below the amplitude: taken as it is.
        {"swing 100", {{3, [n = 0](double) mutable { return (n++ % 2 == 0) ? 100.0 : -100.0; }}},
         0.01 / (100.0 - 100.0 / Logger::kLength)},
        // A silent path: D = 0, E = 1.
        {"silent path", {{3, [](double) { return 0.0; }}}, (1.0 + 0.001) / 2.0},
    };
    for (auto c : cases)
    {
        Logger logger;
        run(logger, kCycle, c.paths);
        EXPECT_NEAR(logger.amplitude(), c.amplitude, 1e-9) << c.what;
    }
}

TEST(BodeFlogger, AProbeThatIsNotEnabledChangesNothing)
{
    Logger logger;
    double x = 0.5;
    logger.log(&x, false, Logger::kReferenceLine, nullptr);
    logger.log(&x, false, 7, "seven");
    EXPECT_EQ(logger.probeCount(), 0);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(logger.amplitude(), 0.001);
    EXPECT_EQ(logger.sweepIncrement(), 6.283 / 44100.0);
    EXPECT_FALSE(logger.computeBode(0, 0).magnitude) << "no probe: no curves";
}

TEST(BodeFlogger, KnownLinearPathsWithinATenthOfADecibel)
{
    const struct
    {
        const char* what;
        double gain;
        double a;  // one-pole coefficient; 1: a plain gain
    } cases[] = {
        {"bypassed stage", 1.0, 1.0},
        {"gain of 4", 4.0, 1.0},
        {"first-order low pass near 1 kHz", 1.0, 0.133},
        {"first-order low pass near 100 Hz", 2.0, 0.0141},
    };
    for (const auto& c : cases)
    {
        Logger logger;
        OnePole filter{c.a};
        std::vector<Path> paths = {{926, [&](double x) { return c.gain * filter(x); }}};
        run(logger, 2 * kCycle, paths);
        const auto bode = logger.computeBode(1, 0);
        ASSERT_TRUE(bode.magnitude && bode.phase) << c.what;
        int checked = 0;
        for (int k = 0; k < Logger::kLength / 2; ++k)
        {
            const double hz = k * kRate / Logger::kLength;
            if (hz < 20.0 || hz > 16000.0)
                continue;
            const std::complex<double> h = c.gain * filter.response(hz);
            ASSERT_NEAR(bode.magnitude[k], 8.656 * std::log(std::abs(h)), 0.1) << c.what << " at " << hz << " Hz";
            ASSERT_NEAR(bode.phase[k], std::arg(h), 0.02) << c.what << " at " << hz << " Hz";
            ++checked;
        }
        EXPECT_GT(checked, 11000) << c.what;
    }
}

TEST(BodeFlogger, ASilentProbeGivesTheLeastFloatAndAProbeBeyondTheListNothing)
{
    Logger logger;
    std::vector<Path> paths = {{5, [](double) { return 0.0; }}};
    run(logger, kCycle, paths);
    const auto bode = logger.computeBode(1, 0);
    ASSERT_TRUE(bode.magnitude);
    for (int k = 0; k < Logger::kLength / 2; ++k)
        ASSERT_EQ(bode.magnitude[k], static_cast<double>(-3.4028235e38f)) << k;
    EXPECT_FALSE(logger.computeBode(2, 0).magnitude);
    EXPECT_FALSE(logger.computeBode(2, 0).phase);
}

TEST(BodeFlogger, AnInvertedPathFoldsItsPhaseByWholeHalfTurns)
{
    // atan sees no sign: an inverted path reads 0 dB and a phase that the unwrapping keeps at 0
    // (a difference of pi is folded away whole).
    Logger logger;
    std::vector<Path> paths = {{5, [](double x) { return -x; }}};
    run(logger, kCycle, paths);
    const auto bode = logger.computeBode(1, 0);
    for (int k = 10; k < Logger::kLength / 2 - 10; ++k)
    {
        ASSERT_NEAR(bode.magnitude[k], 0.0, 1e-4) << k;
        ASSERT_NEAR(bode.phase[k], 0.0, 1e-6) << k;
    }
}

// Bins where the reference is silent or a real part is exactly zero: the reference magnitude
// taken as 0.0001, and the quarter turn of each sign.
TEST(BodeFlogger, ASilentReferenceBinAndAZeroRealPart)
{
    // Recorded from step 8192 on: an impulse at the first stored sample (every bin 1 + 0i), a
    // silent path, and a pair of opposite samples whose sum (bin 0) is exactly 0.
    Logger logger;
    int step = 0;
    std::vector<Path> paths = {
        {1, [&](double) { return step == Logger::kSettling ? 1.0 : 0.0; }},
        {2, [](double) { return 0.0; }},
        {3, [&](double) { return step == Logger::kSettling + 1 ? 1.0 : step == Logger::kSettling + 3 ? -1.0 : 0.0; }},
    };
    for (; step < kCycle; ++step)
        run(logger, 1, paths);
    // The impulse against the silent path: 10000 / 0.0001 in single precision, 8.656 x ln of it.
    const auto loud = logger.computeBode(1, 2);
    const float ratio = 10000.0f / 9.99999974737875e-05f;
    EXPECT_FLOAT_EQ(static_cast<float>(loud.magnitude[5]), static_cast<float>(std::log(ratio) * 4.328f * 2.0f));
    EXPECT_GT(loud.magnitude[5], 150.0);
    // Bin 0 of the opposite pair: Re 0 and Im 0 read +pi/2; against it the impulse reads -pi/2.
    const auto pair = logger.computeBode(3, 1);
    EXPECT_EQ(pair.phase[0], 1.570796251296997);
    const auto impulse = logger.computeBode(1, 3);
    EXPECT_EQ(impulse.phase[0], -1.570796251296997);
}

// A real tube stage switched off ("Disable circuit") through the editor's own sweep: the second
// generation's plate follower then passes its input as it is, and reads 0 dB and no phase within a
// tenth of a decibel. (A switched-off first-generation stage keeps its plate filters.)
TEST(BodeFlogger, ABypassedTubeStageReadsFlat)
{
    ovxcTubeRecord record;
    ovxcFillTubeDefaults(ovxcTubeFamily::v35, 1, record);
    record.disabled.word = ovxcRecordSwitch::kOn;
    ASSERT_TRUE(ovxTubeBodeSetupFor(record).tube35);
    Logger logger;
    ASSERT_TRUE(ovxRunTubeBode(record, false, logger, {}));
    const auto bode = logger.computeBode(1, 0);
    ASSERT_TRUE(bode.magnitude);
    int checked = 0;
    for (int k = 0; k < Logger::kLength / 2; ++k)
    {
        const double hz = k * kRate / Logger::kLength;
        if (hz < 20.0 || hz > 16000.0)
            continue;
        ASSERT_NEAR(bode.magnitude[k], 0.0, 0.1) << hz << " Hz";
        ASSERT_NEAR(bode.phase[k], 0.0, 0.02) << hz << " Hz";
        ++checked;
    }
    EXPECT_GT(checked, 11000);
}

class BodeFloggerWindows : public TweakEditorTest
{
protected:
    struct Window
    {
        wxString title;
        ovxGraphCurve magnitude, phase;
        float yMin = 0.0f, yMax = 0.0f;
        float xMax = 0.0f;
    };
    // Shows the logger's windows, closing each, and returns what each showed.
    std::vector<Window> shown(Logger& logger, wxWindow* parent, const wxString& title)
    {
        std::vector<Window> seen;
        std::unique_ptr<ModalDriver> driver;
        std::function<void(wxDialog*)> action = [&](wxDialog* dialog) {
            if (auto* window = dynamic_cast<ovxAutoGraph*>(dialog))
                seen.push_back({window->GetTitle(), window->graph->curves[0], window->graph->curves[1],
                                window->graph->yMin[0], window->graph->yMax[0], window->graph->xMax[0]});
            dialog->Close();
            driver->Start(10);  // the next window
        };
        driver = std::make_unique<ModalDriver>(action);
        logger.show(parent, 48000.0f, title);
        driver->Stop();
        return seen;
    }
};

TEST_F(BodeFloggerWindows, OneWindowPerProbeAfterTheReferenceEachTitledAndFloored)
{
    Logger logger;
    std::vector<Path> paths = {{895, [](double x) { return 0.5 * x; }}, {926, [](double) { return 0.0; }}};
    run(logger, kCycle, paths);
    const auto windows = shown(logger, editor(), "Bode plot");
    ASSERT_EQ(windows.size(), 2u);
    for (const auto& w : windows)
    {
        EXPECT_EQ(w.title, "Bode plot");
        ASSERT_EQ(w.magnitude.count, Logger::kLength / 2);
        EXPECT_EQ(w.magnitude.samples[0], w.magnitude.samples[1]) << "bin 0 shows bin 1";
        EXPECT_EQ(w.phase.samples[0], w.phase.samples[1]);
        EXPECT_FLOAT_EQ(w.xMax, 24000.0f);
        EXPECT_TRUE(std::isfinite(w.yMin) && std::isfinite(w.yMax));
    }
    EXPECT_NEAR(windows[0].magnitude.samples[1000], 8.656 * std::log(0.5), 0.01);
    EXPECT_EQ(windows[1].magnitude.samples[1000], static_cast<float>(Logger::kShownFloorDb))
        << "a silent probe is drawn at the floor";
}

TEST_F(BodeFloggerWindows, NoGraphWindowWithoutAParentATitleOrASecondProbe)
{
    Logger alone;
    std::vector<Path> none;
    run(alone, kCycle, none);
    EXPECT_TRUE(shown(alone, editor(), "Bode plot").empty());

    Logger two;
    std::vector<Path> one = {{895, [](double x) { return x; }}};
    run(two, kCycle, one);
    EXPECT_TRUE(shown(two, nullptr, "Bode plot").empty());
    // Without a title the probes go to the comparison window instead (its own tests show it).
    EXPECT_TRUE(shown(two, editor(), "").empty());
}
}  // namespace
