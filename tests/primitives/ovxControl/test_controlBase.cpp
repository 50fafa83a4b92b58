// The control base in a window, driven by synthesised mouse events: the drag life cycle with its
// callback and hooks, locks and lost releases, the value tip, the MIDI learn menu, the paint
// pipeline with background and relief, timers, moves, and the crossfade of the knob's handles.
#include "bitmapTestSupport.h"
#include "controlTestSupport.h"
#include "ovxTipWindow.h"
#include "ovxTraceCapture.h"

#include <wx/menu.h>
#include <wx/notebook.h>

namespace
{
::testing::Environment* const g_gui = ::testing::AddGlobalTestEnvironment(new ovxGuiTestEnvironment);

// A control that records its hooks and composes a plain square in the middle.
class ProbeControl : public ovxControl
{
public:
    ProbeControl(wxWindow* parent, const wxPoint& pos, const wxSize& size) : ovxControl(parent, wxID_ANY, pos, size)
    {
        setBitmapPath("probe");
        setType(0);   // images "load" at once
    }
    bool OnLoadBitmaps() override
    {
        ++loads;
        return true;
    }
    void OnLeftDownHook(wxMouseEvent&) override { hooks.push_back("down"); }
    void OnLeftUpHook(wxMouseEvent&) override { hooks.push_back("up"); }
    void OnMouseMoveHook(wxMouseEvent&) override { hooks.push_back("move"); }
    void OnRightClickHook(wxMouseEvent&) override { hooks.push_back("right"); }
    void OnDoubleClickHook(wxMouseEvent&) override { hooks.push_back("double"); }
    void OnLeaveHook(wxMouseEvent&) override { hooks.push_back("leave"); }
    void OnFocusLostHook(wxFocusEvent&) override { hooks.push_back("focus"); }
    bool OnDoComposeBitmap() override
    {
        ++composes;
        backBuffer->fillRect(*wxRED, 2, 2, 4, 4, -1, -1, -1, -1);
        return true;
    }
    std::vector<std::string> hooks;
    int loads = 0;
    int composes = 0;
};

// Records the right presses and menu commands that reach the panel.
class PanelRecorder : public wxEvtHandler
{
public:
    void OnRight(wxMouseEvent& event) { rightAt.push_back(event.GetPosition()); }
    void OnMenu(wxCommandEvent& event) { commands.push_back(event.GetId()); }
    std::vector<wxPoint> rightAt;
    std::vector<int> commands;
};

class ControlBase : public ControlWindowTest
{
protected:
    // What a module panel does when it gives a control its background (a paint may already have
    // composed the control over its background colour).
    void attachBackground(ovxBitmapPtr* background)
    {
        control->parentBackground = background;
        control->OnBackgroundChanged();
        control->refresh(false);
    }
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        control = new ProbeControl(panel, wxPoint(40, 30), wxSize(20, 10));
        control->callback = &callback;
        settle();
    }
    void TearDown() override
    {
        // A test's panel background lives in the test body and is gone by now: a paint while the
        // window is taken down must not reach it.
        if (control)
            control->parentBackground = nullptr;
        ControlWindowTest::TearDown();
    }
    ProbeControl* control = nullptr;
    RecordingCallback callback;
    HeldKeys keys;
};

TEST_F(ControlBase, ADragCallsTheHooksAndTheCallbackOnce)
{
    press(control, 5, 5);
    EXPECT_TRUE(control->dragging);
    drag(control, 6, 5);
    drag(control, 7, 6);
    release(control, 7, 6);
    EXPECT_FALSE(control->dragging);
    EXPECT_EQ(control->hooks, (std::vector<std::string>{"down", "move", "move", "up"}));
    EXPECT_EQ(callback.begins, 1);
    EXPECT_EQ(callback.ends, 1);
    EXPECT_EQ(callback.whiles, 2);
    EXPECT_EQ(control->lastDragX, 7);
    EXPECT_EQ(control->lastDragY, 6);
    EXPECT_FALSE(control->HasCapture());

    ovxTraceCapture log;
    release(control, 7, 6);   // a second release only traces
    EXPECT_EQ(log.count("Mouse was not clicked"), 1);
    EXPECT_EQ(callback.ends, 1);
}

