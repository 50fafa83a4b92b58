// The film-strip knob: strip and decoration found by their names, the frame chosen for the value
// (integer mode included), the depth shading applied once however often the panel is laid out,
// the label layer, the knob's drag, and the face against golden images.
#include "ovxFilmStripControl.h"
#include "ovxSkinControlTest.h"

#include <cmath>

namespace
{
class FilmStripTest : public ovxSkinControlTest
{
protected:
    void SetUp() override
    {
        ovxSkinControlTest::SetUp();
        addHandler(new ovxFilmStripControlXmlHandler);
    }

    ovxFilmStripControl* strip(const wxString& properties, int x = 20)
    {
        return load<ovxFilmStripControl>(wxString::Format("<object class=\"ovxFilmStripControl\" name=\"IDS_STRIP\">"
                                                          "<pos>%d,30</pos><size>32,32</size>",
                                                          x) +
                                             "<BITMAP_PATH>skins</BITMAP_PATH>" + properties + "</object>",
                                         "IDS_STRIP");
    }

    // Colour of one pixel of a bitmap.
    static int red(const ovxBitmap& b, int x, int y)
    {
        unsigned char r, g, bl, a;
        b.getPixel(x, y, r, g, bl, a);
        return r;
    }
};

TEST_F(FilmStripTest, LoadsTheStripItsFramesAndTheFamilyDecoration)
{
    ovxFilmStripControl* s =
        strip("<fMin>0</fMin><fMax>1</fMax><fValue>0.3</fValue><Type>20</Type>"
              "<Label>GAIN</Label><LabelSize>8</LabelSize><INTERNAL_Y_OFFSET>2</INTERNAL_Y_OFFSET>");
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->stripImage);
    EXPECT_EQ(s->frameCount, 11);   // 32 x 352
    EXPECT_EQ(s->cachedWidth, 32);
    EXPECT_EQ(s->cachedHeight, 32);
    // Type 20 has no decoration of its own: the family's "2x" is taken.
    ASSERT_TRUE(s->decorationImage);
    EXPECT_EQ(s->decorationImage->GetWidth(), 32);
    EXPECT_EQ(s->label, "GAIN");
    EXPECT_EQ(s->labelSize, 8);
    EXPECT_EQ(s->internalYOffset, 2);
    EXPECT_FLOAT_EQ(s->defaultValue, 0.3f);
}

TEST_F(FilmStripTest, StripsThatNameTheSameFileShareOneBitmap)
{
    ovxFilmStripControl* a = strip("<Type>20</Type>");
    ovxFilmStripControl* b = strip("<Type>20</Type>");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->stripImage.get(), b->stripImage.get());
}

TEST_F(FilmStripTest, AMissingStripLeavesTheControlUndrawn)
{
    ovxFilmStripControl* s = strip("<Type>999</Type>");
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->stripImage);
    EXPECT_FALSE(s->imagesLoaded);
}

TEST_F(FilmStripTest, IntegerModeMovesTheFrameTwoThirdsWithTheStep)
{
    // Bounds 0 and 4 (upper 5 in integer mode).
    const struct
    {
        float value;
        float position;
    } cases[] = {{2.5f, 0.5f}, {2.9f, 0.52666664f}, {3.0f, 0.7f}, {4.5f, 0.96666664f}, {0.5f, 0.033333335f}};
    ovxFilmStripControl* s = strip("<fMin>0</fMin><fMax>4</fMax><INTEGER_LOCKED>1</INTEGER_LOCKED><Type>20</Type>");
    ASSERT_NE(s, nullptr);
    for (const auto& c : cases)
    {
        s->setValue(c.value);
        EXPECT_NEAR(s->stripPosition(), c.position, 1e-5f) << c.value;
    }
    // With the warp on, fLog 2 puts a normalised 0.5 at about 0.7169.
    ovxFilmStripControl* warped =
        strip("<fLog>2</fLog><fMin>0</fMin><fMax>1</fMax><fValue>0.5</fValue><Type>20</Type>");
    ASSERT_NE(warped, nullptr);
    EXPECT_NEAR(warped->stripPosition(), 0.7169f, 1e-4f);
}

