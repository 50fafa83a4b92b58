// The tube stage editor: the tube type list by class, the type and schematic handlers, the
// readout texts, what its controls write and when the module's record and stage take it, opened
// from the single-tube tool's tube page.

#include "tweakEditorTestSupport.h"

#include "TweakModuleTubeV2.h"
#include "ovxBitmap.h"
#include "ovxGoldenImage.h"
#include "ovxStaticBitmap.h"
#include "ovxSkinText.h"
#include "ovxSlider.h"
#include "ovxcGenericNative.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"
#include "Tubeinternalproperties.h"
#include "ovxPushButton.h"
#include "utl_tube.h"
#include "utl_tube_gui.h"

#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/statbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <functional>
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
// The panel's tube key opens the editor on the module's record and stage with the feedback
// slider; Done leaves the edit in the record and the module is prepared again with it.
TEST_F(TubeEditorTest, TheSingleTubeToolsKeyOpensItWithTheFeedbackSlider)
{
    auto* panel = dynamic_cast<utl_tube_gui*>(insertModulePanel("utl_tube"));
    ASSERT_NE(panel, nullptr);
    auto* module = dynamic_cast<utl_tube<float, 0>*>(panel->moduleCore());
    ASSERT_NE(module, nullptr);
    const float target = module->tubeRecord()->supplyVoltage > 300.0f ? 200.0f : 400.0f;
    ModalDriver driver([&](wxDialog* shown) {
        auto* e = dynamic_cast<TweakModuleTubeV2*>(shown);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetTitle(), "Tube");
        EXPECT_NE(e->feedbackSlider, nullptr);
        EXPECT_EQ(e->stages[0], &module->tubeStage());
        EXPECT_EQ(e->record, module->tubeRecord());
        EXPECT_TRUE(e->applyButton->IsEnabled());
        moveSlider(e->vppSlider, target);
        press(*e, TweakModuleTubeV2::kDoneId);
    });
    click(panel->findControl<ovxPushButton>("IDS_TUBE"));
    EXPECT_EQ(driver.handled, 1);
    EXPECT_EQ(static_cast<float>(module->tubeRecord()->supplyVoltage), target);
    EXPECT_TRUE(module->isPrepared());
    EXPECT_EQ(static_cast<float>(module->stage().m_record.supplyVoltage), target)
        << "the stage took the record at the new preparation";
}

