#pragma once
// The panel of power_01: drive and output level.

#include "Snd3AmpPanel.h"

class power_01_gui : public snd3AmpPanel
{
public:
    power_01_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
