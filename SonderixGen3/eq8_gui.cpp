/*
 * Hands its background image and band count to the shared band panel.
 */
#include "eq8_gui.h"

eq8_gui::eq8_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : snd3FilterBands_gui(parent, core, engine, position, "eq8_background.jpg", "IDS_EQ8_GUI", 8)
{
}
