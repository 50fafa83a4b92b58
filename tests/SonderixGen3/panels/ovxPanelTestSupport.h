#pragma once
// The fixture of the panel behaviour tests: an editor with a rack, modules inserted by catalogue
// name with their panels made, switched on through their panels' enable buttons.

#include "ovxEditorTestSupport.h"

#include "ovxControl.h"
#include "ovxKnob.h"
#include "ovxModuleGui.h"
#include "ovxPushButton.h"
#include "ovxTraceCapture.h"

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>


// The design of a module in a test's table of panel designs (each with its `module` name).
template <typename Design> const Design& ovxDesignOf(const std::vector<Design>& designs, const std::string& module)
{
    for (const Design& d : designs)
        if (module == d.module)
            return d;
    throw std::runtime_error("no design for " + module);
}

class ovxPanelTest : public ovxEditorTest
{
protected:
    // The whole suite runs beside us: wait generously (the conditions end the wait at once).
    static bool runUntil(const std::function<bool()>& condition, int milliseconds = 10000)
    {
        return ovxEditorTest::runUntil(condition, milliseconds);
    }
    // Appends the module to the chain and returns its panel once it is set up (null when the
    // module's panel is not a T).
    template <typename T> T* insert(const char* name) { return dynamic_cast<T*>(insertModulePanel(name)); }
    // Presses a knob at its centre, moves the cursor by dy pixels (up for a negative dy) and
    // releases; the knob's motion ticks are played here, one after each move, and after the release
    // until its inertia has died away (the suite beside us may delay the knob's own timer).
    static void turn(ovxControl* c, int dy)
    {
        auto* knob = dynamic_cast<ovxKnob*>(c);
        ASSERT_NE(knob, nullptr) << "value controls of the panels are knobs";
        auto tick = [&] {
            wxTimerEvent event(knob->motionTimer);
            knob->OnTimer(event);
        };
        const wxSize s = c->GetSize();
        const int x = s.GetWidth() / 2, y = s.GetHeight() / 2;
        mouse(c, wxEVT_LEFT_DOWN, x, y, true);
        mouse(c, wxEVT_MOTION, x, y + dy / 2, true);
        tick();
        mouse(c, wxEVT_MOTION, x, y + dy, true);
        tick();
        mouse(c, wxEVT_LEFT_UP, x, y + dy);
        for (int i = 0; i < 200 && knob->motionTimer.IsRunning(); ++i)
            tick();
        knob->motionTimer.Stop();
        flush();
    }
    void switchOn(ovxModuleGui* panel)
    {
        if (!panel->moduleCore()->isActive() && panel->enableButton())
            click(panel->enableButton());
        ASSERT_TRUE(runUntil([&] { return panel->moduleCore()->isActive(); }));
    }
    // A level meter's panel switched on and its Learn pressed, so that it learns; its Learn button.
    template <typename tPANEL> ovxPushButton* startLearning(tPANEL* panel)
    {
        ovxPushButton* learn = panel->template findControl<ovxPushButton>("IDS_LEARN");
        EXPECT_NE(learn, nullptr);
        if (!learn)
            return nullptr;
        switchOn(panel);
        click(learn);
        EXPECT_TRUE(panel->isLearning());
        return learn;
    }
};

// The panel of one module, the test's parameter (its catalogue name, and true for the mix-down
// engine), made by the editor and (unless the test says otherwise) switched on; with readers of its
// module's parameters and look-ups of its controls.
class ovxOneModulePanelTest : public ovxPanelTest, public ::testing::WithParamInterface<std::tuple<const char*, bool>>
{
public:
    static std::string caseName(const ::testing::TestParamInfo<std::tuple<const char*, bool>>& info)
    {
        return std::string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_quality" : "_realtime");
    }

protected:
    std::string options() const override
    {
        return std::string("unit_height = 8\r\nqualitymode = ") + (qualityBuild() ? "true" : "false") + "\r\n";
    }
    static std::string module() { return std::get<0>(GetParam()); }
    static bool qualityBuild() { return std::get<1>(GetParam()); }
    // Before the module is inserted (the editor is up).
    virtual void beforeInsert() {}
    virtual bool switchOnAtStart() const { return true; }

    void SetUp() override
    {
        ovxEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        beforeInsert();
        m_panel = dynamic_cast<ovxModuleGui*>(insertModulePanel(module().c_str()));
        ASSERT_NE(m_panel, nullptr) << module() << " has no panel of its own";
        m_core = m_panel->moduleCore();
        ASSERT_NE(m_core, nullptr);
        if (switchOnAtStart())
            switchOn();
        flush();
    }

    void switchOn() { ovxPanelTest::switchOn(m_panel); }
    void switchOff()
    {
        if (m_core->isActive())
            click(m_panel->enableButton());
        ASSERT_TRUE(runUntil([&] { return !m_core->isActive(); }));
        flush();
    }
    float moduleFloat(int id)
    {
        float f = 0.0f;
        EXPECT_TRUE(m_core->getFloat(id, &f)) << id;
        return f;
    }
    bool moduleBool(int id)
    {
        bool b = false;
        EXPECT_TRUE(m_core->getBool(id, &b)) << id;
        return b;
    }
    int moduleInt(int id)
    {
        int n = 0;
        EXPECT_TRUE(m_core->getInt(id, &n)) << id;
        return n;
    }
    wxWindow* window(const char* name) const { return m_panel->windowOf(name); }
    ovxControl* control(const char* name) const { return m_panel->control(name); }
    ovxPushButton* button(const char* name) const { return m_panel->button(name); }
    bool enabled(const char* name) const { return window(name) && window(name)->IsEnabled(); }
    // Sets a parameter in the module and shows it, as automation does.
    void automate(int id, float value)
    {
        ASSERT_TRUE(m_core->setFloat(id, value));
        m_core->refreshGUI();
        flush();
    }
    void automate(int id, bool value)
    {
        ASSERT_TRUE(m_core->setBool(id, value));
        m_core->refreshGUI();
        flush();
    }
    // The reports to the host the trace holds (sent or refused).
    static int reports(const ovxTraceCapture& traces)
    {
        return traces.count("Sending automation") + traces.count("not automatable");
    }

    ovxModuleGui* m_panel = nullptr;
    Sn_miscCoreAccess* m_core = nullptr;
};
