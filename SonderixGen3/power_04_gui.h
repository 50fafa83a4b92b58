#pragma once
// The panel of power_04: output level and drive. Switching the module shows its values again.

#include "Snd3AmpPanel.h"

class power_04_gui : public snd3AmpPanel
{
public:
    power_04_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
