#pragma once
// The fixture of the panel behaviour tests: an editor with a rack, modules inserted by catalogue
// name with their panels made, switched on through their panels' enable buttons.

#include "ovxEditorTestSupport.h"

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
    void switchOn(ovxModuleGui* panel)
    {
        if (!panel->moduleCore()->isActive() && panel->enableButton())
            click(panel->enableButton());
        ASSERT_TRUE(runUntil([&] { return panel->moduleCore()->isActive(); }));
    }
};
