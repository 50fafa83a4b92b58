// The microphone editor: the model list (none or one of twenty), the three sliders with their
// display scales and ranges, the write-back whether "Apply", the close box or Escape ends the dialog, whole
// slider values while Ctrl is held, a model the list does not offer kept, the write inside the
// module's engine lock.

#include "tweakEditorTestSupport.h"

#include "TweakModuleMiking.h"
#include "ovxSlider.h"
#include "ovxTraceCapture.h"
#include "speaker_model.h"

#include <wx/choice.h>

#include <cmath>
#include <limits>

namespace
{
// Fixture whose tests hand the dialog a record, work its controls and look at the record once the
// dialog has been left. The write-back happens on leaving, so the stored values are checked only
// after runModal returns.
class MikingEditorTest : public TweakEditorTest
{
protected:
    // Arguments are in the record's units, not the sliders'. The on word is an int so that a case
    // can pass something other than 0 and 1.
    static mikingRecord microphone(float distance, float position, float angle, int on, int model)
    {
        mikingRecord r{};
        r.distance = distance;
        r.position = position;
        r.angle = angle;
        r.on = on;
        r.model = model;
        return r;
    }
};

TEST_F(MikingEditorTest, ControlsAreLaidOutAsTheUserReadsThem)
{
    auto dialog = make<TweakModuleMiking>("Microphone");
    // Entry 0 is "None", so entry n stands for model n - 1: "KMX84" at entry 14 is stored as model
    // 13.
    ASSERT_EQ(dialog->modelChoice->GetCount(), 21u);
    EXPECT_EQ(dialog->modelChoice->GetString(0), "None");
    EXPECT_EQ(dialog->modelChoice->GetString(2), "MDX421 U");
    EXPECT_EQ(dialog->modelChoice->GetString(14), "KMX84");
    EXPECT_EQ(dialog->modelChoice->GetString(20), "X414 Cardioid 150 Hz cut");
    struct Look
    {
        ovxSlider* slider;
        int id;
        const char* label;
        float low, high, taper;
        const char* format;
    };
    // Limits are in display units. The slider shows five times the record's distance, so 0.05 to
    // 25 here covers 0.01 to 5 in the record. The cone position is shown a hundredfold and the
    // angle unscaled.
    const Look looks[] = {
        {dialog->distanceSlider, 10040, "Distance:", 0.05f, 25.0f, 3.0f, "%.02f\""},
        {dialog->conePositionSlider, 10001, "Cone", 0.0f, 100.0f, -1.0f, "Edge"},
        {dialog->angleSlider, 10000, "Radians:", 0.0f, 6.28f, -1.0f, "%.02f radians"},
    };
    for (const Look& l : looks)
    {
        SCOPED_TRACE(l.label);
        ASSERT_NE(l.slider, nullptr);
        EXPECT_EQ(l.slider->GetId(), l.id);
        EXPECT_EQ(l.slider->label, l.label);
        EXPECT_EQ(l.slider->minValue, l.low);
        EXPECT_EQ(l.slider->maxValue, l.high);
        EXPECT_EQ(l.slider->fLog, l.taper);
        EXPECT_EQ(l.slider->valueFormat, l.format);
        EXPECT_FALSE(l.slider->vertical);
        EXPECT_FALSE(l.slider->GetToolTipText().empty());
    }
}

TEST_F(MikingEditorTest, ShowsTheRecordAndWritesTheControlsBackHoweverItCloses)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kTiny = std::numeric_limits<float>::denorm_min();
    // Lies below the low end of all three sliders, so it cannot be mistaken for a value to set.
    constexpr float kKeep = -1.0f;   // slider left alone
    struct Case
    {
        const char* what;
        mikingRecord record;
        int shownEntry;                              // list position (-1: none)
        float shownDistance, shownCone, shownAngle;
        int chooseEntry;                             // -1: list left alone
        float setDistance, setCone, setAngle;        // kKeep: left alone
        bool ctrl;                                   // Ctrl held at the end
        Closing closing;
        mikingRecord stored;
    };
    // The stored values are taken from the sliders, so even an untouched dialog changes a record
    // beyond the ranges: distance 10 would show as 50, stops at 25 and comes back as 25 / 5 = 5. A
    // denormal distance reads as 0, shows at the low end 0.05 and is stored as 0.01. With Ctrl
    // held the fraction is dropped before scaling: 7.6 becomes 7 and is stored as 1.4, 37.5
    // becomes 37 and is stored as 0.37.
    const Case cases[] = {
        {"the defaults, untouched", microphone(0.15f, 0.05f, 0.0f, 1, 1), 2, 0.75f, 5.0f, 0.0f, -1, kKeep, kKeep, kKeep,
         false, Closing::Button, microphone(0.15f, 0.05f, 0.0f, 1, 1)},
        {"\"None\" keeps the model", microphone(0.15f, 0.05f, 0.0f, 1, 1), 2, 0.75f, 5.0f, 0.0f, 0, kKeep, kKeep, kKeep,
         false, Closing::Button, microphone(0.15f, 0.05f, 0.0f, 0, 1)},
        {"a model after none", microphone(0.15f, 0.05f, 0.0f, 0, 1), 0, 0.75f, 5.0f, 0.0f, 14, kKeep, kKeep, kKeep,
         false, Closing::Button, microphone(0.15f, 0.05f, 0.0f, 1, 13)},
        {"any word but 0 is on, written as 1", microphone(0.15f, 0.05f, 0.0f, 2006, 3), 4, 0.75f, 5.0f, 0.0f, -1, kKeep,
         kKeep, kKeep, false, Closing::Button, microphone(0.15f, 0.05f, 0.0f, 1, 3)},
        {"beyond the ranges", microphone(10.0f, 1.5f, 7.0f, 1, 0), 1, 25.0f, 100.0f, 6.28f, -1, kKeep, kKeep, kKeep,
         false, Closing::Button, microphone(5.0f, 1.0f, 6.28f, 1, 0)},
        {"not numbers read as 0.5", microphone(kNan, kInf, kNan, 1, 0), 1, 2.5f, 50.0f, 0.5f, -1, kKeep, kKeep, kKeep,
         false, Closing::Button, microphone(0.5f, 0.5f, 0.5f, 1, 0)},
        {"denormals read as 0", microphone(kTiny, kTiny, kTiny, 1, 0), 1, 0.05f, 0.0f, 0.0f, -1, kKeep, kKeep, kKeep,
         false, Closing::Button, microphone(0.01f, 0.0f, 0.0f, 1, 0)},
        {"the distance's ends", microphone(0.15f, 0.05f, 0.0f, 1, 1), 2, 0.75f, 5.0f, 0.0f, -1, 25.0f, 100.0f, 6.28f,
         false, Closing::Button, microphone(5.0f, 1.0f, 6.28f, 1, 1)},
        {"whole values while Ctrl is held", microphone(0.15f, 0.05f, 0.0f, 1, 1), 2, 0.75f, 5.0f, 0.0f, -1, 7.6f, 37.5f,
         3.14f, true, Closing::Button, microphone(1.4f, 0.37f, 3.0f, 1, 1)},
        {"the close box keeps the changes", microphone(0.15f, 0.05f, 0.0f, 1, 1), 2, 0.75f, 5.0f, 0.0f, 9, 0.05f, 0.0f,
         1.5f, false, Closing::CloseBox, microphone(0.01f, 0.0f, 1.5f, 1, 8)},
        {"so does Escape", microphone(0.15f, 0.05f, 0.0f, 1, 1), 2, 0.75f, 5.0f, 0.0f, 0, 10.0f, kKeep, kKeep, false,
         Closing::Escape, microphone(2.0f, 0.05f, 0.0f, 0, 1)},
        {"a model beyond the list is kept", microphone(0.15f, 0.05f, 0.0f, 2006, 25), -1, 0.75f, 5.0f, 0.0f, -1, kKeep,
         kKeep, kKeep, false, Closing::Button, microphone(0.15f, 0.05f, 0.0f, 2006, 25)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mikingRecord record = c.record;
        auto dialog = make<TweakModuleMiking>("Microphone");
        // Without a module the write takes place with no engine lock. The dialog writes through
        // this address on closing, so the record has to live until then.
        dialog->setStruct(&record, nullptr);
        const int result = runModal<TweakModuleMiking>(*dialog, [&](TweakModuleMiking& d) {
            EXPECT_EQ(d.modelChoice->GetSelection(), c.shownEntry);
            EXPECT_FLOAT_EQ(d.distanceSlider->getValue(), c.shownDistance);
            EXPECT_FLOAT_EQ(d.conePositionSlider->getValue(), c.shownCone);
            EXPECT_FLOAT_EQ(d.angleSlider->getValue(), c.shownAngle);
            if (c.chooseEntry >= 0)
                choose(d.modelChoice, c.chooseEntry);
            for (auto [slider, value] : {std::pair{d.distanceSlider, c.setDistance},
                                         std::pair{d.conePositionSlider, c.setCone}, std::pair{d.angleSlider, c.setAngle}})
                if (value != kKeep)
                    slider->setValue(value);
            // Working the controls writes nothing.
            EXPECT_EQ(record.on, c.record.on);
            EXPECT_EQ(record.model, c.record.model);
            // Ctrl goes down after the sliders are set, which shows that the whole values are made
            // on leaving. It is released again so that the next case starts without it.
            holdCtrl(c.ctrl);
            close(d, c.closing, TweakModuleMiking::kApplyId);
            holdCtrl(false);
        });
        EXPECT_EQ(result, resultOf(c.closing));
        // The comparison allows for float rounding, as the value has been scaled for display and
        // back.
        EXPECT_FLOAT_EQ(record.distance, c.stored.distance);
        EXPECT_FLOAT_EQ(record.position, c.stored.position);
        EXPECT_FLOAT_EQ(record.angle, c.stored.angle);
        // "None" clears this word and keeps the model number. A model without an entry, such as
        // 25, leaves both alone, even an on word of 2006 that would otherwise be rewritten as 1.
        EXPECT_EQ(record.on, c.stored.on);
        EXPECT_EQ(record.model, c.stored.model);
    }
}

TEST_F(MikingEditorTest, ReportsFieldsThatAreNotNumbers)
{
    const std::pair<float, const char*> cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), "Number was NAN"},
        {std::numeric_limits<float>::infinity(), "Number was not finite"},
        {std::numeric_limits<float>::denorm_min(), "Number was denormal"},
    };
    for (const auto& [value, message] : cases)
    {
        SCOPED_TRACE(message);
        // The capture has to exist before setStruct, which is where the messages are produced.
        ovxTraceCapture log;
        mikingRecord record = microphone(0.15f, 0.05f, value, 1, 1);
        auto dialog = make<TweakModuleMiking>("Microphone");
        dialog->setStruct(&record, nullptr);
        // Only the angle is bad in this record, so a second message would mean that a field was
        // read twice or an ordinary one reported.
        EXPECT_EQ(log.count(message), 1);
    }
}

