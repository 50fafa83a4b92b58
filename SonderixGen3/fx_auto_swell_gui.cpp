/*
 * Ties the auto swell's four controls to parameters 160, 112, 159 and 161, which must match the
 * ids in fx_auto_swell, as its setParameter refuses any other.
 */
#include "fx_auto_swell_gui.h"

fx_auto_swell_gui::fx_auto_swell_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                     const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "fx_auto_swell_background.jpg", "IDS_FX_AUTO_SWELL_GUI",
                   {
                       {"IDS_SENS", ovxGuiKind::Value, 160},
                       {"IDS_ATTACK", ovxGuiKind::Value, 112},
                       {"IDS_DELAY", ovxGuiKind::Value, 159},
                       {"IDS_MODULATION", ovxGuiKind::Value, 161},
                   })
{
}
