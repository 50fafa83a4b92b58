#pragma once
// The panel of amp_01: the three paths' blend levels beside gains, tone, drive and output level.

#include "Snd3AmpPanel.h"

class amp_01_gui : public snd3AmpPanel
{
public:
    amp_01_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
