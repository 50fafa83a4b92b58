#pragma once
// The panel of pre_03: the two channels' volumes, the tremolo's speed and depth on the bright channel, the tone
// stack and the output level. Switching the module shows its values again.

#include "Snd3AmpPanel.h"

class pre_03_gui : public snd3AmpPanel
{
public:
    pre_03_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
