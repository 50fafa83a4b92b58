// The module panel: its button group by feature mask, the on/off and mono/stereo state, the output
// level knob, reflection of the module (also asked for on another thread), the face menu, dragging
// a panel to move or delete its module, and the chain commands through the module chooser.

#include "ovxEditorTestSupport.h"

#include "chooseModuleDialog.h"
#include "ovxFilmStripControl.h"
#include "ovxLockProbe.h"

#include <wx/button.h>
#include <wx/menu.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A panel with a chosen feature mask and group position, on the plain module face.
class MaskPanel : public ovxModulePanel
{
public:
    MaskPanel(wxWindow* editor, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, unsigned mask, wxPoint at)
        : ovxModulePanel(editor, core, engine, wxPoint(0, 0)), m_mask(mask), m_at(at)
    {
    }
    unsigned getButtonGroupFeatures() override { return m_mask; }
    wxString getBackgroundName() override { return "module_background.jpg"; }
    wxPoint getButtonGroupPosition() override { return m_at; }

private:
    unsigned m_mask;
    wxPoint m_at;
};

class PanelTest : public ovxEditorTest
{
protected:
    void insert(const char* name, int times = 1)
    {
        const int before = engine()->getModuleCount();
        for (int i = 0; i < times; ++i)
            engine()->insertModuleLast(stockIndex(name));
        // A merge module brings its two splitters.
        ASSERT_TRUE(runUntil([&] {
            const int last = engine()->getModuleCount() - 1;
            return last >= before + times - 1 && panelOf(last) && panelOf(last)->isSetUp();
        }));
        flush();
    }
    std::vector<std::string> chainNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < engine()->getModuleCount(); ++i)
            names.push_back(panelOf(i)->moduleCore()->moduleName());
        return names;
    }
    // Presses a panel's margin at y, moves to the editor row ty (editor coordinates, x in the
    // panel's coordinates) and releases there.
    void drag(ovxModulePanel* panel, int x, int ty)
    {
        mouse(panel, wxEVT_LEFT_DOWN, 10, 20, true);
        ASSERT_TRUE(panel->isDragging());
        const int y = ty - panel->GetPosition().y;
        mouse(panel, wxEVT_MOTION, x, y, true);
        mouse(panel, wxEVT_LEFT_UP, x, y);
        EXPECT_FALSE(panel->isDragging());
    }
};
}  // namespace

TEST_F(PanelTest, TheButtonGroupHoldsTheWidgetsOfItsMaskInAGridOf18PixelCells)
{
    insert("test_gain");
    Sn_miscCoreAccess* core = panelOf(0)->moduleCore();
    struct Case
    {
        unsigned mask;
        std::vector<std::pair<const char*, wxPoint>> cells;   // relative to the group position
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        // 191: every widget but normalize input; the product's editor shows modules' boards, so the
        // tweak button is there.
        {191,
         {{"IDS_ENABLE_MODULE", {0, 0}},
          {"IDS_PER_MODULE_OUTPUT_ADJUST", {18, 0}},
          {"IDS_TWEAK", {0, 18}},
          {"IDS_BUTTON_MONO_STEREO", {0, 36}},
          {"IDS_LOAD_PRESET", {18, 18}},
          {"IDS_SAVE_PRESET", {18, 36}}},
         {"IDS_NORMALIZE_INPUT"}},
        {43, {{"IDS_ENABLE_MODULE", {0, 0}}, {"IDS_LOAD_PRESET", {18, 18}}, {"IDS_SAVE_PRESET", {18, 36}}},
         {"IDS_PER_MODULE_OUTPUT_ADJUST", "IDS_BUTTON_MONO_STEREO"}},
        {40, {{"IDS_ENABLE_MODULE", {0, 0}}}, {"IDS_LOAD_PRESET", "IDS_SAVE_PRESET"}},
        // Normalize input and the output knob share the first cell of the second column.
        {0xC0, {{"IDS_NORMALIZE_INPUT", {18, 0}}, {"IDS_PER_MODULE_OUTPUT_ADJUST", {18, 0}}}, {"IDS_ENABLE_MODULE"}},
    };
    for (const Case& c : cases)
    {
        auto* panel = new MaskPanel(editor(), core, engine(), c.mask, wxPoint(614, 5));
        ASSERT_TRUE(panel->setUpPanel());
        for (const auto& cell : c.cells)
        {
            wxWindow* w = panel->FindWindow(XRCID(cell.first));
            ASSERT_NE(w, nullptr) << c.mask << " " << cell.first;
            EXPECT_EQ(w->GetPosition(), wxPoint(614, 5) + cell.second) << c.mask << " " << cell.first;
        }
        for (const char* name : c.absent)
            EXPECT_EQ(panel->FindWindow(XRCID(name)), nullptr) << c.mask << " " << name;
        // The panel's module forgets this extra panel when it goes; the rack's own panel stays.
        panel->forgetModule();
        panel->Destroy();
    }
    // A panel without a module has no group at all.
    auto* slotLike = new MaskPanel(editor(), nullptr, engine(), 191, wxPoint(674, 5));
    slotLike->setUpPanel();
    EXPECT_EQ(slotLike->FindWindow(XRCID("IDS_ENABLE_MODULE")), nullptr);
    slotLike->Destroy();
}

