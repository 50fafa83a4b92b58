// The tube internal properties dialog: what binding a record shows and leaves alone, the
// capacitance slider's picofarads, the two ways of closing, and its picture.

#include "tweakEditorTestSupport.h"

#include "Tubeinternalproperties.h"
#include "ovxGoldenImage.h"
#include "ovxSkinText.h"
#include "ovxSlider.h"
#include "ovxTraceCapture.h"
#include "ovxcTubeRecord.h"

#include <cmath>
#include <limits>

namespace
{
// Binds a tube record to a live dialog, moves the dialog's sliders and reads the record straight
// back to see what was written. A test starts from the values of typical(), hands the record's
// address to open(), moves the Koren sliders with moveSlider() or the capacitance with drag(), and
// compares both the raw field and the text from shown(). Edits reach the record as a slider moves,
// not when the dialog closes, so checks can follow a move directly. Ctrl is simulated through a
// key query that outlives a single move and has to be taken back by the test that set it.
class TubeInternalsTest : public TweakEditorTest
{
protected:
    // The dialog writes into the record behind this reference for as long as it is open. The tests
    // declare the record before the dialog, so that the dialog is destroyed first.
    std::unique_ptr<Tubeinternalproperties> open(ovxcTubeRecord& record)
    {
        auto dialog = std::make_unique<Tubeinternalproperties>(
            editor(), Tubeinternalproperties::kDialogId, wxGetTranslation(Tubeinternalproperties::kCaption),
            wxDefaultPosition, wxSize(400, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
        dialog->setTubeRecord(&record);
        return dialog;
    }
    // Uses the slider's own format and unit, so one comparison with a text such as "2.20 pFarad"
    // covers the scaling, the number of decimals and the unit together.
    static wxString shown(ovxSlider* slider)
    {
        return ovxFormatValueText(slider->valueFormat, slider->getValue(), slider->unit);
    }
    // The capacitance slider moved to value, as the slider reports a drag.
    static void drag(Tubeinternalproperties& dialog, float value)
    {
        // The value goes in before the event is sent, because the event is built without a
        // position and carries only its type, id and source.
        dialog.capacitanceSlider->setValue(value);
        wxScrollEvent scroll(wxEVT_SCROLL_THUMBTRACK, Tubeinternalproperties::kCapacitanceId);
        scroll.SetEventObject(dialog.capacitanceSlider);
        // The handlers run before this call returns, so the caller can check the record on its
        // next line.
        dialog.ProcessWindowEvent(scroll);
    }
    static ovxcTubeRecord typical()
    {
        ovxcTubeRecord record;
        // The defaults come first so that fields not named below hold values too; the test that
        // compares whole records relies on a filled record. The constants set afterwards all lie
        // inside their sliders' ranges, so a case that changes one field sees no clamping from the
        // others.
        ovxcFillTubeDefaults(ovxcTubeFamily{}, 0, record);
        record.mu = 100.0f;
        record.ex = 1.4f;
        record.kg1 = 1060.0f;
        record.kp = 600.0f;
        record.kvb = 300.0f;
        record.gridPlateCapacitance = 1.7e-12f;
        return record;
    }
};

// A value outside a slider's range is shown at its end and kept until that slider moves; only a
// value that is no number is replaced at once, by what the slider shows.
TEST_F(TubeInternalsTest, BindingShowsKorenConstantsWithinRangeAndKeepsTheRecord)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        // A pointer to member lets one loop set and check a different field per case.
        ovxcRecordFloat ovxcTubeRecord::*field;
        float stored;
        float written;      // the record after binding
        const char* text;   // what the slider shows
        int slider;         // 0 MU, 1 EX, 2 KG1, 3 KP, 4 KVB
    } cases[] = {
        {"mu above the range", &ovxcTubeRecord::mu, 200.0f, 200.0f, "150.00", 0},
        {"mu inside", &ovxcTubeRecord::mu, 87.5f, 87.5f, "87.50", 0},
        {"kp below the range", &ovxcTubeRecord::kp, 10.0f, 10.0f, "20.00", 3},
        {"ex NaN: 0.5, then the lower bound", &ovxcTubeRecord::ex, nan, 1.0f, "1.00000", 1},
        {"ex with five decimals", &ovxcTubeRecord::ex, 1.23456f, 1.23456f, "1.23456", 1},
        {"kg1 above", &ovxcTubeRecord::kg1, 5000.0f, 5000.0f, "3000.00", 2},
        {"kvb below", &ovxcTubeRecord::kvb, 1.0f, 1.0f, "10.00", 4},
    };
    for (const auto& c : cases)
    {
        ovxcTubeRecord record = typical();
        record.*c.field = c.stored;
        // Has to exist before open(), since binding the record is what logs the message.
        ovxTraceCapture log;
        auto dialog = open(record);
        EXPECT_EQ(log.contains("Number was NAN"), std::isnan(c.stored)) << c.what;
        // The order must match the numbers in the table's last column: 3 picks KP, for example.
        ovxSlider* sliders[] = {dialog->muSlider, dialog->exSlider, dialog->kg1Slider, dialog->kpSlider,
                                dialog->kvbSlider};
        EXPECT_FLOAT_EQ(record.*c.field, c.written) << c.what;
        EXPECT_EQ(shown(sliders[c.slider]), c.text) << c.what;
        // With mu stored as 200 the slider stands at 150, so a write on closing would turn the
        // record's 200 into 150 and fail the check below.
        dialog->Close();
        EXPECT_FLOAT_EQ(record.*c.field, c.written) << c.what << ": closing writes nothing";
    }
}

// A Ctrl-held drag past a slider's end stores the end, not one more.
TEST_F(TubeInternalsTest, ACtrlHeldDragStoresNoMoreThanTheEnd)
{
    ovxcTubeRecord record = typical();
    auto dialog = open(record);
    holdCtrl(true);
    const struct
    {
        ovxSlider* slider;
        ovxcRecordFloat ovxcTubeRecord::*field;
        float high;
    } ends[] = {{dialog->muSlider, &ovxcTubeRecord::mu, 150.0f}, {dialog->exSlider, &ovxcTubeRecord::ex, 3.0f}};
    for (const auto& e : ends)
    {
        // Asks for one more than the end: 151 for mu has to be stored as 150, and 4 for ex as 3.
        moveSlider(e.slider, e.high + 1.0f);
        EXPECT_FLOAT_EQ(record.*e.field, e.high) << e.slider->GetId();
    }
    holdCtrl(false);
}

TEST_F(TubeInternalsTest, EveryKorenSliderWritesItsOwnField)
{
    ovxcTubeRecord record = typical();
    auto dialog = open(record);
    const struct
    {
        ovxSlider* slider;
        ovxcRecordFloat ovxcTubeRecord::*field;
        float value;
    } moves[] = {
        {dialog->muSlider, &ovxcTubeRecord::mu, 42.0f},   {dialog->exSlider, &ovxcTubeRecord::ex, 1.7f},
        {dialog->kg1Slider, &ovxcTubeRecord::kg1, 900.0f}, {dialog->kpSlider, &ovxcTubeRecord::kp, 1200.0f},
        {dialog->kvbSlider, &ovxcTubeRecord::kvb, 55.0f},
    };
    for (const auto& m : moves)
    {
        // Taken anew for each move, because the record keeps the changes of the earlier ones.
        const ovxcTubeRecord before = record;
        moveSlider(m.slider, m.value);
        EXPECT_FLOAT_EQ(record.*m.field, m.value) << m.slider->GetId();
        // The expected record is the state before the move with one field replaced. Comparing all
        // its bytes also catches a slider that writes a field missing from the table.
        ovxcTubeRecord expected = before;
        expected.*m.field = m.value;
        EXPECT_EQ(0, std::memcmp(&expected, &record, sizeof record)) << "only its own field changes";
    }
    // The ids do not follow the order of the constants: EX has 10002 and KG1 has 10001.
    EXPECT_EQ(dialog->muSlider->GetId(), 10000);
    EXPECT_EQ(dialog->exSlider->GetId(), 10002);
    EXPECT_EQ(dialog->kg1Slider->GetId(), 10001);
}

TEST_F(TubeInternalsTest, TheCapacitanceIsShownInPicofaradsAndWrittenOnlyWhenItsSliderMoves)
{
    const struct
    {
        float stored;
        const char* text;
    } shownCases[] = {{2.2e-12f, "2.20 pFarad"}, {20e-12f, "10.00 pFarad"}, {0.0f, "0.10 pFarad"}};
    // Binding alone must not write. 20 pF is shown at the slider's upper end of 10 and 0 at its
    // lower end of 0.1, yet the record keeps 20 pF and 0.
    for (const auto& c : shownCases)
    {
        ovxcTubeRecord record = typical();
        record.gridPlateCapacitance = c.stored;
        auto dialog = open(record);
        EXPECT_EQ(shown(dialog->capacitanceSlider), c.text) << c.stored;
        EXPECT_EQ(static_cast<float>(record.gridPlateCapacitance), c.stored) << "kept until the slider moves";
    }

    // With Ctrl held the slider moves in whole picofarads and stands on the one it stores.
    const struct
    {
        float dragged;
        bool ctrl;
        // Compared for exact equality, so 3.3 pF is written as the product 3.3f * 1e-12f; a
        // literal 3.3e-12f could differ in its last bit. With Ctrl, 0.5 ends at 1 rather than 0,
        // and 10.7 at 10 rather than 11.
        float stored;
        const char* text;
    } drags[] = {{3.3f, false, 3.3f * 1e-12f, "3.30 pFarad"},
                 {3.3f, true, 3e-12f, "3.00 pFarad"},
                 {0.5f, true, 1e-12f, "1.00 pFarad"},
                 {10.7f, true, 1e-11f, "10.00 pFarad"},
                 {10.0f, false, 1e-11f, "10.00 pFarad"}};
    for (const auto& d : drags)
    {
        ovxcTubeRecord record = typical();
        auto dialog = open(record);
        // Set only after open(), so that binding runs without the key. The lambda refers to this
        // iteration's case and therefore must be replaced before the iteration ends.
        ovxControl::setKeyQuery([&](int key) { return d.ctrl && key == WXK_CONTROL; });
        drag(*dialog, d.dragged);
        ovxControl::setKeyQuery({});
        EXPECT_EQ(static_cast<float>(record.gridPlateCapacitance), d.stored) << d.dragged << (d.ctrl ? " Ctrl" : "");
        EXPECT_EQ(shown(dialog->capacitanceSlider), d.text) << d.dragged << (d.ctrl ? " Ctrl" : "");
    }
}

TEST_F(TubeInternalsTest, DoneAndTheCloseBoxBothEndWithZeroAndKeepTheEdits)
{
    for (Closing how : {Closing::Button, Closing::CloseBox})
    {
        ovxcTubeRecord record = typical();
        auto dialog = open(record);
        // Both edits are made inside the modal loop and checked after it has ended, so a way of
        // closing that restored the old values would show.
        const int result = runModal<Tubeinternalproperties>(*dialog, [&](Tubeinternalproperties& d) {
            moveSlider(d.muSlider, 33.0f);
            drag(d, 4.7f);
            close(d, how, Tubeinternalproperties::kDoneId);
        });
        EXPECT_EQ(result, 0);
        EXPECT_FLOAT_EQ(record.mu, 33.0f);
        EXPECT_FLOAT_EQ(record.gridPlateCapacitance, 4.7f * 1e-12f);
    }
}

// The pictures: the capacitance and EX sliders of a record with 1.7 pF and ex 1.4, drawn with the
// shipped skin as the dialog shows them.
TEST_F(TubeInternalsTest, ThePictures)
{
    ovxcTubeRecord record = typical();
    auto dialog = open(record);
    EXPECT_EQ(dialog->GetTitle(), "Tube internal properties");
    const struct
    {
        ovxSlider* slider;
        const char* name;
    } pictures[] = {{dialog->capacitanceSlider, "tube/internals_capacitance"}, {dialog->exSlider, "tube/internals_ex"}};
    for (const auto& p : pictures)
    {
        // The size is checked on its own so that a changed layout is reported as such and not only
        // as a picture that differs.
        EXPECT_EQ(p.slider->GetSize(), wxSize(200, 24));
        p.slider->dirty = true;
        p.slider->composeBackBuffer();
        // Stops the test here because the next line dereferences the back buffer.
        ASSERT_TRUE(p.slider->backBuffer) << p.name;
        EXPECT_TRUE(ovxMatchesGoldenImage(p.name, p.slider->backBuffer->toImage(), {40, 0.03}));
    }
}
}  // namespace