TEST_F(ControlBase, AControlDestroyedDuringADragLeavesNoCaptureAndEndsItsEdit)
{
    // Whatever the press left, the window goes without the toolkit's complaint (a failure here)
    // and nobody holds the mouse after it; the edit the press began ends with it (a host would
    // keep the parameter touched), once.
    struct Case
    {
        const char* name;
        std::vector<wxEventType> events;
    };
    const std::vector<Case> cases = {
        {"a press", {wxEVT_LEFT_DOWN}},
        {"a press and a drag", {wxEVT_LEFT_DOWN, wxEVT_MOTION}},
        {"a click, then a press", {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DOWN}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* pressed = new ProbeControl(panel, wxPoint(100, 30), wxSize(20, 10));
        RecordingCallback edits;
        pressed->callback = &edits;
        settle();
        for (wxEventType type : c.events)
        {
            wxMouseEvent e = mouseEvent(type, 5, 5, type != wxEVT_LEFT_UP);
            deliver(pressed, e);
        }
        EXPECT_TRUE(pressed->HasCapture());
        pressed->Destroy();
        EXPECT_EQ(wxWindow::GetCapture(), nullptr);
        EXPECT_EQ(edits.ends, edits.begins);
    }
    // A control that goes without a press ends nothing.
    RecordingCallback edits;
    auto* idle = new ProbeControl(panel, wxPoint(100, 30), wxSize(20, 10));
    idle->callback = &edits;
    idle->Destroy();
    EXPECT_EQ(edits.ends, 0);
}

TEST_F(ControlBase, MotionWithoutAPressStillReportsEditing)
{
    hover(control, 3, 3);
    hover(control, 4, 3);
    EXPECT_EQ(callback.whiles, 2);
    EXPECT_EQ(callback.begins, 0);
    EXPECT_EQ(control->mouseX, 4);
}

TEST_F(ControlBase, ALockedControlIgnoresPressesAndEndsADragAtTheNextMotion)
{
    control->inputLocked = true;
    press(control, 5, 5);
    EXPECT_FALSE(control->dragging);
    EXPECT_EQ(callback.begins, 0);
    EXPECT_TRUE(control->hooks.empty());

    control->inputLocked = false;
    press(control, 5, 5);
    control->inputLocked = true;
    drag(control, 6, 6);
    EXPECT_FALSE(control->dragging);
    EXPECT_EQ(callback.ends, 1);
    EXPECT_EQ(control->hooks, (std::vector<std::string>{"down", "up"}));   // no move hook after the lock
}

TEST_F(ControlBase, ALostReleaseIsRepairedAtTheNextMotion)
{
    press(control, 5, 5);
    ovxTraceCapture log;
    hover(control, 30, 5);   // the button is up: its release went elsewhere
    EXPECT_EQ(log.count("Missing a mouse up event. Forcing..."), 1);
    EXPECT_FALSE(control->dragging);
    EXPECT_EQ(callback.ends, 1);
    EXPECT_EQ(control->hooks, (std::vector<std::string>{"down", "up", "move"}));

    // A press while a release is still outstanding first ends the old drag.
    press(control, 5, 5);
    press(control, 6, 6);
    EXPECT_EQ(callback.begins, 3);
    EXPECT_EQ(callback.ends, 2);
    release(control, 6, 6);
}

TEST_F(ControlBase, LosingTheFocusEndsTheDragAndHidesTheTip)
{
    control->toolTipFormat = "%.1f";
    press(control, 5, 5);
    drag(control, 6, 5);
    ASSERT_NE(ovxControl::valueTipWindow(), nullptr);
    wxFocusEvent lost(wxEVT_KILL_FOCUS);
    deliver(control, lost);
    EXPECT_FALSE(control->dragging);
    EXPECT_EQ(callback.ends, 1);
    EXPECT_EQ(ovxControl::valueTipWindow(), nullptr);
    EXPECT_EQ(control->hooks.back(), "up");
    EXPECT_EQ(control->hooks[control->hooks.size() - 2], "focus");
}

TEST_F(ControlBase, TheTimerEndsAPress)
{
    press(control, 5, 5);
    control->startTimer(control->releaseDelay);
    ASSERT_NE(control->timer, nullptr);
    EXPECT_TRUE(control->timer->IsRunning());
    wxTimerEvent expiry(*control->timer);   // carries the timer's id, 436
    control->GetEventHandler()->ProcessEvent(expiry);
    EXPECT_EQ(control->timer, nullptr);
    EXPECT_FALSE(control->dragging);
    EXPECT_EQ(callback.ends, 1);

    control->startTimer(1000);
    control->startTimer(-1);   // only deletes the running one
    EXPECT_EQ(control->timer, nullptr);
}

TEST_F(ControlBase, RightPressWithoutMidiLearnGoesToTheParentInItsCoordinates)
{
    PanelRecorder recorder;
    panel->PushEventHandler(&recorder);
    recorder.Bind(wxEVT_RIGHT_DOWN, &PanelRecorder::OnRight, &recorder);
    control->midiAware = true;
    control->midiLearnEnabled = false;
    wxMouseEvent right = mouseEvent(wxEVT_RIGHT_DOWN, 3, 4);
    deliver(control, right);
    panel->PopEventHandler();
    ASSERT_EQ(recorder.rightAt.size(), 1u);
    EXPECT_EQ(recorder.rightAt[0], wxPoint(43, 34));
    EXPECT_EQ(control->hooks, (std::vector<std::string>{"right"}));
}

TEST_F(ControlBase, RightPressWithMidiLearnOpensTheMenu)
{
    wxWindow* owner = nullptr;
    std::vector<std::pair<int, wxString>> items;
    ovxPopupMenu::setPresenter([&](wxWindow* menuOwner, wxMenu* menu) {
        owner = menuOwner;
        for (wxMenuItem* item : menu->GetMenuItems())
            items.emplace_back(item->GetId(), item->GetItemLabelText());
        delete menu;
        // The user picks "Midi learn...": the command goes to the owner and up to the panel.
        wxCommandEvent chosen(wxEVT_MENU, XRCID("IDS_OVX_CONTROL_MIDI_LEARN"));
        menuOwner->GetEventHandler()->ProcessEvent(chosen);
    });
    PanelRecorder recorder;
    panel->PushEventHandler(&recorder);
    recorder.Bind(wxEVT_MENU, &PanelRecorder::OnMenu, &recorder);
    recorder.Bind(wxEVT_RIGHT_DOWN, &PanelRecorder::OnRight, &recorder);
    control->midiAware = true;
    control->midiLearnEnabled = true;
    wxMouseEvent right = mouseEvent(wxEVT_RIGHT_DOWN, 3, 4);
    deliver(control, right);
    panel->PopEventHandler();

    EXPECT_EQ(owner, control);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], std::make_pair(static_cast<int>(XRCID("IDS_OVX_CONTROL_MIDI_LEARN")), wxString("Midi learn...")));
    EXPECT_EQ(items[1], std::make_pair(static_cast<int>(XRCID("IDS_OVX_CONTROL_MIDI_CLEAR")), wxString("Midi clear")));
    EXPECT_EQ(recorder.commands, (std::vector<int>{XRCID("IDS_OVX_CONTROL_MIDI_LEARN")}));
    EXPECT_TRUE(recorder.rightAt.empty());
    EXPECT_EQ(control->hooks, (std::vector<std::string>{"right"}));
    EXPECT_EQ(ovxControl::takeMenuControl(), control);
    EXPECT_EQ(ovxControl::takeMenuControl(), nullptr);
}

