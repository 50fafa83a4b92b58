/*
 * Describes the panel's three value controls to snd3AmpPanel. The numbers are parameter ids: 248,
 * 261 and 247 are the output level, resonance and presence that the module's setParameter takes,
 * so both sides must agree.
 */
#include "power_velkorTorrent_gui.h"

power_velkorTorrent_gui::power_velkorTorrent_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                          const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "power_velkorTorrent_background.jpg", "IDS_POWER_VELKORTORRENT_GUI",
                   {
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                       {"IDS_RESONANCE", ovxGuiKind::Value, 261},
                       {"IDS_PRESENCE", ovxGuiKind::Value, 247},
                   },
                   wxPoint(674, 58), snd3AmpEnableRule::BaseThenReflect)
{
}
