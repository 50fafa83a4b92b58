/*
 * Sets up the reverb's panel from five value rows and ties three buttons to the filter editor.
 */
#include "reverb_2_gui.h"

#include "TweakModuleGenfilter.h"

// The ids must match the core's: reverb_2 handles 144 and 168 itself and passes the others to its
// base class.
reverb_2_gui::reverb_2_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                           const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "reverb_2_background.jpg", "IDS_REVERB_2_GUI",
                   {
                       {"IDS_LENGTH", ovxGuiKind::Value, 24},
                       {"IDS_WET", ovxGuiKind::Value, 162},
                       {"IDS_PREDELAY", ovxGuiKind::Value, 140},
                       {"IDS_MODULATION", ovxGuiKind::Value, 144},
                       {"IDS_DAMPING", ovxGuiKind::Value, 168},
                   })
{
}

// The label callback counts from 0, so n = 0 gives "Character 1".
void reverb_2_gui::adaptFace()
{
    // The editor works on the module's record itself: nothing to write or show afterwards.
    TweakModuleGenfilter::bindPanelButtons(this, {"IDS_CHAR1", "IDS_CHAR2", "IDS_CHAR3"},
                                           [](int n) { return wxString::Format("Character %d", n + 1); });
}
