#pragma once
// The panel of pre_04: volume, bass and treble (no middle), the output level and the deep switch (its first
// position deep). Switching the module shows its values again.

#include "Snd3AmpPanel.h"

class pre_04_gui : public snd3AmpPanel
{
public:
    pre_04_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
