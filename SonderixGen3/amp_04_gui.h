#pragma once
// The panel of amp_04: gain, tone, drive and output level, and the clean switch (its first
// position clean).

#include "Snd3AmpPanel.h"

class amp_04_gui : public snd3AmpPanel
{
public:
    amp_04_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
