#pragma once
// The panel of amp_ostrelW15: the smaller Ostrel's panel on the W15's own face.

#include "amp_ostrelPK12_gui.h"

class amp_ostrelW15_gui : public amp_ostrelPK12_gui
{
public:
    amp_ostrelW15_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                      const wxPoint& position);
};
