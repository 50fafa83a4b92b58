// A panel whose module another thread took out of the chain (a host's program change on its own
// thread) stays on screen until the editor's next poll. What its controls and its poll timer do in
// that time must not reach the engine's own parameters.

#include "ovxPanelTestSupport.h"

#include "fx_noisegate.h"
#include "fx_noisegate_gui.h"
#include "ovxControl.h"
#include "ovxLockProbe.h"
#include "ovxPopupMenu.h"
#include "ovxPushButton.h"
#include "utl_levels_gui.h"
#include "utl_tube_gui.h"
#include "vsthost_gui.h"

#include <wx/menu.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
// The noise gate as the panel's audition reaches it: at the audition's start it tells whether
// another thread could have taken the engine lock just then, and with it the gate out of the chain
// (a host's program change deletes the module under whoever reached it).
template <typename tFLOAT, int tQUALITYMODE>
class ProbedGate : public fx_noisegate<tFLOAT, tQUALITYMODE>
{
public:
    using fx_noisegate<tFLOAT, tQUALITYMODE>::fx_noisegate;
    OVX_MODULE_CREATE_FUNCTION(ProbedGate)
    void lockEngine() override
    {
        if (s_probing)
        {
            ++s_reached;
            if (ovxLockIsFreeForOthers(*this->getEngine()->getEngineLock()))
                ++s_reachedUnheld;
        }
        fx_noisegate<tFLOAT, tQUALITYMODE>::lockEngine();
    }
    static inline bool s_probing = false;
    static inline int s_reached = 0;
    static inline int s_reachedUnheld = 0;
};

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
    // The MIDI event the engine's map gives a parameter of the engine itself: (status, data 1), or
    // (-2, -2) when it has no entry.
    std::pair<int, int> engineAssignment(int parameter)
    {
        const ovxParamMap& map = *engine()->getParamMap();
        for (size_t n = 0; n < map.size(); ++n)
            if (map[n].iModuleIndex < 0 && map[n].iParameterId == parameter)
            {
                int status = -1, data1 = -1;
                engine()->getParamMapAssignment(static_cast<int>(n), &status, &data1);
                return {status, data1};
            }
        return {-2, -2};
    }
    // The control's MIDI menu opened with a right click; while it is up, `meanwhile` runs.
    static void openMidiMenu(ovxControl* c, const std::function<void()>& meanwhile)
    {
        std::vector<std::unique_ptr<wxMenu>> menus;
        ovxPopupMenu::setPresenter([&](wxWindow*, wxMenu* menu) {
            menus.emplace_back(menu);
            meanwhile();
        });
        c->midiLearnEnabled = true;
        c->midiAware = true;
        mouse(c, wxEVT_RIGHT_DOWN, 5, 5, false, true);
        ovxPopupMenu::setPresenter({});
        ASSERT_EQ(menus.size(), 1u);
    }
    // Plays a sine of 1 kHz at 0.25 through the engine for the given time at its rate, in blocks of
    // 441 frames; the RMS of the left output of the last block.
    double playTone(double seconds)
    {
        const double rate = engine()->getSampleRate();
        std::vector<float> l(441), r(441);
        double rms = 0.0;
        for (int block = 0; block < static_cast<int>(seconds * rate / 441.0) + 1; ++block)
        {
            for (std::size_t i = 0; i < 441; ++i)
                l[i] = r[i] = static_cast<float>(0.25 * std::sin(2.0 * M_PI * 1000.0 * (m_toneFrame + i) / rate));
            m_toneFrame += 441;
            float* io[2] = {l.data(), r.data()};
            engine()->processReplacing(io, io, 441);
            double sum = 0.0;
            for (float v : l)
                sum += double(v) * double(v);
            rms = std::sqrt(sum / 441.0);
        }
        return rms;
    }
    static void turnTo(ovxControl* c, float value)
    {
        c->setValue(value);
        wxScrollEvent scroll(wxEVT_SCROLL_THUMBTRACK, c->GetId(), static_cast<int>(value));
        scroll.SetEventObject(c);
        c->GetEventHandler()->ProcessEvent(scroll);
    }

private:
    long m_toneFrame = 0;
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

// The user has the master output on a MIDI controller and opens a module's control menu; the host
// changes the program while the menu is up. "Midi clear" or "Midi learn..." picked then concerns a
// module that is gone: the engine's own output level (the parameter the tube's output knob shares)
// keeps its controller, and learns no other.
TEST_F(PanelAfterItsModuleTest, MidiLearnAndClearAfterItsModuleLeftLeaveTheEnginesMapping)
{
    for (const char* item : {"IDS_OVX_CONTROL_MIDI_CLEAR", "IDS_OVX_CONTROL_MIDI_LEARN"})
    {
        SCOPED_TRACE(item);
        engine()->loadEmptyPreset();
        engine()->setParamMapEntry(-1, OVX_PARAM_ENGINE_OUTPUT_LEVEL, 0xB0, 7);
        ASSERT_EQ(engineAssignment(OVX_PARAM_ENGINE_OUTPUT_LEVEL), std::make_pair(0xB0, 7));
        auto* panel = insert<utl_tube_gui>("utl_tube");
        ASSERT_NE(panel, nullptr);
        ovxControl* output = panel->control("IDS_OUTPUT_ADJUST");
        ASSERT_NE(output, nullptr);
        openMidiMenu(output, [&] { removeOffThread(panel->moduleCore()); });
        ASSERT_EQ(panel->moduleCore(), nullptr);
        // Should a map dialog open, the next controller message would be learned.
        ModalDriver driver([&](wxDialog* dialog) {
            std::thread midi([&] { engine()->processMidiMessage(0xB0, 10, 64); });
            midi.join();
            runUntil([&] { return !dialog->IsModal(); }, 2000);
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        });
        command(panel, wxEVT_COMMAND_MENU_SELECTED, item);
        EXPECT_EQ(driver.handled, 0) << "a map dialog opened for a module that is gone";
        EXPECT_EQ(engineAssignment(OVX_PARAM_ENGINE_OUTPUT_LEVEL), std::make_pair(0xB0, 7))
            << "the engine's output level lost its controller";
        driver.Stop();
        flush();
    }
}

