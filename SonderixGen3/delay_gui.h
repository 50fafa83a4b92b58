#pragma once
// The delay pedals' panel: delay time with tap tempo, the levels of the direct tap and the delayed
// taps, feedback, modulation depth and mix. The delay time's tip shows the time in milliseconds and
// the matching tempo in beats per minute.
//
// One panel serves both pedals: "delay2" has only the direct tap and tap 1, so for it the controls
// of taps 2 and 3 (and their labels, where the skin has them) are taken off the panel. delay2_gui
// is this panel on its own face.

#include "ovxModuleGui.h"

class delay_gui : public ovxModuleGui
{
public:
    delay_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

    // Every row, then the delay time's tip from the time the control holds (stored, not shown).
    void OnReflectPresetOnGUI() override;

    // The delay time's tip for a time of ms milliseconds, printed whole: "Delay: 400 ms (150 BPM)"
    // and a line on fine adjustment. A time of 0 (or less) has no tempo.
    static wxString delayTip(float ms);

protected:
    delay_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position,
              const char* background);

    void adaptFace() override;
    void afterChange(const ovxGuiControl& row) override;

private:
    // The delay time's tip from the control's value, shown at once or kept for the next showing.
    void updateDelayTip(bool showNow);

    bool m_twoTaps;
};

// The two-tap pedal's panel: the delay pedals' panel on its own face.
class delay2_gui : public delay_gui
{
public:
    delay2_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
};
