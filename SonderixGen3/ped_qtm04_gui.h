#pragma once
// The diode drive's panel: pre and post gain, level, mix and feedback.

#include "ovxModuleGui.h"

class ped_qtm04_gui : public ovxModuleGui
{
public:
    ped_qtm04_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
