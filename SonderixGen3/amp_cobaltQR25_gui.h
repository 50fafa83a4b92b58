#pragma once
// The panel of amp_cobaltQR25: the channel switch (dirty or clean), then each channel's gain, tone
// stack and master. Moving the switch shows the whole panel again.

#include "Snd3AmpPanel.h"

class amp_cobaltQR25_gui : public snd3AmpPanel
{
public:
    amp_cobaltQR25_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                       const wxPoint& position);
};
