#pragma once
// The convolution reverb's panel: the reverb's impulse file (list of the data folder's "reverbs",
// or Load), the reverb amount and the gains of its low, mid and high shaping filters.

#include "ovxImpulsePanel.h"

class reverb_3_gui : public ovxImpulsePanel
{
public:
    reverb_3_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

    void OnReflectPresetOnGUI() override;
    // The folder the next Load of any reverb panel starts in.
    static wxString s_lastLoadFolder;
};
