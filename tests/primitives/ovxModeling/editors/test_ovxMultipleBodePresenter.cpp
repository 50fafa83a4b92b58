// The Bode comparison window: its controls and the settings it keeps for the run, the simulator
// exports it reads (garbage included), the response it computes of filters with a closed-form
// answer, its display modes and correcting filters, the code texts against worked examples, the
// probe logger's comparison mode, and its picture.

#include "tweakEditorTestSupport.h"

#include "ovxBodeFlogger.h"
#include "ovxCommaLocale.h"
#include "ovxGoldenImage.h"
#include "ovxGraph.h"
#include "ovxMultipleBodePresenter.h"
#include "ovxSkinText.h"
#include "ovxSpiceExport.h"
#include "ovxSlider.h"

#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <complex>
#include <limits>
#include <sstream>
#include <vector>

namespace
{
using Presenter = ovxMultipleBodePresenter;
constexpr double kPi = 3.14159265358979323846;
// One bin is 44100 / 8192 = 5.383 Hz wide. The bin numbers and step limits expected further down
// rest on this rate and length together, so changing either one moves them.
constexpr float kRate = 44100.0f;
// A power of two, so a probe of this length is used whole and gives kLength / 2 = 4096 drawn bins.
// Other lengths are cut down to a power of two.
constexpr int kLength = 8192;

// A biquad {b0, b1, b2, a1, a2} (a0 = 1): its impulse response and its response in closed form.
struct Biquad
{
    // Already divided by a0. The feedback pair keeps its sign from the denominator, so the
    // recurrence subtracts a1 and a2 while the closed form adds them.
    double b0, b1, b2, a1, a2;
    std::vector<double> impulseResponse(int n) const
    {
        // Runs the difference equation on a single 1 followed by zeros, starting from rest. The
        // result is what a probe behind such a filter would record when the reference is an
        // impulse.
        std::vector<double> y(n);
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (int i = 0; i < n; ++i)
        {
            const double x = i == 0 ? 1.0 : 0.0;
            y[i] = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // The comma operator works from left to right, so the older value is saved before the
            // newer one replaces it. Swapping x1 = x and x2 = x1 would lose one sample of delay.
            x2 = x1, x1 = x, y2 = y1, y1 = y[i];
        }
        return y;
    }
    std::complex<double> response(double hz) const
    {
        // z1 is a delay of one sample at this frequency: a point on the unit circle turned back by
        // 2 pi hz / rate. At 11025 Hz, a quarter of the rate, z1 is -i and z2 is -1.
        const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / kRate), z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
    }
};
// The textbook low pass and peaking equaliser of the bilinear transform.
Biquad lowPass(double f0, double q)
{
    // Dividing by a0 gives the normalised form Biquad expects. The gain at DC is 1 for any f0 and
    // q, as the numerator sums to 2 (1 - cos w) / a0 and so does the denominator.
    const double w = 2 * kPi * f0 / kRate, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
    return {(1 - std::cos(w)) / 2 / a0, (1 - std::cos(w)) / a0, (1 - std::cos(w)) / 2 / a0, -2 * std::cos(w) / a0,
            (1 - alpha) / a0};
}
Biquad peaking(double f0, double q, double db)
{
    // A is the square root of the peak gain, hence 40 and not 20. At f0 the response is alpha A
    // over alpha / A, which is A squared: for 9 dB, A is 1.679 and the gain 2.818.
    const double A = std::pow(10.0, db / 40), w = 2 * kPi * f0 / kRate, alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha / A;
    return {(1 + alpha * A) / a0, -2 * std::cos(w) / a0, (1 - alpha * A) / a0, -2 * std::cos(w) / a0,
            (1 - alpha / A) / a0};
}
std::vector<double> impulse(int n)
{
    // Needs n of at least 1, because the first sample is written unconditionally. The spectrum of
    // the result is 1 in every bin, so as a reference it leaves the probe's own level and phase
    // unchanged.
    std::vector<double> d(n, 0.0);
    d[0] = 1.0;
    return d;
}
float binFrequency(int k)
{
    // The centre of bin k, computed in float: bin 1 is 5.383 Hz and bin 186 is 1001.3 Hz. It holds
    // only for probes of kLength samples at kRate.
    return static_cast<float>(k) * kRate / static_cast<float>(kLength);
}

