#pragma once
// The compressor pedal's panel: compression, threshold, attack and volume, and the gain reduction
// bar that the poll timer keeps up to date while the panel is shown.

#include "ovxModuleGui.h"

class compressor_simple_gui : public ovxModuleGui
{
public:
    compressor_simple_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                          const wxPoint& position);

protected:
    void OnPoll() override;
};
