// The perspective button: pictures reduced from four times the size, the view of its body chosen
// by its place across the panel, the parallax shift of the on picture, and its faces.
#include "ovxPerspectiveButton.h"
#include "ovxSkinControlTest.h"

namespace
{
class PerspectiveButtonTest : public ovxSkinControlTest
{
protected:
    void SetUp() override
    {
        ovxSkinControlTest::SetUp();
        addHandler(new ovxPerspectiveButtonXmlHandler);
    }

    ovxPerspectiveButton* button(int x, const wxString& properties)
    {
        return load<ovxPerspectiveButton>(wxString::Format("<object class=\"ovxPerspectiveButton\" name=\"IDS_P\">"
                                                           "<pos>%d,10</pos><size>16,16</size>"
                                                           "<BITMAP_PATH>skins</BITMAP_PATH>",
                                                           x) +
                                              properties + "</object>",
                                          "IDS_P");
    }
};

TEST_F(PerspectiveButtonTest, PicturesAreReducedToAQuarterAndTheStripIsShared)
{
    ovxPerspectiveButton* b = button(0, "<Type>6</Type><ShapeID>100</ShapeID><STICKY>0</STICKY>");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->shapeId, 100);
    EXPECT_FALSE(b->sticky);
    EXPECT_EQ(b->cachedWidth, 16);   // 64 / 4
    attachBackground(b);
    compose(b);
    ASSERT_TRUE(b->filmStrip);
    ASSERT_TRUE(b->onQuarterImage);
    EXPECT_EQ(b->onQuarterImage->GetWidth(), 16);
    ovxPerspectiveButton* other = button(40, "<Type>6</Type><ShapeID>100</ShapeID>");
    ASSERT_NE(other, nullptr);
    compose(other);
    EXPECT_EQ(other->filmStrip.get(), b->filmStrip.get());
}

TEST_F(PerspectiveButtonTest, ThePlaceAcrossThePanelPicksTheView)
{
    // The panel is 400 wide. The strip has 4 views off and 4 on.
    const struct
    {
        int x;
        float fraction;
    } cases[] = {{0, 0.0f}, {100, 0.25f}, {200, 0.5f}, {380, 0.95f}};
    for (const auto& c : cases)
    {
        ovxPerspectiveButton* b = button(c.x, "<Type>6</Type><ShapeID>100</ShapeID>");
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(m_panel->GetSize().GetWidth(), 400);
        EXPECT_NEAR(b->positionFraction(), c.fraction, 1e-6f) << c.x;
        b->Destroy();
    }
}

TEST_F(PerspectiveButtonTest, WithoutAStripOnlyThePictureIsDrawn)
{
    ovxPerspectiveButton* b = button(10, "<Type>6</Type>");
    ASSERT_NE(b, nullptr);
    attachBackground(b);
    compose(b);
    EXPECT_FALSE(b->filmStrip);
    EXPECT_TRUE(b->offQuarterImage);
    // No pictures at all: 1 x 1 images, no quarters, no crash.
    ovxPerspectiveButton* none = button(30, "<Type>77</Type><ShapeID>100</ShapeID>");
    ASSERT_NE(none, nullptr);
    compose(none);
    EXPECT_EQ(none->cachedWidth, 1);
    EXPECT_FALSE(none->onQuarterImage);
}

TEST_F(PerspectiveButtonTest, FacesMatchTheGoldenImages)
{
    const struct
    {
        const char* name;
        int x;
        bool on;
    } cases[] = {{"perspective_left_off", 0, false},
                 {"perspective_middle_on", 192, true},
                 {"perspective_right_off", 384, false}};
    for (const auto& c : cases)
    {
        ovxPerspectiveButton* b = button(c.x, "<Type>6</Type><ShapeID>100</ShapeID>");
        ASSERT_NE(b, nullptr);
        attachBackground(b);
        b->setValue(c.on, false);
        compose(b);
        ASSERT_TRUE(b->backBuffer);
        EXPECT_TRUE(matchesGoldenImage(std::string("gui/") + c.name, *b->backBuffer)) << c.name;
        b->Destroy();
    }
}
// Every property of the handler, each damaged in turn: read as the handler's rules say, limited
// where it sizes or indexes something, and the control still composes.
TEST_F(PerspectiveButtonTest, DamagedPropertyValuesAreReadSafely)
{
    expectSurvivesDamagedProperties("ovxPerspectiveButton",
                                    "<BITMAP_PATH>skins</BITMAP_PATH><Type>6</Type><ShapeID>100</ShapeID>",
                                    {"BITMAP_PATH", "Type", "HSL_MODIFIERS", "Group", "ovxToolTip", "STICKY",
                                     "HOVERING_SQUARE", "midiAware", "ShapeID"});
}
}   // namespace
