/*
 * Builds the wah's panel from a table of rows, each tying a named control to a parameter id of the
 * module. The base class receives the table; the only behaviour added here is to show the amount
 * again after a mode change.
 */
#include "wah_gui.h"

#include "ovxControl.h"

namespace
{
// These two repeat OVX_PARAM_WAH_MODE and OVX_PARAM_WAH_AMOUNT of wah.h as plain numbers and must
// stay equal to them.
constexpr int kMode = 185;
constexpr int kAmount = 242;
}   // namespace

// The last number of a Choice row is the value it stands for, as in WAH_DATA: IDS_TYPE_SMART is
// mode 2, IDS_HP is filter type 2.
wah_gui::wah_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "wah_background.jpg", "IDS_WAH_GUI",
                   {
                       {"IDS_MIN_FREQ", ovxGuiKind::Value, 11},
                       {"IDS_MIN_Q", ovxGuiKind::Value, 13},
                       {"IDS_MAX_FREQ", ovxGuiKind::Value, 15},
                       {"IDS_MAX_Q", ovxGuiKind::Value, 17},
                       {"IDS_OVERTONES", ovxGuiKind::Value, 178},
                       {"IDS_TYPE_BPM", ovxGuiKind::Choice, kMode, false, 0},
                       {"IDS_TYPE_MIDI", ovxGuiKind::Choice, kMode, false, 1},
                       {"IDS_TYPE_SMART", ovxGuiKind::Choice, kMode, false, 2},
                       {"IDS_TYPE_AUTO", ovxGuiKind::Choice, kMode, false, 3},
                       {"IDS_LP", ovxGuiKind::Choice, 14, true, 0},
                       {"IDS_BP", ovxGuiKind::Choice, 14, true, 1},
                       {"IDS_HP", ovxGuiKind::Choice, 14, true, 2},
                       // The amount after the mode: it is the selected mode's.
                       {"IDS_AMOUNT", ovxGuiKind::Value, kAmount},
                       {"IDS_MIX", ovxGuiKind::Value, 243},
                   })
{
}

void wah_gui::afterChange(const ovxGuiControl& row)
{
    // All four mode rows share id 185, so one test covers the group; a filter type change (id 14)
    // leaves the amount alone.
    if (row.id != kMode || row.kind != ovxGuiKind::Choice)
        return;
    if (const ovxGuiControl* amount = rowOf("IDS_AMOUNT"))
        reflectRow(*amount);
}
