// The tube stage editor: the tube type list by class, the type and schematic handlers, the
// readout texts, what its controls write and when the module's record and stage take it, opened
// from the single-tube tool's tube page.

#include "tweakEditorTestSupport.h"

#include "TweakModuleTubeV2.h"
#include "ovxBitmap.h"
#include "ovxGoldenImage.h"
#include "ovxStaticBitmap.h"
#include "ovxSlider.h"
#include "ovxcTube3.h"
#include "utl_tube_gui.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include <cstring>
#include <limits>

namespace
{
using Stage = ovxcTube3<float, 0>;

class TubeEditorTest : public TweakEditorTest
{
protected:
    // An editor on record with a stage configured from it, no module.
    std::unique_ptr<TweakModuleTubeV2> open(ovxcTubeRecord& record, int options = 0)
    {
        m_stage = std::make_unique<Stage>();
        ovxcTubeRecord copy = record;
        m_stage->configure(44100.0f, &copy);
        auto editor = std::make_unique<TweakModuleTubeV2>(editor_(), wxID_ANY, "Tube", wxDefaultPosition,
                                                          wxSize(400, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        editor->set(&record, nullptr, m_stage.get(), 1, options);
        return editor;
    }
    wxWindow* editor_() { return editor(); }
    static ovxcTubeRecord defaults(int type, int circuit)
    {
        ovxcTubeRecord record;
        Stage::setDefaultRecord(type, record);
        record.circuit = circuit;
        return record;
    }
    static void select(wxWindow& dialog, wxEventType type, int id, wxWindow* source)
    {
        wxCommandEvent event(type, id);
        event.SetEventObject(source);
        event.SetInt(1);
        dialog.ProcessWindowEvent(event);
    }
    std::unique_ptr<Stage> m_stage;
};

TEST_F(TubeEditorTest, TheTypeListHoldsTheRecordsClassInIdOrder)
{
    const struct
    {
        int type, circuit;
        unsigned count;
        const char* first;
        int selected;
    } cases[] = {
        {15, OVX_TUBE_PUSH_PULL, 8, "6550 Pentode", 7},
        {0, OVX_TUBE_PLATE_FOLLOWER, 10, "6DJ8 Triode", 0},
        {17, OVX_TUBE_PLATE_FOLLOWER, 10, "6DJ8 Triode", 9},
    };
    for (const auto& c : cases)
    {
        ovxcTubeRecord record = defaults(c.type, c.circuit);
        auto e = open(record);
        EXPECT_EQ(e->tubeTypeChoice->GetCount(), c.count) << c.type;
        EXPECT_EQ(e->tubeTypeChoice->GetString(0), c.first) << c.type;
        EXPECT_EQ(e->tubeTypeChoice->GetSelection(), c.selected) << c.type;
        const bool triode = ovxcTubeRecord::isTriode(c.type);
        EXPECT_EQ(e->plateLoadSlider->minValue, triode ? 20.0f : 0.5f);
        EXPECT_EQ(e->plateLoadSlider->maxValue, triode ? 500.0f : 10.0f);
        EXPECT_EQ(e->plateFollowerRadio->IsEnabled(), triode);
        EXPECT_EQ(e->pushPullRadio->IsEnabled(), !triode);
        EXPECT_EQ(e->forceBiasCheck->IsEnabled(), !triode);
        EXPECT_EQ(e->biasAdjustSlider->IsEnabled(), triode);
        EXPECT_EQ(e->classSlider->IsEnabled(), c.circuit == OVX_TUBE_PUSH_PULL);
        EXPECT_EQ(e->clipLimitSlider->IsEnabled(), c.circuit != OVX_TUBE_PUSH_PULL);
    }
}

TEST_F(TubeEditorTest, ChoosingATypeLoadsItsInternalsOrTheWholeRecord)
{
    for (bool onlyInternals : {true, false})
    {
        ovxcTubeRecord record = defaults(15, OVX_TUBE_PUSH_PULL);
        record.supplyVoltage = 420.0f;
        auto e = open(record);
        e->onlyInternalsCheck->SetValue(onlyInternals);
        const ovxcTubeRecord before = e->working;
        e->tubeTypeChoice->SetSelection(1);  // the second pentode: KT88
        select(*e, wxEVT_CHOICE, TweakModuleTubeV2::kTubeTypeId, e->tubeTypeChoice);
        ovxcTubeRecord kt88;
        Stage::setDefaultRecord(7, kt88);
        EXPECT_EQ(static_cast<int>(e->working.tubeType), 7);
        EXPECT_EQ(static_cast<float>(e->working.mu), static_cast<float>(kt88.mu));
        if (onlyInternals)
        {
            ovxcTubeRecord expected = before;
            expected.tubeType = 7;
            expected.mu = kt88.mu;
            expected.ex = kt88.ex;
            expected.kg1 = kt88.kg1;
            expected.kp = kt88.kp;
            expected.kvb = kt88.kvb;
            expected.plateResistance = kt88.plateResistance;
            expected.gridCathodeCapacitance = kt88.gridCathodeCapacitance;
            expected.gridPlateCapacitance = kt88.gridPlateCapacitance;
            EXPECT_EQ(0, std::memcmp(&expected, &e->working, sizeof expected)) << "only the tube's constants";
        }
        else
            EXPECT_EQ(static_cast<float>(e->working.supplyVoltage), static_cast<float>(kt88.supplyVoltage));
        EXPECT_EQ(static_cast<float>(record.supplyVoltage), 420.0f) << "the module's record waits for Done";
    }
}

TEST_F(TubeEditorTest, SchematicChangesConvertTheTransformerImpedance)
{
    const struct
    {
        int from;
        int radio;
        float rp, expected;
    } cases[] = {
        {OVX_TUBE_SINGLE_ENDED, TweakModuleTubeV2::kPushPullId, 8.0f, 2.0f},
        {OVX_TUBE_PUSH_PULL, TweakModuleTubeV2::kSingleEndedId, 2.0f, 8.0f},
        {OVX_TUBE_PUSH_PULL, TweakModuleTubeV2::kPushPullId, 2.0f, 2.0f},
    };
    for (const auto& c : cases)
    {
        ovxcTubeRecord record = defaults(15, c.from);
        record.plateLoad = c.rp;
        auto e = open(record);
        select(*e, wxEVT_RADIOBUTTON, c.radio, e->FindWindow(c.radio));
        EXPECT_FLOAT_EQ(e->working.plateLoad, c.expected) << c.from << " to " << c.radio;
        EXPECT_EQ(static_cast<int>(e->working.circuit),
                  c.radio == TweakModuleTubeV2::kPushPullId ? OVX_TUBE_PUSH_PULL : OVX_TUBE_SINGLE_ENDED);
    }
}

// The pictures: each circuit's schematic as the skin compiler draws it, framed in black.
TEST_F(TubeEditorTest, EachCircuitShowsItsSchematic)
{
    const struct
    {
        int type, circuit;
        const char* golden;
    } cases[] = {
        {1, OVX_TUBE_PLATE_FOLLOWER, "tube/schematic_plate_follower"},
        {15, OVX_TUBE_PUSH_PULL, "tube/schematic_push_pull"},
        {15, OVX_TUBE_SINGLE_ENDED, "tube/schematic_single_ended"},
        {15, 1, nullptr},
    };
    for (const auto& c : cases)
    {
        ovxcTubeRecord record = defaults(c.type, c.circuit);
        auto e = open(record);
        if (!c.golden)
        {
            EXPECT_EQ(e->picture->image, nullptr) << "no picture for circuit " << c.circuit;
            continue;
        }
        ASSERT_NE(e->picture->image, nullptr) << c.golden;
        const wxImage image = e->picture->image->toImage();
        EXPECT_EQ(image.GetSize(), wxSize(200, 200));
        EXPECT_TRUE(ovxMatchesGoldenImage(c.golden, image, {12, 0.01}));
    }
}

TEST_F(TubeEditorTest, ReadoutTexts)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float hz, db;
        const char* bypass;
        const char* miller;
    } cases[] = {
        {-1.0f, 0.0f, "Bypass cut frequency: N/A", "Miller frequency: N/A"},
        {nan, 0.0f, "Bypass cut frequency: N/A", "Miller frequency: N/A"},
        {19999.7f, 3.04f, "Bypass cut frequency: 19999 Hz (3.0 dB)", "Miller frequency: 19999 Hz"},
        {20000.0f, -1.25f, "Bypass cut frequency: 20000 Hz (-1.2 dB)", "Miller frequency: 20000 Hz"},
        {20000.5f, 3.0f, "Bypass cut frequency: > 20 kHz", "Miller frequency: > 20 kHz"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(TweakModuleTubeV2::bypassText(c.hz, c.db), c.bypass);
        EXPECT_EQ(TweakModuleTubeV2::millerText(c.hz), c.miller);
    }
}

// A value outside its slider's range is shown at the slider's end and kept, in the working copy and
// the record, until that slider moves.
TEST_F(TubeEditorTest, FillingShowsSlidersWithinRangeAndMovingThemGreysTheirReadouts)
{
    ovxcTubeRecord record = defaults(1, OVX_TUBE_PLATE_FOLLOWER);
    record.plateLoad = 600.0f;
    auto e = open(record, TweakModuleTubeV2::kKeepFeedback);
    EXPECT_FLOAT_EQ(e->plateLoadSlider->getValue(), 500.0f);
    EXPECT_FLOAT_EQ(e->working.plateLoad, 600.0f);
    EXPECT_NE(e->feedbackSlider, nullptr) << "kept for the single-tube tool";
    EXPECT_TRUE(e->bypassReadout->IsEnabled());
    EXPECT_TRUE(e->bypassReadout->GetLabel().StartsWith("Bypass cut frequency: ")) << e->bypassReadout->GetLabel();
    const struct
    {
        ovxSlider* slider;
        bool bypassGreyed, millerGreyed;
    } moves[] = {
        {e->vppSlider, false, false},
        {e->biasVoltSlider, true, false},
        {e->gridResistorSlider, false, true},
        {e->cathodeCapacitorSlider, true, false},
    };
    for (const auto& m : moves)
    {
        e->showBypassFrequency(true);
        e->showMillerFrequency(true);
        moveSlider(m.slider, m.slider->minValue);
        EXPECT_EQ(!e->bypassReadout->IsEnabled(), m.bypassGreyed) << m.slider->GetId();
        EXPECT_EQ(!e->millerReadout->IsEnabled(), m.millerGreyed) << m.slider->GetId();
    }
    // No cathode capacitor: Ck and the treble boost go grey, the switch is written.
    e->cathodeCapacitorCheck->SetValue(false);
    select(*e, wxEVT_CHECKBOX, TweakModuleTubeV2::kCathodeCapacitorCheckId, e->cathodeCapacitorCheck);
    EXPECT_TRUE(ovxcRecordSwitch::isOn(e->working.noCathodeCapacitor));
    EXPECT_FALSE(e->cathodeCapacitorSlider->IsEnabled());
    EXPECT_FALSE(e->trebleBoostSlider->IsEnabled());
    EXPECT_EQ(e->bypassReadout->GetLabel(), "Bypass cut frequency: ??");
    press(*e, TweakModuleTubeV2::kApplyId);
    EXPECT_EQ(e->bypassReadout->GetLabel(), "Bypass cut frequency: N/A");
    EXPECT_TRUE(ovxcRecordSwitch::isOn(record.noCathodeCapacitor)) << "Apply hands the record over";
    EXPECT_FLOAT_EQ(record.plateLoad, 600.0f) << "the unmoved slider's value goes over as it was";
}

// Opened from the single-tube tool's tube page in a running engine: a slider's change reaches the
// module's record at Apply and the stage then runs with it; Done keeps it.
TEST_F(TubeEditorTest, FromTheSingleTubeToolsPageApplyReachesTheRunningStage)
{
    ovxModulePanel* panel = insertModulePanel("utl_tube");
    ASSERT_NE(panel, nullptr);
    auto board = boardOf(panel);
    const int index = pageOf(*board, OVX_TWEAK_TUBE);
    ASSERT_GE(index, 0);
    const ovxTweakPage page = board->pages()[index];
    ASSERT_NE(page.tubeRecord, nullptr);
    ASSERT_NE(page.tube, nullptr);
    const float before = page.tubeRecord->supplyVoltage;
    const float target = before > 300.0f ? 200.0f : 400.0f;
    openPage<TweakModuleTubeV2>(*board, index, [&](TweakModuleTubeV2& e) {
        moveSlider(e.vppSlider, target);
        EXPECT_EQ(static_cast<float>(page.tubeRecord->supplyVoltage), before) << "not before Apply";
        press(e, TweakModuleTubeV2::kApplyId);
        EXPECT_EQ(static_cast<float>(page.tubeRecord->supplyVoltage), target);
        EXPECT_TRUE(e.bypassReadout->IsEnabled());
        press(e, TweakModuleTubeV2::kDoneId);
    });
    EXPECT_EQ(static_cast<float>(page.tubeRecord->supplyVoltage), target);
}
TEST_F(TubeEditorTest, TheSingleTubeToolsPanelOpensItWithTheFeedbackSlider)
{
    auto* panel = dynamic_cast<utl_tube_gui*>(insertModulePanel("utl_tube"));
    ASSERT_NE(panel, nullptr);
    ModalDriver driver([&](wxDialog* shown) {
        auto* e = dynamic_cast<TweakModuleTubeV2*>(shown);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetTitle(), "Tube");
        EXPECT_NE(e->feedbackSlider, nullptr);
        EXPECT_NE(e->stages[0], nullptr);
        EXPECT_TRUE(e->applyButton->IsEnabled());
        e->Close();
    });
    panel->openTubeEditor();
    EXPECT_EQ(driver.handled, 1);
}
}  // namespace
