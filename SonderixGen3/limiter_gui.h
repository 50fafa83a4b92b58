#pragma once
// The limiter pedal's panel: threshold, attack and volume, and the gain reduction bar (the module
// reports its momentary gain in dB, 0 when nothing is reduced; 24 dB of reduction fill the bar).

#include "Snd3CompressorPanel.h"

class limiter_gui : public snd3CompressorPanel
{
public:
    limiter_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