TEST_F(ControlBase, ADestroyedMenuControlIsForgotten)
{
    ovxPopupMenu::setPresenter([](wxWindow*, wxMenu* menu) { delete menu; });
    control->midiAware = true;
    control->midiLearnEnabled = true;
    wxMouseEvent right = mouseEvent(wxEVT_RIGHT_DOWN, 3, 4);
    deliver(control, right);
    control->Destroy();
    control = nullptr;
    EXPECT_EQ(ovxControl::takeMenuControl(), nullptr);
}

TEST_F(ControlBase, ValueTipFollowsTheOwnerAndCloses)
{
    control->toolTipFormat = "%.1f dB";
    control->setMin(0);
    control->setMax(10);
    control->setValue(2.5f);
    hover(control, 5, 5);
    ovxTipWindow* tip = ovxControl::valueTipWindow();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->owner, control);
    EXPECT_EQ(control->valueTipText(), "2.5 dB");
    const wxPoint expected = control->ClientToScreen(wxPoint(5, 5)) + wxPoint(25, 0);
    EXPECT_EQ(tip->GetPosition(), expected);
    EXPECT_EQ(tip->GetSize(), wxSize(tip->getBitmap()->GetWidth(), tip->getBitmap()->GetHeight()));
    // The tip's picture: white with a black frame.
    EXPECT_EQ(px(*tip->getBitmap(), 0, 0), (Px{0, 0, 0, 255}));
    EXPECT_EQ(px(*tip->getBitmap(), 1, 1), (Px{255, 255, 255, 255}));

    // A value change of the owner redraws the tip in place.
    const ovxBitmap* before = tip->getBitmap();
    control->setValue(7.5f);
    EXPECT_EQ(ovxControl::valueTipWindow(), tip);
    EXPECT_NE(tip->getBitmap(), before);

    // Another control takes the same window over; the first one's changes no longer touch it.
    auto* other = new ProbeControl(panel, wxPoint(100, 30), wxSize(20, 10));
    other->toolTipFormat = "%.0f";
    hover(other, 2, 2);
    EXPECT_EQ(ovxControl::valueTipWindow(), tip);
    EXPECT_EQ(tip->owner, other);
    const ovxBitmap* otherPicture = tip->getBitmap();
    control->setValue(1.0f);
    EXPECT_EQ(tip->getBitmap(), otherPicture);

    // A control without a format closes the tip when the mouse moves over it.
    auto* silent = new ProbeControl(panel, wxPoint(150, 30), wxSize(20, 10));
    hover(silent, 2, 2);
    EXPECT_EQ(ovxControl::valueTipWindow(), nullptr);

    // Destroying any control closes the tip, whoever owns it.
    hover(other, 2, 2);
    ASSERT_NE(ovxControl::valueTipWindow(), nullptr);
    silent->Destroy();
    EXPECT_EQ(ovxControl::valueTipWindow(), nullptr);
}

