#include "fx_03_gui.h"

fx_03_gui::fx_03_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "fx_03_background.jpg", "IDS_FX_03_GUI",
                   {
                       {"IDS_FROM_FREQ", ovxGuiKind::Value, 29},
                       {"IDS_TO_FREQ", ovxGuiKind::Value, 30},
                       {"IDS_RATE", ovxGuiKind::Value, 31},
                       {"IDS_FEEDBACK", ovxGuiKind::Value, 142},
                       {"IDS_DEPTH", ovxGuiKind::Value, 144},
                       {"IDS_COLORING_AMOUNT", ovxGuiKind::Value, 163},
                       {"IDS_STEREO", ovxGuiKind::Value, 145},
                       {"IDS_SINE", ovxGuiKind::Mode, 185, true, 1},
                       {"IDS_RAMP", ovxGuiKind::Mode, 185, true, 0},
                   })
{
}
