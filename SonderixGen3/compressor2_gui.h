#pragma once
// The RMS compressor's panel: ratio, threshold, attack, release and output, and the gain reduction
// bar (the module reports the reduction in dB; 24 dB fill the bar).

#include "Snd3CompressorPanel.h"

class compressor2_gui : public snd3CompressorPanel
{
public:
    compressor2_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
