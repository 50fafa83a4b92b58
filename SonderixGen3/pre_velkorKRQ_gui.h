#pragma once
// The panels of the KRQ preamp and head: the three-position channel selector (Clean, Crunch, Ultra),
// the channel's gain and tone stack (the module keeps one set per channel, so the selector brings
// the chosen channel's), the second gain, the gate and the fat switch of the Crunch and Ultra
// channels, master and output level; the head adds its power section's resonance and presence.
// Buttons of the skin with the ids "IDC_SELECT_ULTRA", "IDC_SELECT_CRUNCH" and "IDC_SELECT_CLEAN"
// choose a channel too.

#include "Snd3AmpPanel.h"

// What both KRQ panels share: the channel selector and commands, the fat switch and the rules of
// the Clean channel. The value controls are the panel's own; the selector and fat switch follow.
class snd3KrqPanel : public snd3AmpPanel
{
public:
    // The channels' parameters, one on at a time; the selector's positions 0, 1 and 2.
    static constexpr int kUltra = 180, kCrunch = 181, kClean = 182;
    // The second gain (the channel's volume), the gate and the fat switch: not in the Clean channel.
    static constexpr int kSecondGain = 107, kGate = 205, kFat = 183;

    snd3KrqPanel(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position,
                 const char* background, const char* xrcPanel, std::vector<ovxGuiControl> values,
                 bool fatSwitch = true);

    // The controls, then each control enabled while the module is on (the second gain, gate and
    // fat switch not in the Clean channel).
    void OnReflectPresetOnGUI() override;
    bool isUsable(const ovxGuiControl& row) override;
    bool selectPosition(const ovxGuiControl& row, int position) override;
    int selectedPosition(const ovxGuiControl& row) override;

    // The channel parameter of a selector position (0 Clean, 1 Crunch, 2 Ultra); -1 for none.
    static int channelOfPosition(int position);

protected:
    // Whether the module holds the bool on.
    bool isOn(int id);

    // The fat switch shows the panel again.
    void afterChange(const ovxGuiControl& row) override;

private:
    static std::vector<ovxGuiControl> withSelectors(std::vector<ovxGuiControl> values, bool fatSwitch);
    void OnSelectCommand(wxCommandEvent& event);
};

class pre_velkorKRQ_gui : public snd3KrqPanel
{
public:
    pre_velkorKRQ_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                      const wxPoint& position);
};