// The Bode settings are globals that outlive a window, so the fixture resets them on both sides of
// a test. Tests reach straight into the window's controls, probes and graph, and either press its
// update button or call computeBodeDisplay themselves.
class BodePresenterTest : public TweakEditorTest
{
protected:
    void SetUp() override
    {
        TweakEditorTest::SetUp();
        // Comes after the base set-up and before any window is built, since a window takes its
        // starting values from these settings.
        ovxResetBodeSettings();
    }
    void TearDown() override
    {
        // Keeps the modes, filters and table entries a test leaves behind from reaching whichever
        // test runs next in the same process.
        ovxResetBodeSettings();
        TweakEditorTest::TearDown();
    }
    // A window as the probe logger builds it.
    std::unique_ptr<Presenter> window()
    {
        return std::make_unique<Presenter>(editor(), 10000, "ovxMultipleBodePresenter", wxDefaultPosition,
                                           wxSize(400, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    }
    // A window holding the reference (an impulse) and probe 1, both chosen.
    std::unique_ptr<Presenter> comparing(const std::vector<double>& probe)
    {
        auto w = window();
        // Same length as the probe, so neither one shortens the transform of the other.
        const std::vector<double> reference = impulse(static_cast<int>(probe.size()));
        w->addProbe(reference.data(), static_cast<int>(reference.size()), kRate, "Reference", "Hz", kRate / 2);
        w->addProbe(probe.data(), static_cast<int>(probe.size()), kRate, "Probe at line: 895", "Hz", kRate / 2);
        // The selections are set after both probes are in the lists, because an index can only be
        // chosen once its entry exists. Nothing is computed here; the caller starts the update.
        w->m_referenceChoice->SetSelection(0);
        w->m_probe1Choice->SetSelection(1);
        return w;
    }
    // Setting a radio box from code raises no event in wxWidgets, so the event a click would raise
    // is built and sent by hand. Without it the window's mode handler would not run and only the
    // button would look changed.
    static void selectMode(Presenter& w, int mode)
    {
        w.m_displayModeRadio->SetSelection(mode);
        wxCommandEvent event(wxEVT_RADIOBOX, Presenter::kDisplayModeId);
        event.SetEventObject(w.m_displayModeRadio);
        event.SetInt(mode);
        // A command event travels up from the control to its parents, so it reaches the handler
        // wherever in the window it is bound.
        w.m_displayModeRadio->ProcessWindowEvent(event);
    }
    // A reference into the live graph, which the next computation overwrites. Tests that compare
    // before and after take a copy of the curve or of its samples.
    static const ovxGraphCurve& curve(Presenter& w, int i) { return w.m_graph->curves[i]; }
    // A simulator export in the file name, of the given text.
    wxString exportFile(const wxString& name, const std::string& text)
    {
        writeFile("spice/" + name, text);
        return file("spice/" + name);
    }
    // Data lines "f<TAB>(m dB,p°)" for count points from f0 in steps.
    static std::string dataLines(int count, double f0, double step, double db)
    {
        std::ostringstream out;
        // \xB0 is the degree sign as one Latin-1 byte, and the escape ends there because a bracket
        // is no hex digit. The stream writes six significant digits, so a frequency that needs
        // more would be rounded in the file.
        for (int i = 0; i < count; ++i)
            out << f0 + i * step << "\t(" << db << "dB,-" << i * 0.1 << "\xB0)\n";
        return out.str();
    }
};

TEST_F(BodePresenterTest, TheFirstWindowOfARunStartsFromTheInitialSettings)
{
    auto w = window();
    EXPECT_EQ(w->GetTitle(), "ovxMultipleBodePresenter");
    EXPECT_FALSE(w->m_smoothCheck->GetValue());
    EXPECT_EQ(w->m_displayModeRadio->GetSelection(), 0);
    // IsThisEnabled asks for the notebook's own state and ignores its parents, so the answer does
    // not depend on whether the window is shown.
    EXPECT_FALSE(w->m_designNotebook->IsThisEnabled());
    EXPECT_EQ(w->m_designNotebook->GetPageCount(), 5u);
    EXPECT_EQ(w->m_designNotebook->GetPageText(3), "One-shot C++ code...");
    for (wxChoice* kinds : {w->m_filter1TypeChoice, w->m_filter2TypeChoice, w->m_filter3TypeChoice})
        EXPECT_EQ(kinds->GetStringSelection(), "Select filter...");
    // Entry 0 is the prompt and stands for no filter, so the list index doubles as the kind
    // number: filters 1 and 3 offer kinds 1 to 4, filter 2 offers 1 to 6.
    EXPECT_EQ(w->m_filter1TypeChoice->GetCount(), 5u);
    EXPECT_EQ(w->m_filter2TypeChoice->GetCount(), 7u);
    EXPECT_EQ(w->m_filter2TypeChoice->GetString(6), "Lowpass (2nd order)");
    EXPECT_EQ(w->m_filter3TypeChoice->GetCount(), 5u);
    // One row per slider with its first value, its limits and its format. Filter 2 differs from
    // the other two: its coarse gain reaches 20 dB instead of 18.
    const struct
    {
        ovxSlider* slider;
        float value, low, high;
        const char* format;
    } sliders[] = {
        {w->m_filter1FreqSlider, 1000, 5, 20000, "%.02fHz"},  {w->m_filter2FreqSlider, 1000, 5, 20000, "%.02fHz"},
        {w->m_filter3FreqSlider, 1000, 5, 20000, "%.02fHz"},  {w->m_filter2QSlider, 0.7f, 0.01f, 10, "%.02f"},
        {w->m_filter1CoarseDbSlider, 0, -32, 18, "%.02fdB"},  {w->m_filter2CoarseDbSlider, 0, -32, 20, "%.02fdB"},
        {w->m_filter3CoarseDbSlider, 0, -32, 18, "%.02fdB"},  {w->m_filter1FineDbSlider, 0, -12, 12, "%.02fdB"},
        {w->m_coarseGainSlider, 0, -40, 6, "%.02f"},          {w->m_fineGainSlider, 0, -16, 0, "%.02fdB"},
    };
    for (const auto& s : sliders)
    {
        // The initial value has to be read first, since the limits are then found by overwriting
        // it: a value far beyond each end must come back as that end.
        EXPECT_FLOAT_EQ(s.slider->getValue(), s.value) << s.slider->GetId();
        s.slider->setValue(1e9f);
        EXPECT_FLOAT_EQ(s.slider->getValue(), s.high) << s.slider->GetId();
        s.slider->setValue(-1e9f);
        EXPECT_FLOAT_EQ(s.slider->getValue(), s.low) << s.slider->GetId();
    }
    EXPECT_EQ(w->m_filter1FreqSlider->fLog, 6.0f);
    EXPECT_EQ(w->m_coarseGainSlider->fLog, -1.0f);
    EXPECT_EQ(w->m_graph->GetSize(), wxSize(800, 400));
    EXPECT_GE(w->GetSize().GetWidth(), 800) << "the window grows to hold the plot";
    EXPECT_EQ(w->m_referenceChoice->GetCount(), 0u);
    EXPECT_EQ(w->m_probe2Choice->GetCount(), 0u);
}

// The order of modes enters the design mode twice and leaves it once for each of the other two, so
// both the enabling and the disabling are exercised. The mode itself is saved at once, unlike the
// slider and filter settings, which wait for an update.
TEST_F(BodePresenterTest, TheFilterDesignModeAloneEnablesTheNotebookAtOnceWithoutARedraw)
{
    auto w = comparing(impulse(kLength));
    for (int mode : {2, 0, 2, 1})
    {
        selectMode(*w, mode);
        EXPECT_EQ(w->m_designNotebook->IsThisEnabled(), mode == 2) << mode;
        EXPECT_EQ(g_bodeDisplayMode, mode);
        EXPECT_FALSE(curve(*w, 0).enabled && curve(*w, 0).count > 0) << "nothing is drawn before an update";
    }
    w->m_filter1TypeChoice->SetSelection(1);
    w->m_filter1FreqSlider->setValue(300.0f);
    // Neither the filter list nor the slider redraws by itself, so the curve has had no samples so
    // far.
    EXPECT_EQ(curve(*w, 0).count, 0) << "a slider takes effect at the next update";
}

TEST_F(BodePresenterTest, AnUpdatesSettingsOpenTheNextWindowOfTheRun)
{
    {
        auto w = comparing(impulse(kLength));
        w->m_smoothCheck->SetValue(true);
        selectMode(*w, 2);
        w->m_filter1TypeChoice->SetSelection(3);
        w->m_filter2TypeChoice->SetSelection(5);
        w->m_filter1FreqSlider->setValue(250.0f);
        w->m_filter2QSlider->setValue(2.5f);
        // 19 dB is legal for filter 2 alone; a mix-up with the 18 dB limit of its neighbours would
        // show as a clamped value in the next window.
        w->m_filter2CoarseDbSlider->setValue(19.0f);
        w->m_fineGainSlider->setValue(-3.0f);
        w->m_filter1IntegrateCheck->SetValue(true);
        // The update is the step that writes the controls into the run's settings. The first
        // window is destroyed at the end of this block, so what the next one shows can only come
        // from there.
        press(*w, Presenter::kUpdateId);
    }
    auto next = comparing(impulse(kLength));
    EXPECT_TRUE(next->m_smoothCheck->GetValue());
    EXPECT_EQ(next->m_displayModeRadio->GetSelection(), 2);
    EXPECT_TRUE(next->m_designNotebook->IsThisEnabled());
    EXPECT_EQ(next->m_filter1TypeChoice->GetSelection(), 3);
    EXPECT_EQ(next->m_filter2TypeChoice->GetSelection(), 5);
    EXPECT_FLOAT_EQ(next->m_filter1FreqSlider->getValue(), 250.0f);
    EXPECT_FLOAT_EQ(next->m_filter2QSlider->getValue(), 2.5f);
    EXPECT_FLOAT_EQ(next->m_filter2CoarseDbSlider->getValue(), 19.0f);
    EXPECT_FLOAT_EQ(next->m_fineGainSlider->getValue(), -3.0f);
    EXPECT_FALSE(next->m_filter1IntegrateCheck->GetValue()) << "Integrate! starts unchecked in every window";
    EXPECT_EQ(next->m_probe1Choice->GetSelection(), 1) << "the probe selections follow as far as the lists reach";

    // Resetting affects windows built afterwards, so a fresh one is made to see the initial values
    // again.
    ovxResetBodeSettings();
    auto fresh = window();
    EXPECT_EQ(fresh->m_filter1TypeChoice->GetSelection(), 0);
    EXPECT_FLOAT_EQ(fresh->m_filter2QSlider->getValue(), 0.7f);
}

// After the modal loop ends the window object still exists, which lets the test look at what was
// released: the program probes are gone, while the one simulator curve stays until the object is
// destroyed.
TEST_F(BodePresenterTest, TheCloseBoxOrEscapeEndsWithZeroAndReleasesTheProgramProbes)
{
    for (Closing how : {Closing::CloseBox, Closing::Escape})
    {
        auto w = comparing(impulse(64));
        w->loadSpiceFile(exportFile("stage.txt", "Freq.\tV(out)\n" + dataLines(10, 10, 10, -3)));
        const int result = runModal<Presenter>(*w, [how](Presenter& p) { close(p, how, 0); });
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(w->m_probes.empty());
        EXPECT_EQ(w->m_spiceProbes.size(), 1u) << "the simulator curves go with the window";
        press(*w, Presenter::kUpdateId);  // no probe left: nothing to compute, nothing to crash
    }
}

TEST_F(BodePresenterTest, ProbesAreCopiesAndFloatSamplesBecomeDoubles)
{
    auto w = window();
    {
        std::vector<float> samples = {0.25f, -0.5f, 1e-3f};
        // Hands over float samples, which the window has to widen, since its probes hold doubles.
        w->addProbe(samples.data(), 3, 48000.0f, "Probe at line: 12 (grid)", "Hz", 24000.0f);
        // Overwrites the caller's buffer after the call, so a probe that had kept the pointer
        // would now read 99.
        samples.assign(3, 99.0f);
    }
    ASSERT_EQ(w->m_probes.size(), 1u);
    const auto& probe = *w->m_probes[0];
    EXPECT_EQ(probe.values.capacity, 3);
    EXPECT_EQ(probe.values[0], 0.25);
    EXPECT_EQ(probe.values[1], -0.5);
    // 0.25 and -0.5 are exact in both types but 1e-3 is not. The expected value is therefore the
    // widened float, not the double literal 1e-3.
    EXPECT_EQ(probe.values[2], static_cast<double>(1e-3f));
    EXPECT_EQ(probe.name, "Probe at line: 12 (grid)");
    EXPECT_EQ(probe.unit, "Hz");
    EXPECT_EQ(probe.maxFrequency, 24000.0f);
    EXPECT_EQ(w->m_sampleRate, 48000.0f);
    EXPECT_EQ(w->m_probeLength, 3);
    EXPECT_EQ(w->m_referenceChoice->GetString(0), "Probe at line: 12 (grid)");
    // The saved selections are 0 after a reset, so the very first probe becomes both the reference
    // and probe 1 without any choice by the user.
    EXPECT_EQ(w->m_referenceChoice->GetSelection(), 0);
    EXPECT_EQ(w->m_probe1Choice->GetSelection(), 0);
}

// ---- the simulator export as the window takes it ----

TEST_F(BodePresenterTest, ExportsBecomeOneNamedCurvePerStep)
{
    auto w = window();
    // 300 points from 10 Hz in steps of 10, so the last lies at 10 + 299 * 10 = 3000 Hz. The curve
    // takes the file's name without folder and extension, and the column header is not reported as
    // a skipped line.
    w->loadSpiceFile(exportFile("amp_test.txt", "Freq.\tV(out)\n" + dataLines(300, 10, 10, -6)));
    ASSERT_EQ(w->m_spiceProbes.size(), 1u);
    EXPECT_EQ(w->m_spiceProbes[0]->name, "amp_test");
    EXPECT_EQ(w->m_spiceProbes[0]->count, 300);
    EXPECT_EQ(w->m_spiceProbes[0]->frequencies[299], 3000.0);
    EXPECT_EQ(w->m_spiceProbes[0]->magnitudesDb[5], -6.0);

    std::string steps = "Freq.\tV(out)\n";
    for (int run = 1; run <= 3; ++run)
        steps += "Step Information: Rload=" + std::to_string(run * 4) + "  (Run: " + std::to_string(run) + "/3)\n" +
                 dataLines(20, 10, 10, -run);
    // A blank line inside a step starts a second curve of the same name.
    steps += "\n" + dataLines(5, 500, 10, -4);
    // Loading adds to the curves already there: one from the first file, three steps, and the
    // piece after the blank line make five. That last piece keeps the step name in force,
    // Rload=12.
    w->loadSpiceFile(exportFile("steps.txt", steps));
    ASSERT_EQ(w->m_spiceProbes.size(), 5u);
    const char* names[] = {"amp_test", "steps (Rload=4)", "steps (Rload=8)", "steps (Rload=12)", "steps (Rload=12)"};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(w->m_spiceProbes[i]->name, names[i]);
        EXPECT_EQ(w->m_probe2Choice->GetString(i), names[i]);
    }
    EXPECT_EQ(w->m_probe2Choice->GetSelection(), 0) << "the saved selection";
    EXPECT_EQ(boxes().count(), 0u) << "clean files say nothing";
}

TEST_F(BodePresenterTest, AStepOfMoreThanTwoThousandPointsKeepsThemAll)
{
    auto w = window();
    // No header and no step line: plain data must be enough to open a curve. The last of the 5000
    // points is at 1 + 4999 * 4 = 19997 Hz, which the writer's six digits still hold exactly.
    w->loadSpiceFile(exportFile("long.txt", dataLines(5000, 1, 4, -1)));
    ASSERT_EQ(w->m_spiceProbes.size(), 1u);
    EXPECT_EQ(w->m_spiceProbes[0]->count, 5000);
    EXPECT_EQ(w->m_spiceProbes[0]->frequencies[4999], 1.0 + 4999 * 4);
}

// Each export that yields a skipped line or no curve must give exactly one error box and leave the
// window usable. The last part checks the limit on file size separately.
TEST_F(BodePresenterTest, GarbageOpensAnEmptyViewWithAMessage)
{
    // A fixed sequence, so a failure can be repeated. The multiplier is odd, so every byte value
    // from 0 to 255 turns up, 16 times each in 4096 bytes, including zero bytes and line ends.
    std::string garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919 + 13) % 256);
    // The huge.txt row mixes good and bad: a level of 1e300 dB and one that is not a number are
    // dropped, and the -3 dB line still makes a curve. The cartesian row has number pairs but not
    // in the bracketed dB form, so both lines are skipped.
    const struct
    {
        const char* name;
        std::string text;
        size_t curves;
        const char* message;
    } cases[] = {
        {"garbage.bin", garbage, 0, "No simulator curve could be read from garbage.bin"},
        {"empty.txt", "", 0, "No simulator curve could be read from empty.txt (0 lines skipped)."},
        {"cartesian.txt", "1e3\t1.5,2.5\n2e3\t1.2,2.1\n", 0, "(2 lines skipped)"},
        {"huge.txt", "100\t(1e300dB,0\xB0)\n200\t(nan dB,0\xB0)\n300\t(-3dB,0\xB0)\n", 1,
         "2 lines of huge.txt could not be read and were skipped."},
    };
    for (const auto& c : cases)
    {
        // Boxes and settings are cleared for each case, so the count of one box below belongs to
        // this file alone.
        boxes().clear();
        ovxResetBodeSettings();
        auto w = comparing(impulse(1024));
        w->loadSpiceFile(exportFile(c.name, c.text));
        EXPECT_EQ(w->m_spiceProbes.size(), c.curves) << c.name;
        ASSERT_EQ(boxes().count(), 1u) << c.name;
        EXPECT_NE(boxes().boxes()[0].text.find(c.message), std::string::npos) << boxes().boxes()[0].text;
        // Only the icon bits are compared here, so other flags may be set as well.
        EXPECT_EQ(boxes().boxes()[0].flags & wxICON_ERROR, wxICON_ERROR);
        // The window still opens and plots its program probes.
        const int result = runModal<Presenter>(*w, [&c](Presenter& p) {
            press(p, Presenter::kUpdateId);
            // The 1024-sample probes give 1024 / 2 = 512 bins, whatever happened to the export.
            EXPECT_EQ(p.m_graph->curves[0].count, 512);
            EXPECT_EQ(p.m_graph->curves[2].enabled, c.curves > 0) << "the simulator curve, when one was read";
            p.Close();
        });
        EXPECT_EQ(result, 0);
    }
    boxes().clear();
    auto w = window();
    w->loadSpiceFile(file("spice/no such file.txt"));
    EXPECT_TRUE(w->m_spiceProbes.empty());
    EXPECT_EQ(boxes().count(), 1u) << "a file that cannot be read says so";

    // Larger than any simulator export: refused unread, and said so.
    boxes().clear();
    // Starts as a readable one-line export. If the size check failed to stop it, a curve would
    // appear, so the empty list below shows that the content was not used.
    const wxString huge = exportFile("huge_export.txt", "100\t(-3dB,0\xB0)\n");
    {
        wxFile grow(huge, wxFile::read_write);
        // Seeking to the limit and writing one byte there makes the file exactly one byte too
        // large, without having to write the megabytes between. The inner block closes the file
        // before the window opens it.
        grow.Seek(static_cast<wxFileOffset>(kSpiceExportLargestBytes));
        grow.Write("\n", 1);
    }
    w->loadSpiceFile(huge);
    EXPECT_TRUE(w->m_spiceProbes.empty());
    ASSERT_EQ(boxes().count(), 1u);
    EXPECT_EQ(boxes().boxes()[0].text, "huge_export.txt is larger than 64 MiB and was not read: no simulator export is that large.");
    EXPECT_EQ(boxes().boxes()[0].flags, wxOK | wxICON_ERROR);
}

