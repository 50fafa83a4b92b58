#pragma once
// The tone stack tool's panel: bass, mid and treble of the module's tone stack, and the key of the
// tone-stack editor, where the circuit is chosen.

#include "ovxModuleGui.h"

class wxCommandEvent;

class utl_tonestack_gui : public ovxModuleGui
{
public:
    utl_tonestack_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                      const wxPoint& position);

protected:
    void adaptFace() override;

private:
    // Shows the tone-stack editor on the module's record (modal), then prepares the module again
    // so that the circuit chosen takes effect. Sets no parameter.
    void OnEditor(wxCommandEvent& event);
};
