// The rotary knob: created from XRC, turned by synthesised mouse drags (the timer ticks are run by
// the test), inertia, the fine and the integer mode, the glide to the default, the events its
// panel receives, missing images, and its face against golden images.
#include "ovxKnob.h"
#include "ovxMessage.h"
#include "ovxSkinControlTest.h"

#include <cmath>

namespace
{
class KnobTest : public ovxSkinControlTest
{
protected:
    void SetUp() override
    {
        ovxSkinControlTest::SetUp();
        addHandler(new ovxKnobXmlHandler);
    }

    ovxKnob* knob(const wxString& properties)
    {
        return load<ovxKnob>("<object class=\"ovxKnob\" name=\"IDS_KNOB\"><pos>20,30</pos><size>32,32</size>"
                             "<BITMAP_PATH>skins/</BITMAP_PATH><Type>1</Type>" +
                                 properties + "</object>",
                             "IDS_KNOB");
    }

    static void tick(ovxKnob* k)
    {
        wxTimerEvent event(k->motionTimer);
        k->OnTimer(event);
    }

    // Presses at the centre, moves the cursor up by dy pixels (one tick after the move).
    static void dragUp(ovxKnob* k, int dy)
    {
        press(k, 16, 16);
        drag(k, 16, 16 - dy);
        tick(k);
    }
};

TEST_F(KnobTest, XrcPropertiesAreAppliedInTheirOrder)
{
    ovxKnob* k = knob("<fLog>2</fLog><fMin>10</fMin><fMax>0</fMax><fValue>2</fValue><ValuePrintf>%.1f %s</ValuePrintf>"
                      "<Unit>dB</Unit><INTEGER_LOCKED>1</INTEGER_LOCKED><ovxToolTip>Gain %.1f</ovxToolTip>"
                      "<midiAware>1</midiAware><MOVEMENT_WEIGHT>0.5</MOVEMENT_WEIGHT>");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->GetName(), "control");
    EXPECT_FLOAT_EQ(k->fLog, 2.0f);
    EXPECT_FLOAT_EQ(k->minValue, 0.0f);
    EXPECT_FLOAT_EQ(k->maxValue, 10.0f);
    EXPECT_TRUE(k->inverted);
    // "fValue" came after both bounds: clamped, mirrored (upper 10 then), and remembered as the
    // default. (Integer mode, switched on later, moves the mirror's upper end to 11.)
    EXPECT_FLOAT_EQ(k->value, 8.0f);
    EXPECT_FLOAT_EQ(k->defaultValue, 2.0f);
    EXPECT_EQ(k->imageFolder, "skins");
    EXPECT_EQ(k->type, 1);
    EXPECT_TRUE(k->imagesLoaded);
    EXPECT_EQ(k->cachedWidth, 32);   // half the body image
    EXPECT_EQ(k->valueFormat, "%.1f %s");
    EXPECT_EQ(k->unit, "dB");
    EXPECT_TRUE(k->integerLocked);
    EXPECT_EQ(k->toolTipFormat, "Gain %.1f");
    EXPECT_TRUE(k->midiAware);
    EXPECT_FLOAT_EQ(k->movementWeight, 0.6f);
}

