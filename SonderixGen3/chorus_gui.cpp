/*
 * Hands the base panel its background, a string id and a table of value controls. The numbers 140
 * to 146 must match the parameter ids in chorus.h, since they are written out here and not taken
 * from the enum.
 */
#include "chorus_gui.h"

chorus_gui::chorus_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "chorus_background.jpg", "IDS_CHORUS_GUI",
                   {
                       {"IDS_DELAY", ovxGuiKind::Value, 140},
                       {"IDS_MIX", ovxGuiKind::Value, 141},
                       {"IDS_FEEDBACK", ovxGuiKind::Value, 142},
                       {"IDS_SPEED", ovxGuiKind::Value, 143},
                       {"IDS_DEPTH", ovxGuiKind::Value, 144},
                       {"IDS_WIDTH", ovxGuiKind::Value, 145},
                       {"IDS_COLORING", ovxGuiKind::Value, 146},
                   })
{
}
