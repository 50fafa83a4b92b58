#pragma once
// The panel of pre_07: gain, the tone stack and the output level.

#include "Snd3AmpPanel.h"

class pre_07_gui : public snd3AmpPanel
{
public:
    pre_07_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
