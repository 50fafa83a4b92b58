/*
 * Builds the pre_08 panel by passing the shared amp panel a background picture, a string id and
 * six value controls, each bound by number to a parameter; 247 is one of the two ids the preamp
 * accepts for presence.
 */
#include "pre_08_gui.h"

pre_08_gui::pre_08_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
             const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "pre_08_background.jpg", "IDS_PRE_08_GUI",
                   {
                       {"IDS_EQ_BASS", ovxGuiKind::Value, 244},
                       {"IDS_EQ_MID", ovxGuiKind::Value, 245},
                       {"IDS_EQ_TREBLE", ovxGuiKind::Value, 246},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 249},
                       {"IDS_GAIN1", ovxGuiKind::Value, 106},
                       {"IDS_PRESENCE", ovxGuiKind::Value, 247},
                   },
                   wxPoint(674, 5), snd3AmpEnableRule::Base)
{
}
