/*
 * Hands the shared KRQ panel a background, a resource name and a table tying each control to the
 * parameter id it edits. The class adds no behaviour of its own, so showing and editing values is
 * left to snd3KrqPanel. A wrong id here would tie a knob to another parameter.
 */
#include "amp_velkorKRQ_gui.h"

amp_velkorKRQ_gui::amp_velkorKRQ_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                     const wxPoint& position)
    : snd3KrqPanel(parent, core, engine, position, "amp_velkorKRQ_background.jpg", "IDS_AMP_VELKORKRQ_GUI",
                   {
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                       {"IDS_FIRST_GAIN", ovxGuiKind::Value, 106},
                       {"IDS_SECOND_GAIN", ovxGuiKind::Value, 107},
                       {"IDS_MASTER", ovxGuiKind::Value, 23},
                       {"IDS_NOISE_GATE", ovxGuiKind::Value, 205},
                       {"IDS_RESONANCE", ovxGuiKind::Value, 261},
                       {"IDS_PRESENCE", ovxGuiKind::Value, 247},
                       {"IDS_BASS", ovxGuiKind::Value, 244},
                       {"IDS_MID", ovxGuiKind::Value, 245},
                       {"IDS_TREBLE", ovxGuiKind::Value, 246},
                   })
{
}
