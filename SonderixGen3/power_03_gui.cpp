/*
 * Sets up the power_03 panel by giving the shared amp panel its picture and three value controls,
 * each tied to the module parameter id it moves.
 */
#include "power_03_gui.h"

power_03_gui::power_03_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
               const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "power_03_background.jpg", "IDS_POWER_03_GUI",
                   {
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                       {"IDS_DRIVE", ovxGuiKind::Value, 23},
                       {"IDS_PRESENCE", ovxGuiKind::Value, 247},
                   },
                   wxPoint(614, 5), snd3AmpEnableRule::BaseThenReflect)
{
}