TEST_F(PanelTest, TheEnableButtonSwitchesTheModuleAndGreysEveryOtherControl)
{
    insert("test_gain");
    ovxModulePanel* panel = panelOf(0);
    Sn_miscCoreAccess* core = panel->moduleCore();
    ASSERT_TRUE(core->isActive());
    ASSERT_TRUE(panel->enableButton()->isOn());
    click(panel->enableButton());
    EXPECT_FALSE(core->isActive());
    EXPECT_EQ(panel->lastTouchedParameter(), 114);
    for (wxWindow* child : panel->GetChildren())
        EXPECT_EQ(child->IsEnabled(), child == panel->enableButton());
    click(panel->enableButton());
    EXPECT_TRUE(core->isActive());
    for (wxWindow* child : panel->GetChildren())
        EXPECT_TRUE(child->IsEnabled());
}

TEST_F(PanelTest, MonoAndStereoFollowTheButtonAndTheMenuButNotOnRoutingModules)
{
    insert("test_gain");
    ovxModulePanel* panel = panelOf(0);
    Sn_miscCoreAccess* core = panel->moduleCore();
    ASSERT_EQ(core->getChannelMode(), 2);
    EXPECT_TRUE(panel->monoStereoButton()->isOn());
    click(panel->monoStereoButton());
    EXPECT_EQ(core->getChannelMode(), 1);
    EXPECT_FALSE(panel->monoStereoButton()->isOn());
    command(panel, wxEVT_COMMAND_MENU_SELECTED, "IDS_FORCE_STEREO");
    EXPECT_EQ(core->getChannelMode(), 2);
    EXPECT_TRUE(panel->monoStereoButton()->isOn());

    insert("utl_splitter_merge");
    ovxModulePanel* merge = panelOf(3);
    const int mode = merge->moduleCore()->getChannelMode();
    command(merge, wxEVT_COMMAND_MENU_SELECTED, mode == 1 ? "IDS_FORCE_STEREO" : "IDS_FORCE_MONO");
    EXPECT_EQ(merge->moduleCore()->getChannelMode(), mode);
}

TEST_F(PanelTest, TheOutputKnobWritesTheLevelInWholeDecibelsWhileIntegerLocked)
{
    insert("test_gain");
    ovxModulePanel* panel = panelOf(0);
    ovxFilmStripControl* knob = panel->outputAdjustKnob();
    ASSERT_NE(knob, nullptr);
    knob->integerLocked = true;
    const struct
    {
        float set;
        float expected;
    } cases[] = {{3.7f, 3.0f}, {-0.2f, -1.0f}, {-14.5f, -15.0f}, {15.0f, 15.0f}};
    for (const auto& c : cases)
    {
        knob->setValue(c.set);
        knob->sendChangeEvent();
        float level = 99.0f;
        panel->moduleCore()->getFloat(275, &level);
        EXPECT_FLOAT_EQ(level, c.expected) << c.set;
        EXPECT_EQ(panel->lastTouchedParameter(), 275);
    }
}

TEST_F(PanelTest, AModuleChangedOnAnotherThreadShowsOnItsPanelAfterThePoll)
{
    insert("test_gain");
    ovxModulePanel* panel = panelOf(0);
    Sn_miscCoreAccess* core = panel->moduleCore();
    std::thread worker([&] {
        core->setFloat(275, 6.0f);
        core->setEnabledRaw(false);
        core->refreshGUI();   // any thread: only marks the panel
    });
    worker.join();
    ASSERT_TRUE(runUntil([&] { return !panel->enableButton()->isOn(); }));
    EXPECT_FLOAT_EQ(panel->outputAdjustKnob()->getValue(), 6.0f);
}

