/*
 * Hands the base panel everything it needs as data: a background picture, a title string and a
 * table in which each row ties a label's string id to the numeric id of the control it drives.
 */
#include "amp_06_gui.h"

// The gains have separate ids, 106 and 107, so both stay on the panel at once.
amp_06_gui::amp_06_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "amp_06_background.jpg", "IDS_AMP_06_GUI",
                   {
                       {"IDS_EQ_BASS", ovxGuiKind::Value, 244},
                       {"IDS_EQ_MID", ovxGuiKind::Value, 245},
                       {"IDS_EQ_TREBLE", ovxGuiKind::Value, 246},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                       {"IDS_DRIVE", ovxGuiKind::Value, 23},
                       {"IDS_GAIN1", ovxGuiKind::Value, 106},
                       {"IDS_GAIN2", ovxGuiKind::Value, 107},
                       {"IDS_TREMOLO_DEPTH", ovxGuiKind::Value, 166},
                       {"IDS_TREMOLO_SPEED", ovxGuiKind::Value, 167},
                       {"IDS_PRESENCE", ovxGuiKind::Value, 247},
                   },
                   wxPoint(650, 60), snd3AmpEnableRule::BaseThenReflect)
{
}
