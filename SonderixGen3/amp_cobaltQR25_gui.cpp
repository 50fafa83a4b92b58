/*
 * Describes the amplifier's panel as a table that ties each control to a parameter id of the
 * module, and leaves drawing and value traffic to the base panel. The ids have to match the
 * constants of amp_cobaltQR25.
 */
#include "amp_cobaltQR25_gui.h"

amp_cobaltQR25_gui::amp_cobaltQR25_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                       const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "amp_cobaltQR25_background.jpg", "IDS_AMP_COBALT_QR25_GUI",
                   {
                       // The clean channel plays at the switch's second position.
                       {"IDS_CHANNEL", ovxGuiKind::Position, 4, true, 1},
                       {"IDS_GAIN1", ovxGuiKind::Value, 106},
                       {"IDS_MASTER1", ovxGuiKind::Value, 23},
                       {"IDS_BASS1", ovxGuiKind::Value, 244},
                       {"IDS_TREBLE1", ovxGuiKind::Value, 246},
                       {"IDS_MID1", ovxGuiKind::Value, 245},
                       {"IDS_GAIN2", ovxGuiKind::Value, 107},
                       {"IDS_MASTER2", ovxGuiKind::Value, 250},
                       {"IDS_BASS2", ovxGuiKind::Value, 263},
                       {"IDS_TREBLE2", ovxGuiKind::Value, 265},
                       {"IDS_MID2", ovxGuiKind::Value, 264},
                   },
                   wxPoint(674, 57), snd3AmpEnableRule::BaseThenReflect)
{
    // Called in the body, once the base has been built from the table, so the switch and its rule
    // already exist.
    reflectAfterSwitches();
}
