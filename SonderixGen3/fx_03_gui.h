#pragma once
// The phaser's panel: the sweep's two ends and rate, feedback, depth, colour and stereo offset, and
// the sweep's shape as a pair of mode buttons (sine or ramp).

#include "ovxModuleGui.h"

class fx_03_gui : public ovxModuleGui
{
public:
    fx_03_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
