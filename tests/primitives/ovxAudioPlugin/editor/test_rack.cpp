// The rack: the chain header, one panel per module of the engine's chain in chain order and the
// empty slots below them, rebuilt whenever the chain changes (from the editor, from the engine, or
// from another thread), scrolled by the wheel and the scroll bar.

#include "ovxEditorTestSupport.h"
#include "ovxHalfwayProgramChange.h"

#include <wx/scrolbar.h>
#include <wx/weakref.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
class RackTest : public ovxEditorTest
{
protected:
    // The panels the rack shows from the top, header first, then the modules, then the slots.
    std::vector<wxWindow*> rackOrder()
    {
        std::vector<std::pair<int, wxWindow*>> placed;
        for (wxWindow* child : editor()->GetChildren())
            if (dynamic_cast<ovxModulePanel*>(child) && child->IsShown())
                placed.emplace_back(child->GetPosition().y, child);
        std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<wxWindow*> order;
        for (const auto& p : placed)
            order.push_back(p.second);
        return order;
    }
    int slotCount() const
    {
        int n = 0;
        for (int k = 0; k < OVX_EMPTY_SLOTS; ++k)
            n += editor()->emptySlot(k) != nullptr;
        return n;
    }
    // Whether the rack shows exactly the engine's chain, in order, without gaps.
    bool showsChain()
    {
        const std::vector<wxWindow*> order = rackOrder();
        const int modules = engine()->getModuleCount();
        if (order.empty() || order[0] != editor()->chainHeader())
            return false;
        if (static_cast<int>(order.size()) != 1 + modules + slotCount())
            return false;
        int y = editor()->scrollOffset();
        for (size_t i = 0; i < order.size(); ++i)
        {
            if (order[i]->GetPosition().y != y)
                return false;
            y += order[i]->GetSize().GetHeight();
        }
        for (int i = 0; i < modules; ++i)
            if (order[1 + i] != panelOf(i))
                return false;
        return true;
    }
    // Module panels among the editor's windows (shown or waiting to go).
    int modulePanels()
    {
        int n = 0;
        for (wxWindow* child : editor()->GetChildren())
            if (auto* panel = dynamic_cast<ovxModulePanel*>(child))
                n += panel->wasModulePanel() && !child->IsBeingDeleted();
        return n;
    }
    void insert(const char* name, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            engine()->insertModuleLast(stockIndex(name));
        ASSERT_TRUE(runUntil([&] { return showsChain(); }));
    }
};

// The editor's own check whether a module a panel's command names is still in the chain.
struct ChainCommands : ovxGenericGUI
{
    static bool inChain(ovxGenericGUI* editor, Sn_miscCoreAccess* core)
    {
        return (editor->*(&ChainCommands::isModuleInChain))(core);
    }
};
}  // namespace

// The host loads a program on its own thread while the editor asks how long the chain is (its
// rebuild, a file dropped on it) and whether the module a panel's command names is still in it.
// Half-way through the change the old module is leaving and the new ones are not yet in: the
// answers are those of the chain once the change is done (two noise gates, the old module gone),
// never of the half-changed one.
TEST_F(RackTest, TheChainIsAskedOnlyBetweenAProgramChangesSteps)
{
    ovxAddSlowLeavingModule(engine());
    insert("fx_noisegate", 2);
    const std::vector<unsigned char> program = ovxCurrentProgram(engine());
    ASSERT_FALSE(program.empty());
    engine()->loadEmptyPreset();
    insert(ovxSlowLeavingModule<float, 0>::s_slowName);
    Sn_miscCoreAccess* leaving = panelOf(0)->moduleCore();
    ASSERT_NE(leaving, nullptr);

    std::thread host = ovxStartHalfwayProgramChange(engine(), program);
    ASSERT_TRUE(ovxSlowLeaving::halfWay);
    const int count = engine()->getModuleCount();
    const int place = engine()->getModuleIndex(leaving);  // compared only: it may be gone
    const bool inChain = ChainCommands::inChain(editor(), leaving);
    host.join();
    EXPECT_EQ(count, 2) << "the length of a chain half-way through a program change";
    EXPECT_EQ(place, -1) << "a module half-way out of the chain was found in it";
    EXPECT_FALSE(inChain) << "a module half-way out of the chain was found in it";
    EXPECT_TRUE(runUntil([&] { return showsChain(); }));
}

