/*
 * Ties the panel's controls to the module's parameters through a table and shows the preset again
 * after an enable change.
 */
#include "vibrato_gui.h"

// The ids repeat the enum in vibrato.h and must change with it. Both mode buttons share 185: tube
// stands for 1, digital for 0.
vibrato_gui::vibrato_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "vibrato_background.jpg", "IDS_VIBRATO_GUI",
                   {
                       {"IDS_SPEED", ovxGuiKind::Value, 143},
                       {"IDS_DEPTH", ovxGuiKind::Value, 144},
                       {"IDS_DELAY", ovxGuiKind::Value, 189},
                       {"IDS_TUBE", ovxGuiKind::Mode, 185, false, 1},
                       {"IDS_DIGITAL", ovxGuiKind::Mode, 185, false, 0},
                   })
{
}

void vibrato_gui::doEnableDisableAllControls()
{
    ovxModuleGui::doEnableDisableAllControls();
    // (A panel whose module has gone shows nothing new.)
    if (moduleCore())
        OnReflectPresetOnGUI();
}