TEST_F(ControlBase, TipClosesOnLeaveReleaseOutsideAndRightPress)
{
    control->toolTipFormat = "%.2f";
    hover(control, 5, 5);
    wxMouseEvent leave = mouseEvent(wxEVT_LEAVE_WINDOW, 30, 5);
    deliver(control, leave);
    EXPECT_EQ(ovxControl::valueTipWindow(), nullptr);
    EXPECT_EQ(control->hooks.back(), "leave");

    press(control, 5, 5);
    drag(control, 50, 5);   // dragging out keeps the tip
    wxMouseEvent leaveWhileDragging = mouseEvent(wxEVT_LEAVE_WINDOW, 50, 5, true);
    deliver(control, leaveWhileDragging);
    EXPECT_NE(ovxControl::valueTipWindow(), nullptr);
    release(control, 50, 5);   // released outside: gone
    EXPECT_EQ(ovxControl::valueTipWindow(), nullptr);

    hover(control, 5, 5);
    wxMouseEvent right = mouseEvent(wxEVT_RIGHT_DOWN, 5, 5);
    deliver(control, right);
    EXPECT_EQ(ovxControl::valueTipWindow(), nullptr);
}

TEST_F(ControlBase, TipTextInIntegerModeAndFromHostileFormats)
{
    control->setMin(0);
    control->setMax(10);
    control->setValue(2.7f);
    struct Case
    {
        const char* format;
        bool ctrl;
        const char* text;
    };
    const Case cases[] = {
        {"%.0f", true, "2"},          // Ctrl held: the whole number
        {"%.1f", false, "2.7"},
        {"Level", false, "Level"},    // no conversion: the text itself
        {"100%%", false, "100%"},
        {"%s %n", false, "%s %n"},    // never used as a format
        {"%.1f %s", false, "%.1f %s"},
        {"%d", false, "%d"},
        {"%*f", false, "%*f"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        control->toolTipFormat = c.format;
        if (c.ctrl)
            keys.press(WXK_CONTROL);
        EXPECT_EQ(control->valueTipText(), c.text);
        keys.release(WXK_CONTROL);
    }
}

TEST_F(ControlBase, PaintComposesOverThePanelBackgroundOnlyWhenDirty)
{
    ovxBitmapPtr background = gradient(100, 60);
    attachBackground(&background);
    const int composedByPaint = control->composes;
    control->composeBackBuffer();
    ASSERT_TRUE(control->backBuffer);
    EXPECT_EQ(control->cachedWidth, 20);
    EXPECT_EQ(control->cachedHeight, 10);
    EXPECT_FALSE(control->dirty);
    EXPECT_FALSE(control->positionChanged);
    EXPECT_FLOAT_EQ(control->drawOpacity, 1.0f);
    EXPECT_EQ(px(*control->backBuffer, 0, 0), px(*background, 40, 30));
    EXPECT_EQ(px(*control->backBuffer, 19, 9), px(*background, 59, 39));
    EXPECT_EQ(px(*control->backBuffer, 3, 3), (Px{255, 0, 0, 255}));
    EXPECT_EQ(control->composes, composedByPaint + 1);
    control->composeBackBuffer();   // clean: nothing composed again
    EXPECT_EQ(control->composes, composedByPaint + 1);

    control->Enable(false);
    EXPECT_TRUE(control->dirty);
    control->composeBackBuffer();
    EXPECT_FLOAT_EQ(control->drawOpacity, 0.33f);
    EXPECT_EQ(control->composes, composedByPaint + 2);

    // Without a panel background: the control's background colour, opaque.
    control->parentBackground = nullptr;
    control->SetBackgroundColour(wxColour(1, 2, 3));
    control->refresh(false);
    control->composeBackBuffer();
    EXPECT_EQ(px(*control->backBuffer, 0, 0), (Px{1, 2, 3, 255}));
}

TEST_F(ControlBase, AControlFlushWithThePanelEdgeGetsItsBackground)
{
    ovxBitmapPtr background = gradient(60, 40);
    attachBackground(&background);
    control->composeBackBuffer();
    EXPECT_EQ(px(*control->backBuffer, 19, 9), px(*background, 59, 39));
}

TEST_F(ControlBase, ReliefIsMadeOnceAndLaidOverEveryCompose)
{
    // A panel background of 100 with one brighter row under the control.
    ovxBitmapPtr background = solid(100, 60, {100, 100, 100, 255});
    for (int x = 0; x < 100; ++x)
        put(*background, x, 31, {200, 200, 200, 255});
    control->reliefBackground = true;
    attachBackground(&background);
    control->composeBackBuffer();
    ASSERT_TRUE(control->reliefBitmap);
    const ovxBitmap* relief = control->reliefBitmap.get();
    // Row 1 of the control lies on the bright row: brighter by (200 - mean) x 0.5 again.
    EXPECT_GT(px(*control->backBuffer, 10, 1).r, 200);
    EXPECT_LT(px(*control->backBuffer, 10, 5).r, 100);
    control->refresh(false);
    control->composeBackBuffer();
    EXPECT_EQ(control->reliefBitmap.get(), relief);
}

TEST_F(ControlBase, NothingIsComposedUntilImagesLoad)
{
    auto* bare = new ovxControl(panel, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
    bare->composeBackBuffer();
    EXPECT_FALSE(bare->backBuffer);
    EXPECT_TRUE(bare->dirty);
    bare->Refresh();
    bare->Update();   // a real paint does not fail either
}

TEST_F(ControlBase, MovesKeepTheHorizontalCentre)
{
    // (x + half the control's 20 pixels) x 100 / the panel's width, limited to 0..100.
    const float parentWidth = static_cast<float>(panel->GetSize().GetWidth());
    ASSERT_GT(parentWidth, 200.0f);
    const int half = static_cast<int>(parentWidth / 2) - 10;
    struct Case
    {
        int x;
        float centre;
    };
    const Case cases[] = {{0, 10 * 100.0f / parentWidth}, {half, (half + 10) * 100.0f / parentWidth},
                          {static_cast<int>(parentWidth) - 10, 100.0f}, {5000, 100.0f}, {-100, 0.0f}};
    for (const Case& c : cases)
    {
        wxMoveEvent move(wxPoint(c.x, 0));
        deliver(control, move);
        EXPECT_FLOAT_EQ(control->horizontalCentre, c.centre) << c.x;
        EXPECT_TRUE(control->dirty);
        EXPECT_TRUE(control->positionChanged);
    }
}

TEST_F(ControlBase, WheelGoesToTheParentUnlessHandled)
{
    int reached = 0;
    panel->Bind(wxEVT_MOUSEWHEEL, [&](wxMouseEvent&) { ++reached; });
    wxMouseEvent wheel = mouseEvent(wxEVT_MOUSEWHEEL, 2, 2);
    deliver(control, wheel);
    EXPECT_EQ(reached, 1);
}

TEST_F(ControlBase, CrossfadeOfTheHandleLayers)
{
    // a (200, 100, 50, 255) and b (0, 0, 0, 0) at fade 0.5 over grey 100: weight 0.5.
    auto background = solid(4, 4, {100, 100, 100, 77});
    auto a = solid(2, 2, {200, 100, 50, 255});
    auto b = solid(2, 2, {0, 0, 0, 0});
    ovxControl::drawCrossfade(background.get(), a.get(), b.get(), 1, 1, 2, 2, 0.5f, 1.0f);
    // (200 x 0.5) x 0.5 + 0.5 x 100 = 100; (100 x 0.5) x 0.5 + 50 = 75; (50 x 0.5) x 0.5 + 50 = 62.5.
    EXPECT_EQ(px(*background, 1, 1), (Px{100, 75, 62, 77}));
    EXPECT_EQ(px(*background, 0, 0), (Px{100, 100, 100, 77}));
    // At opacity 0.5 the result is mixed with the background again: 75 x 0.5 + 50 = 87.5.
    auto half = solid(4, 4, {100, 100, 100, 77});
    ovxControl::drawCrossfade(half.get(), a.get(), b.get(), 0, 0, 2, 2, 0.5f, 0.5f);
    EXPECT_EQ(px(*half, 0, 0).g, 87);

    ovxTraceCapture log;
    ovxBitmap failed(0, 0);
    ovxControl::drawCrossfade(half.get(), &failed, b.get(), 0, 0, 2, 2, 0.5f, 1.0f);
    EXPECT_EQ(log.count("Could not access raw data of bitmap pA"), 1);
    // A rectangle reaching past the background is cut, not written past the store.
    ovxControl::drawCrossfade(half.get(), a.get(), b.get(), 3, 3, 2, 2, 0.5f, 1.0f);
    EXPECT_EQ(px(*half, 3, 3).g, 75);
}
} // namespace

namespace
{
TEST_F(ControlBase, DoubleClickRunsOnlyItsHook)
{
    control->setMin(0);
    control->setMax(10);
    control->setValueAndDefault(3);
    control->setValue(7);
    wxMouseEvent twice = mouseEvent(wxEVT_LEFT_DCLICK, 2, 2);
    deliver(control, twice);
    EXPECT_EQ(control->hooks, (std::vector<std::string>{"double"}));
    EXPECT_FLOAT_EQ(control->value, 7.0f);   // going back to the default is the knob's business
}

TEST_F(ControlBase, ANotebookAncestorLendsItsThemeColour)
{
    auto* notebook = new wxNotebook(panel, wxID_ANY, wxPoint(0, 100), wxSize(200, 100));
    auto* page = new wxPanel(notebook);
    notebook->AddPage(page, "page");
    auto* onPage = new ProbeControl(page, wxPoint(5, 5), wxSize(20, 10));
    onPage->SetBackgroundColour(wxColour(1, 2, 3));
    ovxTraceCapture log;
    onPage->adoptNotebookBackground();
    EXPECT_EQ(log.count("Slider (...)parent is a notebook."), 1);
    const wxColour theme = notebook->GetThemeBackgroundColour();
    if (theme.IsOk())
        EXPECT_EQ(onPage->GetBackgroundColour(), theme);
    else
        EXPECT_EQ(onPage->GetBackgroundColour(), wxColour(1, 2, 3));
    // Without a notebook above, nothing changes.
    control->SetBackgroundColour(wxColour(4, 5, 6));
    control->adoptNotebookBackground();
    EXPECT_EQ(control->GetBackgroundColour(), wxColour(4, 5, 6));
}

TEST_F(ControlBase, TheTipWindowShowsWhatItIsGiven)
{
    auto* tip = new ovxTipWindow(control, new ovxBitmap(30, 12), wxPoint(300, 200), control);
    settle();
    EXPECT_EQ(tip->GetSize(), wxSize(30, 12));
    EXPECT_EQ(tip->owner, control);
    // Another size at another place; without a repaint request the toolkit repaints when it will.
    tip->setTip(new ovxBitmap(44, 20), wxPoint(320, 210), false, nullptr);
    EXPECT_EQ(tip->GetSize(), wxSize(44, 20));
    EXPECT_EQ(tip->GetPosition(), wxPoint(320, 210));
    EXPECT_EQ(tip->owner, nullptr);
    // A tip without a picture paints nothing and survives a repaint.
    tip->setTip(nullptr, wxPoint(320, 210), true, control);
    tip->Update();
    settle();
    tip->Close();
    settle();
}
} // namespace
