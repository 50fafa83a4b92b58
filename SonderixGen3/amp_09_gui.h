#pragma once
// The panel of amp_09: the three channels' volumes, the brilliant channel's tone, the tone cut, the
// tremolo and the output level.

#include "Snd3AmpPanel.h"

class amp_09_gui : public snd3AmpPanel
{
public:
    amp_09_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
