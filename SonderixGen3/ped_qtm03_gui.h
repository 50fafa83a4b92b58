#pragma once
// The three-stage distortion's panel: gain, turbo, sag, tone, level and mix.

#include "ovxModuleGui.h"

class ped_qtm03_gui : public ovxModuleGui
{
public:
    ped_qtm03_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
