/*
 * Supplies the base panel with its background and a table of six value controls, adding no
 * behaviour here.
 */
#include "ped_qtm03_gui.h"

// Ids repeat the OVX_PARAM_QTM03 constants as literals, so change both together; the _OLD aliases
// stay out.
ped_qtm03_gui::ped_qtm03_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "ped_qtm03_background.jpg", "IDS_PED_QTM03_GUI",
                   {
                       {"IDS_GAIN", ovxGuiKind::Value, 234},
                       {"IDS_TURBO", ovxGuiKind::Value, 235},
                       {"IDS_SAG", ovxGuiKind::Value, 154},
                       {"IDS_TONE", ovxGuiKind::Value, 240},
                       {"IDS_LEVEL", ovxGuiKind::Value, 236},
                       {"IDS_MIX", ovxGuiKind::Value, 241},
                   })
{
}
