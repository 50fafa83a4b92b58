/*
 * Hands snd3AmpPanel a table in which each row ties a string id to a control kind and a parameter
 * id. Those numbers must stay the ids noted beside the fields of Amp03PresetBlock; 247, the
 * presence, has no counterpart in amp_04.
 */
#include "amp_03_gui.h"

amp_03_gui::amp_03_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "amp_03_background.jpg", "IDS_AMP_03_GUI",
                   {
                       {"IDS_EQ_BASS", ovxGuiKind::Value, 244},
                       {"IDS_EQ_MID", ovxGuiKind::Value, 245},
                       {"IDS_EQ_TREBLE", ovxGuiKind::Value, 246},
                       {"IDS_GAIN1", ovxGuiKind::Value, 106},
                       {"IDS_PRESENCE", ovxGuiKind::Value, 247},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                       {"IDS_DRIVE", ovxGuiKind::Value, 23},
                       {"IDS_CLEANSWITCH", ovxGuiKind::Position, 4, true, 0},
                   },
                   wxPoint(674, 5), snd3AmpEnableRule::Base)
{
}
