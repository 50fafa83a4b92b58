#pragma once
// The wah pedal's panel: pedal position, curve and saturation.

#include "ovxModuleGui.h"

class ped_kelwah_gui : public ovxModuleGui
{
public:
    ped_kelwah_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