// ---- the display computation ----

TEST_F(BodePresenterTest, AFilterOfClosedFormResponseWithinATenthOfADecibelAndADegree)
{
    // The one-pole row is y = 0.1 x + 0.9 y1, whose gain at DC is 0.1 / (1 - 0.9) = 1. The others
    // add a resonance, a steep phase turn and a boost.
    const struct
    {
        const char* name;
        Biquad filter;
    } cases[] = {
        {"one pole", {0.1, 0.0, 0.0, -0.9, 0.0}},
        {"low pass 1 kHz Q 0.707", lowPass(1000, 0.707)},
        {"low pass 5 kHz Q 2", lowPass(5000, 2.0)},
        {"peaking 800 Hz +9 dB", peaking(800, 1.5, 9.0)},
    };
    for (const auto& c : cases)
    {
        // The probe is the filter's impulse response and the reference a plain impulse, so probe
        // over reference is the filter's own response and can be held against the closed form.
        auto w = comparing(c.filter.impulseResponse(kLength));
        w->computeBodeDisplay();
        const ovxGraphCurve& level = curve(*w, 0);
        const ovxGraphCurve& phase = curve(*w, 1);
        ASSERT_EQ(level.count, kLength / 2) << c.name;
        // std::arg jumps by a whole turn where the phase passes pi, so the true phase is summed
        // from the steps between neighbouring bins.
        double unwrapped = 0.0, previousArg = 0.0;
        double worstDb = 0.0, worstDegrees = 0.0;
        for (int k = 1; k < kLength / 2; ++k)
        {
            const std::complex<double> h = c.filter.response(binFrequency(k));
            // The true phase, continuous from 0 at DC.
            double step = std::arg(h) - previousArg;
            // Takes out whole turns to leave the shortest step. From -3.1 to 3.1 the raw step is
            // 6.2, one turn is removed, and -0.083 remains.
            step -= 2 * kPi * std::round(step / (2 * kPi));
            unwrapped += step;
            previousArg = std::arg(h);
            // The test for the audible band comes after the unwrapping on purpose: the running
            // phase needs each bin from 1 upward, though only bins 4 to 3715 are judged.
            if (binFrequency(k) < 20.0f || binFrequency(k) > 20000.0f)
                continue;
            // Levels are 8.656 times the natural logarithm, by which halving a signal reads -6.000
            // dB. Expected values have to use the same factor as the display.
            worstDb = std::max(worstDb, std::fabs(level.samples[k] - 8.656 * std::log(std::abs(h))));
            // The phase curve is in radians and is converted here, so the limit below is one
            // degree.
            worstDegrees = std::max(worstDegrees, std::fabs(phase.samples[k] - unwrapped) * 180.0 / kPi);
        }
        EXPECT_LT(worstDb, 0.1) << c.name;
        EXPECT_LT(worstDegrees, 1.0) << c.name;
        EXPECT_EQ(level.side, 0);
        EXPECT_EQ(phase.side, 1);
        EXPECT_EQ(phase.colour, wxColour(170, 50, 50));
    }
}

