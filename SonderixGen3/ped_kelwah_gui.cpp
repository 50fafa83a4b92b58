/*
 * Builds the wah's panel by handing ovxModuleGui a background picture, a text id and three value
 * controls bound to parameter ids 242, 179 and 208.
 */
#include "ped_kelwah_gui.h"

ped_kelwah_gui::ped_kelwah_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "ped_kelwah_background.jpg", "IDS_PED_KELWAH_GUI",
                   {
                       {"IDS_POT_POSITION", ovxGuiKind::Value, 242},
                       {"IDS_CURVE", ovxGuiKind::Value, 179},
                       {"IDS_SATURATION", ovxGuiKind::Value, 208},
                   })
{
}
