/*
 * Builds the octave pedal's panel from a table alone: each row ties a control's name to a
 * parameter id that fx_octapus handles, and ovxModuleGui is left to do the rest.
 */
#include "fx_octapus_gui.h"

fx_octapus_gui::fx_octapus_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                               const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "fx_octapus_background.jpg", "IDS_FX_OCTAPUS_GUI",
                   {
                       // Reflected in this order: the direct level first.
                       {"IDS_DB_ORIGINAL", ovxGuiKind::Value, 40},
                       {"IDS_DB1", ovxGuiKind::Value, 38},
                       {"IDS_FREQ", ovxGuiKind::Value, 11},
                       {"IDS_Q", ovxGuiKind::Value, 13},
                   })
{
}
