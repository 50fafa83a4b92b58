// The drop-down: the list and its selection operations, the arrows, the popup list (layout,
// scrolling, a chosen row coming back through the two posted steps), the in-place editor played
// by a test runner, file-list mode with picks inside and outside its folder, labels cut to fit,
// tips that are texts (never formats), and golden faces.
#include "ovxDropDown.h"
#include "ovxPaths.h"
#include "ovxSkinControlTest.h"

#include <wx/image.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace
{
class DropDownTest : public ovxSkinControlTest
{
protected:
    void SetUp() override
    {
        ovxSkinControlTest::SetUp();
        addHandler(new ovxDropDownXmlHandler);
    }
    void TearDown() override
    {
        ovxDropDownEditable::setRunner(nullptr);
        ovxDropDown::setFilePicker(nullptr);
        ovxSkinControlTest::TearDown();
    }

    ovxDropDown* dropDown(const wxString& properties = "", const wxSize& size = wxSize(160, 20))
    {
        return load<ovxDropDown>(wxString::Format("<object class=\"ovxDropDown\" name=\"IDS_LIST\"><pos>10,10</pos>"
                                                  "<size>%d,%d</size>",
                                                  size.x, size.y) +
                                     "<BITMAP_PATH>skins</BITMAP_PATH><Type>0</Type><fg>#f0f0f0</fg><bg>#101010</bg>" +
                                     properties + "</object>",
                                 "IDS_LIST");
    }

    static void fill(ovxDropDown* d, int count)
    {
        for (int i = 0; i < count; ++i)
            d->addItem(wxString::Format("Item %d", i), wxString::Format("folder/file%d.wav", i), 100 + i, false);
    }

    // The face must be composed once so the geometry is known.
    void ready(ovxDropDown* d)
    {
        attachBackground(d);
        compose(d);
    }

    static void selectionTimerExpires(ovxDropDown* d)
    {
        wxTimerEvent expiry(d->selectionTimer);
        d->OnTimerSelectedItem(expiry);
    }
};

TEST_F(DropDownTest, XrcPropertiesAndTheFaceGeometry)
{
    ovxDropDown* d = dropDown("<Editable>1</Editable><Extra>1</Extra><ovxToolTip>100% sure</ovxToolTip>");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->editable);
    EXPECT_TRUE(d->extra);
    EXPECT_TRUE(d->reliefBackground);
    EXPECT_FALSE(d->captureMouse);
    EXPECT_TRUE(d->HasFlag(wxWANTS_CHARS));
    ready(d);
    EXPECT_EQ(d->idBoxWidth, 20);
    EXPECT_EQ(d->maxTextWidth, 160 - 20 - 48);
    EXPECT_EQ(d->textX, 28);
    EXPECT_NE(d->listIcon, nullptr);
}

TEST_F(DropDownTest, SelectionOperations)
{
    ovxDropDown* d = dropDown();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->addItem("a", 7, false), 0);
    EXPECT_EQ(d->addItem("b", "Sub\\Cab.WAV", 8, true), 1);
    EXPECT_EQ(d->getSelectedId(), 8);
    EXPECT_TRUE(d->selectById(7));
    EXPECT_EQ(d->getSelectedLabel(), "a");
    EXPECT_FALSE(d->selectById(99));
    EXPECT_EQ(d->getSelection(), -1);
    EXPECT_EQ(d->getSelectedId(), 0);
    EXPECT_TRUE(d->getSelectedLabel().empty());
    // Separators are one; a value differing only in letter case is taken when no item has the
    // value as written.
    EXPECT_TRUE(d->selectByValue("Sub/Cab.WAV"));
    EXPECT_EQ(d->getSelectedId(), 8);
    EXPECT_TRUE(d->selectByValue("sub/cab.wav"));
    EXPECT_EQ(d->getSelectedId(), 8);
    EXPECT_FALSE(d->selectByValue("sub/cab.wa"));
    EXPECT_EQ(d->getSelection(), -1);
    EXPECT_TRUE(d->selectByLabel("b"));
    EXPECT_TRUE(d->selectByNumber(0));
    EXPECT_TRUE(d->setText("free"));
    EXPECT_EQ(d->getSelection(), -1);
    EXPECT_EQ(d->freeText, "free");
    d->clearItems();
    EXPECT_EQ(d->getCount(), 0);
    EXPECT_EQ(d->addItem("c", 1, false), 2);   // running numbers go on
}

