#pragma once
// The panel of the parametric equalisers (eq8's eight bands, fx_01's three): per band its frequency,
// gain and Q knobs, its filter type knob, its on/off switch and its order switch, named "IDS_EQ<n>_FREQ",
// "_DB", "_Q", "_TYPE", "_ENABLE" and "_ORDER". A band's knobs and order switch take input while the
// module is on and the band is on, its on/off switch while the module is on: the panel's own rule,
// which replaces the base rule and leaves every other window of the panel alone. Switching a band
// shows the whole module again. The type knob always sends whole numbers and names the chosen type in
// its value tip (at once after a turn; reflection sets the name without showing it).

#include "ovxModuleGui.h"

#include <vector>

class snd3FilterBands_gui : public ovxModuleGui
{
public:
    // The name a type knob shows for a filter type: "Equalizer", "Low shelf", ... or "Error".
    static const char* typeName(int type);

    // Every row reflected, the type names set as tips (not shown), and each row enabled by the rule.
    void OnReflectPresetOnGUI() override;
    // The module's on/off state changed: the reflection above, nothing else.
    void doEnableDisableAllControls() override;

protected:
    snd3FilterBands_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                        const wxPoint& position, const char* background, const char* xrcPanel, int bands);

    void afterChange(const ovxGuiControl& row) override;

private:
    static std::vector<ovxGuiControl> bandRows(int bands);
};
