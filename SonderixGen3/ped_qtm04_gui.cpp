/*
 * Passes a background and five value controls to the base panel, which gets no further code here.
 */
#include "ped_qtm04_gui.h"

// Keep these literals equal to the OVX_PARAM_QTM04 constants: the pedal's setParameter returns
// false for other ids.
ped_qtm04_gui::ped_qtm04_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "ped_qtm04_background.jpg", "IDS_PED_QTM04_GUI",
                   {
                       {"IDS_PRE_GAIN", ovxGuiKind::Value, 234},
                       {"IDS_POST_GAIN", ovxGuiKind::Value, 235},
                       {"IDS_LEVEL", ovxGuiKind::Value, 236},
                       {"IDS_MIX", ovxGuiKind::Value, 241},
                       {"IDS_FEEDBACK", ovxGuiKind::Value, 233},
                   })
{
}