// The host has changed the program and a tone plays through the new chain. A gesture on a panel of a
// module that left meanwhile (a cabinet's stress knob, the speaker's, an enable button, the plug-in
// host's Load) faded the engine's whole output out and in again, for a module that is not there: the
// tone plays on as loud through the block after it.
TEST_F(PanelAfterItsModuleTest, AGestureAfterItsModuleLeftLeavesTheOutputPlaying)
{
    struct Case
    {
        const char* module;
        const char* control;   // a knob turned, a button pressed, or null for the enable button
        bool knob;
    };
    for (const Case& c : {Case{"convolver", "IDS_TYPE_A", true}, Case{"speaker_01", "IDS_TYPE_B", true},
                          Case{"utl_tube", nullptr, false}, Case{"vsthost", "IDS_LOAD", false}})
    {
        SCOPED_TRACE(c.module);
        engine()->loadEmptyPreset();
        auto* panel = insert<ovxModuleGui>(c.module);
        ASSERT_NE(panel, nullptr);
        removeOffThread(panel->moduleCore());
        ASSERT_EQ(panel->moduleCore(), nullptr);
        // Whatever fade the removal began is over.
        const double steady = playTone(1.5);
        ASSERT_NEAR(steady, 0.25 / std::sqrt(2.0), 0.01);
        ModalDriver unexpected([](wxDialog* dialog) { dialog->EndModal(wxID_CANCEL); });
        if (c.knob)
        {
            ovxControl* knob = panel->control(c.control);
            ASSERT_NE(knob, nullptr);
            turnTo(knob, knob->getValue() + 1.0f);
        }
        else if (c.control)
            command(panel, wxEVT_BUTTON, c.control);
        else
        {
            ASSERT_NE(panel->enableButton(), nullptr);
            click(panel->enableButton());
        }
        EXPECT_EQ(unexpected.handled, 0);
        unexpected.Stop();
        EXPECT_NEAR(playTone(0.0), steady, steady * 0.005) << "the output faded for a module that is gone";
        flush();
    }
}

// The host loads programs on its own thread, each with a plug-in host of its own, while the panel
// of the one before polls what the audio thread counted: the module a poll asks is there for the
// whole question (the thread sanitizer's run sees any question of a module that is being deleted).
TEST_F(PanelAfterItsModuleTest, ThePluginHostsPollMeetsProgramChangesOnAnotherThread)
{
    engine()->loadEmptyPreset();
    ASSERT_NE(insert<vsthost_gui>("vsthost"), nullptr);
    unsigned char* chunk = nullptr;
    int size = 0;
    ASSERT_TRUE(engine()->getPreset(&chunk, &size));
    const std::vector<unsigned char> program(chunk, chunk + size);
    delete[] chunk;
    std::atomic<int> changes{0};
    std::thread host([&] {
        for (int n = 0; n < 40; ++n)
        {
            engine()->setPreset(program.data(), static_cast<int>(program.size()), false);
            ++changes;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    int polled = 0;
    while (changes.load() < 40)
    {
        // Between the editor's rebuilds the panel stays; its poll ticks many times meanwhile. (The
        // chain is asked under the engine lock.)
        auto* panel = dynamic_cast<vsthost_gui*>(engine()->getGUI(0, editor()));
        if (panel && panel->isSetUp())
            for (int tick = 0; tick < 50; ++tick)
            {
                const int before = panel->pollCount();
                wxTimer poll(panel, ovxModuleGui::kPollTimerId);
                wxTimerEvent event(poll);
                panel->GetEventHandler()->ProcessEvent(event);
                polled += panel->pollCount() - before;
            }
        flush();
    }
    host.join();
    EXPECT_GT(polled, 0);
    ASSERT_TRUE(runUntil([&] { return panelOf(0) && panelOf(0)->isSetUp() && panelOf(0)->moduleCore(); }));
    flush();
}

// The user turns the noise gate's custom frequency and the panel lets them hear its band, while the
// host may load a program on its own thread at any moment. The panel reaches the gate for the
// audition under the engine lock while it still shows the gate: never at a moment when the program
// change could have deleted it first.
TEST_F(PanelAfterItsModuleTest, TheNoiseGatesAuditionReachesItsModuleOnlyUnderTheEngineLock)
{
    engine()->removeModuleFromStock("fx_noisegate");
    engine()->getModuleCoreList()->push_back(
        MODULE_CORE_INFO("fx_noisegate", OVX_CATEGORY_STOMPBOXES, THE_MODULE_ALLOCATORS(ProbedGate), true));
    auto* panel = insert<fx_noisegate_gui>("fx_noisegate");
    ASSERT_NE(panel, nullptr);
    switchOn(panel);
    ovxControl* frequency = panel->control("IDS_FREQ");
    ASSERT_NE(frequency, nullptr);
    using Probe = ProbedGate<float, 0>;
    Probe::s_reached = Probe::s_reachedUnheld = 0;
    Probe::s_probing = true;
    frequency->setValue(1000.0f);
    frequency->sendChangeEvent();
    Probe::s_probing = false;
    EXPECT_EQ(Probe::s_reached, 1) << "turning the frequency started no audition";
    EXPECT_EQ(Probe::s_reachedUnheld, 0) << "the audition reached the gate with the engine lock free for others";
    flush();
}