TEST_F(BodePresenterTest, AProbeAgainstItselfIsFlatAndTheAxesAreSetUp)
{
    auto w = comparing(lowPass(2000, 0.7).impulseResponse(kLength));
    // Entry 0 is the reference, so the impulse is compared with itself and the low pass handed to
    // the helper plays no part in the curves.
    w->m_probe1Choice->SetSelection(0);
    w->computeBodeDisplay();
    const ovxGraph& g = *w->m_graph;
    for (int k = 0; k < kLength / 2; ++k)
    {
        // Compared without tolerance: equal spectra must cancel to exactly 0, in level as in
        // phase, rather than leave rounding noise.
        ASSERT_EQ(g.curves[0].samples[k], 0.0f) << k;
        ASSERT_EQ(g.curves[1].samples[k], 0.0f) << k;
    }
    EXPECT_EQ(g.xLimitMin, 10.0f);
    EXPECT_EQ(g.xLimitMax, 30000.0f);
    EXPECT_EQ(g.xMax[0], 22050.0f);
    EXPECT_EQ(g.xMax[1], 22050.0f);
    EXPECT_EQ(g.alinearityX[0], 8.0f);
    EXPECT_EQ(g.unitY[0], "dB");
    EXPECT_EQ(g.unitY[1], "Radians");
    EXPECT_EQ(g.unitX[0], "Hz");
    EXPECT_TRUE(g.useAxisColour[1]);
    EXPECT_EQ(g.axisColour[1], wxColour(160, 80, 80));
    EXPECT_FLOAT_EQ(g.yMin[0], -1.0f) << "a flat curve is widened to one unit each way";
    EXPECT_FLOAT_EQ(g.yMax[0], 1.0f);
    EXPECT_FALSE(g.curves[2].enabled) << "no simulator curve";
    // Computing the display also saves the three selections. The simulator list is empty, so its
    // selection is stored as -1, the value wxWidgets uses for no selection.
    EXPECT_EQ(g_bodeReferenceSelection, 0);
    EXPECT_EQ(g_bodeProbe1Selection, 0);
    EXPECT_EQ(g_bodeProbe2Selection, -1);
}

TEST_F(BodePresenterTest, SmoothingAveragesAWindowThatWidensWithTheBin)
{
    // A probe with a ragged spectrum: white noise of a fixed seed.
    std::vector<double> noise(kLength);
    unsigned seed = 12345;
    // The seed wraps modulo 2 to the 32nd, which is well defined for unsigned. Its upper 24 bits
    // divided by 2 to the 24th give 0 up to just below 1, and the subtraction centres the noise on
    // 0.
    for (double& v : noise)
        v = ((seed = seed * 1664525u + 1013904223u) >> 8) / double(1 << 24) - 0.5;
    auto w = comparing(noise);
    w->computeBodeDisplay();
    // Must be a copy, because the smoothed run writes into the same curve.
    const std::vector<float> raw = curve(*w, 0).samples;
    w->m_smoothCheck->SetValue(true);
    w->computeBodeDisplay();
    const std::vector<float>& smooth = curve(*w, 0).samples;
    auto mean = [&](int from, int to) {
        // Summed in float from the lowest bin upward, close enough to the display's own average
        // for a comparison within a few units in the last place.
        float sum = 0.0f;
        for (int i = from; i <= to; ++i)
            sum += raw[i];
        return sum / float(to - from + 1);
    };
    // The three windows fit a reach of 5 + k / 5 bins. Bin 0 can only look up, to bin 4; bin 100
    // reaches 25 down and 24 up; bin 4095 reaches 824 down and is cut off at the last bin. A cut
    // window is divided by the bins it really has.
    EXPECT_FLOAT_EQ(smooth[0], mean(0, 4));
    EXPECT_FLOAT_EQ(smooth[100], mean(75, 124));
    EXPECT_FLOAT_EQ(smooth[4095], mean(4095 - 824, 4095));
    // Makes sure the smoothing did something; on a flat spectrum the averages would match even if
    // it had not run.
    EXPECT_NE(smooth[100], raw[100]);
    EXPECT_EQ(curve(*w, 1).samples.size(), 4096u);
}

TEST_F(BodePresenterTest, ASparseSimulatorCurveStepsAndTheDifferenceModesFollowIt)
{
    auto w = comparing(impulse(kLength));  // 0 dB everywhere
    w->loadSpiceFile(exportFile("sparse.txt", "100\t(-2dB,0\xB0)\n1000\t(-5dB,0\xB0)\n4000\t(3dB,0\xB0)\n"));
    w->computeBodeDisplay();
    // Copied, because curve 2 holds the simulator only in the side-by-side mode. In the difference
    // modes the same curve is reused for the weighted mean.
    const ovxGraphCurve spice = curve(*w, 2);
    ASSERT_TRUE(spice.enabled);
    EXPECT_EQ(spice.colour, wxColour(100, 100, 150));
    for (int k = 0; k < kLength / 2; ++k)
    {
        const float f = binFrequency(k);
        // A bin takes the first point at or above its frequency, with no interpolation, and 0 dB
        // past the last point. Bin 18 at 96.9 Hz reads -2, bin 19 at 102.3 Hz already -5, and bin
        // 744 at 4005.2 Hz reads 0.
        const float expected = f <= 100 ? -2.0f : f <= 1000 ? -5.0f : f <= 4000 ? 3.0f : 0.0f;
        ASSERT_EQ(spice.samples[k], expected) << k;
    }

    const struct
    {
        int mode;
        float sign;  // difference = sign x (program - simulator)
        // With the program at 0 dB, mode 1 shows 2, 5, -3 and 0. The extremes -3 and 5 with half a
        // decibel added give -3.5 to 5.5, and mode 2 is the mirror image.
        float low, high;
    } modes[] = {{1, 1.0f, -3.5f, 5.5f}, {2, -1.0f, -5.5f, 3.5f}};
    for (const auto& m : modes)
    {
        selectMode(*w, m.mode);
        w->computeBodeDisplay();
        const ovxGraph& g = *w->m_graph;
        double weights = 0.0, sum = 0.0;
        for (int k = 0; k < kLength / 2; ++k)
        {
            ASSERT_EQ(g.curves[0].samples[k], m.sign * (0.0f - spice.samples[k])) << k;
            // In the difference modes curve 1 no longer holds the phase but a zero line, drawn on
            // the level axis as its side shows below.
            ASSERT_EQ(g.curves[1].samples[k], 0.0f);
            const float f = binFrequency(k);
            // The mean covers 30 Hz to 12 kHz, a narrower band than the one the axis range is
            // taken from. The weight falls with frequency, to 0.37 at 6000 Hz, so low bins count
            // more.
            if (f >= 30 && f <= 12000)
            {
                weights += std::exp(-f / 6000.0);
                sum += std::exp(-f / 6000.0) * g.curves[0].samples[k];
            }
        }
        EXPECT_NEAR(g.curves[2].samples[7], sum / weights, 1e-4);
        // The mean is one number drawn as a level line, so two bins far apart must hold the same
        // value.
        EXPECT_EQ(g.curves[2].samples[7], g.curves[2].samples[3000]);
        EXPECT_EQ(g.curves[1].side, 0);
        EXPECT_EQ(g.curves[1].colour, wxColour(0, 100, 0));
        EXPECT_EQ(g.curves[2].colour, wxColour(100, 0, 0));
        EXPECT_FLOAT_EQ(g.yMin[0], m.low) << "the extremes from 30 Hz to 20 kHz, half a decibel to spare";
        EXPECT_FLOAT_EQ(g.yMax[0], m.high);
    }
}