TEST_F(KnobTest, MovementWeightIsKeptWhereTheInertiaDiesAway)
{
    const struct
    {
        float skin, weight;
    } cases[] = {{0.5f, 0.6f}, {2.0f, 1.05f}, {0.875f, 1.05f}, {0.0f, 0.0f}, {-5.0f, 0.0f}, {NAN, 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ovxKnob::movementWeightFromSkin(c.skin), c.weight) << c.skin;
}

TEST_F(KnobTest, DamagedPropertyTextsGiveSafeValues)
{
    // Not numbers, not finite, absurd: nothing crashes and the bounds stay usable.
    ovxKnob* k = knob("<fMin>abc</fMin><fMax>1e999</fMax><fValue>nan</fValue><MOVEMENT_WEIGHT>-1e30</MOVEMENT_WEIGHT>"
                      "<INTEGER_LOCKED>true</INTEGER_LOCKED><ovxToolTip>%s%s%n</ovxToolTip>");
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(std::isfinite(k->maxValue));
    EXPECT_TRUE(std::isfinite(k->getValue()));
    EXPECT_FALSE(k->integerLocked);   // only the digit 1 is true
    EXPECT_FLOAT_EQ(k->movementWeight, 0.0f);
    // A tip format that would read through garbage pointers is shown as text, not formatted.
    k->mouseX = 5;
    k->mouseY = 5;
    k->showValueTip();
    ovxControl::hideValueTip();
}

TEST_F(KnobTest, DragMovesTheWarpedPositionByElevenThousandthsAPixel)
{
    const struct
    {
        int dy;
        bool shift;
        float expected;
    } cases[] = {{10, false, 0.61f}, {10, true, 0.511f}, {-10, false, 0.39f}, {0, false, 0.5f}};
    for (const auto& c : cases)
    {
        ovxKnob* k = knob("<fMin>0</fMin><fMax>1</fMax><fValue>0.5</fValue>");
        ASSERT_NE(k, nullptr);
        holdKeys(false, c.shift);
        dragUp(k, c.dy);
        EXPECT_NEAR(k->getValue(), c.expected, 1e-5f) << c.dy << " shift " << c.shift;
        release(k, 16, 16);
        holdKeys(false, false);
        k->Destroy();
    }
}

TEST_F(KnobTest, DragReportsEveryTickAsAScrollEventToThePanel)
{
    ovxKnob* k = knob("<fMin>0</fMin><fMax>100</fMax><fValue>50</fValue>");
    ASSERT_NE(k, nullptr);
    takeEvents();
    dragUp(k, 10);   // 0.11 of the range: 61
    tick(k);   // no further motion, still an event outside integer mode
    release(k, 16, 6);
    const auto events = takeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, wxEVT_SCROLL_THUMBTRACK);
    EXPECT_EQ(events[0].id, k->GetId());
    EXPECT_EQ(events[0].position, 61);
    // sendChangeEvent reaches the panel at once, with the stored value.
    k->sendChangeEvent();
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].position, 61);
}

TEST_F(KnobTest, InertiaCarriesOnAfterTheReleaseAndStopsTheTimer)
{
    ovxKnob* k = knob("<fMin>0</fMin><fMax>1</fMax><fValue>0.2</fValue><MOVEMENT_WEIGHT>0.8333333</MOVEMENT_WEIGHT>");
    ASSERT_NE(k, nullptr);
    ASSERT_NEAR(k->movementWeight, 1.0f, 1e-6f);
    press(k, 16, 16);
    drag(k, 16, 6);
    tick(k);
    // With weight 1: 0.1 d on the first tick, then 0.9 of the velocity while held still.
    EXPECT_NEAR(k->velocity, 0.01f, 1e-6f);
    tick(k);
    EXPECT_NEAR(k->velocity, 0.009f, 1e-6f);
    tick(k);
    EXPECT_NEAR(k->velocity, 0.0081f, 1e-6f);
    release(k, 16, 6);
    const float v0 = k->velocity;
    tick(k);
    EXPECT_NEAR(k->velocity, v0 * 0.81f, 1e-6f);   // twice 0.9 after the release
    for (int i = 0; i < 100 && k->motionTimer.IsRunning(); ++i)
        tick(k);
    EXPECT_FALSE(k->motionTimer.IsRunning());
    EXPECT_EQ(k->velocity, 0.0f);
}

TEST_F(KnobTest, IntegerModeStepsOnceEveryTwentyPixelsAndSnapsOnRelease)
{
    ovxKnob* k = knob("<fMin>0</fMin><fMax>10</fMax><fValue>3.5</fValue><INTEGER_LOCKED>1</INTEGER_LOCKED>");
    ASSERT_NE(k, nullptr);
    takeEvents();
    press(k, 16, 16);
    for (int y = 15; y >= -24; --y)   // 40 pixels up, one tick each
    {
        drag(k, 16, y);
        tick(k);
    }
    const auto events = takeEvents();
    // 0.05 / 11 of the range a pixel: two steps, and one event per new integer only.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].position, 4);
    EXPECT_EQ(events[1].position, 5);
    release(k, 16, -24);
    EXPECT_FLOAT_EQ(k->getValue(), 5.5f);
    EXPECT_EQ(k->getIntValue(), 5);
    EXPECT_NEAR(k->drawnPosition(), 5.0f / 11.0f, 1e-6f);
}