TEST_F(PanelTest, ARightPressOnTheFaceOpensTheMenuAndOnAMarginStartsADrag)
{
    insert("test_gain", 2);
    insert("utl_splitter_merge");
    ovxModulePanel* panel = panelOf(0);
    std::vector<std::unique_ptr<wxMenu>> menus;
    ovxPopupMenu::setPresenter([&](wxWindow*, wxMenu* menu) { menus.emplace_back(menu); });
    for (int x : {32, 718})
    {
        mouse(panel, wxEVT_RIGHT_DOWN, x, 20, false, true);
        EXPECT_FALSE(panel->isDragging()) << x;
    }
    ASSERT_EQ(menus.size(), 2u);
    wxMenu* menu = menus[0].get();
    EXPECT_TRUE(menu->IsChecked(XRCID("IDS_FORCE_STEREO")));
    EXPECT_FALSE(menu->IsChecked(XRCID("IDS_FORCE_MONO")));
    EXPECT_TRUE(menu->IsEnabled(XRCID("IDS_LOAD_PRESET")));
    EXPECT_TRUE(menu->IsEnabled(XRCID("IDS_TWEAK")));    // the product's editor shows modules' boards

    mouse(panel, wxEVT_RIGHT_DOWN, 31, 20, false, true);
    EXPECT_TRUE(panel->isDragging());
    mouse(panel, wxEVT_RIGHT_UP, 31, 20);
    EXPECT_FALSE(panel->isDragging());
    mouse(panel, wxEVT_LEFT_DOWN, 719, 20, true);
    EXPECT_TRUE(panel->isDragging());
    mouse(panel, wxEVT_LEFT_UP, 719, 20);

    // A splitter has no margins: anywhere is its face, and its menu keeps mono and stereo off.
    ovxModulePanel* splitter = panelOf(2);
    mouse(splitter, wxEVT_RIGHT_DOWN, 5, 10, false, true);
    EXPECT_FALSE(splitter->isDragging());
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_FALSE(menus[2]->IsEnabled(XRCID("IDS_FORCE_MONO")));
    EXPECT_FALSE(menus[2]->IsEnabled(XRCID("IDS_FORCE_STEREO")));
}

TEST_F(PanelTest, DraggingAPanelMovesItsModuleWhereTheRuleSays)
{
    insert("test_gain", 3);   // g0 g1 g2
    Sn_miscCoreAccess* g0 = panelOf(0)->moduleCore();
    Sn_miscCoreAccess* g2 = panelOf(2)->moduleCore();
    // Down onto another module: after it. Up: before it.
    drag(panelOf(0), 10, panelOf(1)->GetPosition().y + 20);
    ASSERT_TRUE(runUntil([&] { return panelOf(1)->moduleCore() == g0; }));
    drag(panelOf(2), 10, panelOf(0)->GetPosition().y + 20);
    ASSERT_TRUE(runUntil([&] { return panelOf(0)->moduleCore() == g2; }));
    // Onto itself: nothing. Onto the header: to the front. Onto an empty slot: to the end.
    const std::vector<std::string> before = chainNames();
    ovxModulePanel* middle = panelOf(1);
    Sn_miscCoreAccess* middleCore = middle->moduleCore();
    drag(middle, 10, middle->GetPosition().y + 30);
    flush();
    EXPECT_EQ(panelOf(1)->moduleCore(), middleCore);
    drag(panelOf(2), 10, 20);
    ASSERT_TRUE(runUntil([&] { return panelOf(0)->moduleCore() != g2; }));
    Sn_miscCoreAccess* first = panelOf(0)->moduleCore();
    drag(panelOf(0), 10, editor()->emptySlot(0)->GetPosition().y + 20);
    ASSERT_TRUE(runUntil([&] { return panelOf(2)->moduleCore() == first; }));
}

