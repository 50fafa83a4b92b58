#pragma once
// The eight-band equaliser's panel: eight bands of frequency, gain, Q and filter type, each with its
// on/off and order switches.

#include "Snd3FilterBands_gui.h"

class eq8_gui : public snd3FilterBands_gui
{
public:
    eq8_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
