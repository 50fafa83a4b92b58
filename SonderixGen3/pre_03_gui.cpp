#include "pre_03_gui.h"

pre_03_gui::pre_03_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
             const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "pre_03_background.jpg", "IDS_PRE_03_GUI",
                   {
                       {"IDS_EQ_BASS", ovxGuiKind::Value, 244},
                       {"IDS_EQ_MID", ovxGuiKind::Value, 245},
                       {"IDS_EQ_TREBLE", ovxGuiKind::Value, 246},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 249},
                       {"IDS_GAIN1", ovxGuiKind::Value, 106},
                       {"IDS_GAIN2", ovxGuiKind::Value, 107},
                       {"IDS_TREMOLO_DEPTH", ovxGuiKind::Value, 166},
                       {"IDS_TREMOLO_SPEED", ovxGuiKind::Value, 167},
                   },
                   wxPoint(634, 5), snd3AmpEnableRule::BaseThenReflect)
{
}
