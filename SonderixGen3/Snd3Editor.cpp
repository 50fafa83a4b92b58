#include "Snd3Editor.h"

#include "Snd3GUI.h"
#include "autoParamMidiMap.h"
#include "chainHeaderPanel.h"
#include "ovxFileSelector.h"
#include "ovxModulePanelRegistry.h"

#include "ovxEditorAccess.h"

#include <wx/settings.h>

void snd3RegisterModulePanels()
{
    // Module GUIs register here: ovxRegisterModulePanel<treblebooster_gui>("treblebooster");
}

void snd3RegisterEditor(const snd3EditorHost& host)
{
    ovxDisplayMetrics metrics;
    metrics.screenHeight = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
    metrics.scrollBarWidth = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X);
    if (metrics.screenHeight > 0)
        ovxSetDisplayMetrics(metrics);

    chainHeaderPanel::setDeviceButtonsShown(host.standalone);
    ovxInstallFileSelector();
    ovxInstallMidiMapDialog();
    ovxInstallModulePanels();
    snd3RegisterModulePanels();
    ovxSetEditorFactory([](Sn_miscNativeAccess* engine, wxWindow* parent) -> ovxEditorAccess* {
        auto* editor = new SnGUI(engine, parent);
        editor->createPanelAndDropTarget();
        return editor;
    });
}
