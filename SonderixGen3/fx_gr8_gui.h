#pragma once
// The eight-band filter's panel: per band a gain knob, a reset to 0 dB and a "Tweak" button that
// opens the filter editor on the band's frequency, Q, level and type (its gain stays the knob's).
// Each gain knob's tip reads the band's gain and frequency.

#include "ovxModuleGui.h"

class fx_gr8_gui : public ovxModuleGui
{
public:
    fx_gr8_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

    // Every band's gain and tip, band 1 to 8. The tips are set without popping the value tip.
    void OnReflectPresetOnGUI() override;

    // A band's tip for its gain in dB and frequency in Hz: "6.0 dB (250 Hz)".
    static wxString bandTip(float gainDb, float frequencyHz);

    void OnButtonReset(wxCommandEvent& event);

protected:
    void adaptFace() override;
    // A turned gain knob shows its band's tip at once.
    void afterChange(const ovxGuiControl& row) override;

private:
    int bandOfGainId(int id) const;
    void showBandTip(int band, float gainDb, float frequencyHz, bool showNow);
};
