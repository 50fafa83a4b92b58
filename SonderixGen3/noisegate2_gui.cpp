#include "noisegate2_gui.h"

#include "ovxControl.h"
#include "ovxPushButton.h"

namespace
{
constexpr int kLearnThresholds = 48;
constexpr int kLearnLevels = 132;
const char* const kThreshold = "IDS_THRESHOLD";
const char* const kLearnButtons[] = {"IDS_LEARN", "IDS_LEARN2"};
}   // namespace

noisegate2_gui::noisegate2_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                               const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "noisegate2_background.jpg", "IDS_NOISEGATE2_GUI",
                   {
                       {"IDS_LEARN", ovxGuiKind::Switch, kLearnThresholds, false},
                       {"IDS_LEARN2", ovxGuiKind::Switch, kLearnLevels, false},
                       {kThreshold, ovxGuiKind::Value, 168},
                       {"IDS_SPEED", ovxGuiKind::Value, 143},
                       {"IDS_ATTENUATION", ovxGuiKind::Value, 186},
                       {"IDS_BRILLIANCE", ovxGuiKind::Value, 58},
                       {"IDS_DENOISE", ovxGuiKind::Value, 205},
                   })
{
    startPolling(kPollIntervalMs, "IDS_LEARN");
}

void noisegate2_gui::afterChange(const ovxGuiControl& row)
{
    if (row.id != kLearnThresholds && row.id != kLearnLevels)
        return;
    ovxPushButton* learn = button(row.xrcName);
    const ovxGuiControl* threshold = rowOf(kThreshold);
    if (!learn || !learn->isOn() || !threshold || !isLive(kThreshold))
        return;
    // A learn starts from the middle threshold (or the nearer end of the knob's range), sent as
    // the threshold knob sends it.
    control(kThreshold)->setValue(kLearnStartThreshold);
    applyRow(*threshold);
    // The user pressed the learn button: that is what MIDI learn maps.
    setLastTouchedParameter(row.id);
}

void noisegate2_gui::OnPoll()
{
    // Nothing to read while no learn runs.
    for (const char* name : kLearnButtons)
        if (ovxPushButton* learn = button(name); learn && learn->isOn())
        {
            OnReflectPresetOnGUI();
            return;
        }
}
