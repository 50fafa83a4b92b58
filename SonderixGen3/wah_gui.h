#pragma once
// The wah's panel: the sweep's frequency and Q ends, amount, mix and overtones, the four driving
// modes (one group; the mode is not reported to the host) and the three filter types (another
// group). The module keeps an amount per mode, so a mode change shows the new mode's amount.

#include "ovxModuleGui.h"

class wah_gui : public ovxModuleGui
{
public:
    wah_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

protected:
    void afterChange(const ovxGuiControl& row) override;
};
