#pragma once
// The room reverb with echo: length, wet share and pre-delay, the echo's time, feedback and level,
// and three "Character" buttons that open the filter editor on the reverb's character filters.

#include "ovxModuleGui.h"

class fx_02_gui : public ovxModuleGui
{
public:
    fx_02_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

protected:
    void adaptFace() override;
};
