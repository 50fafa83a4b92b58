#pragma once
// The panel of amp_06: the two channels' volumes, tone, presence, drive, the second channel's
// tremolo and the output level.

#include "Snd3AmpPanel.h"

class amp_06_gui : public snd3AmpPanel
{
public:
    amp_06_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
