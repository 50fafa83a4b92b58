// The tube editor's four plots: which private stage each builds from the edited record, the Bode
// sweep (probe lines, titles, the two grid signals of a push-pull pair, repeatability, the base-rate
// switch, progress and cancelling), the transfer plot's curve, units, ranges and figures, the
// measuring windows run on a stage instead of the module, the Character choice that only Bode and
// Transfer store, and, on a real amp's tube page, every button driven while the module's own
// sound stays what it was.

#include "tweakEditorTestSupport.h"

#include "TweakModuleOscilloscope.h"
#include "TweakModuleTransient.h"
#include "TweakModuleTubeV2.h"
#include "ovxAutoGraph.h"
#include "ovxGoldenImage.h"
#include "ovxGraph.h"
#include "ovxModuleMeasurement.h"
#include "ovxSlider.h"
#include "ovxTubePlots.h"
#include "ovxTubeStageRun.h"
#include "ovxcGenericNative.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"

#include <wx/log.h>
#include <wx/progdlg.h>

#include <algorithm>
#include <limits>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using Logger = ovxBodeFlogger<double, 1>;

ovxcTubeRecord record35(int type, int circuit)
{
    ovxcTubeRecord r;
    ovxcTube35<float, 0>::setDefaultRecord(type, r);
    r.circuit = circuit;
    return r;
}
ovxcTubeRecord record3(int type, int circuit)
{
    ovxcTubeRecord r;
    ovxcTube3<float, 0>::setDefaultRecord(type, r);
    r.circuit = circuit;
    return r;
}

// The lines of the probes a logger holds, in order.
std::vector<int> linesOf(const Logger& logger)
{
    std::vector<int> lines;
    for (int i = 0; i < logger.probeCount(); ++i)
        lines.push_back(logger.probe(i).line);
    return lines;
}
std::vector<double> capture(const Logger& logger, int index)
{
    const auto& p = logger.probe(index);
    return std::vector<double>(p.completed.data, p.completed.data + logger.length());
}

// A whole sweep of a record without a progress report.
std::unique_ptr<Logger> sweep(const ovxcTubeRecord& record, bool baseRate = false)
{
    auto logger = std::make_unique<Logger>();
    EXPECT_TRUE(ovxRunTubeBode(record, baseRate, *logger, {}));
    return logger;
}

// ---- the Bode sweep ----

