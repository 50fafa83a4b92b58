/*
 * Builds the distortion panel by handing ovxModuleGui a background picture, a text id and eight
 * value controls. Their ids are written as numbers and have to match the OVX_PARAM_QTM01
 * constants, or a knob would address another setting.
 */
#include "ped_qtm01_gui.h"

ped_qtm01_gui::ped_qtm01_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "ped_qtm01_background.jpg", "IDS_PED_QTM01_GUI",
                   {
                       {"IDS_GAIN", ovxGuiKind::Value, 234},
                       {"IDS_BASS", ovxGuiKind::Value, 237},
                       {"IDS_MID", ovxGuiKind::Value, 238},
                       {"IDS_TREBLE", ovxGuiKind::Value, 239},
                       {"IDS_MUFFLER", ovxGuiKind::Value, 153},
                       {"IDS_COOL1", ovxGuiKind::Value, 154},
                       {"IDS_LEVEL", ovxGuiKind::Value, 236},
                       {"IDS_MIX", ovxGuiKind::Value, 241},
                   })
{
}
