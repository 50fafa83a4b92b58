/*
 * Sets up the power_04 panel on the shared amp panel with two value controls, output level and
 * drive; the module has no presence to show.
 */
#include "power_04_gui.h"

power_04_gui::power_04_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
               const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "power_04_background.jpg", "IDS_POWER_04_GUI",
                   {
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                       {"IDS_DRIVE", ovxGuiKind::Value, 23},
                   },
                   wxPoint(674, 5), snd3AmpEnableRule::BaseThenReflect)
{
}