TEST_F(KnobTest, AReleaseBeforeTheFirstTickStaysOnItsStep)
{
    ovxKnob* k = knob("<fMin>0</fMin><fMax>10</fMax><fValue>3.5</fValue><INTEGER_LOCKED>1</INTEGER_LOCKED>");
    ASSERT_NE(k, nullptr);
    press(k, 16, 16);
    release(k, 16, 16);
    EXPECT_FLOAT_EQ(k->getValue(), 3.5f);
}

TEST_F(KnobTest, DoubleClickGlidesToTheDefaultFortyPercentATick)
{
    ovxKnob* k = knob("<fMin>0</fMin><fMax>1</fMax><fValue>0.5</fValue>");
    ASSERT_NE(k, nullptr);
    k->setValue(0.9f);
    doubleClick(k, 16, 16);
    EXPECT_TRUE(k->gliding);
    tick(k);
    EXPECT_NEAR(k->getValue(), 0.9f - 0.4f * 0.4f, 1e-5f);
    for (int i = 0; i < 50 && k->gliding; ++i)
        tick(k);
    EXPECT_FALSE(k->gliding);
    EXPECT_FLOAT_EQ(k->getValue(), 0.5f);

    // Without a default a double click does nothing.
    ovxKnob* plain = knob("<fMin>0</fMin><fMax>1</fMax>");
    ASSERT_NE(plain, nullptr);
    doubleClick(plain, 16, 16);
    EXPECT_FALSE(plain->gliding);
}

TEST_F(KnobTest, MissingImagesLeaveTheKnobUndrawnAndAreReportedOnce)
{
    ovxRecordingResponder boxes;
    ovxKnob* k = load<ovxKnob>("<object class=\"ovxKnob\" name=\"IDS_NONE\"><size>32,32</size>"
                               "<BITMAP_PATH>skins</BITMAP_PATH><Type>77</Type></object>",
                               "IDS_NONE");
    ASSERT_NE(k, nullptr);
    EXPECT_FALSE(k->imagesLoaded);
    k->setType(77);
    compose(k);
    EXPECT_FALSE(k->backBuffer);
    flush();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Missing knob bitmaps for id 77");
}

TEST_F(KnobTest, FaceMatchesTheGoldenImages)
{
    // The test skin's knob 1 over the fixture's gradient background.
    const struct
    {
        const char* name;
        float value;
        bool enabled;
    } cases[] = {
        {"knob_low", 0.0f, true}, {"knob_mid", 0.5f, true}, {"knob_high", 1.0f, true}, {"knob_disabled", 0.5f, false}};
    for (const auto& c : cases)
    {
        ovxKnob* k = knob("<fMin>0</fMin><fMax>1</fMax>");
        ASSERT_NE(k, nullptr);
        attachBackground(k);
        k->setValue(c.value);
        k->Enable(c.enabled);
        compose(k);
        ASSERT_TRUE(k->backBuffer);
        EXPECT_TRUE(matchesGoldenImage(std::string("gui/") + c.name, *k->backBuffer)) << c.name;
        k->Destroy();
    }
}
// Every property of the handler, each damaged in turn: read as the handler's rules say, limited
// where it sizes or indexes something, and the control still composes.
TEST_F(KnobTest, DamagedPropertyValuesAreReadSafely)
{
    expectSurvivesDamagedProperties("ovxKnob", "<BITMAP_PATH>skins</BITMAP_PATH><Type>1</Type>",
                                    {"fLog", "fMin", "fMax", "fValue", "BITMAP_PATH", "Type", "ValuePrintf", "Unit",
                                     "INTEGER_LOCKED", "HSL_MODIFIERS", "ovxToolTip", "midiAware", "MOVEMENT_WEIGHT"});
}
}   // namespace
