// What the tool panels do beyond their tables: the mappings of the tuner dials, strobes and the
// analyser's levels as pure functions; then in both engine builds, with sound played through the
// engine's chain, the tuner naming a plucked string and its cents, the analyser showing a sine's
// peak at its frequency and level without allocating, a learn setting the gain from a known peak,
// and the six-string tuner's note steps staying within the note table.

#include "ovxPanelTestSupport.h"

#include "TweakModuleTonestack.h"
#include "ovxAllocGuard.h"
#include "ovxControl.h"
#include "ovxFontBunch.h"
#include "ovxGraph.h"
#include "ovxPushButton.h"
#include "ovxStaticText.h"
#include "ovxTestSignals.h"
#include "utl_fanalyzer_gui.h"
#include "utl_levels.h"
#include "utl_levels_gui.h"
#include "utl_multi_tuner.h"
#include "utl_multi_tuner_gui.h"
#include "utl_tonestack.h"
#include "utl_tonestack_gui.h"
#include "utl_tube_gui.h"
#include "utl_tuner_gui.h"

#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
constexpr double kTau = 6.283185307179586;

// ---- the mappings, without a window ----

TEST(TunerDial, CentsSwingTheNeedleAboutThePivot)
{
    // 200 x 104: the pivot at (100, 99). The dial's degrees are turned with 3.1415 for pi, a few
    // thousandths of a pixel from the exact angle.
    const struct
    {
        float cents, radius, x, y;
    } cases[] = {
        {0.0f, 90.0f, 100.0f, 9.0f},   // straight up
        {50.0f, 90.0f, 100.0f + 90.0f * std::sin(72.5f * 3.1415f / 180.0f), 99.0f - 90.0f * std::cos(72.5f * 3.1415f / 180.0f)},
        {-50.0f, 90.0f, 100.0f - 90.0f * std::sin(72.5f * 3.1415f / 180.0f), 99.0f - 90.0f * std::cos(72.5f * 3.1415f / 180.0f)},
        {0.0f, 16.0f, 100.0f, 83.0f},
    };
    for (const auto& c : cases)
    {
        const utl_tuner_gui::Point p = utl_tuner_gui::dialPoint(200, 104, c.cents, c.radius);
        EXPECT_NEAR(p.x, c.x, 0.01f) << c.cents;
        EXPECT_NEAR(p.y, c.y, 0.01f) << c.cents;
    }
    // An odd width puts the pivot at its truncated half.
    EXPECT_NEAR(utl_tuner_gui::dialPoint(201, 104, 0.0f, 10.0f).x, 100.0f, 0.01f);
}

TEST(TunerDial, NeedleFadesWithThePitchsJumpAndNamesOnlySteadyTones)
{
    EXPECT_FLOAT_EQ(utl_tuner_gui::needleOpacity(0.0f), 0.5f);
    EXPECT_FLOAT_EQ(utl_tuner_gui::needleOpacity(10.0f), 0.2f);
    EXPECT_FLOAT_EQ(utl_tuner_gui::needleOpacity(16.7f), 0.0f);
    EXPECT_FLOAT_EQ(utl_tuner_gui::needleOpacity(200.0f), 0.0f);
    EXPECT_TRUE(utl_tuner_gui::isSteady(1.6f, 1.6f, 49.0f, 50.0f));
    EXPECT_FALSE(utl_tuner_gui::isSteady(1.6f, 1.6f, 50.0f, 50.0f));
    EXPECT_FALSE(utl_tuner_gui::isSteady(1.5f, 1.6f, 0.0f, 50.0f));
    EXPECT_FALSE(utl_tuner_gui::isSteady(1.6f, 1.5f, 0.0f, 50.0f));
    // A jump of 50 to 89 cents still names the note on the dial, not on the strobe.
    EXPECT_TRUE(utl_tuner_gui::isSteady(2.0f, 2.0f, 70.0f, 90.0f));
    EXPECT_FALSE(utl_tuner_gui::isSteady(2.0f, 2.0f, 70.0f, 50.0f));
}

