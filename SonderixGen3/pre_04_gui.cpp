/*
 * Describes the panel as a table handed to snd3AmpPanel. Four rows are plain values; the deep
 * switch on id 19 is a Position row and so carries two more fields than the others.
 */
#include "pre_04_gui.h"

pre_04_gui::pre_04_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
             const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "pre_04_background.jpg", "IDS_PRE_04_GUI",
                   {
                       {"IDS_EQ_BASS", ovxGuiKind::Value, 244},
                       {"IDS_EQ_TREBLE", ovxGuiKind::Value, 246},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 249},
                       {"IDS_GAIN1", ovxGuiKind::Value, 106},
                       {"IDS_DEEPSWITCH", ovxGuiKind::Position, 19, true, 0},
                   },
                   wxPoint(674, 5), snd3AmpEnableRule::BaseThenReflect)
{
}
