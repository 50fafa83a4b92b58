/*
 * Sets up the amp panel with two value controls, whose numbers, 23 for drive and 248 for output
 * level, must be ones that power_01::setParameter handles.
 */
#include "power_01_gui.h"

power_01_gui::power_01_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
               const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "power_01_background.jpg", "IDS_POWER_01_GUI",
                   {
                       {"IDS_DRIVE", ovxGuiKind::Value, 23},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                   },
                   wxPoint(674, 5), snd3AmpEnableRule::Base)
{
}