TEST_F(BodePresenterTest, CorrectingFiltersShowAloneOrIntegratedAndOnlyInTheDesignMode)
{
    // With an impulse as probe the program curve is flat at 0 dB, so whatever shape appears later
    // comes from the correcting filters.
    auto w = comparing(impulse(kLength));
    selectMode(*w, 2);
    w->m_filter1TypeChoice->SetSelection(1);  // Lowpass
    w->m_filter1FreqSlider->setValue(1000.0f);
    w->m_filter2TypeChoice->SetSelection(5);  // EQ (2nd order)
    w->m_filter2FreqSlider->setValue(3000.0f);
    w->m_filter2CoarseDbSlider->setValue(6.0f);
    w->m_filter2QSlider->setValue(1.0f);
    w->computeBodeDisplay();
    // Stays valid across the updates below, since they refill the same graph object; the samples
    // in it do not stay.
    const ovxGraph& g = *w->m_graph;
    ASSERT_TRUE(g.curves[3].enabled);
    ASSERT_TRUE(g.curves[4].enabled);
    EXPECT_TRUE(g.curves[5].enabled) << "filter 3 without a kind shows its flat reset design";
    EXPECT_EQ(g.curves[3].colour, wxColour(0, 0, 128));
    EXPECT_EQ(g.curves[4].colour, wxColour(0, 128, 128));
    EXPECT_EQ(g.curves[5].colour, wxColour(128, 0, 128));
    // Kept as a copy because integrating filter 1 hides its curve, and this shape is then the
    // expected change of the program curve.
    const std::vector<float> lowPassAlone = g.curves[3].samples;
    // A first-order low pass: -3 dB (8.656 ln of 1/sqrt 2) near its frequency, 0 dB at the bottom.
    const int at1k = static_cast<int>(std::lround(1000.0f / binFrequency(1)));
    EXPECT_NEAR(lowPassAlone[at1k], 8.656 * std::log(std::sqrt(0.5)), 0.1);
    EXPECT_NEAR(lowPassAlone[1], 0.0, 0.01);
    // 3000 / 5.383 rounds to bin 557, at 2998.5 Hz. At that bin a peak of 6 dB reads 8.656 *
    // ln(1.9953) = 5.98 on the display's scale.
    const int at3k = static_cast<int>(std::lround(3000.0f / binFrequency(1)));
    EXPECT_NEAR(g.curves[4].samples[at3k], 8.656 * std::log(std::pow(10.0, 6.0 / 20.0)), 0.1);
    EXPECT_NEAR(g.curves[5].samples[at3k], 0.0, 1e-3);

    // Integrated, the filter shapes probe 1 as the program would, and its own curve goes.
    w->m_filter1IntegrateCheck->SetValue(true);
    w->computeBodeDisplay();
    EXPECT_FALSE(g.curves[3].enabled);
    EXPECT_TRUE(g.curves[4].enabled);
    // Every 97th bin from 1 is enough to compare the shapes. No simulator curve is loaded, so its
    // side of the difference counts as 0 dB.
    for (int k = 1; k < kLength / 2; k += 97)
        ASSERT_NEAR(g.curves[0].samples[k], -lowPassAlone[k], 1e-3) << "mode 2 shows simulator minus program";

    // Going back to the side-by-side mode turns the sign round again and hides the design curves,
    // yet the integrated filter still shapes the program curve.
    selectMode(*w, 0);
    w->computeBodeDisplay();
    for (int k = 1; k < kLength / 2; k += 97)
        ASSERT_NEAR(g.curves[0].samples[k], lowPassAlone[k], 1e-3);
    for (int i = 3; i < 6; ++i)
        EXPECT_FALSE(g.curves[i].enabled) << "curve " << i << " belongs to the design mode";
}

// Each block builds its own window for one kind of unusable input. Settings written by one block
// would reach the next, so later blocks reset them first.
TEST_F(BodePresenterTest, UpdatesWithoutUsableProgramCurvesDrawNothingAndNeverReadPastThem)
{
    {
        auto w = window();
        w->computeBodeDisplay();  // no probe at all
        EXPECT_EQ(w->m_graph->curves[0].count, 0);
    }
    {
        // Probes of different lengths: the shorter one's power of two is read.
        auto w = window();
        const std::vector<double> longer = impulse(4096), shorter = impulse(1000);
        w->addProbe(longer.data(), 4096, kRate, "Reference", "Hz", kRate / 2);
        w->addProbe(shorter.data(), 1000, kRate, "Probe at line: 5", "Hz", kRate / 2);
        w->m_referenceChoice->SetSelection(0);
        w->m_probe1Choice->SetSelection(1);
        w->computeBodeDisplay();
        // 1000 samples are cut to the next lower power of two, 512, which gives 256 bins. Reading
        // by the longer probe's 4096 would run past the end of the shorter one.
        ASSERT_EQ(w->m_graph->curves[0].count, 256);
        EXPECT_EQ(w->m_graph->curves[0].samples[100], 0.0f);
    }
    {
        // A saved selection beyond this window's list selects nothing.
        g_bodeProbe1Selection = 7;
        auto w = comparing(impulse(256));
        EXPECT_EQ(w->m_probe1Choice->GetSelection(), 1) << "chosen by the test";
        // The saved selection is applied as probes enter the lists. This window gets a single
        // entry, so index 7 matches nothing and the later update has no second curve to compare.
        g_bodeProbe1Selection = 7;
        auto other = window();
        const std::vector<double> d = impulse(256);
        other->addProbe(d.data(), 256, kRate, "Reference", "Hz", kRate / 2);
        EXPECT_EQ(other->m_probe1Choice->GetSelection(), wxNOT_FOUND);
        other->computeBodeDisplay();
        EXPECT_EQ(other->m_graph->curves[0].count, 0);
    }
    {
        // A silent probe is drawn at the floor, and its range stays finite.
        ovxResetBodeSettings();
        // All samples are zero, so every bin's level would be the logarithm of 0. The floor stands
        // in for it and keeps the axis range computable.
        auto w = comparing(std::vector<double>(1024, 0.0));
        w->computeBodeDisplay();
        EXPECT_EQ(w->m_graph->curves[0].samples[10], Presenter::kShownFloorDb);
        EXPECT_TRUE(std::isfinite(w->m_graph->yMin[0]) && std::isfinite(w->m_graph->yMax[0]));
    }
    {
        // A probe that went non-finite: every level drawn is a number, the ranges stay finite.
        ovxResetBodeSettings();
        // Each transform bin sums over all samples, so one infinity or NaN in the input spoils the
        // whole spectrum, not only a few bins.
        std::vector<double> broken = lowPass(1000, 0.7).impulseResponse(1024);
        broken[3] = std::numeric_limits<double>::infinity();
        broken[9] = std::numeric_limits<double>::quiet_NaN();
        auto w = comparing(broken);
        // A difference mode is chosen because it adds the weighted mean, a sum over many bins that
        // a single value that is no number would ruin.
        selectMode(*w, 1);
        w->computeBodeDisplay();
        for (float v : w->m_graph->curves[0].samples)
            ASSERT_TRUE(std::isfinite(v));
        for (float v : w->m_graph->curves[2].samples)
            ASSERT_TRUE(std::isfinite(v));
        for (int side = 0; side < 2; ++side)
            EXPECT_TRUE(std::isfinite(w->m_graph->yMin[side]) && std::isfinite(w->m_graph->yMax[side]));
    }
    {
        // A rate so low that no bin lies in the weighted band: the mean is 0, not a division by 0.
        ovxResetBodeSettings();
        auto w = window();
        const std::vector<double> d = impulse(64);
        // 64 samples at 40 Hz give 32 bins that end below 20 Hz, while the weighted band starts at
        // 30 Hz, so the weights add up to 0. The only probe serves as both reference and probe 1
        // through the saved selections.
        w->addProbe(d.data(), 64, 40.0f, "Reference", "Hz", 20.0f);
        selectMode(*w, 1);
        w->computeBodeDisplay();
        ASSERT_EQ(w->m_graph->curves[2].count, 32);
        EXPECT_EQ(w->m_graph->curves[2].samples[0], 0.0f);
    }
}

