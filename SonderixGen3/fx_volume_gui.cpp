/*
 * Builds a panel by handing the base class a background image, a string id and a table that ties
 * each control to a module parameter.
 */
#include "fx_volume_gui.h"

// The number in each entry is the parameter id the control stands for, so rows may be reordered
// freely but an id must stay with its label.
fx_volume_gui::fx_volume_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "fx_volume_background.jpg", "IDS_FX_VOLUME_GUI",
                   {
                       // The voices' ids are not neighbours: lows 144 and 163, highs 165 and 164.
                       {"IDS_DEPTH1", ovxGuiKind::Value, 144},
                       {"IDS_COLORING_AMOUNT1", ovxGuiKind::Value, 163},
                       {"IDS_DEPTH2", ovxGuiKind::Value, 165},
                       {"IDS_COLORING_AMOUNT2", ovxGuiKind::Value, 164},
                       {"IDS_ENHANCER_FREQ", ovxGuiKind::Value, 127},
                       {"IDS_ENHANCER_DELAY", ovxGuiKind::Value, 128},
                       {"IDS_MIX", ovxGuiKind::Value, 141},
                       {"IDS_REVERB_LENGTH", ovxGuiKind::Value, 24},
                       {"IDS_REVERB_AMOUNT", ovxGuiKind::Value, 162},
                   })
{
}
