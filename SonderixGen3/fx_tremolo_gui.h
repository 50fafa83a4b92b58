#pragma once
// The tremolo's panel: speed and depth, the mode as a pair of mode buttons (tube or digital), and
// the rising and falling steepness of the digital waveform, usable only in the digital mode of a
// module that is on. Neither the mode nor the steepness is reported to the host.

#include "ovxModuleGui.h"

class fx_tremolo_gui : public ovxModuleGui
{
public:
    fx_tremolo_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

    void OnReflectPresetOnGUI() override;
    // The base rule (every control follows the module's state), then the panel shown again, which
    // holds the waveform's controls in tube mode.
    void doEnableDisableAllControls() override;
    // The waveform's controls only in digital mode.
    bool isUsable(const ovxGuiControl& row) override;

protected:
    void afterChange(const ovxGuiControl& row) override;

private:
    // Enables the waveform's controls exactly while the module is on and in digital mode.
    void enableWaveform();
};
