#pragma once
// The panel of power_06: output level, drive and presence (the module's id 199 for it).

#include "Snd3AmpPanel.h"

class power_06_gui : public snd3AmpPanel
{
public:
    power_06_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
