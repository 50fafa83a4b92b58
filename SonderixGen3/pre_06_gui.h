#pragma once
// The panel of pre_06: the gains before the second and third triodes, the tone stack and the output level.
// Switching the module shows its values again.

#include "Snd3AmpPanel.h"

class pre_06_gui : public snd3AmpPanel
{
public:
    pre_06_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
