/*
 * Builds the panel entirely through its base class, which receives the background, a name id and
 * three value rows, each tying a control to a parameter id.
 */
#include "treblebooster_gui.h"

treblebooster_gui::treblebooster_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "treblebooster_background.jpg", "IDS_TREBLEBOOSTER_GUI",
                   {
                       {"IDS_GAIN", ovxGuiKind::Value, 149},
                       {"IDS_COOL1", ovxGuiKind::Value, 154},
                       {"IDS_NOISE_CONTROL", ovxGuiKind::Value, 205},
                   })
{
}
