#pragma once
// The panel of pre_05: volume, the tone stack, the output level and the bright switch (its first position
// bright). Switching the module shows its values again.

#include "Snd3AmpPanel.h"

class pre_05_gui : public snd3AmpPanel
{
public:
    pre_05_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
