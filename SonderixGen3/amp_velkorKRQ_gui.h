#pragma once
// The panel of amp_velkorKRQ: the KRQ preamp's face with the power section's resonance and
// presence.

#include "pre_velkorKRQ_gui.h"

class amp_velkorKRQ_gui : public snd3KrqPanel
{
public:
    amp_velkorKRQ_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                      const wxPoint& position);
};
