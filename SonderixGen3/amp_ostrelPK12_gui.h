#pragma once
// The panel of amp_ostrelPK12, and under its own name and face of amp_ostrelW15: the channel switch
// (drive or rhythm), the two channels' gains with the brite switch, the tone stack with the
// mid-pull/thick switch, the master and the output level. Moving a switch shows the whole panel
// again.

#include "Snd3AmpPanel.h"

class amp_ostrelPK12_gui : public snd3AmpPanel
{
public:
    amp_ostrelPK12_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                       const wxPoint& position)
        : amp_ostrelPK12_gui(parent, core, engine, position, "amp_ostrelPK12_background.jpg",
                             "IDS_AMP_OSTREL_PK_12_GUI")
    {
    }

protected:
    amp_ostrelPK12_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                       const wxPoint& position, const char* background, const char* xrcPanel);
};
