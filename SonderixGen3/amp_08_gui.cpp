/*
 * Builds the amplifier's panel from a table of control names and parameter ids, and disables the
 * controls that the playing channel has no use for. The rule sits in isUsable;
 * OnReflectPresetOnGUI applies it to the three channel-bound rows, and afterChange runs that pass
 * again when the channel switch moves.
 */
#include "amp_08_gui.h"

#include "ovxControl.h"

namespace
{
constexpr int kChannel = 4;
constexpr int kDeep = 19;
constexpr int kBright = 20;
constexpr int kMid = 245;
}   // namespace

amp_08_gui::amp_08_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                       const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "amp_08_background.jpg", "IDS_AMP_08_GUI",
                   {
                       {"IDS_EQ_BASS", ovxGuiKind::Value, 244},
                       {"IDS_EQ_MID", ovxGuiKind::Value, kMid},
                       {"IDS_EQ_TREBLE", ovxGuiKind::Value, 246},
                       {"IDS_GAIN1", ovxGuiKind::Value, 106},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                       {"IDS_DRIVE", ovxGuiKind::Value, 23},
                       {"IDS_CHANNELSWITCH", ovxGuiKind::Position, kChannel, true, 0},
                       {"IDS_DEEPSWITCH", ovxGuiKind::Position, kDeep, true, 0},
                       {"IDS_BRIGHTSWITCH", ovxGuiKind::Position, kBright, true, 0},
                   },
                   wxPoint(674, 52), snd3AmpEnableRule::BaseThenReflect)
{
}

bool amp_08_gui::guitarChannel()
{
    bool on = false;
    // A failed read counts as the bass channel: deep then stays usable while bright and mid do
    // not.
    return getParamBool(kChannel, &on) && on;
}

bool amp_08_gui::isUsable(const ovxGuiControl& row)
{
    // The channel can only narrow the base class's answer, never widen it.
    if (!ovxModuleGui::isUsable(row))
        return false;
    if (row.id == kDeep)
        return !guitarChannel();
    if (row.id == kBright || row.id == kMid)
        return guitarChannel();
    return true;
}

void amp_08_gui::afterChange(const ovxGuiControl& row)
{
    if (row.id == kChannel)
        OnReflectPresetOnGUI();
}

void amp_08_gui::OnReflectPresetOnGUI()
{
    ovxModuleGui::OnReflectPresetOnGUI();
    // This panel's switches stand at exactly 0 (on) or 1.
    showPositionsExactly();
    // This has to follow the base pass, so that these rows end in the channel's state; with the
    // module inactive all three are disabled.
    const bool active = moduleActive();
    for (const char* name : {"IDS_DEEPSWITCH", "IDS_BRIGHTSWITCH", "IDS_EQ_MID"})
        if (const ovxGuiControl* row = rowOf(name))
            enableRow(name, active && isUsable(*row));
}
