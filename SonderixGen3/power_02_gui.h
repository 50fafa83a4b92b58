#pragma once
// The panel of power_02: drive, output level and the clean switch (lit: clean voicing).

#include "Snd3AmpPanel.h"

class power_02_gui : public snd3AmpPanel
{
public:
    power_02_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
