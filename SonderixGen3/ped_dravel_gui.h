#pragma once
// The diode overdrive's panel: drive, tone, volume, the germanium switch (not reported to the host), bass, mid and mix.

#include "ovxModuleGui.h"

class ped_dravel_gui : public ovxModuleGui
{
public:
    ped_dravel_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
