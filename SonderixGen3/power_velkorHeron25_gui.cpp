/*
 * Describes a panel with a single control to snd3AmpPanel; its number, 248, is the output level id
 * that the module's setParameter takes.
 */
#include "power_velkorHeron25_gui.h"

power_velkorHeron25_gui::power_velkorHeron25_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                          const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "power_velkorHeron25_background.jpg", "IDS_POWER_VELKORHERON25_GUI",
                   {
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                   },
                   wxPoint(674, 58), snd3AmpEnableRule::Base)
{
}