// These two functions are static and work on numbers alone, so no window or fixture is needed.
TEST(BodePhase, PrincipalAnglesAndTheirDifferenceUnwrappedByHalfTurns)
{
    // The angle is the arc tangent of a / b and ignores the quadrant: (1, -1) gives -pi/4 where
    // atan2 would give 3 pi/4. When b is 0 the result is pi/2 with the sign of a, and (0, 0)
    // counts as positive.
    const struct
    {
        float a, b, angle;
    } angles[] = {{1, 1, 0.7853982f}, {0, 0, 1.5707963f}, {2, 0, 1.5707963f}, {-2, 0, -1.5707963f},
                  {1, -1, -0.7853982f}, {0, -3, -0.0f}};
    for (const auto& c : angles)
        EXPECT_FLOAT_EQ(Presenter::principalAngle(c.a, c.b), c.angle) << c.a << " " << c.b;
    // The difference of the two angles is moved by half turns until it lies near the previous
    // bin's value. For (-1, 1) against (1, 1) it is -pi/2: kept when the previous value is 0, but
    // raised by pi to 1.5708 when that is 1.0.
    const struct
    {
        float im1, re1, im2, re2, previous, expected;
    } differences[] = {
        {0, 1, 0, 1, 0, 0},                            // equal
        {1, 1, 0, 1, 0, 0.7853982f},                   // +45 degrees
        {1, -1, 0, 1, -2.0f, -0.7853982f},             // near the previous bin: no fold
        {-1, 1, 1, 1, 0.0f, -1.5707963f},              // -90 degrees
        {-1, 1, 1, 1, 1.0f, 1.5707962f},               // the same, folded up toward the previous bin
        {1, 1, -1, 1, -2.0f, 1.5707963f - 3.1415925f}, // folded down by one step
        {1e-3f, -1, 0, 1, -3.1f, -3.1425925f},         // folded once below
        {0, 1, 0, 1, -7.0f, -6.283185f},               // two steps up
    };
    for (const auto& c : differences)
        EXPECT_NEAR(Presenter::phaseDifference(c.im1, c.re1, c.im2, c.re2, c.previous), c.expected, 1e-5)
            << c.previous;
    // A previous value far beyond any phase still ends.
    EXPECT_TRUE(std::isfinite(Presenter::phaseDifference(1, 1, 0, 1, 1e12f)));
    // A NaN comes out as NaN and must not keep the folding from ending; callers cannot count on a
    // finite phase from such input.
    EXPECT_TRUE(std::isnan(Presenter::phaseDifference(NAN, 1, 0, 1, 0)));
}

// ---- the code texts ----

class BodeCodeText : public BodePresenterTest
{
protected:
    // The kind is the index in the filter list. Fine and coarse are added to one gain in dB, and q
    // counts only for filter 2, the one page here with a Q slider.
    struct Filter
    {
        int kind;
        float frequency, fine, coarse, q;
    };
    // The pages set as the user leaves them, then "Update display!".
    static void update(Presenter& w, Filter f1, Filter f2, Filter f3, float coarseGain, float fineGain)
    {
        // All controls are set first and the button pressed last, because the update takes every
        // value at once. Setting a slider afterwards leaves the stored settings as they were.
        w.m_filter1TypeChoice->SetSelection(f1.kind);
        w.m_filter1FreqSlider->setValue(f1.frequency);
        w.m_filter1FineDbSlider->setValue(f1.fine);
        w.m_filter1CoarseDbSlider->setValue(f1.coarse);
        w.m_filter2TypeChoice->SetSelection(f2.kind);
        w.m_filter2FreqSlider->setValue(f2.frequency);
        w.m_filter2FineDbSlider->setValue(f2.fine);
        w.m_filter2CoarseDbSlider->setValue(f2.coarse);
        w.m_filter2QSlider->setValue(f2.q);
        w.m_filter3TypeChoice->SetSelection(f3.kind);
        w.m_filter3FreqSlider->setValue(f3.frequency);
        w.m_filter3FineDbSlider->setValue(f3.fine);
        w.m_filter3CoarseDbSlider->setValue(f3.coarse);
        w.m_coarseGainSlider->setValue(coarseGain);
        w.m_fineGainSlider->setValue(fineGain);
        press(w, Presenter::kUpdateId);
    }
    static void enter(Presenter& w, const char* position)
    {
        // ChangeValue sets the text without raising a text event, so pressing the button is the
        // only thing the window reacts to.
        w.m_arrayPositionText->ChangeValue(position);
        press(w, Presenter::kEnterId);
    }
};

TEST_F(BodeCodeText, OneShotLinesOfTheWorkedExamples)
{
    auto w = comparing(impulse(256));
    // Kind 0 on a page means no filter; the remaining numbers only put the sliders at ordinary
    // places.
    const Filter none = {0, 1000, 0, 0, 0.7f};
    // In the third row the EQ gain is -1 + 4 = 3.000 and the total gain -6 - 0.5 = -6.500. Filters
    // of kind 0 write no line, and the total gain is written as a setGainDB line of filter 1.
    const struct
    {
        Filter f1, f2, f3;
        float coarseGain, fineGain;
        const char* text;
        const char* total;
    } cases[] = {
        {none, none, none, 0, 0, "", "Total gain: 0.000dB"},
        {{3, 1000, 1.5f, 3, 0}, none, none, -2, 0,
         "FILTER1.setupLSm(getSampleRate(), 1000.0, 4.500);\nFILTER1.setGainDB(-2.000);\n", "Total gain: -2.000dB"},
        {{1, 440, 0, 0, 0}, {5, 2500, -1, 4, 1.25f}, {4, 8000, 0.5f, -2, 0}, -6, -0.5f,
         "FILTER1.setupLP(getSampleRate(), 440.0);\nFILTER1.setGainDB(-6.500);\n"
         "FILTER2.setupEQ(getSampleRate(), 2500.0, 3.000, 1.250);\n"
         "FILTER3.setupHSm(getSampleRate(), 8000.0, -1.500);\n",
         "Total gain: -6.500dB"},
        {none, {6, 120, 0, 0, 0.5f}, {2, 30, 0, 0, 0}, 0, 0,
         "FILTER2.setupLP(getSampleRate(), 120.0, 0.500);\nFILTER3.setupHP(getSampleRate(), 30.0);\n",
         "Total gain: 0.000dB"},
        {{2, 60, 0, 0, 0}, {1, 200, 0, 0, 0.7f}, {3, 300, 2, 0, 0}, 0, -1,
         "FILTER1.setupHP(getSampleRate(), 60.0);\nFILTER1.setGainDB(-1.000);\n"
         "FILTER2.setupLP(getSampleRate(), 200.0);\nFILTER3.setupLSm(getSampleRate(), 300.0, 2.000);\n",
         "Total gain: -1.000dB"},
    };
    for (const auto& c : cases)
    {
        // The same window serves all rows, so the text of each update has to replace the one
        // before it, not follow it.
        update(*w, c.f1, c.f2, c.f3, c.coarseGain, c.fineGain);
        EXPECT_EQ(w->m_oneShotCodeText->GetValue(), c.text);
        EXPECT_EQ(w->m_totalGainText->GetLabel(), c.total);
        // The total gain is filter 1's output level whatever its kind.
        EXPECT_NEAR(w->m_filter1.level, std::exp((c.coarseGain + c.fineGain) / 8.656), 1e-5);
    }
}

