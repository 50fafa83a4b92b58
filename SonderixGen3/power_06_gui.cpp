/*
 * Sets up the power_06 panel on the shared amp panel with three value controls, using the plain
 * Base enable rule where the power_05 panel uses BaseThenReflect.
 */
#include "power_06_gui.h"

power_06_gui::power_06_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
               const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "power_06_background.jpg", "IDS_POWER_06_GUI",
                   {
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                       {"IDS_DRIVE", ovxGuiKind::Value, 23},
                       {"IDS_PRESENCE", ovxGuiKind::Value, 199},
                   },
                   wxPoint(674, 5), snd3AmpEnableRule::Base)
{
}
