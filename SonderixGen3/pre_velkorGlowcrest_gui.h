#pragma once
// The panel of pre_velkorGlowcrest: the channel switch (pressed: lead), each channel's first gain
// and tone stack (the module keeps one set per channel, so the switch brings the other channel's),
// the lead channel's second gain and its volume and gain boosts, the clean channel's bright switch,
// the reverb and the output level.

#include "Snd3AmpPanel.h"

class pre_velkorGlowcrest_gui : public snd3AmpPanel
{
public:
    pre_velkorGlowcrest_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                            const wxPoint& position);

    // The controls, then each control enabled while the module is on and its channel plays.
    void OnReflectPresetOnGUI() override;
    bool isUsable(const ovxGuiControl& row) override;

protected:
    // The channel switch shows the panel again: the chosen channel's values and controls.
    void afterChange(const ovxGuiControl& row) override;

private:
    bool clean();
};
