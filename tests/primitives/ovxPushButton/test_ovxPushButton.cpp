// The push button: toggle, momentary and radio-group behaviour driven by synthesised clicks, the
// events its panel receives, the bound bool, the image fallbacks, the hover frame, and its faces
// against golden images.
#include "ovxPushButton.h"
#include "ovxSkinControlTest.h"

#include <wx/dcmemory.h>

namespace
{
class PushButtonTest : public ovxSkinControlTest
{
protected:
    void SetUp() override
    {
        ovxSkinControlTest::SetUp();
        addHandler(new ovxPushButtonXmlHandler);
    }

    ovxPushButton* button(const wxString& name, const wxString& properties, int x = 10)
    {
        return load<ovxPushButton>(wxString::Format("<object class=\"ovxPushButton\" name=\"%s\"><pos>%d,10</pos>"
                                                    "<size>16,16</size><BITMAP_PATH>skins</BITMAP_PATH>",
                                                    name, x) +
                                       properties + "</object>",
                                   name);
    }

    static void click(ovxPushButton* b)
    {
        press(b, 8, 8);
        release(b, 8, 8);
    }
};

TEST_F(PushButtonTest, XrcPropertiesAreAppliedInTheirOrder)
{
    ovxPushButton* b =
        button("IDS_B", "<Type>20</Type><Group>2</Group><ovxToolTip>Bright</ovxToolTip><STICKY>0</STICKY>"
                        "<HOVERING_SQUARE>1</HOVERING_SQUARE><midiAware>1</midiAware>");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->type, 20);
    EXPECT_EQ(b->group, 2);
    EXPECT_FALSE(b->sticky);
    EXPECT_TRUE(b->hoverSquare);
    EXPECT_TRUE(b->midiAware);
    EXPECT_EQ(b->cachedWidth, 16);
    // Without "STICKY" a button is a toggle; a "STICKY" that is not the digit 1 reads as false.
    ovxPushButton* toggle = button("IDS_T", "<Type>20</Type>");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->sticky);
    ovxPushButton* yes = button("IDS_Y", "<Type>20</Type><STICKY>yes</STICKY>");
    ASSERT_NE(yes, nullptr);
    EXPECT_FALSE(yes->sticky);
}

TEST_F(PushButtonTest, ATogglePressFlipsTheStateAndPostsOneClick)
{
    ovxPushButton* b = button("IDS_B", "<Type>20</Type>");
    ASSERT_NE(b, nullptr);
    bool bound = false;
    b->bindValue(&bound);
    takeEvents();
    click(b);
    EXPECT_TRUE(b->isOn());
    EXPECT_TRUE(bound);
    click(b);
    EXPECT_FALSE(b->isOn());
    EXPECT_FALSE(bound);
    const auto events = takeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, wxEVT_COMMAND_BUTTON_CLICKED);
    EXPECT_EQ(events[0].id, b->GetId());
    // A double click's second press counts as one more press.
    click(b);
    doubleClick(b, 8, 8);
    EXPECT_FALSE(b->isOn());
    EXPECT_EQ(takeEvents().size(), 2u);
}

TEST_F(PushButtonTest, AMomentaryButtonIsOnOnlyUntilItsRelease)
{
    ovxPushButton* b = button("IDS_M", "<Type>20</Type><STICKY>0</STICKY>");
    ASSERT_NE(b, nullptr);
    press(b, 8, 8);
    EXPECT_TRUE(b->isOn());
    ASSERT_NE(b->timer, nullptr);   // the release delay runs
    release(b, 8, 8);
    EXPECT_FALSE(b->isOn());
    // The release timer ends a held press by itself.
    press(b, 8, 8);
    wxTimerEvent expiry(*b->timer);
    b->OnTimerLButUp(expiry);
    EXPECT_FALSE(b->isOn());
    EXPECT_FALSE(b->dragging);
    // setValue cannot switch a momentary button on; bindValue leaves its bool alone.
    b->setValue(true, false);
    EXPECT_FALSE(b->isOn());
    bool bound = true;
    b->bindValue(&bound);
    EXPECT_FALSE(b->isOn());
    EXPECT_TRUE(bound);
}

TEST_F(PushButtonTest, SetValueWithOrWithoutASimulatedClick)
{
    ovxPushButton* b = button("IDS_B", "<Type>20</Type>");
    ASSERT_NE(b, nullptr);
    takeEvents();
    b->setValue(true, false);
    EXPECT_TRUE(b->isOn());
    EXPECT_TRUE(takeEvents().empty());
    b->setValue(true, true);   // unchanged: nothing
    EXPECT_TRUE(takeEvents().empty());
    b->setValue(false, true);
    EXPECT_FALSE(b->isOn());
    EXPECT_EQ(takeEvents().size(), 1u);
    b->sendChangeEvent();
    EXPECT_EQ(m_events.size(), 1u);
}

