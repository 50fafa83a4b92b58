/*
 * Builds amp_10's panel by giving snd3AmpPanel a background picture and a table of eight value
 * controls with their parameter ids.
 */
#include "amp_10_gui.h"

// The ids must match those amp_10 accepts. It treats 199 and 247 alike for presence, and 28 and
// 248 alike for output level.
amp_10_gui::amp_10_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "amp_10_background.jpg", "IDS_AMP_10_GUI",
                   {
                       {"IDS_BASS", ovxGuiKind::Value, 1},
                       {"IDS_MID", ovxGuiKind::Value, 2},
                       {"IDS_TREBLE", ovxGuiKind::Value, 3},
                       {"IDS_GAIN1", ovxGuiKind::Value, 106},
                       {"IDS_GAIN2", ovxGuiKind::Value, 107},
                       {"IDS_PRESENCE", ovxGuiKind::Value, 199},
                       {"IDS_MASTER", ovxGuiKind::Value, 23},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                   },
                   wxPoint(674, 57), snd3AmpEnableRule::BaseThenReflect)
{
}
