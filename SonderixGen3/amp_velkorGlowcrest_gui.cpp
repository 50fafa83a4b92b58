/*
 * Describes the panel as a table of nine value controls, each tied to one parameter id, and leaves
 * all behaviour to the base panel.
 */
#include "amp_velkorGlowcrest_gui.h"

// The ids have to match those the amplifier's setParameter accepts. Its switch ids 4, 19, 20 and
// 21 have no row in this table.
amp_velkorGlowcrest_gui::amp_velkorGlowcrest_gui(wxWindow* parent, Sn_miscCoreAccess* core,
                                                 Sn_miscNativeAccess* engine, const wxPoint& position)
    : snd3GlowcrestPanel(parent, core, engine, position, "amp_velkorGlowcrest_background.jpg",
                         "IDS_AMP_VELKORGLOWCREST_GUI",
                         {
                             {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                             {"IDS_FIRST_GAIN", ovxGuiKind::Value, 106},
                             {"IDS_SECOND_GAIN", ovxGuiKind::Value, 107},
                             {"IDS_RESONANCE", ovxGuiKind::Value, 261},
                             {"IDS_PRESENCE", ovxGuiKind::Value, 247},
                             {"IDS_REVERB", ovxGuiKind::Value, 162},
                             {"IDS_BASS", ovxGuiKind::Value, 244},
                             {"IDS_MID", ovxGuiKind::Value, 245},
                             {"IDS_TREBLE", ovxGuiKind::Value, 246},
                         })
{
}