TEST_F(RackTest, AnEmptyChainShowsTheHeaderAndSlotsDownToTheViewsEnd)
{
    // 8 units: a 128-pixel header and six 64-pixel slots fill the 512 pixels; the bar has nothing
    // to scroll.
    EXPECT_EQ(engine()->getModuleHeightUnits(), 8);
    ASSERT_TRUE(showsChain());
    EXPECT_EQ(editor()->chainHeader()->GetSize(), wxSize(750, 128));
    EXPECT_EQ(slotCount(), 6);
    EXPECT_EQ(editor()->contentHeight(), 512);
    EXPECT_FALSE(editor()->scrollBar()->IsEnabled());
    EXPECT_EQ(editor()->GetSize().GetHeight(), 512);
    // The first slot carries the insert button, centred on its picture.
    wxWindow* insertButton = editor()->emptySlot(0)->FindWindow(XRCID("IDS_INSERT_MODULE_LAST"));
    ASSERT_NE(insertButton, nullptr);
    const wxRect r = insertButton->GetRect();
    EXPECT_NEAR(r.x + r.width / 2, 375, 1);
    EXPECT_NEAR(r.y + r.height / 2, 32, 1);
}

TEST_F(RackTest, AChainTallerThanTheViewKeepsOneSlotAndTheBarScrollsIt)
{
    insert("test_gain", 8);
    // Header 128 + 8 panels of 64 + one slot of 64.
    EXPECT_EQ(slotCount(), 1);
    EXPECT_EQ(editor()->contentHeight(), 128 + 8 * 64 + 64);
    wxScrollBar* bar = editor()->scrollBar();
    EXPECT_TRUE(bar->IsEnabled());
    EXPECT_EQ(bar->GetThumbSize(), 512);
    EXPECT_EQ(bar->GetRange(), editor()->contentHeight());
    // Many rebuilds in a row leave one insert button.
    for (int i = 0; i < 5; ++i)
        editor()->refreshModuleConfiguration(true);
    int buttons = 0;
    for (wxWindow* w : editor()->emptySlot(0)->GetChildren())
        buttons += w->GetId() == XRCID("IDS_INSERT_MODULE_LAST");
    EXPECT_EQ(buttons, 1);
}

TEST_F(RackTest, TheRackFollowsChainEditsMadeOnAnotherThread)
{
    insert("test_gain", 3);
    std::vector<Sn_miscCoreAccess*> cores;
    for (int i = 0; i < 3; ++i)
        cores.push_back(panelOf(i)->moduleCore());
    // The engine's edits on a thread of their own: moves, an insert, a delete.
    std::thread worker([&] {
        engine()->moveModule(0, 2);
        engine()->insertModuleLast(stockIndex("test_amp"));
        engine()->deleteModule(cores[1]);
    });
    worker.join();
    ASSERT_TRUE(runUntil([&] { return showsChain() && engine()->getModuleCount() == 3; }));
    EXPECT_EQ(panelOf(0)->moduleCore(), cores[2]);
    EXPECT_EQ(panelOf(1)->moduleCore(), cores[0]);
    EXPECT_STREQ(panelOf(2)->moduleCore()->moduleName(), "test_amp");
    // The deleted module's panel is gone from the editor.
    for (wxWindow* child : editor()->GetChildren())
        if (auto* panel = dynamic_cast<ovxModulePanel*>(child))
        {
            EXPECT_TRUE(!panel->wasModulePanel() || panel->moduleCore() != nullptr);
        }
}

TEST_F(RackTest, TwoRebuildRequestsFreezeOnceAndTheRackThawsAfterTheRebuild)
{
    editor()->refreshModuleConfiguration(false);
    editor()->refreshModuleConfiguration(false);
    EXPECT_TRUE(editor()->isFrozenOnce());
    EXPECT_TRUE(editor()->IsFrozen());
    ASSERT_TRUE(runUntil([&] { return !editor()->isFrozenOnce(); }));
    EXPECT_FALSE(editor()->IsFrozen());
}

