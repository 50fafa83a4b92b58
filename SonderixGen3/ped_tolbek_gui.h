#pragma once
// The two-stage distortion's panel: gain, the three-band tone stack, level and mix.

#include "ovxModuleGui.h"

class ped_tolbek_gui : public ovxModuleGui
{
public:
    ped_tolbek_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
