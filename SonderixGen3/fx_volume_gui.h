#pragma once
// The ambience effect's panel: depth and colouring of the lows and highs voices, the enhancer's
// frequency and delay, the room's length and amount, and the mix.

#include "ovxModuleGui.h"

class fx_volume_gui : public ovxModuleGui
{
public:
    fx_volume_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
