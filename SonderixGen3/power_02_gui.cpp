/*
 * Sets up the amp panel with two value controls and a switch; parameter 121 reaches power_02 as a
 * bool, while drive and output level arrive as floats.
 */
#include "power_02_gui.h"

power_02_gui::power_02_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
               const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "power_02_background.jpg", "IDS_POWER_02_GUI",
                   {
                       {"IDS_DRIVE", ovxGuiKind::Value, 23},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                       {"IDS_CLEAN", ovxGuiKind::Switch, 121},
                   },
                   wxPoint(674, 5), snd3AmpEnableRule::Base)
{
}
