#pragma once
// The panel of amp_velkorIronvane: the three-position channel selector (Clean, Crunch, Ultra, also
// chosen by the skin's buttons "IDC_SELECT_CLEAN", "IDC_SELECT_CRUNCH" and "IDC_SELECT_ULTRA"), the
// channel's gain and volume and tone stack (the module keeps one set per channel, so the selector
// brings the chosen channel's), master and output level. The Clean channel has a volume alone: its
// first gain control is named "VOLUME" there and the second, unused, is greyed and unnamed.

#include "pre_velkorKRQ_gui.h"

class amp_velkorIronvane_gui : public snd3KrqPanel
{
public:
    static constexpr const char* kGainLabel = "GAIN";
    static constexpr const char* kVolumeLabel = "VOLUME";

    amp_velkorIronvane_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                           const wxPoint& position);

    // The controls, the gain controls named for the channel, then each control enabled while the
    // module is on (the second gain not in the Clean channel).
    void OnReflectPresetOnGUI() override;
};
