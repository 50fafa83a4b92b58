#pragma once
// The panel of amp_velkorGlowcrest: the Glowcrest preamp's face with the power section's resonance
// and presence.

#include "pre_velkorGlowcrest_gui.h"

class amp_velkorGlowcrest_gui : public snd3GlowcrestPanel
{
public:
    amp_velkorGlowcrest_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                            const wxPoint& position);
};