TEST_F(FilmStripTest, DepthShadingIsAppliedOnceHoweverOftenThePanelIsLaidOut)
{
    // The panel is 400 wide; a 32-wide control at x = 24 has its centre at 10 %: f = 0.6.
    ovxFilmStripControl* s = strip("<ColorDepthEffect>0.5</ColorDepthEffect><Type>20</Type>", 24);
    ASSERT_NE(s, nullptr);
    place(s, 24, 30);
    EXPECT_NEAR(s->horizontalCentre, 10.0f, 0.01f);
    EXPECT_NEAR(s->depthFactor(s->colorDepthEffect), 0.6f, 1e-4f);
    attachBackground(s);
    compose(s);
    ASSERT_TRUE(s->decorationImage);
    // Find a tick pixel of the decoration and compare it with the file's own.
    ovxBitmap loaded(wxString(OVX_TEST_SKIN_DIR) + "/skins/filmstrip_2x_b.png", wxBITMAP_TYPE_ANY);
    int tx = -1, ty = -1;
    for (int y = 0; y < 32 && tx < 0; ++y)
        for (int x = 0; x < 32; ++x)
            if (red(loaded, x, y) > 100)
            {
                tx = x;
                ty = y;
                break;
            }
    ASSERT_GE(tx, 0);
    const int once = red(*s->decorationImage, tx, ty);
    EXPECT_NEAR(once, static_cast<int>(red(loaded, tx, ty) * 0.6f), 1);
    for (int i = 0; i < 3; ++i)
    {
        place(s, 24, 30 + i);
        compose(s);
    }
    EXPECT_EQ(red(*s->decorationImage, tx, ty), once);

    // The effect is limited to 0..1; NaN counts as 1.
    s->setColorDepthEffect(3.0f);
    EXPECT_EQ(s->colorDepthEffect, 1.0f);
    s->setColorDepthEffect(-0.2f);
    EXPECT_EQ(s->colorDepthEffect, 0.0f);
    s->setColorDepthEffect(NAN);
    EXPECT_EQ(s->colorDepthEffect, 1.0f);
}

TEST_F(FilmStripTest, LabelLayerSitsAtTheBottomOrTheTopAndGoesWithAnEmptyLabel)
{
    ovxFilmStripControl* s = strip("<Type>20</Type><Label>GAIN</Label><LabelSize>8</LabelSize>");
    ASSERT_NE(s, nullptr);
    attachBackground(s);
    compose(s);
    ASSERT_TRUE(s->labelImage);
    EXPECT_EQ(s->labelImage->GetWidth(), 32);
    EXPECT_EQ(s->labelImage->GetHeight(), 8);
    s->labelAtBottom = false;
    s->setLabel("");
    compose(s);
    EXPECT_FALSE(s->labelImage);
}

TEST_F(FilmStripTest, SkinValuesThatWouldSizeHugeBitmapsAreLimited)
{
    ovxFilmStripControl* s = strip("<Type>20</Type><Label>X</Label><LabelSize>100000</LabelSize>"
                                   "<INTERNAL_Y_OFFSET>-99999999</INTERNAL_Y_OFFSET>"
                                   "<AlternativeDecorationType>-7</AlternativeDecorationType>");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->labelSize, 63);
    EXPECT_EQ(s->internalYOffset, -1024);
    EXPECT_EQ(s->alternativeDecorationType, -1);
    attachBackground(s);
    compose(s);   // draws nothing visible of the frame, and nothing outside the buffer
}

TEST_F(FilmStripTest, DraggingActsAsTheKnobDoes)
{
    ovxFilmStripControl* s = strip("<fMin>0</fMin><fMax>1</fMax><fValue>0.5</fValue><Type>20</Type>");
    ASSERT_NE(s, nullptr);
    press(s, 16, 16);
    drag(s, 16, 6);
    wxTimerEvent tick(s->motionTimer);
    s->OnTimer(tick);
    release(s, 16, 6);
    EXPECT_NEAR(s->getValue(), 0.61f, 1e-5f);
    ASSERT_EQ(takeEvents().size(), 1u);
}

TEST_F(FilmStripTest, FaceMatchesTheGoldenImages)
{
    const struct
    {
        const char* name;
        float value;
        bool enabled;
    } cases[] = {
        {"filmstrip_low", 0.0f, true}, {"filmstrip_between", 0.55f, true}, {"filmstrip_disabled", 1.0f, false}};
    for (const auto& c : cases)
    {
        ovxFilmStripControl* s = strip("<fMin>0</fMin><fMax>1</fMax><Type>20</Type>");
        ASSERT_NE(s, nullptr);
        attachBackground(s);
        s->setValue(c.value);
        s->Enable(c.enabled);
        compose(s);
        ASSERT_TRUE(s->backBuffer);
        EXPECT_TRUE(matchesGoldenImage(std::string("gui/") + c.name, *s->backBuffer)) << c.name;
        s->Destroy();
    }
}
// Every property of the handler, each damaged in turn: read as the handler's rules say, limited
// where it sizes or indexes something, and the control still composes.
TEST_F(FilmStripTest, DamagedPropertyValuesAreReadSafely)
{
    expectSurvivesDamagedProperties(
        "ovxFilmStripControl", "<BITMAP_PATH>skins</BITMAP_PATH><Type>20</Type><Label>X</Label>",
        {"fLog", "fMin", "fMax", "fValue", "BITMAP_PATH", "AlternativeDecorationType", "ColorDepthEffect", "Type",
         "INTEGER_LOCKED", "HSL_MODIFIERS", "ovxToolTip", "midiAware", "Label", "LabelSize", "LabelAtTop",
         "MOVEMENT_WEIGHT", "INTERNAL_Y_OFFSET"});
}
}   // namespace
