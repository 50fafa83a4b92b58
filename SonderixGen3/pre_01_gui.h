#pragma once
// The panel of pre_01: gain, the three-band tone stack and the output level.

#include "Snd3AmpPanel.h"

class pre_01_gui : public snd3AmpPanel
{
public:
    pre_01_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
