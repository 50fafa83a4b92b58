#pragma once
// How a module gets its panel: each module GUI is registered under its module's catalogue name;
// the engine asks for a module's panel through the factory installed here. A module without a
// registered panel gets the plain module panel (its name, description and the button group), so
// every module of the chain shows in the rack.
//
//   ovxRegisterModulePanel<treblebooster_gui>("treblebooster");

#include "ovxModulePanel.h"

#include <functional>

using ovxPanelCreator = std::function<ovxModulePanel*(wxWindow* editor, Sn_miscCoreAccess* core,
                                                      Sn_miscNativeAccess* engine, const wxPoint& position)>;

void ovxRegisterModulePanel(const wxString& moduleName, ovxPanelCreator creator);
template <typename tPANEL> void ovxRegisterModulePanel(const wxString& moduleName)
{
    ovxRegisterModulePanel(moduleName, [](wxWindow* editor, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                          const wxPoint& position) -> ovxModulePanel* {
        return new tPANEL(editor, core, engine, position);
    });
}
bool ovxHasModulePanel(const wxString& moduleName);

// The panel of a module (registered, or the plain one) as a child of the editor; null without an
// editor parent.
ovxModulePanel* ovxCreateModulePanel(Sn_miscCoreAccess* core, wxWindow* parent, int x, int y);

// Installs the factory the engine's modules use, with the splitter panels registered. GUI thread.
void ovxInstallModulePanels();

// The panel of a module that has no panel of its own: a plain face with the module's display name
// and description, and the standard button group.
class ovxPlainModulePanel : public ovxModulePanel
{
public:
    using ovxModulePanel::ovxModulePanel;
    wxString getBackgroundName() override { return "module_background.jpg"; }
    bool OnCreatePanelAndControls() override;
};