TEST_F(PanelTest, DraggingAPanelOffTheRackDeletesItsModule)
{
    insert("test_gain", 2);
    ovxModulePanel* panel = panelOf(0);
    const int y = panelOf(1)->GetPosition().y + 20 - panel->GetPosition().y;
    // Ten pixels beyond the right edge is still a move.
    mouse(panel, wxEVT_LEFT_DOWN, 10, 20, true);
    mouse(panel, wxEVT_MOTION, panel->GetSize().GetWidth() + 10, y, true);
    mouse(panel, wxEVT_LEFT_UP, panel->GetSize().GetWidth() + 10, y);
    flush();
    EXPECT_EQ(engine()->getModuleCount(), 2);
    // Eleven pixels beyond it, the release deletes the module through the editor.
    panel = panelOf(0);
    mouse(panel, wxEVT_LEFT_DOWN, 10, 20, true);
    mouse(panel, wxEVT_MOTION, panel->GetSize().GetWidth() + 11, y, true);
    mouse(panel, wxEVT_LEFT_UP, panel->GetSize().GetWidth() + 11, y);
    ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 1; }));
}

// A drag held still while the chain changes under it: the panel or slot under the pointer goes
// (another thread deletes that module; the chain grows past the view and the slot is no longer
// needed). Nothing is under the pointer then, so the release moves nothing, and the rack shows
// the chain as it is now.
TEST_F(PanelTest, AReleaseOverAPanelThatWentMeanwhileMovesNothing)
{
    struct Case
    {
        const char* what;
        int modules;
        std::function<wxWindow*()> target;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"a module deleted", 3, [&]() -> wxWindow* { return panelOf(2); },
         [&] {
             Sn_miscCoreAccess* gone = panelOf(2)->moduleCore();
             std::thread([&] { engine()->deleteModule(gone); }).join();
             ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 2; }));
             insert("test_amp", 3);   // new panels where the old one was
         }},
        {"an empty slot the longer chain no longer needs", 1, [&]() -> wxWindow* { return editor()->emptySlot(3); },
         [&] {
             insert("test_amp", 6);
             ASSERT_EQ(editor()->emptySlot(3), nullptr);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        engine()->loadEmptyPreset();
        ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 0; }));
        insert("test_gain", c.modules);
        ovxModulePanel* dragged = panelOf(0);
        Sn_miscCoreAccess* draggedCore = dragged->moduleCore();
        wxWindow* target = c.target();
        ASSERT_NE(target, nullptr);
        const int y = target->GetPosition().y + 20 - dragged->GetPosition().y;
        mouse(dragged, wxEVT_LEFT_DOWN, 10, 20, true);
        mouse(dragged, wxEVT_MOTION, 10, y, true);
        c.change();
        flush();
        const std::vector<std::string> before = chainNames();
        mouse(dragged, wxEVT_LEFT_UP, 10, y);
        EXPECT_FALSE(dragged->isDragging());
        flush();
        EXPECT_EQ(chainNames(), before);
        EXPECT_EQ(engine()->getModuleIndex(draggedCore), 0);
    }
}

TEST_F(PanelTest, ModulesDroppedOnSplittersLandInsideTheBranch)
{
    insert("test_gain", 2);            // g0 g1
    insert("utl_splitter_merge");      // g0 g1 A B M
    Sn_miscCoreAccess* merge = panelOf(4)->moduleCore();
    engine()->insertModuleBefore(merge, stockIndex("test_amp"));   // g0 g1 A B amp M
    ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 6 && panelOf(5)->isSetUp(); }));
    flush();
    const std::vector<std::string> before = chainNames();
    // Module 4 onto the branch-B splitter at 3: the index becomes 4, nothing moves.
    drag(panelOf(4), 10, panelOf(3)->GetPosition().y + 10);
    flush();
    EXPECT_EQ(chainNames(), before);
    // Module 0 onto the branch-A splitter at 2: right after it, first in branch A.
    drag(panelOf(0), 10, panelOf(2)->GetPosition().y + 10);
    ASSERT_TRUE(runUntil([&] { return chainNames() != before; }));
    EXPECT_EQ(chainNames(),
              (std::vector<std::string>{"test_gain", "utl_splitter_a", "test_gain", "utl_splitter_b", "test_amp",
                                        "utl_splitter_merge"}));
}

