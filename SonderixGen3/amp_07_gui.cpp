/*
 * Shows the playing channel's knobs and the five voicing buttons from a table given to the base
 * panel, and adds one rule of its own. Whether the modern voicing is on is asked of the module
 * each time and not remembered, so enabling and logging follow its current state.
 */
#include "amp_07_gui.h"

#include "ovxTrace.h"

namespace
{
constexpr const char* kSource = "SonderixGen3/amp_07_gui";
constexpr int kPresence = 247;
constexpr int kModern = 182;
}   // namespace

amp_07_gui::amp_07_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                       const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "amp_07_background.jpg", "IDS_AMP_07_GUI",
                   {
                       {"IDS_EQ_BASS", ovxGuiKind::Value, 244},
                       {"IDS_EQ_MID", ovxGuiKind::Value, 245},
                       {"IDS_EQ_TREBLE", ovxGuiKind::Value, 246},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                       {"IDS_DRIVE", ovxGuiKind::Value, 23},
                       {"IDS_GAIN1", ovxGuiKind::Value, 106},
                       {"IDS_PRESENCE", ovxGuiKind::Value, kPresence},
                       {"IDS_OR_NORM", ovxGuiKind::Select, 180},
                       {"IDS_OR_CLN", ovxGuiKind::Select, 181},
                       {"IDS_OR_MOD", ovxGuiKind::Select, kModern},
                       {"IDS_RED_NORM", ovxGuiKind::Select, 183},
                       {"IDS_RED_VINT", ovxGuiKind::Select, 198},
                   },
                   wxPoint(674, 63), snd3AmpEnableRule::ReflectOnly)
{
}

bool amp_07_gui::modern()
{
    // A query that fails counts as not modern, which leaves the presence knob to the base rule
    // alone.
    bool on = false;
    return getParamBool(kModern, &on) && on;
}

bool amp_07_gui::isUsable(const ovxGuiControl& row)
{
    // The base rule is still required; the modern voicing can only take the presence knob away,
    // never enable a control.
    return ovxModuleGui::isUsable(row) && (row.id != kPresence || !modern());
}

void amp_07_gui::OnReflectPresetOnGUI()
{
    reflectWithChannelRules();
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Is Modern: %s", modern() ? "Yes" : "No");
}
