#pragma once
// The panel of amp_08: volume, tone, drive and output level of the channel that plays, the channel
// switch (its first position the guitar channel, the second the bass channel), the guitar
// channel's bright switch and the bass channel's deep switch. The mid control serves the guitar
// channel only.

#include "Snd3AmpPanel.h"

class amp_08_gui : public snd3AmpPanel
{
public:
    amp_08_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

    // The controls (the switches at exactly their positions), then the channel's rules.
    void OnReflectPresetOnGUI() override;
    bool isUsable(const ovxGuiControl& row) override;

protected:
    // A change of channel brings the other channel's controls.
    void afterChange(const ovxGuiControl& row) override;

private:
    bool guitarChannel();
};
