#pragma once
// The panel of amp_velkorHeron25: the Heron 25 face (the preamp's controls on the amp's 1 to 12
// dials) over the whole combo.

#include "pre_velkorHeron25_gui.h"

class amp_velkorHeron25_gui : public snd3HeronPanel
{
public:
    amp_velkorHeron25_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                          const wxPoint& position);
};
