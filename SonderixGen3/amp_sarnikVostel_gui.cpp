/*
 * Builds the amplifier's panel from one table of rows and turns three separate select controls
 * into one choice. The selects share a single integer parameter, kChannel, and channelOf ties a
 * row to the channel number it stands for. A click arrives in selectPosition, which writes that
 * number; selectedPosition reads it back to tell which select is lit. After a preset is shown,
 * OnReflectPresetOnGUI sets the click locks from the same answer, so parameter, light and lock
 * agree.
 */
#include "amp_sarnikVostel_gui.h"

#include "ovxControl.h"
#include "ovxTrace.h"

#include <cstring>

namespace
{
// The index in this array is the channel number written to kChannel, so the order matters: the
// third name stands for value 2.
const char* const kSelects[] = {"IDS_CHANNEL1_SELECT", "IDS_CHANNEL2_SELECT", "IDS_CHANNEL3_SELECT"};
}   // namespace

// The three Selector rows take their names from kSelects, the same strings channelOf compares
// with, and carry the same id. Every other row has an id of its own.
amp_sarnikVostel_gui::amp_sarnikVostel_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                           const wxPoint& position)
    : snd3AmpPanel(parent, core, engine, position, "amp_sarnikVostel_background.jpg", "IDS_AMP_SARNIK_VOSTEL_GUI",
                   {
                       {kSelects[0], ovxGuiKind::Selector, kChannel},
                       {"IDS_CHANNEL1_VOLUME", ovxGuiKind::Value, 106},
                       {"IDS_BASS1", ovxGuiKind::Value, 244},
                       {"IDS_MID1", ovxGuiKind::Value, 245},
                       {"IDS_TREBLE1", ovxGuiKind::Value, 246},
                       {kSelects[1], ovxGuiKind::Selector, kChannel},
                       {"IDS_CHANNEL2_GAIN", ovxGuiKind::Value, 107},
                       {"IDS_CHANNEL2_VOLUME", ovxGuiKind::Value, 272},
                       {"IDS_BASS2", ovxGuiKind::Value, 263},
                       {"IDS_MID2", ovxGuiKind::Value, 264},
                       {"IDS_TREBLE2", ovxGuiKind::Value, 265},
                       {"IDS_PLUSMINUS", ovxGuiKind::Position, 20, true, 1},
                       {kSelects[2], ovxGuiKind::Selector, kChannel},
                       {"IDS_CHANNEL3_GAIN", ovxGuiKind::Value, 108},
                       {"IDS_CHANNEL3_VOLUME", ovxGuiKind::Value, 273},
                       {"IDS_BASS3", ovxGuiKind::Value, 267},
                       {"IDS_MID3", ovxGuiKind::Value, 268},
                       {"IDS_TREBLE3", ovxGuiKind::Value, 269},
                       {"IDS_MIDCUT_LEVEL", ovxGuiKind::Value, 154},
                       {"IDS_MIDCUT_INTENSITY", ovxGuiKind::Value, 155},
                       {"IDS_MIDCUT_SELECT", ovxGuiKind::Position, 19, true, 1},
                       {"IDS_MASTER1", ovxGuiKind::Value, 23},
                       {"IDS_MASTER2", ovxGuiKind::Value, 250},
                       {"IDS_DEEP", ovxGuiKind::Value, 261},
                       {"IDS_PRESENCE", ovxGuiKind::Value, 247},
                       {"IDS_VOLUME_SELECT", ovxGuiKind::Position, 21, true, 1},
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, 248},
                   },
                   wxPoint(674, 58), snd3AmpEnableRule::BaseThenReflect)
{
}

int amp_sarnikVostel_gui::channelOf(const ovxGuiControl& row)
{
    for (int k = 0; k < 3; ++k)
        if (std::strcmp(row.xrcName, kSelects[k]) == 0)
            return k;
    return -1;
}

bool amp_sarnikVostel_gui::selectPosition(const ovxGuiControl& row, int position)
{
    // A row that is no channel select, or a position other than 1, returns false and leaves the
    // parameter untouched.
    const int channel = channelOf(row);
    if (channel < 0 || position != 1)
        return false;
    setParamInt(kChannel, channel, row.notify);
    return true;
}

int amp_sarnikVostel_gui::selectedPosition(const ovxGuiControl& row)
{
    // The answer is -1 for another row or when the parameter can't be read. With kChannel at 2,
    // the third select gives 1 and the other two give 0.
    int channel = 0;
    if (channelOf(row) < 0 || !getParamInt(kChannel, &channel))
        return -1;
    return channel == channelOf(row) ? 1 : 0;
}

void amp_sarnikVostel_gui::OnReflectPresetOnGUI()
{
    ovxScopeTrace scope("SonderixGen3/amp_sarnikVostel_gui", __LINE__, "amp_sarnikVostel_gui::OnReflectPresetOnGUI");
    // The base reflects the controls first, then the locks follow. A select whose state reads as
    // -1 stays unlocked, because only 1 locks.
    ovxModuleGui::OnReflectPresetOnGUI();
    // The lit select ignores clicks: clicking it again changes nothing and tells the host nothing.
    for (const ovxGuiControl& row : rows())
        if (channelOf(row) >= 0)
            if (ovxControl* c = control(row.xrcName))
                c->inputLocked = selectedPosition(row) == 1;
}
