#pragma once
// The panel of pre_08: gain, the tone stack, presence and the output level.

#include "Snd3AmpPanel.h"

class pre_08_gui : public snd3AmpPanel
{
public:
    pre_08_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
