#pragma once
// The fixture of the panel behaviour tests: an editor with a rack, modules inserted by catalogue
// name with their panels made, switched on through their panels' enable buttons.

#include "ovxEditorTestSupport.h"

#include "ovxControl.h"
#include "ovxKnob.h"
#include "ovxModuleGui.h"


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
};
