#pragma once
// The panel of amp_05: gain, tone, drive and output level.

#include "Snd3AmpPanel.h"

class amp_05_gui : public snd3AmpPanel
{
public:
    amp_05_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
