#pragma once
// The flanger's panel: delay, feedback, the sweep's speed and depth, the mix of each of its two
// voices and the output level.

#include "ovxModuleGui.h"

class flanger_gui : public ovxModuleGui
{
public:
    flanger_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
