/*
 * Shows the Glowcrest amplifier's controls and disables those the playing channel does not use.
 * Construction joins the caller's value rows with four shared switch rows and hands the list to
 * the base panel. The channel is read from the module whenever a rule needs it, so the panel keeps
 * no copy that could go stale.
 */
#include "pre_velkorGlowcrest_gui.h"

namespace
{
constexpr int kClean = 4;   // true: the clean channel plays, false: the lead channel
constexpr int kBright = 19, kVolumeBoost = 20, kGainBoost = 21, kSecondGain = 107;
}   // namespace

snd3GlowcrestPanel::snd3GlowcrestPanel(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                       const wxPoint& position, const char* background, const char* xrcPanel,
                                       std::vector<ovxGuiControl> rows)
    : snd3AmpPanel(parent, core, engine, position, background, xrcPanel, withSwitches(std::move(rows)),
                   wxPoint(674, 58), snd3AmpEnableRule::BaseThenReflect)
{
}

// Static because the constructor calls it while the base class is still being built, before this
// object's members may be used.
std::vector<ovxGuiControl> snd3GlowcrestPanel::withSwitches(std::vector<ovxGuiControl> values)
{
    const ovxGuiControl switches[] = {
        // Pressed: the lead channel.
        {"IDS_CHANNEL", ovxGuiKind::Inverse, kClean, false},
        {"IDS_BRIGHT", ovxGuiKind::Switch, kBright, false},
        {"IDS_VOLUME_BOOST", ovxGuiKind::Switch, kVolumeBoost, false},
        {"IDS_GAIN_BOOST", ovxGuiKind::Switch, kGainBoost, false},
    };
    values.insert(values.end(), std::begin(switches), std::end(switches));
    return values;
}

// A failed read counts as the lead channel, so the bright switch is then refused.
bool snd3GlowcrestPanel::clean()
{
    bool on = false;
    return getParamBool(kClean, &on) && on;
}

// Rules go by parameter id, not control name. With parameter 4 true, 19 stays usable while 107, 20
// and 21 are refused; with it false, the reverse holds.
bool snd3GlowcrestPanel::isUsable(const ovxGuiControl& row)
{
    if (!ovxModuleGui::isUsable(row))
        return false;
    if (row.id == kBright)
        return clean();
    if (row.id == kSecondGain || row.id == kVolumeBoost || row.id == kGainBoost)
        return !clean();
    return true;
}

void snd3GlowcrestPanel::afterChange(const ovxGuiControl& row)
{
    // Among these rows only the channel switch alters what isUsable answers, so other edits need
    // no full refresh from here.
    if (row.id == kClean)
        OnReflectPresetOnGUI();
}

void snd3GlowcrestPanel::OnReflectPresetOnGUI()
{
    reflectWithChannelRules();
}

pre_velkorGlowcrest_gui::pre_velkorGlowcrest_gui(wxWindow* parent, Sn_miscCoreAccess* core,
                                                 Sn_miscNativeAccess* engine, const wxPoint& position)
    : snd3GlowcrestPanel(parent, core, engine, position, "pre_velkorGlowcrest_background.jpg",
                         "IDS_PRE_VELKORGLOWCREST_GUI",
                         {
                             {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                             {"IDS_FIRST_GAIN", ovxGuiKind::Value, 106},
                             {"IDS_SECOND_GAIN", ovxGuiKind::Value, kSecondGain},
                             {"IDS_BASS", ovxGuiKind::Value, 244},
                             {"IDS_MID", ovxGuiKind::Value, 245},
                             {"IDS_TREBLE", ovxGuiKind::Value, 246},
                             {"IDS_REVERB", ovxGuiKind::Value, 162},
                         })
{
}
