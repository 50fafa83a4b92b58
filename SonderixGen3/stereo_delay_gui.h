#pragma once
// The stereo delay's panel: each side's delay time and level, and the ambience switch.

#include "ovxModuleGui.h"

class stereo_delay_gui : public ovxModuleGui
{
public:
    stereo_delay_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
