#pragma once
// The four-band noise gate's panel: range, learn, the four band thresholds, the custom frequency
// and the three cuts, and a level meter per band. While it is shown, the poll timer keeps the
// meters up to date, shows what a learn set, and holds the controls still while the module lets
// the user hear the custom frequency's band.

#include "ovxModuleGui.h"

class fx_noisegate_gui : public ovxModuleGui
{
public:
    fx_noisegate_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

protected:
    void afterChange(const ovxGuiControl& row) override;
    void OnPoll() override;
};
