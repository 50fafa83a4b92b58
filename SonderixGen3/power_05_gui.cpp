/*
 * Sets up the power_05 panel on the shared amp panel; the control named IDS_MASTER moves parameter
 * 23, which the module stores and applies as its drive.
 */
#include "power_05_gui.h"

power_05_gui::power_05_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
               const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "power_05_background.jpg", "IDS_POWER_05_GUI",
                   {
                       {"IDS_PRESENCE", ovxGuiKind::Value, 199},
                       {"IDS_MASTER", ovxGuiKind::Value, 23},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                   },
                   wxPoint(674, 5), snd3AmpEnableRule::BaseThenReflect)
{
}