// Built and not yet set: the controls' first states, the least size of the layout, centred.
TEST_F(TubeEditorTest, BeforeSetTheControlsHoldTheirFirstStates)
{
    TweakModuleTubeV2 e(editor(), wxID_ANY, "Tube", wxDefaultPosition, wxSize(400, 300),
                        wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    EXPECT_EQ(e.GetName(), "dialog");
    EXPECT_EQ(e.GetExtraStyle() & ~wxTOPLEVEL_EX_DIALOG, wxWS_EX_BLOCK_EVENTS);
    EXPECT_EQ(e.GetSize(), e.GetMinSize()) << "the layout's least size, not the 400 x 300 asked for";
    // Centred over its parent, as far as the screen allows.
    const wxRect over = editor()->GetScreenRect();
    const wxRect screen = wxDisplay(0u).GetClientArea();
    const int x = std::clamp(over.x + (over.width - e.GetSize().x) / 2, screen.x, screen.GetRight() - e.GetSize().x);
    const int y = std::clamp(over.y + (over.height - e.GetSize().y) / 2, screen.y, screen.GetBottom() - e.GetSize().y);
    EXPECT_NEAR(e.GetPosition().x, x, 2) << over.x << " " << over.width << " " << screen.width;
    EXPECT_NEAR(e.GetPosition().y, y, 2) << over.y << " " << over.height << " " << screen.height;
    EXPECT_FLOAT_EQ(e.vppSlider->getValue(), 250.0f);
    EXPECT_EQ(e.vppSlider->valueFormat, "%.0f Volt");
    EXPECT_EQ(e.bypassReadout->GetLabel(), "...");
    EXPECT_EQ(e.millerReadout->GetLabel(), "...");
    EXPECT_EQ(e.tubeTypeChoice->GetCount(), 0u);
    EXPECT_EQ(e.characterChoice->GetCount(), 16u);
    EXPECT_EQ(e.characterChoice->GetSelection(), wxNOT_FOUND);
    std::vector<wxString> checked;
    for (wxWindow* w : e.GetChildren())
        if (auto* box = dynamic_cast<wxCheckBox*>(w); box && box->GetValue())
            checked.push_back(box->GetLabel());
    EXPECT_EQ(checked, std::vector<wxString>{"Only load internals"});
    for (wxRadioButton* radio : {e.plateFollowerRadio, e.pushPullRadio, e.singleEndedRadio})
        EXPECT_FALSE(radio->GetValue());
}

// The layout: the tube selection box with its grid of two columns, the schematic details, the
// tweaks, every sizer item without proportion, the windows under their class names.
TEST_F(TubeEditorTest, TheLayoutFollowsTheDialogsTable)
{
    ovxcTubeRecord record = defaults(1, OVX_TUBE_PLATE_FOLLOWER);
    auto e = open(record);
    std::vector<wxString> boxes;
    for (wxWindow* w : e->GetChildren())
        if (auto* box = dynamic_cast<wxStaticBox*>(w))
        {
            boxes.push_back(box->GetLabel());
            EXPECT_EQ(box->GetName(), "groupBox");
        }
        else if (dynamic_cast<wxCheckBox*>(w))
            EXPECT_EQ(w->GetName(), "check");
        else if (dynamic_cast<wxRadioButton*>(w))
            EXPECT_EQ(w->GetName(), "radioButton");
        else if (dynamic_cast<ovxSlider*>(w) || dynamic_cast<ovxStaticBitmap*>(w))
        {
            EXPECT_EQ(w->GetName(), "control");
        }
    EXPECT_EQ(boxes, (std::vector<wxString>{"Tube selection", "Schematic details", "Non-physical tweaks"}));
    // The tube selection grid: the type, its two options under it, then the character.
    wxSizerItem* typeItem = e->GetSizer()->GetItem(e->tubeTypeChoice, true);
    ASSERT_NE(typeItem, nullptr);
    wxSizer* grid = nullptr;
    std::function<void(wxSizer*)> find = [&](wxSizer* sizer) {
        for (wxSizerItem* item : sizer->GetChildren())
        {
            EXPECT_EQ(item->GetProportion(), 0);
            if (item->IsWindow() && item->GetWindow() == e->tubeTypeChoice)
                grid = sizer;
            if (item->IsSizer())
                find(item->GetSizer());
        }
    };
    find(e->GetSizer());
    auto* flex = dynamic_cast<wxFlexGridSizer*>(grid);
    ASSERT_NE(flex, nullptr);
    EXPECT_EQ(flex->GetCols(), 2);
    ASSERT_EQ(flex->GetItemCount(), 8u);
    EXPECT_TRUE(flex->GetItem(size_t(2))->IsSpacer());
    EXPECT_EQ(flex->GetItem(size_t(3))->GetWindow(), e->onlyInternalsCheck);
    EXPECT_TRUE(flex->GetItem(size_t(4))->IsSpacer());
    EXPECT_EQ(flex->GetItem(size_t(2))->GetSpacer(), wxSize(5, 5));
    EXPECT_EQ(flex->GetItem(size_t(7))->GetWindow(), e->characterChoice);
}

// Option bit 0 keeps the feedback slider (seventeen sliders), the tweak board's pages lose it
// (sixteen); either way the record's feedback stays as it was.
TEST_F(TubeEditorTest, TheFeedbackSliderStaysOnlyForTheSingleTubeTool)
{
    for (int options : {0, TweakModuleTubeV2::kKeepFeedback})
    {
        ovxcTubeRecord record = defaults(1, OVX_TUBE_PLATE_FOLLOWER);
        record.feedbackDb = -30.0f;
        auto e = open(record, options);
        int sliders = 0;
        for (wxWindow* w : e->GetChildren())
            sliders += dynamic_cast<ovxSlider*>(w) != nullptr;
        EXPECT_EQ(sliders, options ? 17 : 16);
        EXPECT_EQ(e->feedbackSlider != nullptr, options != 0);
        press(*e, TweakModuleTubeV2::kDoneId);
        EXPECT_FLOAT_EQ(record.feedbackDb, -30.0f);
    }
}

// Opening and closing changes nothing: a value outside its slider's range and a character no
// item stands for stay in the record, by Done and by the close box alike.
TEST_F(TubeEditorTest, OpeningAndClosingLeavesTheRecordAsItWas)
{
    for (Closing how : {Closing::Button, Closing::CloseBox, Closing::Escape})
    {
        ovxcTubeRecord record = defaults(1, OVX_TUBE_PLATE_FOLLOWER);
        record.plateLoad = 600.0f;
        record.pushPullClass = 3.0f;
        record.clipSoftness = 5.0f;
        record.character = 40;
        const ovxcTubeRecord before = record;
        auto e = open(record);
        runModal<TweakModuleTubeV2>(*e, [&](TweakModuleTubeV2& d) { close(d, how, TweakModuleTubeV2::kDoneId); });
        EXPECT_EQ(0, std::memcmp(&before, &record, sizeof record)) << static_cast<int>(how);
    }
}

// The close box keeps every edit, the character choice too, as Done does.
TEST_F(TubeEditorTest, TheCloseBoxKeepsTheEditsAndTheCharacter)
{
    ovxcTubeRecord record = defaults(1, OVX_TUBE_PLATE_FOLLOWER);
    record.character = 0;
    auto e = open(record);
    const int result = runModal<TweakModuleTubeV2>(*e, [&](TweakModuleTubeV2& d) {
        moveSlider(d.vppSlider, 333.0f);
        tick(d.disableCheck, true);
        d.characterChoice->SetSelection(6);
        d.Close();
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_FLOAT_EQ(record.supplyVoltage, 333.0f);
    EXPECT_TRUE(ovxcRecordSwitch::isOn(record.disabled));
    EXPECT_EQ(static_cast<int>(record.character), 6);
}

// A Ctrl-held drag past a slider's end stores the end, not one more, and the slider shows that end.
TEST_F(TubeEditorTest, ACtrlHeldDragStoresNoMoreThanTheSlidersEnd)
{
    ovxcTubeRecord record = defaults(15, OVX_TUBE_PUSH_PULL);
    auto e = open(record);
    holdCtrl(true);
    const struct
    {
        ovxSlider* slider;
        ovxcRecordFloat ovxcTubeRecord::*field;
        float high;
    } ends[] = {
        {e->classSlider, &ovxcTubeRecord::pushPullClass, 1.0f},
        {e->clipSoftnessSlider, &ovxcTubeRecord::clipSoftness, 1.0f},
        {e->plateLoadSlider, &ovxcTubeRecord::plateLoad, 10.0f},
        {e->vppSlider, &ovxcTubeRecord::supplyVoltage, 500.0f},
    };
    for (const auto& end : ends)
    {
        moveSlider(end.slider, end.high + 1.0f);
        EXPECT_FLOAT_EQ(e->working.*end.field, end.high) << end.slider->GetLabel();
        // and shows it: the slider is put back on its end
        EXPECT_FLOAT_EQ(end.slider->value, end.high) << end.slider->GetLabel();
    }
    holdCtrl(false);
    press(*e, TweakModuleTubeV2::kDoneId);
    EXPECT_FLOAT_EQ(record.pushPullClass, 1.0f);
    EXPECT_FLOAT_EQ(record.plateLoad, 10.0f);
}

// Two sliders share the id 10005: moving one stores that one only.
TEST_F(TubeEditorTest, SlidersSharingAnIdStoreOnlyTheOneMoved)
{
    ovxcTubeRecord record = defaults(15, OVX_TUBE_SINGLE_ENDED);
    record.cathodeResistor = 200.0f;  // beyond its slider: kept until that slider moves
    auto e = open(record);
    ASSERT_EQ(e->biasVoltSlider->GetId(), e->cathodeResistorSlider->GetId());
    moveSlider(e->biasVoltSlider, -12.0f);
    EXPECT_FLOAT_EQ(e->working.fixedBias, -12.0f);
    EXPECT_FLOAT_EQ(e->working.cathodeResistor, 200.0f);
    EXPECT_EQ(e->bypassReadout->GetLabel(), "Bypass cut frequency: ??") << "the shared handler ran";
}

// A type the table lacks lists pentodes with none selected; a circuit other than the three shows
// no picture and no radio button; Apply waits until a known type and circuit are chosen.
TEST_F(TubeEditorTest, AnUnknownTypeOrCircuitHoldsApply)
{
    const struct
    {
        int type, circuit;
        unsigned listed;
    } cases[] = {{40, OVX_TUBE_PUSH_PULL, 8u}, {-3, OVX_TUBE_SINGLE_ENDED, 8u}, {15, 1, 8u}, {1, 7, 10u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type * 100 + c.circuit);
        ovxcTubeRecord record = defaults(ovxcTubeRecord::isTriode(c.type) ? 1 : 15, OVX_TUBE_PLATE_FOLLOWER);
        record.tubeType = c.type;
        record.circuit = c.circuit;
        const ovxcTubeRecord before = record;
        auto e = open(record);
        EXPECT_EQ(e->tubeTypeChoice->GetCount(), c.listed);
        const bool knownType = c.type >= 0 && c.type < 18;
        if (!knownType)
        {
            EXPECT_EQ(e->tubeTypeChoice->GetSelection(), wxNOT_FOUND);
        }
        const bool knownCircuit = c.circuit == 0 || c.circuit == 2 || c.circuit == 3;
        if (!knownCircuit)
        {
            EXPECT_EQ(e->picture->image, nullptr);
            for (wxRadioButton* radio : {e->plateFollowerRadio, e->pushPullRadio, e->singleEndedRadio})
                EXPECT_FALSE(radio->GetValue());
        }
        EXPECT_FALSE(e->applyButton->IsEnabled());
        m_stage->m_sampleRate = 1234.0f;  // a mark that a configure would overwrite
        press(*e, TweakModuleTubeV2::kApplyId);
        EXPECT_EQ(0, std::memcmp(&before, &record, sizeof record)) << "Apply refused";
        EXPECT_EQ(m_stage->m_sampleRate, 1234.0f) << "the stage was not configured";
        // The user's choice makes it applicable.
        if (!knownType)
        {
            choose(e->tubeTypeChoice, 0);
            EXPECT_EQ(e->applyButton->IsEnabled(), knownCircuit);
        }
        if (!knownCircuit)
        {
            const int radio = ovxcTubeRecord::isTriode(e->working.tubeType) ? TweakModuleTubeV2::kPlateFollowerId
                                                                             : TweakModuleTubeV2::kSingleEndedId;
            select(*e, wxEVT_RADIOBUTTON, radio, e->FindWindow(radio));
            EXPECT_TRUE(e->applyButton->IsEnabled());
        }
    }
}

// After a type or circuit change the readouts are out of date until Apply, as after any edit.
TEST_F(TubeEditorTest, TypeAndCircuitChangesGreyTheReadoutsUntilApply)
{
    ovxcTubeRecord record = defaults(15, OVX_TUBE_PUSH_PULL);
    const struct
    {
        const char* what;
        std::function<void(TweakModuleTubeV2&)> change;
    } changes[] = {
        {"type", [](TweakModuleTubeV2& e) { choose(e.tubeTypeChoice, 1); }},
        {"single ended", [&](TweakModuleTubeV2& e) {
             select(e, wxEVT_RADIOBUTTON, TweakModuleTubeV2::kSingleEndedId, e.singleEndedRadio);
         }},
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE(c.what);
        ovxcTubeRecord r = record;
        auto e = open(r);
        ASSERT_TRUE(e->bypassReadout->IsEnabled());
        c.change(*e);
        EXPECT_EQ(e->bypassReadout->GetLabel(), "Bypass cut frequency: ??");
        EXPECT_EQ(e->millerReadout->GetLabel(), "Miller frequency: ??");
        EXPECT_FALSE(e->millerReadout->IsEnabled());
        press(*e, TweakModuleTubeV2::kApplyId);
        EXPECT_TRUE(e->bypassReadout->IsEnabled());
        EXPECT_NE(e->millerReadout->GetLabel(), "Miller frequency: ??");
    }
}

// With no stage to apply to, Apply stays disabled but the readouts still ask the stage given.
TEST_F(TubeEditorTest, AStageCountOfZeroStillAnswersTheReadouts)
{
    ovxcTubeRecord record = defaults(1, OVX_TUBE_PLATE_FOLLOWER);
    ovxcTubeRecord copy = record;
    Stage stage;
    stage.configure(44100.0f, &copy);
    TweakModuleTubeV2 e(editor(), wxID_ANY, "Tube", wxDefaultPosition, wxSize(400, 300),
                        wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    e.set(&record, nullptr, &stage, 0, 0);
    EXPECT_FALSE(e.applyButton->IsEnabled());
    EXPECT_EQ(e.millerReadout->GetLabel(), TweakModuleTubeV2::millerText(stage.getMillerFrequency()));
    EXPECT_EQ(e.bypassReadout->GetLabel(),
              TweakModuleTubeV2::bypassText(stage.getBypassCutFrequency(), stage.getBypassGainDb()));
    EXPECT_TRUE(e.millerReadout->IsEnabled());
}

// The handlers of the class and circuit: a plate follower keeps its plate load, a pentode's
// slider is the transformer's impedance, force bias frees the bias voltage, Disable circuit sets
// its switch, and the internal properties dialog greys both readouts.
TEST_F(TubeEditorTest, CircuitClassAndSwitchHandlers)
{
    {
        ovxcTubeRecord record = defaults(1, OVX_TUBE_PLATE_FOLLOWER);
        record.plateLoad = 150.0f;
        auto e = open(record);
        EXPECT_EQ(e->plateLoadSlider->label, "Plate load (Rp)");
        select(*e, wxEVT_RADIOBUTTON, TweakModuleTubeV2::kPlateFollowerId, e->plateFollowerRadio);
        EXPECT_FLOAT_EQ(e->working.plateLoad, 150.0f);
        tick(e->disableCheck, true);
        EXPECT_TRUE(ovxcRecordSwitch::isOn(e->working.disabled));
        tick(e->disableCheck, false);
        EXPECT_EQ(static_cast<int>(e->working.disabled.word), 0);
        ModalDriver driver([](wxDialog* shown) {
            EXPECT_NE(dynamic_cast<Tubeinternalproperties*>(shown), nullptr);
            shown->Close();
        });
        press(*e, TweakModuleTubeV2::kEditInternalsId);
        EXPECT_EQ(driver.handled, 1);
        EXPECT_EQ(e->bypassReadout->GetLabel(), "Bypass cut frequency: ??");
        EXPECT_EQ(e->millerReadout->GetLabel(), "Miller frequency: ??");
    }
    ovxcTubeRecord record = defaults(15, OVX_TUBE_SINGLE_ENDED);
    auto e = open(record);
    EXPECT_EQ(e->plateLoadSlider->label, "Transformer impedance (Z)");
    EXPECT_TRUE(e->forceBiasCheck->IsEnabled());
    tick(e->forceBiasCheck, true);
    EXPECT_TRUE(ovxcRecordSwitch::isOn(e->working.fixedBiasOn));
    EXPECT_TRUE(e->biasVoltSlider->IsEnabled());
    tick(e->forceBiasCheck, false);
    EXPECT_FALSE(ovxcRecordSwitch::isOn(e->working.fixedBiasOn));
    EXPECT_FALSE(e->biasVoltSlider->IsEnabled());
}
// The whole editor's skinned face: every slider and the schematic drawn at its place in the
// dialog, on white, for a triode plate follower. The toolkit's own controls (choices, boxes,
// buttons) are left out: their look is the desktop theme's.
TEST_F(TubeEditorTest, TheSkinnedFaceMatchesItsGoldenPicture)
{
    ovxcTubeRecord record = defaults(1, OVX_TUBE_PLATE_FOLLOWER);
    auto e = open(record, TweakModuleTubeV2::kKeepFeedback);
    const wxSize size = e->GetClientSize();
    wxImage face(size.GetWidth(), size.GetHeight());
    face.SetRGB(wxRect(size), 255, 255, 255);
    int drawn = 0;
    auto paste = [&](ovxBitmap* picture, wxWindow* at) {
        ASSERT_NE(picture, nullptr) << at->GetId();
        face.Paste(picture->toImage(), at->GetPosition().x, at->GetPosition().y);
        ++drawn;
    };
    for (wxWindow* w : e->GetChildren())
        if (auto* slider = dynamic_cast<ovxSlider*>(w))
        {
            slider->dirty = true;
            slider->composeBackBuffer();
            paste(slider->backBuffer.get(), slider);
        }
    paste(e->picture->image, e->picture);
    EXPECT_EQ(drawn, 18);
    EXPECT_TRUE(ovxMatchesGoldenImage("tube/editor_face", face, {40, 0.02}));
}

// Every slider's caption (at its left) and value (at its right) stand apart at the widest values its
// range gives, for a triode and for a pentode (whose plate load is relabelled): the cathode
// capacitor's "Cathode capacitor (Ck)" and "50.0000 uFarad" included.
TEST_F(TubeEditorTest, NoSlidersCaptionRunsIntoItsValue)
{
    for (const int type : {1, 15})
    {
        SCOPED_TRACE(type);
        ovxcTubeRecord record = defaults(type, type == 1 ? OVX_TUBE_PLATE_FOLLOWER : OVX_TUBE_SINGLE_ENDED);
        auto e = open(record, TweakModuleTubeV2::kKeepFeedback);
        int checked = 0;
        for (wxWindow* w : e->GetChildren())
        {
            auto* slider = dynamic_cast<ovxSlider*>(w);
            if (!slider || slider->label.empty())
                continue;
            ovxBitmap measure(1, 1);
            measure.fontSize = 12;
            measure.fontBold = false;
            int labelWidth = 0, widest = 0;
            measure.getTextExtent(slider->label, &labelWidth, nullptr);
            for (const float v : {slider->minValue, slider->maxValue, slider->getValue()})
            {
                int valueWidth = 0;
                measure.getTextExtent(ovxFormatValueText(slider->valueFormat, v, slider->unit), &valueWidth, nullptr);
                widest = std::max(widest, valueWidth);
            }
            // Drawn from 3 pixels in and to 4 pixels before the track's end.
            EXPECT_LE(3 + labelWidth + 8 + widest + 4, slider->GetSize().GetWidth()) << slider->label;
            ++checked;
        }
        EXPECT_GE(checked, 16);
    }
}

// ---- from the tweak boards of the catalogue's modules ----

class TubePagesTest : public TubeEditorTest
{
protected:
    // The first tube page of a panel's board whose stage is a single-precision second-generation
    // stage (an amp's gain stage), -1 when there is none.
    static int gainStagePage(const tweakModuleBoard& board)
    {
        for (size_t i = 0; i < board.pages().size(); ++i)
            if (board.pages()[i].kind == OVX_TWEAK_TUBE && dynamic_cast<ovxcTube35<float, 0>*>(board.pages()[i].tube))
                return static_cast<int>(i);
        return -1;
    }
    // The amp whose stages run at twice its rate in the chain, its board and its first gain stage's
    // page.
    void openAmp()
    {
        m_panel = insertModulePanel("amp_sarnikVostel");
        ASSERT_NE(m_panel, nullptr);
        m_board = boardOf(m_panel);
        m_page = gainStagePage(*m_board);
        ASSERT_GE(m_page, 0);
        m_native = dynamic_cast<ovxcGenericNative<float, 0>*>(engine());
        ASSERT_NE(m_native, nullptr);
    }
    void TearDown() override
    {
        m_board.reset();
        TubeEditorTest::TearDown();
    }
    ovxModulePanel* m_panel = nullptr;
    std::unique_ptr<tweakModuleBoard> m_board;
    int m_page = -1;
    ovxcGenericNative<float, 0>* m_native = nullptr;
};

// An amp whose stages run at twice its rate and whose splitter is a long-tailed pair: Apply
// has the amp prepared again, so the edited stage runs at the amp's own stage rate and the amp
// sounds exactly as its twin does once that twin is given the same record and prepared.
TEST_F(TubePagesTest, ApplyOnAnAmpsPageSetsTheStageUpAsTheAmpDoes)
{
    ovxModulePanel* panel = insertModulePanel("amp_sarnikVostel");
    ovxModulePanel* twinPanel = insertModulePanel("amp_sarnikVostel");
    ovxModulePanel* plainPanel = insertModulePanel("amp_sarnikVostel");
    ASSERT_TRUE(panel && twinPanel && plainPanel);
    Sn_miscCoreAccess* module = panel->moduleCore();
    Sn_miscCoreAccess* twin = twinPanel->moduleCore();
    Sn_miscCoreAccess* plain = plainPanel->moduleCore();
    auto board = boardOf(panel);
    auto twinBoard = boardOf(twinPanel);
    const int index = gainStagePage(*board);
    ASSERT_GE(index, 0);
    const ovxTweakPage page = board->pages()[index];
    const ovxTweakPage twinPage = twinBoard->pages()[index];
    auto* stage = dynamic_cast<ovxcTube35<float, 0>*>(page.tube);
    ASSERT_NE(stage, nullptr);
    const float stageRate = stage->sampleRate();
    ASSERT_EQ(stageRate, 2.0f * module->getHostSampleRate()) << "the amp's own stage rate";
    const std::vector<float> first = render(module);
    ASSERT_EQ(first, render(twin));
    ASSERT_EQ(first, render(plain));
    const float before = page.tubeRecord->supplyVoltage;
    const float target = before > 300.0f ? 150.0f : 450.0f;

    std::vector<float> applied;
    openPage<TweakModuleTubeV2>(*board, index, [&](TweakModuleTubeV2& e) {
        EXPECT_EQ(e.stages[0], page.tube);
        moveSlider(e.vppSlider, target);
        EXPECT_EQ(static_cast<float>(page.tubeRecord->supplyVoltage), before) << "not before Apply";
        press(e, TweakModuleTubeV2::kApplyId);
        EXPECT_EQ(static_cast<float>(page.tubeRecord->supplyVoltage), target);
        EXPECT_EQ(stage->sampleRate(), stageRate) << "configured at the amp's stage rate, not the host's";
        EXPECT_EQ(static_cast<float>(stage->m_record.supplyVoltage), target);
        EXPECT_TRUE(module->isPrepared());
        EXPECT_EQ(e.bypassReadout->GetLabel(),
                  TweakModuleTubeV2::bypassText(stage->getBypassCutFrequency(), stage->getBypassGainDb()));
        applied = play(module);
        press(e, TweakModuleTubeV2::kDoneId);
    });
    twinPage.tubeRecord->supplyVoltage = target;
    twin->unprepare();
    twin->prepare();
    plain->unprepare();
    plain->prepare();
    EXPECT_EQ(applied, play(twin)) << "the amp sounds as its own preparation of the record makes it";
    EXPECT_GT(rmsDifference(applied, play(plain)), 1e-4) << "and the record's change is heard";
}

// Apply while the engine plays the amp on another thread, as the audio thread does (the engine
// lock around each block, silence while processing is skipped): every block comes out, none
// broken, and the engine keeps playing afterwards.
TEST_F(TubePagesTest, ApplyWhileTheAudioThreadPlays)
{
    ASSERT_NO_FATAL_FAILURE(openAmp());
    auto& board = m_board;
    const int index = m_page;
    auto* native = m_native;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0}, broken{0};
    std::atomic<float> loudest{0.0f};
    std::thread audio([&] {
        constexpr int kFrames = 256;
        std::vector<float> left(kFrames), right(kFrames);
        int t = 0;
        while (!stop.load())
        {
            for (int i = 0; i < kFrames; ++i, ++t)
                left[i] = right[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * t / 44100.0));
            float* channels[2] = {left.data(), right.data()};
            engine()->processReplacing(channels, channels, kFrames);
            for (float y : left)
            {
                if (!std::isfinite(y))
                    ++broken;
                loudest = std::max(loudest.load(), std::fabs(y));
            }
            ++blocks;
        }
    });
    auto waitBlocks = [&](int more) {
        const int until = blocks.load() + more;
        EXPECT_TRUE(runUntil([&] { return blocks.load() >= until; }, 10000));
    };
    waitBlocks(20);
    openPage<TweakModuleTubeV2>(*board, index, [&](TweakModuleTubeV2& e) {
        for (float vpp : {150.0f, 420.0f, 275.0f})
        {
            moveSlider(e.vppSlider, vpp);
            moveSlider(e.gridResistorSlider, vpp);
            press(e, TweakModuleTubeV2::kApplyId);
            EXPECT_EQ(native->getSkipCounter(), 0) << "Apply left the skip section";
            waitBlocks(5);
        }
        press(e, TweakModuleTubeV2::kDoneId);
    });
    waitBlocks(20);
    stop = true;
    audio.join();
    EXPECT_EQ(broken.load(), 0);
    EXPECT_GT(loudest.load(), 0.001f) << "the engine played the amp";
}

// Every tube page of every module in the catalogue opens the tube editor on its record and its
// stage, with live readouts and Apply offered; closing it, by the close box or by Done, leaves the
// record byte for byte as it was.
TEST_F(TubePagesTest, EveryTubePageOfTheCatalogueOpensTheEditor)
{
    int pages = 0;
    std::set<std::string> withTubes;
    for (const std::string& name : catalogueModules())
    {
        SCOPED_TRACE(name);
        ovxModulePanel* panel = insertModulePanel(name.c_str());
        if (!panel)
            continue;
        auto board = boardOf(panel);
        for (size_t i = 0; i < board->pages().size(); ++i)
        {
            const ovxTweakPage page = board->pages()[i];
            if (page.kind != OVX_TWEAK_TUBE)
                continue;
            SCOPED_TRACE(page.caption.ToStdString());
            ASSERT_NE(page.tubeRecord, nullptr);
            const ovxcTubeRecord before = *page.tubeRecord;
            for (Closing how : {Closing::CloseBox, Closing::Button})
                openPage<TweakModuleTubeV2>(*board, static_cast<int>(i), [&](TweakModuleTubeV2& e) {
                    EXPECT_EQ(e.GetTitle(), page.caption);
                    EXPECT_EQ(e.record, page.tubeRecord);
                    EXPECT_EQ(e.stages[0], page.tube);
                    EXPECT_EQ(e.feedbackSlider, nullptr);
                    EXPECT_TRUE(e.applyButton->IsEnabled());
                    EXPECT_TRUE(e.bypassReadout->IsEnabled()) << e.bypassReadout->GetLabel();
                    EXPECT_TRUE(e.millerReadout->IsEnabled()) << e.millerReadout->GetLabel();
                    close(e, how, TweakModuleTubeV2::kDoneId);
                });
            EXPECT_EQ(0, std::memcmp(&before, page.tubeRecord, sizeof before)) << "opening changed the record";
            ++pages;
            withTubes.insert(name);
        }
        board.reset();
        engine()->deleteModule(panel->moduleCore());
        flush();
    }
    EXPECT_GT(pages, 40);
    for (const char* name : {"utl_tube", "amp_sarnikVostel", "amp_06"})
        EXPECT_EQ(withTubes.count(name), 1u) << name;
}

// The module leaves its panel while its tube editor is open: no handler touches it, its record or
// its stage any more (the sanitizer run sees any touch); the readouts say they cannot know.
TEST_F(TubePagesTest, AModuleThatLeftItsPanelIsNotTouched)
{
    ASSERT_NO_FATAL_FAILURE(openAmp());
    ovxModulePanel* panel = m_panel;
    auto& board = m_board;
    const int index = m_page;
    auto* native = m_native;
    openPage<TweakModuleTubeV2>(*board, index, [&](TweakModuleTubeV2& e) {
        engine()->deleteModule(panel->moduleCore());
        EXPECT_EQ(panel->moduleCore(), nullptr);
        moveSlider(e.vppSlider, 222.0f);
        press(e, TweakModuleTubeV2::kApplyId);
        EXPECT_EQ(native->getSkipCounter(), 0);
        EXPECT_EQ(e.bypassReadout->GetLabel(), "Bypass cut frequency: ??");
        EXPECT_EQ(e.millerReadout->GetLabel(), "Miller frequency: ??");
        e.showBypassFrequency(true);
        e.showMillerFrequency(true);
        EXPECT_EQ(e.millerReadout->GetLabel(), "Miller frequency: ??");
        choose(e.tubeTypeChoice, 1);
        EXPECT_EQ(static_cast<int>(e.working.tubeType), 1) << "the type's defaults come from the record's family";
        for (wxButton* button : {e.transientButton, e.sineWaveButton, e.transferButton})
        {
            ModalDriver plot([](wxDialog* shown) { shown->EndModal(wxID_CANCEL); }, &e);
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->ProcessWindowEvent(click);
            EXPECT_EQ(plot.handled, 1) << button->GetLabel();
        }
        press(e, TweakModuleTubeV2::kDoneId);
    });
    board.reset();
    flush();
}
}  // namespace
