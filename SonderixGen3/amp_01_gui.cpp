/*
 * Lays out the amplifier's knobs by handing the base panel a table that pairs a caption key with
 * the id of the parameter it controls.
 */
#include "amp_01_gui.h"

// The ids have to match the ones amp_01::setParameter answers to. Tone and output level use the
// newer ids, 244 to 246 and 248, not their older aliases.
amp_01_gui::amp_01_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "amp_01_background.jpg", "IDS_AMP_01_GUI",
                   {
                       {"IDS_EQ_BASS", ovxGuiKind::Value, 244},
                       {"IDS_EQ_MID", ovxGuiKind::Value, 245},
                       {"IDS_EQ_TREBLE", ovxGuiKind::Value, 246},
                       {"IDS_GAIN1", ovxGuiKind::Value, 106},
                       {"IDS_GAIN2", ovxGuiKind::Value, 107},
                       {"IDS_GAIN3", ovxGuiKind::Value, 108},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                       {"IDS_DRIVE", ovxGuiKind::Value, 23},
                       {"IDS_BLEND1", ovxGuiKind::Value, 122},
                       {"IDS_BLEND2", ovxGuiKind::Value, 123},
                       {"IDS_BLEND3", ovxGuiKind::Value, 124},
                   },
                   wxPoint(674, 5), snd3AmpEnableRule::Base)
{
}
