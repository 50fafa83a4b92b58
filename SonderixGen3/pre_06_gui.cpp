/*
 * Builds the pre_06 panel by passing the shared amp panel a background picture, a string id and
 * six value controls, each bound by number to a parameter the preamp handles, such as 106 for its
 * first gain.
 */
#include "pre_06_gui.h"

pre_06_gui::pre_06_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
             const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "pre_06_background.jpg", "IDS_PRE_06_GUI",
                   {
                       {"IDS_BASS", ovxGuiKind::Value, 244},
                       {"IDS_MID", ovxGuiKind::Value, 245},
                       {"IDS_TREBLE", ovxGuiKind::Value, 246},
                       {"IDS_GAIN1", ovxGuiKind::Value, 106},
                       {"IDS_GAIN2", ovxGuiKind::Value, 107},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 249},
                   },
                   wxPoint(674, 5), snd3AmpEnableRule::BaseThenReflect)
{
}
