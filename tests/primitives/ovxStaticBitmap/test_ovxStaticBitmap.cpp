// The static picture: loaded once from a path below the installation folder, a placeholder for a
// missing file, swapped with the drop-then-set sequence, faded when disabled.
#include "ovxStaticBitmap.h"
#include "ovxSkinControlTest.h"

namespace
{
class StaticBitmapTest : public ovxSkinControlTest
{
protected:
    void SetUp() override
    {
        ovxSkinControlTest::SetUp();
        addHandler(new ovxStaticBitmapXmlHandler);
    }

    ovxStaticBitmap* picture(const wxString& properties)
    {
        return load<ovxStaticBitmap>("<object class=\"ovxStaticBitmap\" name=\"IDS_PIC\"><pos>10,10</pos>" +
                                         properties + "</object>",
                                     "IDS_PIC");
    }
};

TEST_F(StaticBitmapTest, TakesThePicturesSizeAndShowsItOverTheBackground)
{
    ovxStaticBitmap* p =
        picture("<BitmapFile>skins/pushbutton_on_20.png</BitmapFile><HSL_MODIFIERS>0 0 0</HSL_MODIFIERS>");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->cachedWidth, 16);
    EXPECT_EQ(p->GetBestSize(), wxSize(16, 16));
    attachBackground(p);
    compose(p);
    ASSERT_TRUE(p->backBuffer);
    EXPECT_TRUE(matchesGoldenImage("gui/staticbitmap", *p->backBuffer));
}

TEST_F(StaticBitmapTest, AMissingFileGivesATinyPlaceholder)
{
    ovxStaticBitmap* p = picture("");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->setBitmapFile("skins/no_such_lamp.png"));
    EXPECT_EQ(p->cachedWidth, 1);
    EXPECT_EQ(p->cachedHeight, 1);
}

TEST_F(StaticBitmapTest, ASecondFileNeedsTheDropFirst)
{
    ovxStaticBitmap* p = picture("<BitmapFile>skins/pushbutton_on_20.png</BitmapFile>");
    ASSERT_NE(p, nullptr);
    const ovxBitmap* first = p->image;
    EXPECT_TRUE(p->setBitmapFile("skins/pushbutton_on_22.png"));
    EXPECT_EQ(p->image, first);   // kept
    p->OnTypeChanged(1);
    EXPECT_TRUE(p->setBitmapFile("skins/pushbutton_on_22.png"));
    EXPECT_EQ(p->cachedWidth, 24);
}
// Every property of the handler, each damaged in turn: read as the handler's rules say, limited
// where it sizes or indexes something, and the control still composes.
TEST_F(StaticBitmapTest, DamagedPropertyValuesAreReadSafely)
{
    expectSurvivesDamagedProperties("ovxStaticBitmap", "<BitmapFile>skins/pushbutton_on_20.png</BitmapFile>",
                                    {"ovxToolTip", "BitmapFile", "HSL_MODIFIERS"});
}
}   // namespace
