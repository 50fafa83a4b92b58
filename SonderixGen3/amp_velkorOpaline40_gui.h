#pragma once
// The panel of amp_velkorOpaline40: the channel switch (clean or lead), the clean channel's volume,
// the lead channel's gain, trim, level and boost, bright and the tone stack, the two presence
// knobs, the master and the spring reverb. The switches stand at exactly their positions; the
// reverb knob is marked in tenths of its parameter.

#include "Snd3AmpPanel.h"

class amp_velkorOpaline40_gui : public snd3AmpPanel
{
public:
    amp_velkorOpaline40_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                            const wxPoint& position);

    void OnReflectPresetOnGUI() override;
};