TEST(TubeBode, StageProbeAndTitleFollowVersionAndSchematic)
{
    const struct
    {
        int version;
        int circuit;
        bool tube35;
        int line;
        const char* title;
    } cases[] = {
        {35, OVX_TUBE_PLATE_FOLLOWER, true, 895, "Bode diagram"},
        {36, OVX_TUBE_PLATE_FOLLOWER, true, 895, "Bode diagram"},
        {35, OVX_TUBE_PUSH_PULL, false, 926, "Bode (frequency response)"},
        {35, OVX_TUBE_SINGLE_ENDED, false, 926, "Bode (frequency response)"},
        {34, OVX_TUBE_PLATE_FOLLOWER, false, 926, "Bode (frequency response)"},
        {0, OVX_TUBE_PUSH_PULL, false, 926, "Bode (frequency response)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << ", circuit " << c.circuit);
        ovxcTubeRecord r = record35(16, c.circuit);
        r.modelVersion = c.version;
        const ovxTubeBodeSetup setup = ovxTubeBodeSetupFor(r);
        EXPECT_EQ(setup.tube35, c.tube35);
        EXPECT_EQ(setup.line, c.line);
        EXPECT_STREQ(setup.title, c.title);
    }
}

// The sweep of a push-pull record is the reference through an ovxcTube3<double,1> fed with the
// input and its negation, logged under 926; a second-generation plate follower runs
// ovxcTube35<double,1>::process, logged under 895. Each run starts afresh, so two are identical.
TEST(TubeBode, SweepRunsTheChosenStepAndRepeatsExactly)
{
    const struct
    {
        ovxcTubeRecord record;
        int line;
    } cases[] = {{record35(7, OVX_TUBE_PUSH_PULL), 926}, {record35(16, OVX_TUBE_PLATE_FOLLOWER), 895}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        auto logger = sweep(c.record);
        ASSERT_EQ(linesOf(*logger), (std::vector<int>{-1, c.line}));

        // The same sweep by hand.
        Logger expected;
        ovxcTubeRecord copy = c.record;
        std::unique_ptr<ovxcTube3<double, 1>> v3;
        std::unique_ptr<ovxcTube35<double, 1>> v35;
        if (c.line == 926)
            (v3 = std::make_unique<ovxcTube3<double, 1>>())->configure(44100.0f, &copy);
        else
            (v35 = std::make_unique<ovxcTube35<double, 1>>())->configure(44100.0f, &copy);
        for (int i = 0; i < kTubeBodeSteps; ++i)
        {
            double x = 0.0;
            expected.log(&x, true, -1, nullptr);
            x = v3 ? v3->processPushPull(x, -x, 1.0, 0) : v35->process(x, 1.0, 0);
            expected.log(&x, true, c.line, nullptr);
        }
        EXPECT_EQ(capture(*logger, 1), capture(expected, 1));
        EXPECT_EQ(capture(*logger, 0), capture(expected, 0));
        EXPECT_NE(capture(*logger, 1), std::vector<double>(logger->length(), 0.0)) << "the stage answered";

        auto again = sweep(c.record);
        EXPECT_EQ(capture(*again, 1), capture(*logger, 1));
    }
}

// A first-generation plate follower runs oversampled unless the base rate is asked for (Shift).
TEST(TubeBode, BaseRateChangesOnlyTheFirstGenerationPlateFollower)
{
    const ovxcTubeRecord follower = record3(16, OVX_TUBE_PLATE_FOLLOWER);
    EXPECT_NE(capture(*sweep(follower, true), 1), capture(*sweep(follower, false), 1));
    const ovxcTubeRecord pair = record3(7, OVX_TUBE_PUSH_PULL);
    EXPECT_EQ(capture(*sweep(pair, true), 1), capture(*sweep(pair, false), 1));
    const ovxcTubeRecord second = record35(16, OVX_TUBE_PLATE_FOLLOWER);
    EXPECT_EQ(capture(*sweep(second, true), 1), capture(*sweep(second, false), 1));
}

// The sweep reports its progress in even steps up to the whole and stops at the first refusal.
TEST(TubeBode, ProgressIsReportedAndARefusalStopsTheSweep)
{
    const ovxcTubeRecord r = record35(16, OVX_TUBE_PLATE_FOLLOWER);
    std::vector<int> reports;
    Logger whole;
    EXPECT_TRUE(ovxRunTubeBode(r, false, whole, [&](int done, int total) {
        EXPECT_EQ(total, 655360);
        reports.push_back(done);
        return true;
    }));
    ASSERT_EQ(reports.size(), 655360u / 8192u + 1u);
    EXPECT_EQ(reports.front(), 0);
    EXPECT_EQ(reports[1], 8192);
    EXPECT_EQ(reports.back(), 655360);

    Logger stopped;
    int asked = 0;
    EXPECT_FALSE(ovxRunTubeBode(r, false, stopped, [&](int done, int) {
        ++asked;
        return done < 3 * 8192;
    }));
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(stopped.probe(0).writePosition, -8192 + 3 * 8192) << "three reports' worth of steps ran";
}

// ---- the transfer plot ----

TEST(TubeTransfer, StageFollowsTheVersionWhateverTheSchematic)
{
    const struct
    {
        int version;
        int type;
        int circuit;
        bool tube35;
    } cases[] = {
        {35, 16, OVX_TUBE_PLATE_FOLLOWER, true}, {35, 7, OVX_TUBE_PUSH_PULL, true},
        {35, 7, OVX_TUBE_SINGLE_ENDED, true},    {34, 16, OVX_TUBE_PLATE_FOLLOWER, false},
        {0, 7, OVX_TUBE_PUSH_PULL, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << ", circuit " << c.circuit);
        ovxcTubeRecord r = record35(c.type, c.circuit);
        r.modelVersion = c.version;
        const ovxTubeTransferPlot plot = ovxTubeTransferPlotFor(r, 48000.0f);
        EXPECT_EQ(plot.tube35, c.tube35);
        ASSERT_EQ(plot.table.size(), 4096u);

        // The curve is the stage's own table over its input range, the operating point on it where
        // the stage rests.
        auto expectCurveOf = [&](const auto& tables, float biasX, float biasY) {
            EXPECT_EQ(plot.table, std::vector<float>(tables.table(0), tables.table(0) + 4096));
            EXPECT_EQ(plot.xLow, tables.m_low);
            EXPECT_EQ(plot.xHigh, tables.m_high);
            EXPECT_EQ(plot.markers[0].x, biasX);
            EXPECT_EQ(plot.markers[0].y, biasY);
            // The label names the voltage the point is drawn at.
            EXPECT_TRUE(plot.markers[0].text.StartsWith(wxString::Format("Bias: %.2f Volt,", double(biasX))))
                << plot.markers[0].text;
        };
        ovxcTubeRecord copy = r;
        if (c.tube35)
        {
            ovxcTube35<float, 0> stage;
            stage.configure(48000.0f, &copy);
            expectCurveOf(stage.m_table, stage.biasPoint(), stage.m_table.lookup(stage.biasPoint(), 0));
        }
        else
        {
            ovxcTube3<float, 0> stage;
            stage.configure(48000.0f, &copy);
            expectCurveOf(stage.m_tables, stage.getBias(), stage.transferAt(stage.getBias()));
        }
        EXPECT_EQ(plot.markers[0].kind, 0);
    }
}

std::vector<wxString> textsOf(const ovxTubeTransferPlot& plot)
{
    std::vector<wxString> texts;
    for (const ovxPlotMarker& m : plot.markers)
        texts.push_back(m.text);
    return texts;
}

// Idle current 0.0012 A at 250 V through 100 kOhm leaves 130 V at the plate; the units and lines
// by tube class and circuit, the same whether or not the program writes its log.
TEST(TubeTransfer, UnitsAndLinesByClassAndCircuit)
{
    const struct
    {
        int type;
        int circuit;
        const char* unit;
        std::vector<wxString> lines;
    } cases[] = {
        {16, OVX_TUBE_PLATE_FOLLOWER, "V (rel)",
         {"Bias: -1.50 Volt, Idle current: 1.200 mA", "Voltage gain: 40.00 (31.93 dB)", "Tube has MU: 100.00",
          "VPP: 250.00 Volt, Plate voltage: 130.00 Volt"}},
        {7, OVX_TUBE_PLATE_FOLLOWER, "A",
         {"Bias: -1.50 Volt, Idle current: 1.200 mA", "Voltage gain: 40.00 (31.93 dB)", "Tube has MU: 100.00",
          "VPP: 250.00 Volt, Plate voltage: 130.00 Volt"}},
        {7, OVX_TUBE_PUSH_PULL, "A", {"Bias: -1.50 Volt, Idle current: 1.200 mA", "Tube has MU: 100.00"}},
        {7, OVX_TUBE_SINGLE_ENDED, "A", {"Bias: -1.50 Volt, Idle current: 1.200 mA", "Tube has MU: 100.00"}},
        {16, OVX_TUBE_SINGLE_ENDED, "V (rel)", {"Bias: -1.50 Volt, Idle current: 1.200 mA", "Tube has MU: 100.00"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", circuit " << c.circuit);
        ovxcTubeRecord r = record3(c.type, c.circuit);
        r.mu = 100.0f;
        r.supplyVoltage = 250.0f;
        r.plateLoad = 100.0f;
        ovxTubeTransferPlot plot;
        ovxDescribeTubeTransfer(plot, r, 40.0f, 0.0012f, -1.5f, {-1.5f, 2.0f, wxString(), -1});
        EXPECT_EQ(plot.unitY, c.unit);
        EXPECT_EQ(textsOf(plot), c.lines);
        for (size_t i = 0; i < plot.markers.size(); ++i)
            EXPECT_EQ(plot.markers[i].kind, plot.markers[i].text.StartsWith("Bias") ? 0 : -1);
    }
}

TEST(TubeTransfer, FiguresOfADeadStageAndOfDamagedRecordValues)
{
    ovxcTubeRecord r = record3(16, OVX_TUBE_PLATE_FOLLOWER);
    r.mu = std::numeric_limits<float>::quiet_NaN();
    r.supplyVoltage = std::numeric_limits<float>::infinity();
    r.plateLoad = 0.0f;
    ovxTubeTransferPlot plot;
    ovxDescribeTubeTransfer(plot, r, 0.0f, 0.0f, 0.0f, {});
    const std::vector<wxString> texts = textsOf(plot);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[1], wxString::Format("Voltage gain: 0.00 (%.2f dB)", double(std::numeric_limits<float>::lowest())));
    EXPECT_EQ(texts[2], "Tube has MU: 0.50");
    EXPECT_EQ(texts[3], "VPP: 0.50 Volt, Plate voltage: 0.50 Volt");
}

// ---- in the editor ----

// The plot button of an id (the sine wave button shares its id with the class slider).
wxButton* buttonOf(TweakModuleTubeV2& e, int id)
{
    switch (id)
    {
    case TweakModuleTubeV2::kBodeId: return e.bodeButton;
    case TweakModuleTubeV2::kTransferId: return e.transferButton;
    case TweakModuleTubeV2::kTransientId: return e.transientButton;
    default: return e.sineWaveButton;
    }
}
// A click on a button, as the toolkit reports it to the dialog.
void pushButton(wxButton* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

class TubePlotsTest : public TweakEditorTest
{
protected:
    void TearDown() override
    {
        // The editor goes before the window it was made over.
        m_editor.reset();
        wxLog::EnableLogging(true);
        TweakEditorTest::TearDown();
    }
    // An editor on a copy of record with a stage of its own, bound to module when given.
    TweakModuleTubeV2& open(const ovxcTubeRecord& r, Sn_miscCoreAccess* module = nullptr)
    {
        m_record = r;
        m_stage = std::make_unique<ovxcTube3<float, 0>>();
        ovxcTubeRecord copy = r;
        m_stage->configure(44100.0f, &copy);
        m_editor = std::make_unique<TweakModuleTubeV2>(editor(), wxID_ANY, "Tube", wxDefaultPosition,
                                                       wxSize(400, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        m_editor->set(&m_record, module, m_stage.get(), 1, 0);
        return *m_editor;
    }
    // Presses a plot button and runs action on the window that opens, then closes it; the number of
    // windows that opened.
    int plot(TweakModuleTubeV2& e, int button, const std::function<void(wxDialog&)>& action = {})
    {
        ModalDriver driver([&](wxDialog* shown) {
            if (action)
                action(*shown);
            shown->Close();
            if (shown->IsModal())
                shown->EndModal(wxID_CANCEL);
        });
        pushButton(buttonOf(e, button));
        return driver.handled;
    }
    ovxcTubeRecord m_record;
    std::unique_ptr<ovxcTube3<float, 0>> m_stage;
    std::unique_ptr<TweakModuleTubeV2> m_editor;
};

// Each plot window's title names what it shows; a second-generation push-pull record, plotted on
// the first-generation stage for want of a step of its own, is said to be, where a first-generation
// record and a second-generation plate follower (each on its own stage) are not.
TEST_F(TubePlotsTest, EveryPlotButtonIsOfferedAndOpensItsWindow)
{
    const char* const older = " (first-generation tube model)";
    ovxcTubeRecord firstGeneration = record35(7, OVX_TUBE_PUSH_PULL);
    firstGeneration.modelVersion = 34;
    const struct
    {
        ovxcTubeRecord record;
        const char* bode;
        const char* suffix;
    } records[] = {
        {record35(16, OVX_TUBE_PLATE_FOLLOWER), "Bode diagram", ""},
        {record35(7, OVX_TUBE_PUSH_PULL), "Bode (frequency response)", older},
        {firstGeneration, "Bode (frequency response)", ""},
    };
    for (const auto& r : records)
    {
        TweakModuleTubeV2& e = open(r.record);
        const struct
        {
            int id;
            const char* label;
            wxString caption;
        } cases[] = {
            {TweakModuleTubeV2::kBodeId, "Bode...", wxString(r.bode) + r.suffix},
            {TweakModuleTubeV2::kTransferId, "Transfer...", "Tube transfer function"},
            {TweakModuleTubeV2::kTransientId, "Transient...", wxString("Transient response") + r.suffix},
            {TweakModuleTubeV2::kSineWaveId, "Sine wave...", wxString("Sine wave response") + r.suffix},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.label << " of version " << r.record.modelVersion << ", circuit "
                                            << r.record.circuit);
            wxButton* button = buttonOf(e, c.id);
            EXPECT_EQ(button->GetId(), c.id);
            EXPECT_EQ(button->GetLabel(), c.label);
            EXPECT_TRUE(button->IsEnabled());
            wxString caption;
            wxWindow* parent = nullptr;
            EXPECT_EQ(plot(e, c.id, [&](wxDialog& shown) {
                          caption = shown.GetTitle();
                          parent = shown.GetParent();
                      }),
                      1);
            EXPECT_EQ(caption, c.caption);
            EXPECT_EQ(parent, &e);
        }
    }
}

// Every slider writes within the range where the stage's tables stay finite: each slider alone at
// either end, then all of them at once at either end, for every circuit of both generations; the
// record Done leaves behind plays a loud sine and silence through a fresh stage of its own model
// without a sample that is no number.
TEST_F(TubePlotsTest, EverySliderAtItsEndsLeavesARecordThatPlaysFinite)
{
    const ovxcTubeRecord records[] = {
        record3(1, OVX_TUBE_PLATE_FOLLOWER), record3(15, OVX_TUBE_PUSH_PULL), record3(15, OVX_TUBE_SINGLE_ENDED),
        record35(16, OVX_TUBE_PLATE_FOLLOWER), record35(7, OVX_TUBE_PUSH_PULL), record35(7, OVX_TUBE_SINGLE_ENDED),
    };
    const auto sliders = [](TweakModuleTubeV2& e) {
        return std::vector<ovxSlider*>{
            e.vppSlider,          e.plateLoadSlider,   e.attenuationSlider, e.feedbackSlider,
            e.cathodeResistorSlider, e.cathodeCapacitorSlider, e.gridResistorSlider, e.couplingSlider,
            e.classSlider,        e.biasVoltSlider,    e.clipLimitSlider,   e.clipSoftnessSlider,
            e.dynamicBiasSlider,  e.biasShiftSlider,   e.trebleBoostSlider, e.biasAdjustSlider,
            e.headroomSlider};
    };
    std::vector<float> signal(4096, 0.0f);
    for (std::size_t i = 0; i < signal.size() / 2; ++i)
        signal[i] = static_cast<float>(8.0 * std::sin(2.0 * M_PI * 110.0 * static_cast<double>(i) / 44100.0));
    // Opens the editor on r, moves the chosen sliders (all when `only` is -1) to their low or high
    // end, ends it with Done and plays what it left.
    const auto check = [&](const ovxcTubeRecord& r, int only, bool high) {
        TweakModuleTubeV2& e = open(r);
        const std::vector<ovxSlider*> all = sliders(e);
        // The feedback slider is the single-tube tool's alone: an editor from a tube page has none.
        for (int k = 0; k < static_cast<int>(all.size()); ++k)
        {
            ovxSlider* slider = all[static_cast<std::size_t>(k)];
            if (slider != nullptr && (only < 0 || only == k))
                moveSlider(slider, high ? slider->maxValue : slider->minValue);
        }
        press(e, TweakModuleTubeV2::kDoneId);
        const std::unique_ptr<ovxTubeStageRunner> stage = ovxMakeTubeStageRunner(m_record, 44100.0f);
        const std::vector<float> output = ovxStageResponse(*stage, signal);
        const auto broken = std::find_if(output.begin(), output.end(), [](float y) { return !std::isfinite(y); });
        EXPECT_EQ(broken, output.end()) << "sample " << (broken - output.begin()) << " of version "
                                        << r.modelVersion << ", circuit " << r.circuit << ", slider "
                                        << only << (high ? " at its top" : " at its bottom");
    };
    for (const ovxcTubeRecord& r : records)
        for (bool high : {false, true})
            for (int only = -1; only < 17; ++only)
                check(r, only, high);
}

// A Character chosen since the last Apply reaches the working record through Bode and Transfer, not
// through Transient and Sine wave, and none of them touches the module's record.
TEST_F(TubePlotsTest, OnlyBodeAndTransferStoreTheCharacterChoice)
{
    const struct
    {
        int id;
        bool stores;
    } cases[] = {{TweakModuleTubeV2::kTransientId, false},
                 {TweakModuleTubeV2::kSineWaveId, false},
                 {TweakModuleTubeV2::kTransferId, true},
                 {TweakModuleTubeV2::kBodeId, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        ovxcTubeRecord r = record35(16, OVX_TUBE_PLATE_FOLLOWER);
        r.character = 5;
        TweakModuleTubeV2& e = open(r);
        e.characterChoice->SetSelection(9);
        ASSERT_EQ(plot(e, c.id), 1);
        EXPECT_EQ(static_cast<int>(e.working.character), c.stores ? 9 : 5);
        EXPECT_EQ(static_cast<int>(m_record.character), 5) << "the module's record waits for Apply";
    }
}

// The Bode window shows the magnitude (floored for display) and phase of the sweep of the edited
// record with the Character chosen since the last Apply.
TEST_F(TubePlotsTest, BodeWindowShowsTheSweepWithTheChosenCharacter)
{
    ovxcTubeRecord r = record35(16, OVX_TUBE_PLATE_FOLLOWER);
    r.character = 5;
    auto shownCurves = [](ovxcTubeRecord record) {
        Logger logger;
        EXPECT_TRUE(ovxRunTubeBode(record, false, logger, {}));
        Logger::Bode bode = logger.computeBode(1, 0);
        std::vector<float> curves[2];
        for (int k = 0; k < logger.length() / 2; ++k)
        {
            const int from = k == 0 ? 1 : k;
            curves[0].push_back(static_cast<float>(std::max(bode.magnitude[from], Logger::kShownFloorDb)));
            curves[1].push_back(static_cast<float>(bode.phase[from]));
        }
        return std::vector<std::vector<float>>{curves[0], curves[1]};
    };
    TweakModuleTubeV2& e = open(r);
    e.characterChoice->SetSelection(9);
    std::vector<std::vector<float>> shown(2);
    ASSERT_EQ(plot(e, TweakModuleTubeV2::kBodeId, [&](wxDialog& window) {
                  auto* graph = dynamic_cast<ovxAutoGraph*>(&window);
                  ASSERT_NE(graph, nullptr);
                  shown[0] = graph->graph->curves[0].samples;
                  shown[1] = graph->graph->curves[1].samples;
              }),
              1);
    ovxcTubeRecord chosen = r;
    chosen.character = 9;
    EXPECT_EQ(shown, shownCurves(chosen));
    EXPECT_NE(shown[0], shownCurves(r)[0]) << "the character changes the response";
}

// Transient and Sine wave run a first-generation single-precision stage of the edited record, also
// for a second-generation record, at the module's rate, without running, stopping or locking the
// module.
TEST_F(TubePlotsTest, MeasuringWindowsRunAStageOfTheRecordsOwnModel)
{
    ovxcTubeRecord watched;
    LockWatchModule<ovxcTubeRecord> module(engine(), &watched);
    module.prepare();
    auto* native = dynamic_cast<ovxcGenericNative<float, 0>*>(engine());
    ASSERT_NE(native, nullptr);
    const float rate = module.getHostSampleRate();
    // What each record's own model answers: a second-generation plate follower on its own step,
    // anything else on the first generation's.
    auto tube35Of = [&](const ovxcTubeRecord& r, const std::vector<float>& input) {
        ovxcTubeRecord copy = r;
        ovxcTube35<float, 0> stage;
        stage.configure(rate, &copy);
        for (int i = 0; i < kStageWarmUpSamples; ++i)
            stage.process(0.0f, 1.0f, 0);
        std::vector<float> output(input);
        for (float& x : output)
            x = stage.process(x, 1.0f, 0);
        return output;
    };
    auto tube3Of = [&](const ovxcTubeRecord& r, const std::vector<float>& input) {
        ovxcTubeRecord copy = r;
        ovxcTube3<float, 0> stage;
        stage.configure(rate, &copy);
        return ovxStageResponse(stage, input);
    };
    const struct
    {
        const char* what;
        ovxcTubeRecord record;
        bool tube35;
    } cases[] = {
        {"second generation, plate follower", record35(16, OVX_TUBE_PLATE_FOLLOWER), true},
        {"second generation, push-pull", record35(7, OVX_TUBE_PUSH_PULL), false},
        {"first generation, plate follower", record3(16, OVX_TUBE_PLATE_FOLLOWER), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TweakModuleTubeV2& e = open(c.record, &module);
        const size_t locksBefore = module.atLock.size();
        ovxGraphCurve output, input;
        auto keep = [&](wxDialog& shown) {
            ovxGraph* graph = nullptr;
            if (auto* t = dynamic_cast<TweakModuleTransient*>(&shown))
                graph = t->graph;
            if (auto* o = dynamic_cast<TweakModuleOscilloscope*>(&shown))
                graph = o->graph;
            ASSERT_NE(graph, nullptr);
            output = graph->curves[0];
            input = graph->curves[1];
            EXPECT_EQ(native->getSkipCounter(), 0) << "the engine keeps running";
        };
        for (int id : {TweakModuleTubeV2::kTransientId, TweakModuleTubeV2::kSineWaveId})
        {
            SCOPED_TRACE(id);
            ASSERT_EQ(plot(e, id, keep), 1);
            ASSERT_GT(input.count, 0);
            EXPECT_EQ(output.samples, c.tube35 ? tube35Of(c.record, input.samples) : tube3Of(c.record, input.samples));
        }
        EXPECT_EQ(module.atLock.size(), locksBefore) << "no plot takes the module's lock";
    }
}

// With a stage given, a measuring window warms it with a second of silence and runs its signal
// through it; Refresh measures that stage again.
TEST_F(TubePlotsTest, MeasuringWindowsGivenAStageAndNoModule)
{
    const ovxcTubeRecord r = record3(7, OVX_TUBE_PUSH_PULL);
    ovxcTubeRecord copy = r;
    ovxcTube3<float, 0> stage, reference;
    stage.configure(44100.0f, &copy);
    copy = r;
    reference.configure(44100.0f, &copy);
    auto scope = make<TweakModuleOscilloscope>("Sine wave response");
    scope->set(nullptr, &stage);
    const std::vector<float> sine = ovxSineSignal(TweakModuleOscilloscope::sampleCount(44100.0f), oscFrequencyHz,
                                                  44100.0f, ovxMeasureAmplitude(oscLevelDb));
    EXPECT_EQ(scope->graph->curves[1].samples, sine);
    EXPECT_EQ(scope->graph->curves[0].samples, ovxStageResponse(reference, sine));
    EXPECT_EQ(scope->graph->markers[0].label, "Output (Red)");
    EXPECT_EQ(scope->graph->markers[1].label, "Input (Blue)");
    press(*scope, TweakModuleOscilloscope::kRefreshId);
    EXPECT_EQ(scope->graph->curves[0].samples, ovxStageResponse(reference, sine)) << "the same stage again";

    auto transient = make<TweakModuleTransient>("Transient response");
    transient->set(nullptr, &stage);
    const std::vector<float> burst = TweakModuleTransient::burst(44100.0f);
    EXPECT_EQ(transient->graph->curves[1].samples, burst);
    EXPECT_EQ(transient->graph->curves[0].samples, ovxStageResponse(reference, burst));
}

// The transfer window: the stage's curve in black on the left scale over its input range, a tenth
// of the span to spare, linear x, the figures listed; a pentode's unit whether or not the program
// writes its log.
TEST_F(TubePlotsTest, TransferWindowShowsTheCurveAndFigures)
{
    for (bool logging : {false, true})
    {
        SCOPED_TRACE(logging);
        wxLog::EnableLogging(logging);
        const ovxcTubeRecord r = record35(7, OVX_TUBE_PLATE_FOLLOWER);
        TweakModuleTubeV2& e = open(r);
        const ovxTubeTransferPlot expected = ovxTubeTransferPlotFor(r, 44100.0f);
        ASSERT_EQ(expected.unitY, "A");
        ASSERT_EQ(plot(e, TweakModuleTubeV2::kTransferId, [&](wxDialog& shown) {
                      auto* window = dynamic_cast<ovxAutoGraph*>(&shown);
                      ASSERT_NE(window, nullptr);
                      const ovxGraph& g = *window->graph;
                      EXPECT_EQ(g.curves[0].samples, expected.table);
                      EXPECT_EQ(g.curves[0].colour, wxColour(0, 0, 0));
                      EXPECT_EQ(g.curves[0].side, 0);
                      EXPECT_EQ(g.curves[1].count, 0);
                      EXPECT_EQ(g.xMin[0], expected.xLow);
                      EXPECT_EQ(g.xMax[0], expected.xHigh);
                      EXPECT_EQ(g.alinearityX[0], -1.0f);
                      EXPECT_EQ(g.unitX[0], "V");
                      EXPECT_EQ(g.unitY[0], expected.unitY);
                      const auto [lo, hi] = std::minmax_element(expected.table.begin(), expected.table.end());
                      EXPECT_NEAR(g.yMin[0], *lo - 0.1 * (*hi - *lo), 1e-5 * (*hi - *lo));
                      EXPECT_NEAR(g.yMax[0], *hi + 0.1 * (*hi - *lo), 1e-5 * (*hi - *lo));
                      for (size_t i = 0; i < expected.markers.size(); ++i)
                      {
                          EXPECT_EQ(g.markers[i].label, expected.markers[i].text);
                          EXPECT_EQ(g.markers[i].side, expected.markers[i].kind);
                      }
                      EXPECT_TRUE(g.markers[expected.markers.size()].label.empty());
                  }),
                  1);
    }
}

// A table from -2 to 3 spans -2.5 to 3.5 as the transfer window draws it; a flat table and
// non-finite entries still give a usable range.
TEST_F(TubePlotsTest, TransferRangeOfATableFromMinusTwoToThree)
{
    const struct
    {
        std::vector<float> table;
        float low, high;
    } cases[] = {
        {{-2.0f, 0.0f, 3.0f, 1.0f}, -2.5f, 3.5f},
        {{-2.0f, std::numeric_limits<float>::infinity(), 3.0f, std::nanf("")}, -2.5f, 3.5f},
        {{4.0f, 4.0f, 4.0f}, 2.8f, 5.2f},
    };
    for (const auto& c : cases)
    {
        auto window = make<ovxAutoGraph>("Tube transfer function");
        window->plot(c.table.data(), static_cast<int>(c.table.size()), -10.0f, 10.0f, nullptr, -1.0f, "V (rel)", "",
                     "V");
        EXPECT_FLOAT_EQ(window->graph->yMin[0], c.low);
        EXPECT_FLOAT_EQ(window->graph->yMax[0], c.high);
    }
}

// The Bode button: a progress dialog over the editor while the sweep runs, then one graph window
// of magnitude and phase; the Cancel button of the progress dialog stops the sweep and shows
// nothing.
TEST_F(TubePlotsTest, BodeShowsProgressAndCanBeCancelled)
{
    TweakModuleTubeV2& e = open(record3(7, OVX_TUBE_PUSH_PULL));
    std::vector<int> seen;
    e.bodeProgressWatcher = [&](wxGenericProgressDialog& progress, int done) {
        seen.push_back(done);
        EXPECT_EQ(progress.GetRange(), 655360);
        EXPECT_TRUE(progress.IsShown());
    };
    wxString units[2];
    ASSERT_EQ(plot(e, TweakModuleTubeV2::kBodeId, [&](wxDialog& shown) {
                  auto* window = dynamic_cast<ovxAutoGraph*>(&shown);
                  ASSERT_NE(window, nullptr);
                  EXPECT_EQ(window->GetTitle(), "Bode (frequency response)");
                  units[0] = window->graph->unitY[0];
                  units[1] = window->graph->unitY[1];
                  EXPECT_EQ(window->graph->curves[0].count, 16384);
              }),
              1);
    EXPECT_EQ(units[0], "dB");
    EXPECT_EQ(units[1], "Radians");
    EXPECT_EQ(seen.size(), 81u);

    seen.clear();
    e.bodeProgressWatcher = [&](wxGenericProgressDialog& progress, int done) {
        seen.push_back(done);
        if (done == 2 * 8192)
        {
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(progress.FindWindow(wxID_CANCEL));
            progress.GetEventHandler()->ProcessEvent(click);
        }
    };
    EXPECT_EQ(plot(e, TweakModuleTubeV2::kBodeId), 0) << "a cancelled sweep shows nothing";
    EXPECT_EQ(seen.size(), 3u) << "the report at which Cancel was clicked is the last";
}

// ---- on a real amp ----

class AmpTubePlotsTest : public TweakEditorTest
{
};

// The tube page of a real amp opens the editor; each plot button opens its window over it and
// returns, and the transfer plot is drawn as stored. A Bode sweep run while the amp plays (on
// another thread, taking the engine lock around its blocks as the audio thread does) neither
// stops the engine nor holds its lock, and leaves the amp sounding bit for bit as its untouched
// twin does, then and afterwards.
TEST_F(AmpTubePlotsTest, PlotsFromAnAmpsTubePageLeaveItsSoundAlone)
{
    ovxModulePanel* panel = insertModulePanel("amp_06");
    ovxModulePanel* twinPanel = insertModulePanel("amp_06");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(twinPanel, nullptr);
    Sn_miscCoreAccess* module = panel->moduleCore();
    Sn_miscCoreAccess* twin = twinPanel->moduleCore();
    auto board = boardOf(panel);
    const int index = pageOf(*board, OVX_TWEAK_TUBE);
    ASSERT_GE(index, 0);
    auto* native = dynamic_cast<ovxcGenericNative<float, 0>*>(engine());
    ASSERT_NE(native, nullptr);
    ovxCriticalSection* lock = engine()->getEngineLock();
    ASSERT_EQ(render(module), render(twin)) << "twins sound alike";

    std::vector<float> during, twinDuring;
    int lockedOut = 0;
    int skipped = -1;
    wxImage transferPicture;
    int opened = 0;
    openPage<TweakModuleTubeV2>(*board, index, [&](TweakModuleTubeV2& e) {
        e.bodeProgressWatcher = [&](wxGenericProgressDialog&, int done) {
            if (done != 8192)
                return;
            std::thread audio([&] {
                auto playing = [&](Sn_miscCoreAccess* m) {
                    if (lock->TryEnter())
                        lock->Leave();
                    else
                        ++lockedOut;
                    return render(m);
                };
                during = playing(module);
                twinDuring = playing(twin);
            });
            audio.join();
            skipped = native->getSkipCounter();
        };
        auto closeShown = [&](wxDialog* shown) {
            ++opened;
            if (auto* graph = dynamic_cast<ovxAutoGraph*>(shown);
                graph && graph->GetTitle() == "Tube transfer function")
            {
                graph->graph->dirty = true;
                graph->graph->composeBackBuffer();
                if (graph->graph->backBuffer)
                    transferPicture = graph->graph->backBuffer->toImage();
            }
            shown->EndModal(wxID_CANCEL);
        };
        for (int id : {TweakModuleTubeV2::kBodeId, TweakModuleTubeV2::kTransferId, TweakModuleTubeV2::kTransientId,
                       TweakModuleTubeV2::kSineWaveId})
        {
            ModalDriver driver(closeShown, &e);
            pushButton(buttonOf(e, id));
            EXPECT_EQ(driver.handled, 1) << id;
        }
        press(e, TweakModuleTubeV2::kDoneId);
    });
    EXPECT_EQ(opened, 4);
    EXPECT_EQ(lockedOut, 0) << "the sweep holds no engine lock";
    EXPECT_EQ(skipped, 0) << "the engine keeps processing";
    ASSERT_FALSE(during.empty());
    EXPECT_EQ(during, twinDuring);
    EXPECT_EQ(render(module), render(twin));
    ASSERT_TRUE(transferPicture.IsOk());
    EXPECT_TRUE(ovxMatchesGoldenImage("tube/transfer_amp", transferPicture, {40, 0.02}));
}

}  // namespace
