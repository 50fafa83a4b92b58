#pragma once
// The panel of power_03: output level, drive and presence. Switching the module shows its values again.

#include "Snd3AmpPanel.h"

class power_03_gui : public snd3AmpPanel
{
public:
    power_03_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
