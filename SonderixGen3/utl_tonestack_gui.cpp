#include "utl_tonestack_gui.h"

#include "utl_tonestack.h"

utl_tonestack_gui::utl_tonestack_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                     const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "utl_tonestack_background.jpg", "IDS_UTL_TONESTACK_GUI",
                   {
                       {"IDS_BASS", ovxGuiKind::Value, OVX_PARAM_TONESTACK_BASS},
                       {"IDS_MID", ovxGuiKind::Value, OVX_PARAM_TONESTACK_MIDDLE},
                       {"IDS_TREBLE", ovxGuiKind::Value, OVX_PARAM_TONESTACK_TREBLE},
                   })
{
}
