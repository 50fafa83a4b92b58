// The parts of the bitmap layer that need the toolkit: the font cache, the memory drawing context,
// glyph text and the bridge to the toolkit's bitmap. Needs a display (the test command gives Xvfb).
#include "bitmapTestSupport.h"
#include "ovxFontBunch.h"
#include "ovxGuiTestEnvironment.h"
#include "ovxMemoryDC.h"

#include <wx/dcmemory.h>
#include <wx/pen.h>
#include <wx/settings.h>

namespace
{
::testing::Environment* const g_gui = ::testing::AddGlobalTestEnvironment(new ovxGuiTestEnvironment);

// googletest sets up the global environment registered above before the first SetUp runs, and each
// test in the fixture goes through this SetUp before its own body. The display check stands first,
// ahead of the setting that turns toolkit assertions into test failures.
class BitmapGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OVX_NEED_DISPLAY();
        ovxFailOnToolkitAsserts();
    }
};

// How many pixels carry ink (alpha or colour away from the background).
int inked(const ovxBitmap& bitmap, const Px& background)
{
    // A faintly covered pixel counts as much as a solid one, so the result tells how far ink
    // spreads and not how strong it is.
    int n = 0;
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        for (int x = 0; x < bitmap.GetWidth(); ++x)
            n += px(bitmap, x, y) == background ? 0 : 1;
    return n;
}

TEST_F(BitmapGui, FontBunchCreatesEachFontOnce)
{
    ovxFontBunch fonts("");
    wxFont* a = fonts.getFont(12, false);
    // Pointers are compared, not font properties: an equal but newly made font would fail here.
    EXPECT_EQ(fonts.getFont(12, false), a);
    EXPECT_NE(fonts.getFont(12, true), a);
    EXPECT_TRUE(a->IsOk());
    EXPECT_EQ(fonts.getFaceName(), wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName());
    // Sizes outside the table are taken as the nearest inside it.
    EXPECT_EQ(fonts.getFont(0, false), fonts.getFont(1, false));
    // Together with 0 and -7 this pins the usable sizes to 1 through 127. The size is brought into
    // range before the lookup, so 500 gives the very object kept for 127 and no extra font.
    EXPECT_EQ(fonts.getFont(500, true), fonts.getFont(127, true));
    EXPECT_EQ(fonts.getFont(-7, false), fonts.getFont(1, false));

    // A face that cannot be found must report the name of the font really used, not the name asked
    // for.
    ovxFontBunch unknown("No Such Face Anywhere 4711");
    EXPECT_EQ(unknown.getFaceName(), wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName());
}

TEST_F(BitmapGui, MemoryDcDrawingLandsInTheStoreAndKeepsAlpha)
{
    // Alpha 77 is neither 0 nor 255, so a copy back from the toolkit that cleared or filled the
    // alpha would show in the checks below.
    auto bitmap = solid(20, 10, {255, 255, 255, 77});
    {
        // The inner block matters: nothing calls flush() here, so the end of the context's life
        // has to bring the drawing into the store before the pixels are read.
        ovxMemoryDC dc(*bitmap);
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxBLACK_BRUSH);
        // Covers x 2 to 6 and y 2 to 5, which puts (3, 3) inside and (15, 8) outside.
        dc.DrawRectangle(2, 2, 5, 4);
    }
    EXPECT_EQ(px(*bitmap, 3, 3), (Px{0, 0, 0, 77}));
    EXPECT_EQ(px(*bitmap, 15, 8), (Px{255, 255, 255, 77}));

    // flush() brings the drawing back while the context stays open.
    auto other = solid(10, 10, {255, 255, 255, 255});
    ovxMemoryDC dc(*other);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(0, 0, 3, 3);
    dc.flush();
    EXPECT_EQ(px(*other, 1, 1), (Px{0, 0, 0, 255}));
    dc.SelectObject(wxNullBitmap);
}

