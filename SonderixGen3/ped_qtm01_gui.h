#pragma once
// The tube distortion pedal's panel: gain, tone stack, muffler and cool, level and mix.

#include "ovxModuleGui.h"

class ped_qtm01_gui : public ovxModuleGui
{
public:
    ped_qtm01_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
