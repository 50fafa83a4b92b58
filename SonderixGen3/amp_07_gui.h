#pragma once
// The panel of amp_07: gain, tone, presence, drive and output level of the channel that plays, and
// the five voicing buttons (the Cobalt channel's normal, clean and modern, the Red channel's normal
// and vintage). The module keeps exactly one voicing, so the buttons act as radio buttons across
// both channels; a voicing of the other channel brings that channel's knobs. The modern voicing
// has no presence control.

#include "Snd3AmpPanel.h"

class amp_07_gui : public snd3AmpPanel
{
public:
    amp_07_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

    // The controls, then each control enabled while the module is on (presence not in the modern
    // voicing); logs which it is.
    void OnReflectPresetOnGUI() override;
    bool isUsable(const ovxGuiControl& row) override;

private:
    bool modern();
};
