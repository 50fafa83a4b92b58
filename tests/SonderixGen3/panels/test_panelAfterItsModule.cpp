// A panel whose module another thread took out of the chain (a host's program change on its own
// thread) stays on screen until the editor's next poll. What its controls and its poll timer do in
// that time must not reach the engine's own parameters.

#include "ovxPanelTestSupport.h"

#include "ovxControl.h"
#include "ovxPushButton.h"
#include "utl_levels_gui.h"
#include "utl_tube_gui.h"

#include <thread>

namespace
{
class PanelAfterItsModuleTest : public ovxPanelTest
{
protected:
    float engineOutputDb()
    {
        float level = -99.0f;
        EXPECT_TRUE(engine()->getFloat(28, &level));
        return level;
    }
    // The module leaves on another thread; no event of the GUI thread runs meanwhile.
    void removeOffThread(Sn_miscCoreAccess* core)
    {
        std::thread host([&] { engine()->deleteModule(core); });
        host.join();
    }
    static void turnTo(ovxControl* c, float value)
    {
        c->setValue(value);
        wxScrollEvent scroll(wxEVT_SCROLL_THUMBTRACK, c->GetId(), static_cast<int>(value));
        scroll.SetEventObject(c);
        c->GetEventHandler()->ProcessEvent(scroll);
    }
};
}   // namespace

TEST_F(PanelAfterItsModuleTest, TubeOutputKnobTurnedAfterItsModuleLeftLeavesTheEngineLevel)
{
    auto* panel = insert<utl_tube_gui>("utl_tube");
    ASSERT_NE(panel, nullptr);
    ovxControl* output = panel->control("IDS_OUTPUT_ADJUST");
    ASSERT_NE(output, nullptr);
    const float before = engineOutputDb();
    removeOffThread(panel->moduleCore());
    ASSERT_EQ(panel->moduleCore(), nullptr);
    // The drag goes on for a moment before the editor's poll takes the panel down.
    turnTo(output, 12.0f);
    EXPECT_FLOAT_EQ(engineOutputDb(), before) << "the knob of a module that left set the engine's output level";
    flush();
}

TEST_F(PanelAfterItsModuleTest, LevelLearnTickAfterItsModuleLeftLeavesTheEngineLevel)
{
    auto* panel = insert<utl_levels_gui>("utl_levels");
    ASSERT_NE(panel, nullptr);
    ovxPushButton* learn = startLearning(panel);
    ASSERT_TRUE(learn && panel->isLearning());
    // The user has the master output turned down.
    ASSERT_TRUE(engine()->setFloat(28, -10.0f));
    const float before = engineOutputDb();
    removeOffThread(panel->moduleCore());
    ASSERT_EQ(panel->moduleCore(), nullptr);
    // One learn tick before the editor's poll (the panel's timer and the editor's are independent).
    wxTimer poll(panel, ovxModuleGui::kPollTimerId);
    wxTimerEvent tick(poll);
    panel->GetEventHandler()->ProcessEvent(tick);
    EXPECT_FLOAT_EQ(engineOutputDb(), before) << "a learn tick of a module that left set the engine's output level";
    flush();
}

// The tools' model editors (the tube tool's tube, the tone-stack tool's circuit) run modally over
// their panels. Closed with the module in place, it is prepared again from the edited model; taken
// out on another thread while the editor is open, nothing of it is touched afterwards.
TEST_F(PanelAfterItsModuleTest, AToolsModelEditorRebuildsItsModuleOnlyWhileItIsThere)
{
    struct Case
    {
        const char* module;
        const char* key;
    };
    for (const Case& c : {Case{"utl_tube", "IDS_TUBE"}, Case{"utl_tonestack", "IDS_TONESTACK"}})
        for (const bool leaves : {false, true})
        {
            SCOPED_TRACE(std::string(c.module) + (leaves ? ", the module leaves" : ", the module stays"));
            ovxModuleGui* panel = insert<ovxModuleGui>(c.module);
            ASSERT_NE(panel, nullptr);
            switchOn(panel);
            Sn_miscCoreAccess* module = panel->moduleCore();
            ovxPushButton* key = panel->findControl<ovxPushButton>(c.key);
            ASSERT_NE(key, nullptr);
            ModalDriver driver([&](wxDialog* shown) {
                // Unprepared meanwhile: the panel's rebuild prepares it again.
                if (!leaves)
                    module->unprepare();
                else
                    removeOffThread(module);
                shown->EndModal(wxID_OK);
            });
            click(key);
            EXPECT_EQ(driver.handled, 1);
            if (leaves)
                EXPECT_EQ(panel->moduleCore(), nullptr);
            else
            {
                EXPECT_EQ(panel->moduleCore(), module);
                EXPECT_TRUE(module->isPrepared());
            }
            flush();
        }
}