TEST_F(DropDownTest, AValueAsWrittenComesBeforeOneInOtherLetterCases)
{
    ovxDropDown* d = dropDown();
    ASSERT_NE(d, nullptr);
    d->addItem("upper", "Sub/Cab.WAV", 1, false);
    d->addItem("lower", "sub/cab.wav", 2, false);
    const std::pair<const char*, int> cases[] = {
        {"sub/cab.wav", 2}, {"sub\\cab.wav", 2}, {"Sub\\Cab.WAV", 1}, {"SUB/CAB.WAV", 1}, {"sub/Cab.wav", 1},
    };
    for (const auto& [value, id] : cases)
    {
        EXPECT_TRUE(d->selectByValue(value)) << value;
        EXPECT_EQ(d->getSelectedId(), id) << value;
    }
}

TEST_F(DropDownTest, ArrowsStepAndPostOnlyWhenTheyMove)
{
    ovxDropDown* d = dropDown();
    ASSERT_NE(d, nullptr);
    fill(d, 3);
    ready(d);
    takeEvents();
    const int x = 160 - 8;
    press(d, x, 15);   // next from no selection: the first item
    release(d, x, 15);
    EXPECT_EQ(d->getSelection(), 0);
    press(d, x, 3);   // previous from the first: nothing
    release(d, x, 3);
    EXPECT_EQ(d->getSelection(), 0);
    press(d, x, 15);
    release(d, x, 15);
    press(d, x, 15);
    release(d, x, 15);
    press(d, x, 15);   // already on the last
    release(d, x, 15);
    EXPECT_EQ(d->getSelection(), 2);
    const auto events = takeEvents();
    ASSERT_EQ(events.size(), 3u);
    for (const auto& e : events)
        EXPECT_EQ(e.type, wxEVT_COMMAND_COMBOBOX_SELECTED);
}

TEST_F(DropDownTest, ThePopupListLaysOutScrollsAndHandsBackTheChosenRow)
{
    ovxDropDown* d = dropDown("<Extra>1</Extra>");
    ASSERT_NE(d, nullptr);
    fill(d, 40);
    d->selectById(100 + 29);
    ready(d);
    takeEvents();
    press(d, 160 - 24, 10);   // the list button: pressed look, opens at the release
    EXPECT_TRUE(d->listPressed);
    release(d, 160 - 24, 10);
    ovxDropDownExpanded2* p = d->popup;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->visibleRows, 15);
    EXPECT_TRUE(p->paging);
    EXPECT_EQ(p->scrollBarWidth, 12);
    EXPECT_EQ(p->firstRow, 22);   // min(29 - 7, 40 - 15)
    EXPECT_EQ(p->GetClientSize(), wxSize(300, 15 * 16 + 8));
    p->composeList();
    EXPECT_EQ(p->listRows[22].width, 288);

    // A press before any row was hovered is ignored.
    mouse(p, wxEVT_LEFT_DOWN, 50, 20, true);
    EXPECT_EQ(d->popup, p);
    // The wheel: one notch towards the user scrolls one row down, never past the end.
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    p->OnMouseWheel(wheel);
    EXPECT_EQ(p->firstRow, 23);
    p->OnMouseWheel(wheel);
    p->OnMouseWheel(wheel);
    EXPECT_EQ(p->firstRow, 25);
    wheel.m_wheelRotation = -60;   // half a notch: nothing yet
    p->OnMouseWheel(wheel);
    EXPECT_EQ(p->firstRow, 25);

    // Hover the third visible row and click it: the choice arrives through the owner's timer.
    p->composeList();
    mouse(p, wxEVT_MOTION, 50, 4 + 2 * 16 + 5, false);
    EXPECT_EQ(p->hoverRow, 27);
    mouse(p, wxEVT_LEFT_DOWN, 50, 4 + 2 * 16 + 5, true);
    EXPECT_EQ(d->pendingSelection, 27);
    flush();
    EXPECT_EQ(d->popup, nullptr);
    EXPECT_TRUE(takeEvents().empty());   // nothing before the selection timer
    selectionTimerExpires(d);
    EXPECT_EQ(d->getSelectedId(), 127);
    const auto events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, wxEVT_COMMAND_COMBOBOX_SELECTED);
}

