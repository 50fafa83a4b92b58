#pragma once
// The panel of pre_02: the tube path's and the diode path's gains, the tone stack and the output level (its control
// named volume).

#include "Snd3AmpPanel.h"

class pre_02_gui : public snd3AmpPanel
{
public:
    pre_02_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
