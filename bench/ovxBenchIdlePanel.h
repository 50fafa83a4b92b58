#pragma once
// A module's panel that is there and does nothing: what a module sees while the editor shows it.
// The tuners analyse only while they have one, so a benchmark or a probe that runs them without a
// window gives them this. Any thread; holds nothing.

#include "ovxEditorAccess.h"

class ovxBenchIdlePanel : public ovxModulePanelAccess
{
public:
    void reflectGUI(bool) override {}
    wxWindow* getWindow() override { return nullptr; }
    void destroyPanel() override {}
    void doEnableDisableAllControls(bool) override {}
    void forgetModule() override {}
};