TEST_F(DropDownTest, ThePopupSortsByIdWithTheExtraFlag)
{
    ovxDropDown* d = dropDown("<Extra>1</Extra>");
    ASSERT_NE(d, nullptr);
    d->addItem("three", 3, false);
    d->addItem("one", 1, false);
    d->addItem("two", 2, true);
    ready(d);
    press(d, 160 - 24, 10);
    release(d, 160 - 24, 10);
    ASSERT_NE(d->popup, nullptr);
    EXPECT_FALSE(d->popup->paging);
    ASSERT_EQ(d->popup->listRows.size(), 3u);
    EXPECT_EQ(d->popup->listRows[0].id, 1);
    EXPECT_EQ(d->popup->listRows[0].position, 1);
    EXPECT_EQ(d->popup->selectedRow, 1);
    d->popup->Destroy();
    flush();
    EXPECT_EQ(d->popup, nullptr);
}

TEST_F(DropDownTest, APopupLetGoForgetsItsOwner)
{
    // A popup let go lives until the event it closed from has returned; the drop-down may be
    // destroyed before then, and the popup's end must not reach into it.
    struct Case
    {
        const char* name;
        bool openAnother;   // the list button released again while the list is open
    };
    for (const Case& c : {Case{"closed", false}, Case{"replaced by a second list", true}})
    {
        SCOPED_TRACE(c.name);
        ovxDropDown* d = dropDown();
        ASSERT_NE(d, nullptr);
        fill(d, 3);
        ready(d);
        press(d, 160 - 24, 10);
        release(d, 160 - 24, 10);
        ovxDropDownExpanded2* first = d->popup;
        ASSERT_NE(first, nullptr);
        if (c.openAnother)
        {
            press(d, 160 - 24, 10);
            release(d, 160 - 24, 10);
            EXPECT_NE(d->popup, first);
            EXPECT_NE(d->popup, nullptr);
        }
        else
        {
            first->Destroy();
            EXPECT_EQ(d->popup, nullptr);
        }
        EXPECT_EQ(first->owner, nullptr);
        d->Destroy();
        flush();
    }
}

TEST_F(DropDownTest, TheEditorRenamesTheSelectedItem)
{
    ovxDropDown* d = dropDown("<Editable>1</Editable>");
    ASSERT_NE(d, nullptr);
    fill(d, 2);
    d->selectById(101);
    ready(d);
    takeEvents();
    // Typing a new name and Enter.
    ovxDropDownEditable::setRunner(
        [](ovxDropDownEditable& dialog)
        {
            dialog.textField->SetValue("Crunch");
            wxCommandEvent enter(wxEVT_COMMAND_TEXT_ENTER, XRCID("IDS_TEXTEDIT"));
            dialog.GetEventHandler()->ProcessEvent(enter);
            return 1;
        });
    press(d, 60, 10);
    release(d, 60, 10);
    EXPECT_EQ(d->getSelectedLabel(), "Crunch");
    auto events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, wxEVT_COMMAND_TEXT_UPDATED);
    // Escape keeps the old label and posts nothing.
    ovxDropDownEditable::setRunner(
        [](ovxDropDownEditable& dialog)
        {
            dialog.textField->SetValue("Other");
            wxKeyEvent escape(wxEVT_CHAR);
            escape.m_keyCode = WXK_ESCAPE;
            dialog.textField->OnChar(escape);
            return 1;
        });
    d->editText();
    EXPECT_EQ(d->getSelectedLabel(), "Crunch");
    EXPECT_TRUE(takeEvents().empty());
    // The list cleared while the dialog is open: the edit goes nowhere.
    ovxDropDownEditable::setRunner(
        [d](ovxDropDownEditable& dialog)
        {
            d->clearItems();
            dialog.textField->SetValue("Lost");
            wxCommandEvent ok(wxEVT_COMMAND_BUTTON_CLICKED, XRCID("IDS_PRESS_OK"));
            dialog.GetEventHandler()->ProcessEvent(ok);
            return 1;
        });
    d->editText();
    EXPECT_EQ(d->getCount(), 0);
    EXPECT_TRUE(takeEvents().empty());
}

