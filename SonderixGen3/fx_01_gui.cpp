/*
 * Passes 3 to the shared filter panel, matching the module's bands.
 */
#include "fx_01_gui.h"

fx_01_gui::fx_01_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : snd3FilterBands_gui(parent, core, engine, position, "fx_01_background.jpg", "IDS_FX_01_GUI", 3)
{
}