TEST(TunerStrobe, PhaseStaysWithinTwoBarPitches)
{
    const struct
    {
        float phase, pitch, wrapped;
    } cases[] = {
        {-121.0f, 60.0f, -61.0f}, {0.5f, 60.0f, -59.5f}, {-120.0f, 60.0f, -120.0f}, {0.0f, 60.0f, 0.0f},
        {-60.5f, 30.0f, -30.5f},  {5.0f, 30.0f, -25.0f}, {NAN, 60.0f, 0.0f},         {INFINITY, 30.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(utl_tuner_gui::wrapStrobePhase(c.phase, c.pitch), c.wrapped) << c.phase;
}

// A step longer than a bar pitch still lands within two pitches left of 0, on the same place of
// the bar pattern (the same phase modulo the pitch): a six-string strip whose string reads 34
// cents (the edge of its window) moves 34 pixels a tick against a pitch of 30, and the tuner's
// drift after a very clear tone can pass its pitch of 60.
TEST(TunerStrobe, ALongStepWrapsOntoThePatternWithinTwoPitches)
{
    const struct
    {
        float phase, pitch, wrapped;
    } cases[] = {
        {95.0f, 30.0f, -25.0f}, {-100.0f, 30.0f, -40.0f}, {-130.0f, 30.0f, -40.0f}, {60.0f, 30.0f, 0.0f},
        {-200.0f, 60.0f, -80.0f}, {150.0f, 60.0f, -30.0f}, {1.0e9f, 30.0f, -20.0f}, {-1.0e9f, 30.0f, -40.0f},
    };
    for (const auto& c : cases)
    {
        const float w = utl_tuner_gui::wrapStrobePhase(c.phase, c.pitch);
        EXPECT_GE(w, -2.0f * c.pitch) << c.phase;
        EXPECT_LE(w, 0.0f) << c.phase;
        EXPECT_NEAR(std::remainder(w - c.wrapped, c.pitch), 0.0f, 1e-3f) << c.phase << " gave " << w;
    }
}

// A strip left on through a gig: a string reading a steady 34 cents sharp or flat for four hours
// of ten ticks a second keeps its bars on the strip (within two pitches and one step of 0), where
// the bars of a strip 300 pixels wide are drawn.
TEST(MultiTunerStrips, ASteadyLargeReadingKeepsTheBarsOnTheStripForHours)
{
    for (float cents : {34.0f, -34.0f, 31.5f, -45.0f})
    {
        float phase = 0.0f;
        float lowest = 0.0f, highest = 0.0f;
        for (int tick = 0; tick < 4 * 3600 * 10; ++tick)
        {
            phase = utl_tuner_gui::wrapStrobePhase(phase + cents, 30.0f);
            lowest = std::min(lowest, phase);
            highest = std::max(highest, phase);
        }
        EXPECT_GE(lowest, -60.0f - std::fabs(cents)) << cents;
        EXPECT_LE(highest, std::fabs(cents)) << cents;
    }
}

TEST(TunerStrobe, BarsAreFifteenPixelsOnePitchApartInsideTheFrame)
{
    ovxBitmap strip(300, 24);
    strip.beginRawAccess();
    strip.fill(wxColour(0, 0, 0), true);
    utl_tuner_gui::drawStrobeBars(strip, wxColour(255, 66, 66), -5.0f, 30, 6, 20);
    auto red = [&](int x, int y) {
        unsigned char r, g, b, a;
        strip.getPixel(x, y, r, g, b, a);
        return r == 255;
    };
    // The first bar is clipped at the frame (x 3); the next ones start at 25, 55, ...
    EXPECT_FALSE(red(2, 10));
    EXPECT_TRUE(red(3, 10));
    EXPECT_TRUE(red(9, 10));
    EXPECT_FALSE(red(10, 10));
    EXPECT_TRUE(red(25, 6));
    EXPECT_TRUE(red(39, 19));
    EXPECT_FALSE(red(40, 19));
    EXPECT_FALSE(red(25, 5));
    EXPECT_FALSE(red(25, 20));
    EXPECT_TRUE(red(265, 10));
    // The last bar (from 265) ends at 280; nothing beyond.
    EXPECT_FALSE(red(285, 10));
}

TEST(MultiTunerStrips, StrengthSetsTheGlowAndWhetherTheCentsShow)
{
    EXPECT_FLOAT_EQ(utl_multi_tuner_gui::brightness(10.0f), 0.3f);
    EXPECT_EQ(utl_multi_tuner_gui::barColour(utl_multi_tuner_gui::brightness(10.0f)), wxColour(76, 19, 19));
    EXPECT_EQ(utl_multi_tuner_gui::barColour(utl_multi_tuner_gui::brightness(34.0f)), wxColour(255, 66, 66));
    EXPECT_EQ(utl_multi_tuner_gui::barColour(utl_multi_tuner_gui::brightness(1000.0f)), wxColour(255, 66, 66));
    EXPECT_EQ(utl_multi_tuner_gui::barColour(utl_multi_tuner_gui::brightness(-3.0f)), wxColour(0, 0, 0));
    EXPECT_EQ(utl_multi_tuner_gui::centsText(5.0f, utl_multi_tuner_gui::brightness(10.0f)), "(5)");
    EXPECT_EQ(utl_multi_tuner_gui::centsText(5.0f, utl_multi_tuner_gui::brightness(8.0f)), "");
    EXPECT_EQ(utl_multi_tuner_gui::centsText(-0.7f, 1.0f), "(0)");
    EXPECT_EQ(utl_multi_tuner_gui::centsText(-12.9f, 1.0f), "(-12)");
    EXPECT_EQ(utl_multi_tuner_gui::centsText(NAN, 1.0f), "");
    EXPECT_EQ(utl_multi_tuner_gui::centsText(3.0f, NAN), "");
}

TEST(MultiTunerSteps, StayWithinTheNoteTable)
{
    EXPECT_EQ(utl_multi_tuner_gui::steppedNote(19, 1), 20);
    EXPECT_EQ(utl_multi_tuner_gui::steppedNote(19, -1), 18);
    EXPECT_EQ(utl_multi_tuner_gui::steppedNote(0, -1), 0);
    EXPECT_EQ(utl_multi_tuner_gui::steppedNote(OVX_NO_NOTE, 1), OVX_NO_NOTE);
    EXPECT_EQ(utl_multi_tuner_gui::steppedNote(-40, 1), 0);
    EXPECT_EQ(utl_multi_tuner_gui::steppedNote(5000, -1), OVX_NO_NOTE);
}

TEST(AnalyserLevels, MagnitudesOnTheSystemsDbScaleAboveTheFloor)
{
    EXPECT_FLOAT_EQ(utl_fanalyzer_gui::levelOf(1.0), 0.0f);
    EXPECT_NEAR(utl_fanalyzer_gui::levelOf(1024.0), 8.656 * std::log(1024.0), 1e-4);
    EXPECT_FLOAT_EQ(utl_fanalyzer_gui::levelOf(0.0), -192.0f);
    EXPECT_FLOAT_EQ(utl_fanalyzer_gui::levelOf(1e-10), -192.0f);
    EXPECT_NEAR(utl_fanalyzer_gui::levelOf(3e-10), 8.656 * std::log(3e-10), 1e-3);
    EXPECT_FLOAT_EQ(utl_fanalyzer_gui::levelOf(NAN), -192.0f);
    EXPECT_FLOAT_EQ(utl_fanalyzer_gui::drawnFrequency(0, 44100.0f), 1.0f);
    EXPECT_NEAR(utl_fanalyzer_gui::drawnFrequency(1024, 44100.0f), 1.0f + 0.5f * 22049.0f, 1e-2);
}

// A peak with nothing to learn from (none yet, a silent input at the engine's noise floor of about
// -345 dB, or no number) leaves the gain where it stands (-5 dB here).
TEST(LevelLearn, GainBringsThePeakToZeroWithinItsRange)
{
    const struct
    {
        float peak, gain;
    } cases[] = {{-6.0f, 6.0f},        {3.0f, -3.0f},      {-40.0f, 32.0f},  {40.0f, -32.0f},
                 {-99.0f, 32.0f},      {-100.0f, -5.0f},   {-344.9f, -5.0f}, {-FLT_MAX, -5.0f},
                 {NAN, -5.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ovxLearnedLevelDb(c.peak, -5.0f), c.gain) << c.peak;
}

// A held curve redrawn over another rate's axis keeps each level at its frequency: over the axis of
// 96 kHz a point of the 44.1 kHz curve (bin j drawn at 1 + j 22049 / 2048 Hz) is found where that
// frequency lies; between two of the old points it takes the line between them, and above 22.05 kHz,
// where the old curve had nothing, the floor.
TEST(AnalyserLevels, HeldCurveRedrawnOverAnotherRatesAxis)
{
    constexpr int n = utl_fanalyzer_gui::kBins;
    std::vector<float> from(n), to(n);
    for (int j = 0; j < n; ++j)
        from[static_cast<std::size_t>(j)] = -0.01f * static_cast<float>(j);   // a straight slope
    struct Case
    {
        float fromRate, toRate;
    } cases[] = {{44100.0f, 96000.0f}, {96000.0f, 22050.0f}, {22050.0f, 192000.0f}, {48000.0f, 48000.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fromRate << " to " << c.toRate);
        utl_fanalyzer_gui::redrawAtRate(from.data(), c.fromRate, c.toRate, to.data());
        for (int i = 0; i < n; i += 7)
        {
            const float f = utl_fanalyzer_gui::drawnFrequency(i, c.toRate);
            const float j = (f - 1.0f) / (c.fromRate * 0.5f - 1.0f) * n;
            if (j > n - 1)
                EXPECT_EQ(to[static_cast<std::size_t>(i)], utl_fanalyzer_gui::kFloorDb) << "point " << i;
            else
                EXPECT_NEAR(to[static_cast<std::size_t>(i)], -0.01f * j, 1e-3f) << "point " << i;
        }
    }
    // The same rate draws the curve as it was.
    utl_fanalyzer_gui::redrawAtRate(from.data(), 44100.0f, 44100.0f, to.data());
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(to[static_cast<std::size_t>(i)], from[static_cast<std::size_t>(i)], 1e-4f);
}

TEST(TubeTint, OffsetsStayWithinTheirRanges)
{
    for (int r : {0, 99})
        for (int k : {0, 127})
        {
            const utl_tube_gui::Tint t = utl_tube_gui::tintOf(r, k);
            EXPECT_GE(t.hue, -0.077f - 1e-6f);
            EXPECT_LE(t.hue, 0.05f + 1e-6f);
            EXPECT_GE(t.brightness, 0.902f - 1e-6f);
            EXPECT_LE(t.brightness, 1.1f + 1e-6f);
        }
    EXPECT_FLOAT_EQ(utl_tube_gui::tintOf(0, 0).hue, 0.05f);
    EXPECT_FLOAT_EQ(utl_tube_gui::tintOf(99, 127).brightness, 0.902f);
}

// ---- the panels, with sound through the engine ----

class ToolPanelTest : public ovxPanelTest, public ::testing::WithParamInterface<bool>
{
protected:
    std::string options() const override
    {
        return std::string("unit_height = 16\r\nqualitymode = ") + (GetParam() ? "true" : "false") + "\r\n";
    }
    // Plays a mono signal at the host rate through the engine's chain, in blocks of 441 frames.
    void play(const std::vector<double>& signal)
    {
        std::vector<float> l(441), r(441);
        for (std::size_t at = 0; at + 441 <= signal.size(); at += 441)
        {
            for (std::size_t i = 0; i < 441; ++i)
                l[i] = r[i] = static_cast<float>(signal[at + i]);
            float* io[2] = {l.data(), r.data()};
            engine()->processReplacing(io, io, 441);
        }
    }
    // The same for a signal of its own on each side.
    void play(const std::vector<double>& left, const std::vector<double>& right)
    {
        std::vector<float> l(441), r(441);
        for (std::size_t at = 0; at + 441 <= left.size() && at + 441 <= right.size(); at += 441)
        {
            for (std::size_t i = 0; i < 441; ++i)
            {
                l[i] = static_cast<float>(left[at + i]);
                r[i] = static_cast<float>(right[at + i]);
            }
            float* io[2] = {l.data(), r.data()};
            engine()->processReplacing(io, io, 441);
        }
    }
    double hostRate() const { return GetParam() ? engine()->getSampleRate() / 4.0 : engine()->getSampleRate(); }
    static bool ticks(ovxModuleGui* panel, int n)
    {
        const int from = panel->pollCount();
        return runUntil([&] { return panel->pollCount() >= from + n; });
    }
};

// A G string 12 cents sharp, plucked and left to ring: once the module has settled the dial names
// G 2 and its needle stands within a cent of +12 (the module's accuracy), and the strobe drifts to
// the right.
TEST_P(ToolPanelTest, TunerNamesAPluckedStringAndItsCents)
{
    auto* panel = insert<utl_tuner_gui>("utl_tuner");
    ASSERT_NE(panel, nullptr);
    switchOn(panel);
    const double rate = hostRate();
    const double f = 195.9977 * std::pow(2.0, 12.0 / 1200.0);
    play(ovxTestSignals::pluckedString(f, 0.5, rate, static_cast<std::size_t>(1.6 * rate), 2u));
    // The needle takes a quarter of the reading a tick: 30 ticks bring it within a thousandth.
    ASSERT_TRUE(ticks(panel, 30));
    EXPECT_EQ(panel->lastNote(), 34);
    EXPECT_NEAR(panel->needleCents(), 12.0f, 1.0f);
    EXPECT_EQ(panel->shownName(), "G 3");
    // The name is printed at (w / 2 - 7, h - 16), over the needle's pivot: the dial's face leaves
    // that place plain, so the longest name ("G# 8") stands on the face alone.
    wxImage face;
    ASSERT_TRUE(face.LoadFile(OVX_SHIPPED_DATA_DIR "/skins/utl_tuner_dial.png", wxBITMAP_TYPE_PNG));
    const int w = face.GetWidth(), h = face.GetHeight();
    wxMemoryDC measure;
    wxBitmap scratch(1, 1);
    measure.SelectObject(scratch);
    ovxFontBunch fonts{wxString()};
    measure.SetFont(*fonts.getFont(14, false));
    const wxSize name = measure.GetTextExtent("G# 8");
    int darkest = 255;
    for (int y = h - 16; y < std::min(h - 2, h - 16 + name.GetHeight()); ++y)
        for (int x = w / 2 - 7; x < std::min(w - 3, w / 2 - 7 + name.GetWidth()); ++x)
            darkest = std::min(darkest, (face.GetRed(x, y) + face.GetGreen(x, y) + face.GetBlue(x, y)) / 3);
    EXPECT_GT(darkest, 150) << "ink under the note's name";
    // Sharp: the bars move right by half the cents a tick (the phase grows, wrapping back by the bar
    // pitch of 60 now and then). A busy machine may tick more than once before the test looks.
    const int from = panel->pollCount();
    const float before = panel->strobePhase();
    ASSERT_TRUE(ticks(panel, 1));
    const int polls = panel->pollCount() - from;
    const float off = std::fmod(panel->strobePhase() - before - 6.0f * static_cast<float>(polls), 60.0f);
    EXPECT_TRUE(std::fabs(off) < 1.0f || std::fabs(std::fabs(off) - 60.0f) < 1.0f)
        << off << " after " << polls << " ticks";
}

// A sine at a bin's centre shows one peak at that bin's frequency and at the level of its
// amplitude (8.656 ln(1024 a)); the analysis allocates nothing.
TEST_P(ToolPanelTest, AnalyserShowsASinesPeakAtItsFrequencyAndLevel)
{
    auto* panel = insert<utl_fanalyzer_gui>("utl_fanalyzer");
    ASSERT_NE(panel, nullptr);
    switchOn(panel);
    const double rate = hostRate();
    const double moduleRate = engine()->getSampleRate();
    // Bin 25 of the mix-down build's rate is bin 100 of the real-time one.
    const int bin = GetParam() ? 25 : 100;
    const double f = bin * moduleRate / 4096.0;
    const double a = 0.25;
    std::vector<double> sine(static_cast<std::size_t>(rate * 0.5));
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = a * std::sin(kTau * f * static_cast<double>(i) / rate);
    play(sine);
    {
        ovxAllocGuard guard;
        panel->analyse();
        EXPECT_EQ(guard.allocations(), 0u) << "the analysis allocated";
    }
    const std::vector<float>& shown = panel->shownCurve();
    const auto peak = std::max_element(shown.begin(), shown.end()) - shown.begin();
    EXPECT_EQ(peak, bin);
    // The oversampler passes the sine within a few hundredths of a dB.
    EXPECT_NEAR(shown[static_cast<std::size_t>(peak)], 8.656 * std::log(1024.0 * a), 0.3);
    // Far from the peak the window's sidelobes lie low.
    EXPECT_LT(shown[static_cast<std::size_t>(peak) + 40], shown[static_cast<std::size_t>(peak)] - 60.0f);
    // The graph's own analysis (after 1.5 s of ticks) draws the same curve at the bin's frequency.
    auto* graph = dynamic_cast<ovxGraph*>(panel->FindWindow(wxXmlResource::GetXRCID("IDS_GRAPH")));
    ASSERT_NE(graph, nullptr);
    const int analysed = panel->analyses();
    ASSERT_TRUE(runUntil([&] { return panel->analyses() > analysed; }));
    ASSERT_EQ(graph->curves[0].count, utl_fanalyzer_gui::kBins);
    EXPECT_NEAR(graph->sampleXValue(0, bin), f, 1.0);
    EXPECT_NEAR(graph->curves[0].samples[static_cast<std::size_t>(bin)], 8.656 * std::log(1024.0 * a), 0.3);
}

// Build mean left on: the mean of frames that are all the same is that frame. Half an hour of
// analyses at twenty a second over one steady spectrum (nothing plays meanwhile, so every analysis
// sees the same samples) shows every level within a hundredth of a dB of the single frame's, and
// the count is one a frame.
TEST_P(ToolPanelTest, AnalyserMeanOfASteadySpectrumStaysThatSpectrumForHalfAnHour)
{
    auto* panel = insert<utl_fanalyzer_gui>("utl_fanalyzer");
    ASSERT_NE(panel, nullptr);
    switchOn(panel);
    const double rate = hostRate();
    // Off a bin's centre, so that the window's skirts give levels all the way down.
    const double f = 1000.37;
    std::vector<double> sine(static_cast<std::size_t>(rate * 0.5));
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.25 * std::sin(kTau * f * static_cast<double>(i) / rate);
    play(sine);
    panel->analyse();
    const std::vector<float> single = panel->shownCurve();
    ovxPushButton* mean = panel->findControl<ovxPushButton>("IDS_BUILD_MEAN");
    ASSERT_NE(mean, nullptr);
    click(mean);
    ASSERT_TRUE(mean->isOn());
    const int from = panel->meanCount();
    constexpr int kFrames = 30 * 60 * 20;
    for (int n = 0; n < kFrames; ++n)
        panel->analyse();
    EXPECT_GE(panel->meanCount(), from + kFrames);
    const std::vector<float>& shown = panel->shownCurve();
    double worst = 0.0;
    int worstBin = 0, above = 0;
    for (int j = 0; j < utl_fanalyzer_gui::kBins; ++j)
    {
        above += single[static_cast<std::size_t>(j)] > utl_fanalyzer_gui::kFloorDb;
        const double off = std::fabs(shown[static_cast<std::size_t>(j)] - single[static_cast<std::size_t>(j)]);
        if (off > worst)
            worst = off, worstBin = j;
    }
    EXPECT_GT(above, utl_fanalyzer_gui::kBins / 2) << "the spectrum should spread over the level range";
    EXPECT_LT(worst, 0.01) << "bin " << worstBin << " at " << single[static_cast<std::size_t>(worstBin)] << " dB";
}

// A host that changes its rate while the analyser builds a mean: a 1 kHz sine averaged for a while
// at 44.1 kHz, then the session goes to 96 kHz and the same sine plays on. Under the new axis the
// shown curve peaks at 1 kHz (bin 42.7 of the real-time build, 10.7 of the mix-down one), and
// nothing stands where the old rate's frames had their peak (bin 92.9 or 23.2), which the new axis
// draws at 2.18 kHz, where nothing was ever played.
TEST_P(ToolPanelTest, AnalyserMeanStartsAgainWhenTheHostChangesItsRate)
{
    auto* panel = insert<utl_fanalyzer_gui>("utl_fanalyzer");
    ASSERT_NE(panel, nullptr);
    switchOn(panel);
    ovxPushButton* slow = panel->findControl<ovxPushButton>("IDS_SLOW");
    ASSERT_NE(slow, nullptr);
    if (slow->isOn())
        click(slow);
    const double f = 1000.0;
    auto playSine = [&] {
        const double rate = hostRate();
        std::vector<double> sine(static_cast<std::size_t>(rate * 0.3));
        for (std::size_t i = 0; i < sine.size(); ++i)
            sine[i] = 0.25 * std::sin(kTau * f * static_cast<double>(i) / rate);
        play(sine);
    };
    auto analyses = [&](int n) {
        const int from = panel->analyses();
        return runUntil([&] { return panel->analyses() >= from + n; });
    };
    auto peakBin = [&] {
        const std::vector<float>& shown = panel->shownCurve();
        return static_cast<int>(std::max_element(shown.begin(), shown.end()) - shown.begin());
    };
    playSine();
    ovxPushButton* mean = panel->findControl<ovxPushButton>("IDS_BUILD_MEAN");
    ASSERT_NE(mean, nullptr);
    click(mean);
    ASSERT_TRUE(mean->isOn());
    ASSERT_TRUE(analyses(12));
    const int oldBin = static_cast<int>(std::lround(f * 4096.0 / engine()->getSampleRate()));
    EXPECT_EQ(peakBin(), oldBin);
    engine()->setExternalSampleRate(96000.0f);
    ASSERT_DOUBLE_EQ(hostRate(), 96000.0);
    playSine();
    ASSERT_TRUE(analyses(3));
    const double moduleRate = engine()->getSampleRate();
    const int newBin = static_cast<int>(std::lround(f * 4096.0 / moduleRate));
    EXPECT_NEAR(peakBin(), newBin, 1);
    const std::vector<float>& shown = panel->shownCurve();
    EXPECT_LT(shown[static_cast<std::size_t>(oldBin)], shown[static_cast<std::size_t>(newBin)] - 40.0f)
        << "the old rate's peak is still drawn, at " << utl_fanalyzer_gui::drawnFrequency(oldBin, static_cast<float>(moduleRate))
        << " Hz";
    auto* graph = dynamic_cast<ovxGraph*>(panel->FindWindow(wxXmlResource::GetXRCID("IDS_GRAPH")));
    ASSERT_NE(graph, nullptr);
    EXPECT_NEAR(graph->sampleXValue(0, newBin), f, moduleRate / 4096.0);
}

// A snapshot held at 44.1 kHz of a 1 kHz sine, and the host then goes to 96 kHz: the held curve still
// peaks at 1 kHz under the new axis (not at the 2.18 kHz its old bin is drawn at there), at its level.
TEST_P(ToolPanelTest, AnalyserHeldCurveStaysAtItsFrequencyWhenTheHostChangesItsRate)
{
    auto* panel = insert<utl_fanalyzer_gui>("utl_fanalyzer");
    ASSERT_NE(panel, nullptr);
    switchOn(panel);
    const double f = 1000.0;
    const double rate = hostRate();
    std::vector<double> sine(static_cast<std::size_t>(rate * 0.3));
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.25 * std::sin(kTau * f * static_cast<double>(i) / rate);
    play(sine);
    const int from = panel->analyses();
    ASSERT_TRUE(runUntil([&] { return panel->analyses() > from; }));
    ovxPushButton* hold = panel->findControl<ovxPushButton>("IDS_HOLD1");
    ASSERT_NE(hold, nullptr);
    click(hold);
    ASSERT_TRUE(hold->isOn());
    auto* graph = dynamic_cast<ovxGraph*>(panel->FindWindow(wxXmlResource::GetXRCID("IDS_GRAPH")));
    ASSERT_NE(graph, nullptr);
    auto peakOf = [&](const ovxGraphCurve& curve) {
        return static_cast<int>(std::max_element(curve.samples.begin(), curve.samples.end()) - curve.samples.begin());
    };
    ASSERT_EQ(graph->curves[1].count, utl_fanalyzer_gui::kBins);
    const float heldPeak = graph->curves[1].samples[static_cast<std::size_t>(peakOf(graph->curves[1]))];
    const double oldRate = engine()->getSampleRate();
    engine()->setExternalSampleRate(96000.0f);
    const int after = panel->analyses();
    ASSERT_TRUE(runUntil([&] { return panel->analyses() > after; }));
    const double moduleRate = engine()->getSampleRate();
    ASSERT_EQ(graph->curves[1].count, utl_fanalyzer_gui::kBins);
    const int peak = peakOf(graph->curves[1]);
    EXPECT_NEAR(graph->sampleXValue(1, peak), f, moduleRate / 4096.0);
    // The new points lie 0.46 of an old bin apart (0.23 in the mix-down build's), so the one nearest
    // the old peak lies within a quarter of a bin of it, on the line towards a neighbour that the
    // window's main lobe puts up to about 20 dB lower: never above the held peak, a few dB below.
    const float level = graph->curves[1].samples[static_cast<std::size_t>(peak)];
    EXPECT_LE(level, heldPeak + 1e-3f);
    EXPECT_GT(level, heldPeak - 6.0f);
    // Nothing stands at 2.18 kHz, where the old curve's peak bin is drawn over the new axis.
    const int oldBin = static_cast<int>(std::lround(f * 4096.0 / oldRate));
    EXPECT_LT(graph->curves[1].samples[static_cast<std::size_t>(oldBin)], heldPeak - 40.0f);
}

// Learning on a signal whose peak is at -6 dB sets the gain to +6 dB without reporting it; the
// learn ends by itself and the button goes off. Moving the gain ends a learn at once.
TEST_P(ToolPanelTest, LevelLearnSetsTheGainFromAKnownPeak)
{
    for (const char* module : {"utl_levels", "utl_stereo_levels"})
    {
        SCOPED_TRACE(module);
        auto* panel = insert<utl_levels_gui>(module);
        ASSERT_NE(panel, nullptr);
        ovxPushButton* learn = startLearning(panel);
        ASSERT_TRUE(learn && panel->isLearning());
        const double rate = hostRate();
        const double peak = std::exp(-6.0 / 8.656);
        std::vector<double> sine(static_cast<std::size_t>(rate * 0.2));
        for (std::size_t i = 0; i < sine.size(); ++i)
            sine[i] = peak * std::sin(kTau * 250.0 * static_cast<double>(i) / rate);
        play(sine);
        ASSERT_TRUE(ticks(panel, 2));
        float gain = 0.0f;
        ASSERT_TRUE(panel->moduleCore()->getFloat(28, &gain));
        // The oversampled build sees the sine's true peak between the host's samples.
        EXPECT_NEAR(gain, 6.0f, 0.05f);
        EXPECT_NEAR(panel->control("IDS_LEVEL_ADJUST")->getValue(), gain, 1e-4f);
        if (wxStrcmp(module, "utl_stereo_levels") == 0)
        {
            float gain2 = 0.0f;
            ASSERT_TRUE(panel->moduleCore()->getFloat(229, &gain2));
            EXPECT_NEAR(gain2, 6.0f, 0.05f);
        }
        EXPECT_TRUE(runUntil([&] { return !panel->isLearning() && !learn->isOn(); }, 15000));
        // A new learn, ended by a hand on the gain.
        click(learn);
        ASSERT_TRUE(panel->isLearning());
        ovxControl* adjust = panel->control("IDS_LEVEL_ADJUST");
        adjust->setValue(-3.0f);
        wxScrollEvent scroll(wxEVT_SCROLL_THUMBTRACK, adjust->GetId(), -3);
        scroll.SetEventObject(adjust);
        adjust->GetEventHandler()->ProcessEvent(scroll);
        EXPECT_FALSE(panel->isLearning());
        EXPECT_FALSE(learn->isOn());
        ASSERT_TRUE(panel->moduleCore()->getFloat(28, &gain));
        EXPECT_FLOAT_EQ(gain, -3.0f);
        // The next module of the chain hears the signal unchanged.
        ASSERT_TRUE(panel->moduleCore()->setFloat(28, 0.0f));
    }
}

// Learn pressed before the player plays: while the input is silent (the engine's noise floor alone)
// the gain stays where it was, -3 dB, on both sides, instead of leaping to +32 dB and playing the
// first note 32 dB too loud; a guitar then played on the left alone (the right input silent, as a
// mono guitar in a stereo input) learns the left gain from its peak at -6 dB, and the stereo tool's
// right gain stays at -3 dB.
TEST_P(ToolPanelTest, LevelLearnOnSilenceKeepsTheGain)
{
    for (const char* module : {"utl_levels", "utl_stereo_levels"})
    {
        SCOPED_TRACE(module);
        const bool stereo = wxStrcmp(module, "utl_stereo_levels") == 0;
        auto* panel = insert<utl_levels_gui>(module);
        ASSERT_NE(panel, nullptr);
        Sn_miscCoreAccess* core = panel->moduleCore();
        ASSERT_TRUE(core->setFloat(28, -3.0f));
        if (stereo)
        {
            ASSERT_TRUE(core->setFloat(229, -3.0f));
        }
        ovxPushButton* learn = startLearning(panel);
        ASSERT_TRUE(learn && panel->isLearning());
        const double rate = hostRate();
        const std::vector<double> quiet(static_cast<std::size_t>(rate * 0.2), 0.0);
        play(quiet);
        ASSERT_TRUE(ticks(panel, 3));
        ASSERT_TRUE(panel->isLearning());
        float gain = 0.0f, gain2 = 0.0f;
        ASSERT_TRUE(core->getFloat(28, &gain));
        EXPECT_FLOAT_EQ(gain, -3.0f) << "a learn on silence moved the gain";
        EXPECT_NEAR(panel->control("IDS_LEVEL_ADJUST")->getValue(), -3.0f, 1e-4f);
        if (stereo)
        {
            ASSERT_TRUE(core->getFloat(229, &gain2));
            EXPECT_FLOAT_EQ(gain2, -3.0f) << "a learn on silence moved the right gain";
        }
        const double peak = std::exp(-6.0 / 8.656);
        std::vector<double> sine(static_cast<std::size_t>(rate * 0.2));
        for (std::size_t i = 0; i < sine.size(); ++i)
            sine[i] = peak * std::sin(kTau * 250.0 * static_cast<double>(i) / rate);
        play(sine, quiet);
        ASSERT_TRUE(ticks(panel, 2));
        ASSERT_TRUE(core->getFloat(28, &gain));
        EXPECT_NEAR(gain, 6.0f, 0.05f);
        if (stereo)
        {
            ASSERT_TRUE(core->getFloat(229, &gain2));
            EXPECT_FLOAT_EQ(gain2, -3.0f) << "the silent right side learned a gain";
            EXPECT_NEAR(panel->control("IDS_LEVEL_ADJUST2")->getValue(), -3.0f, 1e-4f);
        }
        click(learn);
        ASSERT_FALSE(panel->isLearning());
        ASSERT_TRUE(core->setFloat(28, 0.0f));
        if (stereo)
        {
            ASSERT_TRUE(core->setFloat(229, 0.0f));
        }
    }
}

// The step buttons move a string's note by one and show its name; at either end of the note table
// they stop.
TEST_P(ToolPanelTest, MultiTunerStepsStayWithinTheNoteTable)
{
    auto* panel = insert<utl_multi_tuner_gui>("utl_multi_tuner");
    ASSERT_NE(panel, nullptr);
    switchOn(panel);
    Sn_miscCoreAccess* core = panel->moduleCore();
    auto* up = panel->findControl<ovxPushButton>("IDS_UP_1");
    auto* down = panel->findControl<ovxPushButton>("IDS_DOWN_1");
    auto* say = panel->findControl<ovxStaticText>("IDS_SAY_1");
    ASSERT_TRUE(up && down && say);
    int note = 0;
    click(up);
    ASSERT_TRUE(core->getInt(212, &note));
    EXPECT_EQ(note, 20);
    wxString name;
    ASSERT_TRUE(core->getString(212, &name));
    EXPECT_EQ(say->label, name);
    EXPECT_EQ(panel->lastTouchedParameter(), 212);
    ASSERT_TRUE(core->setInt(212, 0));
    click(down);
    ASSERT_TRUE(core->getInt(212, &note));
    EXPECT_EQ(note, 0);
    ASSERT_TRUE(core->setInt(212, OVX_NO_NOTE));
    click(up);
    ASSERT_TRUE(core->getInt(212, &note));
    EXPECT_EQ(note, OVX_NO_NOTE);
    EXPECT_EQ(say->label, "-");
    // Another string's buttons leave string 1 alone.
    click(panel->findControl<ovxPushButton>("IDS_DOWN_6"));
    ASSERT_TRUE(core->getInt(222, &note));
    EXPECT_EQ(note, 42);
    ASSERT_TRUE(core->getInt(212, &note));
    EXPECT_EQ(note, OVX_NO_NOTE);
}

// A panel that is not shown polls nothing; shown again, it polls again.
TEST_P(ToolPanelTest, HiddenToolPanelsPollNothing)
{
    auto* panel = insert<utl_fanalyzer_gui>("utl_fanalyzer");
    ASSERT_NE(panel, nullptr);
    switchOn(panel);
    ASSERT_TRUE(ticks(panel, 2));
    panel->Hide();
    flush();
    wxMilliSleep(200);
    flush();
    const int polled = panel->pollCount();
    wxMilliSleep(300);
    flush();
    EXPECT_EQ(panel->pollCount(), polled);
    panel->Show();
    EXPECT_TRUE(ticks(panel, 2));
}

// Each tube panel tints its own face by its draw: the brightest draw gives a brighter face than a
// neutral one, the darkest a darker one.
TEST_P(ToolPanelTest, TubePanelsTintTheirOwnFaces)
{
    int next = 0;
    const std::pair<int, int> draws[] = {{0, 0}, {99, 127}, {50, 50}};
    utl_tube_gui::setTintSource([&](const void*) { return draws[std::min(next++, 2)]; });
    auto* bright = insert<utl_tube_gui>("utl_tube");
    auto* dark = insert<utl_tube_gui>("utl_tube");
    auto* neutral = insert<utl_tube_gui>("utl_tube");
    utl_tube_gui::setTintSource({});
    ASSERT_TRUE(bright && dark && neutral);
    EXPECT_FLOAT_EQ(neutral->tint().brightness, 1.0f);
    EXPECT_FLOAT_EQ(neutral->tint().hue, 0.0f);
    EXPECT_FLOAT_EQ(bright->tint().brightness, 1.1f);
    EXPECT_FLOAT_EQ(dark->tint().brightness, 0.902f);
    auto meanLevel = [](ovxModulePanel* panel) {
        ovxBitmapPtr face = panel->background();
        double sum = 0.0;
        for (int y = 0; y < face->GetHeight(); y += 4)
            for (int x = 0; x < face->GetWidth(); x += 4)
            {
                unsigned char r, g, b, a;
                face->getPixel(x, y, r, g, b, a);
                sum += r + g + b;
            }
        return sum;
    };
    EXPECT_GT(meanLevel(bright), meanLevel(neutral) * 1.05);
    EXPECT_LT(meanLevel(dark), meanLevel(neutral) * 0.95);
}

// The tone-stack key opens the editor on the module's record; the circuit chosen there is the
// module's once the editor is done, the module is prepared again, and the knobs keep their places.
TEST_P(ToolPanelTest, ToneStackKeyOpensTheEditorAndTheModuleTakesTheCircuit)
{
    auto* panel = insert<utl_tonestack_gui>("utl_tonestack");
    ASSERT_NE(panel, nullptr);
    switchOn(panel);
    Sn_miscCoreAccess* module = panel->moduleCore();
    ovxcTonestackRecord* record = nullptr;
    if (auto* m = dynamic_cast<utl_tonestack<float, 0>*>(module))
        record = m->toneStackRecord();
    if (auto* m = dynamic_cast<utl_tonestack<double, 1>*>(module))
        record = m->toneStackRecord();
    ASSERT_NE(record, nullptr);
    const std::int32_t before = record->typeId;
    ASSERT_TRUE(module->setFloat(1, 7.0f));
    panel->setLastTouchedParameter(-1);
    ModalDriver driver([&](wxDialog* shown) {
        auto* editor = as<TweakModuleTonestack>(shown);
        if (!editor)
        {
            shown->EndModal(wxID_CANCEL);
            return;
        }
        const int selected = editor->modelChoice->GetSelection();
        editor->modelChoice->SetSelection(selected == 0 ? 1 : 0);
        wxCommandEvent done(wxEVT_BUTTON, TweakModuleTonestack::kDoneId);
        editor->OnDoneClick(done);
    });
    click(panel->findControl<ovxPushButton>("IDS_TONESTACK"));
    EXPECT_EQ(driver.handled, 1);
    EXPECT_NE(record->typeId, before);
    EXPECT_TRUE(module->isPrepared());
    EXPECT_TRUE(module->isActive());
    EXPECT_EQ(panel->lastTouchedParameter(), -1) << "the key sets no parameter";
    float bass = 0.0f;
    ASSERT_TRUE(module->getFloat(1, &bass));
    EXPECT_FLOAT_EQ(bass, 7.0f);
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolPanelTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "quality" : "realtime"; });
}   // namespace