// The name editor opens over the list it renames, its top-left corner on the drop-down's, as the
// user sees it shown modally (the toolkit's own placement put it in the middle of the window).
TEST_F(DropDownTest, TheEditorOpensOverTheDropDown)
{
    ovxDropDown* d = dropDown("<Editable>1</Editable>");
    ASSERT_NE(d, nullptr);
    fill(d, 2);
    d->selectById(101);
    ready(d);
    const wxPoint corner = d->GetParent()->ClientToScreen(d->GetPosition());
    wxPoint shownAt(-1, -1);
    int loops = 0;
    ovxDropDownEditable::setRunner(
        [&](ovxDropDownEditable& dialog)
        {
            wxTimer look;
            look.Bind(wxEVT_TIMER,
                      [&](wxTimerEvent&)
                      {
                          ++loops;
                          shownAt = dialog.GetScreenPosition();
                          EXPECT_TRUE(dialog.IsShown());
                          dialog.EndModal(1);
                      });
            look.StartOnce(300);
            return dialog.ShowModal();
        });
    d->editText();
    EXPECT_EQ(loops, 1);
    EXPECT_EQ(shownAt, corner);
    EXPECT_EQ(d->getSelectedLabel(), "Item 1");
    takeEvents();
}

// Its owner refills the list from outside (another editor changed the banks) only while nobody
// handles it: not while a name is typed, the popup is open, or a row chosen there is yet to come.
TEST_F(DropDownTest, ItTellsWhileTheUserHandlesIt)
{
    ovxDropDown* d = dropDown("<Editable>1</Editable>");
    ASSERT_NE(d, nullptr);
    fill(d, 3);
    d->selectById(101);
    ready(d);
    takeEvents();
    EXPECT_FALSE(d->isBeingUsed());

    bool usedWhileTyping = false;
    ovxDropDownEditable::setRunner(
        [d, &usedWhileTyping](ovxDropDownEditable& dialog)
        {
            usedWhileTyping = d->isBeingUsed();
            dialog.assimilate();
            return 0;
        });
    d->editText();
    EXPECT_TRUE(usedWhileTyping);
    EXPECT_FALSE(d->isBeingUsed());

    press(d, 160 - 24, 10);
    release(d, 160 - 24, 10);
    ovxDropDownExpanded2* p = d->popup;
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(d->isBeingUsed());
    p->composeList();
    mouse(p, wxEVT_MOTION, 50, 4 + 2 * 16 + 5, false);
    mouse(p, wxEVT_LEFT_DOWN, 50, 4 + 2 * 16 + 5, true);
    flush();
    ASSERT_EQ(d->popup, nullptr);
    EXPECT_TRUE(d->isBeingUsed());   // the choice is still on its way
    // The one-shot timer goes off: it has stopped when its handler runs.
    d->selectionTimer.Stop();
    selectionTimerExpires(d);
    EXPECT_FALSE(d->isBeingUsed());
    EXPECT_EQ(d->getSelectedId(), 102);
}

