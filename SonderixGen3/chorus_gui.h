#pragma once
// The chorus's panel: delay, mix, feedback, the sweep's speed, depth and stereo width, and colouring.

#include "ovxModuleGui.h"

class chorus_gui : public ovxModuleGui
{
public:
    chorus_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
