/*
 * Ties five skin controls to the stereo delay's parameters and leaves the rest to the base panel;
 * the ids are plain numbers that must stay equal to the enum in stereo_delay.
 */
#include "stereo_delay_gui.h"

stereo_delay_gui::stereo_delay_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                   const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "stereo_delay_background.jpg", "IDS_STEREO_DELAY_GUI",
                   {
                       {"IDS_DELAY_LEFT", ovxGuiKind::Value, 140},
                       {"IDS_DELAY_RIGHT", ovxGuiKind::Value, 232},
                       {"IDS_LEVEL_LEFT", ovxGuiKind::Value, 129},
                       {"IDS_LEVEL_RIGHT", ovxGuiKind::Value, 130},
                       {"IDS_AMBIANCE", ovxGuiKind::Switch, 19},
                   })
{
}
