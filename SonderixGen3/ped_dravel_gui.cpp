/*
 * Ties each panel control to a parameter id of the overdrive module. Bass and mid use ids 237 and
 * 238, whose 0..10 scale the module converts to decibels; the base class gets the whole table at
 * construction.
 */
#include "ped_dravel_gui.h"

ped_dravel_gui::ped_dravel_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "ped_dravel_background.jpg", "IDS_PED_DRAVEL_GUI",
                   {
                       {"IDS_DRIVE", ovxGuiKind::Value, 234},
                       {"IDS_TONE", ovxGuiKind::Value, 240},
                       {"IDS_VOLUME", ovxGuiKind::Value, 236},
                       {"IDS_GERMANIUM", ovxGuiKind::Switch, 60, false},
                       {"IDS_BASS", ovxGuiKind::Value, 237},
                       {"IDS_MID", ovxGuiKind::Value, 238},
                       {"IDS_MIX", ovxGuiKind::Value, 241},
                   })
{
}
