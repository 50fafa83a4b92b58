#pragma once
// The multiband tube noise gate's panel: the two learn buttons (thresholds, levels), threshold,
// speed, attenuation and brilliance. Switching a learn on starts the threshold from the middle;
// while a learn runs, the poll timer shows what the module holds now, and the button goes off
// once the module reports the learn done. The denoise knob drives nothing in this gate: it is
// shown, but not live.

#include "ovxModuleGui.h"

class noisegate2_gui : public ovxModuleGui
{
public:
    noisegate2_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

    // The threshold a learn starts from.
    static constexpr float kLearnStartThreshold = 5.0f;

protected:
    void afterChange(const ovxGuiControl& row) override;
    void OnPoll() override;
};
