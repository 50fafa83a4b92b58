/*
 * Builds the pedal panel by passing the base class a background picture, a text id and six value
 * controls.
 */
#include "ped_tolbek_gui.h"

// Label and parameter number form a pair; the numbers do not follow the display order, as level is
// 236, below bass at 237.
ped_tolbek_gui::ped_tolbek_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "ped_tolbek_background.jpg", "IDS_PED_TOLBEK_GUI",
                   {
                       {"IDS_GAIN", ovxGuiKind::Value, 234},
                       {"IDS_BASS", ovxGuiKind::Value, 237},
                       {"IDS_MID", ovxGuiKind::Value, 238},
                       {"IDS_TREBLE", ovxGuiKind::Value, 239},
                       {"IDS_LEVEL", ovxGuiKind::Value, 236},
                       {"IDS_MIX", ovxGuiKind::Value, 241},
                   })
{
}
