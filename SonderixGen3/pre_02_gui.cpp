/*
 * Describes the panel as a table handed to snd3AmpPanel, with no event code of its own. Each id
 * must be one that pre_02's setParameter accepts: 106 and 107 are the gains, 249 the level.
 */
#include "pre_02_gui.h"

pre_02_gui::pre_02_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
             const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "pre_02_background.jpg", "IDS_PRE_02_GUI",
                   {
                       {"IDS_EQ_BASS", ovxGuiKind::Value, 244},
                       {"IDS_EQ_MID", ovxGuiKind::Value, 245},
                       {"IDS_EQ_TREBLE", ovxGuiKind::Value, 246},
                       {"IDS_GAIN1", ovxGuiKind::Value, 106},
                       {"IDS_GAIN2", ovxGuiKind::Value, 107},
                       {"IDS_VOLUME", ovxGuiKind::Value, 249},
                   },
                   wxPoint(674, 5), snd3AmpEnableRule::Base)
{
}