TEST_F(RackTest, TheWheelScrollsByOneUnitAndStopsAtBothEnds)
{
    insert("test_gain", 8);
    const int limit = 512 - editor()->contentHeight();
    auto wheel = [&](int rotation, wxWindow* target) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        target->GetEventHandler()->ProcessEvent(event);
    };
    wheel(120, editor());
    EXPECT_EQ(editor()->scrollOffset(), 0);
    wheel(-120, panelOf(2));   // a panel hands its wheel to the editor
    EXPECT_EQ(editor()->scrollOffset(), -64);
    EXPECT_TRUE(showsChain());
    // A touchpad's small steps add up to one notch.
    wheel(-40, editor());
    wheel(-40, editor());
    EXPECT_EQ(editor()->scrollOffset(), -64);
    wheel(-40, editor());
    EXPECT_EQ(editor()->scrollOffset(), -128);
    for (int i = 0; i < 20; ++i)
        wheel(-120, editor());
    EXPECT_EQ(editor()->scrollOffset(), limit);
    EXPECT_EQ(editor()->scrollBar()->GetThumbPosition(), -limit);
    EXPECT_TRUE(showsChain());
    // The bar's thumb dragged to position p shows the rack from -p.
    editor()->scrollBar()->SetThumbPosition(64);
    wxScrollEvent thumb(wxEVT_SCROLL_THUMBTRACK, editor()->scrollBar()->GetId(), 64, wxVERTICAL);
    thumb.SetEventObject(editor()->scrollBar());
    editor()->GetEventHandler()->ProcessEvent(thumb);
    EXPECT_EQ(editor()->scrollOffset(), -64);

    // Deleting modules while scrolled down brings the rack back to the top once it ends above
    // the view's bottom.
    wheel(-120 * 20, editor());
    while (engine()->getModuleCount() > 2)
        engine()->deleteModule(panelOf(0)->moduleCore());
    ASSERT_TRUE(runUntil([&] { return showsChain() && editor()->scrollOffset() == 0; }));
}

TEST_F(RackTest, TheModalStackDisablesThePanelsUntilItsLastEntryLeaves)
{
    insert("test_gain", 2);
    wxWindow dummy(editor(), wxID_ANY);
    editor()->storeModalWindowOnStack(&dummy);
    editor()->storeModalWindowOnStack(&dummy);
    EXPECT_TRUE(editor()->hasModalWindowOpen());
    EXPECT_FALSE(panelOf(0)->IsEnabled());
    EXPECT_FALSE(panelOf(1)->IsEnabled());
    EXPECT_FALSE(ovxGenericGUI::isForeignInputEnabled());
    editor()->removeModalWindowOnStack(&dummy);
    EXPECT_FALSE(panelOf(0)->IsEnabled());
    editor()->removeModalWindowOnStack(&dummy);
    EXPECT_TRUE(panelOf(0)->IsEnabled());
    EXPECT_TRUE(ovxGenericGUI::isForeignInputEnabled());
    // A window that is not on the stack changes nothing.
    editor()->removeModalWindowOnStack(editor());
    EXPECT_EQ(editor()->modalStackSize(), 0u);
}

TEST_F(RackTest, APanelWhoseModuleGoesWhileADialogIsOpenWaitsForTheDialog)
{
    insert("test_gain", 2);
    ovxModulePanel* first = panelOf(0);
    wxWindow dummy(editor(), wxID_ANY);
    editor()->storeModalWindowOnStack(&dummy);
    engine()->deleteModule(first->moduleCore());
    // The panel may parent the open dialog: hidden, kept.
    EXPECT_FALSE(first->IsShown());
    EXPECT_EQ(modulePanels(), 2);
    editor()->removeModalWindowOnStack(&dummy);
    ASSERT_TRUE(runUntil([&] { return modulePanels() == 1 && showsChain(); }));
}