// Follows the table as entries are added one by one, and shows that an entry takes its numbers
// from the last update and not from the sliders as they stand.
TEST_F(BodeCodeText, TablesOfTheEntriesAtTheirPositions)
{
    auto w = comparing(impulse(256));
    const Filter none = {0, 1000, 0, 0, 0.7f};
    update(*w, {1, 800, 0, 0, 0}, none, none, -1, 0);
    enter(*w, "0.25");
    EXPECT_EQ(w->m_arrayCodeText->GetValue(),
              "static iARRAY freq1[] = { {0.250, 800.000} };\n"
              "static iARRAY tg1[] = { {0.250, -1.000} };\n"
              "\n"
              "FILTERNAME1.setupLP(getSampleRate(), getInterArrayValue(freq1, fNormalizedPotValue));\n"
              "FILTERNAME1.setGainDB(getInterArrayValue(tg1, fNormalizedPotValue));\n\n")
        << "a single entry: one pair, no comma";
    // Sliders moved without an update: "Enter" stores the settings of the last update.
    w->m_filter1FreqSlider->setValue(5000.0f);
    update(*w, {1, 1200, 0, 0, 0}, none, none, -3, 0);
    w->m_filter1FreqSlider->setValue(9000.0f);
    // Only the leading number of the text counts, so the word after it is ignored. The entry
    // stores 1200 Hz from the update although the slider now stands at 9000.
    enter(*w, "0.75 turns");
    EXPECT_EQ(Presenter::arrayDeclaration("freq1", 0, 0), "static iARRAY freq1[] = { {0.250, 800.000}, {0.750, 1200.000} };\n");
    // The second argument picks the quantity: 0 is the frequency and 2 the gain written to the tg1
    // table.
    EXPECT_EQ(Presenter::arrayDeclaration("tg1", 2, 0), "static iARRAY tg1[] = { {0.250, -1.000}, {0.750, -3.000} };\n");
    enter(*w, "knob");
    // A text without a number still adds an entry. It stands last although 0 is the lowest
    // position, so entries keep the order in which they were made.
    EXPECT_EQ(g_bodeArrayEntries.back().position, 0.0) << "no number is position 0";
    EXPECT_EQ(g_bodeArrayEntries.size(), 3u);
}

// Ctrl held lets a slider's travel reach a whole step past its top: a slider dragged there with Ctrl
// down stands on its end, so "Update display!" (Ctrl still held or let go) designs the filters at
// the end the slider shows and no further.
TEST_F(BodeCodeText, ASliderDraggedPastItsEndWithCtrlHeldDesignsAtItsEnd)
{
    auto w = comparing(impulse(256));
    // The window is shown and the pending events are handled before the slider is dragged, so the
    // drag meets a window that is laid out.
    w->Show();
    selectMode(*w, 2);
    flush();
    const Filter none = {0, 1000, 0, 0, 0.7f};
    update(*w, {3, 1000, 0, 0, 0}, {5, 1000, 0, 0, 0.7f}, none, 0, 0);
    // Each row names a slider by pointer to member together with the global its update writes, so
    // the shown value and the value used for the design can both be checked.
    const struct
    {
        const char* what;
        ovxSlider* Presenter::*slider;
        float high;
        const float* saved;
    } cases[] = {
        {"coarse gain", &Presenter::m_coarseGainSlider, 6.0f, &g_bodeCoarseGain},
        {"filter 1 coarse dB", &Presenter::m_filter1CoarseDbSlider, 18.0f, &g_bodeFilter1CoarseDb},
        {"filter 1 frequency", &Presenter::m_filter1FreqSlider, 20000.0f, &g_bodeFilter1Freq},
        {"filter 2 Q", &Presenter::m_filter2QSlider, 10.0f, &g_bodeFilter2Q},
    };
    for (const auto& c : cases)
        for (const bool heldAtUpdate : {true, false})
        {
            SCOPED_TRACE(testing::Message() << c.what << (heldAtUpdate ? ", Ctrl held at the update" : ""));
            ovxSlider* s = (*w).*c.slider;
            // The slider to be dragged has to be on the visible page: filter 2's on page 1, the
            // other three on page 0.
            w->m_designNotebook->SetSelection(s == w->m_filter2QSlider ? 1 : 0);
            flush();
            // Ctrl goes down before the drag and is set again before the update, to cover both
            // orders of letting go. It is released in the end either way, so the next round starts
            // without it.
            holdCtrl(true);
            dragSlider(s, 1.0f);
            holdCtrl(heldAtUpdate);
            press(*w, Presenter::kUpdateId);
            holdCtrl(false);
            EXPECT_FLOAT_EQ(*c.saved, c.high);
            // Compares the texts as formatted for display, so what the user reads agrees with the
            // limit the design used.
            EXPECT_EQ(ovxFormatValueText(s->valueFormat, s->value, s->unit),
                      ovxFormatValueText(s->valueFormat, c.high, s->unit));
        }
    // The coarse gain was left at its top of 6 dB by the first row and the fine gain is 0; the
    // later rows do not touch either.
    EXPECT_EQ(w->m_totalGainText->GetLabel(), "Total gain: 6.000dB");
}

// A position is a place on a knob's travel, written into the code as a number: a text whose number
// is none a table can hold (not a number, an infinity, a number too large for a double) stores
// position 0, as a text without a number does; blanks before the number, a sign, an exponent and
// more digits than the code shows are read as numbers are.
TEST_F(BodeCodeText, APositionTypedAsNoFiniteNumberIsPositionZero)
{
    auto w = comparing(impulse(256));
    const Filter none = {0, 1000, 0, 0, 0.7f};
    update(*w, {1, 800, 0, 0, 0}, none, none, -1, 0);
    // The last row separates what is stored from what is written: 0.12345 is kept in full and only
    // the code text is cut to 0.123.
    const struct
    {
        const char* typed;
        double position;
        const char* written;
    } cases[] = {
        {"nan", 0.0, "0.000"},       {"NaN(1)", 0.0, "0.000"},      {"-nan", 0.0, "0.000"},
        {"inf", 0.0, "0.000"},       {"-infinity", 0.0, "0.000"},   {"1e999", 0.0, "0.000"},
        {"-1e400", 0.0, "0.000"},    {"", 0.0, "0.000"},            {"   ", 0.0, "0.000"},
        {"  0.5", 0.5, "0.500"},     {"-0.25", -0.25, "-0.250"},    {"2.5e-1", 0.25, "0.250"},
        {"0.12345", 0.12345, "0.123"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "typed \"" << c.typed << "\"");
        // Cleared for each row, so the declaration below holds a single pair and the text can be
        // compared whole.
        g_bodeArrayEntries.clear();
        enter(*w, c.typed);
        ASSERT_EQ(g_bodeArrayEntries.size(), 1u);
        EXPECT_EQ(g_bodeArrayEntries.back().position, c.position);
        EXPECT_EQ(Presenter::arrayDeclaration("freq1", 0, 0),
                  wxString("static iARRAY freq1[] = { {") + c.written + ", 800.000} };\n");
    }
}

// The texts are code to copy, written with '.' in whatever locale the host runs the plug-in; a
// position typed is read with '.', and with the decimal comma of a locale that writes one, as the
// sliders beside it show their values there.
TEST_F(BodeCodeText, CodeKeepsItsPointsInALocaleOfADecimalComma)
{
    auto w = comparing(impulse(256));
    ovxCommaLocale comma;
    // A hard stop: where no such locale can be set, the checks below would pass without showing
    // anything about the comma.
    ASSERT_TRUE(comma.ok()) << comma.problem();
    const Filter none = {0, 1000, 0, 0, 0.7f};
    update(*w, {3, 1000, 1.5f, 3, 0}, none, none, -2, 0);
    EXPECT_EQ(w->m_oneShotCodeText->GetValue(),
              "FILTER1.setupLSm(getSampleRate(), 1000.0, 4.500);\nFILTER1.setGainDB(-2.000);\n");
    enter(*w, "0.25");
    EXPECT_EQ(g_bodeArrayEntries.back().position, 0.25);
    EXPECT_EQ(Presenter::arrayDeclaration("tg1", 2, 0), "static iARRAY tg1[] = { {0.250, -2.000} };\n");
    // The comma is accepted as the decimal sign when reading; the declaration below still writes
    // 0.750 with a point, as a comma inside the braces would split the number in two.
    enter(*w, "0,75");
    EXPECT_EQ(g_bodeArrayEntries.back().position, 0.75);
    enter(*w, "1,5 turns");
    EXPECT_EQ(g_bodeArrayEntries.back().position, 1.5);
    EXPECT_EQ(Presenter::arrayDeclaration("tg1", 2, 0),
              "static iARRAY tg1[] = { {0.250, -2.000}, {0.750, -2.000}, {1.500, -2.000} };\n");
}