TEST_F(BitmapGui, MemoryDcOnABitmapWithoutPixelsDrawsNowhere)
{
    // Sides within the limit, but more pixels than a store may hold: the bitmap is not made.
    ovxBitmap bitmap(ovxBitmap::kMaxSide, 1024);
    // Stops the test if the bitmap was made after all, since the rest would then prove nothing.
    ASSERT_FALSE(bitmap.IsOk());
    {
        // The context stays usable without a store behind it, so code that measures or draws text
        // needs no check of its own first.
        ovxMemoryDC dc(bitmap);
        EXPECT_TRUE(dc.IsOk());
        dc.SetFont(*wxNORMAL_FONT);
        int tw = 0, th = 0;
        dc.GetTextExtent("Gain", &tw, &th);
        EXPECT_GT(tw, 0);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText("Gain", 2, 2);
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawRectangle(0, 0, 10, 10);
        dc.flush();
    }
    EXPECT_FALSE(bitmap.IsOk());
    EXPECT_EQ(bitmap.GetWidth(), 0);

    // The same context then takes a bitmap with pixels as before.
    auto other = solid(10, 10, {255, 255, 255, 255});
    {
        ovxMemoryDC dc(bitmap);
        // Moves a context that began without pixels onto a real store; the drawing must reach the
        // new one when the block ends.
        dc.SelectObject(*other);
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawRectangle(0, 0, 3, 3);
    }
    EXPECT_EQ(px(*other, 1, 1), (Px{0, 0, 0, 255}));
}

