/*
 * Describes the panel as a table handed to snd3AmpPanel: a background picture, a title key and
 * five rows that tie a label key to the parameter id its control stands for, with gain on id 0.
 */
#include "pre_01_gui.h"

pre_01_gui::pre_01_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
             const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "pre_01_background.jpg", "IDS_PRE_01_GUI",
                   {
                       {"IDS_EQ_BASS", ovxGuiKind::Value, 244},
                       {"IDS_EQ_MID", ovxGuiKind::Value, 245},
                       {"IDS_EQ_TREBLE", ovxGuiKind::Value, 246},
                       {"IDS_GAIN", ovxGuiKind::Value, 0},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 249},
                   },
                   wxPoint(674, 5), snd3AmpEnableRule::Base)
{
}
