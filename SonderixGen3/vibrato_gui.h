#pragma once
// The vibrato's panel: speed, depth and delay, and the voicing as a pair of mode buttons (tube or
// digital; the voicing is not reported to the host). Switching the module on or off shows its
// values again.

#include "ovxModuleGui.h"

class vibrato_gui : public ovxModuleGui
{
public:
    vibrato_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

    void doEnableDisableAllControls() override;
};
