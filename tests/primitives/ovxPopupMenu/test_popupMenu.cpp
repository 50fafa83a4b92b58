// The owner-drawn popup menu: its size from the items, choosing with a press and a release on one
// item (either button), what cannot be chosen (separators, disabled items, a release elsewhere),
// sub-menus opened and replaced by hovering, labels without mnemonics and accelerators, and the
// timer that closes the chain once the pointer has left it, and text that reads whatever the theme
// (enabled at 4.5:1 or more, disabled fainter). The pointer is the test's.

#include "ovxBitmap.h"
#include "popupTestSupport.h"

#include <algorithm>
#include <vector>


TEST_F(PopupTest, ThreeItemsAndASeparatorAre80PixelsHighAnd12WiderThanTheWidestLabel)
{
    ovxPopupMenu* popup = open(threeAndASeparator());
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->itemRects().size(), 4u);
    const int heights[] = {26, 26, 2, 26};
    int top = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(popup->itemRects()[i].GetHeight(), heights[i]) << i;
        EXPECT_EQ(popup->itemRects()[i].GetTop(), top) << i;
        top += heights[i];
    }
    EXPECT_EQ(popup->GetClientSize().GetHeight(), 80);
    ovxBitmap measure(1, 1);
    measure.fontSize = 14;
    measure.fontBold = false;
    int widest = 0;
    for (const char* label : {"One", "Two", "Three"})
    {
        int w = 0, h = 0;
        measure.getTextExtent(label, &w, &h);
        widest = std::max(widest, w);
    }
    EXPECT_EQ(popup->GetClientSize().GetWidth(), widest + 12);
    // Placed at the pointer, 2 left and 6 up.
    EXPECT_EQ(popup->GetScreenPosition(), m_pointer - wxPoint(2, 6));
}

TEST_F(PopupTest, APressAndAReleaseOnOneItemChooseItWithEitherButton)
{
    const struct
    {
        int press;
        int release;
        bool right;
        std::vector<int> chosen;
    } cases[] = {
        {0, 0, false, {ID_ONE}}, {3, 3, true, {ID_THREE}}, {0, 1, false, {}}, {2, 2, false, {}},
    };
    for (const auto& c : cases)
    {
        m_chosen.clear();
        ovxPopupMenu* popup = open(threeAndASeparator());
        ASSERT_NE(popup, nullptr);
        pressRelease(popup, c.press, c.release, c.right);
        EXPECT_EQ(m_chosen, c.chosen) << c.press << " " << c.release;
        // A choice closes the menu; a miss leaves it open.
        EXPECT_EQ(ovxPopupMenu::openMenu() == nullptr, !c.chosen.empty()) << c.press << " " << c.release;
        if (ovxPopupMenu* still = ovxPopupMenu::openMenu())
            still->closeChain();
        settle();
    }
}

TEST_F(PopupTest, ADisabledItemCannotBeChosenAndACheckedOneReportsItsNewState)
{
    auto* menu = new wxMenu;
    menu->Append(ID_OFF, "Disabled");
    menu->Enable(ID_OFF, false);
    menu->AppendCheckItem(ID_ONE, "Checked");
    menu->Check(ID_ONE, true);
    ovxPopupMenu* popup = open(menu);
    ASSERT_NE(popup, nullptr);
    pressRelease(popup, 0, 0);
    EXPECT_TRUE(m_chosen.empty());
    ASSERT_NE(ovxPopupMenu::openMenu(), nullptr);

    int state = -1;
    m_frame->Bind(
        wxEVT_MENU,
        [&](wxCommandEvent& event) {
            state = event.GetInt();
            event.Skip();
        },
        ID_ONE);
    pressRelease(popup, 1, 1);
    EXPECT_EQ(m_chosen, (std::vector<int>{ID_ONE}));
    EXPECT_EQ(state, 0);   // it was on: choosing it switches it off
}

TEST_F(PopupTest, LabelsAreDrawnWithoutMnemonicsAndAccelerators)
{
    const struct
    {
        const char* label;
        const char* plain;
    } cases[] = {{"&Save\tCtrl+S", "Save"}, {"Salt && Pepper", "Salt & Pepper"}, {"No&&ne", "No&ne"},
                 {"Plain", "Plain"}, {"\tOnly an accelerator", ""}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ovxPopupMenu::plainLabel(c.label), c.plain) << c.label;
}

