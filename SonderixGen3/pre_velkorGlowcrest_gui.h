#pragma once
// The panels of the Glowcrest preamp and combo: the channel switch (pressed: lead), each channel's
// first gain and tone stack (the module keeps one set per channel, so the switch brings the other
// channel's), the lead channel's second gain and its volume and gain boosts, the clean channel's
// bright switch, the reverb and the output level; the combo adds its power section's resonance and
// presence.

#include "Snd3AmpPanel.h"

// What both Glowcrest panels share: the channel rules and the channel switch showing the panel again.
class snd3GlowcrestPanel : public snd3AmpPanel
{
public:
    snd3GlowcrestPanel(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                       const wxPoint& position, const char* background, const char* xrcPanel,
                       std::vector<ovxGuiControl> rows);

    // The controls, then each control enabled while the module is on and its channel plays.
    void OnReflectPresetOnGUI() override;
    bool isUsable(const ovxGuiControl& row) override;

protected:
    // The channel switch shows the panel again: the chosen channel's values and controls.
    void afterChange(const ovxGuiControl& row) override;

    // The channel switch (pressed: lead) and the clean channel's and lead channel's switches, none
    // of which tells the host.
    static std::vector<ovxGuiControl> withSwitches(std::vector<ovxGuiControl> values);

private:
    bool clean();
};

class pre_velkorGlowcrest_gui : public snd3GlowcrestPanel
{
public:
    pre_velkorGlowcrest_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                            const wxPoint& position);
};
