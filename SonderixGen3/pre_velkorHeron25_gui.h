#pragma once
// The panels of the Heron 25 preamp and combo: the normal channel's volume, the gain channel's pre
// and post gains, the reverb, the tone stack and the output level, the gain-channel switch (pressed:
// gain channel) and the boost switch. The seven knobs of the amp's face print a scale of 1 to 12
// over the module's 0 to 10.

#include "Snd3AmpPanel.h"

// The dial scale: what a knob printed 1 to 12 sets in a parameter whose span is 0 to span (10 for
// gains and tone, 100 for the reverb), and where a parameter value puts the knob. The parameter
// takes 11/12 of a dial step, so the dial's top cell [11.9, 12] is the parameter's top.
float snd3HeronDialToParameter(float dial, float span = 10.0f);
float snd3HeronParameterToDial(float parameter, float span = 10.0f);

// The face both Heron 25 modules share: the same controls on the same parameters, read and shown
// through the dial scale; the switches write their parameter and nothing else.
class snd3HeronPanel : public snd3AmpPanel
{
public:
    snd3HeronPanel(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position,
                   const char* background, const char* xrcPanel);

    float toParameter(const ovxGuiControl& row, float shown) override;
    float toShown(const ovxGuiControl& row, float parameter) override;
};

class pre_velkorHeron25_gui : public snd3HeronPanel
{
public:
    pre_velkorHeron25_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                          const wxPoint& position);
};
