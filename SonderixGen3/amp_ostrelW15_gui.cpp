/*
 * Gives the inherited Ostrel panel, its controls and switch handling unchanged, another background
 * picture and XRC panel name.
 */
#include "amp_ostrelW15_gui.h"

amp_ostrelW15_gui::amp_ostrelW15_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                     const wxPoint& position)
    : amp_ostrelPK12_gui(parent, core, engine, position, "amp_ostrelW15_background.jpg", "IDS_AMP_OSTREL_W15_GUI")
{
}
