#pragma once
// The leveling amplifier's panel: per channel a threshold, a gain, the meter switch (the needle shows
// the output level at position 0, the gain reduction at position 1) and the mode switch (on at
// position 0), and a needle that follows the module's reading with the ballistics of a moving coil.
// None of its edits is reported to the host as automation.

#include "ovxModuleGui.h"

class fx_vcl2_gui : public ovxModuleGui
{
public:
    fx_vcl2_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

    // A needle's state between ticks, unclamped (the display clamps what it shows).
    struct Needle
    {
        float position = 0.0f;
        float velocity = 0.0f;
    };
    // One tick of a needle pulled toward a reading: a damped spring that overshoots the ends of the
    // scale and comes back at half strength.
    static void moveNeedle(Needle& needle, float reading);

    const Needle& needle(int index) const { return m_needles[index]; }

protected:
    void OnPoll() override;

private:
    Needle m_needles[2];
};
