/*
 * Describes a two-channel amp's panel as a table of control rows and keeps its lights and switches
 * in step with the channel parameter. A change to a row that is not a Value makes afterChange run
 * OnReflectPresetOnGUI, which shows the panel again and picks the light pictures. Both that method
 * and isUsable ask rhythm() which channel plays.
 */
#include "pre_velkorTorrent_gui.h"

#include "ovxStaticBitmap.h"

pre_velkorTorrent_gui::pre_velkorTorrent_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                             const wxPoint& position)
    : pre_velkorTorrent_gui(parent, core, engine, position, "pre_velkorTorrent_background.jpg",
                            "IDS_PRE_VELKORTORRENT_GUI", twoChannelRows({}))
{
}

pre_velkorTorrent_gui::pre_velkorTorrent_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                             const wxPoint& position, const char* background, const char* xrcPanel,
                                             std::vector<ovxGuiControl> rows)
    : snd3AmpPanel(parent, core, engine, position, background, xrcPanel, std::move(rows), wxPoint(674, 58),
                   snd3AmpEnableRule::BaseThenReflect)
{
}

// The order is fixed: eight values, then moreTone, then six switches and lights. An empty moreTone
// gives 14 rows; two extra rows give 16 and stand ninth and tenth.
std::vector<ovxGuiControl> pre_velkorTorrent_gui::twoChannelRows(const std::vector<ovxGuiControl>& moreTone)
{
    std::vector<ovxGuiControl> rows = {
        {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
        {"IDS_LEAD_GAIN", ovxGuiKind::Value, 106},
        {"IDS_LEAD_POST", ovxGuiKind::Value, 23},
        {"IDS_RYTHM_GAIN", ovxGuiKind::Value, 107},
        {"IDS_RYTHM_POST", ovxGuiKind::Value, 250},
        {"IDS_BASS", ovxGuiKind::Value, 244},
        {"IDS_MID", ovxGuiKind::Value, 245},
        {"IDS_TREBLE", ovxGuiKind::Value, 246},
    };
    rows.insert(rows.end(), moreTone.begin(), moreTone.end());
    const std::vector<ovxGuiControl> switches = {
        // Pressed: the full input (the parameter halves it).
        {"IDS_HIGH_INPUT", ovxGuiKind::Inverse, 4},
        // Pressed: the lead channel (the parameter chooses rhythm).
        {"IDS_LEAD_CHANNEL", ovxGuiKind::Inverse, kRhythm},
        {"IDS_BRIGHT", ovxGuiKind::Switch, kBright, false},
        {"IDS_CRUNCH", ovxGuiKind::Switch, kCrunch, false},
        {"IDS_LED_RYTHM", ovxGuiKind::Meter, kRhythm},
        {"IDS_LED_LEAD", ovxGuiKind::Meter, kRhythm},
    };
    rows.insert(rows.end(), switches.begin(), switches.end());
    return rows;
}

// A failed read counts as false, so the panel then shows the lead channel.
bool pre_velkorTorrent_gui::rhythm()
{
    bool on = false;
    return getParamBool(kRhythm, &on) && on;
}

bool pre_velkorTorrent_gui::isUsable(const ovxGuiControl& row)
{
    // The base check comes first, so the channel is read only for a row that is otherwise usable.
    if (row.id == kBright || row.id == kCrunch)
        return ovxModuleGui::isUsable(row) && rhythm();
    return ovxModuleGui::isUsable(row);
}

void pre_velkorTorrent_gui::afterChange(const ovxGuiControl& row)
{
    // Value rows change neither the lights nor what is usable, so they skip the full refresh.
    if (row.kind != ovxGuiKind::Value)
        OnReflectPresetOnGUI();
}

void pre_velkorTorrent_gui::showLight(const char* xrcName, const char* file)
{
    auto* light = dynamic_cast<ovxStaticBitmap*>(windowOf(xrcName));
    if (!light)
        return;
    // Dropped first, so that the new picture is read from its file.
    light->OnTypeChanged(0);
    light->setBitmapFile(file);
    light->refresh(false);
}

void pre_velkorTorrent_gui::OnReflectPresetOnGUI()
{
    reflectWithChannelRules();
    // Both light rows carry kRhythm, so their opposite states come from here: on gives green lit
    // and red dark.
    const bool rhythmPlays = rhythm();
    showLight("IDS_LED_RYTHM", rhythmPlays ? kGreenOn : kGreenOff);
    showLight("IDS_LED_LEAD", rhythmPlays ? kRedOff : kRedOn);
}
