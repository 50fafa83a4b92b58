/*
 * Builds amp_09's panel by handing snd3AmpPanel a background picture and a table of nine value
 * controls, each tied to a parameter id.
 */
#include "amp_09_gui.h"

// The ids are bare numbers that must match amp_09's constants: 106, 107 and 108 are the Normal,
// Tremolo and Brilliant volumes.
amp_09_gui::amp_09_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "amp_09_background.jpg", "IDS_AMP_09_GUI",
                   {
                       {"IDS_BASS", ovxGuiKind::Value, 244},
                       {"IDS_TREBLE", ovxGuiKind::Value, 246},
                       {"IDS_TONECUT", ovxGuiKind::Value, 247},
                       {"IDS_TREMOLO_SPEED", ovxGuiKind::Value, 167},
                       {"IDS_TREMOLO_DEPTH", ovxGuiKind::Value, 166},
                       {"IDS_GAIN1", ovxGuiKind::Value, 106},
                       {"IDS_GAIN2", ovxGuiKind::Value, 107},
                       {"IDS_GAIN3", ovxGuiKind::Value, 108},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                   },
                   wxPoint(674, 55), snd3AmpEnableRule::BaseThenReflect)
{
}
