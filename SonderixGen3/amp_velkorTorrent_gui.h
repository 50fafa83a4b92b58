#pragma once
// The panel of amp_velkorTorrent: the Torrent preamp's panel (both channels' gains and post levels,
// the tone stack, output level, the high-input, lead-channel, bright and crunch switches and the
// two channel lights) with the power section's resonance and presence. Each event of the mid knob,
// and each reflection, is traced at the verbose level.

#include "pre_velkorTorrent_gui.h"

class amp_velkorTorrent_gui : public pre_velkorTorrent_gui
{
public:
    amp_velkorTorrent_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                          const wxPoint& position);

    void OnReflectPresetOnGUI() override;

protected:
    void afterChange(const ovxGuiControl& row) override;
};