// A store the toolkit cannot draw on (a side beyond its surfaces' 32,767 pixels, which a store
// may have) takes no drawing and keeps its pixels; up to that side the drawing lands.
TEST_F(BitmapGui, MemoryDcOnAStoreWiderOrTallerThanTheToolkitDrawsOnDrawsNowhere)
{
    // The limit itself is drawn on and one pixel more is not. Width and height are each exceeded
    // alone, so a check on only one side would fail a case.
    const struct
    {
        int w, h;
        bool drawn;
    } cases[] = {{ovxMemoryDC::kMaxDrawnSide, 8, true},
                 {ovxMemoryDC::kMaxDrawnSide + 1, 8, false},
                 {48220, 20, false},
                 {8, ovxMemoryDC::kMaxDrawnSide + 1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        auto bitmap = solid(c.w, c.h, {255, 255, 255, 77});
        // The store exists in each case, so a missing rectangle comes from the drawing limit and
        // not from a bitmap that failed.
        ASSERT_TRUE(bitmap->isReady());
        {
            ovxMemoryDC dc(*bitmap);
            EXPECT_TRUE(dc.IsOk());
            dc.SetPen(*wxBLACK_PEN);
            dc.SetBrush(*wxBLACK_BRUSH);
            dc.DrawRectangle(2, 2, 5, 4);
            dc.SetFont(*wxNORMAL_FONT);
            // Starts at x 10, clear of the checked pixel (3, 3), so the rectangle alone decides
            // the result.
            dc.DrawText("Gain", 10, 0);
        }
        EXPECT_EQ(px(*bitmap, 3, 3), c.drawn ? (Px{0, 0, 0, 77}) : (Px{255, 255, 255, 77}));
    }
}

TEST_F(BitmapGui, GlyphExtentsAddUp)
{
    ovxBitmap bitmap(200, 40);
    bitmap.fontSize = 12;
    int whole = 0, height = 0;
    bitmap.getTextExtent("Gain 12 dB", &whole, &height);
    // The reported height is the font size, whatever the toolkit measures for the letters.
    EXPECT_EQ(height, 12);
    int sum = 0;
    // Widths are summed one character at a time: text is laid out without kerning, so a caller may
    // add up parts. Passing null for the height is allowed.
    for (wxUniChar c : wxString("Gain 12 dB"))
    {
        int w = 0;
        bitmap.getTextExtent(wxString(c), &w, nullptr);
        sum += w;
    }
    EXPECT_EQ(whole, sum);
    // Without this, a set whose glyphs all had width 0 would pass the comparison above as 0 == 0.
    EXPECT_GT(whole, 30);
    // Starts at -1 so that the 0 must have been written by the call.
    int none = -1;
    bitmap.getTextExtent("", &none, nullptr);
    EXPECT_EQ(none, 0);
    // Control characters take no room.
    int withTab = 0;
    bitmap.getTextExtent("Gain\t12 dB", &withTab, nullptr);
    int withoutTab = 0;
    bitmap.getTextExtent("Gain12 dB", &withoutTab, nullptr);
    EXPECT_EQ(withTab, withoutTab);
}

TEST_F(BitmapGui, GlyphSetsAreSharedPerSizeAndWeight)
{
    ovxGlyphSet* light = ovxBitmap::getGlyphSet(11, false);
    EXPECT_EQ(ovxBitmap::getGlyphSet(11, false), light);
    ovxGlyphSet* bold = ovxBitmap::getGlyphSet(11, true);
    EXPECT_NE(bold, light);
    EXPECT_EQ(ovxBitmap::getGlyphSet(11, true), bold);
    EXPECT_EQ(light->strip->GetWidth(), 11 * 768);
    EXPECT_EQ(light->strip->GetHeight(), 33);
    // Coverage: colour bytes 0 everywhere, ink in the alpha.
    EXPECT_EQ(px(*light->strip, light->glyphs['M'].x + 1, 5).r, 0);
    EXPECT_GT(light->glyphs['M'].width, 0);
    EXPECT_GT(light->glyphs[200].width, 0);
    // Neighbouring glyphs lie 2 pixels apart in the strip: a space at x 100 with width 3 would put
    // '!' at 105.
    EXPECT_EQ(light->glyphs[' '].x + light->glyphs[' '].width + 2, light->glyphs['!'].x);
}

TEST_F(BitmapGui, DrawTextPaintsTheTextColourByCoverage)
{
    auto bitmap = solid(60, 20, {0, 0, 0, 255});
    // On black, coverage of one half gives about (127, 100, 0): blue stays 0 and green never
    // passes red, which the loop checks at each pixel.
    bitmap->textColour = wxColour(255, 200, 0);
    bitmap->drawText(wxString("H") + wxUniChar(200), 2, 2, 1.0f);   // 'H' and character 200
    int inkPixels = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
        {
            const Px p = px(*bitmap, x, y);
            EXPECT_EQ(p.b, 0);   // only the text colour's channels grow
            EXPECT_LE(p.g, p.r);
            inkPixels += p.r > 0 ? 1 : 0;
        }
    EXPECT_GT(inkPixels, 20);

    // Opacity 0 leaves the colours; the coverage still joins the alpha.
    auto clear = solid(40, 20, {10, 20, 30, 0});
    clear->drawText("HH", 0, 0, 0.0f);
    int alphaGrew = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
        {
            EXPECT_EQ(px(*clear, x, y).r, 10);
            alphaGrew += px(*clear, x, y).a > 0 ? 1 : 0;
        }
    EXPECT_GT(alphaGrew, 0);
}

TEST_F(BitmapGui, TextPartlyOutsideDrawsItsVisiblePart)
{
    auto wide = solid(40, 16, {0, 0, 0, 255});
    wide->textColour = *wxWHITE;
    wide->drawText("W", 10, 0, 1.0f);
    auto cut = solid(40, 16, {0, 0, 0, 255});
    cut->textColour = *wxWHITE;
    cut->drawText("W", -3, 0, 1.0f);
    // The two texts start 13 pixels apart (10 and -3), so column 0 of the cut one must equal
    // column 13 of the whole one. Clipping may drop columns but not shift or reblend the rest.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x + 13 < 40; ++x)
            EXPECT_EQ(px(*cut, x, y), px(*wide, x + 13, y)) << x << "," << y;
    auto right = solid(12, 16, {0, 0, 0, 255});
    right->textColour = *wxWHITE;
    right->drawText("WWWW", 6, 0, 1.0f);
    EXPECT_GT(inked(*right, {0, 0, 0, 255}), 0);
}

TEST_F(BitmapGui, CharactersBeyondLatin1AreBuiltOnFirstUse)
{
    ovxBitmap bitmap(40, 20);
    bitmap.fontSize = 12;
    const wxString cyrillic = wxString::FromUTF8("\xd0\x96");   // U+0416
    int w = 0;
    bitmap.getTextExtent(cyrillic, &w, nullptr);
    EXPECT_GT(w, 0);
    auto target = solid(40, 20, {0, 0, 0, 255});
    target->fontSize = 12;
    target->textColour = *wxWHITE;
    target->drawText(cyrillic, 2, 2, 1.0f);
    EXPECT_GT(inked(*target, {0, 0, 0, 255}), 5);
    int again = 0;
    // Asks again for a glyph that is already built; both copies must have the width measured the
    // first time.
    bitmap.getTextExtent(cyrillic + cyrillic, &again, nullptr);
    EXPECT_EQ(again, 2 * w);
}

TEST_F(BitmapGui, UnmakeableGlyphSetsDrawNothing)
{
    ovxBitmap bitmap(40, 20);
    bitmap.fontSize = 0;
    int w = -1;
    bitmap.getTextExtent("abc", &w, nullptr);
    bitmap.drawText("abc", 0, 0, 1.0f);
    EXPECT_EQ(px(bitmap, 1, 1), (Px{0, 0, 0, 0}));
    // At the 768 pixels of width per unit of size seen in the size 11 strip, this would need
    // 3,840,000 pixels.
    bitmap.fontSize = 5000;   // a strip wider than any store
    bitmap.drawText("abc", 0, 0, 1.0f);
    EXPECT_EQ(px(bitmap, 1, 1), (Px{0, 0, 0, 0}));
}

TEST_F(BitmapGui, TheToolkitBitmapFollowsTheStore)
{
    auto bitmap = gradient(6, 5, 120);
    const wxBitmap& first = bitmap->asWxBitmap();
    ASSERT_TRUE(first.IsOk());
    wxImage image = first.ConvertToImage();
    EXPECT_EQ(image.GetRed(3, 2), 3);
    EXPECT_EQ(image.GetBlue(3, 2), 32);
    // Must hold before GetAlpha is called, which needs an alpha channel to read from.
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.GetAlpha(3, 2), 120);
    // Written after the first conversion: a bridge that kept its earlier result would still give
    // red 3 below.
    put(*bitmap, 3, 2, {9, 8, 7, 255});
    image = bitmap->asWxBitmap().ConvertToImage();
    EXPECT_EQ(image.GetRed(3, 2), 9);

    ovxBitmap failed(0, 0);
    EXPECT_FALSE(failed.asWxBitmap().IsOk());
}

