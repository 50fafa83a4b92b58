/*
 * Describes the amplifier's panel as data for snd3AmpPanel, which gets the pictures, texts and
 * controls from the constructor.
 */
#include "power_velkorGlowcrest_gui.h"

// The three numbers are the ids the module's setParameter takes, so they must stay in step with
// it.
power_velkorGlowcrest_gui::power_velkorGlowcrest_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                            const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "power_velkorGlowcrest_background.jpg", "IDS_POWER_VELKORGLOWCREST_GUI",
                   {
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                       {"IDS_RESONANCE", ovxGuiKind::Value, 261},
                       {"IDS_PRESENCE", ovxGuiKind::Value, 247},
                   },
                   wxPoint(674, 58), snd3AmpEnableRule::BaseThenReflect)
{
}
