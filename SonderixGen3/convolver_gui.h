#pragma once
// The cabinet convolver's panel: the impulse file (list of the data folder's "impulses", or Load),
// bass, treble, brilliance and bottom, the two stress values (each change restarts the engine's
// fade-in from silence) and the half-rate and high-resolution switches.

#include "ovxImpulsePanel.h"

class convolver_gui : public ovxImpulsePanel
{
public:
    convolver_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

    void OnReflectPresetOnGUI() override;
    // The folder the next Load of any cabinet panel starts in.
    static wxString s_lastLoadFolder;

protected:
    void afterChange(const ovxGuiControl& row) override;
};
