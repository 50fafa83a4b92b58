/*
 * Ties six value controls to the reverb module's parameter ids and lets adaptFace connect three
 * buttons to the filter editor, so the character filters are edited without going through this
 * table.
 */
#include "fx_02_gui.h"

#include "TweakModuleGenfilter.h"

fx_02_gui::fx_02_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "fx_02_background.jpg", "IDS_FX_02_GUI",
                   {
                       {"IDS_LENGTH", ovxGuiKind::Value, 24},
                       {"IDS_WET", ovxGuiKind::Value, 162},
                       {"IDS_PREDELAY", ovxGuiKind::Value, 140},
                       {"IDS_ECHO_MS", ovxGuiKind::Value, 70},
                       {"IDS_ECHO_FEEDBACK", ovxGuiKind::Value, 142},
                       {"IDS_ECHO_AMOUNT", ovxGuiKind::Value, 72},
                   })
{
}

// The button index n starts at 0, so the captions run from "Character 1" to "Character 3".
void fx_02_gui::adaptFace()
{
    // The editor works on the module's record itself: nothing to write or show afterwards.
    TweakModuleGenfilter::bindPanelButtons(this, {"IDS_CHAR1", "IDS_CHAR2", "IDS_CHAR3"},
                                           [](int n) { return wxString::Format("Character %d", n + 1); });
}