// A row chosen from the popup list arrives at the drop-down's selection timer. The list may be
// refilled before that (a program list refilled with another bank's programs after a program
// change the host or a foot controller made): the choice is taken only while its position still
// holds the item the row showed, else the list keeps what the refill selected and the parent hears
// nothing.
TEST_F(DropDownTest, AChosenRowIsTakenOnlyWhileItsPlaceHoldsTheItemTheRowShowed)
{
    const auto refill = [](ovxDropDown* d, const char* format, int count, int selectId) {
        d->clearItems();
        for (int i = 0; i < count; ++i)
            d->addItem(wxString::Format(format, i), wxString::Format("folder/file%d.wav", i), 100 + i, false);
        d->selectById(selectId);
    };
    const struct
    {
        const char* what;
        std::function<void(ovxDropDown*)> beforeTheRowIsChosen;
        std::function<void(ovxDropDown*)> beforeTheTimer;
        int selectedId;   // -1: none
        bool posted;
    } cases[] = {
        {"nothing between", nullptr, nullptr, 102, true},
        {"the same items again", nullptr, [&](ovxDropDown* d) { refill(d, "Item %d", 3, 100); }, 102, true},
        {"other items in the same places", nullptr, [&](ovxDropDown* d) { refill(d, "Other %d", 3, 100); }, 100,
         false},
        {"a shorter list", nullptr, [&](ovxDropDown* d) { refill(d, "Other %d", 2, 101); }, 101, false},
        {"other items while the list is open", [&](ovxDropDown* d) { refill(d, "Other %d", 3, 100); }, nullptr, 100,
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ovxDropDown* d = dropDown();
        ASSERT_NE(d, nullptr);
        fill(d, 3);
        d->selectById(101);
        ready(d);
        press(d, 160 - 24, 10);
        release(d, 160 - 24, 10);
        ovxDropDownExpanded2* p = d->popup;
        ASSERT_NE(p, nullptr);
        p->composeList();
        if (c.beforeTheRowIsChosen)
            c.beforeTheRowIsChosen(d);
        takeEvents();
        mouse(p, wxEVT_MOTION, 50, 4 + 2 * 16 + 5, false);
        mouse(p, wxEVT_LEFT_DOWN, 50, 4 + 2 * 16 + 5, true);   // the third row, "Item 2"
        flush();
        if (c.beforeTheTimer)
            c.beforeTheTimer(d);
        takeEvents();
        d->selectionTimer.Stop();
        selectionTimerExpires(d);
        EXPECT_EQ(d->getSelection() == -1 ? -1 : d->getSelectedId(), c.selectedId);
        const auto events = takeEvents();
        EXPECT_EQ(!events.empty() && events[0].type == wxEVT_COMMAND_COMBOBOX_SELECTED, c.posted);
        d->Destroy();
        flush();
    }
}

TEST_F(DropDownTest, FileListModeSelectsOnlyFilesInsideItsFolder)
{
    ovxDropDown* d = dropDown();
    ASSERT_NE(d, nullptr);
    fill(d, 3);
    d->setBrowseFolder("/data/impulses");
    EXPECT_EQ(d->browseFolder, "/data/impulses/");
    ready(d);
    takeEvents();
    wxString answer = "/data/impulses/folder/file2.wav";
    ovxDropDown::setFilePicker(
        [&answer](wxWindow*, const wxString& root, wxString& start)
        {
            EXPECT_EQ(root, "/data/impulses/");
            start = "/data/impulses/folder";
            return answer;
        });
    auto pick = [&]()
    {
        press(d, 160 - 24, 10);
        release(d, 160 - 24, 10);
    };
    pick();
    EXPECT_EQ(d->getSelectedId(), 102);
    EXPECT_EQ(d->startFolder, "/data/impulses/folder");
    EXPECT_EQ(takeEvents().size(), 1u);
    // Outside the folder (a neighbour whose name starts alike, or up and out): refused, nothing posted.
    for (const char* outside : {"/data/impulses2/folder/file1.wav", "/data/impulses/../secret/file1.wav"})
    {
        answer = outside;
        pick();
        EXPECT_EQ(d->getSelectedId(), 102) << outside;
        EXPECT_TRUE(takeEvents().empty()) << outside;
    }
}

TEST_F(DropDownTest, LabelsAreCutToFitAndTipsAreShownAsTheyStand)
{
    ovxDropDown* d = dropDown();
    ASSERT_NE(d, nullptr);
    ready(d);
    const wxString longLabel = "A very long program name that cannot fit";
    const wxString plain = d->fitLabel(longLabel);
    EXPECT_TRUE(plain.StartsWith("...")) << plain;
    EXPECT_TRUE(longLabel.EndsWith(plain.Mid(3)));
    d->setEditable(true);
    const wxString edited = d->fitLabel(longLabel);
    EXPECT_TRUE(edited.EndsWith("...")) << edited;
    EXPECT_EQ(d->fitLabel("Short"), "Short");

    d->addItem("100% %s %n", 1, true);
    d->mouseX = 5;
    d->mouseY = 5;
    d->showValueTip();
    EXPECT_EQ(ovxControl::valueTipOwner(), d);
    ovxControl::hideValueTip();
}

TEST_F(DropDownTest, FacesMatchTheGoldenImages)
{
    const struct
    {
        const char* name;
        int items;
        bool enabled;
    } cases[] = {{"dropdown_empty", 0, true}, {"dropdown_selected", 3, true}, {"dropdown_disabled", 3, false}};
    for (const auto& c : cases)
    {
        ovxDropDown* d = dropDown();
        ASSERT_NE(d, nullptr);
        fill(d, c.items);
        if (c.items)
            d->selectById(101);
        d->Enable(c.enabled);
        ready(d);
        ASSERT_TRUE(d->backBuffer);
        EXPECT_TRUE(matchesGoldenImage(std::string("gui/") + c.name, *d->backBuffer, 2, 0.05)) << c.name;
        d->Destroy();
    }
}
// The overlay picture is scaled to the control's size, which a damaged skin may set beyond what any
// store holds: the drop-down then goes without it, and the toolkit is never asked for such an image
// (its check would stop the program on a dialog).
TEST_F(DropDownTest, TheOverlayIsScaledOnlyToASizeAStoreCanHold)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ovxdropdownXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The installation and the scratch folder come back on every way out, a failed assertion too.
    struct Installation
    {
        std::string folder;
        wxString saved = g_installationPath;
        ~Installation()
        {
            g_installationPath = saved;
            std::filesystem::remove_all(folder);
        }
    } installation{pattern};
    const std::string& folder = installation.folder;
    g_installationPath = folder;
    std::filesystem::create_directories(folder + "/skins");
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    ASSERT_TRUE(wxImage(8, 4).SaveFile(folder + "/skins/graph_overlay_0.png", wxBITMAP_TYPE_PNG));
    const struct
    {
        wxSize size;
        bool overlay;
    } cases[] = {{{160, 20}, true}, {{70000, 20}, false}, {{55001100, 55001100}, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size.x << " x " << c.size.y);
        ovxDropDown* d = dropDown("", c.size);
        ASSERT_NE(d, nullptr);
        compose(d);
        EXPECT_EQ(d->overlayImage != nullptr, c.overlay);
        d->Destroy();
    }
}

// Every property of the handler, each damaged in turn: read as the handler's rules say, limited
// where it sizes or indexes something, and the control still composes.
TEST_F(DropDownTest, DamagedPropertyValuesAreReadSafely)
{
    expectSurvivesDamagedProperties("ovxDropDown", "<BITMAP_PATH>skins</BITMAP_PATH><Type>0</Type>",
                                    {"BITMAP_PATH", "Type", "HSL_MODIFIERS", "ovxToolTip", "Editable", "Extra"});
}
}   // namespace
