/*
 * Builds the amplifier's panel from one table that ties each control's resource name to a
 * parameter id, and leaves the handling of the controls to snd3AmpPanel. The ids are those the
 * module's setParameter takes, so a row and the module have to change together.
 */
#include "amp_velkorOpaline40_gui.h"

amp_velkorOpaline40_gui::amp_velkorOpaline40_gui(wxWindow* parent, Sn_miscCoreAccess* core,
                                                 Sn_miscNativeAccess* engine, const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "amp_velkorOpaline40_background.jpg",
                   "IDS_AMP_VELKOROPALINE40_GUI",
                   {
                       {"IDS_LEADPRESENCE", ovxGuiKind::Value, 266},
                       {"IDS_PRESENCE", ovxGuiKind::Value, 247},
                       {"IDS_VOLUME", ovxGuiKind::Value, 0},
                       {"IDS_GAIN", ovxGuiKind::Value, 107},
                       {"IDS_GAINLEVEL", ovxGuiKind::Value, 108},
                       // Boost and clean are on at the switch's first position, bright at its second.
                       {"IDS_BOOST", ovxGuiKind::Position, 19, true, 0},
                       {"IDS_BRIGHT", ovxGuiKind::Position, 20, true, 1},
                       {"IDS_CLEANCHANNEL", ovxGuiKind::Position, 4, true, 0},
                       {"IDS_BASS", ovxGuiKind::Value, 244},
                       {"IDS_MID", ovxGuiKind::Value, 245},
                       {"IDS_TREBLE", ovxGuiKind::Value, 246},
                       {"IDS_GAINTRIM", ovxGuiKind::Value, 106},
                       {"IDS_MASTERVOLUME", ovxGuiKind::Value, 23},
                       {"IDS_REVERB", ovxGuiKind::Value, 162, true, 0, nullptr, 10.0f},
                   },
                   wxPoint(674, 58), snd3AmpEnableRule::BaseThenReflect)
{
}

void amp_velkorOpaline40_gui::OnReflectPresetOnGUI()
{
    // ovxModuleGui is named directly, so any override of this method in snd3AmpPanel, the class
    // between, is bypassed. The exact positions come second, so that they have the last word over
    // what the reflection shows.
    ovxModuleGui::OnReflectPresetOnGUI();
    showPositionsExactly();
}
