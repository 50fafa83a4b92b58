#pragma once
// The panel of amp_10: two gains, tone, presence, master and output level. Tone and presence are
// addressed by the module's own ids (1, 2, 3, 199), which it answers as the amp ids.

#include "Snd3AmpPanel.h"

class amp_10_gui : public snd3AmpPanel
{
public:
    amp_10_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
