// The skinned label: drawn only once it has a label, smooth text that shrinks to fit, the
// disabled look, the click event with its additional id (XRC ids are negative numbers), and the
// hover frame.
#include "ovxStaticText.h"
#include "ovxSkinControlTest.h"

#include <wx/xrc/xmlres.h>

namespace
{
class StaticTextTest : public ovxSkinControlTest
{
protected:
    void SetUp() override
    {
        ovxSkinControlTest::SetUp();
        addHandler(new ovxStaticTextXmlHandler);
    }

    ovxStaticText* text(const wxString& properties, int w = 80, int h = 14)
    {
        return load<ovxStaticText>(wxString::Format("<object class=\"ovxStaticText\" name=\"IDS_TXT\"><pos>10,10</pos>"
                                                    "<size>%d,%d</size><fg>#ffffff</fg>",
                                                    w, h) +
                                       properties + "</object>",
                                   "IDS_TXT");
    }

    // Whether any pixel of the buffer differs from the background under it.
    bool drewSomething(ovxStaticText* t)
    {
        for (int y = 0; y < t->cachedHeight; ++y)
            for (int x = 0; x < t->cachedWidth; ++x)
            {
                unsigned char r, g, b, a, br, bg, bb, ba;
                t->backBuffer->getPixel(x, y, r, g, b, a);
                m_background->getPixel(x + 10, y + 10, br, bg, bb, ba);
                if (std::abs(r - br) > 40)
                    return true;
            }
        return false;
    }
};

TEST_F(StaticTextTest, DrawsNothingUntilItHasALabel)
{
    ovxStaticText* t = text("");
    ASSERT_NE(t, nullptr);
    attachBackground(t);
    compose(t);
    EXPECT_FALSE(t->backBuffer);
    t->setLabel("GAIN");
    compose(t);
    ASSERT_TRUE(t->backBuffer);
    EXPECT_TRUE(drewSomething(t));
}

TEST_F(StaticTextTest, ALongLabelShrinksButNotBelowTheLastSize)
{
    ovxStaticText* t = text("<SETLABEL>A label far too long for this control</SETLABEL>", 60, 14);
    ASSERT_NE(t, nullptr);
    attachBackground(t);
    compose(t);
    // Sizes 26 down to 18 at double resolution; the last one stays even when the text is too wide.
    EXPECT_GT(t->halfTextWidth, 60);
    ovxStaticText* fits = text("<SETLABEL>OK</SETLABEL>", 60, 14);
    ASSERT_NE(fits, nullptr);
    attachBackground(fits);
    compose(fits);
    EXPECT_LE(fits->halfTextWidth, 60);
    // A control far taller than the font cache reaches keeps to its largest size.
    ovxStaticText* tall = text("<SETLABEL>X</SETLABEL>", 40, 120);
    ASSERT_NE(tall, nullptr);
    attachBackground(tall);
    compose(tall);
    EXPECT_TRUE(tall->backBuffer);
}

TEST_F(StaticTextTest, ADisabledLabelFadesToAThird)
{
    ovxStaticText* on = text("<SETLABEL>WWWW</SETLABEL>");
    ovxStaticText* off = text("<SETLABEL>WWWW</SETLABEL>");
    ASSERT_TRUE(on && off);
    attachBackground(on);
    attachBackground(off);
    off->Enable(false);
    compose(on);
    compose(off);
    int strongest = 0, faded = 0;
    for (int x = 0; x < 80; ++x)
    {
        unsigned char r, g, b, a, fr, fg, fb, fa, br, bg, bb, ba;
        on->backBuffer->getPixel(x, 7, r, g, b, a);
        off->backBuffer->getPixel(x, 7, fr, fg, fb, fa);
        m_background->getPixel(x + 10, 17, br, bg, bb, ba);
        if (r - br > strongest)
        {
            strongest = r - br;
            faded = fr - br;
        }
    }
    ASSERT_GT(strongest, 60);
    EXPECT_NEAR(faded, strongest * 0.33, strongest * 0.05 + 2);
}

TEST_F(StaticTextTest, AClickPostsTheAdditionalIdEvenWhenItIsNegative)
{
    ovxStaticText* named = text("<SETLABEL>OK</SETLABEL><setAdditionalID>IDS_WXOK</setAdditionalID>"
                                "<SetAdditionalID_int>1234</SetAdditionalID_int>");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->additionalId, XRCID("IDS_WXOK"));   // the name wins
    takeEvents();
    press(named, 5, 5);
    release(named, 5, 5);
    auto events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, wxEVT_COMMAND_BUTTON_CLICKED);
    EXPECT_EQ(events[0].id, XRCID("IDS_WXOK"));

    ovxStaticText* zero = text("<SETLABEL>X</SETLABEL><SetAdditionalID_int>0</SetAdditionalID_int>");
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->additionalId, -1);
    press(zero, 5, 5);
    release(zero, 5, 5);
    EXPECT_TRUE(takeEvents().empty());

    ovxStaticText* numbered = text("<SETLABEL>X</SETLABEL><SetAdditionalID_int>77</SetAdditionalID_int>");
    ASSERT_NE(numbered, nullptr);
    numbered->setAdditionalIDInt(88);   // an id already set stays
    press(numbered, 5, 5);
    release(numbered, 5, 5);
    events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 77);
}

TEST_F(StaticTextTest, FaceMatchesTheGoldenImageWithinFontTolerance)
{
    ovxStaticText* t = text("<SETLABEL>DRIVE</SETLABEL>");
    ASSERT_NE(t, nullptr);
    attachBackground(t);
    compose(t);
    ASSERT_TRUE(t->backBuffer);
    // The toolkit's fonts may place a glyph a pixel apart on another machine.
    EXPECT_TRUE(matchesGoldenImage("gui/statictext", *t->backBuffer, 2, 0.25));
}

// A face so wide that its doubled copy, on which the text is drawn smooth, is larger than any
// bitmap may be: the face is composed without its text, and the toolkit is never asked to draw on
// a context without a bitmap (its check would stop the program on a dialog).
TEST_F(StaticTextTest, AFaceTooLargeToDrawSmoothComposesWithoutItsText)
{
    ovxStaticText* t = text("<SETLABEL>GAIN</SETLABEL>", 20000, 900);
    ASSERT_NE(t, nullptr);
    attachBackground(t);
    compose(t);
    ASSERT_GT(std::int64_t(2 * t->cachedWidth) * (2 * t->cachedHeight), ovxBitmap::kMaxPixels);
    ASSERT_TRUE(t->backBuffer);
    EXPECT_EQ(t->backBuffer->GetWidth(), t->cachedWidth);
    EXPECT_FALSE(drewSomething(t));
}

// Every property of the handler, each damaged in turn: read as the handler's rules say, limited
// where it sizes or indexes something, and the control still composes.
TEST_F(StaticTextTest, DamagedPropertyValuesAreReadSafely)
{
    expectSurvivesDamagedProperties("ovxStaticText", "<SETLABEL>A</SETLABEL>",
                                    {"SETLABEL", "setAdditionalID", "SetAdditionalID_int", "ovxToolTip"});
}
}   // namespace