TEST_F(PushButtonTest, ARadioGroupKeepsOneButtonOnAmongItsSiblings)
{
    ovxPushButton* a = button("IDS_A", "<Type>20</Type><Group>2</Group>", 10);
    ovxPushButton* b = button("IDS_B", "<Type>20</Type><Group>2</Group>", 30);
    ovxPushButton* c = button("IDS_C", "<Type>20</Type><Group>2</Group>", 50);
    ovxPushButton* loner = button("IDS_D", "<Type>20</Type><Group>0</Group>", 70);
    ASSERT_TRUE(a && b && c && loner);
    takeEvents();
    click(loner);
    click(a);
    click(b);
    EXPECT_FALSE(a->isOn());
    EXPECT_TRUE(b->isOn());
    EXPECT_FALSE(c->isOn());
    EXPECT_TRUE(loner->isOn());
    // Pressing the one that is on turns it off and leaves all off; switched-off members post nothing.
    click(b);
    EXPECT_FALSE(a->isOn() || b->isOn() || c->isOn());
    EXPECT_EQ(takeEvents().size(), 4u);
}

TEST_F(PushButtonTest, MissingImagesFallBackToShadowedOrTinyImages)
{
    // Type 21 of the test skin does not exist: 1 x 1 images.
    ovxPushButton* none = button("IDS_N", "<Type>21</Type>");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->cachedWidth, 1);
    EXPECT_TRUE(none->imagesLoaded);
    // From one off image: the pressed image moves one pixel towards a soft shadow.
    ovxBitmap off(wxString(OVX_TEST_SKIN_DIR) + "/skins/pushbutton_off_20.png", wxBITMAP_TYPE_ANY);
    ovxBitmap* onOut = nullptr;
    ovxBitmap* offOut = nullptr;
    ovxPushButton::buildShadowedImages(off, &onOut, &offOut);
    ASSERT_TRUE(onOut && offOut);
    EXPECT_EQ(onOut->GetWidth(), 16);
    unsigned char r, g, bl, a0, a1;
    offOut->getPixel(0, 0, r, g, bl, a0);
    onOut->getPixel(0, 0, r, g, bl, a1);
    EXPECT_LE(a1, a0);   // the pressed picture left its top-left pixel
    delete onOut;
    delete offOut;
}

TEST_F(PushButtonTest, HoverFrameShowsOnlyWhileTheMouseIsOver)
{
    ovxPushButton* b = button("IDS_H", "<Type>20</Type><HOVERING_SQUARE>1</HOVERING_SQUARE>");
    ASSERT_NE(b, nullptr);
    attachBackground(b);
    compose(b);
    auto overlay = [&]()
    {
        wxBitmap target(16, 16, 32);
        wxMemoryDC dc(target);
        dc.DrawBitmap(b->backBuffer->asWxBitmap(), 0, 0);
        b->OnDrawOverlay(dc);
        dc.SelectObject(wxNullBitmap);
        wxImage img = target.ConvertToImage();
        unsigned char r0 = b->backBuffer->rowPixels(0)[2];
        return img.GetRed(0, 0) != r0;   // the dot at the corner inverted
    };
    hover(b, 4, 4);
    EXPECT_TRUE(overlay());
    leave(b, 20, 4);
    EXPECT_FALSE(overlay());
    hover(b, 4, 4);
    wxFocusEvent lost(wxEVT_KILL_FOCUS);
    b->OnFocusLostHook(lost);
    EXPECT_FALSE(overlay());   // one paint without the frame after the focus went
    EXPECT_TRUE(overlay());
}

TEST_F(PushButtonTest, FacesMatchTheGoldenImages)
{
    for (int on = 0; on < 2; ++on)
    {
        ovxPushButton* b = button("IDS_G", "<Type>22</Type>");
        ASSERT_NE(b, nullptr);
        b->SetSize(24, 16);
        attachBackground(b);
        b->setValue(on != 0, false);
        compose(b);
        ASSERT_TRUE(b->backBuffer);
        EXPECT_TRUE(matchesGoldenImage(on ? "gui/pushbutton_on" : "gui/pushbutton_off", *b->backBuffer));
        b->Destroy();
    }
}
// Every property of the handler, each damaged in turn: read as the handler's rules say, limited
// where it sizes or indexes something, and the control still composes.
TEST_F(PushButtonTest, DamagedPropertyValuesAreReadSafely)
{
    expectSurvivesDamagedProperties(
        "ovxPushButton", "<BITMAP_PATH>skins</BITMAP_PATH><Type>20</Type>",
        {"BITMAP_PATH", "Type", "HSL_MODIFIERS", "Group", "ovxToolTip", "STICKY", "HOVERING_SQUARE", "midiAware"});
}
}   // namespace
