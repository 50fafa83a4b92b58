// The second film-strip knob: frame pitch from its background image, top and bottom labels,
// frame choice, XRC properties in their order, and the face against golden images.
#include "ovxFilmStripControl2.h"
#include "ovxSkinControlTest.h"

namespace
{
// Fixture for the tests below. It registers the control's XRC handler before each test, and
// strip() then builds a control from inline XML, so a test exercises property parsing as well as
// the control itself.
class FilmStrip2Test : public ovxSkinControlTest
{
protected:
    void SetUp() override
    {
        ovxSkinControlTest::SetUp();
        // wxXmlResource builds an object only through a handler that accepts its class, so this
        // has to come before the first strip() call.
        addHandler(new ovxFilmStripControl2XmlHandler);
    }

    // The folder comes before the caller's properties, so Type follows it in the XML. The size is
    // fixed at 30 x 44 whatever the images measure.
    ovxFilmStripControl2* strip(const wxString& properties)
    {
        return load<ovxFilmStripControl2>("<object class=\"ovxFilmStripControl2\" name=\"IDS_S2\"><pos>40,20</pos>"
                                          "<size>30,44</size><BITMAP_PATH>skins</BITMAP_PATH>" +
                                              properties + "</object>",
                                          "IDS_S2");
    }
};

TEST_F(FilmStrip2Test, TheBackgroundSetsTheFramePitch)
{
    ovxFilmStripControl2* s = strip("<Type>50</Type>");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->cachedWidth, 30);
    EXPECT_EQ(s->cachedHeight, 44);
    EXPECT_EQ(s->frameCount, 11);
    // Without a background the frames are squares of the strip's width.
    ovxFilmStripControl2* square = strip("<Type>60</Type>");
    // Type 50's frame equals the control's own 30 x 44, so it cannot show where the pitch comes
    // from. Here 16 x 16 differs from that size, which proves that the images decide.
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->cachedWidth, 16);
    EXPECT_EQ(square->cachedHeight, 16);
    EXPECT_EQ(square->frameCount, 3);
}

TEST_F(FilmStrip2Test, XrcPropertiesAreAppliedInTheirOrder)
{
    ovxFilmStripControl2* s =
        strip("<fMin>1</fMin><fMax>3</fMax><fValue>2</fValue><AlternativeDecorationType>140"
              "</AlternativeDecorationType><ColorDepthEffect>1.7</ColorDepthEffect><Type>50</Type>"
              "<TopLabel>DRIVE</TopLabel><BottomLabel>LOW</BottomLabel><LabelSize>9</LabelSize>"
              "<MOVEMENT_WEIGHT>0.9</MOVEMENT_WEIGHT><INTERNAL_Y_OFFSET>1</INTERNAL_Y_OFFSET>"
              "<toplabeloffsety>2</toplabeloffsety><bottomlabeloffsety>-3</bottomlabeloffsety>");
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->getValue(), 2.0f);
    EXPECT_FLOAT_EQ(s->defaultValue, 2.0f);
    EXPECT_EQ(s->alternativeDecorationType, 140);
    // 1.7 is cut to the upper limit of 1.
    EXPECT_EQ(s->colorDepthEffect, 1.0f);
    EXPECT_EQ(s->topLabelText, "DRIVE");
    EXPECT_EQ(s->bottomLabelText, "LOW");
    EXPECT_EQ(s->labelSize, 9);
    // The weight is not stored as written: 0.9 reads back as 1.05.
    EXPECT_FLOAT_EQ(s->movementWeight, 1.05f);
    EXPECT_EQ(s->internalYOffset, 1);
    EXPECT_EQ(s->topLabelOffsetY, 2);
    EXPECT_EQ(s->bottomLabelOffsetY, -3);
}

TEST_F(FilmStrip2Test, FramesFollowTheValueWithTheWarp)
{
    ovxFilmStripControl2* s = strip("<fMin>0</fMin><fMax>4</fMax><INTEGER_LOCKED>1</INTEGER_LOCKED><Type>50</Type>");
    ASSERT_NE(s, nullptr);
    // 4.5 lies past fMax but is kept, as integer mode extends the upper bound to 5. A third of the
    // position follows the value and two thirds the whole step: 4.5/5/3 + (4/4)*2/3 = 0.9667. For
    // 0.5 the step is 0, leaving 0.5/5/3 = 0.0333.
    s->setValue(4.5f);
    EXPECT_NEAR(s->stripPosition(), 0.96666664f, 1e-5f);
    s->setValue(0.5f);
    EXPECT_NEAR(s->stripPosition(), 0.033333335f, 1e-5f);
}

TEST_F(FilmStrip2Test, LabelsAreRenderedAboveAndBelow)
{
    ovxFilmStripControl2* s = strip("<Type>50</Type><TopLabel>DRIVE</TopLabel><BottomLabel>LOW</BottomLabel>"
                                    "<LabelSize>9</LabelSize>");
    ASSERT_NE(s, nullptr);
    attachBackground(s);
    compose(s);
    ASSERT_TRUE(s->topLabelBitmap);
    ASSERT_TRUE(s->bottomLabelBitmap);
    // A label bitmap is as high as LabelSize and as wide as the frame.
    EXPECT_EQ(s->topLabelBitmap->GetHeight(), 9);
    EXPECT_EQ(s->bottomLabelBitmap->GetWidth(), 30);
    s->setTopLabel("");
    // The bitmap is checked only after composing again, so the test does not require setTopLabel
    // to drop it at once.
    compose(s);
    EXPECT_FALSE(s->topLabelBitmap);
}

TEST_F(FilmStrip2Test, FaceMatchesTheGoldenImages)
{
    const struct
    {
        const char* name;
        float value;
    } cases[] = {{"filmstrip2_low", 0.0f}, {"filmstrip2_high", 1.0f}};
    for (const auto& c : cases)
    {
        ovxFilmStripControl2* s = strip("<fMin>0</fMin><fMax>1</fMax><Type>50</Type>");
        ASSERT_NE(s, nullptr);
        attachBackground(s);
        // Set before composing, so that the buffer compared below shows this value.
        s->setValue(c.value);
        compose(s);
        ASSERT_TRUE(s->backBuffer);
        EXPECT_TRUE(matchesGoldenImage(std::string("gui/") + c.name, *s->backBuffer)) << c.name;
        s->Destroy();
    }
}
// Every property of the handler, each damaged in turn: read as the handler's rules say, limited
// where it sizes or indexes something, and the control still composes.
TEST_F(FilmStrip2Test, DamagedPropertyValuesAreReadSafely)
{
    // The list is written by hand: a property added to the handler is covered only once it is
    // named here.
    expectSurvivesDamagedProperties(
        "ovxFilmStripControl2",
        "<BITMAP_PATH>skins</BITMAP_PATH><Type>50</Type><TopLabel>X</TopLabel><BottomLabel>Y</BottomLabel>",
        {"fLog", "fMin", "fMax", "fValue", "BITMAP_PATH", "AlternativeDecorationType", "ColorDepthEffect", "Type",
         "INTEGER_LOCKED", "HSL_MODIFIERS", "ovxToolTip", "midiAware", "TopLabel", "BottomLabel", "LabelSize",
         "MOVEMENT_WEIGHT", "INTERNAL_Y_OFFSET", "toplabeloffsety", "bottomlabeloffsety"});
}
}   // namespace
