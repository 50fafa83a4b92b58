#pragma once
// The tube compressor's panel: the RMS compressor's controls, saturation and the side chain's bass
// cut, and the gain reduction bar (the module reports the reduction in dB; 48 dB fill the bar).

#include "Snd3CompressorPanel.h"

class compressor_tube_gui : public snd3CompressorPanel
{
public:
    compressor_tube_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                        const wxPoint& position);
};
