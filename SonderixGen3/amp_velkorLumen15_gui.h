#pragma once
// The panel of amp_velkorLumen15: gain, the tone stack, volume and the spring reverb (marked on its
// parameter's own scale).

#include "Snd3AmpPanel.h"

class amp_velkorLumen15_gui : public snd3AmpPanel
{
public:
    amp_velkorLumen15_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                          const wxPoint& position);
};
