/*
 * Hands the shared panel class a background, a text key and a table tying seven labels to
 * parameter ids; the ids must match the module's enum, whose 145 and 146 get no entry here.
 */
#include "flanger_gui.h"

flanger_gui::flanger_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "flanger_background.jpg", "IDS_FLANGER_GUI",
                   {
                       {"IDS_DELAY", ovxGuiKind::Value, 140},
                       {"IDS_FEEDBACK", ovxGuiKind::Value, 142},
                       {"IDS_SPEED", ovxGuiKind::Value, 143},
                       {"IDS_DEPTH", ovxGuiKind::Value, 144},
                       {"IDS_MIX", ovxGuiKind::Value, 141},
                       {"IDS_MIX2", ovxGuiKind::Value, 203},
                       {"IDS_OUTPUT", ovxGuiKind::Value, 113},
                   })
{
}
