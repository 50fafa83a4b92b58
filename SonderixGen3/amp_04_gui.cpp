/*
 * Describes the panel as a table that snd3AmpPanel turns into controls, each row binding a string
 * id to a parameter id. Every id must be one amp_04's setParameter accepts: 244 to 246 go to the
 * tone stack, 4 to the clean switch.
 */
#include "amp_04_gui.h"

amp_04_gui::amp_04_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "amp_04_background.jpg", "IDS_AMP_04_GUI",
                   {
                       {"IDS_EQ_BASS", ovxGuiKind::Value, 244},
                       {"IDS_EQ_MID", ovxGuiKind::Value, 245},
                       {"IDS_EQ_TREBLE", ovxGuiKind::Value, 246},
                       {"IDS_GAIN1", ovxGuiKind::Value, 106},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                       {"IDS_DRIVE", ovxGuiKind::Value, 23},
                       {"IDS_CLEANSWITCH", ovxGuiKind::Position, 4, true, 0},
                   },
                   wxPoint(674, 11), snd3AmpEnableRule::Base)
{
}