TEST_F(MikingEditorTest, WritesInsideTheModulesEngineLock)
{
    mikingRecord record = microphone(0.15f, 0.05f, 0.0f, 1, 1);
    LockWatchModule<mikingRecord> module(engine(), &record);
    auto dialog = make<TweakModuleMiking>("Microphone");
    dialog->setStruct(&record, &module);
    // Drops whatever was recorded while the record was handed over, so that the sizes below count
    // only the write on closing.
    module.atLock.clear();
    module.atUnlock.clear();
    runModal<TweakModuleMiking>(*dialog, [&](TweakModuleMiking& d) {
        choose(d.modelChoice, 0);
        d.distanceSlider->setValue(25.0f);
        press(d, TweakModuleMiking::kApplyId);
    });
    EXPECT_EQ(module.depth, 0);
    // One lock covers the whole write. The snapshot at the lock still holds the old values and the
    // one at the unlock the new ones, with 25 on the slider stored as 5.
    ASSERT_EQ(module.atLock.size(), 1u);
    ASSERT_EQ(module.atUnlock.size(), 1u);
    EXPECT_EQ(module.atLock[0].on, 1);
    EXPECT_EQ(module.atLock[0].distance, 0.15f);
    EXPECT_EQ(module.atUnlock[0].on, 0);
    EXPECT_EQ(module.atUnlock[0].distance, 5.0f);
}
}   // namespace