TEST_F(PopupTest, HoveringASubMenuItemOpensItsPopupBesideAndAnotherReplacesIt)
{
    auto* menu = new wxMenu;
    auto* a = new wxMenu;
    a->Append(ID_INNER, "Inner");
    auto* b = new wxMenu;
    b->Append(ID_INNER + 1, "Other");
    menu->Append(ID_ONE, "Plain");
    menu->AppendSubMenu(a, "Sub A");
    menu->AppendSubMenu(b, "Sub B");
    ovxPopupMenu* popup = open(menu);
    ASSERT_NE(popup, nullptr);

    mouse(popup, wxEVT_MOTION, centreOf(popup, 1));
    ovxPopupMenu* first = popup->openSubPopup();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetScreenPosition().x, popup->GetScreenPosition().x + popup->GetSize().GetWidth() - 2);
    mouse(popup, wxEVT_MOTION, centreOf(popup, 1));
    EXPECT_EQ(popup->openSubPopup(), first) << "the same item keeps its popup";
    mouse(popup, wxEVT_MOTION, centreOf(popup, 2));
    ASSERT_NE(popup->openSubPopup(), nullptr);
    EXPECT_NE(popup->openSubPopup(), first);
    EXPECT_TRUE(first->isClosing());
    mouse(popup, wxEVT_MOTION, centreOf(popup, 0));
    EXPECT_EQ(popup->openSubPopup(), nullptr) << "a plain item closes the sub-menu";

    // An item of the sub-popup is reported to the window that asked for the menu.
    mouse(popup, wxEVT_MOTION, centreOf(popup, 1));
    ovxPopupMenu* sub = popup->openSubPopup();
    ASSERT_NE(sub, nullptr);
    pressRelease(sub, 0, 0);
    EXPECT_EQ(m_chosen, (std::vector<int>{ID_INNER}));
    EXPECT_EQ(ovxPopupMenu::openMenu(), nullptr);
}

TEST_F(PopupTest, TheTimerClosesTheChainOnlyWhenThePointerIsOutsideEveryPopup)
{
    auto* menu = new wxMenu;
    auto* sub = new wxMenu;
    sub->Append(ID_INNER, "Inner");
    menu->AppendSubMenu(sub, "Sub");
    ovxPopupMenu* popup = open(menu);
    ASSERT_NE(popup, nullptr);
    mouse(popup, wxEVT_MOTION, centreOf(popup, 0));
    ovxPopupMenu* child = popup->openSubPopup();
    ASSERT_NE(child, nullptr);
    wxTimer timer;
    wxTimerEvent tick(timer);

    m_pointer = popup->GetScreenPosition() + wxPoint(3, 3);
    popup->OnTimer(tick);
    EXPECT_FALSE(popup->isClosing());
    m_pointer = child->GetScreenPosition() + wxPoint(3, 3);
    popup->OnTimer(tick);
    EXPECT_FALSE(popup->isClosing()) << "over the sub-popup the chain stays";
    m_pointer = wxPoint(1500, 1100);
    popup->OnTimer(tick);
    EXPECT_TRUE(popup->isClosing());
    settle();
    EXPECT_EQ(ovxPopupMenu::openMenu(), nullptr);
    EXPECT_TRUE(m_chosen.empty());
}

namespace
{
wxColour pixelAt(const ovxBitmap* image, int x, int y)
{
    const unsigned char* p = image->rowPixels(y) + 4 * x;
    return wxColour(p[2], p[1], p[0]);
}

// The strongest contrast of any pixel of the label area to the item's background (a pixel of the
// margin right of the label): the text as drawn, antialiased strokes and all.
double strongestContrast(const ovxBitmap* image, const wxRect& item)
{
    const wxColour background = pixelAt(image, item.GetRight() - 3, item.GetTop() + item.GetHeight() / 2);
    double strongest = 1.0;
    for (int y = item.GetTop() + 1; y < item.GetBottom(); ++y)
        for (int x = 2; x < item.GetRight() - 6; ++x)
            strongest = std::max(strongest, ovxPopupMenu::contrastRatio(pixelAt(image, x, y), background));
    return strongest;
}
}  // namespace

TEST(PopupContrast, RatiosFollowTheRelativeLuminanceOfBothColours)
{
    EXPECT_NEAR(ovxPopupMenu::contrastRatio(*wxBLACK, *wxWHITE), 21.0, 1e-9);
    EXPECT_NEAR(ovxPopupMenu::contrastRatio(*wxWHITE, *wxBLACK), 21.0, 1e-9);
    EXPECT_NEAR(ovxPopupMenu::contrastRatio(wxColour(0x77, 0x77, 0x77), *wxWHITE), 4.48, 0.01);
    EXPECT_NEAR(ovxPopupMenu::contrastRatio(wxColour(0x92, 0x95, 0x96), *wxWHITE), 3.02, 0.01);
}

TEST_F(PopupTest, EnabledTextStandsOutAtLeast4_5To1AndDisabledTextIsWeakerButReadable)
{
    auto* menu = new wxMenu;
    menu->Append(ID_ONE, "Midi learn... WWWW");
    menu->Append(ID_OFF, "Clear midi WWWW");
    menu->Enable(ID_OFF, false);
    ovxPopupMenu* popup = open(menu);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->itemRects().size(), 2u);
    for (const ovxBitmap* image : {popup->normalImage(), popup->highlightImage()})
    {
        const double enabled = strongestContrast(image, popup->itemRects()[0]);
        const double disabled = strongestContrast(image, popup->itemRects()[1]);
        SCOPED_TRACE(image == popup->normalImage() ? "normal" : "highlighted");
        EXPECT_GE(enabled, 4.5);
        EXPECT_GE(disabled, 2.5) << "readable";
        EXPECT_LE(disabled, enabled / 1.4) << "visibly weaker";
    }
}
