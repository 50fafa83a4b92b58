/*
 * Builds the amp's panel from a table tying each control's resource name to the parameter id it
 * edits, and renames the two gain controls each time the preset is shown.
 */
#include "amp_velkorIronvane_gui.h"

#include "ovxFilmStripControl.h"

amp_velkorIronvane_gui::amp_velkorIronvane_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                               const wxPoint& position)
    : snd3KrqPanel(parent, core, engine, position, "amp_velkorIronvane_background.jpg", "IDS_AMP_VELKORTBT_GUI",
                   {
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                       {"IDS_FIRST_GAIN", ovxGuiKind::Value, 106},
                       {"IDS_SECOND_GAIN", ovxGuiKind::Value, kSecondGain},
                       {"IDS_MASTER", ovxGuiKind::Value, 23},
                       {"IDS_BASS", ovxGuiKind::Value, 244},
                       {"IDS_MID", ovxGuiKind::Value, 245},
                       {"IDS_TREBLE", ovxGuiKind::Value, 246},
                   },
                   false)
{
}

void amp_velkorIronvane_gui::OnReflectPresetOnGUI()
{
    snd3KrqPanel::OnReflectPresetOnGUI();
    const bool clean = isOn(kClean);
    auto name = [&](const char* xrcName, const char* label) {
        // The cast gives null when the panel has no window of that name or one of another kind,
        // and the label is then skipped.
        if (auto* strip = dynamic_cast<ovxFilmStripControl*>(windowOf(xrcName)))
            strip->setLabel(label);
    };
    name("IDS_FIRST_GAIN", clean ? kVolumeLabel : kGainLabel);
    // An empty label is written on Clean, so the text left by another channel does not stay.
    name("IDS_SECOND_GAIN", clean ? "" : kVolumeLabel);
}
