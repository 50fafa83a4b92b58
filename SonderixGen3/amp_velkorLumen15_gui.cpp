/*
 * Hands the shared panel base its background picture, a table of value controls with their
 * parameter ids, a point and an enable rule.
 */
#include "amp_velkorLumen15_gui.h"

// The numbers repeat the kId constants of amp_velkorLumen15, so an id changed there must change
// here too.
amp_velkorLumen15_gui::amp_velkorLumen15_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                             const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "amp_velkorLumen15_background.jpg", "IDS_AMP_VELKORLUMEN15_GUI",
                   {
                       {"IDS_GAIN", ovxGuiKind::Value, 0},
                       {"IDS_VOLUME", ovxGuiKind::Value, 23},
                       {"IDS_BASS", ovxGuiKind::Value, 244},
                       {"IDS_MID", ovxGuiKind::Value, 245},
                       {"IDS_TREBLE", ovxGuiKind::Value, 246},
                       {"IDS_REVERB", ovxGuiKind::Value, 162},
                   },
                   wxPoint(674, 58), snd3AmpEnableRule::BaseThenReflect)
{
}