// The host loads a program on its own thread while a dialog is open over the editor; the dialog
// closes (enabling the panels again makes one for each new module) and the host closes the editor
// before its rebuild has shown that program. Those panels go with the editor, so the engine closes
// cleanly later, and an editor opened again on the engine shows the program with panels of its own.
TEST_F(RackTest, AnEditorClosedBeforeItShowsAProgramTheHostLoadedTakesThatProgramsPanelsAlong)
{
    const struct
    {
        const char* what;
        std::vector<const char*> loaded;
    } cases[] = {{"the same module again", {"test_gain"}},
                 {"two other modules", {"fx_noisegate", "test_amp"}}};
    wxWindow* host = editor()->GetParent();
    ovxGenericGUI* open = editor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        engine()->loadEmptyPreset();
        for (const char* name : c.loaded)
            engine()->insertModuleLast(stockIndex(name));
        const std::vector<unsigned char> program = ovxCurrentProgram(engine());
        engine()->loadEmptyPreset();
        engine()->insertModuleLast(stockIndex("test_gain"));
        auto panelIn = [&](ovxGenericGUI* gui, int index) {
            return dynamic_cast<ovxModulePanel*>(engine()->getGUI(index, gui));
        };
        ASSERT_TRUE(runUntil([&] { return panelIn(open, 0) && panelIn(open, 0)->isSetUp(); }));

        wxWindow dialog(host, wxID_ANY);  // stands for the MIDI map dialog over the editor
        open->storeModalWindowOnStack(&dialog);
        std::thread hostThread([&] { engine()->setPreset(program.data(), static_cast<int>(program.size()), false); });
        hostThread.join();
        open->removeModalWindowOnStack(&dialog);
        ASSERT_EQ(engine()->getModuleCount(), static_cast<int>(c.loaded.size()));
        std::vector<wxWeakRef<ovxModulePanel>> made;
        for (int i = 0; i < engine()->getModuleCount(); ++i)
        {
            ovxModulePanel* panel = panelIn(open, i);
            ASSERT_NE(panel, nullptr) << i;
            ASSERT_FALSE(panel->isSetUp()) << "the rebuild ran before the editor's close";
            made.emplace_back(panel);
        }

        open->Destroy();  // the host closes the editor, the rebuild still pending
        open = nullptr;
        for (size_t i = 0; i < made.size(); ++i)
            ASSERT_FALSE(made[i]) << "a panel made for the closed editor outlived it: " << i;

        open = dynamic_cast<ovxGenericGUI*>(engine()->createGUI(host));
        ASSERT_NE(open, nullptr);
        ASSERT_TRUE(runUntil([&] {
            for (int i = 0; i < engine()->getModuleCount(); ++i)
            {
                ovxModulePanel* panel = panelIn(open, i);
                if (!panel || !panel->isSetUp() || panel->parentEditor() != open || !panel->moduleCore() ||
                    std::string(panel->moduleCore()->moduleName()) != c.loaded[static_cast<size_t>(i)])
                    return false;
            }
            return true;
        })) << "the editor opened again shows the loaded program";
    }
}

// A host thread inside a chain edit holds the engine lock and tells the editor about it; the
// editor's close meanwhile on the GUI thread (its destructor has the engine forget it before its
// panels and windows go) waits for that edit, so the edit never finds the editor forgotten, or
// freed, half-way, and the engine forgets it once the edit is done.
TEST_F(RackTest, TheEngineForgetsAClosingEditorOnlyBetweenEdits)
{
    ovxEditorAccess* const open = engine()->getEditor();
    ASSERT_NE(open, nullptr);
    std::atomic<bool> held{false};
    ovxEditorAccess* atStart = nullptr;
    ovxEditorAccess* atEnd = nullptr;
    std::thread hostThread([&] {
        ovxCriticalSectionLocker lock(*engine()->getEngineLock());
        atStart = engine()->getEditor();
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        atEnd = engine()->getEditor();
    });
    while (!held)
        std::this_thread::yield();
    engine()->clearEditor();  // what the closing editor's destructor does first
    hostThread.join();
    EXPECT_EQ(atStart, open);
    EXPECT_EQ(atEnd, open) << "the editor was forgotten while an edit held the engine";
    EXPECT_EQ(engine()->getEditor(), nullptr);
}