TEST_F(BodeCodeText, TheFirstEntrysKindsChooseTheTablesAndEveryEntryFillsThem)
{
    auto w = comparing(impulse(256));
    const Filter none = {0, 1000, 0, 0, 0.7f};
    // Fine and coarse add up to 3 dB for filter 2 and -3 dB for filter 3. Filter 1 has no kind in
    // this first entry.
    update(*w, none, {6, 150, 1, 2, 0.9f}, {3, 400, -1, -2, 0}, 0, 0);
    enter(*w, "0");
    // A later entry of other kinds still gives its values.
    update(*w, {4, 50, 0, 0, 0}, {2, 300, 0.5f, 0, 2.0f}, {1, 900, 0, 0, 0}, 0, 0);
    enter(*w, "1");
    // No freq1 table appears although the second entry gives filter 1 a kind, and filter 2 keeps
    // its low pass call although the second entry has kind 2. The db2 table is written even though
    // that call does not use it.
    EXPECT_EQ(w->m_arrayCodeText->GetValue(),
              "static iARRAY freq2[] = { {0.000, 150.000}, {1.000, 300.000} };\n"
              "static iARRAY db2[] = { {0.000, 3.000}, {1.000, 0.500} };\n"
              "static iARRAY q2[] = { {0.000, 0.900}, {1.000, 2.000} };\n"
              "\n"
              "FILTERNAME2.setupLP(getSampleRate(), getInterArrayValue(freq2, fNormalizedPotValue), "
              "getInterArrayValue(q2, fNormalizedPotValue));\n\n"
              "static iARRAY freq3[] = { {0.000, 400.000}, {1.000, 900.000} };\n"
              "static iARRAY db3[] = { {0.000, -3.000}, {1.000, 0.000} };\n"
              "\n"
              "FILTERNAME3.setupLSm(getSampleRate(), getInterArrayValue(freq3, fNormalizedPotValue), "
              "getInterArrayValue(db3, fNormalizedPotValue));\n\n");

    // Every set-up method by kind, and the tables' text of an EQ.
    const char* methods[] = {"ERROR!", "setupLP", "setupHP", "setupLSm", "setupHSm", "setupEQ", "setupLP", "ERROR!"};
    for (int kind = 0; kind < 8; ++kind)
        EXPECT_EQ(Presenter::setupMethodName(kind), methods[kind]);
    EXPECT_EQ(Presenter::setupMethodName(-1), "ERROR!");
    // The first entry decides which tables are written, so the old entries must go before an EQ
    // can be that first entry.
    g_bodeArrayEntries.clear();
    update(*w, none, {5, 1000, 0, 6, 2}, none, 0, 0);
    enter(*w, "0.5");
    EXPECT_NE(w->m_arrayCodeText->GetValue().Find(
                  "FILTERNAME2.setupEQ(getSampleRate(), getInterArrayValue(freq2, fNormalizedPotValue), "
                  "getInterArrayValue(db2, fNormalizedPotValue), getInterArrayValue(q2, fNormalizedPotValue));\n\n"),
              wxNOT_FOUND);
}

// ---- opened by the probe logger, and drawn ----

TEST_F(BodePresenterTest, TheLoggerWithoutATitleShowsEveryProbeAndExportInOneWindow)
{
    using Logger = ovxBodeFlogger<double, 1>;
    boxes().clear();
    Logger logger;
    // The logger needs its settling samples before it records, so the loop runs for both stretches
    // together.
    for (int i = 0; i < Logger::kSettling + Logger::kLength; ++i)
    {
        double x = 0.0;
        // The reference is logged first in each round. x goes in as 0 and has to come back holding
        // the test signal, because the two probes after it are made from x.
        logger.log(&x, true, Logger::kReferenceLine, nullptr);
        double half = 0.5 * x, same = x;
        logger.log(&half, true, 895, "stage out");
        logger.log(&same, true, 926, nullptr);
    }
    logger.addSpiceFile(exportFile("stage.txt", dataLines(50, 20, 400, -6)));
    logger.addSpiceFile(exportFile("missing.txt", "no numbers here\n"));
    // The dialog lives only while show runs, so the callback copies what it sees in here and the
    // comparisons follow once the call has returned.
    struct
    {
        int shown = 0;
        wxString title;
        int id = 0;
        std::vector<wxString> names, spiceNames;
        int length = 0;
        float rate = 0.0f, maxFrequency = 0.0f;
        float levelAt1000 = 0.0f;
        wxWindow* parent = nullptr;
    } seen;
    // Must be in place before show is called, because show does not return until the dialog is
    // closed.
    ModalDriver driver([&](wxDialog* dialog) {
        auto* w = dynamic_cast<Presenter*>(dialog);
        ASSERT_NE(w, nullptr);
        ++seen.shown;
        seen.title = w->GetTitle();
        seen.id = w->GetId();
        seen.parent = w->GetParent();
        for (unsigned i = 0; i < w->m_probe1Choice->GetCount(); ++i)
            seen.names.push_back(w->m_probe1Choice->GetString(i));
        for (unsigned i = 0; i < w->m_probe2Choice->GetCount(); ++i)
            seen.spiceNames.push_back(w->m_probe2Choice->GetString(i));
        seen.length = w->m_probeLength;
        seen.rate = w->m_sampleRate;
        seen.maxFrequency = w->m_probes[1]->maxFrequency;
        // Entry 1 is the probe of half the signal, which should read 8.656 * ln(0.5) = -6.00 dB at
        // any bin.
        w->m_probe1Choice->SetSelection(1);
        press(*w, Presenter::kUpdateId);
        seen.levelAt1000 = w->m_graph->curves[0].samples[1000];
        w->Close();
    });
    // The empty title selects the comparison window, which gathers all probes and exports, so
    // exactly one dialog is expected.
    logger.show(editor(), 44100.0f, "");
    EXPECT_EQ(seen.shown, 1);
    EXPECT_EQ(seen.title, "ovxMultipleBodePresenter");
    EXPECT_EQ(seen.id, 10000);
    EXPECT_EQ(seen.parent, editor());
    EXPECT_EQ(seen.names, (std::vector<wxString>{"Reference", "Probe at line: 895 (stage out)", "Probe at line: 926"}));
    EXPECT_EQ(seen.spiceNames, (std::vector<wxString>{"stage"}));
    EXPECT_EQ(seen.length, Logger::kLength);
    EXPECT_EQ(seen.rate, 44100.0f);
    EXPECT_EQ(seen.maxFrequency, 22050.0f);
    EXPECT_NEAR(seen.levelAt1000, 8.656 * std::log(0.5), 0.01);
    EXPECT_EQ(boxes().count(), 1u) << "the unreadable export is reported";

    // Without a parent nothing opens.
    ModalDriver none([&](wxDialog* dialog) { dialog->Close(); });
    logger.show(nullptr, 44100.0f, "");
    // The driver would close any dialog that did open, so a failure cannot hang the run; it is
    // stopped before its count is read.
    none.Stop();
    EXPECT_EQ(none.handled, 0);
}

TEST_F(BodePresenterTest, TheDesignViewIsDrawn)
{
    // Program: a resonant low pass; simulator: a gentler roll-off; one correcting filter alone.
    auto w = comparing(lowPass(2500, 1.5).impulseResponse(kLength));
    std::string simulated;
    for (int i = 0; i < 1500; ++i)
    {
        // 1500 points in even ratios from 10 Hz to 10 * 2205 = 22050 Hz. They lie close enough
        // that the steps of the simulator curve look like a smooth line.
        const double f = 10.0 * std::pow(2205.0, i / 1499.0);
        const double db = 8.656 * std::log(std::abs(lowPass(3000, 0.7).response(f)));
        simulated += std::to_string(f) + "\t(" + std::to_string(db) + "dB,0\xB0)\n";
    }
    w->loadSpiceFile(exportFile("design.txt", simulated));
    // Side by side: the program's level and phase against the reference, the simulator's level.
    w->computeBodeDisplay();
    // Marks the picture as out of date, so the back buffer is drawn from the curves just computed
    // and not taken over from an earlier state.
    w->m_graph->dirty = true;
    w->m_graph->composeBackBuffer();
    ASSERT_TRUE(w->m_graph->backBuffer);
    EXPECT_TRUE(ovxMatchesGoldenImage("measure/bode_compare", w->m_graph->backBuffer->toImage(), {40, 0.02}));

    // Their difference, its weighted mean and a correcting high shelf.
    selectMode(*w, 2);
    // Kind 4 is the high shelf. It is not integrated, so it is drawn as a curve of its own beside
    // the difference.
    w->m_filter1TypeChoice->SetSelection(4);
    w->m_filter1FreqSlider->setValue(2000.0f);
    w->m_filter1CoarseDbSlider->setValue(-4.0f);
    // Runs the second update inside the modal loop, as in use. Closing releases the program
    // probes, but the graph keeps its computed curves, so it can still be drawn afterwards.
    const int result = runModal<Presenter>(*w, [](Presenter& p) {
        press(p, Presenter::kUpdateId);
        p.Close();
    });
    EXPECT_EQ(result, 0);
    w->m_graph->dirty = true;
    w->m_graph->composeBackBuffer();
    EXPECT_TRUE(ovxMatchesGoldenImage("measure/bode_design", w->m_graph->backBuffer->toImage(), {40, 0.02}));
}
}  // namespace
