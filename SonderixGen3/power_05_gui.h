#pragma once
// The panel of power_05: presence (the module's id 199 for it), master and output level. Switching the module
// shows its values again.

#include "Snd3AmpPanel.h"

class power_05_gui : public snd3AmpPanel
{
public:
    power_05_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