TEST_F(BitmapGui, BevelOnADcRestoresThePen)
{
    wxBitmap target(20, 20, 24);
    wxMemoryDC dc(target);
    // Colour and width both differ from a default pen, so a reset to the default would not pass
    // for a restore.
    const wxPen red(*wxRED, 3, wxPENSTYLE_SOLID);
    dc.SetPen(red);
    ovxBitmap::drawBevelOnDC(dc, wxRect(1, 1, 10, 10), false, wxColour(100, 100, 100));
    EXPECT_EQ(dc.GetPen().GetColour(), *wxRED);
    EXPECT_EQ(dc.GetPen().GetWidth(), 3);
    // Runs before the pixels are read, so the checks below also show that this call left the first
    // bevel as it was.
    ovxBitmap::drawBevelOnDC(dc, wxRect(1, 1, 10, 10), false, wxColour());   // uninitialised: nothing
    // The toolkit wants a bitmap released from its context before it is read.
    dc.SelectObject(wxNullBitmap);
    const wxImage image = target.ConvertToImage();
    // The edges lie 64 either side of the base colour: 100 + 64 = 164 and 100 - 64 = 36. A 10
    // pixel high rectangle from y 1 has its last row at y 10.
    EXPECT_EQ(image.GetRed(5, 1), 164);   // light top line
    EXPECT_EQ(image.GetRed(5, 10), 36);   // dark bottom line
}
} // namespace