// A panel whose module goes while the panel is dragged (a program change from a pedal, a host's
// chunk) ends its drag: no overlay stays frozen above the rack, and the next drag works.
TEST_F(RackTest, APanelThatGoesWhileItIsDraggedTakesItsOverlayAlong)
{
    auto overlays = [&] {
        int n = 0;
        for (wxWindow* child : editor()->GetChildren())
            n += child->GetName() == "dragOverlay" && !child->IsBeingDeleted();
        return n;
    };
    insert("test_gain", 2);
    ovxModulePanel* dragged = panelOf(0);
    mouse(dragged, wxEVT_LEFT_DOWN, 10, 20, true);
    mouse(dragged, wxEVT_MOTION, 10, 40, true);
    ASSERT_TRUE(dragged->isDragging());
    ASSERT_EQ(overlays(), 1);
    engine()->deleteModule(dragged->moduleCore());
    ASSERT_TRUE(runUntil([&] { return modulePanels() == 1 && showsChain(); }));
    flush();
    EXPECT_EQ(overlays(), 0) << "the drag's overlay outlived its panel";

    ovxModulePanel* other = panelOf(0);
    mouse(other, wxEVT_LEFT_DOWN, 10, 20, true);
    mouse(other, wxEVT_MOTION, 10, 40, true);
    EXPECT_EQ(overlays(), 1);
    mouse(other, wxEVT_LEFT_UP, 10, 40);
    EXPECT_EQ(overlays(), 0);
}

namespace
{
class DefaultCabinetTest : public RackTest
{
protected:
    std::string options() const override { return "unit_height = 8\r\nauto select cabs = true\r\n"; }
};
}  // namespace

TEST_F(DefaultCabinetTest, ANewAmpGetsTheDefaultCabinetAfterItUnlessTheChainHasOne)
{
    addCabinetToStock();
    engine()->insertModuleLast(stockIndex("test_amp"));
    ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 2 && showsChain(); }));
    EXPECT_STREQ(panelOf(1)->moduleCore()->moduleName(), "convolver");
    auto* cabinet = dynamic_cast<ovxEditorTestCabinet<float, 0>*>(panelOf(1)->moduleCore());
    ASSERT_NE(cabinet, nullptr);
    EXPECT_EQ(cabinet->loaded, "impulses/test_cabinet.ewav");
    // A second amp: the chain has a cabinet already.
    engine()->insertModuleLast(stockIndex("test_amp"));
    flush();
    ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 3 && showsChain(); }));
    flush();
    EXPECT_EQ(engine()->getModuleCount(), 3);
}

// A program the host loads on its own thread while the new amp's cabinet reads its file waits for
// the load: the amp and the cabinet cannot go under it.
TEST_F(DefaultCabinetTest, AProgramTheHostLoadsMeanwhileWaitsForTheDefaultCabinet)
{
    addCabinetToStock();
    unsigned char* chunk = nullptr;
    int size = 0;
    ASSERT_TRUE(engine()->getPreset(&chunk, &size));   // the empty chain
    const std::vector<unsigned char> program(chunk, chunk + size);
    delete[] chunk;
    std::thread host;
    std::atomic<bool> hostDone{false};
    bool doneWhileLoading = true;
    ovxEditorTestCabinet<float, 0>::s_whileLoading = [&] {
        if (host.joinable())
            return;
        host = std::thread([&] {
            engine()->setPreset(program.data(), static_cast<int>(program.size()), false);
            hostDone = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        doneWhileLoading = hostDone.load();
    };
    engine()->insertModuleLast(stockIndex("test_amp"));
    ASSERT_TRUE(runUntil([&] { return host.joinable(); }));
    host.join();
    ovxEditorTestCabinet<float, 0>::s_whileLoading = nullptr;
    EXPECT_FALSE(doneWhileLoading) << "the chain changed while the cabinet loaded";
    ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 0 && showsChain(); }));
}

TEST_F(RackTest, APostedCommandForAModuleThatWentMeanwhileDoesNothing)
{
    insert("test_gain", 2);
    Sn_miscCoreAccess* gone = panelOf(0)->moduleCore();
    engine()->deleteModule(gone);
    ASSERT_TRUE(runUntil([&] { return showsChain(); }));
    for (const char* name : {"IDS_DELETE_MODULE_BY_MODULECORE", "IDS_REPLACE_MODULE_BY_MODULECORE_WITH_ID",
                             "IDS_INSERT_MODULE_AFTER_BY_MODULECORE_WITH_ID", "IDS_INSERT_MODULE_BEFORE_BY_MODULECORE_WITH_ID",
                             "IDS_LOAD_DEFAULT_CABINET"})
    {
        wxCommandEvent event(wxEVT_COMMAND_MENU_SELECTED, wxXmlResource::GetXRCID(name));
        event.SetClientData(gone);
        event.SetInt(stockIndex("test_gain"));
        editor()->GetEventHandler()->ProcessEvent(event);
    }
    flush();
    EXPECT_EQ(engine()->getModuleCount(), 1);
}
