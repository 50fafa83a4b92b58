// The needle meter: the angle for the value over its whole range, the parallax of its layers with
// the meter's place on the panel, the square drawing size, and golden faces.
#include "ovxNeedleDisplay.h"
#include "ovxSkinControlTest.h"

#include <cmath>

namespace
{
// Loads needle meters from XRC text through their handler, as the program's skins would, and
// checks what was read, the angle computed from it and the composed picture. Tests of the picture
// attach a background first and then compose, because the layers and the back buffer are looked at
// only after that. The order of the properties in the text matters, since a value read before its
// bounds is not limited by them.
class NeedleTest : public ovxSkinControlTest
{
protected:
    void SetUp() override
    {
        ovxSkinControlTest::SetUp();
        addHandler(new ovxNeedleDisplayXmlHandler);
    }

    // The properties are appended in the order given, so a test decides what the handler reads
    // first. With the default x the centre is at 170 + 60 / 2 = 200, the middle of the 400-wide
    // panel.
    ovxNeedleDisplay* meter(const wxString& properties, int x = 170)
    {
        return load<ovxNeedleDisplay>(wxString::Format("<object class=\"ovxNeedleDisplay\" name=\"IDS_NEEDLE_1\">"
                                                       "<pos>%d,20</pos><size>60,60</size>",
                                                       x) +
                                          "<BITMAP_PATH>skins</BITMAP_PATH><Type>1</Type>" + properties + "</object>",
                                      "IDS_NEEDLE_1");
    }
};

TEST_F(NeedleTest, XrcPropertiesAndTheSquareSize)
{
    ovxNeedleDisplay* m = meter("<fValue>5</fValue><DepthFactor>3</DepthFactor><fMin>0</fMin><fMax>1</fMax>"
                                "<needlex>30</needlex><needley>50</needley><needlelength>35</needlelength>"
                                "<fMinAngle>-45</fMinAngle><fMaxAngle>45</fMaxAngle>");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->cachedWidth, 60);
    EXPECT_EQ(m->cachedHeight, 60);
    EXPECT_EQ(m->depthFactor, 3);
    EXPECT_FLOAT_EQ(m->needleX, 30.0f);
    EXPECT_FLOAT_EQ(m->minAngle, -45.0f);
    // "fValue" came before the bounds: stored unclamped.
    EXPECT_FLOAT_EQ(m->value, 5.0f);
}

TEST_F(NeedleTest, TheAngleCoversTheRangeFromItsMinimum)
{
    ovxNeedleDisplay* m = meter("<fMinAngle>-45</fMinAngle><fMaxAngle>45</fMaxAngle>");
    ASSERT_NE(m, nullptr);
    const struct
    {
        // The angle is the share of the range, counted from its minimum, spread over -45 to 45: 2
        // in 1..3 is (2 - 1) / 2 = 0.5, so -45 + 0.5 x 90 = 0. The 7 in 0..1 stops at 45, and the
        // empty range 2..2 gives the minimum angle instead of a division by zero.
        float min, max, value, angle;
    } cases[] = {{0, 1, 0.5f, 0.0f},   {0, 1, 1.0f, 45.0f}, {0, 1, 0.0f, -45.0f}, {1, 3, 2.0f, 0.0f},
                 {1, 3, 1.0f, -45.0f}, {0, 1, 7.0f, 45.0f}, {2, 2, 2.0f, -45.0f}};
    for (const auto& c : cases)
    {
        // One meter serves all the rows, so the flags are cleared before it gets new bounds. The
        // value is set last, when the bounds that limit it are in place.
        m->minSet = m->maxSet = false;
        m->setMin(c.min);
        m->setMax(c.max);
        m->setValue(c.value);
        EXPECT_FLOAT_EQ(m->needleAngle(), c.angle) << c.min << ".." << c.max << " at " << c.value;
    }
}

TEST_F(NeedleTest, ParallaxFollowsThePlaceOnThePanel)
{
    // Centred at 75 % of the 400-wide panel: d = 1 with depth factor 2.
    ovxNeedleDisplay* m = meter("<fMin>0</fMin><fMax>1</fMax>", 270);
    ASSERT_NE(m, nullptr);
    place(m, 270, 20);
    // 270 + 60 / 2 = 300, and 300 of 400 is 75 %.
    EXPECT_NEAR(m->horizontalCentre, 75.0f, 0.01f);
    attachBackground(m);
    compose(m);
    EXPECT_TRUE(m->backgroundComposite);
    EXPECT_TRUE(m->foregroundComposite);
}

TEST_F(NeedleTest, AMissingFaceLeavesTheMeterUndrawn)
{
    // Loaded without meter(), which always asks for type 1. A type without pictures must still
    // give a control, only with imagesLoaded false.
    auto* m =
        load<ovxNeedleDisplay>("<object class=\"ovxNeedleDisplay\" name=\"IDS_N2\"><BITMAP_PATH>skins</BITMAP_PATH>"
                               "<Type>42</Type></object>",
                               "IDS_N2");
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->imagesLoaded);
}

TEST_F(NeedleTest, FacesMatchTheGoldenImages)
{
    const struct
    {
        const char* name;
        float value;
        bool enabled;
    } cases[] = {{"needle_low", 0.1f, true}, {"needle_high", 0.9f, true}, {"needle_disabled", 0.5f, false}};
    for (const auto& c : cases)
    {
        ovxNeedleDisplay* m =
            meter("<fMin>0</fMin><fMax>1</fMax><needlex>30</needlex><needley>51.6</needley>"
                  "<needlelength>38.4</needlelength><fMinAngle>-40</fMinAngle><fMaxAngle>40</fMaxAngle>");
        ASSERT_NE(m, nullptr);
        attachBackground(m);
        m->setValue(c.value);
        m->Enable(c.enabled);
        compose(m);
        ASSERT_TRUE(m->backBuffer);
        EXPECT_TRUE(matchesGoldenImage(std::string("gui/") + c.name, *m->backBuffer)) << c.name;
        // Removed before the next case, which loads a meter of the same name at the same place.
        m->Destroy();
    }
}
// Every property of the handler, each damaged in turn: read as the handler's rules say, limited
// where it sizes or indexes something, and the control still composes.
TEST_F(NeedleTest, DamagedPropertyValuesAreReadSafely)
{
    expectSurvivesDamagedProperties("ovxNeedleDisplay",
                                    "<BITMAP_PATH>skins</BITMAP_PATH><Type>1</Type><fMin>0</fMin><fMax>1</fMax>",
                                    {"fValue", "BITMAP_PATH", "Type", "ovxToolTip", "DepthFactor", "fMin", "fMax",
                                     "needlex", "needley", "needlelength", "fMinAngle", "fMaxAngle"});
}
}   // namespace
