#pragma once
// The phaser's panel: the sweep's two ends and rate, feedback, depth, colour and stereo offset, and
// the sweep's shape as a pair of mode buttons (sine or ramp). The tips of the sweep's two ends show
// where the sweep turns: the frequency at which the all-pass stages turn 90 degrees at that end.

#include "ovxModuleGui.h"

class fx_03_gui : public ovxModuleGui
{
public:
    fx_03_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

    // Every row, then the tips of the sweep's two ends from the values their controls hold.
    void OnReflectPresetOnGUI() override;

    // Where an end of the sweep set to `setting` lies for stages running at `rate` Hz: the stages'
    // coefficient comes from the setting over half the rate, c = 2 setting / rate, and each stage
    // turns 90 degrees where tan(pi f / rate) = c, so f = rate / pi x atan(2 setting / rate), some
    // 0.64 of the setting (95 Hz for 150). The setting itself where the rate is unknown.
    static double sweepEndHz(double setting, double rate);
    // The tip of an end: "From: 95 Hz" for a From setting of 150 at 48 kHz ("To" for the upper end).
    static wxString sweepEndTip(const char* end, float setting, double rate);

protected:
    void afterChange(const ovxGuiControl& row) override;

private:
    // The tips of both ends from their controls' values; the one of the control just turned (its
    // parameter id, -1: none) is shown at once, the other kept for its next showing.
    void updateSweepTips(int turnedId);
};
