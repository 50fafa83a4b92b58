#pragma once
// The auto swell's panel: sensitivity, attack, trigger delay and the modulation filter's colouring.

#include "ovxModuleGui.h"

class fx_auto_swell_gui : public ovxModuleGui
{
public:
    fx_auto_swell_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
