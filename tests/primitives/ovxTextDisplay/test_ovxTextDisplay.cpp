// The text display: images found below its folder, rows limited to the eight it has, the back
// buffer rebuilt after a new text, and a display without a background image that does not fail.
#include "ovxTextDisplay.h"
#include "ovxSkinControlTest.h"

namespace
{
class TextDisplayTest : public ovxSkinControlTest
{
protected:
    void SetUp() override
    {
        ovxSkinControlTest::SetUp();
        addHandler(new ovxTextDisplayXmlHandler);
    }

    ovxTextDisplay* display(const wxString& properties)
    {
        return load<ovxTextDisplay>(
            "<object class=\"ovxTextDisplay\" name=\"IDS_LCD\"><pos>10,10</pos><size>100,43</size>" + properties +
                "</object>",
            "IDS_LCD");
    }
};

TEST_F(TextDisplayTest, XrcReadsFolderTypeAndRows)
{
    ovxTextDisplay* d = display("<BITMAP_PATH>skins/</BITMAP_PATH><TYPE>1</TYPE><ROWS>3</ROWS>");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetName(), "control");
    EXPECT_EQ(d->type, 1);
    EXPECT_EQ(d->rowCount, 3);
    ASSERT_NE(d->background, nullptr);
    EXPECT_EQ(d->background->GetWidth(), 100);
    EXPECT_NE(d->highlight, nullptr);
    EXPECT_EQ(d->rows[0], "Welcome...");
    EXPECT_EQ(d->GetBestSize(), wxSize(100, 43));
}

TEST_F(TextDisplayTest, RowsOutsideTheEightAreIgnoredAndLimited)
{
    ovxTextDisplay* d = display("<BITMAP_PATH>skins</BITMAP_PATH><TYPE>1</TYPE><ROWS>12</ROWS>");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->rowCount, 8);
    d->setText("x", 9);
    d->setText("y", -1);
    d->setRowCount(-4);
    EXPECT_EQ(d->rowCount, 0);
    d->composeBackBuffer();
    ASSERT_NE(d->backBuffer, nullptr);
}

TEST_F(TextDisplayTest, ANewTextIsComposedAtTheNextPaint)
{
    ovxTextDisplay* d = display("<BITMAP_PATH>skins</BITMAP_PATH><TYPE>1</TYPE><ROWS>2</ROWS>");
    ASSERT_NE(d, nullptr);
    d->composeBackBuffer();
    ASSERT_NE(d->backBuffer, nullptr);
    d->setText("3.5 ms", 1);
    EXPECT_EQ(d->backBuffer, nullptr);
    d->composeBackBuffer();
    ASSERT_NE(d->backBuffer, nullptr);
    EXPECT_TRUE(matchesGoldenImage("gui/textdisplay", *d->backBuffer, 2, 0.15));
}

TEST_F(TextDisplayTest, WithoutImagesItPaintsItsWindowSize)
{
    ovxTextDisplay* d = display("");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->background, nullptr);
    d->composeBackBuffer();
    ASSERT_NE(d->backBuffer, nullptr);
    EXPECT_EQ(d->backBuffer->GetWidth(), 100);
}
// Every property of the handler, each damaged in turn: read as the handler's rules say, limited
// where it sizes or indexes something, and the control still composes.
TEST_F(TextDisplayTest, DamagedPropertyValuesAreReadSafely)
{
    expectSurvivesDamagedProperties("ovxTextDisplay", "<BITMAP_PATH>skins</BITMAP_PATH><TYPE>1</TYPE>",
                                    {"BITMAP_PATH", "TYPE", "ROWS"});
}
}   // namespace
