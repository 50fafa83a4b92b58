#pragma once
// The panel of power_velkorTorrent: output level, resonance and presence. Switching the module shows its values again.

#include "Snd3AmpPanel.h"

class power_velkorTorrent_gui : public snd3AmpPanel
{
public:
    power_velkorTorrent_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