TEST_F(PanelTest, InsertReplaceAndDeleteGoThroughTheChooserAndTheEditor)
{
    insert("test_gain", 2);
    Sn_miscCoreAccess* second = panelOf(1)->moduleCore();
    {
        auto driver = chooseInNextChooser(stockIndex("test_amp"));
        command(panelOf(1), wxEVT_COMMAND_MENU_SELECTED, "IDS_INSERT_MODULE_BEFORE");
        EXPECT_EQ(driver->handled, 1);
    }
    ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 3; }));
    EXPECT_EQ(chainNames(), (std::vector<std::string>{"test_gain", "test_amp", "test_gain"}));
    {
        auto driver = chooseInNextChooser(stockIndex("test_amp"));
        command(panelOf(2), wxEVT_COMMAND_MENU_SELECTED, "IDS_REPLACE_MODULE");
    }
    ASSERT_TRUE(runUntil([&] { return chainNames().back() == "test_amp" && panelOf(2)->isSetUp(); }));
    EXPECT_EQ(engine()->getModuleIndex(second), -1);
    {
        auto driver = chooseInNextChooser(stockIndex("test_gain"));
        command(panelOf(0), wxEVT_COMMAND_MENU_SELECTED, "IDS_INSERT_MODULE_AFTER");
    }
    ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 4; }));
    EXPECT_EQ(chainNames(), (std::vector<std::string>{"test_gain", "test_gain", "test_amp", "test_amp"}));
    command(panelOf(3), wxEVT_COMMAND_MENU_SELECTED, "IDS_DELETE_MODULE");
    ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 3; }));
    // The insert button of the first empty slot appends.
    {
        auto driver = chooseInNextChooser(stockIndex("test_gain"));
        click(editor()->emptySlot(0)->FindWindow(XRCID("IDS_INSERT_MODULE_LAST")));
        EXPECT_EQ(driver->handled, 1);
    }
    ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 4; }));
    // A chooser closed without a choice changes nothing.
    {
        ModalDriver closer([](wxDialog* dialog) { dialog->EndModal(wxID_CANCEL); });
        command(panelOf(0), wxEVT_COMMAND_MENU_SELECTED, "IDS_REPLACE_MODULE");
    }
    flush();
    EXPECT_EQ(engine()->getModuleCount(), 4);
    // Delete all, chosen on any module, reaches the header, which empties the chain.
    command(panelOf(2), wxEVT_COMMAND_MENU_SELECTED, "IDS_DELETE_ALL_MODULES");
    ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 0; }));
}

TEST_F(PanelTest, InsertingOpensTheChooserOnTheCategoryUsedLastAndReplacingOnTheModulesOwn)
{
    insert("test_gain");
    const struct
    {
        const char* command;
        int shown;
    } cases[] = {{"IDS_INSERT_MODULE_AFTER", OVX_CATEGORY_TOOLS},
                 {"IDS_INSERT_MODULE_BEFORE", OVX_CATEGORY_TOOLS},
                 {"IDS_REPLACE_MODULE", engine()->getStockModuleCategory("test_gain")}};
    for (const auto& c : cases)
    {
        chooseModuleDialog::setSelectedCategory(OVX_CATEGORY_TOOLS);
        int shown = -2;
        ModalDriver look([&](wxDialog* dialog) {
            shown = chooseModuleDialog::selectedCategory();
            dialog->EndModal(wxID_CANCEL);
        });
        command(panelOf(0), wxEVT_COMMAND_MENU_SELECTED, c.command);
        EXPECT_EQ(look.handled, 1) << c.command;
        EXPECT_EQ(shown, c.shown) << c.command;
    }
}

TEST_F(PanelTest, TheChooserOffersNoSecondSplitSection)
{
    insert("utl_splitter_merge");
    std::vector<int> shown;
    ModalDriver look([&](wxDialog* dialog) {
        auto* chooser = as<chooseModuleDialog>(dialog);
        chooser->selectCategory(OVX_CATEGORY_TOOLS);
        shown = chooser->shownModules();
        dialog->EndModal(wxID_CANCEL);
    });
    command(panelOf(0), wxEVT_COMMAND_MENU_SELECTED, "IDS_INSERT_MODULE_AFTER");
    EXPECT_EQ(look.handled, 1);
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), stockIndex("utl_splitter_merge")) == shown.end());
}

// ---- the module asked under the engine lock --------------------------------------------------------

namespace
{
// A module that tells, while probing, at which of the editor's questions (its name, its routing, its
// channel mode, its developer switch) another thread could have taken the engine lock, and with it
// the module out of the chain: a host's program change, which deletes the module under the caller.
template <typename tFLOAT, int tQUALITYMODE>
class ProbedModule : public ovxEditorTestModule<tFLOAT, tQUALITYMODE>
{
    using Base = ovxEditorTestModule<tFLOAT, tQUALITYMODE>;

public:
    using Base::Base;
    OVX_MODULE_CREATE_FUNCTION(ProbedModule)
    static inline const char* const s_probedName = "test_probed";
    const char* moduleName() override
    {
        probe("name");
        return s_probedName;
    }
    int routingKind() override
    {
        probe("routing");
        return 0;
    }
    int getChannelMode() override
    {
        probe("channel mode");
        return Base::getChannelMode();
    }
    std::atomic<bool>& debugSwitch() override
    {
        probe("debug switch");
        return Base::debugSwitch();
    }

