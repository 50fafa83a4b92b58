#pragma once
// The panel of amp_03: gain, tone, presence, drive and output level, and the clean switch (its
// first position clean).

#include "Snd3AmpPanel.h"

class amp_03_gui : public snd3AmpPanel
{
public:
    amp_03_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
