#pragma once
// The modulated room reverb: length, wet share, pre-delay, modulation depth and damping, and three
// "Character" buttons that open the filter editor on the reverb's character filters.

#include "ovxModuleGui.h"

class reverb_2_gui : public ovxModuleGui
{
public:
    reverb_2_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

protected:
    void adaptFace() override;
};
