#pragma once
// The tone stack tool's panel: bass, mid and treble of the module's tone stack, and the key of the
// tone-stack editor, where the circuit is chosen.

#include "ovxModuleGui.h"

class utl_tonestack_gui : public ovxModuleGui
{
public:
    utl_tonestack_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                      const wxPoint& position);
};
