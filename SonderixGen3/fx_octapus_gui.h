#pragma once
// The octave pedal's panel: the levels of the direct signal and of the octave voice, and the octave
// voice's tone filter (frequency and Q).

#include "ovxModuleGui.h"

class fx_octapus_gui : public ovxModuleGui
{
public:
    fx_octapus_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
