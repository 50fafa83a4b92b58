#pragma once
// The three-filter effect's panel: three filters of frequency, gain, Q and type, each with its on/off
// and order switches.

#include "Snd3FilterBands_gui.h"

class fx_01_gui : public snd3FilterBands_gui
{
public:
    fx_01_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
