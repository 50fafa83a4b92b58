#pragma once
// The panel of power_velkorHeron25: the output level.

#include "Snd3AmpPanel.h"

class power_velkorHeron25_gui : public snd3AmpPanel
{
public:
    power_velkorHeron25_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