    static inline bool s_probing = false;
    static inline int s_asked = 0;
    static inline std::vector<std::string> s_open;

private:
    void probe(const char* what)
    {
        if (!s_probing)
            return;
        ++s_asked;
        if (ovxLockIsFreeForOthers(*this->getEngine()->getEngineLock()))
            s_open.push_back(what);
    }
};
using Probed = ProbedModule<float, 0>;

class ProbedPanelTest : public PanelTest
{
protected:
    std::string options() const override { return PanelTest::options() + "debugbuttons = true\r\n"; }
    void SetUp() override
    {
        PanelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        engine()->getModuleCoreList()->push_back(MODULE_CORE_INFO(Probed::s_probedName, OVX_CATEGORY_EFFECTS,
                                                                  THE_MODULE_ALLOCATORS(ProbedModule), true));
    }
    void TearDown() override
    {
        Probed::s_probing = false;
        PanelTest::TearDown();
    }
    // Runs the gesture with the probe on: the questions it asked the module, each under the lock.
    void expectAskedUnderTheLock(const char* what, const std::function<void()>& gesture)
    {
        SCOPED_TRACE(what);
        Probed::s_asked = 0;
        Probed::s_open.clear();
        Probed::s_probing = true;
        gesture();
        Probed::s_probing = false;
        EXPECT_GT(Probed::s_asked, 0) << "the gesture asked the module nothing";
        std::string open;
        for (const std::string& question : Probed::s_open)
            open += question + "; ";
        EXPECT_TRUE(Probed::s_open.empty()) << "asked with the engine lock free for others: " << open;
        flush();
    }
};
}  // namespace

// Every question a panel asks its module on the GUI thread is asked under the engine lock, while the
// panel still shows the module; a program change on another thread takes it out only in between.
TEST_F(ProbedPanelTest, APanelAsksItsModuleOnlyUnderTheEngineLock)
{
    Probed::s_probing = true;
    Probed::s_asked = 0;
    Probed::s_open.clear();
    insert(Probed::s_probedName, 2);
    Probed::s_probing = false;
    EXPECT_TRUE(Probed::s_open.empty()) << "the panel's set-up asked " << (Probed::s_open.empty() ? "" : Probed::s_open[0]);
    ovxModulePanel* panel = panelOf(0);
    ASSERT_NE(panel->debugToggle(), nullptr);

    std::vector<std::unique_ptr<wxMenu>> menus;
    ovxPopupMenu::setPresenter([&](wxWindow*, wxMenu* menu) { menus.emplace_back(menu); });
    expectAskedUnderTheLock("the face menu", [&] { mouse(panel, wxEVT_RIGHT_DOWN, 100, 20, false, true); });
    ASSERT_EQ(menus.size(), 1u);
    expectAskedUnderTheLock("the pointer over a margin", [&] { mouse(panel, wxEVT_MOTION, 10, 20); });
    auto cancelled = [&](const char* xrcName, wxEventType type) {
        ModalDriver cancel([](wxDialog* dialog) { dialog->EndModal(wxID_CANCEL); });
        command(panel, type, xrcName);
        EXPECT_EQ(cancel.handled, 1) << xrcName;
    };
    expectAskedUnderTheLock("Load", [&] { cancelled("IDS_LOAD_PRESET", wxEVT_COMMAND_BUTTON_CLICKED); });
    expectAskedUnderTheLock("Save", [&] { cancelled("IDS_SAVE_PRESET", wxEVT_COMMAND_BUTTON_CLICKED); });
    expectAskedUnderTheLock("Replace", [&] { cancelled("IDS_REPLACE_MODULE", wxEVT_COMMAND_MENU_SELECTED); });
    expectAskedUnderTheLock("a file dropped on the panel",
                            [&] { EXPECT_FALSE(panel->OnFileDroppedOnPanel(installation() + "/none.other")); });
    expectAskedUnderTheLock("a file dropped on the editor",
                            [&] { editor()->handleDroppedFile(installation() + "/none.test_probed"); });
    expectAskedUnderTheLock("a drag onto the other panel", [&] { drag(panel, 10, panelOf(1)->GetPosition().y + 20); });
}
