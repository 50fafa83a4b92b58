#pragma once
// The treble booster's panel: gain, cool and noise control.

#include "ovxModuleGui.h"

class treblebooster_gui : public ovxModuleGui
{
public:
    treblebooster_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
